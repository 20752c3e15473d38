// The report manager on the program's own database: the reports it loads at start-up, its
// signals, the logo and layout file it prepares, exports and private temporary copies that never
// destroy a file, saving with the overview records, removal, ordering and reload.

#include "fixtures/reportfixture.h"

#include "core/statustype.h"
#include "db/overviewrepository.h"
#include "db/reportrepository.h"
#include "reports/reportfile.h"

#include "pdmodel/pdfile.h"

#include <QMetaMethod>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace ReportFixture;

namespace {

// The four bits a private file must not carry. Execute bits are not part of the mask, so
// ownerOnly() says nothing about them.
const QFileDevice::Permissions OthersAndGroup = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ReadOther | QFileDevice::WriteOther;

// True only when the owner may read and write and nobody else may do either: mode 0600 passes,
// while 0644 fails on ReadGroup and ReadOther.
bool ownerOnly(const QString& path)
{
    const QFileDevice::Permissions permissions = QFile(path).permissions();
    return (permissions & OthersAndGroup) == 0 && (permissions & QFileDevice::ReadOwner) &&
           (permissions & QFileDevice::WriteOwner);
}

// Counts rows over a connection of its own, so the tests see what has reached the database file
// and not what a manager still holds in memory. A failed open or query gives -1, which no real
// count can equal.
int rows(const QString& table)
{
    int result = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "counter");
        db.setDatabaseName(QDir(dataPath()).filePath(QStringLiteral("corvane.sqlite")));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) && query.next())
                result = query.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("counter"));
    return result;
}

// The notifications a manager sends, as level and text.
class Notifications : public QObject
{
public:
    // Listens for as long as both objects live, since this object is the context of the
    // connection. The level is stored as a plain int so that tests can compare whole pairs, and
    // the two trailing arguments are dropped.
    explicit Notifications(AbstractManager* manager)
    {
        connect(manager, &AbstractManager::notification, this,
                [this](StatusType type, const QString& text, int, int) {
                    seen.append(qMakePair(int(type), text));
                });
    }
    QList<QPair<int, QString>> seen;
};

// Lists the public methods of one kind in the order of the class declaration, which is the order
// moc records. Callers compare the whole list, so adding, renaming or moving a signal or slot
// makes signalsAndSlotsInOrder() fail.
QStringList methodNames(const QMetaObject& meta, QMetaMethod::MethodType type)
{
    QStringList names;
    // Starting at methodOffset() leaves out what the base classes declare, such as deleteLater()
    // of QObject.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == type && method.access() == QMetaMethod::Public)
            names.append(QString::fromLatin1(method.name()));
    }
    return names;
}

} // namespace

class TestReportManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void signalsAndSlotsInOrder();
    void startUpRegistersCompleteReports();
    void logo_data();
    void logo();
    void layoutFile();
    void exportNeverDestroysAFile();
    void temporaryCopiesArePrivate();
    void saveWritesEntityAndOverviews();
    void createRefreshAndRemove();
    void onlyAReportWithoutTaskIsDeletable();
    void newestFirst();
    void reloadAnnouncesForgottenReports();

private:
    // Built once and shared by the tests. Its report is registered with the manager of core(), so
    // tests that use it go through that manager, and a PDF they store for its task must be removed
    // again for the next test.
    Scene m_scene;
};

void TestReportManager::initTestCase()
{
    // Everything below needs the running core and the scene; Qt Test runs none of the other tests
    // when this function fails.
    QVERIFY(startCore());
    m_scene = makeScene();
    QVERIFY(m_scene.report);
}

void TestReportManager::cleanupTestCase()
{
    QVERIFY(waitForWorker());
}

void TestReportManager::signalsAndSlotsInOrder()
{
    QCOMPARE(methodNames(ReportManager::staticMetaObject, QMetaMethod::Signal),
             (QStringList{"printingChanged", "printingProgressChanged", "sharingChanged",
                          "sharingProgressChanged", "reportPrinted", "reportShared", "reportAdded",
                          "reportRemoving", "taskCurrentReportChanged", "reportBusyChanged"}));
    QCOMPARE(methodNames(ReportManager::staticMetaObject, QMetaMethod::Slot),
             (QStringList{"onPrintFinished", "onShareFinished", "onCsvCreationDone",
                          "onVrbCreationDone", "setPrintProgess", "setShareProgess"}));
    // The list holds only methods Report declares itself, so its "destroyed" is a signal of its
    // own beside the one in QObject. Code that wants the QObject signal has to name it as
    // QObject::destroyed.
    QCOMPARE(methodNames(Report::staticMetaObject, QMetaMethod::Signal),
             (QStringList{"isPersistentChanged", "channelPlotAdded", "channelPlotRemoving",
                          "reportFileListChanged", "taskAdded", "taskRemoving", "destroyed"}));

    // The progress values are announced only when they change.
    ReportManager manager(core()->databaseManager());
    QSignalSpy progress(&manager, &ReportManager::printingProgressChanged);
    // Zero is already the starting value, so this call is silent. Going from 0 to 40 emits, and
    // the repeated 40 is silent again, which leaves one signal for three calls.
    manager.setPrintProgess(0);
    manager.setPrintProgess(40);
    manager.setPrintProgess(40);
    QCOMPARE(progress.count(), 1);
}

void TestReportManager::startUpRegistersCompleteReports()
{
    Db::ReportRepository* repository = core()->databaseManager()->reportRepository();
    // A stored report with a file, one whose task is gone, one whose task has no known cable.
    Scene withFile = makeScene();
    QVERIFY(withFile.report);
    Db::ReportEntity stored(withFile.report->reportEntity());
    auto file = std::make_shared<PD::Entities::PdFile>();
    file->SetReportId(stored.id());
    file->SetFileName(QStringLiteral("Report.pdf"));
    file->SetData(QByteArray("%PDF-1.4"));
    file->SetEntityState(Ferra::Entities::Enumerations::EntityState::New);
    QVERIFY(stored.setFile(Db::ReportFileEntity(file)));
    QVERIFY(repository->saveReport(stored));
    // value(0) yields a null id for an empty list where first() would assert, so a file that was
    // not stored shows up as a plain test failure on the next line.
    const QUuid fileId = stored.fileIds().values().value(0);
    QVERIFY(!fileId.isNull());

    // The task id is freshly generated and belongs to no stored task, which makes this record one
    // that start-up has to skip.
    Db::ReportEntity orphan(QUuid::createUuid());
    orphan.setTaskId(QUuid::createUuid());
    QVERIFY(repository->addReport(orphan) && repository->saveReport(orphan));
    // This task does exist, but its cable id is a random one that matches no cable. The report
    // stored for it therefore fails one step later than the orphan does.
    Task* cableless = storeTask(QUuid::createUuid());
    QVERIFY(cableless);
    Db::ReportEntity noCable(QUuid::createUuid());
    noCable.setTaskId(cableless->entityId());
    QVERIFY(repository->addReport(noCable) && repository->saveReport(noCable));

    ReportManager manager(core()->databaseManager());
    // The spy and the log capture must be in place before initialize(), because the reports are
    // announced and the skipped ones logged during that call.
    QSignalSpy added(&manager, &ReportManager::reportAdded);
    LogCapture log;
    QVERIFY(manager.initialize());

    Report* loaded = manager.findReport(stored.id());
    QVERIFY(loaded);
    // Pointers are compared here: the second manager builds report objects of its own, yet they
    // must refer to the very Task object the scene already uses.
    QCOMPARE(loaded->task(), withFile.task);
    QCOMPARE(loaded->semantic(), int(DataContainerSemanticReport));
    QVERIFY(loaded->cable(withFile.cable->id()));
    QCOMPARE(loaded->reportFiles().size(), 1);
    QCOMPARE(loaded->reportFiles().first()->fileId(), fileId);
    QVERIFY(manager.findReport(m_scene.report->uuid()));
    QVERIFY(!manager.findReport(orphan.id()));
    QVERIFY(!manager.findReport(noCable.id()));
    // One signal for each registered report; the two skipped records must not have been announced.
    QCOMPARE(added.count(), manager.reports().size());
    QCOMPARE(log.count({QStringLiteral("Unable to add report with id: "), orphan.id().toString()}),
             1);
    // For a task without a known cable the message names the task as well, which tells this case
    // apart from the orphan's in the log.
    QCOMPARE(log.count({QStringLiteral("Unable to add report with id: "), noCable.id().toString(),
                        QStringLiteral(" of task: "), cableless->entityId().toString()}),
             1);
    // A record without id is refused.
    QVERIFY(!manager.addReport(Db::ReportEntity(std::shared_ptr<PD::Entities::PdReport>())));
    QVERIFY(log.contains(QStringLiteral("ReportEntity has no id!")));
    // A registered id changes nothing.
    QVERIFY(!manager.addReport(stored));
    // The refused call must leave the first object registered, not swap in a new one that would
    // invalidate pointers already handed out.
    QCOMPARE(manager.findReport(stored.id()), loaded);
}

void TestReportManager::logo_data()
{
    // Both columns are width by height. For the portrait row the new height is the old width, 90,
    // and the width follows as 90 * 90 / 240 = 33.75, which comes out as 34.
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("saved");
    // Scaled to a height equal to its width, the aspect kept.
    QTest::newRow("portrait") << QSize(90, 240) << QSize(34, 90);
    QTest::newRow("square") << QSize(120, 120) << QSize(120, 120);
    // A height equal to the width would mean enlarging this picture to 300 high. Pictures that are
    // not higher than wide keep their size.
    QTest::newRow("landscape") << QSize(300, 100) << QSize(300, 100);
}

void TestReportManager::logo()
{
    QFETCH(QSize, source);
    QFETCH(QSize, saved);
    GlobalConfiguration* config = GlobalConfiguration::instance();
    QTemporaryDir folder;
    const QString logoFile = folder.filePath(QStringLiteral("company.png"));
    QImage image(source, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QVERIFY(image.save(logoFile));
    // The configuration is one instance for the whole process, so the value stays set for later
    // tests until the end of this function puts the built-in logo back.
    config->setValue(QStringLiteral("ReportLogoFile"), logoFile);
    const QString target = config->reportLogoTemplatePath();
    QCOMPARE(QFileInfo(target).fileName(), QStringLiteral("logo.png"));
    // An existing logo would be kept by initialize(), so a leftover would hide whether this row's
    // picture is scaled at all.
    QFile::remove(target);

    ReportManager manager(core()->databaseManager());
    QVERIFY(manager.initialize());
    QCOMPARE(QImage(target).size(), saved);
    QVERIFY(ownerOnly(target));

    // An existing logo is kept and made private again.
    QVERIFY(QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ReadOther));
    // The source now holds a picture of 10 by 10. Had the second manager made the logo anew, the
    // target would have that size instead of the saved one.
    QImage other(QSize(10, 10), QImage::Format_RGB32);
    other.fill(Qt::red);
    QVERIFY(other.save(logoFile));
    ReportManager again(core()->databaseManager());
    QVERIFY(again.initialize());
    QCOMPARE(QImage(target).size(), saved);
    QVERIFY(ownerOnly(target));

    // A failing save keeps the old logo.
    again.updateLogo(folder.filePath(QStringLiteral("missing.png")));
    QCOMPARE(QImage(target).size(), saved);
    config->setValue(QStringLiteral("ReportLogoFile"), QStringLiteral(":/images/brantel_logo.png"));
    // The next data row, and any later manager, has to start without a logo from this one.
    QFile::remove(target);
}

// Three starts with different settings: the built-in layout, a path where no file exists yet, and
// a path with a file already there. Each manager lives in its own block, so it is gone before the
// files are checked.
void TestReportManager::layoutFile()
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    QCOMPARE(config->reportTemplateFile(), QStringLiteral("://reports/report.xml"));
    {
        ReportManager manager(core()->databaseManager());
        QVERIFY(manager.initialize());
    }
    // The built-in layout is used where it lies: no layout file is written anywhere.
    QVERIFY(
        QDir(config->templatePath()).entryList({QStringLiteral("*.xml")}, QDir::Files).isEmpty());
    QVERIFY(QDir(dataPath()).entryList({QStringLiteral("*.xml")}, QDir::Files).isEmpty());

    // The file goes into a subfolder of its own, which lets the end of the test remove the whole
    // folder and leaves the data folder itself without layout files.
    const QString target = QDir(dataPath()).filePath(QStringLiteral("layout/report.xml"));
    QDir(dataPath()).mkpath(QStringLiteral("layout"));
    QFile::remove(target);
    config->setValue(QStringLiteral("ReportTemplateFile"), target);
    {
        ReportManager manager(core()->databaseManager());
        QVERIFY(manager.initialize());
    }
    QCOMPARE(readFile(target), readFile(QStringLiteral(":/reports/report.xml")));
    // Two empty results would also compare equal, so this makes sure the resource was really read
    // and copied.
    QVERIFY(!readFile(target).isEmpty());
    QVERIFY(ownerOnly(target));

    // Without the overwrite option an existing layout file stays as the operator left it.
    QVERIFY(writeFile(target, "<own layout/>"));
    {
        ReportManager manager(core()->databaseManager());
        QVERIFY(manager.initialize());
    }
    QCOMPARE(readFile(target), QByteArray("<own layout/>"));
    QVERIFY(QDir(QFileInfo(target).path()).removeRecursively());
    // Later tests initialize managers too and would otherwise write a layout file to the folder
    // just removed.
    config->setValue(QStringLiteral("ReportTemplateFile"), QStringLiteral("://reports/report.xml"));
}

// In exportReport() the third argument permits replacing an existing target and the fourth
// suppresses the notification. The result is the target path on success and an empty string on
// failure, which silent callers have to check.
void TestReportManager::exportNeverDestroysAFile()
{
    ReportManager* manager = core()->reportManager();
    const QUuid id = m_scene.report->uuid();
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("out/copy.pdf"));
    Notifications notes(manager);

    // Without a stored PDF nothing is exported.
    QVERIFY(manager->exportReport(id, target, true, false).isEmpty());
    QCOMPARE(notes.seen.size(), 1);
    QCOMPARE(notes.seen.first(), qMakePair(2, QStringLiteral("Failed to export report!")));
    // The same failing call in its silent form: the result is empty again, but the number of
    // notifications stays at 1.
    QVERIFY(manager->exportReport(id, target, true, true).isEmpty());
    QCOMPARE(notes.seen.size(), 1);
    QVERIFY(!QFileInfo::exists(target));

    // The stored PDF is looked up under the task's folder, which taskPath() gives relative to the
    // data folder.
    const QString pdf = QDir(dataPath()).filePath(m_scene.task->taskPath() + "/Report.pdf");
    QVERIFY(writeFile(pdf, "%PDF-1.4 report"));

    // The folder is made on the way.
    QCOMPARE(manager->exportReport(id, target, false, false), target);
    QCOMPARE(readFile(target), QByteArray("%PDF-1.4 report"));
    QCOMPARE(notes.seen.last(), qMakePair(0, QStringLiteral("Report exported")));

    QVERIFY(writeFile(target, "operator's file"));
    // Without permission to replace, the operator's content must survive and the export must
    // report failure.
    QVERIFY(manager->exportReport(id, target, false, true).isEmpty());
    QCOMPARE(readFile(target), QByteArray("operator's file"));

    QCOMPARE(manager->exportReport(id, target, true, true), target);
    QCOMPARE(readFile(target), QByteArray("%PDF-1.4 report"));
    // Hidden files are listed too, so a temporary file left behind by the replacement would show
    // up beside copy.pdf.
    QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("copy.pdf")});

    // A copy that cannot take the target's place leaves it.
    const QString busy = folder.filePath(QStringLiteral("busy.pdf"));
    // A folder that is not empty stands where the PDF should go. Neither a rename nor a plain
    // remove can displace it, so the export has to fail and leave it.
    QVERIFY(QDir().mkpath(busy + QStringLiteral("/inside")));
    QVERIFY(manager->exportReport(id, busy, true, true).isEmpty());
    QVERIFY(QFileInfo(busy + QStringLiteral("/inside")).isDir());
    // The parent of this path is a regular file, so the folder for the export cannot be made. The
    // file must keep its content nevertheless.
    const QString throughFile = target + QStringLiteral("/nested.pdf");
    QVERIFY(manager->exportReport(id, throughFile, true, true).isEmpty());
    QCOMPARE(readFile(target), QByteArray("%PDF-1.4 report"));
    // Never onto the source itself, nor for an unknown report.
    QVERIFY(manager->exportReport(id, pdf, true, true).isEmpty());
    QCOMPARE(readFile(pdf), QByteArray("%PDF-1.4 report"));
    QVERIFY(manager->exportReport(QUuid::createUuid(), target, true, true).isEmpty());
    // The next test begins by expecting that the report has no stored PDF.
    QVERIFY(QFile::remove(pdf));
}

void TestReportManager::temporaryCopiesArePrivate()
{
    ReportManager* manager = core()->reportManager();
    const QUuid id = m_scene.report->uuid();
    QVERIFY(manager->temporaryPdfPath(id).isEmpty());
    const QString pdf = QDir(dataPath()).filePath(m_scene.task->taskPath() + "/Report.pdf");
    QVERIFY(writeFile(pdf, "%PDF-1.4 private"));

    const QString copy = manager->temporaryPdfPath(id);
    QVERIFY(!copy.isEmpty());
    const QFileInfo info(copy);
    QCOMPARE(info.absolutePath(),
             QFileInfo(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                 .absoluteFilePath());
    // The name is exactly 32 hexadecimal digits and the extension, so it reveals neither the
    // report nor the task to someone who lists the cache folder.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-fA-F]{32}\\.pdf$"))
                 .match(info.fileName())
                 .hasMatch(),
             qPrintable(info.fileName()));
    QCOMPARE(readFile(copy), QByteArray("%PDF-1.4 private"));
    QVERIFY(ownerOnly(copy));
    // Each call makes a new copy under a new name, so one user of a copy cannot disturb another.
    // The test deletes both itself.
    const QString second = manager->temporaryPdfPath(id);
    QVERIFY(second != copy);
    QFile::remove(copy);
    QFile::remove(second);
    QVERIFY(QFile::remove(pdf));
}

void TestReportManager::saveWritesEntityAndOverviews()
{
    ReportManager* manager = core()->reportManager();
    Report* report = m_scene.report;
    QVERIFY(!manager->saveReport(nullptr));
    QVERIFY(!manager->hasTaskInfo(QUuid::createUuid()));
    // A known report without task info answers the same as the unknown id before it; false does
    // not tell the two apart.
    QVERIFY(!manager->hasTaskInfo(report->uuid()));
    const int infosBefore = rows(QStringLiteral("task_infos"));
    // The task info is kept for the report; the database follows when the report is saved.
    QVERIFY(manager->createTaskInfo(report->uuid(), QStringLiteral("4.4"), QStringLiteral("HV 60"),
                                    QStringLiteral("SN-1"), QDateTime::currentDateTime()));
    QVERIFY(manager->hasTaskInfo(report->uuid()));
    QCOMPARE(rows(QStringLiteral("task_infos")), infosBefore);
    // The test relies on this wrapper sharing the record with the report: the recommendation set
    // through it must be what saveReport() writes and the repository later loads.
    Db::ReportEntity entity(report->reportEntity());
    entity.setRecommendation(QStringLiteral("replace joint 2"));

    QSignalSpy current(manager, &ReportManager::taskCurrentReportChanged);
    QVERIFY(manager->saveReport(report));
    QCOMPARE(current.count(), 1);
    QCOMPARE(current.first().at(0).toUuid(), m_scene.task->entityId());
    QCOMPARE(current.first().at(1).toUuid(), report->uuid());
    // The flag separates a record that was loaded from a default one returned for a missing id.
    bool found = false;
    QCOMPARE(core()
                 ->databaseManager()
                 ->reportRepository()
                 ->loadReport(report->uuid(), &found)
                 .recommendation(),
             QStringLiteral("replace joint 2"));
    QVERIFY(found);
    // Exactly one new row: the info was held in memory until the save, which is why the count
    // taken after createTaskInfo() had not moved.
    QCOMPARE(rows(QStringLiteral("task_infos")), infosBefore + 1);
    QVERIFY(!manager->createTaskInfo(QUuid::createUuid(), QString(), QString(), QString(),
                                     QDateTime()));
}

void TestReportManager::createRefreshAndRemove()
{
    ReportManager* manager = core()->reportManager();
    // A null id asks the manager to generate one; an id already registered is refused with a null
    // result, as the next check shows.
    Report* fresh = manager->createReport(QUuid());
    QVERIFY(fresh);
    QVERIFY(!manager->createReport(fresh->uuid()));
    LogCapture log;
    // The report exists only in memory so far, so there is no stored record to refresh from. The
    // same call succeeds after the save.
    QVERIFY(!manager->refreshReport(fresh->uuid()));
    QVERIFY(log.contains(QStringLiteral("ReportEntity was never saved in backend!")));
    QVERIFY(manager->saveReport(fresh));
    QVERIFY(manager->refreshReport(fresh->uuid()));
    QVERIFY(fresh->reload());
    QVERIFY(!manager->refreshReport(QUuid::createUuid()));

    // The removal is announced while the report still exists.
    QStringList order;
    QPointer<Report> watched(fresh);
    // The two conditions test different things: findReport() that the report is still registered,
    // and the QPointer that the object is still alive.
    connect(manager, &ReportManager::reportRemoving, this, [&](const QUuid& id) {
        order << (manager->findReport(id) && watched ? QStringLiteral("removing, still there")
                                                     : QStringLiteral("removing, gone"));
    });
    // Named through QObject because Report declares a destroyed signal of its own.
    connect(fresh, &QObject::destroyed, this, [&] { order << QStringLiteral("deleted"); });
    // Copied before the removal, since the report is deleted inside removeReport() and the pointer
    // must not be used afterwards.
    const QUuid id = fresh->uuid();
    QVERIFY(manager->removeReport(id));
    QCOMPARE(order,
             (QStringList{QStringLiteral("removing, still there"), QStringLiteral("deleted")}));
    QVERIFY(!manager->findReport(id));
    QVERIFY(!manager->removeReport(id));
    QVERIFY(log.count({QStringLiteral("Can't find Report")}) >= 2);
    // The lambda refers to local variables of this test while the manager lives on, so a removal
    // in a later test would write to variables that are gone.
    disconnect(manager, &ReportManager::reportRemoving, this, nullptr);
}

void TestReportManager::onlyAReportWithoutTaskIsDeletable()
{
    ReportManager* manager = core()->reportManager();
    QVERIFY(!manager->isReportDeletable(QUuid::createUuid()));
    // A task's report holds the task's printed results: it goes only with its task.
    Task* task = storeTask(m_scene.cable->id());
    Report* report = storeReport(task, m_scene.cable);
    QVERIFY(report);
    QVERIFY(!manager->isReportDeletable(report->uuid()));
    Report* loose = manager->createReport(QUuid());
    QVERIFY(loose);
    // A report created without a task is the deletable case. Once it is removed its id is unknown,
    // and the answer turns to false as for a random id.
    QVERIFY(manager->isReportDeletable(loose->uuid()));
    const QUuid looseId = loose->uuid();
    QVERIFY(manager->removeReport(looseId));
    QVERIFY(!manager->isReportDeletable(looseId));
}

void TestReportManager::newestFirst()
{
    ReportManager* manager = core()->reportManager();
    Task* task = storeTask(m_scene.cable->id());
    // Stored in the order older, newer, oldest, which is not the order expected below, so
    // returning them as they were added cannot pass.
    Report* older = storeReport(task, m_scene.cable);
    Report* newer = storeReport(task, m_scene.cable);
    Report* oldest = storeReport(task, m_scene.cable);
    QVERIFY(older && newer && oldest);
    const QDateTime now = QDateTime::currentDateTime();
    older->setCreatedAt(now.addDays(-1));
    // A minute ahead of the clock puts this report before those the other tests created, which the
    // check on the first entry of the full list needs.
    newer->setCreatedAt(now.addSecs(60));
    oldest->setCreatedAt(now.addDays(-3));
    QCOMPARE(manager->reportsOfTask(task->entityId()), (QList<Report*>{newer, older, oldest}));
    QCOMPARE(manager->findReportsOfTask(task->entityId()),
             manager->reportsOfTask(task->entityId()));
    const QList<Report*> all = manager->reports();
    QCOMPARE(all.first(), newer);
    // Neighbours may share a creation time, so the check allows equality and fixes no order among
    // equals.
    for (int i = 1; i < all.size(); ++i)
        QVERIFY(all.at(i - 1)->createdAt() >= all.at(i)->createdAt());
    QVERIFY(manager->reportsOfTask(QUuid::createUuid()).isEmpty());
}

void TestReportManager::reloadAnnouncesForgottenReports()
{
    // A manager of its own, because reload() gives up all its report objects and the shared scene
    // still points to one held by core().
    ReportManager manager(core()->databaseManager());
    QVERIFY(manager.initialize());
    const QList<Report*> before = manager.reports();
    QVERIFY(before.size() >= 2);
    // These pointers turn null when a report is deleted, so the test can ask about old reports
    // without touching freed memory.
    QList<QPointer<Report>> watched;
    QSet<QUuid> ids;
    for (Report* report : before) {
        watched.append(report);
        ids.insert(report->uuid());
    }
    QSignalSpy removing(&manager, &ReportManager::reportRemoving);
    QSignalSpy added(&manager, &ReportManager::reportAdded);
    manager.reload();
    QCOMPARE(removing.count(), before.size());
    QSet<QUuid> announced;
    for (const QList<QVariant>& call : removing)
        announced.insert(call.first().toUuid());
    // Together with the equal count this shows that each id was announced exactly once: a repeated
    // id would leave the set short.
    QCOMPARE(announced, ids);
    QCOMPARE(added.count(), before.size());
    // A new report may be placed at the address of a deleted one. An old address is therefore
    // accepted only when the object that had it is gone.
    for (Report* report : manager.reports())
        QVERIFY(!before.contains(report) || watched.at(before.indexOf(report)).isNull());
    // The forgotten reports go once the event loop runs.
    QTRY_VERIFY(std::all_of(watched.cbegin(), watched.cend(),
                            [](const QPointer<Report>& r) { return r.isNull(); }));
}

REPORT_TEST_MAIN(TestReportManager)
#include "tst_reportmanager.moc"

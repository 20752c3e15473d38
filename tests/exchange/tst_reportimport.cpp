// The importer's report step: which reports of a source are offered (only those whose
// "Report.pdf" the source holds under the task's full path, for a kept new task or a chosen
// update), the operator's ticks, the copies the reader makes for the task being loaded, the
// reports of tasks whose folders were not committed, and accepting: a report created or updated
// and saved when its file reached the task folder, the old evaluation of a task's report
// removed first, a new report without its file never stored.

#include "importtestsupport.h"

#include "db/overviewrepository.h"
#include "exchange/importsteps.h"
#include "exchange/reportnode.h"

#include <QSignalSpy>

using namespace ReportFixture;
using namespace ImportTest;

namespace {

// A reader that stages report files as told: the ids in `failing` could not be copied at all,
// those in `failingLater` fail on the way. The ends come inside the call, or queued when `later`
// is set, as a reader copying on a worker of its own reports them.
class ReportCopyReader : public MemoryTaskReader
{
public:
    QVector<QUuid> copyReports(const QVector<QUuid>& ids) override
    {
        handed.append(ids);
        QVector<QUuid> failed;
        for (const QUuid& id : ids) {
            if (failing.contains(id)) {
                failed.append(id);
                continue;
            }
            DataImportSession* to = session;
            const bool copied = !failingLater.contains(id);
            const auto end = [to, id, copied] {
                if (copied)
                    emit to->reportCopyFinished(id);
                else
                    emit to->reportCopyFailed(id);
            };
            if (later)
                QMetaObject::invokeMethod(to, end, Qt::QueuedConnection);
            else
                end();
        }
        return failed;
    }
    DataImportSession* session = nullptr;
    QList<QVector<QUuid>> handed;
    QSet<QUuid> failing;
    QSet<QUuid> failingLater;
    bool later = false;
};

// A source whose document lies one folder down, so a path from it can point beside it.
struct ReportSource : Source
{
    ReportCopyReader reader;

    ReportSource()
    {
        writeFile(folder.filePath("source/data.keld"), "{}");
        session.setSourcePath(folder.filePath("source/data.keld"));
        auto* ctx = new ImportContext;
        ctx->pluginName = QStringLiteral("Memory");
        ctx->session = &session;
        ctx->cableReader = &cables;
        ctx->taskReader = &reader;
        importer.setContext(ctx);
        reader.session = &session;
    }
    QString sourceFolder() const { return folder.filePath("source"); }

    // A task of the source with a report made at `created`; its "Report.pdf" is written at
    // `pdfAt` (relative to the document's folder) unless that is empty.
    QSharedPointer<TaskNode> addTask(const QUuid& id, const QString& path, const QString& pdfAt,
                                     const QUuid& reportId, const QDateTime& created)
    {
        TaskRecord record;
        record.uuid = id;
        record.path = path;
        auto task = QSharedPointer<TaskNode>::create(record);
        if (!reportId.isNull()) {
            ReportRecord report;
            report.uuid = reportId;
            report.createdAt = created;
            report.taskUuids = {id};
            task->addChild(QSharedPointer<ReportNode>::create(report));
        }
        if (!pdfAt.isEmpty())
            writeFile(QDir(sourceFolder()).filePath(pdfAt), "%PDF-1.4 source report");
        reader.add(task);
        return task;
    }
};

QDateTime when(int day)
{
    return QDateTime(QDate(2025, 3, day), QTime(10, 30), Qt::UTC);
}

Db::OverviewRepository* overviews()
{
    return core()->databaseManager()->overviewRepository();
}

int rowCount(const QString& table)
{
    return tableRows().value(table).size();
}

// Stores a mapping event and a summary for the report, as a print leaves them.
bool storeEvaluation(const QUuid& reportId)
{
    auto mapping = Db::MappingEntityPtr::create();
    mapping->setReportId(reportId);
    mapping->setPosition(120.0);
    auto summary = Db::SummaryEntityPtr::create();
    summary->setReportId(reportId);
    return overviews()->setMappingEntities(reportId, {mapping}) &&
           overviews()->setSummaryEntity(reportId, summary) &&
           overviews()->saveReportData(reportId);
}

} // namespace

class TestReportImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void offeredOnlyWithTheFileForKeptTasksAndChosenUpdates_data();
    void offeredOnlyWithTheFileForKeptTasksAndChosenUpdates();
    void ticksKeepOneEntryPerReport();
    void copiesTheTickedReportsOfTheTaskBeingLoaded_data();
    void copiesTheTickedReportsOfTheTaskBeingLoaded();
    void reportsOfUncommittedTasksAreDropped();
    void acceptStoresAReportOnlyWithItsFile_data();
    void acceptStoresAReportOnlyWithItsFile();
    void reportOfAnUnknownTaskIsNotStored();

private:
    // Ids only: accepting reloads the managers and their objects.
    QUuid m_cableId;
    QUuid m_otherReportId;
};

void TestReportImport::initTestCase()
{
    QVERIFY(startCore());
    const Scene scene = makeScene();
    QVERIFY(scene.report);
    m_cableId = scene.cable->id();
    m_otherReportId = scene.report->uuid();
}

void TestReportImport::offeredOnlyWithTheFileForKeptTasksAndChosenUpdates_data()
{
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("offered");
    const QStringList allNew{"new", "no file", "file by last name", "escaping", "no report"};
    QTest::newRow("kept new tasks") << allNew << QStringList() << QStringList{"new"};
    QTest::newRow("update kept but not chosen")
        << QStringList{"update"} << QStringList() << QStringList();
    QTest::newRow("update chosen")
        << QStringList() << QStringList{"update"} << QStringList{"update"};
    QTest::newRow("new task chosen but not kept")
        << QStringList() << QStringList{"new"} << QStringList();
    QTest::newRow("everything") << allNew << QStringList{"update"} << QStringList{"new", "update"};
}

void TestReportImport::offeredOnlyWithTheFileForKeptTasksAndChosenUpdates()
{
    QFETCH(QStringList, kept);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, offered);
    ReportSource source;
    struct Entry
    {
        QString name;
        QString path;
        QString pdfAt;
        bool report;
    };
    // The export places "Report.pdf" in the task's folder under its full relative path.
    const QList<Entry> entries{
        {"new", "tasks/2025/new", "tasks/2025/new/Report.pdf", true},
        {"no file", "tasks/2025/nofile", QString(), true},
        {"file by last name", "tasks/2025/lastname", "lastname/Report.pdf", true},
        {"escaping", "../outside", "../outside/Report.pdf", true},
        {"no report", "tasks/2025/noreport", "tasks/2025/noreport/Report.pdf", false},
        {"update", "tasks/2025/update", "tasks/2025/update/Report.pdf", true},
        {"link out", "tasks/2025/linkout", QString(), true},
        {"folder", "tasks/2025/folder", QString(), true},
    };
    // Something lies where the report belongs that cannot be taken.
    QVERIFY(QDir().mkpath(source.folder.filePath("source/tasks/2025/linkout")));
    QVERIFY(writeFile(source.folder.filePath("outside.pdf"), "%PDF-1.4 beside the source"));
    QVERIFY(QFile::link(source.folder.filePath("outside.pdf"),
                        source.folder.filePath("source/tasks/2025/linkout/Report.pdf")));
    QVERIFY(QDir().mkpath(source.folder.filePath("source/tasks/2025/folder/Report.pdf")));
    RecordingEngine* log = installRecordingEngine();
    QHash<QString, QUuid> taskIds;
    QHash<QUuid, QString> names;
    QHash<QString, QUuid> reportIds;
    QHash<QString, QDateTime> dates;
    for (int i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries.at(i);
        const QUuid id = QUuid::createUuid();
        const QUuid reportId = entry.report ? QUuid::createUuid() : QUuid();
        taskIds.insert(entry.name, id);
        names.insert(id, entry.name);
        reportIds.insert(entry.name, reportId);
        dates.insert(entry.name, when(i + 1));
        const QSharedPointer<TaskNode> task =
            source.addTask(id, entry.path, entry.pdfAt, reportId, when(i + 1));
        source.importer.reportStep().registerTaskReport(task);
    }
    QVERIFY(QFileInfo::exists(source.folder.filePath("outside/Report.pdf")));
    source.context()->updateCandidates.insert(taskIds.value("update"));

    // Only reports whose file the source holds where the reader copies it from are known.
    const QHash<QUuid, QUuid>& registered = source.importer.reportStep().reportTasks;
    QCOMPARE(registered.size(), 2);
    QCOMPARE(registered.value(reportIds.value("new")), taskIds.value("new"));
    QCOMPARE(registered.value(reportIds.value("update")), taskIds.value("update"));
    // What lies there and cannot be taken is named and kept against an accept of its task; a
    // missing file or a path out of the source is no report of the source.
    const QHash<QUuid, QString>& refused = source.importer.reportStep().refusedReports;
    QCOMPARE(QSet<QUuid>(refused.keyBegin(), refused.keyEnd()),
             (QSet<QUuid>{taskIds.value("link out"), taskIds.value("folder")}));
    QVERIFY(logged(log, {"Report of the source cannot be taken, not offered:",
                         "tasks/2025/linkout/Report.pdf", "through a link"}));
    QVERIFY(logged(log, {"Report of the source cannot be taken, not offered:",
                         "tasks/2025/folder/Report.pdf", "not a file"}));

    QSet<QUuid> keptIds;
    for (const QString& name : kept)
        keptIds.insert(taskIds.value(name));
    QSet<QUuid> chosenIds;
    for (const QString& name : chosen)
        chosenIds.insert(taskIds.value(name));
    QSignalSpy offers(&source.importer, &DataImporter::reportToImport);
    QVERIFY(source.importer.offerReports(keptIds, chosenIds));
    QStringList offeredNames;
    for (const QList<QVariant>& offer : qAsConst(offers)) {
        const QString name = names.value(offer.at(1).toUuid());
        offeredNames << name;
        QCOMPARE(offer.at(0).toUuid(), reportIds.value(name));
        QCOMPARE(offer.at(2).toDateTime(), dates.value(name));
    }
    offeredNames.sort();
    QCOMPARE(offeredNames, offered);

    // Without a task reader nothing can be offered.
    Source withoutReader(false);
    QSignalSpy none(&withoutReader.importer, &DataImporter::reportToImport);
    QVERIFY(!withoutReader.importer.offerReports(keptIds, chosenIds));
    QCOMPARE(none.size(), 0);
}

void TestReportImport::ticksKeepOneEntryPerReport()
{
    ReportSource source;
    DataImporter& importer = source.importer;
    const QUuid task = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    importer.reportStep().reportTasks.insert(first, task);
    importer.reportStep().reportTasks.insert(second, other);
    QVERIFY(importer.selectReport(first));
    QVERIFY(importer.selectReport(first));
    QCOMPARE(importer.reportStep().selectedReports, QVector<QUuid>{first});
    QVERIFY(importer.selectReport(second));
    QCOMPARE(importer.selectedReportCount(QUuid()), 2);
    QCOMPARE(importer.selectedReportCount(task), 1);
    QCOMPARE(importer.selectedReportCount(QUuid::createUuid()), 0);
    QVERIFY(importer.deselectReport(first));
    QCOMPARE(importer.reportStep().selectedReports, QVector<QUuid>{second});
    QCOMPARE(importer.selectedReportCount(task), 0);
    // Unticking what is not ticked changes nothing.
    QVERIFY(importer.deselectReport(first));
    QCOMPARE(importer.selectedReportCount(QUuid()), 1);
}

void TestReportImport::copiesTheTickedReportsOfTheTaskBeingLoaded_data()
{
    QTest::addColumn<bool>("later");
    QTest::newRow("one of two copies cannot begin") << false;
    QTest::newRow("one of two copies fails on its way") << true;
}

void TestReportImport::copiesTheTickedReportsOfTheTaskBeingLoaded()
{
    QFETCH(bool, later);
    ReportSource source;
    DataImporter& importer = source.importer;
    ReportImportStep& step = importer.reportStep();
    const QUuid task = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    const QUuid copied = QUuid::createUuid();
    const QUuid failing = QUuid::createUuid();
    const QUuid unticked = QUuid::createUuid();
    const QUuid ofOther = QUuid::createUuid();
    step.reportTasks = {{copied, task}, {failing, task}, {unticked, task}, {ofOther, other}};
    for (const QUuid& id : {copied, failing, ofOther})
        step.selectReport(id);
    source.reader.later = later;
    (later ? source.reader.failingLater : source.reader.failing).insert(failing);
    importer.taskStep().currentTask = task;

    QSignalSpy finished(&importer, &DataImporter::reportImportFinished);
    QSignalSpy failed(&importer, &DataImporter::reportImportFailed);
    RecordingEngine* copyLog = installRecordingEngine();
    // A failure on the way is not known yet when the step answers: it is named and counted
    // when it comes.
    QCOMPARE(step.copyReports(), later);
    QCOMPARE(step.copying(), later);
    if (later) {
        QVERIFY(finished.isEmpty() && failed.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!step.copying(), 10000);
    }
    QCOMPARE(source.reader.handed.size(), 1);
    QVector<QUuid> handed = source.reader.handed.first();
    std::sort(handed.begin(), handed.end());
    QVector<QUuid> expected{copied, failing};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(handed, expected);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toUuid(), copied);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toUuid(), failing);
    QCOMPARE(source.context()->copiedReports, QSet<QUuid>{copied});
    // The failed copy is named, and kept against the accept.
    QVERIFY(logged(copyLog, {"Report could not be imported:", failing.toString(), task.toString()}));
    QCOMPARE(step.failedReports, QSet<QUuid>{failing});
    // An end that is not awaited (again, or of a copy never asked for) changes nothing.
    emit source.session.reportCopyFinished(copied);
    emit source.session.reportCopyFinished(failing);
    emit source.session.reportCopyFailed(unticked);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(source.context()->copiedReports, QSet<QUuid>{copied});
    source.reader.later = false;

    // A task that got a fresh local uuid is found through its import id; a task without ticked
    // reports asks the reader for nothing.
    const QUuid importId = QUuid::createUuid();
    const QUuid local = QUuid::createUuid();
    const QUuid fresh = QUuid::createUuid();
    source.context()->importedTasks.insert(importId, local);
    step.reportTasks.insert(fresh, importId);
    step.selectReport(fresh);
    importer.taskStep().currentTask = local;
    QVERIFY(step.copyReports());
    QCOMPARE(source.reader.handed.last(), QVector<QUuid>{fresh});
    QCOMPARE(finished.size(), 2);
    importer.taskStep().currentTask = QUuid::createUuid();
    QVERIFY(step.copyReports());
    QCOMPARE(source.reader.handed.size(), 2);

    // Without context, session or reader the step cannot copy.
    RecordingEngine* log = installRecordingEngine();
    DataImporter alone;
    QVERIFY(!alone.reportStep().copyReports());
    auto* noReader = new ImportContext;
    noReader->session = &source.session;
    alone.setContext(noReader);
    QVERIFY(!alone.reportStep().copyReports());
    auto* noSession = new ImportContext;
    noSession->taskReader = &source.reader;
    alone.setContext(noSession);
    QVERIFY(!alone.reportStep().copyReports());
    for (const char* text :
         {"No importContext found", "No task reader found", "No session in import context found"})
        QVERIFY2(logged(log, {text}), text);
    QCOMPARE(source.reader.handed.size(), 2);
}

void TestReportImport::reportsOfUncommittedTasksAreDropped()
{
    ReportSource source;
    ReportImportStep& step = source.importer.reportStep();
    const QUuid task = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    const QUuid importId = QUuid::createUuid();
    const QUuid local = QUuid::createUuid();
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    const QUuid third = QUuid::createUuid();
    step.reportTasks = {{first, task}, {second, other}, {third, importId}};
    source.context()->importedTasks.insert(importId, local);
    source.context()->copiedReports = {first, second, third};
    step.dropCopiedReports(task);
    QCOMPARE(source.context()->copiedReports, (QSet<QUuid>{second, third}));
    step.dropCopiedReports(local);
    QCOMPARE(source.context()->copiedReports, QSet<QUuid>{second});
}

void TestReportImport::acceptStoresAReportOnlyWithItsFile_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("fileThere");
    QTest::newRow("update, file committed") << true << true;
    QTest::newRow("update, file missing") << true << false;
    QTest::newRow("new report, file committed") << false << true;
    QTest::newRow("new report, file missing") << false << false;
}

void TestReportImport::acceptStoresAReportOnlyWithItsFile()
{
    QFETCH(bool, update);
    QFETCH(bool, fileThere);
    ReportManager* reports = core()->reportManager();
    // The local task: with a printed report of its own and that report's evaluation, or
    // without any report.
    Cable* cable = core()->cableManager()->cable(m_cableId);
    QVERIFY(cable);
    Task* task = storeTask(m_cableId);
    QVERIFY(task);
    const QUuid taskId = task->entityId();
    const QString pdf = QDir(dataPath()).filePath(task->taskPath() + "/Report.pdf");
    QUuid reportId = QUuid::createUuid();
    QDateTime localDate;
    if (update) {
        Report* report = storeReport(task, cable, QStringLiteral("old text"));
        QVERIFY(report);
        reportId = report->uuid();
        localDate = report->date();
        QVERIFY(storeEvaluation(reportId));
        QVERIFY(writeFile(pdf, "%PDF-1.4 local report"));
    }
    // Another report's evaluation is none of the import's business.
    QVERIFY(storeEvaluation(m_otherReportId));
    const int mappingRows = rowCount("mapping_events");
    const int summaryRows = rowCount("summaries");
    QCOMPARE(overviews()->mappingEntities(reportId).size(), update ? 1 : 0);

    ReportSource source;
    source.addTask(taskId, task->taskPath(), task->taskPath() + "/Report.pdf", reportId, when(20));
    ImportContext* ctx = source.context();
    // The task is offered for update only: the commit of its folders (the task step's, tested
    // with it) is stood in for below.
    if (update)
        ctx->updateCandidates.insert(taskId);
    // What the commit of the task's folders leaves: the source's file in place of the old one.
    QFile::remove(pdf);
    if (fileThere)
        QVERIFY(writeFile(pdf, "%PDF-1.4 imported report"));
    ctx->copiedReports.insert(reportId);

    RecordingEngine* log = installRecordingEngine();
    QCOMPARE(source.importer.acceptImport(), fileThere);
    QCOMPARE(logged(log, {"Could not find report file in filesystem", pdf}), !fileThere);

    Report* stored = reports->report(reportId);
    if (fileThere) {
        QVERIFY(stored);
        QCOMPARE(stored->date(), when(20));
        QCOMPARE(stored->task() ? stored->task()->entityId() : QUuid(), taskId);
        QVERIFY(stored->pdfExists());
        // The old evaluation is gone; the other report's stays.
        QVERIFY(overviews()->mappingEntities(reportId).isEmpty());
        QVERIFY(overviews()->summaryEntities(reportId).isEmpty());
        QCOMPARE(rowCount("mapping_events"), mappingRows - (update ? 1 : 0));
        QCOMPARE(rowCount("summaries"), summaryRows - (update ? 1 : 0));
    } else {
        // Nothing was stored: a new report never reaches the database, an old one keeps its
        // date and its evaluation.
        QCOMPARE(bool(stored), update);
        if (stored)
            QCOMPARE(stored->date(), localDate);
        QCOMPARE(overviews()->mappingEntities(reportId).size(), update ? 1 : 0);
        QCOMPARE(rowCount("mapping_events"), mappingRows);
        QCOMPARE(rowCount("summaries"), summaryRows);
    }
    QCOMPARE(overviews()->mappingEntities(m_otherReportId).isEmpty(), false);
}

void TestReportImport::reportOfAnUnknownTaskIsNotStored()
{
    ReportSource source;
    const QUuid reportId = QUuid::createUuid();
    source.addTask(QUuid::createUuid(), "tasks/2025/unknown", "tasks/2025/unknown/Report.pdf",
                   reportId, when(2));
    source.context()->copiedReports.insert(reportId);
    RecordingEngine* log = installRecordingEngine();
    QVERIFY(!source.importer.acceptImport());
    QVERIFY(logged(log, {"Error while importing report:", reportId.toString()}));
    QVERIFY(!core()->reportManager()->report(reportId));
}

REPORT_TEST_MAIN(TestReportImport)
#include "tst_reportimport.moc"

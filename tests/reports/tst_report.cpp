// The report model on the program's own database: its single task, the cable data it keeps in
// its own registries, its channel plots, output path and template, the stored PDF behind the one
// path guard, and a save that keeps the operator's last text while the worker is held busy.

#include <algorithm>
#include "fixtures/reportfixture.h"

#include "cables/cablebuilder.h"
#include "cables/segment.h"
#include "cables/segmentisolation.h"
#include "cables/segmenttype.h"
#include "data/data.h"
#include "data/jobs/abstractjob.h"
#include "data/parameters/parametersemantic.h"
#include "db/channelplotentity.h"
#include "db/reportrepository.h"
#include "db/segmentdescriptionentity.h"
#include "db/taskentity.h"
#include "reports/reportfile.h"
#include "reports/reporttemplate.h"
#include "viewmodels/channelplot.h"

#include <QSemaphore>
#include <QSignalSpy>

#include <atomic>

using namespace ReportFixture;

namespace {

// Holds the worker until released, with a bound so a failing test cannot hang it.
class HoldJob : public AbstractJob
{
    Q_OBJECT
public:
    // The semaphore is borrowed, so it has to outlive the job. The test that uses it waits for the
    // worker before its local semaphore goes out of scope.
    explicit HoldJob(QSemaphore* release)
        : m_release(release)
    {}
    bool execute() override
    {
        // Set before blocking, so a test that sees it knows the worker is inside this job and not
        // just about to take it from the queue.
        started = true;
        // The result is ignored: after a release or after 30000 ms the job ends in the same way
        // and reports success.
        m_release->tryAcquire(1, 30000);
        return true;
    }
    // Static, so the test can watch it without keeping a pointer to a job it has handed to addJob,
    // and atomic because the worker writes it while the test thread reads it. It keeps its value
    // between jobs and must be reset before a new one is queued.
    static std::atomic<bool> started;

private:
    QSemaphore* m_release;
};

std::atomic<bool> HoldJob::started{false};

} // namespace

// Qt Test runs the private slots in the order they are declared, and they share one core and one
// scene. Tests that need a report in a special state build a local one with a new id, so the
// scene's report stays usable for those that follow.
class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void oneTaskOnly();
    void destroyedTaskIsForgotten();
    void cableIsSharedAndCopiedOnlyForAJob();
    void bareCableStillRegisters();
    void channelPlots();
    void outputPathAndTemplate();
    void pdfFilePath();
    void refusedTaskFolders_data();
    void refusedTaskFolders();
    void saveKeepsTheLastTextWhenTheWorkerIsBusy();
    void withoutManagerNothingIsStored();
    void unknownTasksAreSkipped();
    void adoptedEntityBringsTextAndTask();

private:
    // Filled once by initTestCase. The cable pointer is replaced in
    // cableIsSharedAndCopiedOnlyForAJob after the registry reload, so later tests must read it
    // from here and not keep an older copy.
    Scene m_scene;
};

// A failed check here makes Qt Test skip the test functions, so they can use the scene's report
// without testing it for null.
void TestReport::initTestCase()
{
    QVERIFY(startCore());
    m_scene = makeScene();
    QVERIFY(m_scene.report);
}

// Waits for work the tests have left on the worker before the test object and the program go away.
void TestReport::cleanupTestCase()
{
    QVERIFY(waitForWorker());
}

// Adding a task has three outcomes: the task already held is accepted again without a signal, a
// different one is refused with a message, and null is refused with another message. None of them
// may change the task id in the entity.
void TestReport::oneTaskOnly()
{
    Report* report = m_scene.report;
    QSignalSpy added(report, &Report::taskAdded);
    QVERIFY(report->addTask(m_scene.task));
    QCOMPARE(added.count(), 0);

    // The second task belongs to the same cable, so a differing cable cannot be the reason for the
    // refusal.
    Task* other = storeTask(m_scene.cable->id());
    QVERIFY(other);
    LogCapture log;
    QVERIFY(!report->addTask(other));
    QVERIFY(log.count({QStringLiteral("[Report]:"), QStringLiteral("Only one task supported!")}) ==
            1);
    QVERIFY(!report->addTask(nullptr));
    QVERIFY(log.contains(QStringLiteral("Task is 0!")));
    QCOMPARE(added.count(), 0);
    QCOMPARE(report->tasks(), QList<Task*>{m_scene.task});
    QCOMPARE(report->reportEntity().taskId(), m_scene.task->entityId());
    // findTask reaches beyond the report's own list: it returns the task that was just refused,
    // while tasks() still holds the first one alone.
    QCOMPARE(report->findTask(other->entityId()), other);
}

// A report holds its task without keeping it alive. When the task manager removes the task, the
// report has to clear both the pointer and the stored id, or its single place would stay taken.
void TestReport::destroyedTaskIsForgotten()
{
    // A report of its own, so that removing the task does not take a registered report along.
    Report report(QUuid::createUuid(), core()->reportManager());
    Task* task = storeTask(m_scene.cable->id());
    QVERIFY(task);
    // Read before the removal, since the task object must not be touched afterwards.
    const QUuid taskId = task->entityId();
    QSignalSpy added(&report, &Report::taskAdded);
    QVERIFY(report.addTask(task));
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.first().first().toUuid(), taskId);
    QCOMPARE(report.task(), task);

    // The report is not told by the test. It has to notice the removal by itself, and the next
    // lines check this without running the event loop in between.
    QVERIFY(core()->taskManager()->removeTask(taskId));
    QVERIFY(report.reportEntity().taskId().isNull());
    QVERIFY(!report.task());
    QVERIFY(report.tasks().isEmpty());
    // The place is free again.
    Task* next = storeTask(m_scene.cable->id());
    QVERIFY(report.addTask(next));
    // Lets the worker finish while the local report still exists.
    QVERIFY(waitForWorker());
}

void TestReport::cableIsSharedAndCopiedOnlyForAJob()
{
    Report* report = m_scene.report;
    Cable* cable = m_scene.cable;
    // qobject_cast to an interface works only when the class declares it to the meta-object
    // system. Comparing with the static cast shows that the declaration is there and leads to the
    // same subobject.
    QVERIFY(qobject_cast<AbstractCableDataSource*>(report) ==
            static_cast<AbstractCableDataSource*>(report));

    // Every report of the cable answers with the cable registry's own object and holds no
    // cable objects of its own.
    Report* second = storeReport(storeTask(cable->id()), cable);
    QVERIFY(second);
    for (Report* each : {report, second}) {
        // Compares pointers, not contents: a copy with equal data would fail here.
        QCOMPARE(each->cable(cable->id()), cable);
        QCOMPARE(each->cables(), QList<Cable*>{cable});
        QVERIFY(each->stations().isEmpty() && each->segmentDescriptions().isEmpty());
    }
    QVERIFY(!report->cable(QUuid::createUuid()));

    // A section and joint added to the cable since the report was made are in the job's copy.
    CableBuilder::SegmentData added;
    added.cableDescriptionId = Db::SegmentDescriptionEntity::UnknownCablePieceId;
    added.jointDescriptionId = Db::SegmentDescriptionEntity::UnknownJointId;
    added.length = 25.0;
    // The cable keeps its segments by id, so the phase's list comes in no particular order.
    const QList<Segment*> phaseA = cable->segments(0);
    // A cable section is picked by its kind because the first entry of the list might be something
    // else, such as a joint. Its id tells insertSegment where the new piece goes.
    const auto section = std::find_if(phaseA.cbegin(), phaseA.cend(),
                                      [](const Segment* each) { return each->isCableSegment(); });
    QVERIFY(section != phaseA.cend());
    QVERIFY(CableBuilder::insertSegment(cable, added, (*section)->id()));
    // The count of 11 includes the insertion, which exists in the live object but not in the
    // stored records. The copy is compared with the same number further down, so it must be made
    // from the live cable and not read from the database.
    QCOMPARE(cable->segments(Cable::AllPhases).size(), 11);

    // A job's copies: the cable with everything it refers to, resolved in the report.
    QVERIFY(report->copyCables());
    // The id is unchanged by copying, so the same lookup that returned the shared cable before now
    // returns the report's own object.
    Cable* copy = report->cable(cable->id());
    QVERIFY(copy);
    QVERIFY(copy != cable);
    QCOMPARE(report->cables(), QList<Cable*>{copy});
    QCOMPARE(report->stations().size(), 2);
    QVERIFY(report->station(m_scene.stationA) && report->station(m_scene.stationB));
    // The station's image has to come along with the copy, not just its id and texts.
    QVERIFY(!report->station(m_scene.stationA)->entity().image().isNull());
    QCOMPARE(report->switchGears().size(), 2);
    QVERIFY(report->switchGear(cable->switchgearA()->id()));
    QVERIFY(report->switchGear(cable->switchgearB()->id()));
    QCOMPARE(report->terminators().size(), 2);
    QVERIFY(report->terminator(cable->terminationA()->id()));
    QVERIFY(report->terminator(cable->terminationB()->id()));
    // Sections and joints, each with its insulation and segment type when it has them.
    QCOMPARE(report->segmentDescriptions().size(), 2);
    // Walks the live cable and looks up each description in the report by id, which works because
    // copies keep their ids. The 11 segments share 2 descriptions, so a description used by
    // several segments must be copied once and not once per segment.
    for (const Segment* segment : cable->segments(Cable::AllPhases)) {
        const SegmentDescription* description = segment->segmentDescription();
        QVERIFY(report->segmentDescription(description->id()));
        if (description->segmentIsolation())
            QVERIFY(report->segmentIsolation(description->segmentIsolation()->id()));
        if (description->segmentType())
            QVERIFY(report->segmentType(description->segmentType()->id()));
    }
    // Without these two checks the loop would also pass for a cable whose descriptions have no
    // type or insulation, as both conditions would simply be skipped.
    QVERIFY(!report->segmentTypes().isEmpty());
    QVERIFY(!report->segmentIsolations().isEmpty());
    // The copied cable must point at the copied station. A pointer left on the registry's station
    // would tie the job to objects that can change or vanish while it runs.
    QCOMPARE(copy->stationA(), report->station(m_scene.stationA));
    QCOMPARE(copy->segments(Cable::AllPhases).size(), 11);
    // Copies are neither re-read nor stored; the other report keeps sharing.
    QVERIFY(!report->saveCable(copy) && !report->reloadCable(copy));
    // Copying is a state of one report, so the second report of the same cable is not affected.
    QCOMPARE(second->cable(cable->id()), cable);

    // Once the job is done the report shares again, and sees what changed meanwhile.
    report->dropCableCopies();
    // The pointer in copy is not used past this point, as the report has given up its copies.
    QCOMPARE(report->cable(cable->id()), cable);
    QVERIFY(report->stations().isEmpty());
    cable->setCableNumber(QStringLiteral("K-renamed"));
    QCOMPARE(report->cable(cable->id())->cableNumber(), QStringLiteral("K-renamed"));

    // A reload of the cable registry makes new objects (from the stored records, without the
    // section added above); the report finds the new one.
    const QUuid id = cable->id();
    // The reload replaces the cable objects, so the old pointer is not used after this line. The
    // id saved before it is the way to the new object.
    core()->cableManager()->reload();
    m_scene.cable = core()->cableManager()->cable(id);
    QVERIFY(m_scene.cable);
    QCOMPARE(report->cable(id), core()->cableManager()->cable(id));
    QCOMPARE(second->cables(), QList<Cable*>{core()->cableManager()->cable(id)});
}

// A cable without stations, switchgear or terminations is valid. Adding it must skip the missing
// parts and leave their lists empty instead of failing, while a null cable is refused.
void TestReport::bareCableStillRegisters()
{
    Cable* bare = storeCable(QUuid(), QUuid(), true);
    QVERIFY(bare);
    QVERIFY(!bare->switchgearA() && !bare->terminationB() && !bare->stationA());
    Report report(QUuid::createUuid(), core()->reportManager());
    QVERIFY(report.addCable(bare));
    QVERIFY(report.cable(bare->id()));
    QVERIFY(report.switchGears().isEmpty());
    QVERIFY(report.terminators().isEmpty());
    QVERIFY(report.stations().isEmpty());
    QVERIFY(!report.addCable(nullptr));
}

// Plots are keyed by the id of their record. The report is their parent and announces each
// addition once; a second record with the same id yields null and leaves the first plot in place.
void TestReport::channelPlots()
{
    Report report(QUuid::createUuid(), core()->reportManager());
    Db::ChannelPlotEntity record;
    record.setPlotKind(ChannelPlot::TdrPlot);
    QSignalSpy added(&report, &Report::channelPlotAdded);
    ChannelPlot* first = report.addChannelPlot(record, Data());
    QVERIFY(first);
    QCOMPARE(first->parent(), &report);
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.first().first().toUuid(), record.id());

    LogCapture log;
    QVERIFY(!report.addChannelPlot(record, Data()));
    // The id appears in the message in upper case and without braces, so the expected text is
    // built the same way.
    QCOMPARE(log.count({QStringLiteral("[Report]:"), QStringLiteral("ChannelPlot"),
                        record.id().toString(QUuid::WithoutBraces).toUpper(),
                        QStringLiteral("already added to report")}),
             1);
    QCOMPARE(report.channelPlot(record.id()), first);
    QCOMPARE(added.count(), 1);

    // This overload takes a number instead of a record. The filter below finds the plot by that
    // same 7, and a number nobody used gives an empty list, not an error.
    ChannelPlot* second = report.addChannelPlot(7);
    QVERIFY(second);
    QCOMPARE(report.channelPlots(), (QList<ChannelPlot*>{first, second}));
    QCOMPARE(report.channelPlots(7), QList<ChannelPlot*>{second});
    QVERIFY(report.channelPlots(3).isEmpty());

    // The removal is announced while the plot still exists.
    QStringList order;
    // Sender and receiver live in the same thread, so the lambda runs during the emission and its
    // lookup shows what the report holds at that moment.
    connect(&report, &Report::channelPlotRemoving, this, [&](ChannelPlotUuid key) {
        order << (report.channelPlot(key) ? QStringLiteral("removing, still there")
                                          : QStringLiteral("removing, gone"));
    });
    // The order is compared right after removeChannelPlot with no event loop in between, so the
    // plot must be deleted at once. With deleteLater the "deleted" entry would be missing.
    connect(first, &QObject::destroyed, this, [&] { order << QStringLiteral("deleted"); });
    QSignalSpy removing(&report, &Report::channelPlotRemoving);
    // An unknown id returns false and must not be announced.
    QVERIFY(!report.removeChannelPlot(QUuid::createUuid()));
    QCOMPARE(removing.count(), 0);
    QVERIFY(report.removeChannelPlot(record.id()));
    QCOMPARE(order,
             (QStringList{QStringLiteral("removing, still there"), QStringLiteral("deleted")}));
    QCOMPARE(report.channelPlots(), QList<ChannelPlot*>{second});

    // Report files: the table holds the entry added last.
    const QUuid fileA = QUuid::createUuid();
    const QUuid fileB = QUuid::createUuid();
    ReportFile* a = report.addReportFile(fileA);
    ReportFile* b = report.addReportFile(fileB);
    // The first entry is read after the second was added, so an entry that has left the list must
    // still exist as a child of the report.
    QCOMPARE(a->parent(), &report);
    QCOMPARE(b->fileId(), fileB);
    QCOMPARE(report.reportFiles(), QList<ReportFile*>{b});
}

// An unset output path is replaced by a generated one, and a missing template by a default one, so
// callers get neither an empty path nor null.
void TestReport::outputPathAndTemplate()
{
    Report report(QUuid::createUuid(), core()->reportManager());
    QVERIFY(!report.outputPath().isEmpty());
    // The path is just a name at this point; nothing has been created on disk.
    QVERIFY(!QFileInfo::exists(report.outputPath()));
    const QString first = report.outputPath();
    QVERIFY(report.setOutputPath(QStringLiteral("/somewhere/else")));
    QCOMPARE(report.outputPath(), QStringLiteral("/somewhere/else"));
    // An empty string asks for a newly generated path. It has to differ from the first one, so
    // that a second output does not land in the place of an earlier one.
    QVERIFY(report.setOutputPath(QString()));
    QVERIFY(!report.outputPath().isEmpty());
    QVERIFY(report.outputPath() != first);
    QVERIFY(!QFileInfo::exists(report.outputPath()));

    LogCapture log;
    // The caller owns the returned template. Every call has to hand out a separate object, since
    // this pointer and the later one both delete theirs.
    QScopedPointer<ReportTemplate> missing(report.getTemplate());
    QVERIFY(missing);
    QVERIFY(log.contains(QStringLiteral("Failed to load ReportTemplate")));
    QCOMPARE(missing->templateName(), QStringLiteral("New Template"));
    QCOMPARE(missing->imageDpi(), 100);
    QVERIFY(missing->cableData());

    QScopedPointer<ReportTemplate> csv(ReportTemplate::createCsvTemplate());
    // The template is passed by reference and stays owned by the test. What comes back is a
    // different object, so the two are compared by their JSON.
    QVERIFY(report.setTemplate(*csv));
    QVERIFY(waitForWorker());
    QScopedPointer<ReportTemplate> stored(report.getTemplate());
    QCOMPARE(stored->jsonObject(), csv->jsonObject());
}

void TestReport::pdfFilePath()
{
    Report* report = m_scene.report;
    const QString folder = QDir(dataPath()).filePath(m_scene.task->taskPath());
    // The folder exists already, so the empty path checked next is due to the missing PDF and not
    // to a missing folder.
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(report->pdfFilePath().isEmpty());
    QVERIFY(!report->pdfExists());
    QVERIFY(writeFile(folder + QStringLiteral("/Report.pdf"), "%PDF-1.4"));
    const QString pdf = report->pdfFilePath();
    // Compares just the end of the path, which leaves open how the data folder in front of it is
    // spelled.
    QVERIFY(pdf.endsWith(m_scene.task->taskPath() + QStringLiteral("/Report.pdf")));
    QVERIFY(report->pdfExists());
    // The scene is shared, so the file is taken away again.
    QVERIFY(QFile::remove(pdf));

    Report withoutTask(QUuid::createUuid(), core()->reportManager());
    QVERIFY(withoutTask.pdfFilePath().isEmpty());
}

// The kind selects the branch that builds the stored path; any value other than "absolute" and
// "parent" ends up in the link branch.
void TestReport::refusedTaskFolders_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("absolute") << QStringLiteral("absolute");
    QTest::newRow("parent") << QStringLiteral("parent");
    QTest::newRow("link out") << QStringLiteral("link");
}

void TestReport::refusedTaskFolders()
{
    QFETCH(QString, kind);
    // A folder outside the data folder holding a "Report.pdf".
    QTemporaryDir outside;
    // A real PDF lies at the target, so an empty answer can come only from the refusal of the
    // folder and not from a file that is not there.
    QVERIFY(writeFile(outside.filePath(QStringLiteral("Report.pdf")), "%PDF-1.4"));
    Task* task = storeTask(m_scene.cable->id());
    QVERIFY(task);
    Report report(QUuid::createUuid(), core()->reportManager());
    QVERIFY(report.addTask(task));

    QString stored;
    if (kind == QLatin1String("absolute")) {
        stored = outside.path();
    } else if (kind == QLatin1String("parent")) {
        // For sibling folders such as /tmp/data and /tmp/out this gives "../out". The check below
        // makes sure the row really tests a path that climbs out of the data folder.
        stored = QDir(dataPath()).relativeFilePath(outside.path());
        QVERIFY(stored.startsWith(QStringLiteral("..")));
    } else {
        // The row's tag makes the name: "link out" gives "Task_link_link out", and with the blank
        // replaced "Task_link_link_out".
        stored = QStringLiteral("Task_link_%1").arg(QTest::currentDataTag()).replace(' ', '_');
        const QString link = QDir(dataPath()).filePath(stored);
        // QFile::link does not overwrite, so a link left by an earlier run would make the next
        // step fail.
        QFile::remove(link);
        // The stored name looks harmless, being relative and without "..". That it leads outside
        // shows only once the link is resolved.
        QVERIFY(QFile::link(outside.path(), link));
    }
    // Task rows come from the database, which an import may have filled.
    Db::TaskEntity entity(task->taskEntity());
    // Setting the path through this handle changes the task as well, because both share the
    // entity's data. The next line confirms it before the guard is tried.
    entity.setTaskPath(stored);
    QCOMPARE(task->taskPath(), stored);

    LogCapture log;
    QVERIFY(report.pdfFilePath().isEmpty());
    QVERIFY(!report.pdfExists());
    // At least one message, not exactly one, since pdfFilePath and pdfExists may each report the
    // refusal.
    QVERIFY(log.count({QStringLiteral("[Report]:"), task->entityId().toString()}) >= 1);
}

// A save normally takes the text from the worker's parameters. While the worker is held that
// refresh cannot arrive, and the save has to go on with the text last set instead of the older
// "first text".
void TestReport::saveKeepsTheLastTextWhenTheWorkerIsBusy()
{
    Report* report = m_scene.report;
    report->setText(QStringLiteral("first text"));
    QVERIFY(report->save());
    QVERIFY(waitForWorker());
    QCOMPARE(report->reportEntity().recommendation(), QStringLiteral("first text"));

    QSemaphore release;
    HoldJob::started = false;
    core()->addJob(new HoldJob(&release));
    // Without this wait the save could be served before the worker takes the holding job, and the
    // busy case would not be tested.
    QTRY_VERIFY_WITH_TIMEOUT(HoldJob::started.load(), 10000);
    report->setText(QStringLiteral("the operator's last edit"));
    LogCapture log;
    // The result is kept and checked after the release. QVERIFY leaves the function on failure,
    // which would destroy the semaphore while the worker still waits on it.
    const bool saved = report->save();
    release.release();
    QVERIFY(saved);
    // Shows that the save gave up waiting. Had it waited without a limit, the hold would have
    // ended by itself after 30 seconds and the message would be missing.
    QVERIFY(log.contains(QStringLiteral("could not be refreshed in time")));
    QCOMPARE(report->reportEntity().recommendation(), QStringLiteral("the operator's last edit"));
    bool found = false;
    // Reads the row from the database and not the report's entity, to show that the text was
    // really stored. The found flag tells a missing row from an empty one.
    const Db::ReportEntity stored =
        core()->databaseManager()->reportRepository()->loadReport(report->uuid(), &found);
    QVERIFY(found);
    QCOMPARE(stored.recommendation(), QStringLiteral("the operator's last edit"));
    // The holding job must be done with the local semaphore before the function ends, and the next
    // step needs a free worker.
    QVERIFY(waitForWorker());

    // With the worker free the parameter's value is stored.
    report->setText(QStringLiteral("calm"));
    // The row is loaded right after this call, so it must be written by the time save returns.
    QVERIFY(report->save());
    QCOMPARE(
        core()->databaseManager()->reportRepository()->loadReport(report->uuid()).recommendation(),
        QStringLiteral("calm"));
}

// Without a manager, saving and reloading fail with one message each, which makes the count of 2.
// Setters such as setDate still work, as they change just the entity in memory.
void TestReport::withoutManagerNothingIsStored()
{
    Report report(QUuid::createUuid(), nullptr);
    LogCapture log;
    QVERIFY(!report.save());
    QVERIFY(!report.reload());
    QCOMPARE(log.count({QStringLiteral("[Report]:"), QStringLiteral("Datasource is 0!")}), 2);
    const QDateTime when(QDate(2020, 5, 6), QTime(7, 8, 9));
    QVERIFY(report.setDate(when));
    QCOMPARE(report.date(), when);
}

void TestReport::unknownTasksAreSkipped()
{
    // A task object the program's registry does not hold.
    Db::TaskEntity entity(QUuid::createUuid());
    entity.setTaskPath(QStringLiteral("Task_unregistered"));
    // Passing the manager to the constructor does not register the task; that is what makes it
    // unknown to lookups.
    Task loose(entity, core()->taskManager());
    // Declared after the loose task, so the report is destroyed first and does not outlive the
    // task it was given.
    Report report(QUuid::createUuid(), core()->reportManager());
    QVERIFY(report.addTask(&loose));
    // The id is stored although the task cannot be resolved. The getters below look it up in the
    // registry and skip it, so callers see no task and no PDF path.
    QCOMPARE(report.reportEntity().taskId(), entity.id());
    QVERIFY(report.tasks().isEmpty());
    QVERIFY(!report.task());
    QVERIFY(report.pdfFilePath().isEmpty());
}

void TestReport::adoptedEntityBringsTextAndTask()
{
    Report report(QUuid::createUuid(), core()->reportManager());
    report.setText(QStringLiteral("old"));
    // A second entity with the report's own id stands for the same report as loaded from the
    // database.
    Db::ReportEntity other(report.uuid());
    other.setSemantic(DataContainerSemanticReport);
    other.setRecommendation(QStringLiteral("from the database"));
    other.setTaskId(m_scene.task->entityId());
    // True means that something changed. The text must replace "old" in the entity and in the text
    // parameter; if the parameter kept it, a later save would write the old text back.
    QVERIFY(report.setEntity(other));
    QCOMPARE(report.text(), QStringLiteral("from the database"));
    QCOMPARE(report.reportEntity().recommendation(), QStringLiteral("from the database"));
    QCOMPARE(report.reportEntity().taskId(), m_scene.task->entityId());
    QVERIFY(waitForWorker());
    bool ok = false;
    // Read after the worker has gone idle. The ok flag tells a value that was found from a default
    // one.
    QCOMPARE(report.parameterValue(ManagedDeviceUuid(), ParameterSemanticReportText, -1, -1, &ok)
                 .toString(),
             QStringLiteral("from the database"));
    QVERIFY(ok);
    // The very same entity again changes nothing.
    QVERIFY(!report.setEntity(Db::ReportEntity(report.reportEntity())));
}

// The include below this line brings in the meta-object code of the Q_OBJECT classes defined in
// this source file; without it they would not link.
REPORT_TEST_MAIN(TestReport)
#include "tst_report.moc"

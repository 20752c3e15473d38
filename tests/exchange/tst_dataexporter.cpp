// DataExporter: the chosen cables and tasks become one tree that a stand-in exporter receives;
// tasks whose measurements are not in memory are loaded first (and released again), a load that
// is already running is waited for, and every start reaches an end.

#include "../reports/fixtures/reportfixture.h"

#include "devices/measurement.h"
#include "exchange/dataexchangenode.h"
#include "exchange/dataexporter.h"
#include "exchange/dataexportinterface.h"
#include "exchange/dataexportsession.h"
#include "exchange/exportcontext.h"
#include "exchange/measurementnode.h"
#include "exchange/tasknode.h"

#include <QPointer>
#include <QSignalSpy>
#include <QThread>

using namespace ReportFixture;

namespace {

class RecordingSession : public DataExportSession
{
public:
    bool isValid() override { return true; }
    void reset() override {}
    void createConfigurationWidget(QLayout*) override {}
    void release() override { ++released; }
    int released = 0;
};

// Stands in for a plugin's exporter: keeps what it was handed.
class RecordingExporter : public QObject, public DataExportInterface
{
public:
    void start(QSharedPointer<DataExchangeNode> root) override
    {
        roots.append(root);
        inGuiThread = QThread::currentThread() == qApp->thread();
    }
    bool cancel() override { return true; }
    QList<QSharedPointer<DataExchangeNode>> roots;
    bool inGuiThread = false;
};

struct Export
{
    RecordingSession session;
    RecordingExporter exporter;
    DataExporter dataExporter;

    Export() { dataExporter.setContext(new ExportContext(&session, &exporter)); }
    ExportContext* context() const { return dataExporter.context(); }
};

// A stored task on the scene's cable with `count` saved measurements, still held as after
// measuring them in this session: the task was never loaded.
Task* taskMeasuredInThisSession(const QUuid& cableId, int count)
{
    Task* task = storeTask(cableId);
    if (!task)
        return nullptr;
    for (int i = 0; i < count; ++i) {
        Measurement* measurement = task->addNewMeasurement();
        measurement->setSemantic(7);
        measurement->setCreatedAt(QDateTime(QDate(2026, 4, 2), QTime(10, i)));
        if (!measurement->save())
            return nullptr;
        if (!QTest::qWaitFor([measurement] { return measurement->isSaved(); }, 20000))
            return nullptr;
    }
    if (!waitForWorker())
        return nullptr;
    return task->measurementIds().size() == count && !task->isLoaded() ? task : nullptr;
}

// A stored task on the scene's cable with `count` saved measurements, released from memory.
Task* taskWithSavedMeasurements(const QUuid& cableId, int count)
{
    Task* task = storeTask(cableId);
    if (!task)
        return nullptr;
    for (int i = 0; i < count; ++i) {
        Measurement* measurement = task->addNewMeasurement();
        measurement->setSemantic(7);
        measurement->setCreatedAt(QDateTime(QDate(2026, 4, 1), QTime(10, i)));
        if (!measurement->save())
            return nullptr;
        if (!QTest::qWaitFor([measurement] { return measurement->isSaved(); }, 20000))
            return nullptr;
    }
    if (!waitForWorker())
        return nullptr;
    task->freeMeasurements();
    return task->measurementIds().isEmpty() ? task : nullptr;
}

int measurementsIn(const DataExchangeNode& root, const QUuid& taskId)
{
    const QSharedPointer<TaskNode> task = root.task(taskId);
    return task ? task->measurementIds().size() : -1;
}

} // namespace

class TestDataExporter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cablesOnly();
    void loadedTasksAreConvertedAtOnce();
    void unloadedTaskIsLoadedConvertedAndReleased();
    void loadingTaskIsWaitedForAndKeepsItsMeasurements();
    void taskMeasuredInThisSessionIsExportedOnceAndKeepsItsMeasurements();
    void everyStartReachesAnEnd();
    void cancelReachesTheSessionOnly();

private:
    Scene m_scene;
};

void TestDataExporter::initTestCase()
{
    QVERIFY(startCore());
    m_scene = makeScene();
    QVERIFY(m_scene.report);
}

void TestDataExporter::cablesOnly()
{
    Export run;
    run.context()->addCable(m_scene.cable->id());
    run.context()->addCable(QUuid::createUuid());
    run.dataExporter.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.exporter.roots.size(), 1, 20000);
    const QSharedPointer<DataExchangeNode> root = run.exporter.roots.first();
    QVERIFY(root);
    QCOMPARE(root->cableIds(), QList<QUuid>{m_scene.cable->id()});
    QVERIFY(root->taskIds().isEmpty());
}

void TestDataExporter::loadedTasksAreConvertedAtOnce()
{
    Task* task = taskWithSavedMeasurements(m_scene.cable->id(), 2);
    QVERIFY(task);
    QSignalSpy loaded(task, &Task::finishedLoadingMeasurements);
    task->loadMeasurements();
    QVERIFY(loaded.wait(20000));
    QVERIFY(task->isLoaded());
    QVERIFY(waitForWorker());

    Export run;
    run.context()->addTask(task->entityId());
    run.context()->addTask(m_scene.task->entityId());
    QVERIFY(
        QTest::qWaitFor([&] { return m_scene.task->isLoaded() || !m_scene.task->isLoading(); }));
    if (!m_scene.task->isLoaded()) {
        QSignalSpy sceneLoaded(m_scene.task, &Task::finishedLoadingMeasurements);
        m_scene.task->loadMeasurements();
        QVERIFY(sceneLoaded.wait(20000));
    }
    QVERIFY(waitForWorker());
    QSignalSpy loads(task, &Task::startLoadingMeasurements);
    QSignalSpy sceneLoads(m_scene.task, &Task::startLoadingMeasurements);
    run.dataExporter.start();
    // Nothing had to wait for the worker: no load and no marker were queued.
    QVERIFY(!core()->backgroundWorker()->hasQueuedJobs());
    QTRY_COMPARE_WITH_TIMEOUT(run.exporter.roots.size(), 1, 20000);
    QVERIFY(loads.isEmpty() && sceneLoads.isEmpty());
    QCOMPARE(measurementsIn(*run.exporter.roots.first(), task->entityId()), 2);
    QVERIFY(run.exporter.roots.first()->task(m_scene.task->entityId()));
    QVERIFY(run.context()->pendingTaskIds.isEmpty());
    // Loaded before, loaded after.
    QVERIFY(task->isLoaded());
    QCOMPARE(task->measurementIds().size(), 2);
}

void TestDataExporter::unloadedTaskIsLoadedConvertedAndReleased()
{
    Task* task = taskWithSavedMeasurements(m_scene.cable->id(), 3);
    QVERIFY(task);
    QVERIFY(!task->isLoaded() && !task->isLoading());
    Export run;
    run.context()->addTask(task->entityId());
    run.context()->addTask(QUuid::createUuid());
    QSignalSpy loads(task, &Task::startLoadingMeasurements);
    run.dataExporter.start();
    QVERIFY(run.exporter.roots.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(run.exporter.roots.size(), 1, 20000);
    QCOMPARE(loads.size(), 1);
    QVERIFY(run.exporter.inGuiThread);
    const QSharedPointer<DataExchangeNode> root = run.exporter.roots.first();
    QCOMPARE(measurementsIn(*root, task->entityId()), 3);
    QCOMPARE(root->taskIds().size(), 1);
    // What the export loaded, it released again.
    QVERIFY(!task->isLoaded());
    QVERIFY(task->measurementIds().isEmpty());
}

void TestDataExporter::loadingTaskIsWaitedForAndKeepsItsMeasurements()
{
    Task* task = taskWithSavedMeasurements(m_scene.cable->id(), 2);
    QVERIFY(task);
    QSignalSpy loads(task, &Task::startLoadingMeasurements);
    QSignalSpy loaded(task, &Task::finishedLoadingMeasurements);
    // Someone else's load, held behind a job so that it is still running when the export starts.
    GuiTest::WorkerHold hold(20000);
    QVERIFY(hold.started());
    task->loadMeasurements();
    QVERIFY(task->isLoading());

    Export run;
    run.context()->addTask(task->entityId());
    run.dataExporter.start();
    QVERIFY(run.exporter.roots.isEmpty());
    hold.release();
    QTRY_COMPARE_WITH_TIMEOUT(run.exporter.roots.size(), 1, 20000);
    QCOMPARE(loads.size(), 1);
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(measurementsIn(*run.exporter.roots.first(), task->entityId()), 2);
    // The load was not the export's: the task keeps what it brought.
    QVERIFY(task->isLoaded());
    QCOMPARE(task->measurementIds().size(), 2);
}

// The load an export needs finds on disk the measurements the task holds already: they are
// the same measurements, listed once, and the task keeps them after the export.
void TestDataExporter::taskMeasuredInThisSessionIsExportedOnceAndKeepsItsMeasurements()
{
    Task* task = taskMeasuredInThisSession(m_scene.cable->id(), 3);
    QVERIFY(task);
    const QSet<MeasurementUuid> held = task->measurementIds();
    QList<QPointer<Measurement>> objects;
    for (Measurement* measurement : task->measurementList())
        objects.append(measurement);
    Export run;
    run.context()->addTask(task->entityId());
    run.dataExporter.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.exporter.roots.size(), 1, 20000);
    const QSharedPointer<TaskNode> node = run.exporter.roots.first()->task(task->entityId());
    QVERIFY(node);
    const QList<int> exported = node->measurementIds();
    QCOMPARE(exported.size(), 3);
    QSet<MeasurementUuid> exportedIds;
    for (int id : exported)
        exportedIds.insert(MeasurementUuid(node->measurement(id)->uuid()));
    QCOMPARE(exportedIds, held);
    QVERIFY(waitForWorker());
    QCOMPARE(task->measurementIds(), held);
    for (const QPointer<Measurement>& measurement : qAsConst(objects))
        QVERIFY2(measurement, "a measurement of the session was dropped by the export");
}

void TestDataExporter::everyStartReachesAnEnd()
{
    // A plugin that gives no exporter, and no context at all: the end comes at once.
    RecordingSession session;
    DataExporter withoutExporter;
    withoutExporter.setContext(new ExportContext(&session, nullptr));
    withoutExporter.context()->addCable(m_scene.cable->id());
    QSignalSpy ended(&withoutExporter, &DataExporter::exportFinished);
    QTest::ignoreMessage(QtWarningMsg, "[DataExporter]: No exporter in export context");
    withoutExporter.start();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().toBool(), false);

    DataExporter withoutContext;
    QSignalSpy endedToo(&withoutContext, &DataExporter::exportFinished);
    QTest::ignoreMessage(QtWarningMsg, "[DataExporter]: No exporter in export context");
    withoutContext.start();
    QCOMPARE(endedToo.size(), 1);

    // Nothing chosen exists any more: the exporter still starts, with no tree.
    Export run;
    run.context()->addTask(QUuid::createUuid());
    run.dataExporter.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.exporter.roots.size(), 1, 20000);
    QVERIFY(!run.exporter.roots.first());

    // The plugin's end is relayed; a context installed again only renews that relay.
    QSignalSpy relayed(&run.dataExporter, &DataExporter::exportFinished);
    run.dataExporter.setContext(run.context());
    emit run.session.exportFinished(true);
    QCOMPARE(relayed.size(), 1);
    QCOMPARE(relayed.first().first().toBool(), true);
}

void TestDataExporter::cancelReachesTheSessionOnly()
{
    DataExporter idle;
    idle.cancel();
    QVERIFY(!idle.context());
    Export run;
    run.dataExporter.cancel();
    QCOMPARE(run.session.released, 1);
    QVERIFY(run.exporter.roots.isEmpty());
}

REPORT_TEST_MAIN(TestDataExporter)
#include "tst_dataexporter.moc"

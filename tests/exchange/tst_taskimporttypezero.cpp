// The importer's task step with a source that delivers measurements channel by channel (request
// type 0, the typezero test plugin): the measurements are made as the source describes them,
// calibrations are judged on their PD-event view and loaded before the other measurements,
// surplus and empty deliveries change nothing or fail the measurement, and the import reaches
// importFinished when a calibration has no PD events or its view stays silent.

#include "../devices/devicetestsupport.h"
#include "fakeplugins/typezero/typezerocontrol.h"
#include "importtestsupport.h"

#include "data/channels/parameter.h"
#include "data/channels/pdeventchannel.h"
#include "data/parameters/parameterhelper.h"
#include "devices/measurement.h"
#include "exchange/channelnode.h"
#include "exchange/dataexchangemanager.h"
#include "exchange/importsteps.h"
#include "exchange/measurementnode.h"
#include "exchange/parameternode.h"
#include "exchange/reportnode.h"
#include "exchange/stationnode.h"
#include "processing/pdanalysis/pdlocevent.h"

#include <QPluginLoader>
#include <QSignalSpy>

using namespace ReportFixture;
using namespace ImportTest;

namespace {

const QUuid typeZeroUuid("{3c1f7e2a-8d44-4b7b-a0de-5f1e9b2c7a10}");
const QUuid typeZeroDevice("{3c1f7e2a-8d44-4b7b-a0de-5f1e9b2c7a11}");
const int PdEventChannelId = 50;

// What the measurements of one task of the source are: node semantics in order, and which
// calibrations carry a PD-event channel.
struct Shape
{
    QList<int> semantics;
    bool pdChannels = true;
};

} // namespace

class TestTaskImportTypeZero : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void measurementsAreMadeAsTheSourceDescribes();
    void calibrationsComeFirstAndTheTaskEndsOnce_data();
    void calibrationsComeFirstAndTheTaskEndsOnce();
    void surplusCompletionsChangeNothing();
    void emptyCalibrationDeliveryFailsAndCounts();
    void calibrationIsJudgedOnItsEvents();
    void importFinishedIsAlwaysReached_data();
    void importFinishedIsAlwaysReached();

private:
    // Installs the plugin's context in a fresh importer and shapes every task of its source:
    // the local cable and station, a report, the measurements' semantics.
    bool prepare(int tasks, const Shape& shape);
    QList<int> queriesOf(int semantic) const;
    // Stages the source's tasks; every calibration with a PD-event channel gets one located
    // event of the class flags given (none for a negative value), as a calibration run leaves.
    bool stage(int classFlags = 0x04);
    bool addEvent(int queryId, int classFlags);
    // Runs the import of every staged task to its end.
    bool runImport(int timeoutMs = 20000);
    // Waits until the plugin's threads have given every answer and the importer has handled it.
    bool settleAnswers();

    RecordingEngine* m_log = nullptr;
    std::unique_ptr<FakePluginFolder> m_folder;
    std::unique_ptr<DataExchangeManager> m_manager;
    TypeZeroControl* m_control = nullptr;
    std::unique_ptr<QObject> m_wizard;
    std::unique_ptr<DataImporter> m_importer;
    QUuid m_cableId;
    QUuid m_stationId;
    QList<QSharedPointer<TaskNode>> m_tasks;
};

void TestTaskImportTypeZero::initTestCase()
{
    QVERIFY(startCore());
    m_log = installRecordingEngine();
    const Scene scene = makeScene();
    QVERIFY(scene.report);
    m_cableId = scene.cable->id();
    m_stationId = scene.stationA;
    m_folder = std::make_unique<FakePluginFolder>(QStringList{"typezero"});
    QVERIFY(m_folder->isValid());
    m_manager = std::make_unique<DataExchangeManager>(m_folder->path(), nullptr);
    QVERIFY(m_manager->initialize());
    m_control = qobject_cast<TypeZeroControl*>(
        QPluginLoader(m_folder->pluginFile("typezero")).instance());
    QVERIFY(m_control);
}

void TestTaskImportTypeZero::init()
{
    m_log->clear();
    m_control->resetControl();
    m_tasks.clear();
}

void TestTaskImportTypeZero::cleanup()
{
    if (m_importer)
        m_importer->rejectImport();
    QVERIFY(waitForWorker());
    m_importer.reset();
    m_wizard.reset();
}

bool TestTaskImportTypeZero::prepare(int tasks, const Shape& shape)
{
    m_control->setSource(tasks, shape.semantics.size());
    m_wizard = std::make_unique<QObject>();
    m_importer = std::make_unique<DataImporter>();
    if (!m_manager->selectImportFormat(typeZeroUuid, m_importer.get(), nullptr))
        return false;
    ImportContext* ctx = m_importer->context();
    if (!ctx || !ctx->session || !ctx->taskReader)
        return false;
    ctx->session->setParent(m_wizard.get());
    TaskReaderInterface* reader = ctx->taskReader;
    if (!reader->load())
        return false;
    Cable* cable = core()->cableManager()->cable(m_cableId);
    for (const QUuid& id : reader->takeTasks()) {
        const QSharedPointer<TaskNode> task = reader->takeTask(id);
        task->setCable(nodeOf(cable));
        StationRecord station;
        station.uuid = m_stationId;
        task->setStation(QSharedPointer<StationNode>::create(station));
        ReportRecord report;
        report.uuid = QUuid::createUuid();
        task->addChild(QSharedPointer<ReportNode>::create(report));
        QList<int> queries = task->measurementIds();
        std::sort(queries.begin(), queries.end());
        for (int i = 0; i < queries.size(); ++i) {
            const QSharedPointer<MeasurementNode> node = task->measurement(queries.at(i));
            // A source without task identities names its measurements by query id only: only
            // such a record becomes a new measurement.
            MeasurementInfo info = node->info();
            const QUuid container = info.uuid;
            info.semantic = shape.semantics.at(i);
            info.uuid = QUuid();
            info.name.clear();
            node->setInfo(info);
            if ((info.semantic == 1 || info.semantic == 2) && shape.pdChannels) {
                ChannelInfo events;
                events.id = PdEventChannelId;
                events.name = QStringLiteral("Events");
                events.type = 3;
                events.semantic = 10001;
                events.sampleRate = 1.0;
                node->addChild(
                    QSharedPointer<ChannelNode>::create(container, typeZeroDevice, events));
            }
        }
        m_tasks.append(task);
    }
    return true;
}

QList<int> TestTaskImportTypeZero::queriesOf(int semantic) const
{
    QList<int> result;
    for (const QSharedPointer<TaskNode>& task : m_tasks) {
        QList<int> queries = task->measurementIds();
        std::sort(queries.begin(), queries.end());
        for (int query : queries) {
            if (task->measurement(query)->semantic() == semantic)
                result.append(query);
        }
    }
    return result;
}

bool TestTaskImportTypeZero::addEvent(int queryId, int classFlags)
{
    Measurement* measurement = m_importer->measurementForQuery(queryId);
    if (!measurement)
        return false;
    const ChannelKey key(measurement->dataContainerUuid(), ManagedDeviceUuid(typeZeroDevice),
                         PdEventChannelId);
    bool added = false;
    const bool ran = runOnWorker([&] {
        auto* channel = dynamic_cast<PdEventChannel*>(measurement->data()->channel(key).data());
        PdLocEvent event;
        event.setTime(0.0002);
        event.setSecondTime(0.0003);
        event.setPosition(120.0);
        event.setAmplitude(1e-9);
        event.setClassFlags(classFlags);
        added = channel && !channel->addEvents({event}).isNull();
    });
    return ran && added;
}

bool TestTaskImportTypeZero::stage(int classFlags)
{
    if (!m_importer->prepareTaskImport())
        return false;
    if (classFlags < 0)
        return true;
    for (int query : queriesOf(1) + queriesOf(2)) {
        Measurement* measurement = m_importer->measurementForQuery(query);
        if (!measurement)
            return false;
        const ChannelKey key(measurement->dataContainerUuid(), ManagedDeviceUuid(typeZeroDevice),
                             PdEventChannelId);
        if (measurement->data()->channel(key) && !addEvent(query, classFlags))
            return false;
    }
    return true;
}

bool TestTaskImportTypeZero::runImport(int timeoutMs)
{
    QSignalSpy finished(m_importer.get(), &DataImporter::importFinished);
    QSet<QUuid> kept;
    for (const QUuid& id : m_importer->context()->importedTasks.keys())
        kept.insert(id);
    m_importer->startDataImport(kept, {});
    if (finished.isEmpty() && !finished.wait(timeoutMs)) {
        const TaskImportStep& step = m_importer->taskStep();
        qWarning() << "No end of the import:" << m_log->texts(QxtLogger::WarningLevel)
                   << step.taskQueue << step.remainingCalibrations << step.remainingMeasurements
                   << step.calibrationViews.keys();
        return false;
    }
    if (!settleAnswers())
        return false;
    return finished.size() == 1;
}

bool TestTaskImportTypeZero::settleAnswers()
{
    // The plugin's threads first: what they sent reaches the importer before the marker behind.
    return QTest::qWaitFor([this] { return m_control->answersInFlight() == 0; }, 10000) &&
           settle();
}

void TestTaskImportTypeZero::measurementsAreMadeAsTheSourceDescribes()
{
    QVERIFY(prepare(1, {{2, 4, 7, 8}}));
    // An operating-mode parameter on the second measurement.
    const QSharedPointer<MeasurementNode> measured = m_tasks.first()->measurement(queriesOf(4).first());
    ParameterInfo mode;
    mode.id = 300;
    mode.name = QStringLiteral("Mode");
    mode.semantic = 3;
    measured->addChild(QSharedPointer<ParameterNode>::create(QUuid::createUuid(), typeZeroDevice,
                                                             mode, QStringLiteral("2")));
    QVERIFY(stage());
    QCOMPARE(m_importer->context()->importedTasks.size(), 1);
    // The task has no identity: it got a fresh local uuid.
    const QUuid local = m_importer->context()->importedTasks.values().first();
    QVERIFY(!local.isNull());
    Task* task = core()->taskManager()->task(local);
    QVERIFY(task);
    QVERIFY(runImport());

    QList<int> semantics;
    for (const Measurement* measurement : task->sortedMeasurementList())
        semantics << measurement->semantic();
    QCOMPARE(semantics, (QList<int>{2, 7, 10, 0}));
    Measurement* withMode = m_importer->measurementForQuery(queriesOf(4).first());
    QVERIFY(withMode);
    int operationMode = -1;
    QVERIFY(runOnWorker([&] { operationMode = withMode->operationMode(); }));
    QCOMPARE(operationMode, 2);
    const ManagedDeviceUuid device(typeZeroDevice);
    for (int query : queriesOf(4) + queriesOf(7)) {
        Measurement* measurement = m_importer->measurementForQuery(query);
        QVERIFY(measurement);
        const ChannelKey channel(measurement->dataContainerUuid(), device, 1);
        QVERIFY(measurement->data()->channel(channel));
        // The device's name, plugin uuid and serial number, under the device; read on the
        // worker, which owns the values.
        QString name;
        DevicePluginUuid plugin;
        bool named = false;
        bool fromPlugin = false;
        bool numbered = false;
        QVERIFY(runOnWorker([&] {
            const Data& data = *measurement->data();
            name = ParameterHelper::deviceName(data, device, &named);
            plugin = ParameterHelper::devicePluginUuid(data, device, &fromPlugin);
            ParameterHelper::serialNumber(data, device, &numbered);
        }));
        QVERIFY(named && fromPlugin && numbered);
        QVERIFY(!name.isEmpty());
        QCOMPARE(QUuid(plugin), typeZeroUuid);
    }
}

void TestTaskImportTypeZero::calibrationsComeFirstAndTheTaskEndsOnce_data()
{
    QTest::addColumn<bool>("later");
    QTest::newRow("answers at once") << false;
    QTest::newRow("answers from another thread") << true;
}

void TestTaskImportTypeZero::calibrationsComeFirstAndTheTaskEndsOnce()
{
    QFETCH(bool, later);
    m_control->setAnswersFromAnotherThread(later);
    QVERIFY(prepare(2, {{2, 1, 4, 4, 4}}));
    QVERIFY(stage());
    // One log of requests and completions, in the order the importer reports them.
    QStringList log;
    connect(m_importer.get(), &DataImporter::measurementDataRequested, this,
            [&](int query, int) { log << QStringLiteral("asked %1").arg(query); });
    connect(m_importer.get(), &DataImporter::measurementImportFinished, this,
            [&](int query, int) { log << QStringLiteral("done %1").arg(query); });
    QSignalSpy failed(m_importer.get(), &DataImporter::measurementImportFailed);
    QSignalSpy ended(m_importer.get(), &DataImporter::taskDataLoadingFinished);
    QVERIFY(runImport());
    QCOMPARE(failed.size(), 0);
    QCOMPARE(ended.size(), 2);
    QCOMPARE(log.filter("done ").size(), 10);
    // Per task: both calibrations were done before any other measurement was asked for.
    const QList<int> calibrations = queriesOf(2) + queriesOf(1);
    for (const QSharedPointer<TaskNode>& task : qAsConst(m_tasks)) {
        int lastCalibrationDone = -1;
        int firstMeasurementAsked = log.size();
        for (int query : task->measurementIds()) {
            if (calibrations.contains(query))
                lastCalibrationDone =
                    std::max(lastCalibrationDone, int(log.indexOf(QStringLiteral("done %1").arg(query))));
            else
                firstMeasurementAsked = std::min(
                    firstMeasurementAsked, int(log.indexOf(QStringLiteral("asked %1").arg(query))));
        }
        QVERIFY(lastCalibrationDone >= 0);
        QVERIFY2(lastCalibrationDone < firstMeasurementAsked, qPrintable(log.join(", ")));
    }
}

void TestTaskImportTypeZero::surplusCompletionsChangeNothing()
{
    m_control->setSurplusCompletions(2);
    QVERIFY(prepare(1, {{2, 4, 4}}));
    QVERIFY(stage());
    QSignalSpy imported(m_importer.get(), &DataImporter::measurementImportFinished);
    QSignalSpy ended(m_importer.get(), &DataImporter::taskDataLoadingFinished);
    QVERIFY(runImport());
    QCOMPARE(imported.size(), 3);
    QCOMPARE(ended.size(), 1);
    QVERIFY(logged(m_log, {"More measurements than expected."}));
    // A calibration's own completion from the source is not what finishes it; a surplus one
    // after it was judged is counted nowhere.
    m_importer->onMeasurementLoadingFailed(queriesOf(2).first(), 0);
    QVERIFY(logged(m_log, {"More calibrations than expected."}));
    QVERIFY(settleAnswers());
    QCOMPARE(ended.size(), 1);
}

void TestTaskImportTypeZero::emptyCalibrationDeliveryFailsAndCounts()
{
    m_control->setEmptyDeliveries(true);
    QVERIFY(prepare(1, {{2, 4}}));
    QVERIFY(stage());
    QSignalSpy failed(m_importer.get(), &DataImporter::measurementImportFailed);
    QSignalSpy ended(m_importer.get(), &DataImporter::taskDataLoadingFinished);
    QVERIFY(runImport());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toInt(), queriesOf(2).first());
    QCOMPARE(failed.first().at(1).toInt(), 0);
    QCOMPARE(ended.size(), 1);
}

void TestTaskImportTypeZero::calibrationIsJudgedOnItsEvents()
{
    QVERIFY(prepare(1, {{2, 2, 4}}));
    // The first calibration holds an event nobody classified, the second a classified one.
    QVERIFY(stage(-1));
    const QList<int> calibrations = queriesOf(2);
    QVERIFY(addEvent(calibrations.at(0), 0));
    QVERIFY(addEvent(calibrations.at(1), 0x04));
    QSignalSpy failed(m_importer.get(), &DataImporter::measurementImportFailed);
    QSignalSpy imported(m_importer.get(), &DataImporter::measurementImportFinished);
    QVERIFY(runImport());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toInt(), calibrations.at(0));
    QList<int> done;
    for (const QList<QVariant>& entry : qAsConst(imported))
        done << entry.at(0).toInt();
    QVERIFY(done.contains(calibrations.at(1)));
    QVERIFY(!done.contains(calibrations.at(0)));
}

void TestTaskImportTypeZero::importFinishedIsAlwaysReached_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("a calibration without PD-event channel") << "no events";
    QTest::newRow("a calibration whose view stays silent") << "silent";
    QTest::newRow("every request fails") << "failing";
}

void TestTaskImportTypeZero::importFinishedIsAlwaysReached()
{
    QFETCH(QString, situation);
    Shape shape{{2, 4}};
    shape.pdChannels = situation != "no events";
    m_control->setFailing(situation == "failing");
    QVERIFY(prepare(2, shape));
    // A silent view: the PD-event channel holds nothing, so its view never reports.
    QVERIFY(stage(situation == "silent" ? -1 : 0x04));
    QSignalSpy failed(m_importer.get(), &DataImporter::measurementImportFailed);
    QSignalSpy started(m_importer.get(), &DataImporter::taskDataLoadingStarted);
    QSignalSpy ended(m_importer.get(), &DataImporter::taskDataLoadingFinished);
    if (situation == "silent")
        m_importer->taskStep().calibrationTimeoutMs = 200;
    QVERIFY(runImport());
    QCOMPARE(started.size(), 2);
    QCOMPARE(ended.size(), 2);
    // The calibrations failed (and, when every request fails, the measurements too); the second
    // task was loaded all the same.
    const int expected = situation == "failing" ? 4 : 2;
    QCOMPARE(failed.size(), expected);
    for (const QList<QVariant>& entry : qAsConst(failed))
        QVERIFY(queriesOf(2).contains(entry.at(0).toInt()) || situation == "failing");
}

REPORT_TEST_MAIN(TestTaskImportTypeZero)
#include "tst_taskimporttypezero.moc"

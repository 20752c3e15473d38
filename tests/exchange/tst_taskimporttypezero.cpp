// The importer's task step with a source that delivers measurements channel by channel (request
// type 0, the typezero test plugin): the measurements are made as the source describes them,
// calibrations are judged on their PD-event view and loaded before the other measurements,
// surplus and empty deliveries change nothing or fail the measurement, a damaged delivery (a
// malformed chunk, a source failing or falling silent mid-way) fails its own measurement only
// and says which, and the import reaches importFinished when a calibration has no PD events or
// its view stays silent.

#include "typezerosource.h"

#include "data/channels/parameter.h"
#include "data/parameters/parameterhelper.h"
#include "exchange/importsteps.h"
#include "exchange/parameternode.h"

#include <QSignalSpy>

using namespace ReportFixture;
using namespace ImportTest;

namespace {

const QUuid typeZeroUuid = TypeZeroSource::PluginUuid;
const QUuid typeZeroDevice = TypeZeroSource::DeviceUuid;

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
    void damagedDeliveryFailsOnlyItsMeasurement_data();
    void damagedDeliveryFailsOnlyItsMeasurement();
    void importFinishedIsAlwaysReached_data();
    void importFinishedIsAlwaysReached();

private:
    bool prepare(int tasks, const Shape& shape)
    {
        return m_source.prepare(tasks, shape.semantics, shape.pdChannels);
    }
    QList<int> queriesOf(int semantic) const { return m_source.queriesOf(semantic); }
    bool stage(int classFlags = 0x04) { return m_source.stage(classFlags); }
    bool addEvent(int queryId, int classFlags) { return m_source.addEvent(queryId, classFlags); }
    // Runs the import of every staged task to its end.
    bool runImport(int timeoutMs = 20000);
    bool settleAnswers() { return m_source.settleAnswers(); }

    RecordingEngine* m_log = nullptr;
    TypeZeroSource m_source;
};

void TestTaskImportTypeZero::initTestCase()
{
    QVERIFY(startCore());
    m_log = installRecordingEngine();
    const Scene scene = makeScene();
    QVERIFY(scene.report);
    QVERIFY(m_source.start(scene.cable->id(), scene.stationA));
}

void TestTaskImportTypeZero::init()
{
    m_log->clear();
    m_source.control->resetControl();
    m_source.tasks.clear();
}

void TestTaskImportTypeZero::cleanup()
{
    if (m_source.importer)
        m_source.importer->rejectImport();
    QVERIFY(waitForWorker());
    m_source.release();
}

bool TestTaskImportTypeZero::runImport(int timeoutMs)
{
    QSignalSpy finished(m_source.importer.get(), &DataImporter::importFinished);
    QSet<QUuid> kept;
    for (const QUuid& id : m_source.importer->context()->importedTasks.keys())
        kept.insert(id);
    m_source.importer->startDataImport(kept, {});
    if (finished.isEmpty() && !finished.wait(timeoutMs)) {
        const TaskImportStep& step = m_source.importer->taskStep();
        qWarning() << "No end of the import:" << m_log->texts(QxtLogger::WarningLevel)
                   << step.taskQueue << step.remainingCalibrations << step.remainingMeasurements
                   << step.calibrationViews.keys();
        return false;
    }
    if (!settleAnswers())
        return false;
    return finished.size() == 1;
}

void TestTaskImportTypeZero::measurementsAreMadeAsTheSourceDescribes()
{
    QVERIFY(prepare(1, {{2, 4, 7, 8}}));
    // An operating-mode parameter on the second measurement.
    const QSharedPointer<MeasurementNode> measured = m_source.tasks.first()->measurement(queriesOf(4).first());
    ParameterInfo mode;
    mode.id = 300;
    mode.name = QStringLiteral("Mode");
    mode.semantic = 3;
    measured->addChild(QSharedPointer<ParameterNode>::create(QUuid::createUuid(), typeZeroDevice,
                                                             mode, QStringLiteral("2")));
    QVERIFY(stage());
    QCOMPARE(m_source.importer->context()->importedTasks.size(), 1);
    // The task has no identity: it got a fresh local uuid.
    const QUuid local = m_source.importer->context()->importedTasks.values().first();
    QVERIFY(!local.isNull());
    Task* task = core()->taskManager()->task(local);
    QVERIFY(task);
    QVERIFY(runImport());

    QList<int> semantics;
    for (const Measurement* measurement : task->sortedMeasurementList())
        semantics << measurement->semantic();
    QCOMPARE(semantics, (QList<int>{2, 7, 10, 0}));
    Measurement* withMode = m_source.importer->measurementForQuery(queriesOf(4).first());
    QVERIFY(withMode);
    int operationMode = -1;
    QVERIFY(runOnWorker([&] { operationMode = withMode->operationMode(); }));
    QCOMPARE(operationMode, 2);
    const ManagedDeviceUuid device(typeZeroDevice);
    for (int query : queriesOf(4) + queriesOf(7)) {
        Measurement* measurement = m_source.importer->measurementForQuery(query);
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
    m_source.control->setAnswersFromAnotherThread(later);
    QVERIFY(prepare(2, {{2, 1, 4, 4, 4}}));
    QVERIFY(stage());
    // One log of requests and completions, in the order the importer reports them.
    QStringList log;
    connect(m_source.importer.get(), &DataImporter::measurementDataRequested, this,
            [&](int query, int) { log << QStringLiteral("asked %1").arg(query); });
    connect(m_source.importer.get(), &DataImporter::measurementImportFinished, this,
            [&](int query, int) { log << QStringLiteral("done %1").arg(query); });
    QSignalSpy failed(m_source.importer.get(), &DataImporter::measurementImportFailed);
    QSignalSpy ended(m_source.importer.get(), &DataImporter::taskDataLoadingFinished);
    QVERIFY(runImport());
    QCOMPARE(failed.size(), 0);
    QCOMPARE(ended.size(), 2);
    QCOMPARE(log.filter("done ").size(), 10);
    // Per task: both calibrations were done before any other measurement was asked for.
    const QList<int> calibrations = queriesOf(2) + queriesOf(1);
    for (const QSharedPointer<TaskNode>& task : qAsConst(m_source.tasks)) {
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
    m_source.control->setSurplusCompletions(2);
    QVERIFY(prepare(1, {{2, 4, 4}}));
    QVERIFY(stage());
    QSignalSpy imported(m_source.importer.get(), &DataImporter::measurementImportFinished);
    QSignalSpy ended(m_source.importer.get(), &DataImporter::taskDataLoadingFinished);
    QVERIFY(runImport());
    QCOMPARE(imported.size(), 3);
    QCOMPARE(ended.size(), 1);
    QVERIFY(logged(m_log, {"More measurements than expected."}));
    // A calibration's own completion from the source is not what finishes it; a surplus one
    // after it was judged is counted nowhere.
    m_source.importer->onMeasurementLoadingFailed(queriesOf(2).first(), 0);
    QVERIFY(logged(m_log, {"More calibrations than expected."}));
    QVERIFY(settleAnswers());
    QCOMPARE(ended.size(), 1);
}

void TestTaskImportTypeZero::emptyCalibrationDeliveryFailsAndCounts()
{
    m_source.control->setEmptyDeliveries(true);
    // The calibration's request comes first.
    m_source.control->setAffectedRequests({1});
    QVERIFY(prepare(1, {{2, 4}}));
    QVERIFY(stage());
    QSignalSpy failed(m_source.importer.get(), &DataImporter::measurementImportFailed);
    QSignalSpy ended(m_source.importer.get(), &DataImporter::taskDataLoadingFinished);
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
    QSignalSpy failed(m_source.importer.get(), &DataImporter::measurementImportFailed);
    QSignalSpy imported(m_source.importer.get(), &DataImporter::measurementImportFinished);
    QVERIFY(runImport());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toInt(), calibrations.at(0));
    QList<int> done;
    for (const QList<QVariant>& entry : qAsConst(imported))
        done << entry.at(0).toInt();
    QVERIFY(done.contains(calibrations.at(1)));
    QVERIFY(!done.contains(calibrations.at(0)));
}

void TestTaskImportTypeZero::damagedDeliveryFailsOnlyItsMeasurement_data()
{
    using Flaw = TypeZeroControl::Flaw;
    QTest::addColumn<int>("flaw");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<bool>("harmless");
    // Which request the fault hits: the calibration's is the first.
    QTest::addColumn<int>("ordinal");
    const auto flawed = [](const char* row, Flaw flaw, const char* line) {
        QTest::newRow(row) << int(flaw) << QString() << QString(line) << false << 2;
    };
    flawed("chunk without bytes", Flaw::Empty, "Channel data without bytes,");
    flawed("chunk the source cannot hand over", Flaw::Untakeable,
           "Channel data could not be taken from the source,");
    flawed("chunk of a channel the measurement lacks", Flaw::UnknownChannel,
           "Channel data for a channel the measurement does not have,");
    flawed("chunk with a partial sample", Flaw::PartialSample,
           "Channel data not a whole number of samples,");
    flawed("chunk over the channel's earlier data", Flaw::Rewound,
           "Channel data not after the data the channel holds,");
    const auto fault = [](const char* row, const char* what, const char* line, bool harmless,
                          int ordinal = 2) {
        QTest::newRow(row) << int(Flaw::None) << QString(what) << QString(line) << harmless
                           << ordinal;
    };
    fault("source fails after a chunk", "fails", "Measurement data could not be imported:", false);
    fault("source falls silent after a chunk", "silent",
          "Source silent, measurement data not delivered in time:", false);
    // Its view reports on the first chunk: the verdict waits for the end of the delivery.
    fault("calibration's source falls silent after a chunk", "silent",
          "Source silent, measurement data not delivered in time:", false, 1);
    fault("chunks after the end", "late", "Channel data after the end of its delivery dropped:",
          true);
    fault("surplus completions", "surplus", "More measurements than expected.", true);
}

void TestTaskImportTypeZero::damagedDeliveryFailsOnlyItsMeasurement()
{
    QFETCH(int, flaw);
    QFETCH(QString, fault);
    QFETCH(QString, logged);
    QFETCH(bool, harmless);
    QFETCH(int, ordinal);
    TypeZeroControl* control = m_source.control;
    control->setAffectedRequests({ordinal});
    QList<TypeZeroControl::Chunk> chunks{{1, 100}, {1, 50}};
    if (flaw != int(TypeZeroControl::Flaw::None)) {
        const auto kind = TypeZeroControl::Flaw(flaw);
        chunks.insert(1, {kind == TypeZeroControl::Flaw::UnknownChannel ? 9 : 1, 20, kind});
    }
    control->setChunks(chunks);
    control->setFailingAfter(fault == "fails" ? 1 : -1);
    control->setSilentAfter(fault == "silent" ? 1 : -1);
    control->setLateChunks(fault == "late" ? 2 : 0);
    control->setSurplusCompletions(fault == "surplus" ? 2 : 0);
    QVERIFY(prepare(1, {{2, 4, 4}}));
    m_source.importer->taskStep().deliveryTimeoutMs = 200;
    QVERIFY(stage());
    QSignalSpy failed(m_source.importer.get(), &DataImporter::measurementImportFailed);
    QVERIFY(runImport());
    const QList<int> requests = control->acceptedRequests();
    QCOMPARE(requests.size(), 3);
    const int hit = requests.at(ordinal - 1);
    QVERIFY2(ImportTest::logged(m_log, {logged, QStringLiteral("query %1").arg(hit)}),
             qPrintable(m_log->texts(QxtLogger::WarningLevel).join("\n")));
    QList<int> failedQueries;
    for (const QList<QVariant>& entry : qAsConst(failed))
        failedQueries << entry.at(0).toInt();
    QCOMPARE(failedQueries, harmless ? QList<int>() : QList<int>{hit});
    // The other measurement holds every sample the source gave it; so does the hit one when its
    // fault harmed nothing.
    for (int query : {hit, requests.at(2)}) {
        if (query == hit && !harmless)
            continue;
        Measurement* measurement = m_source.importer->measurementForQuery(query);
        QVERIFY(measurement);
        QVERIFY2(TypeZeroSource::holdsSamples(TypeZeroSource::samplesOf(measurement), 1, 150),
                 qPrintable(QStringLiteral("query %1").arg(query)));
    }
    // An accept stores what came and answers whether that was all.
    QCOMPARE(m_source.importer->acceptImport(), harmless);
    QVERIFY(settleAnswers());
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
    m_source.control->setFailing(situation == "failing");
    QVERIFY(prepare(2, shape));
    // A silent view: the PD-event channel holds nothing, so its view never reports.
    QVERIFY(stage(situation == "silent" ? -1 : 0x04));
    QSignalSpy failed(m_source.importer.get(), &DataImporter::measurementImportFailed);
    QSignalSpy started(m_source.importer.get(), &DataImporter::taskDataLoadingStarted);
    QSignalSpy ended(m_source.importer.get(), &DataImporter::taskDataLoadingFinished);
    if (situation == "silent")
        m_source.importer->taskStep().calibrationTimeoutMs = 200;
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

// The test van through the program: the built plugin, loaded by the device manager, drives the
// van peer over the plain link as a managed device of a task whose PD device is the PD peer; the
// task controller starts the measurement, which starts the van's test, and stops it again.

#include "../../../core/coretestsupport.h"
#include "../../../data/containertestsupport.h"
#include "../../../devices/cabletestsupport.h"
#include "../../corvane2/devicepeer.h"
#include "../vanpeerlink.h"
#include "livemeasurementfixture.h"

#include "core/corecontext.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "data/parameters/parametersemantic.h"
#include "db/databasemanager.h"
#include "devices/manageddevice.h"
#include "devices/measurement.h"

#include <QApplication>
#include <QtTest>

namespace {

constexpr int Timeout = 20000;
const QUuid corvaneUuid(QStringLiteral("462018FC-392C-4619-B9CE-D63DA9DC1625"));
const QUuid verrunUuid(QStringLiteral("1B80B739-D69C-4BF3-ADB3-6F381470552F"));
const ManagedDeviceUuid pdUuid(QUuid("{11111111-1111-4111-8111-111111111111}"));
const ManagedDeviceUuid hvUuid(QUuid("{33333333-3333-4333-8333-333333333333}"));

// The HV source type of the van's Wavora device.
constexpr int HvSourceTypeWavora = 5;
// The van's channels: voltage, current and their means.
constexpr int VerrunChannelVoltage = 1000;
constexpr int VerrunChannelCurrent = 1001;
constexpr int VerrunChannelVoltageMean = 1002;
constexpr int VerrunChannelCurrentMean = 1003;

QVariant containerValue(const Data& data, int semantic)
{
    QList<const Parameter*>* none = nullptr;
    const Parameter* parameter = data.findParameterBySemantic(QUuid(), semantic, -1, -1, none);
    return parameter ? parameter->value() : QVariant();
}

int commands(const PeerProcess& peer, const char* name)
{
    int n = 0;
    for (const QJsonObject& doc : VanPeer::documents(peer))
        n += doc.contains(QLatin1String(name)) ? 1 : 0;
    return n;
}

// The record's index of the first line with the command, and of the close.
int indexOf(const PeerProcess& peer, const char* command, bool closed = false)
{
    const QList<QJsonObject> records = peer.records();
    for (int i = 0; i < records.size(); ++i) {
        if (closed ? records.at(i).value("event").toString() == QLatin1String("closed")
                   : records.at(i).value("doc").toObject().contains(QLatin1String(command)))
            return i;
    }
    return -1;
}

// The chunks the measurement's channel of the van holds, counted on the worker that owns them.
int storedChunks(Measurement* measurement, int channelId)
{
    int chunks = -1;
    if (!measurement || !measurement->data())
        return chunks;
    const ChannelKey key(measurement->dataContainerUuid(), hvUuid, channelId);
    const QSharedPointer<Data> data = measurement->data();
    inWorker([&] {
        if (const AbstractChannel* channel = data->findChannel(key))
            chunks = channel->chunkCount();
    });
    return chunks;
}

QJsonObject vanScenario(int measuringMs)
{
    return QJsonObject{
        {QStringLiteral("transport"), QStringLiteral("raw")},
        {QStringLiteral("step_ms"), 50},
        {QStringLiteral("measuring_ms"), measuringMs},
        {QStringLiteral("state"),
         VanPeer::json(R"({"HvDevice":"Wavora","Mode":"CosRect","State":"ReadyForStart"})")}};
}

struct Program
{
    explicit Program(int measuringMs = 100)
        : pdPeer(QJsonObject{{"identify", supportedIdentity()}}, 60)
        , van(VanPeer::script(), vanScenario(measuringMs), 60)
        , live(corvaneUuid, pdUuid)
    {}

    bool open(const QUuid& cableId)
    {
        if (!pdPeer.start() || !van.start())
            return false;
        live.extraDevices.append({verrunUuid,
                                  hvUuid,
                                  QStringLiteral("HV"),
                                  {{QStringLiteral("ConnectionString"), "raw:" + van.address()}}});
        if (!live.open(pdPeer.address(), cableId, Timeout))
            return false;
        hv = live.devices.managedDevice(hvUuid);
        if (!hv || !QTest::qWaitFor([&] { return hv->testState(ManagedDevice::Opened); }, Timeout))
            return false;
        live.manager.setOperationMode(OperationModeCosRect);
        return QTest::qWaitFor(
            [&] { return hv->parameterValue(1000).toInt() == OperationModeCosRect; }, Timeout);
    }

    DevicePeer pdPeer;
    PeerProcess van;
    LiveMeasurementFixture live;
    ManagedDevice* hv = nullptr;
};

} // namespace

class TestVerrunJsonEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        worker()->start();
        QVERIFY(CoreContext::instance()->databaseManager()->init());
    }

    void measurementStartsAndStopsTheVan()
    {
        const QUuid cableId = CableTest::registerCable();
        QVERIFY(!cableId.isNull());
        Program program;
        QVERIFY(program.open(cableId));
        QCOMPARE(VanPeer::documents(program.van).first(),
                 VanPeer::json(R"({"get DeviceInfo":null})"));
        bool vanReady = false;
        connect(program.hv, &ManagedDevice::readyChanged, this,
                [&](bool ready, const ManagedDeviceUuid&) { vanReady = vanReady || ready; });
        int announced = 0;
        int left = 0;
        connect(program.hv, &ManagedDevice::channelDataAvailable, this,
                [&](int channel, int token, const ManagedDeviceUuid&) {
                    ++announced;
                    bool ok = false;
                    program.hv->takeChannelData(channel, token, &ok);
                    left += ok ? 1 : 0;
                });

        program.live.controller.startCurrentMeasurement(0);
        QTRY_VERIFY_WITH_TIMEOUT(commands(program.van, "do Start") == 1, Timeout);
        // The van reaches its target and the measurement runs.
        QTRY_VERIFY_WITH_TIMEOUT(vanReady, Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(program.live.manager.state().isRunning(), Timeout);
        Measurement* measurement = program.live.manager.measurement();
        QVERIFY(measurement && measurement->data());
        const Data& data = *measurement->data();
        QTRY_COMPARE_WITH_TIMEOUT(ParameterHelper::operationMode(data), int(OperationModeCosRect),
                                  Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(containerValue(data, ParameterSemanticHvSourceType).toInt(),
                                  HvSourceTypeWavora, Timeout);
        // Every sample the van announces is taken by the measurement before anyone else looks.
        QTRY_VERIFY_WITH_TIMEOUT(announced >= 8, Timeout);
        QCOMPARE(left, 0);

        program.live.controller.saveCurrentMeasurement(0);
        QVERIFY(waitForWorker());
        QTRY_VERIFY_WITH_TIMEOUT(commands(program.van, "do HvOff") >= 1, Timeout);
        program.live.controller.setMode(TaskController::Main);
    }

    // Every measured value the van sends during a run is stored, one chunk in each of its four
    // channels: also when the values come a little sooner than the channels' 10 a second, as
    // a link delivers them. A van that sends far more often has the values in between left out,
    // and the operator is told so once.
    void everyValueOfAVanRunIsStored_data()
    {
        QTest::addColumn<int>("measuringMs");
        QTest::addColumn<bool>("all");
        QTest::newRow("10 a second") << 100 << true;
        QTest::newRow("25 a second") << 40 << false;
    }

    void everyValueOfAVanRunIsStored()
    {
        QFETCH(int, measuringMs);
        QFETCH(bool, all);
        LogCapture log;
        const QUuid cableId = CableTest::registerCable();
        Program program(measuringMs);
        QVERIFY(program.open(cableId));
        QSignalSpy notices(program.hv, &ManagedDevice::notification);
        // What the van announces until the run has ended (later values are no longer wanted).
        QList<int> announced;
        bool ended = false;
        connect(program.hv, &ManagedDevice::channelDataAvailable, this,
                [&](int channel, int, const ManagedDeviceUuid&) {
                    if (!ended)
                        announced << channel;
                });
        connect(&program.live.manager, &MeasurementManager::finished, this, [&] { ended = true; });
        program.live.controller.startCurrentMeasurement(0);
        QTRY_VERIFY_WITH_TIMEOUT(program.live.manager.state().isRunning(), Timeout);
        QPointer<Measurement> measurement = program.live.manager.measurement();
        QVERIFY(measurement);
        QTRY_VERIFY_WITH_TIMEOUT(announced.count(VerrunChannelVoltage) >= 40, Timeout);
        program.live.manager.stop();
        QTRY_VERIFY_WITH_TIMEOUT(program.live.manager.state().isStopped(), Timeout);
        QVERIFY(waitForWorker());

        const int values = announced.count(VerrunChannelVoltage);
        for (int channel : {VerrunChannelVoltage, VerrunChannelCurrent, VerrunChannelVoltageMean,
                            VerrunChannelCurrentMean})
            QCOMPARE(storedChunks(measurement, channel), announced.count(channel));
        QCOMPARE(log.count(QStringLiteral("ChannelAppendChunk")), 0);
        QStringList warnings;
        for (const QList<QVariant>& call : notices) {
            if (int(call.at(0).value<StatusType>()) == StatusWarning)
                warnings << call.at(1).toString();
        }
        const QString faster = QStringLiteral(
            "HV: Verrun sends its measured values faster than 10 a second; the values in between "
            "are not recorded.");
        if (all) {
            QCOMPARE(warnings.count(faster), 0);
        } else {
            QCOMPARE(warnings.count(faster), 1);
            // Of the 25 a second the van sent, some were left out.
            int sent = 0;
            for (const QJsonValue& doc : VanPeer::entries(program.van, QStringLiteral("sent")))
                sent += doc.toObject().contains(QLatin1String("Measuring")) ? 1 : 0;
            QVERIFY2(values < sent, qPrintable(QStringLiteral("%1 of %2").arg(values).arg(sent)));
        }
        program.live.controller.setMode(TaskController::Main);
    }

    // An error of the van during the run ends the run by a fault: the van is told to switch its
    // high voltage off, the operator reads the van's cause once, and what was recorded stays.
    void anErrorOfTheVanEndsTheRunByAFault()
    {
        const QUuid cableId = CableTest::registerCable();
        Program program;
        QVERIFY(program.open(cableId));
        QSignalSpy notices(program.hv, &ManagedDevice::notification);
        QSignalSpy finished(&program.live.controller, &TaskController::currentMeasurementFinished);
        int announced = 0;
        connect(program.hv, &ManagedDevice::channelDataAvailable, this,
                [&](int channel, int, const ManagedDeviceUuid&) {
                    announced += channel == VerrunChannelVoltage && finished.isEmpty() ? 1 : 0;
                });
        program.live.controller.startCurrentMeasurement(0);
        QTRY_VERIFY_WITH_TIMEOUT(program.live.manager.state().isRunning(), Timeout);
        QPointer<Measurement> measurement = program.live.manager.measurement();
        QTRY_VERIFY_WITH_TIMEOUT(announced >= 5, Timeout);
        const int before = commands(program.van, "do HvOff");
        QVERIFY(program.van.control(
            QStringLiteral(R"(error {"Identifier":"E4","Message":"Overcurrent"})")));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Timeout);
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(program.live.manager.endedByFault());
        QTRY_VERIFY_WITH_TIMEOUT(commands(program.van, "do HvOff") > before, Timeout);
        QStringList errors;
        for (const QList<QVariant>& call : notices) {
            if (int(call.at(0).value<StatusType>()) == StatusError)
                errors << call.at(1).toString();
        }
        QCOMPARE(errors, QStringList{"HV: Test stopped, error of the source: Overcurrent. High "
                                     "voltage switched off."});
        QVERIFY(waitForWorker());
        QVERIFY(measurement && program.live.controller.currentMeasurement() == measurement);
        QCOMPARE(storedChunks(measurement, VerrunChannelVoltage), announced);
        program.live.controller.setMode(TaskController::Main);
    }

    void cancelWhileStartingStopsTheVan()
    {
        const QUuid cableId = CableTest::registerCable();
        Program program;
        QVERIFY(program.open(cableId));
        program.live.controller.startCurrentMeasurement(0);
        QTRY_VERIFY_WITH_TIMEOUT(commands(program.van, "do Start") == 1, Timeout);
        program.live.controller.cancelCurrentMeasurement();
        QTRY_VERIFY_WITH_TIMEOUT(commands(program.van, "do HvOff") >= 1, Timeout);
        // No test is left running at the van: it reports ready for start again.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<QJsonObject> records = program.van.records();
                for (auto it = records.crbegin(); it != records.crend(); ++it) {
                    const QJsonObject state =
                        it->value("sent").toObject().value("DeviceState").toObject();
                    if (!state.isEmpty())
                        return state.value("State").toString() == QLatin1String("ReadyForStart");
                }
                return false;
            }(),
            Timeout);
        program.live.controller.setMode(TaskController::Main);
    }

    void shutdownDuringATestStopsTheVan()
    {
        const QUuid cableId = CableTest::registerCable();
        Program program;
        QVERIFY(program.open(cableId));
        program.live.controller.startCurrentMeasurement(0);
        QTRY_VERIFY_WITH_TIMEOUT(program.live.manager.state().isRunning(), Timeout);
        program.live.devices.shutdown();
        QTRY_VERIFY_WITH_TIMEOUT(indexOf(program.van, nullptr, true) >= 0, Timeout);
        const int hvOff = indexOf(program.van, "do HvOff");
        QVERIFY(hvOff >= 0);
        QVERIFY(hvOff < indexOf(program.van, nullptr, true));
    }
};

CORVANE_TEST_MAIN_WITH(QApplication, TestVerrunJsonEndToEnd)
#include "tst_verrunjsonendtoend.moc"

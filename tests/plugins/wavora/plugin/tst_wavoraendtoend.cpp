// The VLF source through the program: the built plugin, loaded by the device manager, drives the
// source peer as a managed device of a task whose PD device is the PD peer; the task controller
// starts the measurement, which starts the source's test, and stops it again.

#include "../../../core/coretestsupport.h"
#include "../../../data/containertestsupport.h"
#include "../../../devices/cabletestsupport.h"
#include "../../corvane2/devicepeer.h"
#include "livemeasurementfixture.h"

#include "core/corecontext.h"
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
const QUuid wavoraUuid(QStringLiteral("F409842C-CA0F-4E5F-BDEF-0D21DEC4CBAF"));
const ManagedDeviceUuid pdUuid(QUuid("{11111111-1111-4111-8111-111111111111}"));
const ManagedDeviceUuid hvUuid(QUuid("{22222222-2222-4222-8222-222222222222}"));

// The kind of HV source a VLF source reports.
constexpr int HvSourceTypeVlf = 4;

// A parameter of the measurement itself (no device, channel or phase), null when missing.
QVariant containerValue(const Data& data, int semantic)
{
    QList<const Parameter*>* none = nullptr;
    const Parameter* parameter = data.findParameterBySemantic(QUuid(), semantic, -1, -1, none);
    return parameter ? parameter->value() : QVariant();
}

QList<int> sourceCommands(const PeerProcess& peer)
{
    QList<int> commands;
    for (const QJsonObject& line : peer.records()) {
        if (line.contains(QStringLiteral("cmd")))
            commands.append(line.value(QStringLiteral("cmd")).toInt());
    }
    return commands;
}

} // namespace

// The PD peer, the source peer and the program's measurement with both devices, the source
// open and in the VLF sine withstand mode, its safety circuit polled.
struct Program
{
    Program()
        : pdPeer(QJsonObject{{"identify", supportedIdentity()}}, 60)
        , source(QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/wavora/wavora_peer.py"),
                 QJsonObject{{QStringLiteral("step_ms"), 50}}, 60)
        , live(corvaneUuid, pdUuid)
    {}

    bool open(const QUuid& cableId)
    {
        if (!pdPeer.start() || !source.start())
            return false;
        live.extraDevices.append({wavoraUuid,
                                  hvUuid,
                                  QStringLiteral("HV"),
                                  {{QStringLiteral("ConnectionString"), source.address()}}});
        if (!live.open(pdPeer.address(), cableId, Timeout))
            return false;
        hv = live.devices.managedDevice(hvUuid);
        if (!hv || !QTest::qWaitFor([&] { return hv->testState(ManagedDevice::Opened); }, Timeout))
            return false;
        live.manager.setOperationMode(OperationModeSinusTest);
        return QTest::qWaitFor(
                   [&] { return hv->parameterValue(1000).toInt() == OperationModeSinusTest; },
                   Timeout) &&
               QTest::qWaitFor([&] { return sourceCommands(source).count(0x0103) >= 3; }, Timeout);
    }

    DevicePeer pdPeer;
    PeerProcess source;
    LiveMeasurementFixture live;
    ManagedDevice* hv = nullptr;
};

class TestWavoraEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void measurementStartsAndStopsTheSource();
    void cancelWhileStartingStopsTheSource();
    void shutdownDuringATestStopsTheSource();
};

void TestWavoraEndToEnd::initTestCase()
{
    CoreContext::registerMetaTypes();
    worker()->start();
    QVERIFY(CoreContext::instance()->databaseManager()->init());
}

void TestWavoraEndToEnd::measurementStartsAndStopsTheSource()
{
    const QUuid cableId = CableTest::registerCable();
    QVERIFY(!cableId.isNull());
    Program program;
    QVERIFY(program.open(cableId));
    PeerProcess& source = program.source;
    ManagedDevice* hv = program.hv;
    // The connection starts with remote control, identification and limits.
    QCOMPARE(sourceCommands(source).mid(0, 3), (QList<int>{0x0107, 0x0100, 0x0101}));

    program.live.controller.startCurrentMeasurement(0);
    QTRY_VERIFY_WITH_TIMEOUT(program.live.manager.state().isRunning(), Timeout);
    // The measurement records the source's operation mode and kind as its own parameters, the
    // values the source's control panel shows: VLF sine withstand test on a VLF source.
    Measurement* measurement = program.live.manager.measurement();
    QVERIFY(measurement && measurement->data());
    const Data& data = *measurement->data();
    QTRY_COMPARE_WITH_TIMEOUT(ParameterHelper::operationMode(data), int(OperationModeSinusTest),
                              Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(containerValue(data, ParameterSemanticHvSourceType).toInt(),
                              HvSourceTypeVlf, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(sourceCommands(source).contains(0x0104), Timeout);
    // Every sample the source announces is taken by the measurement before anyone else looks.
    int announced = 0;
    int left = 0;
    connect(hv, &ManagedDevice::channelDataAvailable, this,
            [&](int channel, int token, const ManagedDeviceUuid&) {
                ++announced;
                bool ok = false;
                hv->takeChannelData(channel, token, &ok);
                left += ok ? 1 : 0;
            });
    QTRY_VERIFY_WITH_TIMEOUT(announced >= 8, Timeout);
    QCOMPARE(left, 0);

    const int stops = sourceCommands(source).count(0x0105);
    program.live.controller.saveCurrentMeasurement(0);
    QVERIFY(waitForWorker());
    QTRY_VERIFY_WITH_TIMEOUT(sourceCommands(source).count(0x0105) > stops, Timeout);
    program.live.controller.setMode(TaskController::Main);
}

void TestWavoraEndToEnd::cancelWhileStartingStopsTheSource()
{
    const QUuid cableId = CableTest::registerCable();
    Program program;
    QVERIFY(program.open(cableId));
    const int stops = sourceCommands(program.source).count(0x0105);
    program.live.controller.startCurrentMeasurement(0);
    QTRY_VERIFY_WITH_TIMEOUT(sourceCommands(program.source).contains(0x0300), Timeout);
    program.live.controller.cancelCurrentMeasurement();
    QTRY_VERIFY_WITH_TIMEOUT(sourceCommands(program.source).count(0x0105) > stops, Timeout);
    // No test is left running at the source: its state polls come back to idle.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QList<QJsonObject> records = program.source.records();
            for (auto it = records.crbegin(); it != records.crend(); ++it) {
                if (it->contains(QStringLiteral("state")))
                    return (it->value(QStringLiteral("state")).toInt() & 0x3FFF) == 1;
            }
            return false;
        }(),
        Timeout);
    program.live.controller.setMode(TaskController::Main);
}

void TestWavoraEndToEnd::shutdownDuringATestStopsTheSource()
{
    const QUuid cableId = CableTest::registerCable();
    Program program;
    QVERIFY(program.open(cableId));
    program.live.controller.startCurrentMeasurement(0);
    QTRY_VERIFY_WITH_TIMEOUT(sourceCommands(program.source).count(0x0303) >= 4, Timeout);
    const int stops = sourceCommands(program.source).count(0x0105);
    program.live.devices.shutdown();
    QTRY_VERIFY_WITH_TIMEOUT(sourceCommands(program.source).count(0x0105) > stops, Timeout);
    // The stop came before the connection ended.
    const auto closedAt = [&] {
        const QList<QJsonObject> records = program.source.records();
        for (int i = 0; i < records.size(); ++i) {
            if (records.at(i).value(QStringLiteral("event")).toString() == QLatin1String("closed"))
                return i;
        }
        return -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(closedAt() >= 0, Timeout);
    const QList<QJsonObject> records = program.source.records();
    int lastStop = -1;
    for (int i = 0; i < records.size(); ++i) {
        if (records.at(i).value(QStringLiteral("cmd")).toInt() == 0x0105)
            lastStop = i;
    }
    QVERIFY(lastStop >= 0);
    QVERIFY(lastStop < closedAt());
}

CORVANE_TEST_MAIN_WITH(QApplication, TestWavoraEndToEnd)
#include "tst_wavoraendtoend.moc"

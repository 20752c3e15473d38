// The Ostra source through the program: the built plugin, loaded by the device manager, drives
// the source peer behind the LON interface peer as a managed device of a task whose PD device is
// the PD peer; the task controller starts the measurement, which prepares and starts the
// source's test, and ends it; a cancel while the start is under way and the program's shutdown
// during a test both ask the source to discharge before the link ends.

#include "../../../core/coretestsupport.h"
#include "../../../data/containertestsupport.h"
#include "../../../devices/cabletestsupport.h"
#include "../../branteldampex/lonsocketprobe.h"
#include "../../corvane2/devicepeer.h"
#include "livemeasurementfixture.h"

#include "core/corecontext.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "data/parameters/parametersemantic.h"
#include "db/databasemanager.h"
#include "devices/interface/abstractdevice.h"
#include "devices/manageddevice.h"
#include "devices/measurement.h"

#include <QApplication>
#include <QtTest>

namespace {

constexpr int Timeout = 30000;
const QUuid corvaneUuid(QStringLiteral("462018FC-392C-4619-B9CE-D63DA9DC1625"));
const QUuid ostraUuid(QStringLiteral("C24B2735-97CA-4F5D-99AA-B74CF6C4879C"));
const ManagedDeviceUuid pdUuid(QUuid("{11111111-1111-4111-8111-111111111111}"));
const ManagedDeviceUuid hvUuid(QUuid("{44444444-4444-4444-8444-444444444444}"));
constexpr int XrPrep = 5;
constexpr int XrHvdis = 6;
constexpr int XrShot = 8;
constexpr int StSetpar = 5;

QVariant containerValue(const Data& data, int semantic)
{
    QList<const Parameter*>* none = nullptr;
    const Parameter* parameter = data.findParameterBySemantic(QUuid(), semantic, -1, -1, none);
    return parameter ? parameter->value() : QVariant();
}

// The requests the source received, from the record's place on.
QList<int> requestsFrom(const PeerProcess& peer, int from = 0)
{
    QList<int> codes;
    const QList<QJsonObject> records = peer.records();
    for (int i = from; i < records.size(); ++i)
        if (records.at(i).value(QStringLiteral("nv")).toString() == QLatin1String("NVD_PDM_TO_VLF"))
            codes << records.at(i).value(QStringLiteral("xrnum")).toInt();
    return codes;
}

// The place of the first discharge request from the place on, and of the first end of the link
// after the place.
QPair<int, int> hvOffAndClose(const PeerProcess& peer, int from)
{
    const QList<QJsonObject> records = peer.records();
    int hvOff = -1;
    int closed = -1;
    for (int i = from; i < records.size(); ++i) {
        const QJsonObject& record = records.at(i);
        if (hvOff < 0 &&
            record.value(QStringLiteral("nv")).toString() == QLatin1String("NVD_PDM_TO_VLF") &&
            record.value(QStringLiteral("xrnum")).toInt() == XrHvdis)
            hvOff = i;
        if (closed < 0 && record.value(QStringLiteral("kind")).toString() == "disconnected")
            closed = i;
    }
    return {hvOff, closed};
}

int lastSourceState(const PeerProcess& peer)
{
    int state = -1;
    for (const QJsonObject& record : peer.records())
        if (record.value(QStringLiteral("kind")).toString() == QLatin1String("source-state"))
            state = record.value(QStringLiteral("state")).toInt();
    return state;
}

} // namespace

// The PD peer, the source peer and the program's measurement with both devices, the source's
// link on the interface peer's port.
struct Program
{
    explicit Program(const QJsonObject& source = {})
        : pdPeer(QJsonObject{{"identify", supportedIdentity()}}, 120)
        , sourcePeer(
              QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/brantelostra/brantelostra_peer.py"),
              QJsonObject{{QStringLiteral("framing"), QStringLiteral("rni")},
                          {QStringLiteral("keepalive_ms"), 500},
                          {QStringLiteral("source"), source}},
              120)
        , live(corvaneUuid, pdUuid)
    {}

    bool open(const QUuid& cableId, int mode)
    {
        if (!pdPeer.start() || !sourcePeer.start())
            return false;
        live.extraDevices.append(
            {ostraUuid,
             hvUuid,
             QStringLiteral("HV"),
             {{QStringLiteral("LonConnectionString"), QStringLiteral("127.0.0.1")},
              {QStringLiteral("LonInterface"), 3}}});
        if (!live.open(pdPeer.address(), cableId, Timeout))
            return false;
        hv = live.devices.managedDevice(hvUuid);
        if (!hv)
            return false;
        hv->setOnlineInterval(1000);
        // The handler's LON socket, made in the device's worker thread at the first open, goes
        // to the peer's port, set in that thread; the device is opened again until it connects.
        QObject* handler = nullptr;
        QMetaObject::invokeMethod(hv->deviceObject(), "protocolHandlerObject", Qt::DirectConnection,
                                  Q_RETURN_ARG(QObject*, handler));
        if (!handler || !QTest::qWaitFor(
                            [&] {
                                return LonSocketProbe::setPortInOwnerThread(
                                           *handler, sourcePeer.port()) != nullptr;
                            },
                            Timeout))
            return false;
        if (!QTest::qWaitFor([&] { return hv->testState(ManagedDevice::Opened); }, 2 * Timeout))
            return false;
        live.manager.setOperationMode(OperationMode(mode));
        return QTest::qWaitFor([&] { return hv->parameterValue(1000).toInt() == mode; }, Timeout);
    }

    DevicePeer pdPeer;
    PeerProcess sourcePeer;
    LiveMeasurementFixture live;
    ManagedDevice* hv = nullptr;
};

class TestOstraEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void measurementStartsAndStopsTheSource();
    void cancelWhileStartingSwitchesHvOff();
    void shutdownDuringATestSwitchesHvOffFirst();
};

void TestOstraEndToEnd::initTestCase()
{
    CoreContext::registerMetaTypes();
    worker()->start();
    QVERIFY(CoreContext::instance()->databaseManager()->init());
}

void TestOstraEndToEnd::measurementStartsAndStopsTheSource()
{
    const QUuid cableId = CableTest::registerCable();
    QVERIFY(!cableId.isNull());
    Program program;
    QVERIFY(program.open(cableId, OperationModeDacNegTest));
    ManagedDevice* hv = program.hv;
    ManagedDevice* pd = program.live.pd;

    // The PD device hands on records only once the source is ready.
    bool sourceReady = false;
    int pdBeforeReady = 0;
    connect(hv, &ManagedDevice::readyChanged, this,
            [&](bool ready, const ManagedDeviceUuid&) { sourceReady = sourceReady || ready; });
    connect(pd, &ManagedDevice::channelDataAvailable, this,
            [&](int, int, const ManagedDeviceUuid&) { pdBeforeReady += sourceReady ? 0 : 1; });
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

    program.live.controller.startCurrentMeasurement(0);
    QTRY_VERIFY_WITH_TIMEOUT(program.live.manager.state().isRunning(), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(requestsFrom(program.sourcePeer).contains(XrPrep), Timeout);
    Measurement* measurement = program.live.manager.measurement();
    QVERIFY(measurement && measurement->data());
    const Data& data = *measurement->data();
    QTRY_COMPARE_WITH_TIMEOUT(ParameterHelper::operationMode(data), int(OperationModeDacNegTest),
                              Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(containerValue(data, ParameterSemanticHvSourceType),
                              hv->parameterValue(1008), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(sourceReady, Timeout);
    QCOMPARE(pdBeforeReady, 0);
    QTRY_VERIFY_WITH_TIMEOUT(announced >= 4, Timeout);
    QCOMPARE(left, 0);

    const int from = program.sourcePeer.records().size();
    program.live.controller.saveCurrentMeasurement(0);
    QVERIFY(waitForWorker());
    QTRY_VERIFY_WITH_TIMEOUT(requestsFrom(program.sourcePeer, from).contains(XrHvdis), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(lastSourceState(program.sourcePeer), StSetpar, Timeout);
    program.live.controller.setMode(TaskController::Main);
}

void TestOstraEndToEnd::cancelWhileStartingSwitchesHvOff()
{
    const QUuid cableId = CableTest::registerCable();
    // The source takes its time through the states of a prepare: the start is still under way.
    Program program({{QStringLiteral("step_ms"), 1500}});
    QVERIFY(program.open(cableId, OperationModeDacNegTest));
    program.live.controller.startCurrentMeasurement(0);
    QTRY_VERIFY_WITH_TIMEOUT(requestsFrom(program.sourcePeer).contains(XrPrep), Timeout);
    program.live.controller.cancelCurrentMeasurement();
    QTRY_VERIFY_WITH_TIMEOUT(requestsFrom(program.sourcePeer).contains(XrHvdis), Timeout);
    // No test is left running at the source: it is back in st_setpar.
    QTRY_COMPARE_WITH_TIMEOUT(lastSourceState(program.sourcePeer), StSetpar, Timeout);
    program.live.controller.setMode(TaskController::Main);
}

void TestOstraEndToEnd::shutdownDuringATestSwitchesHvOffFirst()
{
    const QUuid cableId = CableTest::registerCable();
    Program program;
    QVERIFY(program.open(cableId, OperationModeDacNegTest));
    program.live.controller.startCurrentMeasurement(0);
    // Charged and shooting: the high voltage is on.
    QTRY_VERIFY_WITH_TIMEOUT(requestsFrom(program.sourcePeer).contains(XrShot), Timeout);
    const int from = program.sourcePeer.records().size();
    program.live.devices.shutdown();
    QTRY_VERIFY_WITH_TIMEOUT(hvOffAndClose(program.sourcePeer, from).second >= 0, Timeout);
    const QPair<int, int> order = hvOffAndClose(program.sourcePeer, from);
    QVERIFY(order.first >= 0);
    QVERIFY(order.first < order.second);
}

CORVANE_TEST_MAIN_WITH(QApplication, TestOstraEndToEnd)
#include "tst_ostraendtoend.moc"

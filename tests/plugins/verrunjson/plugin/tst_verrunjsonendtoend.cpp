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

} // namespace

struct Program
{
    Program()
        : pdPeer(QJsonObject{{"identify", supportedIdentity()}}, 60)
        , van(VanPeer::script(),
              QJsonObject{
                  {QStringLiteral("transport"), QStringLiteral("raw")},
                  {QStringLiteral("step_ms"), 50},
                  {QStringLiteral("measuring_ms"), 100},
                  {QStringLiteral("state"),
                   VanPeer::json(
                       R"({"HvDevice":"Wavora","Mode":"CosRect","State":"ReadyForStart"})")}},
              60)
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

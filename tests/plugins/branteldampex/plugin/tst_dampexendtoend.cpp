// The damped-AC source through the program: the built plugin, loaded by the device manager,
// drives the controller peer behind the LON interface peer as a managed device of a task whose
// PD device is the PD peer; the task controller starts the measurement, which starts the
// source's test, and ends it; the source's link dropped during a test ends it as a failure; the
// program's shutdown switches HV off before the connection ends.

#include "dampexprogram.h"

#include "../../../core/coretestsupport.h"
#include "../../../data/containertestsupport.h"
#include "../../../devices/cabletestsupport.h"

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
#include <QThread>
#include <QtTest>

using namespace DampexProgram;

namespace {

// The kind of HV source the damped-AC source reports.
constexpr int HvSourceTypeDamped = 1;

QVariant containerValue(const Data& data, int semantic)
{
    QList<const Parameter*>* none = nullptr;
    const Parameter* parameter = data.findParameterBySemantic(QUuid(), semantic, -1, -1, none);
    return parameter ? parameter->value() : QVariant();
}

} // namespace

class TestDampexEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void measurementStartsAndStopsTheSource();
    void cancelWhileStartingSwitchesHvOff();
    void droppedLinkEndsTheTestAsAFailure();
    void shutdownDuringATestSwitchesHvOffFirst();
};

void TestDampexEndToEnd::initTestCase()
{
    CoreContext::registerMetaTypes();
    worker()->start();
    QVERIFY(CoreContext::instance()->databaseManager()->init());
}

void TestDampexEndToEnd::measurementStartsAndStopsTheSource()
{
    const QUuid cableId = CableTest::registerCable();
    QVERIFY(!cableId.isNull());
    Program program({{QStringLiteral("progress_ms"), 50}, {QStringLiteral("charge_ms"), 800}});
    QVERIFY(program.open(cableId));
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
    Measurement* measurement = program.live.manager.measurement();
    QVERIFY(measurement && measurement->data());
    const Data& data = *measurement->data();
    QTRY_COMPARE_WITH_TIMEOUT(ParameterHelper::operationMode(data), int(OperationModeDacNeg),
                              Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(containerValue(data, ParameterSemanticHvSourceType).toInt(),
                              HvSourceTypeDamped, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(sourceReady, Timeout);
    QCOMPARE(pdBeforeReady, 0);
    QTRY_VERIFY_WITH_TIMEOUT(announced >= 4, Timeout);
    QCOMPARE(left, 0);

    const int hvOffs = pcCount(program.source, 16);
    program.live.controller.saveCurrentMeasurement(0);
    QVERIFY(waitForWorker());
    QTRY_VERIFY_WITH_TIMEOUT(pcCount(program.source, 16) > hvOffs, Timeout);
    program.live.controller.setMode(TaskController::Main);
}

void TestDampexEndToEnd::cancelWhileStartingSwitchesHvOff()
{
    const QUuid cableId = CableTest::registerCable();
    // HV is switched on at the source only later: the start is still under way.
    Program program({{QStringLiteral("hv_on_ms"), QJsonValue()}});
    QVERIFY(program.open(cableId));
    program.live.controller.startCurrentMeasurement(0);
    QTRY_VERIFY_WITH_TIMEOUT(pcCount(program.source, 15) == 1, Timeout);
    program.live.controller.cancelCurrentMeasurement();
    QTRY_VERIFY_WITH_TIMEOUT(pcCount(program.source, 16) >= 1, Timeout);
    // No test is left running at the controller: it is back in mode configuration.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QList<QJsonObject> states = recordsOf(program.source, QStringLiteral("state"));
            return !states.isEmpty() && states.last().value(QStringLiteral("state")).toInt() == 6;
        }(),
        Timeout);
    program.live.controller.setMode(TaskController::Main);
}

void TestDampexEndToEnd::droppedLinkEndsTheTestAsAFailure()
{
    const QUuid cableId = CableTest::registerCable();
    Program program({{QStringLiteral("charge_ms"), 60000}});
    QVERIFY(program.open(cableId));
    ManagedDevice* hv = program.hv;
    QList<bool> stops;
    connect(hv, &ManagedDevice::stopped, this,
            [&](bool relax, const ManagedDeviceUuid&) { stops.append(relax); });
    QSignalSpy closed(hv, &ManagedDevice::closed);
    program.live.controller.startCurrentMeasurement(0);
    QTRY_VERIFY_WITH_TIMEOUT(pcCount(program.source, 17) >= 1, Timeout);
    QVERIFY(program.source.control(QStringLiteral("close")));
    // A failure, never a normal end, and the device closed.
    QTRY_VERIFY_WITH_TIMEOUT(!stops.isEmpty(), Timeout);
    QCOMPARE(stops, QList<bool>{false});
    QTRY_VERIFY_WITH_TIMEOUT(!closed.isEmpty(), Timeout);
    program.live.controller.setMode(TaskController::Main);
}

void TestDampexEndToEnd::shutdownDuringATestSwitchesHvOffFirst()
{
    const QUuid cableId = CableTest::registerCable();
    Program program({{QStringLiteral("charge_ms"), 60000}});
    QVERIFY(program.open(cableId));
    program.live.controller.startCurrentMeasurement(0);
    QTRY_VERIFY_WITH_TIMEOUT(pcCount(program.source, 17) >= 1, Timeout);
    const int from = program.source.records().size();
    program.live.devices.shutdown();
    QTRY_VERIFY_WITH_TIMEOUT(hvOffAndClose(program.source, from).second >= 0, Timeout);
    const QPair<int, int> order = hvOffAndClose(program.source, from);
    QVERIFY(order.first >= 0);
    QVERIFY(order.first < order.second);
}

CORVANE_TEST_MAIN_WITH(QApplication, TestDampexEndToEnd)
#include "tst_dampexendtoend.moc"

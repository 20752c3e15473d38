// The Ostra source through the program: the built plugin, loaded by the device manager, drives
// the source peer behind the LON interface peer as a managed device of a task whose PD device is
// the PD peer; the task controller starts the measurement, which prepares and starts the
// source's test, and ends it; a cancel while the start is under way and the program's shutdown
// during a test both ask the source to discharge before the link ends.

#include "ostraprogram.h"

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
#include <QtTest>

using namespace OstraProgram;

namespace {

QVariant containerValue(const Data& data, int semantic)
{
    QList<const Parameter*>* none = nullptr;
    const Parameter* parameter = data.findParameterBySemantic(QUuid(), semantic, -1, -1, none);
    return parameter ? parameter->value() : QVariant();
}

} // namespace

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

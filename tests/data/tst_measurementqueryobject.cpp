/*
 * Checks the run states of MeasurementState and what MeasurementQueryObject answers about channel
 * lengths and parameters. Lengths come from registered channels and from settings, parameters from
 * a DataContainer seen through a device's phase mapping. A shared worker is started once in
 * initTestCase, and parameter tests wait for it after adding data. The last test stops that worker
 * for good, so tests that need it have to come earlier.
 */
#include "../core/coretestsupport.h"
#include "containertestsupport.h"

#include "core/globalconfiguration.h"
#include "core/nulldevice.h"
#include "data/datacontainer.h"
#include "data/measurementqueryobject.h"
#include "data/measurementstate.h"
#include "devices/manageddevice.h"

#include <QApplication>

#include <cfloat>

// The run state of the measurement manager and the environment a device queries before a start.
class TestMeasurementQueryObject : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void stateStartsStoppedAndActiveOnlyWhileStartingOrRunning();
    void recordingLengthsFollowTheSettings();
    void registeringTwiceOrNegativeValues();
    void parameterValuesOfTheMeasurementAndTheDevice();
    // Has to stay last, since it stops the worker the other slots rely on and does not start it
    // again.
    void stoppedWorkerDoesNotBlockTheMainThread();
};

void TestMeasurementQueryObject::initTestCase()
{
    CoreContext::registerMetaTypes();
    worker()->start();
}

void TestMeasurementQueryObject::stateStartsStoppedAndActiveOnlyWhileStartingOrRunning()
{
    MeasurementState state;
    QVERIFY(state.isStopped());
    QVERIFY(!state.relax());
    QVERIFY(!state.isActive());
    state.setRunning();
    QVERIFY(state.isActive() && state.isRunning());
    state.setStarting();
    QVERIFY(state.isActive() && state.isStarting());
    state.setStopping();
    // Stopping is a state of its own, neither active nor stopped yet, so the negation of isActive
    // does not mean that the measurement has ended.
    QVERIFY(!state.isActive() && !state.isStopped());
    state.setStopped();
    QVERIFY(!state.isActive());
}

void TestMeasurementQueryObject::recordingLengthsFollowTheSettings()
{
    GlobalConfiguration* settings = GlobalConfiguration::instance();
    // The mode is derived from another number: here 5 gives mode 0, while 3 gives 1 and 10 gives 2
    // further down.
    MeasurementQueryObject ordinary(nullptr, MeasurementQueryObject::measurementModeOf(5), 5000,
                                    nullptr);
    ordinary.registerRawChannels();
    QCOMPARE(ordinary.measurementMode(), 0);
    QCOMPARE(ordinary.channelRecordingLength(2), 0.5);
    QCOMPARE(ordinary.channelChunkLength(1), 0.05);

    // A factor of 0 means no limit, which is reported as DBL_MAX and not as a length of 0.
    settings->setValue("Processing/ChargeRecordingFactor", 0);
    MeasurementQueryObject unlimited(nullptr, 0, 5000, nullptr);
    unlimited.registerRawChannels();
    QCOMPARE(unlimited.channelRecordingLength(2), DBL_MAX);
    // The settings object is shared by the process, so the factor is set to 1 again before the
    // next query object is built.
    settings->setValue("Processing/ChargeRecordingFactor", 1);

    MeasurementQueryObject calibration(nullptr, MeasurementQueryObject::measurementModeOf(3), 1,
                                       nullptr);
    calibration.registerRawChannels();
    QCOMPARE(calibration.measurementMode(), 1);
    QCOMPARE(calibration.channelRecordingLength(3), 0.0005);
    QCOMPARE(MeasurementQueryObject::measurementModeOf(10), 2);

    LogCapture log;
    // An unknown channel yields 0.0 instead of an error, and this single call accounts for two log
    // messages.
    QCOMPARE(ordinary.channelRecordingLength(5), 0.0);
    QCOMPARE(log.count("not contained!"), 2);
}

void TestMeasurementQueryObject::registeringTwiceOrNegativeValues()
{
    MeasurementQueryObject query(nullptr, 0, 1, nullptr);
    LogCapture log;
    query.registerChannel(3, 0.1, 2);
    QVERIFY(!log.contains("already registered!"));
    // The later registration wins despite the warning: 0.2 times 4 gives 0.8, where the first one
    // would have given 0.1 times 2, or 0.2.
    query.registerChannel(3, 0.2, 4);
    QVERIFY(log.contains("already registered!"));
    QCOMPARE(query.channelRecordingLength(3), 0.8);

    // Negative input is stored as 0, so two negative factors cannot multiply to a positive length
    // of 3.
    query.registerChannel(2, -1.0, -3);
    QCOMPARE(query.channelChunkLength(2), 0.0);
    QCOMPARE(query.channelRecordingLength(2), 0.0);
}

void TestMeasurementQueryObject::parameterValuesOfTheMeasurementAndTheDevice()
{
    DataContainer measurement(nullptr, nullptr);
    const ManagedDeviceUuid own(QUuid::createUuid());
    const ManagedDeviceUuid other(QUuid::createUuid());
    // Adds one parameter and returns whether the container took it. The number doubles as the
    // name, which keeps the names distinct.
    auto add = [&](int semantic, int phase, const ManagedDeviceUuid& device, double value) {
        ParameterInfo info;
        info.name = QString::number(semantic);
        info.semantic = semantic;
        info.phaseId = phase;
        return measurement.addParameter(info, device, nullptr, value);
    };
    // A null device uuid marks a value of the measurement itself, which the query finds for the
    // device as well.
    QVERIFY(add(9, 1, ManagedDeviceUuid(), 120.0));
    QVERIFY(add(24, 1, own, 9000.0));
    QVERIFY(add(14, 1, other, 1e-9));
    // The worker has to catch up with the additions before the query object asks for them.
    QVERIFY(waitForWorker());

    ManagedDevice device(own, new NullDevice, DevicePluginInfo());
    // Device phase 0 is the cable's phase 1.
    device.setPhaseMapping({{0, 1}});
    const MeasurementQueryObject query(&measurement, 0, 5000, &device);
    // Asking for device phase 0 finds the value stored under phase 1, because the mapping is
    // applied on the way.
    QCOMPARE(query.parameterValue(9, 0, -1).toDouble(), 120.0);
    QCOMPARE(query.value(24, 0, -1).toDouble(), 9000.0);
    // Another device's parameter is not this device's environment.
    QVERIFY(!query.parameterValue(14, 0, -1).isValid());

    // An empty list of requirements is met; otherwise a single missing entry makes the answer
    // false.
    QVERIFY(query.hasParameters({}));
    QVERIFY(query.hasParameters({{9, 0}, {24, 0}}));
    QVERIFY(!query.hasParameters({{9, 0}, {14, 0}}));
}

void TestMeasurementQueryObject::stoppedWorkerDoesNotBlockTheMainThread()
{
    DataContainer measurement(nullptr, nullptr);
    ParameterInfo info;
    info.name = "Length";
    info.semantic = 9;
    QVERIFY(measurement.addParameter(info, ManagedDeviceUuid(), nullptr, 100.0));
    // Lets the addition finish while the worker still runs, so the missing value below is due to
    // the stopped worker alone.
    QVERIFY(waitForWorker());
    worker()->stop();
    const MeasurementQueryObject query(&measurement, 0, 5000, nullptr);
    // The view cannot be filled any more; the call comes back without a value.
    QVERIFY(!query.parameterValue(9, 0, -1).isValid());
}

CORVANE_TEST_MAIN_WITH(QApplication, TestMeasurementQueryObject)
#include "tst_measurementqueryobject.moc"

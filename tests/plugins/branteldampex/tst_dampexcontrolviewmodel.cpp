// The damped-AC control view model on the device object with a fake controller: its answers
// without a device, the values it reads from the device's parameters, the requests it writes,
// its state word and its reply signals; a destroyed device reads as none.

#include "fakecontroller.h"

#include "dampexcontrolviewmodel.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Drives the view model from both sides: values go straight into the device's parameter store and
// are read back through the model's getters, and the model's setters are called and their effect
// looked up in the device. A store update shows in the getters at once, whereas a request passes
// through the controller and is confirmed later, so its result is polled up to the time limit. The
// view model is declared after the device it is attached to, except in the test that deletes the
// device on purpose. Parameters are addressed by number, and the numbers here must match those the
// device registers.
constexpr int Timeout = 10000;

} // namespace

class TestDampexControlViewModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutADevice();
    void valuesFromTheParameters();
    void durationsByMode_data();
    void durationsByMode();
    void requestsWriteTheParameters();
    void stateWordAndReplies();
    void destroyedDeviceReadsAsNone();
};

void TestDampexControlViewModel::initTestCase()
{
    // Queued connections copy their arguments through the meta-type system, so these types are
    // registered before a test creates a device whose controller answers from another thread.
    registerDampexMetaTypes();
    qRegisterMetaType<StatusChangeEventData>();
    qRegisterMetaType<SafetyCircuitEventData>();
    qRegisterMetaType<OperationModeInfo>();
    qRegisterMetaType<TestDuration>();
}

// Getters fall back to zero, empty or invalid values and setters return false, so callers can use
// the model before a device is attached.
void TestDampexControlViewModel::withoutADevice()
{
    DampexControlViewModel model;
    QCOMPARE(model.operationMode().operationMode(), OperationModeUndefined);
    QVERIFY(!model.testDuration().isValid());
    QCOMPARE(model.voltageRange(OperationModeInfo(OperationModeDacNeg)), qMakePair(0.0, 0.0));
    QCOMPARE(model.currentRange(), qMakePair(0.0, 0.0));
    QCOMPARE(model.timeRange(), qMakePair(QTime(), QTime()));
    QVERIFY(model.operationModeList().isEmpty());
    QVERIFY(model.testRoutineSteps().isEmpty());
    QVERIFY(!model.isTestRoutineActive());
    QCOMPARE(model.nominalTestVoltage(), 0.0);
    // Zero asks whether the whole state word is zero, not whether some bit is set. Without a
    // device it is; with the word at 0x9, further down, the same call gives false.
    QVERIFY(model.testStateFlag(0));
    QVERIFY(!model.setOperationMode(OperationModeInfo(OperationModeDacNeg)));
    QVERIFY(!model.setTestDuration(TestDuration(3)));
    QVERIFY(!model.setNominalTestVoltage(10000.0));
    QVERIFY(!model.setTestRoutineStep(1));
    QVERIFY(!model.setTestRoutineStepCount(2));
    QVERIFY(!model.setMaximalUserTestVoltage(1.0));
    // Nothing is returned here that could be compared; the call just has to come back without a
    // device behind it.
    model.hvDischarge();
}

void TestDampexControlViewModel::valuesFromTheParameters()
{
    DeviceWithFakeController device;
    QVERIFY(device.initialize());
    QVERIFY(device.settle());
    ParameterHandler* store = device.parameterHandler();
    DampexControlViewModel model;
    model.setDevice(&device);
    // The stored number is divided by one million: 25000 / 1000000 gives the upper end 0.025. The
    // lower end stays 0.
    store->update(1110, QVariant::fromValue<ushort>(25000), 0);
    QCOMPARE(model.currentRange().first, 0.0);
    QCOMPARE(model.currentRange().second, 0.025);
    store->update(1118, 7200.0f, 0);
    // The parameter holds seconds, so 7200 becomes two hours. The lower end is a fixed minute:
    // QTime(0, 1) is hour 0, minute 1.
    QCOMPARE(model.timeRange(), qMakePair(QTime(0, 1), QTime(2, 0)));
    // Under a minute the upper end is never below the lower one.
    store->update(1118, 30.0f, 0);
    QCOMPARE(model.timeRange(), qMakePair(QTime(0, 1), QTime(0, 1)));
    // Minimum and maximum come from two separate parameters, 1103 and 1102, and are joined into
    // one pair in that order.
    store->update(1103, 5000.0f, 0);
    store->update(1102, 30000.0f, 0);
    QCOMPARE(model.voltageRange(OperationModeInfo(OperationModeNoise)), qMakePair(5000.0, 30000.0));
    store->update(1100,
                  QVariant::fromValue(
                      OpModeList{OperationModeNoise, OperationModeDacNeg, OperationModeDacNegTest}),
                  0);
    QList<int> modes;
    for (const OperationModeInfo& mode : model.operationModeList())
        modes << mode.operationMode();
    // The list keeps the order of the parameter, 4, 1, 9, and is not sorted by mode number.
    QCOMPARE(modes, (QList<int>{4, 1, 9}));
    store->update(1111, 9800.0f, 0);
    store->update(1112, 0.001f, 0);
    store->update(1011, 12000.0f, 0);
    QCOMPARE(model.voltage(), 9800.0);
    // The float 0.001f widened to double differs from the literal 0.001 by more than QCOMPARE's
    // tolerance for doubles, so the expected value takes the same detour. 9800 and 12000 are exact
    // in a float and need none.
    QCOMPARE(model.current(), double(0.001f));
    QCOMPARE(model.cableOperationVoltage(), 12000.0);
    store->update(1014, 2, 0);
    QVERIFY(model.isTestRoutineActive());
    // A step travels as a point: x becomes the integer of the pair and y the factor, so (2, 1.5)
    // is read as {2, 1.5}. The steps keep their order.
    store->update(1013, QVariantList{QPointF(3, 1.0), QPointF(2, 1.5)}, 0);
    QCOMPARE(model.testRoutineSteps(), (QList<QPair<int, double>>{{3, 1.0}, {2, 1.5}}));
    // Refused even with a device attached, and the getter stays at 0 although parameter 1102 holds
    // 30000.
    QVERIFY(!model.setMaximalTestVoltage(40000.0));
    QCOMPARE(model.maximalTestVoltage(), 0.0);
}

void TestDampexControlViewModel::durationsByMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("shots");
    QTest::addColumn<QTime>("time");
    // The fraction of 150.9 s is cut, not rounded: 150 s is 2 min 30 s, where rounding would give
    // 2 min 31 s.
    QTest::newRow("DAC negative withstand") << 9 << 0 << QTime(0, 2, 30);
    QTest::newRow("DAC positive withstand") << 8 << 0 << QTime(0, 2, 30);
    QTest::newRow("DAC negative") << 1 << 4 << QTime();
    QTest::newRow("cosine-rectangular test") << 5 << 0 << QTime(0, 2, 30);
    // No shots and an invalid time together mean that the mode has no duration at all.
    QTest::newRow("disturbance level") << 4 << 0 << QTime();
}

void TestDampexControlViewModel::durationsByMode()
{
    QFETCH(int, mode);
    QFETCH(int, shots);
    QFETCH(QTime, time);
    DeviceWithFakeController device;
    QVERIFY(device.initialize());
    QVERIFY(device.settle());
    ParameterHandler* store = device.parameterHandler();
    DampexControlViewModel model;
    model.setDevice(&device);
    // Time and shot count are both present in every row, so it is the mode alone that decides
    // which of them the model reports.
    store->update(1105, 150.9f, 0);
    store->update(1106, 4, 0);
    store->update(1000, QVariant::fromValue(OperationMode(mode)), 0);
    const TestDuration duration = model.testDuration();
    if (shots > 0) {
        QVERIFY(duration.type().testFlag(TestDuration::TestDurationShotCount));
        QCOMPARE(duration.shotCount(), shots);
    } else if (time.isValid()) {
        QVERIFY(duration.type().testFlag(TestDuration::TestDurationTime));
        QCOMPARE(duration.time(), time);
    } else {
        QVERIFY(!duration.isValid());
    }
}

// A setter's true means that the request was taken on. The value appears in the device once the
// controller has confirmed it, hence the polling.
void TestDampexControlViewModel::requestsWriteTheParameters()
{
    DeviceWithFakeController device;
    QVERIFY(device.initialize());
    QVERIFY(device.settle());
    DampexControlViewModel model;
    model.setDevice(&device);
    // Written as seconds: 3 * 60 + 30 = 210. A duration built from an integer goes to the shot
    // count, parameter 1106, instead.
    QVERIFY(model.setTestDuration(TestDuration(QTime(0, 3, 30))));
    QTRY_COMPARE_WITH_TIMEOUT(device.parameterValue(1105).toFloat(), 210.0f, Timeout);
    QVERIFY(model.setTestDuration(TestDuration(7)));
    QTRY_COMPARE_WITH_TIMEOUT(device.parameterValue(1106).toInt(), 7, Timeout);
    QVERIFY(!model.setTestDuration(TestDuration()));
    QVERIFY(model.setNominalTestVoltage(12000.0));
    QTRY_COMPARE_WITH_TIMEOUT(device.parameterValue(1101).toFloat(), 12000.0f, Timeout);
    QVERIFY(model.setTestRoutineStep(2));
    QVERIFY(model.setTestRoutineStepCount(3));
    QTRY_COMPARE_WITH_TIMEOUT(device.parameterValue(1016).toInt(), 3, Timeout);
    // Read without a wait of its own: the step was requested before the count, so once the count
    // is confirmed the step has to be there too.
    QCOMPARE(device.parameterValue(1015).toInt(), 2);
    QVERIFY(model.setMaximalUserTestVoltage(30000.0));
    QTRY_COMPARE_WITH_TIMEOUT(device.parameterValue(1017).toDouble(), 30000.0, Timeout);
    // HV off is a request to the controller, which answers it itself.
    model.hvDischarge();
    // The requested value sits beside the current one until it is answered, so both checks run
    // directly after the call.
    QCOMPARE(device.parameterHandler()->newValue(1117).toBool(), false);
    QVERIFY(device.parameterHandler()->isPending(1117));
}

void TestDampexControlViewModel::stateWordAndReplies()
{
    DeviceWithFakeController device;
    QVERIFY(device.initialize());
    QVERIFY(device.settle());
    ParameterHandler* store = device.parameterHandler();
    device.report(InfoConnected);
    QTRY_VERIFY_WITH_TIMEOUT(device.isOpen(), Timeout);
    // HV on and the end of the pending mode request are awaited before the model attaches. A late
    // answer for the mode would otherwise raise further reply signals and upset the counts below.
    store->update(1117, true, 0);
    QTRY_VERIFY_WITH_TIMEOUT(device.statusFlags().flags().testFlag(StatusHv), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!store->isPending(1000), Timeout);

    DampexControlViewModel model;
    // The spies exist before setDevice because attaching itself emits the replies they count.
    QSignalSpy modeSet(&model, &AbstractControlViewModel::operationModeSet);
    QSignalSpy durationSet(&model, &AbstractControlViewModel::testDurationSet);
    QSignalSpy flags(&model, &AbstractControlViewModel::stateFlagsChanged);
    model.setDevice(&device);
    // Open with HV on: bits 1 and 8.
    QCOMPARE(model.stateWord(), 0x1 | 0x8);
    QVERIFY(model.testStateFlag(0x1 | 0x8));
    QVERIFY(!model.testStateFlag(0));
    // Attaching reports the mode and its duration once, accepted.
    QCOMPARE(modeSet.size(), 1);
    QCOMPARE(durationSet.size(), 1);
    QCOMPARE(modeSet.first().at(0).toBool(), true);

    // A confirmed mode: the mode, then its duration.
    QStringList order;
    // Both signals write into one list, since two separate spies could not show which came first.
    // The first number is the result, so "mode 1 9" means mode 9 accepted.
    connect(&model, &AbstractControlViewModel::operationModeSet, this,
            [&order](bool result, OperationModeInfo mode) {
                order << QStringLiteral("mode %1 %2").arg(result).arg(mode.operationMode());
            });
    connect(&model, &AbstractControlViewModel::testDurationSet, this,
            [&order](bool result, TestDuration) {
                order << QStringLiteral("duration %1").arg(result);
            });
    model.setOperationMode(OperationModeInfo(OperationModeDacNegTest));
    QTRY_COMPARE_WITH_TIMEOUT(order, (QStringList{"mode 1 9", "duration 1"}), Timeout);
    // The mode in force again is refused: both with false.
    order.clear();
    model.setOperationMode(OperationModeInfo(OperationModeDacNegTest));
    QTRY_COMPARE_WITH_TIMEOUT(order, (QStringList{"mode 0 9", "duration 0"}), Timeout);

    // The safety circuit: interlock, then closed; the same state twice changes nothing.
    flags.clear();
    emit device.safetyCircuitEvent(SafetyCircuitEventData(4));
    emit device.safetyCircuitEvent(SafetyCircuitEventData(4));
    // The mask cuts out the three safety circuit bits, leaving the open and HV bits aside. State 4
    // gives 0x10000, state 3 gives 0x60000 and state 0 clears them all.
    QCOMPARE(model.stateWord() & 0x70000, 0x10000);
    QCOMPARE(flags.size(), 1);
    emit device.safetyCircuitEvent(SafetyCircuitEventData(3));
    QCOMPARE(model.stateWord() & 0x70000, 0x40000 | 0x20000);
    emit device.safetyCircuitEvent(SafetyCircuitEventData(0));
    QCOMPARE(model.stateWord() & 0x70000, 0);
    // Closed: bit 1 goes.
    device.report(InfoDisconnected);
    QTRY_VERIFY_WITH_TIMEOUT(!model.testStateFlag(0x1), Timeout);
}

void TestDampexControlViewModel::destroyedDeviceReadsAsNone()
{
    // Created on the heap so that it can be destroyed while the model still points to it.
    auto* device = new DeviceWithFakeController;
    QVERIFY(device->initialize());
    DampexControlViewModel model;
    model.setDevice(device);
    device->parameterHandler()->update(1103, 5000.0f, 0);
    QCOMPARE(model.voltageRange(OperationModeInfo()).first, 5000.0);
    delete device;
    QVERIFY(!model.device());
    QCOMPARE(model.voltageRange(OperationModeInfo()), qMakePair(0.0, 0.0));
    QVERIFY(!model.setNominalTestVoltage(1.0));
}

// The test class is declared in a source file, so the code moc generates for it has to be included
// below the class.
QTEST_MAIN(TestDampexControlViewModel)
#include "moc_fakecontroller.cpp"
#include "tst_dampexcontrolviewmodel.moc"

// The contract of the control view model, on the framework's test view model over the test
// source: one reply per request with the value in force, value signals in the order of the
// ids, the state-flag word, what attaching a device applies, and a view model without device.

#include "hvsourcefixture.h"
#include "testcontrolviewmodel.h"

#include "core/corecontext.h"

#include <QApplication>
#include <QtTest>

namespace {

using VM = AbstractControlViewModel;

// The view model's signals by name, in order.
class Recorder : public QObject
{
public:
    // Signals emitted before construction are lost, so the place of the recorder in a test decides
    // what it sees: created before setDevice() it catches the signals of attaching, created after
    // it does not.
    explicit Recorder(VM* viewModel)
    {
        connect(viewModel, &VM::stateFlagsChanged, this, [this] { names << "stateFlagsChanged"; });
        connect(viewModel, &VM::voltageChanged, this, [this] { names << "voltageChanged"; });
        connect(viewModel, &VM::currentChanged, this, [this] { names << "currentChanged"; });
        connect(viewModel, &VM::cableOperationVoltageChanged, this,
                [this] { names << "cableOperationVoltageChanged"; });
        connect(viewModel, &VM::maximalUserTestVoltageChanged, this,
                [this] { names << "maximalUserTestVoltageChanged"; });
        // arg() prints the bool as 1 or 0 and 9000.0 without decimals, which gives
        // "nominalTestVoltageSet(1, 9000)".
        connect(viewModel, &VM::nominalTestVoltageSet, this, [this](bool result, double value) {
            names << QStringLiteral("nominalTestVoltageSet(%1, %2)").arg(result).arg(value);
        });
        connect(viewModel, &VM::maximalTestVoltageSet, this, [this](bool result, double value) {
            names << QStringLiteral("maximalTestVoltageSet(%1, %2)").arg(result).arg(value);
        });
        // Only the time part is written, so a duration of ten minutes reads 00:10:00.
        connect(viewModel, &VM::testDurationSet, this, [this](bool result, TestDuration value) {
            names << QStringLiteral("testDurationSet(%1, %2)")
                         .arg(result)
                         .arg(value.time().toString(QStringLiteral("hh:mm:ss")));
        });
        connect(viewModel, &VM::operationModeSet, this,
                [this](bool result, OperationModeInfo value) {
                    names << QStringLiteral("operationModeSet(%1, %2)")
                                 .arg(result)
                                 .arg(int(value.operationMode()));
                });
    }
    QStringList names;
};

} // namespace

// Each test builds its own objects on the stack, so no state passes from one to the next. Only
// oneReplyPerRequest() opens its source; the others drive a source that is merely initialised, or
// none.
class TestHvControlViewModel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests. Signals queued between threads need their argument
    // types registered, and the protocol handler has its own thread.
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void oneReplyPerRequest();
    void valueSignalsInTheOrderOfTheIds();
    void stateFlags();
    void attachingAppliesTheStateOnce();
    void withoutDevice();
};

void TestHvControlViewModel::oneReplyPerRequest()
{
    SourceFixture fixture;
    QVERIFY(fixture.start());
    // The modes and ranges checked below are known only after the source has been opened and has
    // reported them.
    QVERIFY(fixture.open());
    TestControlViewModel viewModel;
    viewModel.setDevice(fixture.source);
    Recorder recorder(&viewModel);

    QVERIFY(viewModel.setNominalTestVoltage(9000.0));
    QVERIFY(viewModel.setMaximalTestVoltage(30000.0));
    QVERIFY(viewModel.setTestDuration(TestDuration(QTime(0, 10))));
    QVERIFY(viewModel.setOperationMode(fixture.modeInfo(OperationModeSinusTest)));
    // Comparing the whole list proves the order and also that no further signal came between the
    // replies.
    QCOMPARE(recorder.names,
             (QStringList{"nominalTestVoltageSet(1, 9000)", "maximalTestVoltageSet(1, 30000)",
                          "testDurationSet(1, 00:10:00)", "operationModeSet(1, 7)"}));

    // A mode the source does not offer: refused, the reply carries the mode in force.
    recorder.names.clear();
    QVERIFY(!viewModel.setOperationMode(OperationModeInfo(OperationModePinpointing)));
    QCOMPARE(recorder.names, QStringList{"operationModeSet(0, 7)"});
    // The refused request changed nothing: the mode and the voltage are still those set above.
    QCOMPARE(int(viewModel.operationMode().operationMode()), 7);
    QCOMPARE(viewModel.nominalTestVoltage(), 9000.0);
    // This 30000 comes from the range the source reported, not from the maximum set above, which
    // voltageRange() does not read.
    QCOMPARE(viewModel.voltageRange(viewModel.operationMode()), qMakePair(1000.0, 30000.0));
    QCOMPARE(viewModel.timeRange().second, QTime(2, 0));
    QCOMPARE(viewModel.operationModeList().size(), 3);
}

void TestHvControlViewModel::valueSignalsInTheOrderOfTheIds()
{
    // No connection is needed, as the change signal is emitted by hand below.
    TestHvSource source;
    source.initialize();
    TestControlViewModel viewModel;
    viewModel.setDevice(&source);
    Recorder recorder(&viewModel);
    source.setParameterValue(HvSourcesBase::ParamVoltage, 5000.0);
    source.setParameterValue(HvSourcesBase::ParamCableOperatingVoltage, 12000.0);
    // Setting the parameters may already have caused signals; they are dropped so that just the
    // manual emission counts.
    recorder.names.clear();
    // The ids go in shuffled, 1005 ahead of 1004, while the signals are expected by ascending id.
    // Six ids give four signals, so an id without a value signal has to pass silently.
    emit source.parameterChanged(
        QList<int>{1005, 1011, 1006, 1004, 1017, HvSourcesBase::ParamRemainingTime});
    QCOMPARE(recorder.names, (QStringList{"voltageChanged", "cableOperationVoltageChanged",
                                          "currentChanged", "maximalUserTestVoltageChanged"}));
    // The values come from the source's parameters, as the signal itself carries only ids.
    QCOMPARE(viewModel.voltage(), 5000.0);
    QCOMPARE(viewModel.cableOperationVoltage(), 12000.0);
}

void TestHvControlViewModel::stateFlags()
{
    TestHvSource source;
    source.initialize();
    TestControlViewModel viewModel;
    viewModel.setDevice(&source);
    // Created after setDevice(), since attaching announces the word once by itself.
    QSignalSpy changed(&viewModel, &VM::stateFlagsChanged);
    // A flag of 0 asks whether the word is empty; with any bit set the answer is false, as checked
    // further down.
    QVERIFY(viewModel.testStateFlag(0));

    // A status event always announces the word, also an unchanged one.
    for (int repeat = 0; repeat < 2; ++repeat)
        emit source.statusChangeEvent(
            StatusChangeEventData(StatusFlags(StatusParamsLocked | StatusHvRequested | StatusHv)));
    QCOMPARE(changed.count(), 2);
    QVERIFY(viewModel.testStateFlag(VM::StateParamsLocked | VM::StateHvRequested | VM::StateHvOn));
    QVERIFY(!viewModel.testStateFlag(0));
    // A mask holds only when all its bits are set: the high voltage bit is there, the connected
    // bit is not.
    QVERIFY(!viewModel.testStateFlag(VM::StateHvOn | VM::StateConnected));

    // A safety-circuit event only when it changes the word.
    const struct
    {
        // The code sent, the safety bits expected afterwards, and how many times the word is
        // announced.
        int code;
        int bits;
        int announcements;
    } events[] = {{4, VM::StateInterlockOpen, 1},
                  {4, VM::StateInterlockOpen, 0},
                  {6, VM::StateInterlockOpen | VM::StateEmergencyStopOpen, 1},
                  {1, VM::StateSafetyCircuitOpen, 1},
                  {0, 0, 1}};
    // The rows build on each other and must keep their order. A second 4 changes nothing and stays
    // silent, 6 adds the emergency stop to the interlock, 1 replaces both with the safety circuit
    // bit, and 0 clears it.
    for (const auto& event : events) {
        changed.clear();
        emit source.safetyCircuitEvent(SafetyCircuitEventData(event.code));
        QCOMPARE(changed.count(), event.announcements);
        const int safety =
            VM::StateInterlockOpen | VM::StateEmergencyStopOpen | VM::StateSafetyCircuitOpen;
        // Each bit is tested alone, so that a bit left over from the row before is noticed: after
        // code 1 the interlock must read false, which a test of the expected mask would not show.
        for (int bit : {int(VM::StateInterlockOpen), int(VM::StateEmergencyStopOpen),
                        int(VM::StateSafetyCircuitOpen)})
            QCOMPARE(viewModel.testStateFlag(bit), bool(event.bits & bit & safety));
    }
    // A default-constructed event clears the status bits. Code 0 in the last row has already
    // cleared the safety bits, so the word ends up empty.
    emit source.statusChangeEvent(StatusChangeEventData());
    QVERIFY(viewModel.testStateFlag(0));
}

// Attaching applies the device's state once: its status (announced), its visible parameters'
// replies with their values, its safety circuit (announced only when it changes the word).
void TestHvControlViewModel::attachingAppliesTheStateOnce()
{
    TestHvSource source;
    source.initialize();
    // Set before attaching, so that the reply has a value that can be recognised.
    source.setParameterValue(HvSourcesBase::ParamNominalVoltageSet, 7000.0);
    TestControlViewModel viewModel;
    // Has to exist before setDevice() to catch what attaching emits.
    Recorder recorder(&viewModel);
    viewModel.setDevice(&source);
    QCOMPARE(recorder.names.count("stateFlagsChanged"), 1);
    // "Set Voltage" is the one visible parameter with a reply.
    QCOMPARE(recorder.names.filter(QStringLiteral("Set(")),
             QStringList{"nominalTestVoltageSet(1, 7000)"});
    recorder.names.clear();
    // Attaching the device that is already attached must not replay its state.
    viewModel.setDevice(&source);
    QVERIFY(recorder.names.isEmpty());
}

void TestHvControlViewModel::withoutDevice()
{
    TestControlViewModel viewModel;
    // setDevice() is not called in this test, so write() refuses each request before it reaches a
    // source.
    QVERIFY(!viewModel.setOperationMode(OperationModeInfo(OperationModeSinus)));
    QVERIFY(!viewModel.setTestDuration(TestDuration(3)));
    QVERIFY(!viewModel.setNominalTestVoltage(1.0));
    QVERIFY(!viewModel.setMaximalTestVoltage(1.0));
    QVERIFY(!viewModel.setTestRoutineStep(1));
    QVERIFY(!viewModel.setTestRoutineStepCount(1));
    QVERIFY(!viewModel.setMaximalUserTestVoltage(1.0));
    // Default-constructed modes and durations are invalid, which sets "no device" apart from a
    // real value. The numeric getters have no such mark and give 0.0.
    QVERIFY(!viewModel.operationMode().isValid());
    QVERIFY(!viewModel.testDuration().isValid());
    QCOMPARE(viewModel.voltage(), 0.0);
    QCOMPARE(viewModel.cableOperationVoltage(), 0.0);
    QVERIFY(viewModel.testRoutineSteps().isEmpty());
    QVERIFY(viewModel.operationModeList().isEmpty());
    QCOMPARE(viewModel.voltageRange(OperationModeInfo(OperationModeSinus)), qMakePair(0.0, 0.0));
    QVERIFY(!viewModel.timeRange().first.isValid());
    QVERIFY(!viewModel.isTestRoutineActive());
    // There is no result to check; the call must simply return without a source and leave the
    // state word empty.
    viewModel.hvDischarge();
    QVERIFY(viewModel.testStateFlag(0));
}

// Supplies main() and runs the private slots in the order of their declaration. The class with
// Q_OBJECT is defined in this .cpp, so its moc output has to be included below.
QTEST_MAIN(TestHvControlViewModel)

#include "tst_hvcontrolviewmodel.moc"

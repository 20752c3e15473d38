// The control view model on the device object, with the device's reports raised through the
// base's slots as the protocol handler would: state flags, value and result signals, attaching
// and leaving a device, fallbacks without one, and the panel it builds for the device.
#include "wavora.h"
#include "wavoracontrolviewmodel.h"

#include "common/hvsource/controlwidget.h"
#include "core/corecontext.h"
#include "ui/kit/combobox.h"
#include "ui/kit/doublespinbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

using Adapter = AbstractHvDeviceAdapter;
using VM = AbstractControlViewModel;

// Stands in for a device with a protocol behind it. It is initialized and shut down with its
// lifetime, so a test can leave at any failed check without cleaning up, and its two methods wrap
// plain numbers in the event data the slots expect.
class Device : public Wavora
{
public:
    Device() { initialize(); }
    ~Device() override { shutdown(); }
    void status(int flags) { onProtocolStatusChanged(StatusChangeEventData(StatusFlags(flags))); }
    void circuit(int code) { onProtocolSafetyCircuitEvent(SafetyCircuitEventData(code)); }
};

// Two modes with the same limits: 1000 to 62000 V and one minute to one and a half hours. The
// current mode is built from the same mode, name and number as its key in the map, so that it can
// be found there.
Adapter::DeviceParameters sineReport()
{
    Adapter::DeviceParameters parameters;
    Adapter::OperationModeParameters limits;
    limits.voltageRange = {1000.0, 62000.0};
    limits.currentRange = {0.0, 0.02};
    limits.timeRange = {QTime(0, 1), QTime(1, 30)};
    for (OperationMode mode : {OperationModeSinus, OperationModeSinusTest})
        parameters.modes.insert(OperationModeInfo(mode, QStringLiteral("WAVORA 62"), 4), limits);
    parameters.currentMode = OperationModeInfo(OperationModeSinusTest, QStringLiteral("WAVORA 62"), 4);
    return parameters;
}

} // namespace

class TestWavoraControlViewModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void stateFlags();
    void safetyCircuitBits_data();
    void safetyCircuitBits();
    void writeResults();
    void valueChanges();
    void attachAndLeave();
    void values();
    void withoutDevice();
    void panelShowsTheDevice();
};

void TestWavoraControlViewModel::stateFlags()
{
    Device device;
    WavoraControlViewModel model;
    model.setDevice(&device);
    // Asking for 0 is a special case: it is true only while no flag at all is set.
    QVERIFY(model.testStateFlag(0));

    QSignalSpy flags(&model, &VM::stateFlagsChanged);
    // Signals are public, so the test can raise them in place of a connection.
    emit device.opened();
    QVERIFY(!model.testStateFlag(0));
    QVERIFY(model.testStateFlag(VM::StateConnected));
    QVERIFY(!model.testStateFlag(0x5));
    device.status(StatusHvRequested | StatusStarted);
    QVERIFY(model.testStateFlag(0x5));
    QVERIFY(!model.testStateFlag(VM::StateHvOn));
    device.status(StatusHv | StatusParamsLocked | StatusDischarging);
    // A status report replaces the bits of the one before, so the requested flag is gone. The
    // connected flag comes from opened() and outlasts it.
    QVERIFY(model.testStateFlag(VM::StateHvOn | VM::StateParamsLocked | VM::StateConnected));
    QVERIFY(!model.testStateFlag(VM::StateHvRequested));

    // Every status report is announced, also one that changes no bit.
    flags.clear();
    device.status(StatusHv | StatusParamsLocked | StatusDischarging);
    QCOMPARE(flags.size(), 1);
    emit device.closed(0);
    QVERIFY(!model.testStateFlag(VM::StateConnected));
}

void TestWavoraControlViewModel::safetyCircuitBits_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("bits");

    // The bits run against the codes: 4 gives the lowest of the three, 0x10000, and 1 the highest,
    // 0x40000.
    QTest::newRow("interlock 4") << 4 << 0x10000;
    QTest::newRow("emergency switch 2") << 2 << 0x20000;
    QTest::newRow("other 1") << 1 << 0x40000;
    QTest::newRow("closed 0") << 0 << 0;
}

void TestWavoraControlViewModel::safetyCircuitBits()
{
    QFETCH(int, code);
    QFETCH(int, bits);

    Device device;
    WavoraControlViewModel model;
    model.setDevice(&device);
    // From another state first, so that the code changes the word (or leaves it at 0).
    device.circuit(code == 0 ? 7 : 0);
    QSignalSpy flags(&model, &VM::stateFlagsChanged);
    device.circuit(code);
    // The device was never opened, so the circuit bits are the only ones that can be set, and code
    // 0 must leave the whole word empty.
    QCOMPARE(model.testStateFlag(0), bits == 0);
    if (bits)
        QVERIFY(model.testStateFlag(bits));
    // The bits not expected must be clear: for code 4 these are 0x20000 and 0x40000.
    for (int bit : {0x10000, 0x20000, 0x40000}) {
        if (!(bits & bit))
            QVERIFY(!model.testStateFlag(bit));
    }
    const int announced = flags.size();
    QCOMPARE(announced, 1);
    // Unlike a status report, a circuit code that changes nothing is not announced again.
    device.circuit(code);
    QCOMPARE(flags.size(), announced);
}

void TestWavoraControlViewModel::writeResults()
{
    Device device;
    // The reported modes and limits have to be there first, since the mode is picked from the
    // device's list and the voltage is set under that mode.
    device.onProtocolDeviceParameters(sineReport());
    WavoraControlViewModel model;
    model.setDevice(&device);
    // value() gives a default mode if the list is too short, so the check fails instead of the
    // access.
    QVERIFY(model.setOperationMode(device.operationModeList().value(1)));
    QVERIFY(model.setNominalTestVoltage(20000.0));

    QSignalSpy nominal(&model, &VM::nominalTestVoltageSet);
    // A status of 1 brings no result signal, while -1 is reported as a failed write together with
    // the value still in force, 20000.
    emit device.parameterStatusChanged(HvSourcesBase::ParamNominalVoltageSet, 1);
    QVERIFY(nominal.isEmpty());
    emit device.parameterStatusChanged(HvSourcesBase::ParamNominalVoltageSet, -1);
    QCOMPARE(nominal.size(), 1);
    QCOMPARE(nominal.first(), (QList<QVariant>{false, 20000.0}));

    // A write the device takes is reported with the value in force.
    nominal.clear();
    // The device takes 30049 as 30000. Signal and getter must both give this adjusted value, not
    // the one asked for, or the panel would show a voltage the source does not use.
    QVERIFY(model.setNominalTestVoltage(30049.0));
    QCOMPARE(nominal.last(), (QList<QVariant>{true, 30000.0}));
    QCOMPARE(model.nominalTestVoltage(), 30000.0);
}

void TestWavoraControlViewModel::valueChanges()
{
    Device device;
    WavoraControlViewModel model;
    model.setDevice(&device);
    // Both values are set before the slots are connected, so the list below holds only what the
    // one signal brings about.
    device.setParameterValue(HvSourcesBase::ParamVoltage, 12000.0);
    device.setParameterValue(HvSourcesBase::ParamCurrent, 0.004);

    QStringList order;
    connect(&model, &VM::voltageChanged, this,
            [&](double v) { order << QStringLiteral("voltage %1").arg(v); });
    connect(&model, &VM::currentChanged, this,
            [&](double a) { order << QStringLiteral("current %1").arg(a); });
    // Several ids arrive in one signal. Each known one leads to its own change signal, and 9999,
    // which belongs to no value, is passed over.
    emit device.parameterChanged({1005, 1004, 9999});
    QCOMPARE(order, (QStringList{"voltage 12000", "current 0.004"}));
}

void TestWavoraControlViewModel::attachAndLeave()
{
    Device device;
    WavoraControlViewModel model;
    model.setDevice(&device);
    emit device.opened();
    device.setParameterValue(HvSourcesBase::ParamVoltage, 5000.0);

    QSignalSpy flags(&model, &VM::stateFlagsChanged);
    QSignalSpy voltage(&model, &VM::voltageChanged);
    QSignalSpy current(&model, &VM::currentChanged);
    // Setting the same device again must change nothing and announce nothing.
    model.setDevice(&device);
    QVERIFY(flags.isEmpty() && voltage.isEmpty() && current.isEmpty());

    // Leaving a device announces flags, voltage and current once more, with the last values of the
    // device just left: 5000 V and still connected. A view is thus not reset to zero by detaching.
    model.setDevice(nullptr);
    QCOMPARE(flags.size(), 1);
    QCOMPARE(voltage.size(), 1);
    QCOMPARE(voltage.first().at(0).toDouble(), 5000.0);
    QCOMPARE(current.size(), 1);
    QVERIFY(model.testStateFlag(VM::StateConnected));
    // The device it left no longer reaches it.
    emit device.closed(0);
    QVERIFY(model.testStateFlag(VM::StateConnected));
}

void TestWavoraControlViewModel::values()
{
    Device device;
    WavoraControlViewModel model;
    model.setDevice(&device);
    // Text that reads as a number is converted.
    device.setParameterValue(HvSourcesBase::ParamCableOperatingVoltage, QStringLiteral("12.5"));
    QCOMPARE(model.value(HvSourcesBase::ParamCableOperatingVoltage), 12.5);
    QCOMPARE(model.cableOperationVoltage(), 12.5);
    // A list cannot become a number, so the value falls back to 0.0 and a debug message names the
    // cause.
    device.setParameterValue(HvSourcesBase::ParamCableOperatingVoltage, QVariantList{1, 2});
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("invalid variant type")));
    QCOMPARE(model.value(HvSourcesBase::ParamCableOperatingVoltage), 0.0);

    // Only the change from 2 to 1 is made here: 2 counts as active, 1 does not.
    device.setParameterValue(HvSourcesBase::ParamTestRoutineState, 2);
    QVERIFY(model.isTestRoutineActive());
    device.setParameterValue(HvSourcesBase::ParamTestRoutineState, 1);
    QVERIFY(!model.isTestRoutineActive());
}

void TestWavoraControlViewModel::withoutDevice()
{
    WavoraControlViewModel model;
    // Covers a single warning, which must also appear for the test to pass.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no device given")));
    QVERIFY(!model.operationMode().isValid());
    QCOMPARE(model.testDuration(), TestDuration());
    QCOMPARE(model.voltage(), 0.0);
    QCOMPARE(model.nominalTestVoltage(), 0.0);
    QCOMPARE(model.currentRange(), qMakePair(0.0, 0.0));
    QCOMPARE(model.voltageRange(OperationModeInfo(OperationModeSinus)), qMakePair(0.0, 0.0));
    const QPair<QTime, QTime> times = model.timeRange();
    QVERIFY(times.first.isNull() && times.second.isNull());
    QVERIFY(model.operationModeList().isEmpty());
    QVERIFY(model.testRoutineSteps().isEmpty());
    QVERIFY(!model.isTestRoutineActive());
    // Setters report false without a device, so a caller can tell that nothing was written.
    QVERIFY(!model.setNominalTestVoltage(1000.0));
    QVERIFY(!model.setOperationMode(OperationModeInfo(OperationModeSinus)));
    QVERIFY(!model.setTestDuration(TestDuration(3)));
    QVERIFY(!model.setTestRoutineStep(1));
    // Returns nothing to check; the call only has to come back without a device.
    model.hvDischarge();
}

void TestWavoraControlViewModel::panelShowsTheDevice()
{
    Device device;
    // The report comes before the panel is built, so modes and limits are in place when its
    // controls are filled.
    device.onProtocolDeviceParameters(sineReport());
    const OperationModeInfo withstand(OperationModeSinusTest, QStringLiteral("WAVORA 62"), 4);
    // A result of 0 means that the device took the value.
    QCOMPARE(device.setParameterValue(HvSourcesBase::ParamOperationModeInfo,
                                      QVariant::fromValue(withstand)),
             0);
    device.setParameterValue(HvSourcesBase::ParamNominalVoltageSet, 18000.0);
    QWidget window;
    // This gives 384 pixels. The order matters in integer arithmetic: 3 / 10 on its own would be
    // 0.
    window.setFixedWidth(1280 * 3 / 10);
    auto* layout = new QVBoxLayout(&window);
    device.createWidget(2, layout);
    auto* panel = window.findChild<ControlWidget*>();
    QVERIFY(panel);
    QVERIFY(device.currentTestRoutine());
    emit device.opened();
    window.show();
    // The mouse click further down needs a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* modes = panel->findChild<ComboBox*>(QStringLiteral("operationModeCombo"));
    QVERIFY(modes);
    // The controls may be filled only after a turn of the event loop, hence the repeated checks
    // here and below.
    QTRY_VERIFY(modes->count() == 2);
    QCOMPARE(modes->currentData().value<OperationModeInfo>().operationMode(),
             OperationModeSinusTest);
    QCOMPARE(modes->currentText(), withstand.name());
    // In kV peak, the unit of the source's own voltage.
    auto* peak = panel->findChild<QAbstractButton*>(QStringLiteral("kVPeakRadio"));
    QVERIFY(peak);
    QTest::mouseClick(peak, Qt::LeftButton, {}, peak->rect().center());
    QTRY_VERIFY(peak->isChecked());
    auto* voltage = panel->findChild<DoubleSpinBox*>(QStringLiteral("voltageSpinBox"));
    QVERIFY(voltage);
    // The device holds 18000 V and the panel shows kilovolts, so 18.0 is expected.
    QTRY_COMPARE(voltage->value(), 18.0);
    QVERIFY2(voltage->text().startsWith(QStringLiteral("18")), qPrintable(voltage->text()));
    auto* duration = panel->findChild<DoubleSpinBox*>(QStringLiteral("durationSpinBox"));
    QVERIFY(duration);
    // The duration in force, in minutes; a duration the device takes later shows as well.
    const auto deviceMinutes = [&] {
        const TestDuration d =
            device.parameterValue(HvSourcesBase::ParamTestDuration).value<TestDuration>();
        // Seconds since midnight, divided down to whole minutes: a time of 0:10 gives 600 s and so
        // 10.
        return QTime(0, 0).secsTo(d.time()) / 60;
    };
    QTRY_COMPARE(int(duration->value()), deviceMinutes());
    // An invalid time would count as 0 minutes and could match an empty field; this rules it out.
    QVERIFY(deviceMinutes() >= 1);
    QCOMPARE(device.setParameterValue(HvSourcesBase::ParamTestDuration,
                                      QVariant::fromValue(TestDuration(QTime(0, 10)))),
             0);
    QTRY_COMPARE(duration->text(), QStringLiteral("10 min"));

    // Building the page again gives a new view model and routine.
    HvTestRoutine* first = device.currentTestRoutine();
    // This layout belongs to no widget, so what is added to it gets no parent and is not deleted
    // with it. The panel is therefore deleted by hand at the end.
    QVBoxLayout other;
    device.createWidget(2, &other);
    // The old pointer is only compared, never followed, since its routine may be gone by now.
    QVERIFY(device.currentTestRoutine() != first);
    delete other.itemAt(0)->widget();
}

// The last test shows a real window, so a full GUI application is needed.
QTEST_MAIN(TestWavoraControlViewModel)
#include "tst_wavoracontrolviewmodel.moc"

// The control and expert panels of the manually operated HV source, driven as an operator
// drives them: entries of the mode list clicked, radio buttons and "Stop" clicked, keys and
// wheel notches on the voltage box, the source type typed. Offscreen.

#include "hvsystemdummy.h"
#include "hvsystemdummycontrolwidget.h"
#include "hvsystemdummyexpertwidget.h"
#include "uitestsupport.h"

#include "core/corecontext.h"
#include "ui/kit/combobox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/radiobutton.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// Tests how the two panels and the device keep in step, with real input events on one side and the
// device's parameters on the other. Each test builds its own Fixture, asks it for one panel and
// shows the window before sending input. Parameter 1000 holds the mode, 1001 the test voltage in V
// and 1006 the source type. Input is checked by reading those parameters back or by spying on
// signals, and some tests set a parameter first to see what the panel makes of it.
struct Fixture
{
    explicit Fixture(bool developMode = false)
        : device(std::make_unique<HvSystemDummy>())
    {
        device->initialize();
        // Set before a panel exists, so the mode list is already filled according to DevelopMode
        // when it is first built.
        device->setSettings({{QStringLiteral("DevelopMode"), developMode}});
        window.resize(420, 300);
        layout = new QVBoxLayout(&window);
    }

    // The panels as the program gets them: through createWidget into a layout.
    HvSystemDummyControlWidget* controlPanel()
    {
        // The panel is not returned by createWidget; it is found as a child of the window, because
        // a widget in a layout belongs to the widget that owns the layout. The 2 asks for the
        // control panel, the 8 below for the expert panel.
        device->createWidget(2, layout);
        return window.findChild<HvSystemDummyControlWidget*>();
    }
    HvSystemDummyExpertWidget* expertPanel()
    {
        device->createWidget(8, layout);
        return window.findChild<HvSystemDummyExpertWidget*>();
    }
    bool show()
    {
        // Visibility checks and input events need a window that is really on screen, so tests go
        // on only once it is exposed.
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    // Members are destroyed in reverse order: the window goes first and takes the panels with it
    // while the device they work on still exists.
    std::unique_ptr<HvSystemDummy> device;
    QWidget window;
    QVBoxLayout* layout;
};

ComboBox* modeList(QWidget* panel)
{
    return panel->findChild<ComboBox*>(QStringLiteral("operationModeCombo"));
}

QStringList entries(QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Reads the mode as stored in parameter 1000. This is not the same as currentOperationMode():
// after "Ground Noise" the parameter is 4 while currentOperationMode() still gives 3.
int deviceMode(const HvSystemDummy& device)
{
    return int(HvSystemDummy::toOperationMode(device.parameterValue(1000)));
}

} // namespace

class TestHvMockPanels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void modeListFollowsDevelopMode_data();
    void modeListFollowsDevelopMode();
    void choosingAModeSetsTheDevice();
    void noiseModeGreysThePanelOut();
    void expertPanelAtStart();
    void voltageBoxKeepsItsRange();
    void sourceTypeTyped();
    void singleShotAndContinuous();
    void singleShotStartStopsByItself();
};

void TestHvMockPanels::modeListFollowsDevelopMode_data()
{
    QTest::addColumn<bool>("developMode");
    QTest::addColumn<int>("deviceMode");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("selected");
    const QStringList all{"Wavora",   "DAC+",           "DAC+ Withstand",
                          "DAC-",     "DAC- Withstand", "Ground Noise",
                          "Sinus AC", "VLF CR",         "VLF Withstand"};
    QTest::newRow("operator") << false << 3 << QStringList{"Wavora"} << "Wavora";
    // A mode the list does not hold selects the first entry.
    QTest::newRow("operator, withstand mode") << false << 7 << QStringList{"Wavora"} << "Wavora";
    QTest::newRow("develop") << true << 3 << all << "Wavora";
    QTest::newRow("develop, DAC+ withstand") << true << 8 << all << "DAC+ Withstand";
    // Even the full list has no entry for mode 7, so the selection falls back to "Wavora", whereas
    // mode 8 in the row above finds its own entry.
    QTest::newRow("develop, sine withstand") << true << 7 << all << "Wavora";
}

void TestHvMockPanels::modeListFollowsDevelopMode()
{
    QFETCH(bool, developMode);
    QFETCH(int, deviceMode);
    QFETCH(QStringList, entries);
    QFETCH(QString, selected);
    Fixture fixture(developMode);
    // The mode is set before the panel is made, so this checks the selection the panel starts
    // with, not its reaction to a change.
    fixture.device->setParameterValue(1000, QVariant::fromValue(OperationMode(deviceMode)));
    HvSystemDummyControlWidget* panel = fixture.controlPanel();
    QVERIFY(panel);
    QVERIFY(fixture.show());
    ComboBox* combo = modeList(panel);
    // The fetched variable entries hides the function of the same name, hence the leading colons.
    QCOMPARE(::entries(combo), entries);
    QCOMPARE(combo->currentText(), selected);
    // Without DevelopMode the list is locked on its single entry, while the panel around it stays
    // enabled.
    QCOMPARE(combo->isEnabled(), developMode);
    QVERIFY(panel->isEnabled());
    QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("label"))->text(),
             QStringLiteral("Operation mode"));
}

void TestHvMockPanels::choosingAModeSetsTheDevice()
{
    Fixture fixture(true);
    HvSystemDummyControlWidget* panel = fixture.controlPanel();
    QVERIFY(fixture.show());
    QVERIFY(clickComboEntry(modeList(panel), QStringLiteral("VLF CR")));
    QCOMPARE(deviceMode(*fixture.device), 2);
    QCOMPARE(fixture.device->currentOperationMode(), 2);
    QVERIFY(clickComboEntry(modeList(panel), QStringLiteral("DAC- Withstand")));
    QCOMPARE(deviceMode(*fixture.device), 9);
}

// The noise mode greys the whole panel out and leaves the operation mode in force; a later
// change of the mode makes it usable again.
void TestHvMockPanels::noiseModeGreysThePanelOut()
{
    Fixture fixture(true);
    HvSystemDummyControlWidget* panel = fixture.controlPanel();
    QVERIFY(fixture.show());
    QVERIFY(clickComboEntry(modeList(panel), QStringLiteral("Ground Noise")));
    QCOMPARE(deviceMode(*fixture.device), 4);
    QVERIFY(!panel->isEnabled());
    QVERIFY(!modeList(panel)->isEnabled());
    QCOMPARE(fixture.device->currentOperationMode(), 3);
    // A click on the greyed list does nothing.
    QVERIFY(!clickComboEntry(modeList(panel), QStringLiteral("DAC+")));
    QCOMPARE(deviceMode(*fixture.device), 4);

    // The greyed list can no longer be used to leave the noise mode, so the change comes from the
    // device, and the panel has to follow it.
    fixture.device->setParameterValue(1000, QVariant::fromValue(OperationModeSinusAc));
    QVERIFY(panel->isEnabled());
    QVERIFY(modeList(panel)->isEnabled());
}

void TestHvMockPanels::expertPanelAtStart()
{
    Fixture fixture;
    // A value other than the starting one, to show that 25 kV does not survive the opening of the
    // panel: afterwards the device reads 1000 V, matching the 1 kV in the box.
    fixture.device->setParameterValue(1001, 25000.0);
    HvSystemDummyExpertWidget* panel = fixture.expertPanel();
    QVERIFY(panel);
    QVERIFY(fixture.show());
    QCOMPARE(fixture.device->parameterValue(1001).toDouble(), 1000.0);
    QCOMPARE(panel->findChild<QLineEdit*>(QStringLiteral("hvSourceTypeLineEdit"))->text(),
             QStringLiteral("-1"));
    QVERIFY(panel->findChild<RadioButton*>(QStringLiteral("continousRadioButton"))->isChecked());
    QVERIFY(!panel->findChild<RadioButton*>(QStringLiteral("singleShotRadioButton"))->isChecked());
    QVERIFY(panel->findChild<PushButton*>(QStringLiteral("stopContinousModeButton"))->isVisible());
    auto* unit = panel->findChild<ComboBox*>(QStringLiteral("comboBox_2"));
    QCOMPARE(entries(unit), (QStringList{"kV", "Uo"}));
    QVERIFY(!unit->isEnabled());
    auto* box = panel->findChild<DoubleSpinBox*>(QStringLiteral("voltageControlWidget"));
    QCOMPARE(box->value(), 1.0);
    QCOMPARE(box->decimals(), 0);
}

// The voltage box (kV) cannot leave 1 … 100; each change sets the device's test voltage in V.
void TestHvMockPanels::voltageBoxKeepsItsRange()
{
    Fixture fixture;
    HvSystemDummyExpertWidget* panel = fixture.expertPanel();
    QVERIFY(fixture.show());
    auto* box = panel->findChild<DoubleSpinBox*>(QStringLiteral("voltageControlWidget"));
    // Attached after the panel is built, so voltages set during its construction are not counted.
    QSignalSpy voltages(panel, &HvSystemDummyExpertWidget::testVoltageChanged);
    box->setFocus();

    // The box already stands at its minimum of 1, so a step down changes nothing and must not emit
    // a signal either.
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->value(), 1.0);
    QCOMPARE(voltages.count(), 0);

    // Selecting all first makes the typed digits replace the old text; otherwise they would be
    // added to the 1 already there. The 30 kV entered then arrive at the device as 30000 V.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QStringLiteral("30"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->value(), 30.0);
    QCOMPARE(voltages.last().first().toDouble(), 30000.0);
    QCOMPARE(fixture.device->parameterValue(1001).toDouble(), 30000.0);

    // One notch is 1 kV, so two notches lead from 30 to 32.
    turnWheel(box, 2);
    QCOMPARE(box->value(), 32.0);
    QCOMPARE(fixture.device->parameterValue(1001).toDouble(), 32000.0);

    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QStringLiteral("150"));
    QTest::keyClick(box, Qt::Key_Return);
    // Only the upper limit is checked here, because what the box makes of the refused entry is
    // left open. The 200 notches that follow reach 100 from any value in the range, as 99 steps
    // span it, and the 300 back down reach 1 in the same way.
    QVERIFY(box->value() <= 100.0);
    turnWheel(box, 200);
    QCOMPARE(box->value(), 100.0);
    QCOMPARE(fixture.device->parameterValue(1001).toDouble(), 100000.0);
    turnWheel(box, -300);
    QCOMPARE(box->value(), 1.0);
    QCOMPARE(fixture.device->parameterValue(1001).toDouble(), 1000.0);
}

void TestHvMockPanels::sourceTypeTyped()
{
    Fixture fixture;
    HvSystemDummyExpertWidget* panel = fixture.expertPanel();
    QVERIFY(fixture.show());
    auto* field = panel->findChild<QLineEdit*>(QStringLiteral("hvSourceTypeLineEdit"));
    QSignalSpy types(panel, &HvSystemDummyExpertWidget::hvSourceTypeChanged);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("12"));
    QTest::keyClick(field, Qt::Key_Return);
    // Two digits were typed but one signal came, so the type is passed on when the entry is
    // completed and not with each key.
    QCOMPARE(types.count(), 1);
    QCOMPARE(types.first().first().toInt(), 12);
    QCOMPARE(fixture.device->parameterValue(1006).toInt(), 12);

    // Letters are no valid type: no further signal is sent and the device keeps the 12 entered
    // before.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("abc"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(types.count(), 1);
    QCOMPARE(fixture.device->parameterValue(1006).toInt(), 12);
}

void TestHvMockPanels::singleShotAndContinuous()
{
    Fixture fixture;
    HvSystemDummyExpertWidget* panel = fixture.expertPanel();
    QVERIFY(fixture.show());
    auto* single = panel->findChild<RadioButton*>(QStringLiteral("singleShotRadioButton"));
    auto* continuous = panel->findChild<RadioButton*>(QStringLiteral("continousRadioButton"));
    auto* stop = panel->findChild<PushButton*>(QStringLiteral("stopContinousModeButton"));
    QSignalSpy modes(panel, &HvSystemDummyExpertWidget::singleShotModeChanged);
    QSignalSpy cancels(panel, &HvSystemDummyExpertWidget::cancelContinousMode);
    // The stopped signal is overloaded, so the variant with the int argument has to be named for
    // the spy.
    QSignalSpy stopped(fixture.device.get(), qOverload<int>(&AbstractDevice::stopped));

    // The device was never started here; "Stop" still makes it report stopped, with 0 as the
    // argument.
    QTest::mouseClick(stop, Qt::LeftButton);
    QCOMPARE(cancels.count(), 1);
    // "Stop" stops the device.
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.first().first().toInt(), 0);

    // Choosing one radio button also switches the other off, yet the mode change must be reported
    // just once. The "Stop" button belongs to continuous operation and disappears until that is
    // chosen again.
    QTest::mouseClick(single, Qt::LeftButton);
    QVERIFY(single->isChecked());
    QVERIFY(!stop->isVisible());
    QCOMPARE(modes.count(), 1);
    QCOMPARE(modes.last().first().toBool(), true);

    QTest::mouseClick(continuous, Qt::LeftButton);
    QVERIFY(continuous->isChecked());
    QVERIFY(stop->isVisible());
    QCOMPARE(modes.count(), 2);
    QCOMPARE(modes.last().first().toBool(), false);
}

// "Single shot" makes the next start end by itself; "Continuous" keeps it running.
void TestHvMockPanels::singleShotStartStopsByItself()
{
    Fixture fixture;
    HvSystemDummyExpertWidget* panel = fixture.expertPanel();
    QVERIFY(fixture.show());
    QTest::mouseClick(panel->findChild<RadioButton*>(QStringLiteral("singleShotRadioButton")),
                      Qt::LeftButton);
    // The spy must exist before the start, or an early stop could be missed. Its wait also runs
    // the event loop, without which no timer in the device could fire, and returns as soon as the
    // signal comes; 15 s is only the upper limit.
    QSignalSpy stopped(fixture.device.get(), qOverload<int>(&AbstractDevice::stopped));
    fixture.device->start();
    QVERIFY(stopped.wait(15000));
    QCOMPARE(stopped.first().first().toInt(), 0);
}

QTEST_MAIN(TestHvMockPanels)

#include "tst_hvmockpanels.moc"

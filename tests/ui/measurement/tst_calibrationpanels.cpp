// The calibration side panels: the control panel's state over a run and its buttons, and the
// set-up panel's display units, entries and nominal-charge list.

#include "guitestenvironment.h"

#include "core/globalconfiguration.h"
#include "ui/kit/combobox.h"
#include "ui/kit/label.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/radiobutton.h"
#include "ui/measurement/calibrationcontrolwidget.h"
#include "ui/measurement/calibrationmodewidget.h"

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>

namespace {

// Turns the recorded stateChanged emissions into plain numbers in the order they came, so one
// comparison covers the whole sequence.
QList<int> states(const QSignalSpy& spy)
{
    QList<int> result;
    for (const QList<QVariant>& args : spy)
        result << int(args.at(0).value<ControlState>());
    return result;
}

// Pixels of the button's picture that are clearly green and clearly red, as the style sheet
// draws the start button's frame.
QPair<int, int> greenAndRed(QWidget* button)
{
    // grab() paints the button with its style sheet applied. Checking pixels as well as the
    // property matters because Qt does not restyle a widget just because a dynamic property
    // changed.
    const QImage picture = button->grab().toImage();
    int green = 0;
    int red = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // The margin of 60 keeps grey text and blended edges out: (40, 160, 60) counts as
            // green, (200, 200, 200) and (120, 150, 100) count as neither.
            if (c.green() > c.red() + 60 && c.green() > c.blue() + 60)
                ++green;
            else if (c.red() > c.green() + 60 && c.red() > c.blue() + 60)
                ++red;
        }
    }
    return {green, red};
}

// Enters text as a user would. The old text is selected first so that typing replaces it;
// otherwise "83" would be inserted into the value already shown. Return then commits the entry.
void enter(LineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

// Each test builds its own panel on the stack, so the global configuration is the state the tests
// share, and init() puts it back.
class TestCalibrationPanels : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and again before every data row, so an imperial
    // row cannot change the units of the one after it.
    void init()
    {
        GlobalConfiguration::instance()->setUnitSystem(false);
        GlobalConfiguration::instance()->setLocale(QStringLiteral("en_US"));
    }

    // Both modes go through the same run; the rows differ only in the Save button's text and in
    // the help shown while the button reads Stop.
    void controlPanelOverOneRun_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("saveText");
        QTest::addColumn<QString>("stopHelp");
        QTest::newRow("calibration") << 0 << "Save Calibration"
                                     << "Stop the calibration";
        QTest::newRow("sensitivity") << 1 << "Save Sensitivity"
                                     << "Stop the sensitivity check";
    }

    void controlPanelOverOneRun()
    {
        QFETCH(int, mode);
        QFETCH(QString, saveText);
        QFETCH(QString, stopHelp);
        CalibrationControlWidget panel(mode);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        PushButton* start = panel.ui().startButton;
        PushButton* save = panel.ui().saveButton;
        // The spies start after the panel is shown, so the counts below hold only what the run
        // itself causes.
        QSignalSpy stateSpy(&panel, &CalibrationControlWidget::stateChanged);
        QSignalSpy startSpy(&panel, &CalibrationControlWidget::start);
        QSignalSpy saveSpy(&panel, &CalibrationControlWidget::save);

        QCOMPARE(save->text(), saveText);
        QCOMPARE(start->text(), QStringLiteral("Start"));
        // The property and the frame colour go together: true with green while the panel can
        // start, false with red while it measures.
        QCOMPARE(start->property("hvready").toBool(), true);
        QVERIFY(greenAndRed(start).first > 0);
        QCOMPARE(greenAndRed(start).second, 0);
        QVERIFY(!save->isEnabled());

        QTest::mouseClick(start, Qt::LeftButton);
        QCOMPARE(startSpy.count(), 1);
        // The screen records first; the devices report that they measure afterwards.
        panel.dataChanged();
        QVERIFY(save->isEnabled());
        panel.setIsMeasuring(true);
        QCOMPARE(start->text(), QStringLiteral("Stop"));
        QCOMPARE(start->property("hvready").toBool(), false);
        QCOMPARE(greenAndRed(start).first, 0);
        QVERIFY(greenAndRed(start).second > 0);
        // The help text is checked during the run because it has to describe what the next click
        // does, which is to stop.
        QCOMPARE(start->whatsThis().contains(stopHelp), true);
        QVERIFY(!save->isEnabled());
        // The same value again changes nothing and emits nothing.
        panel.setIsMeasuring(true);
        // The two changes so far are to 2, when there was data to save, and to 1, when measuring
        // began.
        QCOMPARE(stateSpy.count(), 2);

        // A click on Stop emits the same start() signal as a click on Start, hence a count of 2.
        // The button's text and colour are checked only after setIsMeasuring(false).
        QTest::mouseClick(start, Qt::LeftButton);
        QCOMPARE(startSpy.count(), 2);
        panel.setIsMeasuring(false);
        QCOMPARE(start->text(), QStringLiteral("Start"));
        QCOMPARE(start->property("hvready").toBool(), true);
        QVERIFY(greenAndRed(start).first > 0);
        QCOMPARE(greenAndRed(start).second, 0);
        // The data recorded before the stop is still unsaved, so Save becomes available again
        // without another dataChanged().
        QVERIFY(save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(saveSpy.count(), 1);
        panel.dataSaved(2);
        QVERIFY(!save->isEnabled());
        // The whole run in order: 2 with data to save, 1 while measuring, 2 again after the stop,
        // 0 once saved. The clicks on Start and Stop add no entries of their own.
        QCOMPARE(states(stateSpy), (QList<int>{2, 1, 2, 0}));

        panel.setStartButtonEnabled(false);
        QVERIFY(!start->isEnabled());
        QVERIFY(!save->isEnabled());
    }

    // Mode 3 shows half the velocity and mode 2 the length, each with one decimal.
    void shownValue_data()
    {
        QTest::addColumn<bool>("imperial");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        // 166000000 m/s is 166 m/µs, half of which is 83.0. In feet that is 83 × 3.2808399 =
        // 272.31, shown as 272.3 in the next row.
        QTest::newRow("v/2 metric") << false << 3 << 166000000.0 << "83.0"
                                    << "v/2 [m/µs]";
        QTest::newRow("v/2 imperial") << true << 3 << 166000000.0 << "272.3"
                                      << "v/2 [ft/µs]";
        QTest::newRow("length metric") << false << 2 << 100.0 << "100.0"
                                       << "Length [m]";
        QTest::newRow("length imperial") << true << 2 << 100.0 << "328.1"
                                         << "Length [ft]";
        // The en_US locale would normally group the digits as 12,345.7; the panel must leave the
        // comma out.
        QTest::newRow("no group separator") << false << 2 << 12345.67 << "12345.7"
                                            << "Length [m]";
    }

    void shownValue()
    {
        QFETCH(bool, imperial);
        QFETCH(int, mode);
        QFETCH(double, value);
        QFETCH(QString, text);
        QFETCH(QString, label);
        // The unit system is set before the panel is built, so these rows do not test a change of
        // units on an open panel.
        GlobalConfiguration::instance()->setUnitSystem(imperial);
        CalibrationModeWidget panel;
        panel.setCalibrationMode(mode);
        if (mode == 2)
            panel.setLength(value);
        else
            panel.setVelocity(value);
        QCOMPARE(panel.ui().editCalibrationValue->text(), text);
        QCOMPARE(panel.ui().labelCalibrationType->text(), label);
        QCOMPARE(panel.ui().radioLength->isChecked(), mode == 2);
        QCOMPARE(panel.ui().radioVelocity->isChecked(), mode == 3);
    }

    // If setVelocity() wrote to the line edit whatever the mode, the text here would become 83.0
    // under the length label.
    void valueOfTheOtherModeIsKeptButNotShown()
    {
        CalibrationModeWidget panel;
        panel.setCalibrationMode(2);
        panel.setLength(250.0);
        panel.setVelocity(166000000.0);
        QCOMPARE(panel.ui().editCalibrationValue->text(), QStringLiteral("250.0"));
    }

    void aModeChangeShowsTheValueOfTheNewMode()
    {
        // As when the measurement's values come before its mode: the line edit never keeps the
        // length under the v/2 label, where the next entry would turn it into a velocity.
        CalibrationModeWidget panel;
        panel.setCalibrationMode(2);
        panel.setLength(250.0);
        panel.setVelocity(160000000.0);
        // The velocity set while the length was shown must now appear: 160000000 × 5e-7 = 80.0.
        // Had 250.0 stayed in place, Return would have turned it into 250 / 5e-7 = 5e8 m/s.
        panel.setCalibrationMode(3);
        QCOMPARE(panel.ui().editCalibrationValue->text(), QStringLiteral("80.0"));
        QSignalSpy velocities(&panel, &CalibrationModeWidget::velocityChanged);
        QSignalSpy lengths(&panel, &CalibrationModeWidget::lengthChanged);
        // Return without typing commits the value shown, and only as the quantity of the current
        // mode. The spies were made after the mode change, so they see this key press alone.
        QTest::keyClick(panel.ui().editCalibrationValue, Qt::Key_Return);
        QCOMPARE(lengths.count(), 0);
        QCOMPARE(velocities.count(), 1);
        QVERIFY(qAbs(velocities.at(0).at(0).toDouble() - 160000000.0) <= 1.0);
        // Committing the velocity must leave the stored length untouched.
        panel.setCalibrationMode(2);
        QCOMPARE(panel.ui().editCalibrationValue->text(), QStringLiteral("250.0"));
    }

    // The expected values undo the display conversion. An entry of 83 m/µs gives 83 / 5e-7 =
    // 1.66e8 m/s.
    void entriesAreEmittedInMetresAndMetresPerSecond_data()
    {
        QTest::addColumn<bool>("imperial");
        QTest::addColumn<bool>("byLength");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<double>("emitted");
        QTest::newRow("v/2 metric") << false << false << "83" << 166000000.0;
        // The entry has one decimal, so it does not return exactly to 1.66e8: 272.3 ft/µs gives
        // about 1.65994e8 m/s. In the same way 328.1 ft gives about 100.005 m.
        QTest::newRow("v/2 imperial") << true << false << "272.3" << 272.3 / 5e-7 / 3.2808399;
        QTest::newRow("length metric") << false << true << "100.5" << 100.5;
        QTest::newRow("length imperial") << true << true << "328.1" << 328.1 / 3.2808399;
    }

    void entriesAreEmittedInMetresAndMetresPerSecond()
    {
        QFETCH(bool, imperial);
        QFETCH(bool, byLength);
        QFETCH(QString, entry);
        QFETCH(double, emitted);
        GlobalConfiguration::instance()->setUnitSystem(imperial);
        CalibrationModeWidget panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QSignalSpy modeSpy(&panel, &CalibrationModeWidget::calibrationModeChanged);
        // The other radio button is clicked first, so the second click is a real change whichever
        // mode the panel starts in. Clicking a button that is already checked would not switch
        // anything.
        QTest::mouseClick(byLength ? panel.ui().radioVelocity : panel.ui().radioLength,
                          Qt::LeftButton);
        QTest::mouseClick(byLength ? panel.ui().radioLength : panel.ui().radioVelocity,
                          Qt::LeftButton);
        QCOMPARE(panel.calibrationMode(), byLength ? 2 : 3);
        QVERIFY(!modeSpy.isEmpty());
        // These spies come after the mode is chosen, so a value emitted by the switch itself would
        // not be counted as an entry.
        QSignalSpy lengthSpy(&panel, &CalibrationModeWidget::lengthChanged);
        QSignalSpy velocitySpy(&panel, &CalibrationModeWidget::velocityChanged);
        enter(panel.ui().editCalibrationValue, entry);
        QSignalSpy& spy = byLength ? lengthSpy : velocitySpy;
        QCOMPARE(spy.count(), 1);
        QCOMPARE((byLength ? velocitySpy : lengthSpy).count(), 0);
        const double value = spy.at(0).at(0).toDouble();
        // The tolerance is relative because the values differ so much in size: it allows about
        // 0.17 m/s at 1.66e8 m/s and 1e-7 m at 100 m.
        QVERIFY2(qAbs(value - emitted) <= 1e-9 * emitted, qPrintable(QString::number(value)));
    }

    void nominalChargeList()
    {
        CalibrationModeWidget panel;
        ComboBox* combo = panel.ui().chargeComboBox;
        // Ten entries fit steps of 1, 2 and 5 from 100 pC to 100 nC, which also puts 5 nC at index
        // 5 as checked below.
        QCOMPARE(combo->count(), 10);
        QCOMPARE(combo->itemText(0), QStringLiteral("100 pC"));
        QCOMPARE(combo->itemText(9), QStringLiteral("100 nC"));
        QSignalSpy spy(&panel, &CalibrationModeWidget::nominalChargeChanged);

        panel.setNominalCharge(1e-10);
        QCOMPARE(combo->currentText(), QStringLiteral("100 pC"));
        panel.setNominalCharge(5e-9);
        QCOMPARE(combo->currentText(), QStringLiteral("5 nC"));
        QCOMPARE(combo->currentIndex(), 5);
        // Both sides are narrowed to float, so a charge that passed through single precision on
        // its way still matches.
        QCOMPARE(float(spy.last().at(0).toDouble()), float(5e-9));

        // A charge that is not offered leaves the combo without selection and emits nothing.
        const int before = spy.count();
        // 300 pC lies within the range of the list but is not one of its entries, so it must not
        // be rounded to a neighbour.
        panel.setNominalCharge(3e-10);
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(spy.count(), before);
    }
};

// The test class is declared in this source file, so the output of moc has to be included after it
// for its meta-object to be built.
CORVANE_GUI_TEST_MAIN(TestCalibrationPanels)
#include "tst_calibrationpanels.moc"

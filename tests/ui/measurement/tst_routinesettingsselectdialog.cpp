// The question before a test routine: its countdown, which routines can be confirmed, the step
// lines with the voltages the HV sources can deliver, the choice of another routine, and that
// the step lines' arrow is drawn by an installed font.

#include "guifixtures.h"
#include "guitestenvironment.h"

#include "../../devices/fakeplugins/fakedevicecontrol.h"

#include "core/globalconfiguration.h"
#include "devices/manageddevice.h"
#include "devices/testroutine.h"
#include "ui/kit/combobox.h"
#include "ui/measurement/routinesettingsselectdialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using StepList = QList<RoutineSettingsSelectDialog::StepPair>;
using Range = QPair<double, double>;

// The same character that line() spells out in its pattern. arrowGlyphIsDrawn looks for it in the
// label's text and swaps it, so both places have to follow the text the dialog writes.
const QString Arrow = QStringLiteral("\u2B62");
// Both notes are list entries of their own after the step lines and start with a line break.
// Joined with "\r\n" as in the label, a note therefore stands below an empty line.
const QString AdaptedNote =
    QStringLiteral("\r\n\u26A0automatically adapted to the voltage range of the voltage source");
const QString InvalidNote =
    QStringLiteral("\r\n\u26A0invalid step values: the routine cannot be started");

// Builds the expected text by hand, so a change of the dialog's spacing, tabs or arrow shows up as
// a failure. Without a warning the last placeholder becomes empty, but the space before it stays:
// the line then ends in a blank.
QString line(const QString& factor, const QString& count, const QString& voltage, bool warn)
{
    return QStringLiteral("%1 U\u2080   \t\u2B62 %2 \t\u2B62 %3 %4")
        .arg(factor, count, voltage, warn ? QStringLiteral("\u26A0") : QString());
}

// The combo box is filled from stored routines, so a file left by an earlier test would change its
// entries and count.
void removeRoutineFiles()
{
    QDir folder = TestRoutine::routineDirectory();
    for (const QString& entry : folder.entryList({QStringLiteral("*.trt")}, QDir::Files))
        folder.remove(entry);
}

// Runs the dialog's modal question; whileOpen runs inside it, and whatever it leaves open is
// answered with No.
int runDialog(RoutineSettingsSelectDialog& dialog, const QList<ManagedDevice*>& sources,
              double operationVoltage, OperationMode mode, unsigned int timeoutSec,
              const std::function<void()>& whileOpen)
{
    // exec() blocks, so the check is queued beforehand and runs inside the dialog's own event
    // loop. A failing QVERIFY or QCOMPARE in whileOpen returns only from that lambda. The failure
    // is recorded, the dialog is still closed below, and the calling test goes on after runDialog.
    QTimer::singleShot(0, &dialog, [&dialog, whileOpen] {
        if (QTest::qWaitForWindowExposed(&dialog))
            whileOpen();
        // A click on "Yes" has already hidden the dialog, so its Accepted result is not
        // overwritten. In the other cases this ends exec(), which would otherwise keep the test
        // waiting.
        if (dialog.isVisible())
            dialog.reject();
    });
    return dialog.exec(sources, operationVoltage, mode, timeoutSec);
}

} // namespace

// The tests set a default routine in the global configuration, open the dialog through runDialog
// and look at its widgets while it is modal. Only stepLines calls the text function directly,
// without a window. Default routine, routine files and fake sources outlive a single test, which
// is why init() resets the first two and sourcesWithRanges() sets the ranges anew.
class TestRoutineSettingsSelectDialog : public QObject
{
    Q_OBJECT

private:
    // Fake HV sources made once; each test sets the voltage ranges it needs.
    QList<GuiTest::FakeDevice> m_sources;

    // Gives the first sources the listed peak voltage ranges, in volts, and returns just those. An
    // empty list stands for a test without a source. Ranges beyond the number of sources made in
    // initTestCase are dropped silently, so a row with three ranges needs a third source there.
    QList<ManagedDevice*> sourcesWithRanges(const QList<Range>& ranges)
    {
        QList<ManagedDevice*> devices;
        for (int i = 0; i < ranges.size() && i < m_sources.size(); ++i) {
            m_sources.at(i).control->setTestVoltageRange(ranges.at(i).first, ranges.at(i).second);
            devices.append(m_sources.at(i).managed);
        }
        return devices;
    }

private slots:
    void initTestCase()
    {
        // Two sources are enough because the data row with the most ranges has two.
        for (int i = 0; i < 2; ++i) {
            const GuiTest::FakeDevice source =
                GuiTest::addFakeDevice(QStringLiteral("fakehv"), QStringLiteral("HV %1").arg(i + 1),
                                       QStringLiteral("HV-%1").arg(i + 1));
            // sourcesWithRanges uses both pointers without checking them again.
            QVERIFY(source.managed && source.control);
            m_sources.append(source);
        }
    }

    // Runs before every test function and every data row, so a routine saved or picked as default
    // in one of them is not seen by the next.
    void init()
    {
        removeRoutineFiles();
        GlobalConfiguration::instance()->setTestRoutine(TestRoutine());
    }

    void cleanupTestCase() { removeRoutineFiles(); }

    // A step is given as count first, factor second, while line() takes the factor first. Factor
    // times u0 is a peak voltage; the text shows it divided by the square root of two. Limits
    // apply to the peak: with 30000 V as the upper end, no more than 30000 / 1.414 = 21.2 kV rms
    // is shown.
    void stepLines_data()
    {
        QTest::addColumn<StepList>("steps");
        QTest::addColumn<QList<Range>>("ranges");
        QTest::addColumn<double>("u0");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("lines");
        const double inf = std::numeric_limits<double>::infinity();

        // 1.5 * 10000 V = 15000 V peak, which is 10.6 kV rms and below the limit of 30000 V.
        QTest::newRow("within range")
            << StepList{{3, 1.5}} << QList<Range>{{0.0, 30000.0}} << 10000.0 << 0
            << QStringList{line("1.50", "3 shots", "10.6 kV rms", false)};
        // The second step asks for 40000 V peak and is cut to 30000 V. The first keeps its voltage
        // and gets no warning sign: adapting is decided step by step, the note follows after all
        // steps.
        QTest::newRow("above range")
            << StepList{{1, 1.5}, {1, 4.0}} << QList<Range>{{0.0, 30000.0}} << 10000.0 << 0
            << QStringList{line("1.50", "1 shot", "10.6 kV rms", false),
                           line("4.00", "1 shot", "21.2 kV rms", true), AdaptedNote};
        // 4.0 * 20000 V = 80000 V peak is cut to 62000 V, which is 43.8 kV rms.
        QTest::newRow("larger source")
            << StepList{{2, 1.0}, {2, 4.0}} << QList<Range>{{0.0, 62000.0}} << 20000.0 << 1
            << QStringList{line("1.00", "2 shots", "14.1 kV rms", false),
                           line("4.00", "2 shots", "43.8 kV rms", true), AdaptedNote};
        // The lower end limits too: 0.1 * 10000 V = 1000 V peak is raised to 5000 V, shown as 3.5
        // kV rms.
        QTest::newRow("below range")
            << StepList{{1, 0.1}} << QList<Range>{{5000.0, 30000.0}} << 10000.0 << 0
            << QStringList{line("0.10", "1 shot", "3.5 kV rms", true), AdaptedNote};
        // 28000 V peak would suit the first source but not the second. The step has to fit both,
        // so the range is 2000 V to 25000 V and the step is cut to 25000 V, or 17.7 kV rms.
        QTest::newRow("common range of two sources")
            << StepList{{1, 2.8}} << QList<Range>{{0.0, 30000.0}, {2000.0, 25000.0}} << 10000.0 << 0
            << QStringList{line("2.80", "1 shot", "17.7 kV rms", true), AdaptedNote};
        // 40000 V peak stays as it is, 28.3 kV rms, without warning or note.
        QTest::newRow("no source limits nothing")
            << StepList{{1, 4.0}} << QList<Range>{} << 10000.0 << 0
            << QStringList{line("4.00", "1 shot", "28.3 kV rms", false)};
        QTest::newRow("periods in slope mode")
            << StepList{{2, 1.0}, {1, 1.0}} << QList<Range>{{0.0, 62000.0}} << 10000.0 << 2
            << QStringList{line("1.00", "2 periods", "7.1 kV rms", false),
                           line("1.00", "1 period", "7.1 kV rms", false)};
        // A count of zero is valid and brings no warning. The plural is used only above one, hence
        // "0 period" here and "-2 period" further down.
        QTest::newRow("periods in sine mode")
            << StepList{{0, 1.0}} << QList<Range>{{0.0, 62000.0}} << 10000.0 << 3
            << QStringList{line("1.00", "0 period", "7.1 kV rms", false)};
        QTest::newRow("shots in DAC withstand mode")
            << StepList{{5, 1.0}} << QList<Range>{{0.0, 62000.0}} << 10000.0 << 9
            << QStringList{line("1.00", "5 shots", "7.1 kV rms", false)};
        QTest::newRow("no steps") << StepList{} << QList<Range>{{0.0, 30000.0}} << 10000.0 << 0
                                  << QStringList{};

        // Values no source may be driven with get no voltage and stop the routine.
        QTest::newRow("negative factor")
            << StepList{{1, 1.0}, {1, -1.5}} << QList<Range>{{0.0, 30000.0}} << 10000.0 << 0
            << QStringList{line("1.00", "1 shot", "7.1 kV rms", false),
                           line("-1.50", "1 shot", "-", true), InvalidNote};
        // Infinity is not treated as a voltage above the range: it is refused, not cut to 30000 V
        // like the factor 4.0 above.
        QTest::newRow("infinite factor")
            << StepList{{1, inf}} << QList<Range>{{0.0, 30000.0}} << 10000.0 << 0
            << QStringList{line("inf", "1 shot", "-", true), InvalidNote};
        QTest::newRow("not a number")
            << StepList{{1, std::nan("")}} << QList<Range>{{0.0, 30000.0}} << 10000.0 << 0
            << QStringList{line("nan", "1 shot", "-", true), InvalidNote};
        QTest::newRow("negative count")
            << StepList{{-2, 1.0}} << QList<Range>{{0.0, 30000.0}} << 10000.0 << 2
            << QStringList{line("1.00", "-2 period", "-", true), InvalidNote};
        // Both notes can appear together, the one on adapting first. A step that is refused does
        // not keep the others from getting their voltage.
        QTest::newRow("clamped and invalid")
            << StepList{{1, 4.0}, {1, -1.0}} << QList<Range>{{0.0, 30000.0}} << 10000.0 << 0
            << QStringList{line("4.00", "1 shot", "21.2 kV rms", true),
                           line("-1.00", "1 shot", "-", true), AdaptedNote, InvalidNote};
    }

    void stepLines()
    {
        QFETCH(StepList, steps);
        QFETCH(QList<Range>, ranges);
        QFETCH(double, u0);
        QFETCH(int, mode);
        QFETCH(QStringList, lines);
        const QList<ManagedDevice*> sources = sourcesWithRanges(ranges);
        QCOMPARE(RoutineSettingsSelectDialog::stepLines(steps, sources, u0, OperationMode(mode)),
                 lines);
    }

    // Runs a countdown of ten seconds and records each change of the button's text with its time,
    // so that the order, the pace and the disabled state can be checked after the dialog has
    // closed.
    void countdownEnablesYes()
    {
        GlobalConfiguration::instance()->setTestRoutine(
            TestRoutine(QStringLiteral("Three steps"),
                        {TestRoutineStep(1.0, 1, 1, 1), TestRoutineStep(1.5, 2, 2, 2),
                         TestRoutineStep(2.0, 3, 3, 3)}));
        RoutineSettingsSelectDialog dialog;
        QPushButton* yes = dialog.ui().yesButton;
        QStringList texts;
        QList<qint64> times;
        bool enabledEarly = false;
        const int result = runDialog(
            dialog, sourcesWithRanges({{0.0, 62000.0}}), 10000.0, OperationModeDacPos, 10, [&] {
                // Starts only when the window is exposed, so the part of the countdown that passed
                // before is not measured.
                QElapsedTimer clock;
                clock.start();
                QCOMPARE(yes->text(), QString("10"));
                texts << yes->text();
                times << 0;
                // Every text the button shows, with when it came; bounded by the
                // countdown and a generous margin for a busy machine.
                while (texts.last() != QStringLiteral("Yes") && clock.elapsed() < 40000) {
                    // Keeps the event loop running so that the dialog can count down. Looking
                    // every 20 ms is far shorter than a one-second tick, so a text is not normally
                    // missed.
                    QTest::qWait(20);
                    if (yes->text() != texts.last()) {
                        texts << yes->text();
                        times << clock.elapsed();
                    }
                    if (yes->text() != QStringLiteral("Yes") && yes->isEnabled())
                        enabledEarly = true;
                }
                QVERIFY(yes->isEnabled());
                QTest::mouseClick(yes, Qt::LeftButton);
            });
        // Has to come before the checks of the lists. If the lambda gave up early, the dialog was
        // rejected and the test ends here, before times.last() is called on a list that may be
        // empty.
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(texts, QStringList({"10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "Yes"}));
        QVERIFY(!enabledEarly);
        // One-second ticks: a busy machine may show a tick late, never ten of them early.
        for (int i = 1; i < times.size(); ++i)
            QVERIFY2(times.at(i) - times.at(i - 1) >= 500, qPrintable(QString::number(i)));
        // Ten ticks take ten seconds; 1.5 seconds are left for what passed before the clock
        // started.
        QVERIFY2(times.last() >= 8500, qPrintable(QString::number(times.last())));
        QCOMPARE(dialog.testRoutine().name(), QString("Three steps"));
    }

    // Without countdown "Yes" is there at once, but only for a routine that can run.
    void confirmableRoutines_data()
    {
        QTest::addColumn<QString>("name");
        // Each inner list holds the voltage factor and then the counts for DAC, VLF and SLOPE, in
        // the order in which they are written to the configuration below.
        QTest::addColumn<QList<QList<double>>>("steps");
        QTest::addColumn<bool>("yes");
        QTest::newRow("valid") << "Routine" << QList<QList<double>>{{1.0, 2, 2, 2}} << true;
        QTest::newRow("no steps") << "Routine" << QList<QList<double>>{} << false;
        QTest::newRow("no name") << "" << QList<QList<double>>{{1.0, 2, 2, 2}} << false;
        QTest::newRow("negative factor")
            << "Routine" << QList<QList<double>>{{1.0, 2, 2, 2}, {-1.5, 2, 2, 2}} << false;
        QTest::newRow("negative count in the mode's column")
            << "Routine" << QList<QList<double>>{{1.0, -3, 2, 2}} << false;
        // The dialog is opened in a DAC mode, so only the DAC count of 2 matters; the negative VLF
        // and SLOPE counts must not block the routine.
        QTest::newRow("negative count of another mode")
            << "Routine" << QList<QList<double>>{{1.0, 2, -3, -3}} << true;
    }

    void confirmableRoutines()
    {
        QFETCH(QString, name);
        QFETCH(QList<QList<double>>, steps);
        QFETCH(bool, yes);
        // The default routine as the configuration file holds it: it is read without the checks
        // that routine files pass.
        GlobalConfiguration* configuration = GlobalConfiguration::instance();
        configuration->setTestRoutine(TestRoutine());
        configuration->setValue(QStringLiteral("TestRoutines/Name"), name);
        for (int i = 0; i < steps.size(); ++i) {
            const QString step = QStringLiteral("TestRoutines/Step%1/").arg(i);
            configuration->setValue(step + "Voltage", steps.at(i).at(0));
            configuration->setValue(step + "DAC", int(steps.at(i).at(1)));
            configuration->setValue(step + "VLF", int(steps.at(i).at(2)));
            configuration->setValue(step + "SLOPE", int(steps.at(i).at(3)));
        }
        // Makes sure that the bad values really arrived as steps. Had they been dropped on
        // reading, "Yes" would be disabled for lack of steps and the rows would prove nothing.
        QCOMPARE(GlobalConfiguration::instance()->testRoutine().stepCount(), steps.size());

        RoutineSettingsSelectDialog dialog;
        QPushButton* yesButton = dialog.ui().yesButton;
        // Starts with the wrong answer, so the comparison fails if the lambda never runs.
        bool enabled = !yes;
        QString text;
        const int result = runDialog(dialog, sourcesWithRanges({{0.0, 62000.0}}), 10000.0,
                                     OperationModeDacPos, 0, [&] {
                                         // Read before the click, which closes the dialog when the
                                         // routine can run.
                                         enabled = yesButton->isEnabled();
                                         text = yesButton->text();
                                         // A click on a disabled "Yes" answers nothing.
                                         QTest::mouseClick(yesButton, Qt::LeftButton);
                                     });
        QCOMPARE(text, QString("Yes"));
        QCOMPARE(enabled, yes);
        QCOMPARE(result, int(yes ? QDialog::Accepted : QDialog::Rejected));
        // Running the countdown out gives no other answer.
        dialog.onTimeout();
        // For a routine that cannot run, the end of the countdown must not enable the button.
        QCOMPARE(yesButton->isEnabled(), enabled);
    }

    void pickAnotherRoutineDuringCountdown()
    {
        TestRoutine first(QStringLiteral("Alpha"), {TestRoutineStep(1.0, 1, 1, 1)});
        TestRoutine second(QStringLiteral("Beta"),
                           {TestRoutineStep(0.5, 4, 4, 4), TestRoutineStep(2.5, 4, 4, 4)});
        // The combo box offers stored routines, so both are saved before the dialog opens.
        QVERIFY(first.save());
        QVERIFY(second.save());
        GlobalConfiguration::instance()->setTestRoutine(first);

        RoutineSettingsSelectDialog dialog;
        const auto& ui = dialog.ui();
        QString stepsBefore;
        QString stepsAfter;
        bool yesDuringCountdown = true;
        const int result = runDialog(
            dialog, sourcesWithRanges({{0.0, 62000.0}}), 10000.0, OperationModeDacPos, 3, [&] {
                QCOMPARE(ui.comboBoxTestRoutineSelect->count(), 2);
                QCOMPARE(ui.comboBoxTestRoutineSelect->currentText(), QString("Alpha"));
                QCOMPARE(ui.modeLabel->text(), QString("DAC+"));
                stepsBefore = ui.stepsLabel->text();
                // The new step lines are read right after this call, without waiting: the label
                // has to follow the selection at once, while the countdown is still running.
                ui.comboBoxTestRoutineSelect->setCurrentIndex(
                    ui.comboBoxTestRoutineSelect->findText(QStringLiteral("Beta")));
                stepsAfter = ui.stepsLabel->text();
                yesDuringCountdown = ui.yesButton->isEnabled();
                QTRY_VERIFY_WITH_TIMEOUT(ui.yesButton->isEnabled(), 20000);
                QCOMPARE(ui.yesButton->text(), QString("Yes"));
                QTest::mouseClick(ui.yesButton, Qt::LeftButton);
            });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(stepsBefore, line("1.00", "1 shot", "7.1 kV rms", false));
        // 0.5 * 10000 V peak is 3.5 kV rms and 2.5 * 10000 V is 17.7 kV rms, both below 62000 V.
        // The label joins the lines with "\r\n".
        QCOMPARE(stepsAfter, QStringList({line("0.50", "4 shots", "3.5 kV rms", false),
                                          line("2.50", "4 shots", "17.7 kV rms", false)})
                                 .join("\r\n"));
        QVERIFY(!yesDuringCountdown);
        QCOMPARE(dialog.testRoutine().name(), QString("Beta"));
        // The pick is the new default, pre-selected next time.
        QCOMPARE(GlobalConfiguration::instance()->testRoutine().name(), QString("Beta"));
        QString preselected;
        // The same dialog is opened a second time. Nothing in the lambda answers it, so runDialog
        // rejects it; only the selection is of interest.
        runDialog(dialog, {}, 10000.0, OperationModeDacPos, 0,
                  [&] { preselected = ui.comboBoxTestRoutineSelect->currentText(); });
        QCOMPARE(preselected, QString("Beta"));
    }

    // A default that is no routine file any more is still shown and can run; the combo then
    // shows no routine.
    void defaultRoutineWithoutFile()
    {
        // With one stored routine the combo box has an entry it could wrongly select; with an
        // empty one, the index -1 would say little.
        QVERIFY(TestRoutine(QStringLiteral("Stored"), {TestRoutineStep(1.0, 1, 1, 1)}).save());
        GlobalConfiguration::instance()->setTestRoutine(
            TestRoutine(QStringLiteral("Gone"), {TestRoutineStep(1.2, 2, 2, 2)}));
        RoutineSettingsSelectDialog dialog;
        const auto& ui = dialog.ui();
        int index = 0;
        QString steps;
        const int result = runDialog(dialog, {}, 10000.0, OperationModeDacPos, 0, [&] {
            index = ui.comboBoxTestRoutineSelect->currentIndex();
            steps = ui.stepsLabel->text();
            QTest::mouseClick(ui.yesButton, Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(index, -1);
        QCOMPARE(steps, line("1.20", "2 shots", "8.5 kV rms", false));
        QCOMPARE(dialog.testRoutine().name(), QString("Gone"));
    }

    // The arrow of the step lines comes from an installed font: the label's picture of a step
    // line differs from the same line with a character that no font has, which is drawn as
    // the font's replacement box.
    void arrowGlyphIsDrawn()
    {
        GlobalConfiguration::instance()->setTestRoutine(
            TestRoutine(QStringLiteral("Routine"), {TestRoutineStep(1.5, 3, 3, 3)}));
        RoutineSettingsSelectDialog dialog;
        QLabel* label = dialog.ui().stepsLabel;
        QImage withArrow;
        QImage withMissing;
        QImage withOtherMissing;
        runDialog(dialog, sourcesWithRanges({{0.0, 30000.0}}), 10000.0, OperationModeDacPos, 0,
                  [&] {
                      const QString text = label->text();
                      QVERIFY(text.contains(Arrow));
                      withArrow = label->grab().toImage();
                      // Works on a copy because replace() changes the string in place and the
                      // original text is needed again for the second swap. U+0378 and U+0379 are
                      // unassigned code points.
                      label->setText(QString(text).replace(Arrow, QStringLiteral("\u0378")));
                      withMissing = label->grab().toImage();
                      label->setText(QString(text).replace(Arrow, QStringLiteral("\u0379")));
                      withOtherMissing = label->grab().toImage();
                  });
        // The images stay null if the lambda did not run or stopped at its check for the arrow.
        QVERIFY(!withArrow.isNull());
        // Two characters without glyph look alike: the comparison below sees boxes.
        QCOMPARE(withMissing, withOtherMissing);
        // Rests on the comparison before it: since two missing characters give the same picture, a
        // different picture here means that the arrow was not drawn as such a box.
        QVERIFY(withArrow != withMissing);
    }
};

// The moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
CORVANE_GUI_TEST_MAIN(TestRoutineSettingsSelectDialog)

#include "tst_routinesettingsselectdialog.moc"

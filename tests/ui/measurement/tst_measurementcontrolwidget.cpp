// The measuring screen's start/stop and save panel, driven through its buttons: the PDEV button
// in each operation mode, the start buttons with and without test routines, the notices and page
// changes after a save, auto save and the pinpointing layout.

#include "guifixtures.h"
#include "guitestenvironment.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/measurementmanager.h"
#include "devices/measurementtestroutine.h"
#include "devices/task.h"
#include "devices/testroutine.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/lefttoolbutton.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/resizablestackedwidget.h"
#include "ui/kit/righttoolbutton.h"
#include "ui/kit/tableview.h"
#include "ui/measurement/measurementcontrolwidget.h"
#include "viewmodels/measuringviewmodel.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <memory>

namespace {

// These tests drive a real panel with mouse clicks, direct slot calls and view model signals
// emitted by hand, then check texts, properties, pages and outgoing signals. A Panel object ties
// the view model, the routine and the widget together and records what they emit. The operation
// mode lives in the global measurement manager, and the auto save choice and routine files outlive
// a panel, so init() resets them before every test and data row. Tests that depend on routine
// files or a stored choice write them first and make the Panel afterwards.
constexpr int Timeout = 5000;

// The panel with its view model and routine, as the measuring screen makes them.
struct Panel
{
    // Members are initialised in the order of their declaration, not of this list: the routine
    // needs the view model's pointer and the widget needs both, so the three declarations below
    // must keep their order. The lambdas capture this, so a Panel has to stay where it was built;
    // its unique_ptr members and its own destructor rule out copies and moves.
    Panel()
        : viewModel(new MeasuringViewModel)
        , routine(new MeasurementTestRoutine(viewModel.get()))
        , widget(new MeasurementControlWidget(viewModel.get(), routine.get()))
    {
        // Signals of the panel and of the view model it forwards to, in the order they came.
        QObject::connect(
            widget.get(), &MeasurementControlWidget::prepareExtinctionVoltage, [this](bool cursor) {
                journal << QStringLiteral("prepare(%1)").arg(cursor ? "true" : "false");
            });
        QObject::connect(widget.get(), &MeasurementControlWidget::saveDataRequested,
                         [this](int kind) { journal << QStringLiteral("save(%1)").arg(kind); });
        QObject::connect(
            widget.get(), &MeasurementControlWidget::setMeasurementAsVwd,
            [this](bool vwd) { journal << QStringLiteral("vwd(%1)").arg(vwd ? "true" : "false"); });
        QObject::connect(viewModel.get(), &MeasuringViewModel::measurementSaveRequested,
                         [this](int kind) { forwarded << kind; });
        widget->resize(300, 360);
        widget->show();
    }
    // Tears down the users before what they point to: widget, routine, view model. Doing it in the
    // body also keeps journal and forwarded alive meanwhile. Left to the implicit order, the two
    // lists would go first, and a signal emitted during teardown would append to a destroyed list.
    ~Panel()
    {
        widget.reset();
        routine.reset();
        viewModel.reset();
    }

    const MeasurementControlWidget::Ui& ui() const { return widget->ui(); }
    // Press and release are delivered synchronously, so callers can check the outcome on the next
    // line without waiting. A disabled button ignores them, which is why tests enable the save
    // buttons before clicking them.
    void click(QAbstractButton* button) const { QTest::mouseClick(button, Qt::LeftButton); }

    std::unique_ptr<MeasuringViewModel> viewModel;
    std::unique_ptr<MeasurementTestRoutine> routine;
    std::unique_ptr<MeasurementControlWidget> widget;
    // One list for three signals keeps their relative order, so a comparison with {"vwd(true)",
    // "save(7)"} also fails when the save comes first.
    QStringList journal;
    // Filled from the view model's signal, not the panel's, so it shows that a save request got
    // past the panel.
    QList<int> forwarded;
};

// Reads the mode from the shared manager instead of the panel's view model, so a check on it
// proves that a click or signal reached the manager.
int managerMode()
{
    return CoreContext::instance()->measurementManager()->operationMode();
}

bool saveButtonsEnabled(const MeasurementControlWidget::Ui& ui)
{
    return ui.saveMeasurementButton->isEnabled() && ui.saveNoiseButton->isEnabled() &&
           ui.savePDEVButton->isEnabled() && ui.savePDIVButton->isEnabled() &&
           ui.saveVWDButton->isEnabled();
}

// Not the negation of saveButtonsEnabled(): with some of the five buttons on and others off both
// functions return false, so a half-done switch fails whichever one a test uses.
bool saveButtonsDisabled(const MeasurementControlWidget::Ui& ui)
{
    return !ui.saveMeasurementButton->isEnabled() && !ui.saveNoiseButton->isEnabled() &&
           !ui.savePDEVButton->isEnabled() && !ui.savePDIVButton->isEnabled() &&
           !ui.saveVWDButton->isEnabled();
}

// Gives 1 when the widget shares its row of the control page with another column and 2 when it
// fills both. The widget must be an item of that grid layout itself, because indexOf() gives -1
// for one it does not find.
int columnSpanOf(const MeasurementControlWidget::Ui& ui, QWidget* widget)
{
    const int index = ui.controlPageLayout->indexOf(widget);
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    ui.controlPageLayout->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return columnSpan;
}

// Deletes only the *.trt files directly in the routine folder. A leftover file would make a later
// panel offer the routine button, so this runs before every test and once more at the end.
void removeRoutineFiles()
{
    QDir folder = TestRoutine::routineDirectory();
    for (const QString& entry : folder.entryList({QStringLiteral("*.trt")}, QDir::Files))
        folder.remove(entry);
}

// Saves a routine of two steps under the given name. A failing QVERIFY here returns from this
// helper only: the test is marked failed, but its caller carries on.
void writeRoutineFile(const QString& name)
{
    TestRoutine routine(name, {TestRoutineStep(1.0, 2, 2, 2), TestRoutineStep(1.5, 2, 2, 2)});
    QVERIFY(routine.save());
}

} // namespace

class TestMeasurementControlWidget : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        GlobalConfiguration* configuration = GlobalConfiguration::instance();
        configuration->setDefaultsValue(QStringLiteral("autoSave"), false);
        configuration->setTestRoutinesEnabled(false);
        // A panel takes over the mode the manager already has when it is made, so the mode of the
        // previous row would otherwise leak into the next panel.
        CoreContext::instance()->measurementManager()->setOperationMode(OperationModeUndefined);
        removeRoutineFiles();
    }

    // Direct modes save the PDEV with one press; the others first place the extinction cursor
    // and save with the second press.
    void pdevButtonInEachMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("direct");
        const QList<int> direct{2, 3, 5, 6, 7};
        // Mode 3 is in the direct list and expects one press, mode 8 is not and expects two. Mode
        // 4 has no row; it turns the panel to the disturbance level page.
        for (int mode : {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11})
            QTest::addRow("mode %d", mode) << mode << direct.contains(mode);
    }

    void pdevButtonInEachMode()
    {
        QFETCH(int, mode);
        QFETCH(bool, direct);
        Panel panel;
        const auto& ui = panel.ui();
        panel.viewModel->setOperationMode(mode);
        // Stands in for arriving data: no device runs here, and this signal is what enables the
        // save buttons that the clicks below need.
        emit panel.viewModel->measuringStarted();
        QVERIFY(saveButtonsEnabled(ui));
        QVERIFY(ui.savePDEVButton->isVisible());
        QCOMPARE(ui.savePDEVButton->text(), direct ? QString("Save PDEV") : QString("Set PDEV"));
        QCOMPARE(ui.savePDEVButton->property("type").toString(),
                 direct ? QString("savePdev") : QString("setPdev"));

        panel.click(ui.savePDEVButton);
        if (direct) {
            // One press does both steps, and the preparation has to come before the save. Kind 5
            // is the one announced as "Extinction voltage saved".
            QCOMPARE(panel.journal, QStringList({"prepare(false)", "save(5)"}));
            QCOMPARE(panel.forwarded, QList<int>{5});
            return;
        }
        // The first press only arms the button: the cursor is asked for and no save is requested
        // yet, while the text and type change to those of a saving button.
        QCOMPARE(panel.journal, QStringList{"prepare(true)"});
        QCOMPARE(ui.savePDEVButton->text(), QString("Save PDEV"));
        QCOMPARE(ui.savePDEVButton->property("type").toString(), QString("savePdev"));
        QVERIFY(ui.savePDEVButton->isChecked());
        // Auto save is locked while the button is armed; newMeasurementResetsArmedPdev checks that
        // it is released again.
        QVERIFY(!ui.autoSaveCheckBox->isEnabled());
        QVERIFY(panel.forwarded.isEmpty());

        panel.click(ui.savePDEVButton);
        // The journal still holds the first press, so this shows that the second press adds a save
        // and no further prepare.
        QCOMPARE(panel.journal, QStringList({"prepare(true)", "save(5)"}));
        QCOMPARE(panel.forwarded, QList<int>{5});
    }

    // A new current measurement disarms the PDEV button and gives auto save back.
    void newMeasurementResetsArmedPdev_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::newRow("cursor mode") << 0 << "Set PDEV";
        QTest::newRow("direct mode") << 3 << "Save PDEV";
    }

    void newMeasurementResetsArmedPdev()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        Panel panel;
        const auto& ui = panel.ui();
        panel.viewModel->setOperationMode(mode);
        emit panel.viewModel->measuringStarted();
        panel.click(ui.savePDEVButton);
        // Holds in both rows for different reasons: in mode 0 the press armed the button, in mode
        // 3 it already saved. Either way the box stays locked until the next measurement.
        QVERIFY(!ui.autoSaveCheckBox->isEnabled());

        panel.widget->onMeasurementChanged();
        // The text goes back to what the mode asks for: an armed "Save PDEV" in mode 0 becomes
        // "Set PDEV", while mode 3 keeps "Save PDEV".
        QCOMPARE(ui.savePDEVButton->text(), text);
        QVERIFY(!ui.savePDEVButton->isChecked());
        QVERIFY(ui.autoSaveCheckBox->isEnabled());
        QVERIFY(saveButtonsDisabled(ui));

        // Armed no more: the next data's first press starts over.
        emit panel.viewModel->measuringStarted();
        // Without this, first() below would return the entry left by the press before the reset
        // and the check would prove nothing.
        panel.journal.clear();
        panel.click(ui.savePDEVButton);
        // Only the first entry is compared because a direct mode journals two, prepare(false) and
        // save(5), for one press.
        QCOMPARE(panel.journal.first(),
                 mode == 0 ? QString("prepare(true)") : QString("prepare(false)"));
    }

    void startButtons_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("routineFiles");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("pinpointing");
        QTest::addColumn<QString>("startText");
        QTest::addColumn<bool>("routineButton");

        QTest::newRow("routine offered in DAC+")
            << true << 1 << 0 << false << "Start\nmeasurement" << true;
        QTest::newRow("routine offered in Sinus AC")
            << true << 2 << 6 << false << "Start\nmeasurement" << true;
        // From here on a row differs from the first one in a single condition: the mode, the
        // number of files, the switch or pinpointing. Each of them alone is enough to take the
        // routine button away and shorten the start text.
        QTest::newRow("withstand mode") << true << 1 << 5 << false << "Start" << false;
        QTest::newRow("disturbance level") << true << 1 << 4 << false << "Start" << false;
        QTest::newRow("no routine file") << true << 0 << 0 << false << "Start" << false;
        QTest::newRow("routines switched off") << false << 1 << 0 << false << "Start" << false;
        QTest::newRow("pinpointing") << true << 1 << 0 << true << "Start" << false;
    }

    void startButtons()
    {
        QFETCH(bool, enabled);
        QFETCH(int, routineFiles);
        QFETCH(int, mode);
        QFETCH(bool, pinpointing);
        QFETCH(QString, startText);
        QFETCH(bool, routineButton);
        GlobalConfiguration::instance()->setTestRoutinesEnabled(enabled);
        // The files have to be there before the panel is made below; with a count of 0 the loop
        // writes none, which is the "no routine file" case.
        for (int file = 0; file < routineFiles; ++file)
            writeRoutineFile(QStringLiteral("Routine %1").arg(file));

        Panel panel;
        const auto& ui = panel.ui();
        panel.viewModel->setPinpointing(pinpointing);
        panel.viewModel->setOperationMode(mode);
        QCOMPARE(ui.startButton->text(), startText);
        QCOMPARE(ui.startButton->property("hvready").toBool(), true);
        QCOMPARE(ui.startRoutineButton->isVisible(), routineButton);
        // Beside the routine button the start button takes one column; without it the start button
        // spreads over both, leaving no gap.
        QCOMPARE(columnSpanOf(ui, ui.startButton), routineButton ? 1 : 2);
        if (routineButton)
            QCOMPARE(ui.startRoutineButton->text(), QString("Start\nroutine"));
    }

    // The routine button starts a routine; meanwhile the start button stops it.
    void routineRunsAndStops()
    {
        GlobalConfiguration::instance()->setTestRoutinesEnabled(true);
        writeRoutineFile(QStringLiteral("Routine A"));
        GlobalConfiguration::instance()->setDefaultsValue(QStringLiteral("autoSave"), false);
        Panel panel;
        const auto& ui = panel.ui();
        panel.viewModel->setOperationMode(0);
        QSignalSpy starts(panel.widget.get(), &MeasurementControlWidget::startMeasurement);
        QVERIFY(!ui.autoSaveCheckBox->isChecked());

        panel.click(ui.startRoutineButton);
        // State 1 is a running routine and 0 none. Starting a routine also sends the ordinary
        // startMeasurement signal, and exactly once.
        QCOMPARE(panel.viewModel->routineState(), 1);
        QCOMPARE(starts.count(), 1);
        QCOMPARE(ui.startButton->text(), QString("Stop\nroutine"));
        // The property is true while a press would start and false while it would stop, so it has
        // to change together with the text.
        QCOMPARE(ui.startButton->property("hvready").toBool(), false);
        QVERIFY(!ui.startRoutineButton->isVisible());
        QCOMPARE(columnSpanOf(ui, ui.startButton), 2);
        // The box shows a tick during a routine although the stored choice is off, and
        // isAutoSaveActive() still answers false. The tick therefore must not be taken for the
        // operator's setting.
        QVERIFY(ui.autoSaveCheckBox->isChecked());
        QVERIFY(!panel.widget->isAutoSaveActive());

        // Toggling during the routine leaves the stored choice alone.
        panel.click(ui.autoSaveCheckBox);
        QCOMPARE(GlobalConfiguration::instance()->defaultsValue("autoSave").toBool(), false);

        // The same button now ends the routine. Text, property, routine button and the stored auto
        // save choice must all come back, or the next start would begin from the routine's
        // display.
        panel.click(ui.startButton);
        QCOMPARE(panel.viewModel->routineState(), 0);
        QCOMPARE(ui.startButton->text(), QString("Start\nmeasurement"));
        QCOMPARE(ui.startButton->property("hvready").toBool(), true);
        QVERIFY(ui.startRoutineButton->isVisible());
        QVERIFY(!ui.autoSaveCheckBox->isChecked());
    }

    void startButtonWhileMeasuring()
    {
        Panel panel;
        const auto& ui = panel.ui();
        panel.viewModel->setOperationMode(0);
        emit panel.viewModel->measuringStarted();
        emit panel.viewModel->isMeasuringChanged(true);
        QCOMPARE(ui.startButton->text(), QString("Stop"));
        QCOMPARE(ui.startButton->property("hvready").toBool(), false);
        // Running takes precedence: measuringStarted alone would have enabled the save buttons,
        // but they stay locked, as does the row of page buttons, until the measurement stops.
        QVERIFY(saveButtonsDisabled(ui));
        QVERIFY(!ui.stackWidgetButtonsRow->isEnabled());

        emit panel.viewModel->isMeasuringChanged(false);
        // The short text is expected because init() switched test routines off; with a routine on
        // offer it would be "Start\nmeasurement".
        QCOMPARE(ui.startButton->text(), QString("Start"));
        // No second measuringStarted was sent, so the panel has to remember that there is data to
        // save once the measurement stops.
        QVERIFY(saveButtonsEnabled(ui));
        QVERIFY(ui.stackWidgetButtonsRow->isEnabled());

        // Being startable governs the whole widget, not just the start button, so the page and
        // save buttons are blocked with it.
        emit panel.viewModel->isStartableChanged(false);
        QVERIFY(!panel.widget->isEnabled());
        emit panel.viewModel->isStartableChanged(true);
        QVERIFY(panel.widget->isEnabled());
    }

    void savedNotices_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("notice");
        QTest::newRow("PDIV") << 4 << "Inception voltage saved";
        QTest::newRow("PDEV") << 5 << "Extinction voltage saved";
        QTest::newRow("disturbance level") << 6 << "Disturbance level saved";
        QTest::newRow("measurement") << 7 << "Measurement saved";
        QTest::newRow("pinpointing") << 11 << "Pinpointing saved";
        // A kind without a text of its own expects no notification at all, not an empty one.
        QTest::newRow("unknown kind") << 9 << "";
    }

    void savedNotices()
    {
        QFETCH(int, kind);
        QFETCH(QString, notice);
        Panel panel;
        const auto& ui = panel.ui();
        // Mode 4 is the starting point for every row, so that a page change after the save can be
        // told from no change.
        panel.viewModel->setOperationMode(4);
        QVERIFY(ui.noiseButton->isChecked());
        // The recorder is shared by the whole run and still holds notices of earlier rows. Their
        // number is taken here so that mid() below leaves only what this save added: with 3 before
        // and 4 after, one notice remains.
        const QStringList before = GuiTest::operatorNotifications(
            GuiTest::Environment::current()->recorder(), QxtLogger::InfoLevel);

        panel.widget->onMeasurementSaved(kind);
        QStringList after = GuiTest::operatorNotifications(
            GuiTest::Environment::current()->recorder(), QxtLogger::InfoLevel);
        after = after.mid(before.size());
        QCOMPARE(after, notice.isEmpty() ? QStringList() : QStringList{notice});
        if (kind == 6) {
            // After the disturbance level the operator goes on measuring.
            QCOMPARE(managerMode(), -1);
            QVERIFY(ui.measurementButton->isChecked());
            QVERIFY(!ui.noiseButton->isChecked());
            QVERIFY(!ui.infoButton->isChecked());
        } else {
            // Saves of other kinds must leave the operator where he was, in mode 4 with its page
            // button checked.
            QCOMPARE(managerMode(), 4);
            QVERIFY(ui.noiseButton->isChecked());
        }
    }

    void saveMeasurementAndVwdKinds_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("noiseButton");
        // Whether the mode is set before the panel is made (a screen opened in that mode).
        QTest::addColumn<bool>("modeFirst");
        QTest::newRow("measurement") << 0 << 7 << true << false;
        QTest::newRow("pinpointing") << 11 << 11 << false << false;
        QTest::newRow("made while measuring") << 0 << 7 << true << true;
        QTest::newRow("made while pinpointing") << 11 << 11 << false << true;
    }

    void saveMeasurementAndVwdKinds()
    {
        QFETCH(int, mode);
        QFETCH(int, kind);
        QFETCH(bool, noiseButton);
        QFETCH(bool, modeFirst);
        // Setting the manager before the panel exists checks that the constructor picks up the
        // current mode. The other rows set it through the view model afterwards and check that the
        // panel follows the change.
        if (modeFirst)
            CoreContext::instance()->measurementManager()->setOperationMode(mode);
        Panel panel;
        const auto& ui = panel.ui();
        if (!modeFirst)
            panel.viewModel->setOperationMode(mode);
        QCOMPARE(ui.noiseButton->isVisible(), noiseButton);
        emit panel.viewModel->measuringStarted();

        // The same button serves two kinds: it asks for 7 in mode 0 and for 11 in mode 11.
        panel.click(ui.saveMeasurementButton);
        QCOMPARE(panel.journal, QStringList{QStringLiteral("save(%1)").arg(kind)});
        panel.journal.clear();
        panel.click(ui.saveVWDButton);
        // The mark has to come before the save request, otherwise the measurement would be saved
        // without it. The kind is the same as for a plain save.
        QCOMPARE(panel.journal, QStringList({"vwd(true)", QStringLiteral("save(%1)").arg(kind)}));
        QCOMPARE(panel.forwarded, QList<int>({kind, kind}));
    }

    void autoSaveSwitch()
    {
        Panel panel;
        const auto& ui = panel.ui();
        panel.viewModel->setOperationMode(0);
        QSignalSpy enabled(panel.widget.get(), &MeasurementControlWidget::autoSaveEnabled);
        emit panel.viewModel->measuringStarted();
        QVERIFY(saveButtonsEnabled(ui));

        panel.click(ui.autoSaveCheckBox);
        QCOMPARE(enabled.count(), 1);
        // takeFirst() also removes the entry, so the count after the second click is 1 again and
        // not 2.
        QCOMPARE(enabled.takeFirst().at(0).toBool(), true);
        // The screen saves the waiting measurement at once.
        QVERIFY(saveButtonsEnabled(ui));
        QVERIFY(panel.widget->isAutoSaveActive());
        QCOMPARE(GlobalConfiguration::instance()->defaultsValue("autoSave").toBool(), true);

        panel.click(ui.autoSaveCheckBox);
        QCOMPARE(enabled.count(), 1);
        QCOMPARE(enabled.takeFirst().at(0).toBool(), false);
        // Switching auto save off locks the save buttons again, unlike switching it on, which
        // leaves them as they were.
        QVERIFY(saveButtonsDisabled(ui));
        QCOMPARE(GlobalConfiguration::instance()->defaultsValue("autoSave").toBool(), false);

        // A fresh panel starts with the stored choice.
        GlobalConfiguration::instance()->setDefaultsValue(QStringLiteral("autoSave"), true);
        Panel second;
        QVERIFY(second.ui().autoSaveCheckBox->isChecked());
        // A stored choice of on does not make auto save active in every mode: in mode 4
        // isAutoSaveActive() answers false.
        second.viewModel->setOperationMode(4);
        QVERIFY(!second.widget->isAutoSaveActive());
    }

    void pageButtons()
    {
        Panel panel;
        const auto& ui = panel.ui();
        panel.viewModel->setOperationMode(0);
        // Two stacks are nested: the outer one chooses between the control and information pages,
        // the inner one between the measurement and disturbance level pages. A page is seen only
        // if both are right.
        QCOMPARE(ui.stackedWidgetInner->currentWidget(), ui.measurementPage);

        panel.click(ui.noiseButton);
        QCOMPARE(managerMode(), 4);
        QCOMPARE(ui.stackedWidgetInner->currentWidget(), ui.noisePage);
        QVERIFY(ui.noiseButton->isChecked());
        QVERIFY(!ui.measurementButton->isChecked());

        panel.click(ui.infoButton);
        QCOMPARE(ui.stackedWidgetOuter->currentWidget(), ui.infoPage);
        QVERIFY(ui.infoButton->isChecked());
        QVERIFY(!ui.noiseButton->isChecked());

        panel.click(ui.measurementButton);
        // The measurement button does not choose a particular mode: the manager goes to -1 and not
        // back to the 0 set at the start.
        QCOMPARE(managerMode(), -1);
        QCOMPARE(ui.stackedWidgetOuter->currentWidget(), ui.controlPage);
        QCOMPARE(ui.stackedWidgetInner->currentWidget(), ui.measurementPage);
        QVERIFY(ui.measurementButton->isChecked());
        QVERIFY(!ui.infoButton->isChecked());

        // A mode chosen elsewhere (the start of a measurement, the device) moves the selection
        // with the page: one button looks selected, the one of the page shown.
        const auto selected = [&ui] {
            QList<QAbstractButton*> checked;
            for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui.noiseButton),
                                            static_cast<QAbstractButton*>(ui.measurementButton),
                                            static_cast<QAbstractButton*>(ui.infoButton)}) {
                if (button->isChecked())
                    checked.append(button);
            }
            // Returning the whole list lets one comparison catch both faults, no button selected
            // and two selected.
            return checked;
        };
        panel.click(ui.noiseButton);
        panel.viewModel->setOperationMode(0);
        QCOMPARE(ui.stackedWidgetInner->currentWidget(), ui.measurementPage);
        QCOMPARE(selected(), QList<QAbstractButton*>{ui.measurementButton});
        // The harder case: the information page covers the inner stack, so a new mode has to bring
        // back the control page as well as choose the inner page.
        panel.click(ui.infoButton);
        panel.viewModel->setOperationMode(4);
        QCOMPARE(ui.stackedWidgetOuter->currentWidget(), ui.controlPage);
        QCOMPARE(ui.stackedWidgetInner->currentWidget(), ui.noisePage);
        QCOMPARE(selected(), QList<QAbstractButton*>{ui.noiseButton});
    }

    // A phase mapped without a disturbance level leads the operator to measure it first.
    void phaseWithoutDisturbanceLevel()
    {
        Panel panel;
        const auto& ui = panel.ui();
        panel.viewModel->setOperationMode(0);
        // This panel was given no task, so there is no disturbance level to find for phase 1 and
        // the manager is sent to mode 4.
        emit panel.viewModel->phaseMappingChanged({{0, 1}}, ManagedDeviceUuid());
        QCOMPARE(managerMode(), 4);
        QCOMPARE(ui.stackedWidgetInner->currentWidget(), ui.noisePage);

        // An empty mapping changes nothing.
        panel.viewModel->setOperationMode(0);
        emit panel.viewModel->phaseMappingChanged({}, ManagedDeviceUuid());
        QCOMPARE(managerMode(), 0);
    }

    // With a task the information page lists its measurements, and only a phase without a
    // disturbance level of its own turns the panel to the disturbance level.
    void phaseMappingFollowsTheTask_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("mode");
        QTest::newRow("phase with disturbance level") << 0 << 0;
        QTest::newRow("phase without") << 1 << 4;
    }

    void phaseMappingFollowsTheTask()
    {
        QFETCH(int, phase);
        QFETCH(int, mode);
        Task* task = GuiTest::buildTask({QUuid(), {}, false});
        QVERIFY(task);
        // The outer key is the phase and the inner key the kind. Phase 0 therefore has a
        // disturbance level (6) and a measurement (7), while phase 1 has nothing.
        task->setMeasurementSemanticInfo({{0, {{6, 1}, {7, 2}}}});
        Panel panel;
        const auto& ui = panel.ui();
        panel.widget->setTask(task, 1000);
        panel.viewModel->setOperationMode(0);

        QAbstractItemModel* table = ui.taskMeasurementInfoTable->model();
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 6);
        QCOMPARE(table->index(0, 0).data().toString(), QString("Disturbance Level"));
        // Column 0 names the kind, column 1 stands for phase 0 and column 2 for phase 1, so only
        // column 1 is ticked in the disturbance level row.
        QCOMPARE(table->index(0, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(table->index(0, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

        // The mapping's value is the phase looked up in the task: 0 has a level and leaves mode 0
        // alone, 1 has none and leads to mode 4.
        emit panel.viewModel->phaseMappingChanged({{0, phase}}, ManagedDeviceUuid());
        QCOMPARE(managerMode(), mode);
        QCOMPARE(ui.stackedWidgetInner->currentWidget(),
                 mode == 4 ? ui.noisePage : ui.measurementPage);
    }

    void pinpointingLayout()
    {
        // With routines on and a file present the routine button would normally be offered, so its
        // absence below is due to pinpointing. The last check of this test confirms that it
        // returns.
        GlobalConfiguration::instance()->setTestRoutinesEnabled(true);
        writeRoutineFile(QStringLiteral("Routine A"));
        Panel panel;
        const auto& ui = panel.ui();
        panel.viewModel->setPinpointing(true);
        panel.viewModel->setOperationMode(11);
        // The casts give the list one element type; the buttons and pages are of different
        // classes, and the braces could not deduce a common one.
        for (QWidget* hidden :
             {static_cast<QWidget*>(ui.infoButton), ui.infoPage, ui.noisePage,
              static_cast<QWidget*>(ui.savePDIVButton), static_cast<QWidget*>(ui.savePDEVButton),
              static_cast<QWidget*>(ui.saveVWDButton), static_cast<QWidget*>(ui.startRoutineButton),
              static_cast<QWidget*>(ui.noiseButton)}) {
            QVERIFY2(!hidden->isVisible(), qPrintable(hidden->objectName()));
        }
        QVERIFY(ui.measurementButton->isChecked());
        QVERIFY(ui.saveMeasurementButton->isVisible());
        emit panel.viewModel->measuringStarted();
        panel.click(ui.saveMeasurementButton);
        QCOMPARE(panel.journal, QStringList{"save(11)"});

        // Leaving pinpointing must undo the hiding on the same panel, without making a new one.
        panel.viewModel->setPinpointing(false);
        panel.viewModel->setOperationMode(0);
        QVERIFY(ui.infoButton->isVisible());
        QVERIFY(ui.noiseButton->isEnabled());
        QVERIFY(ui.startRoutineButton->isVisible());
    }

    // Armed, the PDEV button keeps its own colour although it is checked; disabled, it looks
    // like the other disabled save buttons.
    void armedPdevStandsOut()
    {
        Panel panel;
        const auto& ui = panel.ui();
        // The widget has to be on screen before its pixels are compared.
        QVERIFY(QTest::qWaitForWindowExposed(panel.widget.get()));
        // Samples one pixel near the left edge at half height, for example (8, 20) in a picture 40
        // pixels high. Comparing single pixels works only while the label does not reach that
        // spot.
        const auto background = [](QWidget* button) {
            const QImage picture = button->grab().toImage();
            return picture.pixel(8, picture.height() / 2);
        };
        panel.viewModel->setOperationMode(0);
        emit panel.viewModel->measuringStarted();
        const QRgb unarmed = background(ui.savePDEVButton);
        panel.click(ui.savePDEVButton);
        QVERIFY(ui.savePDEVButton->isChecked());
        QVERIFY(background(ui.savePDEVButton) != unarmed);
        // Not the look of any checked button: the page button of the measurement page is one.
        QVERIFY(ui.measurementButton->isChecked());
        QVERIFY(background(ui.savePDEVButton) != background(ui.measurementButton));

        // Mode 3 gives the button the type savePdev without arming it, the same type an armed
        // button has. The reset disables it, so the comparison below shows that being disabled
        // outweighs the colour of that type.
        panel.viewModel->setOperationMode(3);
        panel.widget->onMeasurementChanged();
        QCOMPARE(ui.savePDEVButton->property("type").toString(), QString("savePdev"));
        QVERIFY(!ui.savePDEVButton->isEnabled());
        QCOMPARE(background(ui.savePDEVButton), background(ui.savePDIVButton));
    }

    // The save rows keep the style's button height: none covers the next.
    void rowsDoNotOverlap()
    {
        Panel panel;
        const auto& ui = panel.ui();
        panel.viewModel->setOperationMode(0);
        QVERIFY(QTest::qWaitForWindowExposed(panel.widget.get()));
        // Shrinks the panel from the size set in Panel to what its layout asks for, where rows
        // would collide first. The events are then processed so that the geometry read below is up
        // to date.
        panel.widget->adjustSize();
        QApplication::processEvents();
        // The order is from top to bottom, as the loop compares each widget with the one before
        // it.
        const QList<QWidget*> column{ui.savePDIVButton, ui.saveVWDButton, ui.saveMeasurementButton,
                                     ui.autoSaveCheckBox};
        for (int i = 1; i < column.size(); ++i) {
            const QRect above = column.at(i - 1)->geometry();
            // QRect::bottom() is top + height - 1, so rows that merely touch pass: a row at 0 of
            // height 30 ends at 29, and the next may start at 30 but not at 29.
            QVERIFY2(above.bottom() < column.at(i)->geometry().top(),
                     qPrintable(column.at(i)->objectName()));
        }
        for (QWidget* button :
             {static_cast<QWidget*>(ui.savePDIVButton), static_cast<QWidget*>(ui.startButton)})
            QVERIFY(button->height() >= button->minimumHeight());
    }

    void shortcutsFromConfiguration()
    {
        Panel panel;
        const auto& ui = panel.ui();
        // The routine button is listed too although routines are switched off here: its shortcut
        // is set whether or not the button is offered.
        const QList<QPair<QAbstractButton*, QString>> expected{
            {ui.startButton, "Alt+S"},           {ui.startRoutineButton, "Alt+Shift+S"},
            {ui.savePDEVButton, "Alt+E"},        {ui.savePDIVButton, "Alt+I"},
            {ui.saveMeasurementButton, "Alt+M"}, {ui.saveNoiseButton, "Alt+N"},
            {ui.saveVWDButton, "Alt+W"},         {ui.infoButton, "Ctrl+S"}};
        for (const auto& pair : expected) {
            // Compares key sequences rather than strings, so the spelling of a shortcut does not
            // matter, only the keys it stands for.
            QCOMPARE(pair.first->shortcut(),
                     QKeySequence::fromString(pair.second, QKeySequence::NativeText));
        }
    }

    // init() clears the folder only before a test, so files written by the last one would
    // otherwise stay behind.
    void cleanupTestCase() { removeRoutineFiles(); }
};

CORVANE_GUI_TEST_MAIN(TestMeasurementControlWidget)

#include "tst_measurementcontrolwidget.moc"

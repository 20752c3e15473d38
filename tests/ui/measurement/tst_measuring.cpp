// The measuring screen opened by the main window on a task with a fake PD device and a fake HV
// source, driven through its page buttons, its control panel and the exit button: pages, the
// start question, closing with an unsaved measurement and with queued jobs, the leakage page,
// saving and the PDEV prompt, the test routine and its safety stop, and screenshots.

#include "guifixtures.h"
#include "guitestenvironment.h"
#include "uitestsupport.h"
#include "workerjobs.h"

#include "../../devices/fakeplugins/fakedevicecontrol.h"
#include "../filedialog/filedialogtestsupport.h"
#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/messenger.h"
#include "data/channels/abstractchannel.h"
#include "data/jobs/abstractjob.h"
#include "data/parameters/parameterhelper.h"
#include "devices/manageddevice.h"
#include "devices/measurement.h"
#include "devices/measurementmanager.h"
#include "devices/measurementtestroutine.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "devices/testroutine.h"
#include "ui/filedialog/filedialog.h"
#include "ui/kit/basesidebarwidget.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/toolbutton.h"
#include "ui/mainwindow.h"
#include "ui/measurement/measurementcontrolwidget.h"
#include "ui/measurement/measuring.h"
#include "ui/measurement/phaseselectionwidget.h"
#include "ui/measurement/pinpointing.h"
#include "ui/plotscreens/chargevoltageplot.h"
#include "ui/plotscreens/tdrplot.h"
#include "viewmodels/measuringviewmodel.h"
#include "viewmodels/plots/tdrplotviewmodel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The main window holds Qt Quick parts; offscreen they need the software renderer.
const bool SoftwareQuick = qputenv("QT_QUICK_BACKEND", "software");

// Upper bound in milliseconds for the QTRY waits and signal spies that depend on the worker or on
// a running measurement. A wait ends as soon as its condition holds, so a large value costs time
// only when a test fails.
constexpr int Timeout = 20000;

TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

MeasurementManager* manager()
{
    return CoreContext::instance()->measurementManager();
}

// The recorder also holds what earlier tests reported. Tests that expect a new notification
// therefore count its text before and after, and compare with the count before plus one.
QStringList notifications(QxtLogger::LogLevel level)
{
    return GuiTest::operatorNotifications(GuiTest::Environment::current()->recorder(), level);
}

// Does nothing but take a place in the job queue. Queued behind a held worker, it keeps the queue
// from being empty for as long as a closing test needs.
class EmptyJob : public AbstractJob
{
public:
    bool execute() override { return true; }
};

// Answers the next message box that shows while the object lives: runs the action with the box
// first, then clicks the button of the text; counts every box it met.
class BoxWatcher : public QObject
{
public:
    // Polls with a timer because a modal box runs its own event loop inside the call that opened
    // it. The test's code stands still at that point, but the timer keeps firing and can answer.
    BoxWatcher(const QString& buttonText, std::function<void(QMessageBox*)> action = {})
        : m_buttonText(buttonText)
        , m_action(std::move(action))
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxWatcher::poll);
        m_timer.start(20);
    }
    int boxes() const { return m_boxes; }
    QStringList titles() const { return m_titles; }

private:
    // Handles each box once: the box met last is remembered and skipped on later ticks. The whole
    // answer happens in one tick, so a test that sees the counter raised afterwards also finds the
    // title and whatever the action recorded.
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == m_last)
            return;
        // Set before the action and the click, since either may run an event loop in which this
        // timer fires again. A nested poll then finds the same box and returns instead of counting
        // it twice.
        m_last = box;
        ++m_boxes;
        m_titles << box->windowTitle();
        if (m_action)
            m_action(box);
        // The text is compared exactly after the mnemonic ampersand is taken out, so "Ok" and "OK"
        // are different buttons. If no button matches, the box has been counted but stays open.
        for (QAbstractButton* button : box->buttons()) {
            if (button->text().remove(QLatin1Char('&')) == m_buttonText) {
                button->click();
                // The click may close the box and change its list of buttons, so the loop is left
                // at once.
                return;
            }
        }
    }

    QString m_buttonText;
    std::function<void(QMessageBox*)> m_action;
    QTimer m_timer;
    // A guarded pointer becomes null when the box is destroyed. A later box that happens to be
    // allocated at the same address is therefore still taken as a new one.
    QPointer<QMessageBox> m_last;
    int m_boxes = 0;
    QStringList m_titles;
};

} // namespace

// The two fake devices, the cable, the task and the main window are built once and shared by the
// tests. The screen is opened afresh for each test by init() and closed by cleanup(), so a test
// that changes the cable, the current task or the remembered settings has to put them back or rely
// on init() to do so.
class TestMeasuring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        GlobalConfiguration::instance()->setShowTutorial(false);
        m_pd = GuiTest::addFakeDevice(QStringLiteral("fakepd"), QStringLiteral("PD One"),
                                      QStringLiteral("M-PD-1"));
        m_hv = GuiTest::addFakeDevice(QStringLiteral("fakehv"), QStringLiteral("HV One"),
                                      QStringLiteral("M-HV-1"));
        QVERIFY(m_pd.managed && m_hv.managed);
        // The three names give the PD device three physical inputs. Tests address them as 0, 1 and
        // 2 when they read the phase mapping.
        m_pd.control->setPhaseNames(
            {QStringLiteral("In 1"), QStringLiteral("In 2"), QStringLiteral("In 3")});
        m_pd.control->setWidgetKinds({FakePlugins::controlPanelKind});
        m_hv.control->setWidgetKinds({FakePlugins::controlPanelKind});
        Cable* cable = GuiTest::buildCable();
        QVERIFY(cable);
        // The id is kept because other tests need the same cable again: one builds a second task
        // on it, another sets its operating voltage to zero for a while.
        m_cableId = cable->id();
        GuiTest::TaskSpec spec;
        spec.cableId = m_cableId;
        spec.devices = {m_pd.uuid, m_hv.uuid};
        m_task = GuiTest::buildTask(spec);
        QVERIFY(m_task);
        // A calibration of phase 1 opens the task for measuring.
        GuiTest::MeasurementSpec calibration;
        calibration.semantic = 2;
        calibration.device = m_pd.uuid;
        calibration.phase = 1;
        calibration.charge = {{0.0, {1e-12f, 2e-12f, 1e-12f}}};
        QVERIFY(GuiTest::buildMeasurement(m_task, calibration).saved);

        m_window = new MainWindow;
        m_window->resize(1280, 800);
        m_window->show();
        // The tests send real mouse and key events, which need a window that is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // The screenshot shortcut belongs to the active window.
        QApplication::setActiveWindow(m_window);
    }

    void init()
    {
        GlobalConfiguration* config = GlobalConfiguration::instance();
        // A test may have left this answer remembered, for example after "Yes, Always". With it
        // reset, a start with an unsaved measurement asks again.
        config->setMessageBoxValue(QStringLiteral("StartNextMeasurementWithoutAsking"), false);
        config->setTestRoutinesEnabled(false);
        // Set on the manager directly, since the helper setOperationMode() waits for the view
        // model of an open screen and there is none yet. The tests use -1 as the mode at rest.
        manager()->setOperationMode(-1);
        openScreen(4);
    }

    void cleanup()
    {
        // The start button also stops a running measurement. The screen has to be checked first,
        // because a test may have closed it and panelButton() reads its control panel.
        if (m_screen && manager()->state().isRunning()) {
            panelButton("startButton")->click();
            QTRY_VERIFY_WITH_TIMEOUT(!manager()->state().isRunning(), Timeout);
        }
        // Without this the close that follows could meet an unsaved measurement and bring up the
        // exit question, with no watcher left to answer it.
        if (m_screen)
            m_screen->viewModel()->setUnsavedMeasurement(false);
        m_window->showMainForm();
        // The guarded pointer turns null when the screen is destroyed. Waiting for that keeps the
        // next test from opening its screen while this one still exists.
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen, Timeout);
    }

    void cleanupTestCase() { delete m_window; }

    void opensWithItsPagesPanelsAndANewMeasurement()
    {
        QCOMPARE(m_screen->title(), QStringLiteral("Measurement"));
        QCOMPARE(m_screen->objectName(), QStringLiteral("Measuring"));
        Measurement* current = controller()->currentMeasurement();
        QVERIFY(current);
        QCOMPARE(current->semantic(), 7);

        const Measuring::Ui& ui = m_screen->ui();
        QStringList pages;
        // The position in this list is the page number used throughout the tests: 0 is the charge
        // and voltage plot, 1 the localisation plot, 4 the leakage plot and 5 the developer plot.
        for (int i = 0; i < ui.stackedWidget->count(); ++i)
            pages << ui.stackedWidget->widget(i)->objectName();
        QCOMPARE(pages, (QStringList{"chargeVoltagePlot", "localisationPlot", "prPdPlot", "vwdPlot",
                                     "leakCurrentPlot", "developerPlot"}));
        // The bar's order differs from the page order; each button carries its page's index.
        QStringList bar;
        QList<int> ids;
        for (int i = 0; i < ui.horizontalLayout->count(); ++i) {
            auto* button = qobject_cast<ToolButton*>(ui.horizontalLayout->itemAt(i)->widget());
            QVERIFY(button);
            bar << button->text();
            ids << ui.toolbarButtonGroup->id(button);
        }
        QCOMPARE(bar, (QStringList{"Q(t)/U(t)", "Localisation", "VWD", "I-Leak", "PRPD"}));
        // Read together with the texts above: VWD stands third in the bar and opens page 3, while
        // PRPD stands last and opens page 2. A button's place must not be used as its page number.
        QCOMPARE(ids, (QList<int>{0, 1, 3, 4, 2}));
        // The developer button belongs to the button group and has a page, but it is not one of
        // the widgets in the bar's layout checked above.
        QCOMPARE(ui.toolbarButtonGroup->id(ui.developerToolButton), 5);
        QVERIFY(ui.leakCurrentToolButton->isHidden());
        QCOMPARE(m_screen->currentPage(), 0);
        QVERIFY(ui.chargeVoltageToolButton->isChecked());

        // One panel per device; the PD device's with a phase selection that offers the
        // calibrated phase 1 and the pinpointing phase only, and chose phase 1.
        QStringList panels;
        // The search runs over the whole window and not just the screen, so it would also find the
        // panels of a screen that has not been destroyed yet.
        for (BaseSidebarWidget* panel : m_window->findChildren<BaseSidebarWidget*>())
            panels << panel->title();
        QVERIFY(panels.contains(QStringLiteral("PD One")));
        QVERIFY(panels.contains(QStringLiteral("HV One")));
        PhaseSelectionWidget* selection = m_screen->phaseSelection(m_pd.uuid);
        QVERIFY(selection);
        QVERIFY(!m_screen->phaseSelection(m_hv.uuid));
        // Phase 1 is the one calibrated phase, so all three physical inputs are expected to be
        // mapped to it at the start.
        for (int physical : {0, 1, 2})
            QCOMPARE(selection->phaseMapping().value(physical), 1);
        QCOMPARE(m_screen->selectedPhase(), 1);
        QVERIFY(m_screen->controlWidget());
        QVERIFY(m_screen->controlWidget()->isVisibleTo(m_window));
        QTRY_VERIFY(m_screen->controlWidget()->isEnabled());
    }

    void pageButtonsShowTheirPagesWithTheirSwitches()
    {
        const Measuring::Ui& ui = m_screen->ui();
        struct Row
        {
            ToolButton* button;
            int page;
        };
        // The screen opens on page 0, so that page comes last: its click is then a real change of
        // page, and the loop ends where the overview checkbox used below can be clicked.
        const QList<Row> rows{{ui.localisationToolButton, 1},
                              {ui.vwdToolButton, 3},
                              {ui.prPdToolButton, 2},
                              {ui.developerToolButton, 5},
                              {ui.chargeVoltageToolButton, 0}};
        for (const Row& row : rows) {
            QTest::mouseClick(row.button, Qt::LeftButton);
            QCOMPARE(m_screen->currentPage(), row.page);
            // Each of the three switches belongs to one page. On pages 2 and 5 none of the
            // comparisons holds, so all three must be hidden there.
            QCOMPARE(ui.chargeOverviewCheckbox->isVisibleTo(m_screen), row.page == 0);
            QCOMPARE(ui.autoSwitchViewCheckbox->isVisibleTo(m_screen), row.page == 1);
            QCOMPARE(ui.vwdCountDomainCheckbox->isVisibleTo(m_screen), row.page == 3);
        }
        QCOMPARE(ui.vwdCountDomainCheckbox->text(), QStringLiteral("Show period count"));

        // The overview switch is remembered.
        QTest::mouseClick(ui.chargeOverviewCheckbox, Qt::LeftButton);
        // The state is read after the click and not assumed, because the remembered value the
        // screen opened with may be either one. Checked, stored and shown must agree in both
        // cases.
        const bool overview = ui.chargeOverviewCheckbox->isChecked();
        QCOMPARE(GlobalConfiguration::instance()
                     ->defaultsValue(QStringLiteral("MeasuringChargeVoltagePlot_overviewVisible"))
                     .toBool(),
                 overview);
        QCOMPARE(ui.chargeVoltagePlot->isOverviewVisible(), overview);
        // The second click puts the remembered value back to what it was before the test.
        QTest::mouseClick(ui.chargeOverviewCheckbox, Qt::LeftButton);
    }

    void nextTabWalksTheVisiblePagesAndStartsAgain()
    {
        // The hidden leakage page is passed over; after the last page the first follows.
        QList<int> walked;
        // Six steps from page 0 cover a full round over the five pages on offer and one step more,
        // which shows that the walk goes on after the wrap.
        for (int i = 0; i < 6; ++i) {
            QMetaObject::invokeMethod(m_screen, "nextTab");
            walked << m_screen->currentPage();
        }
        // The step from 3 to 5 leaves out the hidden page 4, and the step from 5 to 0 is the wrap.
        // The walk goes by page number and not by the order of the bar, so 2 comes before 3.
        QCOMPARE(walked, (QList<int>{1, 2, 3, 5, 0, 1}));
        // The page of a hidden button gives the next visible one.
        m_screen->showPage(4);
        // The button of page 4 is hidden, so asking for page 4 ends on 5, the next page on offer.
        QCOMPARE(m_screen->currentPage(), 5);
    }

    void tdrEventsSwitchToTheLocalisationPageOutsideTheDisturbanceLevel_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("autoSwitch");
        QTest::addColumn<int>("page");
        QTest::newRow("mode 0, switching") << 0 << true << 1;
        // Mode 4 is the disturbance level mode. An event there must leave the operator on page 3
        // although switching is on.
        QTest::newRow("mode 4, switching") << 4 << true << 3;
        QTest::newRow("mode 0, not switching") << 0 << false << 3;
    }
    void tdrEventsSwitchToTheLocalisationPageOutsideTheDisturbanceLevel()
    {
        QFETCH(int, mode);
        QFETCH(bool, autoSwitch);
        QFETCH(int, page);
        const Measuring::Ui& ui = m_screen->ui();
        // The switch checkbox is shown on the localisation page alone, so that page has to be open
        // before the checkbox can be clicked.
        QTest::mouseClick(ui.localisationToolButton, Qt::LeftButton);
        // The checkbox is clicked only when it differs from the row's value, since its state may
        // have been left by an earlier row. A click regardless would turn a correct state round.
        if (ui.autoSwitchViewCheckbox->isChecked() != autoSwitch)
            QTest::mouseClick(ui.autoSwitchViewCheckbox, Qt::LeftButton);
        QCOMPARE(ui.autoSwitchViewCheckbox->isChecked(), autoSwitch);
        setOperationMode(mode);
        // Page 3 is the starting point for the event, so a switch to page 1 and no switch at all
        // give different results.
        QTest::mouseClick(ui.vwdToolButton, Qt::LeftButton);
        // The plot's signal is emitted in place of a real selection. The page is compared right
        // after it, so the switch has to happen within the signal itself.
        emit ui.localisationPlot->eventSelected();
        QCOMPARE(m_screen->currentPage(), page);
        setOperationMode(-1);
    }

    void theEndOfARoutineRunThroughIsAnnounced_data()
    {
        QTest::addColumn<int>("lastStep");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<QString>("text");
        QTest::newRow("after PDEV")
            << 4 << true
            << "Check that the PDEV marker is on the last PD pulse, adjust if necessary and then "
               "save the PDEV.";
        QTest::newRow("after PDIV")
            << 3 << true << "Start another measurement to identify and save the PDEV.";
        // An empty text marks the row in which no box may appear.
        QTest::newRow("stopped by the operator") << 2 << false << QString();
    }
    void theEndOfARoutineRunThroughIsAnnounced()
    {
        QFETCH(int, lastStep);
        QFETCH(bool, completed);
        QFETCH(QString, text);
        MeasuringViewModel* model = m_screen->viewModel();
        model->setRoutineState(lastStep);
        QString shown;
        // The text is copied while the box is open, because the box may be gone by the time the
        // test compares it.
        BoxWatcher ok(QStringLiteral("Ok"), [&shown](QMessageBox* box) { shown = box->text(); });
        // The order is that of a run coming to its end: the last step is already set, then the
        // completed flag, and then the state goes back to 0. Returning to 0 first would end the
        // run before it counts as completed.
        model->setRoutineCompleted(completed);
        model->setRoutineState(0);
        if (text.isEmpty()) {
            // Nothing is to come: give a late box a moment to show up.
            QTest::qWait(200);
            QCOMPARE(ok.boxes(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(ok.boxes(), 1, 10000);
            QCOMPARE(ok.titles(), QStringList{QStringLiteral("Routine has ended!")});
            QCOMPARE(shown, text);
        }
        // Takes the flag back, so that a later return to state 0 on this screen is not taken for
        // another completed run.
        model->setRoutineCompleted(false);
    }

    void leakagePageFollowsTheOperationMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("visible");
        // Modes 2 and 5 are the two that offer the leakage page. The others are listed to show
        // that the button goes away again.
        const QList<QPair<int, bool>> modes{{0, false}, {1, false}, {2, true},
                                            {3, false}, {4, false}, {5, true},
                                            {6, false}, {7, false}, {11, false}};
        for (const auto& mode : modes)
            QTest::addRow("mode %d", mode.first) << mode.first << mode.second;
    }
    void leakagePageFollowsTheOperationMode()
    {
        QFETCH(int, mode);
        QFETCH(bool, visible);
        const Measuring::Ui& ui = m_screen->ui();
        // Each row starts on the leakage page, shown in the other mode that offers it.
        setOperationMode(mode == 2 ? 5 : 2);
        // The starting mode always differs from the row's mode, so that setting the latter is a
        // real change: row 2 starts in mode 5, and every other row, including row 5, starts in
        // mode 2.
        QVERIFY(ui.leakCurrentToolButton->isVisibleTo(m_screen));
        QTest::mouseClick(ui.leakCurrentToolButton, Qt::LeftButton);
        QCOMPARE(m_screen->currentPage(), 4);
        // In row 5, for instance, the mode goes from 2 to 5: the button stays visible, yet the
        // page must still turn from 4 to 3.
        setOperationMode(mode);
        QCOMPARE(ui.leakCurrentToolButton->isVisibleTo(m_screen), visible);
        // Any change while the leakage page is shown turns to the VWD page.
        QCOMPARE(m_screen->currentPage(), 3);
        setOperationMode(-1);
    }

    void withoutAnHvSourceTheLeakagePageNeverShows()
    {
        // The screen has to be closed before the task changes, so that the one opened next is
        // built for the task with the PD device alone.
        m_window->showMainForm();
        QTRY_VERIFY(!m_screen);
        GuiTest::TaskSpec spec;
        spec.cableId = m_cableId;
        spec.devices = {m_pd.uuid};
        QVERIFY(GuiTest::buildTask(spec));
        openScreen(4);
        // These are the two modes in which the button appears when the task has an HV source, so
        // hiding it here can come only from the missing device.
        for (int mode : {2, 5}) {
            setOperationMode(mode);
            QVERIFY(m_screen->ui().leakCurrentToolButton->isHidden());
        }
        m_window->showMainForm();
        QTRY_VERIFY(!m_screen);
        // Makes the shared task current again, since the other tests expect its HV source and look
        // up their recordings in it.
        controller()->setCurrentMeasurementTask(m_task->taskEntity().id());
        openScreen(4);
    }

    void startWithAnUnsavedMeasurementAsks()
    {
        recordOneMeasurement();
        // Guarded, because the controller may replace and destroy its current measurement. A plain
        // pointer could then not be compared safely.
        QPointer<Measurement> recorded = controller()->currentMeasurement();

        // No starts nothing; Enter would have answered No.
        {
            // The block limits the watcher's life. A watcher that answers No and lived on would
            // also answer the question in the next block.
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
            BoxWatcher no(QStringLiteral("No"), [&](QMessageBox* box) {
                defaultButton = box->standardButton(box->defaultButton());
            });
            panelButton("startButton")->click();
            QTRY_COMPARE(no.boxes(), 1);
            QCOMPARE(no.titles(), QStringList{QStringLiteral("Start New Measurement?")});
            QCOMPARE(defaultButton, QMessageBox::No);
        }
        // That nothing starts cannot be waited for as a condition, so the test gives a late start
        // a moment and then checks that the recording is still current and unsaved.
        QTest::qWait(300);
        QVERIFY(!manager()->state().isRunning());
        QCOMPARE(controller()->currentMeasurement(), recorded.data());
        QVERIFY(m_screen->viewModel()->hasUnsavedMeasurement());

        // "Yes, Always" starts and is remembered.
        {
            BoxWatcher always(QStringLiteral("Yes, Always"));
            panelButton("startButton")->click();
            QTRY_COMPARE(always.boxes(), 1);
        }
        QCOMPARE(GlobalConfiguration::instance()
                     ->messageBoxValue(QStringLiteral("StartNextMeasurementWithoutAsking"))
                     .toBool(),
                 true);
        QTRY_VERIFY_WITH_TIMEOUT(manager()->state().isRunning(), Timeout);
        stopMeasurement();

        // Later starts do not ask.
        BoxWatcher none(QStringLiteral("No"));
        // This measurement is left running on purpose; cleanup() stops it and init() resets the
        // remembered answer.
        panelButton("startButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(manager()->state().isRunning(), Timeout);
        QCOMPARE(none.boxes(), 0);
    }

    void startWhileTheScreenIsHiddenDoesNotAsk()
    {
        recordOneMeasurement();
        BoxWatcher none(QStringLiteral("No"));
        // recordOneMeasurement() has switched the remembered answer off again and left an unsaved
        // measurement, so a visible screen would ask here. What is tested is that hiding it is
        // enough to skip the question.
        m_screen->hide();
        // click() works on a button that is not shown, which a simulated mouse click would not do
        // reliably.
        panelButton("startButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(manager()->state().isRunning(), Timeout);
        m_screen->show();
        QCOMPARE(none.boxes(), 0);
    }

    void exitAfterASaveClosesWithoutAQuestion()
    {
        recordOneMeasurement();
        // The spy has to exist before the click, because the signal may already come while the
        // click is being handled.
        QSignalSpy saved(controller(), &TaskController::currentMeasurementSaved);
        QTest::mouseClick(panelButton("saveMeasurementButton"), Qt::LeftButton);
        // If the signal came during the click, its count is already 1 and wait() alone would wait
        // for a second one. The count is therefore looked at first.
        QVERIFY(saved.count() == 1 || saved.wait(Timeout));
        QSignalSpy closed(m_window, &MainWindow::modeChanged);
        BoxWatcher none(QStringLiteral("No"));
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(m_window->findChild<PushButton*>(QStringLiteral("exitButton")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!closed.isEmpty(), Timeout);
        // The duration is only logged; the limit that can fail the test is the wait above.
        qInfo("Exit to closed: %lld ms", static_cast<long long>(clock.elapsed()));
        QTRY_VERIFY(!m_screen);
        checkClosedOnce(closed);
        QCOMPARE(none.boxes(), 0);
        openScreen(4);
    }

    void exitAsksAndYesClosesWithZero()
    {
        recordOneMeasurement();
        // Turns null if the closing screen destroys the measurement. The check at the end accepts
        // that, or else a measurement that is still alive but absent from the task's list.
        QPointer<Measurement> recorded = controller()->currentMeasurement();
        auto* exit = m_window->findChild<PushButton*>(QStringLiteral("exitButton"));
        QVERIFY(exit);
        QCOMPARE(exit->text(), QStringLiteral("Exit"));

        {
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
            BoxWatcher no(QStringLiteral("No"), [&](QMessageBox* box) {
                defaultButton = box->standardButton(box->defaultButton());
            });
            QTest::mouseClick(exit, Qt::LeftButton);
            QTRY_COMPARE(no.boxes(), 1);
            QCOMPARE(no.titles(), QStringList{QStringLiteral("Exit Measurement Mode?")});
            QCOMPARE(defaultButton, QMessageBox::No);
        }
        QVERIFY(m_screen);
        QCOMPARE(controller()->currentMeasurement(), recorded.data());

        // Created after the refused exit, so it records the mode changes of the second exit alone.
        QSignalSpy closed(m_window, &MainWindow::modeChanged);
        BoxWatcher yes(QStringLiteral("Yes"));
        QTest::mouseClick(exit, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen, Timeout);
        QCOMPARE(yes.boxes(), 1);
        checkClosedOnce(closed);
        // The recorded measurement was dropped, not saved.
        QVERIFY(!recorded || !m_task->measurementList({7}).contains(recorded.data()));
        openScreen(4);
    }

    void closeWaitsForQueuedJobsAndAsksOnce()
    {
        recordOneMeasurement();
        auto* exit = m_window->findChild<PushButton*>(QStringLiteral("exitButton"));
        QSignalSpy closed(m_window, &MainWindow::modeChanged);
        // Declared before the watcher whose action fills it, so it outlives that action. It starts
        // out empty because the worker must be free until the question is on screen.
        std::unique_ptr<GuiTest::WorkerHold> hold;
        // The worker gets work that outlasts the answer: after the cancel jobs are still queued.
        BoxWatcher yes(QStringLiteral("Yes"), [&hold](QMessageBox*) {
            hold = std::make_unique<GuiTest::WorkerHold>(10000);
            // Added while the worker is held, so this job stays in the queue and the close cannot
            // complete after the Yes.
            CoreContext::instance()->addJob(new EmptyJob);
        });
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(exit, Qt::LeftButton);
        QTRY_COMPARE(yes.boxes(), 1);
        // Refused and waiting with the screen disabled.
        QVERIFY(m_screen);
        QVERIFY(!m_screen->isEnabled());
        // Answering Yes is not enough to close: the window must not have left the screen while
        // jobs are queued.
        QCOMPARE(closed.count(), 0);
        // One retry interval and 300 ms more, so that at least one retry falls due while the
        // worker is still held. The checks after it show that this retry was refused as well.
        QTest::qWait(Measuring::CloseRetryMs + 300);
        QVERIFY(m_screen);
        QVERIFY(!m_screen->isEnabled());
        hold->release();
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen, Timeout);
        checkClosedOnce(closed);
        // The retries did not ask again.
        QCOMPARE(yes.boxes(), 1);
        // The clock started before the click and the first attempt was refused, so the close can
        // have come no sooner than one retry interval later.
        QVERIFY(clock.elapsed() >= Measuring::CloseRetryMs);
        openScreen(4);
    }

    void aCloseWhileJobsAreQueuedWaitsBeforeAsking()
    {
        recordOneMeasurement();
        // Here the worker is already held when the exit button is pressed, whereas in the test
        // before it was held only once the question was showing. The question must then wait for
        // the queue as well.
        GuiTest::WorkerHold hold(10000);
        CoreContext::instance()->addJob(new EmptyJob);
        BoxWatcher yes(QStringLiteral("Yes"));
        QTest::mouseClick(m_window->findChild<PushButton*>(QStringLiteral("exitButton")),
                          Qt::LeftButton);
        // Checked straight after the click: the screen is disabled at once, so the operator cannot
        // start anything while the close is waiting.
        QVERIFY(!m_screen->isEnabled());
        QTest::qWait(300);
        QCOMPARE(yes.boxes(), 0);
        hold.release();
        // Once the queue is empty the question comes, and Yes closes.
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen, Timeout);
        QCOMPARE(yes.boxes(), 1);
        openScreen(4);
    }

    void overflowWarnsTheOperator()
    {
        Measurement* current = controller()->currentMeasurement();
        QVERIFY(current);
        ChannelInfo info;
        info.id = 905;
        info.type = 2;
        info.semantic = 2;
        info.phaseId = 0;
        info.sampleRate = 1000.0;
        info.name = QStringLiteral("Charge");
        // The channel is added to the current measurement under the PD device's id. Its key is
        // what ties the overflow entries below to it.
        AbstractChannel* charge = current->addChannel(info, m_pd.uuid);
        QVERIFY(charge);
        const QString text = QStringLiteral("Overflow! Please adjust the Q range.");
        const int before = notifications(QxtLogger::WarningLevel).count(text);
        // An entry with false says that there is no overflow and must not warn. It comes first, so
        // that the single new warning at the end can be put down to the entry with true.
        ParameterHelper::addOverflow(current, charge->key(), false);
        QTest::qWait(200);
        QCOMPARE(notifications(QxtLogger::WarningLevel).count(text), before);
        ParameterHelper::addOverflow(current, charge->key(), true);
        QTRY_COMPARE(notifications(QxtLogger::WarningLevel).count(text), before + 1);
    }

    void pdevPromptAndSaveReturnToThePageShownBefore()
    {
        recordOneMeasurement();
        QPointer<Measurement> recorded = controller()->currentMeasurement();
        const Measuring::Ui& ui = m_screen->ui();
        // Starting away from page 0 makes both moves visible: the first press turns to page 0 and
        // the second returns to page 1.
        QTest::mouseClick(ui.localisationToolButton, Qt::LeftButton);
        QCOMPARE(m_screen->currentPage(), 1);

        const QString prompt =
            QStringLiteral("Please set the PD extinction voltage and press \"Save PDEV\"");
        const int before = notifications(QxtLogger::InfoLevel).count(prompt);
        QPushButton* pdev = panelButton("savePDEVButton");
        QVERIFY(pdev->isEnabled());
        // The same button is pressed twice in this test. The first press shows the prompt and page
        // 0 and leaves the measurement current; only the second one saves.
        QTest::mouseClick(pdev, Qt::LeftButton);
        QCOMPARE(notifications(QxtLogger::InfoLevel).count(prompt), before + 1);
        QCOMPARE(m_screen->currentPage(), 0);
        QCOMPARE(controller()->currentMeasurement(), recorded.data());

        // Created between the two presses, so it counts the save of the second press alone.
        QSignalSpy saved(controller(), &TaskController::currentMeasurementSaved);
        QTest::mouseClick(pdev, Qt::LeftButton);
        // The page is back as soon as the click has been handled, while the signal that reports
        // the save may come later and is waited for after this.
        QCOMPARE(m_screen->currentPage(), 1);
        QVERIFY(saved.count() == 1 || saved.wait(Timeout));
        // The signal's first argument is the kind that was saved: 5 for this button, where the
        // ordinary save button gives 7.
        QCOMPARE(saved.at(0).at(0).toInt(), 5);
        // The fake PD device handed the run no data: the notice says so.
        QVERIFY(notifications(QxtLogger::WarningLevel)
                    .contains(QStringLiteral("Extinction voltage saved, but it holds no data. "
                                             "None arrived from PD One.")));
        // The saved measurement was of kind 5, but the new one that follows it is again of the
        // screen's own kind, 7.
        checkNewMeasurementWhileViewsKeep(recorded, 7);
    }

    void savingAnotherKindKeepsThePage()
    {
        recordOneMeasurement();
        QPointer<Measurement> recorded = controller()->currentMeasurement();
        QTest::mouseClick(m_screen->ui().vwdToolButton, Qt::LeftButton);
        QSignalSpy saved(controller(), &TaskController::currentMeasurementSaved);
        QTest::mouseClick(panelButton("saveMeasurementButton"), Qt::LeftButton);
        QVERIFY(saved.count() == 1 || saved.wait(Timeout));
        QCOMPARE(saved.at(0).at(0).toInt(), 7);
        QCOMPARE(m_screen->currentPage(), 3);
        checkNewMeasurementWhileViewsKeep(recorded, 7);
    }

    // A start hands the new recording to the plots in passes of the event loop after the one
    // that starts it, a plot a pass; once they have run, the plots show it as before. A save
    // meanwhile lets them take it up first and then keeps the saved one on display.
    void theStartedRecordingReachesThePlotsInPassesOfTheirOwn()
    {
        GlobalConfiguration::instance()->setMessageBoxValue(
            QStringLiteral("StartNextMeasurementWithoutAsking"), true);
        QPushButton* start = panelButton("startButton");
        QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), Timeout);
        QPointer<Measurement> started = controller()->currentMeasurement();
        // A count is never negative, so -1 means that the start signal has not come yet.
        int pendingAfterTheStartEvent = -1;
        // Qt calls directly connected slots in the order of their connection. This one is
        // connected after the screen was built, so it reads the count once the screen's own slots
        // for the signal have queued their steps.
        QMetaObject::Connection atStart =
            connect(controller(), &TaskController::readyToStartMeasurement, this,
                    [&] { pendingAfterTheStartEvent = m_screen->pendingPlotSteps(); });
        start->click();
        QTRY_VERIFY_WITH_TIMEOUT(pendingAfterTheStartEvent != -1, Timeout);
        // The slot holds references to locals of this test, so it must not stay connected after
        // they are gone.
        disconnect(atStart);
        // More than one step must still be waiting when the start's event ends. A count of 0 would
        // mean that the plots were updated inside it, and 1 that they were not spread over several
        // passes.
        QVERIFY2(pendingAfterTheStartEvent > 1, "the plots were set in the start's own event");
        QTRY_COMPARE_WITH_TIMEOUT(m_screen->pendingPlotSteps(), 0, Timeout);
        QVERIFY(tdrShows().contains(started.data()));
        QTRY_VERIFY_WITH_TIMEOUT(manager()->state().isRunning(), Timeout);
        stopMeasurement();
        GlobalConfiguration::instance()->setMessageBoxValue(
            QStringLiteral("StartNextMeasurementWithoutAsking"), false);

        // Plot updates still waiting when Save is pressed run before the save's own.
        m_screen->queueNextMeasurementSteps();
        // No event loop pass lies between queueing and the press of Save below, so the steps are
        // still waiting when the save begins.
        QVERIFY(m_screen->pendingPlotSteps() > 0);
        QSignalSpy saved(controller(), &TaskController::currentMeasurementSaved);
        QTest::mouseClick(panelButton("saveMeasurementButton"), Qt::LeftButton);
        QVERIFY(saved.count() == 1 || saved.wait(Timeout));
        // Waits for both the steps queued above and those of the save, as the plots show their
        // final state only at 0.
        QTRY_COMPARE_WITH_TIMEOUT(m_screen->pendingPlotSteps(), 0, Timeout);
        checkNewMeasurementWhileViewsKeep(started, 7);
    }

    void routineAsksWithACountdownBeforeItsFirstStep()
    {
        // This closes the screen that init() opened. A new one has to be opened after it, so that
        // it is built with routines switched on.
        prepareRoutine();
        openScreen(4);
        setOperationMode(0);
        QPushButton* routine = panelButton("startRoutineButton");
        QTRY_VERIFY(routine->isVisible());

        QString first;
        bool firstEnabled = true;
        QString later;
        // The dialog blocks the click that opens it, so it has to be read and answered from a
        // timer that runs inside the dialog's event loop.
        QTimer probe;
        QElapsedTimer clock;
        connect(&probe, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QStringLiteral("RoutineSettingsSelectDialog"))
                return;
            auto* yes = dialog->findChild<QPushButton*>(QStringLiteral("yesButton"));
            // The first tick that finds the dialog stores the button's text and state and starts
            // the clock. Ticks after that do nothing until more than 2.5 seconds have passed; then
            // the text is read again and the dialog is declined.
            if (first.isEmpty()) {
                first = yes->text();
                firstEnabled = yes->isEnabled();
                clock.start();
            } else if (clock.elapsed() > 2500) {
                later = yes->text();
                dialog->findChild<QPushButton*>(QStringLiteral("noButton"))->click();
            }
        });
        probe.start(20);
        QTest::mouseClick(routine, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!later.isEmpty(), Timeout);
        probe.stop();
        QCOMPARE(first, QStringLiteral("10"));
        QVERIFY(!firstEnabled);
        // A count such as 8 passes. An unchanged "10" breaks the upper limit, and a text that is
        // not a number, such as "Yes", converts to 0 and breaks the lower one.
        QVERIFY(later.toInt() < 10 && later.toInt() > 0);
        // No stops the routine before anything starts.
        QTRY_COMPARE(m_screen->viewModel()->routineState(), 0);
        QTest::qWait(300);
        QVERIFY(!manager()->state().isRunning());
    }

    void routineWithoutTheOperatingVoltageStops_data()
    {
        QTest::addColumn<int>("state");
        // The first step comes from the routine button; the PDIV and PDEV steps are asked for
        // by the routine itself.
        QTest::newRow("first step") << 1;
        QTest::newRow("PDIV step") << 3;
        QTest::newRow("PDEV step") << 4;
    }
    void routineWithoutTheOperatingVoltageStops()
    {
        QFETCH(int, state);
        prepareRoutine();
        openScreen(4);
        setOperationMode(0);
        Measurement* current = controller()->currentMeasurement();
        QVERIFY(current);
        Cable* cable = CoreContext::instance()->cableManager()->cable(m_cableId);
        QVERIFY(cable);
        const double uo = cable->operationVoltage();
        cable->setOperationVoltage(0.0);
        // A failing check returns from the test at once. The guard puts the voltage back on that
        // path too, as the cable is shared with the tests that follow.
        const auto restore = qScopeGuard([cable, uo] { cable->setOperationVoltage(uo); });
        const QString warning =
            QStringLiteral("The test routine needs the cable operating voltage of the cable; the "
                           "routine was stopped.");
        const int before = notifications(QxtLogger::WarningLevel).count(warning);
        QSignalSpy started(controller(), &TaskController::currentMeasurementStarted);
        // Should a question appear against expectation, it is answered with No, so the test fails
        // on the count instead of standing still in the box.
        BoxWatcher none(QStringLiteral("No"));
        if (state == 1) {
            QTest::mouseClick(panelButton("startRoutineButton"), Qt::LeftButton);
        } else {
            // Puts the routine at the row's step and then emits the signal with which the routine
            // asks for a measurement, without running the steps before it.
            m_screen->viewModel()->setRoutineState(state);
            emit m_screen->testRoutine()->startTestroutineMeasurement();
        }
        // Compared without waiting, so the warning and the return to state 0 must be complete when
        // the click or the signal returns.
        QCOMPARE(notifications(QxtLogger::WarningLevel).count(warning), before + 1);
        QCOMPARE(m_screen->viewModel()->routineState(), 0);
        QTest::qWait(300);
        // Neither the routine question nor a step question, and nothing started.
        QCOMPARE(none.boxes(), 0);
        // The watcher looks at message boxes alone. This check also covers a dialog of another
        // kind, such as the one that offers the routine.
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!manager()->state().isRunning());
        QCOMPARE(started.count(), 0);
    }

    void theMeasurementStepInSineModesAsksToAdjustTheThreshold_data()
    {
        QTest::addColumn<int>("testMode");
        QTest::addColumn<bool>("asked");
        QTest::newRow("VLF sine") << 3 << true;
        QTest::newRow("sine AC") << 6 << true;
        QTest::newRow("DAC positive") << 0 << false;
    }
    void theMeasurementStepInSineModesAsksToAdjustTheThreshold()
    {
        QFETCH(int, testMode);
        QFETCH(bool, asked);
        MeasuringViewModel* model = m_screen->viewModel();
        // The question depends on the mode used for the test, which is stored apart from the
        // current operation mode. The test therefore sets it without touching the manager.
        model->setLastTestOperationMode(testMode);
        model->setRoutineState(2);
        BoxWatcher ok(QStringLiteral("OK"));
        // The routine asks for its measurement step.
        emit m_screen->testRoutine()->startTestroutineMeasurement();
        QTRY_VERIFY_WITH_TIMEOUT(manager()->state().isRunning(), Timeout);
        // The measurement is already running here, so a question that belongs before the start
        // must have been counted by now.
        QCOMPARE(ok.boxes(), asked ? 1 : 0);
        if (asked)
            QCOMPARE(ok.titles(), QStringList{QStringLiteral("Adjust localization threshold!")});
        // The operator stops the routine.
        panelButton("startButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!manager()->state().isRunning(), Timeout);
        QTRY_COMPARE(model->routineState(), 0);
    }

    void acceptingTheRoutineStartsItsFirstStepInDisturbanceLevelMode()
    {
        prepareRoutine();
        openScreen(4);
        setOperationMode(0);
        QTimer probe;
        bool accepted = false;
        connect(&probe, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QStringLiteral("RoutineSettingsSelectDialog"))
                return;
            auto* yes = dialog->findChild<QPushButton*>(QStringLiteral("yesButton"));
            // The button is disabled while the countdown runs, so earlier ticks pass without
            // effect. The flag keeps a later tick from clicking a second time.
            if (yes->isEnabled() && !accepted) {
                accepted = true;
                QCOMPARE(yes->text(), QStringLiteral("Yes"));
                yes->click();
            }
        });
        probe.start(50);
        QTest::mouseClick(panelButton("startRoutineButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(accepted, Timeout);
        probe.stop();
        QTRY_VERIFY_WITH_TIMEOUT(manager()->state().isRunning(), Timeout);
        // The screen was in mode 0 before the routine was accepted, so the change to 4 comes from
        // the routine's first step.
        QCOMPARE(m_screen->viewModel()->operationMode(), 4);
        QCOMPARE(m_screen->viewModel()->routineState(), 1);
        QCOMPARE(panelButton("startButton")->text(), QStringLiteral("Stop\nroutine"));
        // The operator ends the routine with the start button.
        panelButton("startButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!manager()->state().isRunning(), Timeout);
        QTRY_COMPARE(m_screen->viewModel()->routineState(), 0);
    }

    void screenshotsWriteOnlyWhereAskedAndRememberTheFolder()
    {
        GlobalConfiguration* config = GlobalConfiguration::instance();
        const QString base = QDir::currentPath() + QStringLiteral("/shots");
        // Pictures left by an earlier run would upset the check that the first folder is empty, so
        // the whole tree is rebuilt.
        QDir(base).removeRecursively();
        QVERIFY(QDir().mkpath(base + QStringLiteral("/first")));
        // Creates a folder that bears a picture's name. A picture written to that path must fail,
        // because a folder cannot be replaced by a file.
        QVERIFY(QDir().mkpath(base + QStringLiteral("/second/taken.png")));
        config->setPathsValue(QStringLiteral("MeasurementImage"), base + QStringLiteral("/first"));
        // The dialog offers the two folders as its places.
        const auto seams =
            installSeams({base + QStringLiteral("/first"), base + QStringLiteral("/second")});
        // The proposed file name begins with the name of the page on display, so the page has to
        // be known.
        QTest::mouseClick(m_screen->ui().localisationToolButton, Qt::LeftButton);
        const int messages = Messenger::instance()->messageCount();

        // Cancelled: nothing written, folder kept.
        answerFileDialog([](QDialog* dialog) { dialog->reject(); });
        QCOMPARE(QDir(base + QStringLiteral("/first")).entryList(QDir::Files), QStringList());

        // A write that fails (the name is a folder): silent, folder kept.
        answerFileDialog([&](QDialog* dialog) {
            openFolder(dialog, base + QStringLiteral("/second"));
            typeName(dialog, QStringLiteral("taken.png"));
        });
        QCOMPARE(config->pathsValue(QStringLiteral("MeasurementImage")),
                 base + QStringLiteral("/first"));

        // A written picture changes the remembered folder, with the page's name proposed.
        QString proposed;
        answerFileDialog([&](QDialog* dialog) {
            // Read first, because typeName() below overwrites the proposed name.
            proposed = dialog->findChild<QLineEdit*>(QStringLiteral("filenameLineEdit"))->text();
            openFolder(dialog, base + QStringLiteral("/second"));
            typeName(dialog, QStringLiteral("tdr.png"));
        });
        QVERIFY(proposed.startsWith(QStringLiteral("localisationPlot")));
        // Loading the file back shows that it exists and also that it holds a picture that can be
        // decoded.
        QVERIFY(!QImage(base + QStringLiteral("/second/tdr.png")).isNull());
        QCOMPARE(config->pathsValue(QStringLiteral("MeasurementImage")),
                 base + QStringLiteral("/second"));
        // The count was taken before the first dialog, so this covers the cancelled, the failed
        // and the successful picture.
        QCOMPARE(Messenger::instance()->messageCount(), messages);
        // The replaced file dialog settings are static, so they would stay in force for dialogs
        // opened later.
        FileDialog::setSeams(FileDialogSeams::system());
    }

    void pinpointingShowsTheTdrPageAndSavesItsOwnKind()
    {
        m_window->showMainForm();
        // Besides freeing the pointer for the next screen, this makes sure that no panel of the
        // old screen is found in the panel check below, which expects no HV panel.
        QTRY_VERIFY(!m_screen);
        openScreen(6);
        QVERIFY(qobject_cast<PinPointing*>(m_screen.data()));
        QCOMPARE(m_screen->title(), QStringLiteral("Pinpointing"));
        const Measuring::Ui& ui = m_screen->ui();
        QVERIFY(ui.bottomToolbarWidget->isHidden());
        QCOMPARE(m_screen->currentPage(), 1);
        // Phase 4 is the pinpointing phase. It is offered without a calibration of its own, as the
        // shared task has one for phase 1 alone.
        QCOMPARE(m_screen->selectedPhase(), 4);
        // The test has set no mode since init() left it at -1, so 11 comes from opening the
        // screen. The new measurement carries the same number as its kind.
        QCOMPARE(m_screen->viewModel()->operationMode(), 11);
        QCOMPARE(controller()->currentMeasurement()->semantic(), 11);
        QStringList panels;
        for (BaseSidebarWidget* panel : m_window->findChildren<BaseSidebarWidget*>())
            panels << panel->title();
        QVERIFY(panels.contains(QStringLiteral("PD One")));
        QVERIFY(!panels.contains(QStringLiteral("HV One")));
        // Only the pinpointing phase is offered.
        PhaseSelectionWidget* selection = m_screen->phaseSelection(m_pd.uuid);
        QVERIFY(selection);
        for (int physical : {0, 1, 2})
            QCOMPARE(selection->phaseMapping().value(physical), 4);

        recordOneMeasurement();
        QPointer<Measurement> recorded = controller()->currentMeasurement();
        QSignalSpy saved(controller(), &TaskController::currentMeasurementSaved);
        QTest::mouseClick(panelButton("saveMeasurementButton"), Qt::LeftButton);
        QVERIFY(saved.count() == 1 || saved.wait(Timeout));
        QCOMPARE(saved.at(0).at(0).toInt(), 11);
        QCOMPARE(m_screen->currentPage(), 1);
        checkNewMeasurementWhileViewsKeep(recorded, 11);
    }

private:
    // The screen's closed signal took the main window back to its start form, once. (The
    // window disconnects the screen while it handles the signal, so a spy on the screen would
    // not see it.)
    static void checkClosedOnce(const QSignalSpy& modes)
    {
        // Only changes to the start form are counted, as the spy may also hold changes to other
        // modes. Two of them would mean that one close had been handled twice.
        int startForms = 0;
        for (const QList<QVariant>& change : modes)
            startForms += change.at(0).toUInt() == MainWindow::ModeMainForm ? 1 : 0;
        QCOMPARE(startForms, 1);
    }

    void openScreen(int index)
    {
        m_window->changeForm(index);
        // Gives null if the window shows something other than a measuring screen. The pinpointing
        // screen passes too, since it derives from Measuring.
        m_screen = qobject_cast<Measuring*>(m_window->currentScreen());
        QVERIFY(m_screen);
        // The tests use the start button soon after this, so the screen counts as open only once a
        // start is possible.
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->viewModel()->isStartable(), Timeout);
    }

    QPushButton* panelButton(const char* name) const
    {
        // Looked up anew on each call, because the control panel belongs to the screen that is
        // open at the time. An unknown name gives a warning in the log and a null pointer.
        auto* button = m_screen->controlWidget()->findChild<QPushButton*>(QLatin1String(name));
        if (!button)
            qWarning("no panel button %s", name);
        return button;
    }

    // The operation mode as the HV source reports it.
    void setOperationMode(int mode)
    {
        // The value goes in through the manager and is then awaited in the view model, so a test
        // that goes on from here finds the screen in the new mode.
        manager()->setOperationMode(mode);
        QTRY_COMPARE(m_screen->viewModel()->operationMode(), mode);
    }

    void stopMeasurement()
    {
        // The same button starts and stops. The two waits follow the order of a stop: the run ends
        // first, and the measurement may be marked as unsaved only after that.
        panelButton("startButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!manager()->state().isRunning(), Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->viewModel()->hasUnsavedMeasurement(), Timeout);
    }

    // Starts and stops a measurement through the start button; it waits unsaved afterwards.
    void recordOneMeasurement()
    {
        // Switches the question off for this start, since an unsaved measurement from before would
        // otherwise bring up a box that nobody answers. It is switched on again below, as several
        // callers go on to test that very question.
        GlobalConfiguration::instance()->setMessageBoxValue(
            QStringLiteral("StartNextMeasurementWithoutAsking"), true);
        QPushButton* start = panelButton("startButton");
        QVERIFY(start);
        QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), Timeout);
        start->click();
        QTRY_VERIFY_WITH_TIMEOUT(manager()->state().isRunning(), Timeout);
        stopMeasurement();
        GlobalConfiguration::instance()->setMessageBoxValue(
            QStringLiteral("StartNextMeasurementWithoutAsking"), false);
    }

    // The recordings the TDR page's detail plots show.
    QSet<DataContainer*> tdrShows() const
    {
        QSet<DataContainer*> shown;
        // Covers phases 0 to 2 and the pinpointing phase 4, so the helper serves both screens. A
        // phase without a detail model is passed over, and a recording shown more than once
        // appears in the set once.
        for (int phase : {0, 1, 2, 4}) {
            if (TdrPlotViewModel* model = m_screen->ui().localisationPlot->detailModel(phase)) {
                for (int key : model->keys())
                    shown.insert(model->dataContainer(key));
            }
        }
        return shown;
    }

    // After a save: a new measurement of the screen's kind is current, and the TDR and
    // charge/voltage views still show the saved one.
    void checkNewMeasurementWhileViewsKeep(const QPointer<Measurement>& saved, int kind)
    {
        Measurement* fresh = controller()->currentMeasurement();
        QVERIFY(fresh);
        QVERIFY(fresh != saved.data());
        QCOMPARE(fresh->semantic(), kind);
        // The saved measurement must still be alive, because the plots go on reading from it. This
        // is checked before its pointer is looked up among those shown.
        QVERIFY(saved);
        // The display is read from the detail plots of the localisation page. They must hold the
        // saved recording and must not have moved on to the new, still empty one.
        const QSet<DataContainer*> shown = tdrShows();
        QVERIFY(shown.contains(saved.data()));
        QVERIFY(!shown.contains(fresh));
    }

    // Routines on, one stored routine that is also the default.
    void prepareRoutine()
    {
        // No screen is open when this helper returns, so callers have to call openScreen() before
        // they use a panel button.
        m_window->showMainForm();
        QTRY_VERIFY(!m_screen);
        GlobalConfiguration* config = GlobalConfiguration::instance();
        config->setTestRoutinesEnabled(true);
        TestRoutine routine(QStringLiteral("Two steps"),
                            {TestRoutineStep(1.0, 2, 3, 3), TestRoutineStep(1.5, 2, 3, 3)});
        QDir().mkpath(TestRoutine::routineDirectory().absolutePath());
        // The file name is the same on each call, so the routine is overwritten and not added
        // again. The count of one at the end relies on that.
        QVERIFY(routine.save(TestRoutine::routineDirectory().absoluteFilePath(
            QStringLiteral("two.") + TestRoutine::fileSuffix())));
        config->setTestRoutine(routine);
        QCOMPARE(TestRoutine::availableRoutines().size(), 1);
    }

    // Takes a screenshot through the screen's shortcut and hands the file dialog to the action;
    // a dialog the action leaves open is saved with the name typed.
    void answerFileDialog(const std::function<void(QDialog*)>& action)
    {
        bool seen = false;
        QTimer probe;
        // The key press below does not return until the dialog closes, so the dialog is handled
        // from this timer, which fires inside its event loop.
        connect(&probe, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<FileDialog*>(QApplication::activeModalWidget());
            if (!dialog || seen)
                return;
            // Set before the action runs, because openFolder() waits in an event loop and this
            // timer goes on firing there. Without it the action would be started again inside
            // itself.
            seen = true;
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Save Screenshot"));
            action(dialog);
            // A failed check inside the action ends only the action. The dialog must still be
            // closed, or the key press would never return.
            if (QTest::currentTestFailed()) {
                dialog->reject();
                return;
            }
            // An action that rejected the dialog has already hidden it, and then nothing is saved.
            if (dialog->isVisible()) {
                // Made before the click, because the click may open a further question and return
                // only once that has been answered.
                ModalAnswer overwrite(QStringLiteral("Yes"), 2000);
                QTest::mouseClick(dialog->findChild<PushButton*>(QStringLiteral("okPushButton")),
                                  Qt::LeftButton);
            }
        });
        probe.start(20);
        QApplication::setActiveWindow(m_window);
        // The shortcut reaches the main window only while it is active, and the dialog of an
        // earlier call may have taken that from it.
        QTRY_VERIFY(QApplication::activeWindow() == m_window);
        QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        probe.stop();
        QVERIFY(seen);
    }

    // The dialog's folder tree fills in the background: the folder can be entered once its
    // place is there.
    static void openFolder(QDialog* dialog, const QString& folder)
    {
        auto* files = qobject_cast<FileDialog*>(dialog);
        // The macro repeats the call until it succeeds, so each try is a new attempt to enter the
        // folder.
        QTRY_VERIFY_WITH_TIMEOUT(files->navigateTo(QDir(folder)), Timeout);
    }

    static void typeName(QDialog* dialog, const QString& name)
    {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("filenameLineEdit"));
        // Selecting the proposed name makes the first key typed replace it; otherwise the new name
        // would be added to the old one.
        edit->selectAll();
        QTest::keyClicks(edit, name);
    }

    GuiTest::FakeDevice m_pd;
    GuiTest::FakeDevice m_hv;
    // The cable is looked up by this id when a test needs it, so no pointer to it is held between
    // tests.
    QUuid m_cableId;
    // The task that holds the calibration of phase 1. It has to be the current one whenever init()
    // opens the screen.
    Task* m_task = nullptr;
    MainWindow* m_window = nullptr;
    // The window destroys the screen when it closes. The guarded pointer then turns null, and the
    // tests take that as the sign that the close is complete.
    QPointer<Measuring> m_screen;
};

CORVANE_GUI_TEST_MAIN(TestMeasuring)
#include "tst_measuring.moc"

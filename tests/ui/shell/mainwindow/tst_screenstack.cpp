/*
 * Drives one real main window through its start screen and the screens it opens, and checks the
 * mode signals, the enabled-mode bit mask, the screen stack and the task controller. The window,
 * the registered cable and the configuration singleton are set up once and shared, so a test that
 * changes a setting puts it back. Tests make a fresh current task where they need one, open a
 * screen by click, call or signal, then look at the stack. Closing a screen can wait for the
 * background worker, so results that arrive later are polled with the QTRY macros and the rest are
 * compared at once. After each test the window is led back to the start screen, which sits at
 * stack index 0.
 */
#include "windowtestsupport.h"

#include "uitestsupport.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/viewmodels/cablelistfilterviewmodel.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/messenger.h"
#include "devices/devicemanager.h"
#include "devices/taskcontroller.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/cables/cablesummarywidget.h"
#include "ui/kit/baseform.h"
#include "ui/kit/label.h"
#include "ui/kit/notificationcontainer.h"
#include "ui/kit/notificationlogdialog.h"
#include "ui/kit/notificationwidget.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/qprogressindicator.h"
#include "ui/kit/startmenu.h"
#include "ui/kit/tableview.h"
#include "ui/kit/toolbutton.h"
#include "ui/mainwindow.h"
#include "ui/measurement/measurementtask.h"
#include "ui/measurement/measuring.h"
#include "ui/shell/about.h"
#include "ui/shell/dashboardwidget.h"
#include "ui/shell/mainform.h"
#include "viewmodels/measuringviewmodel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWidget>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

using Index = StartMenuItem::Index;

// The main window with its start screen and the screens it opens, on a cable with two stations,
// a task and two fake devices (a PD measuring device and an HV source).
class TestScreenStack : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order listed, with initTestCase() once before them and
    // cleanup() after each test function and data row. pictures() therefore comes first, before
    // the other tests have left messages, cables or tasks behind.
    void initTestCase();
    void cleanup();
    void pictures();
    void startMenuOpensEveryScreen_data();
    void startMenuOpensEveryScreen();
    void enabledModesFollowTheTask();
    void refusingScreenKeepsScreenAndWindow();
    void oneScreenAtATime();
    void taskScreenPresets();
    void taskScreenFromStartMenuMakesTheTaskCurrent();
    void taskHooksOpenScreens();
    void clockFollowsTheLanguage();
    void clockFormats_data();
    void clockFormats();
    void clockFirstRefresh_data();
    void clockFirstRefresh();
    void clockOnlyInFullScreen();
    void logButtonCountsUnseenMessages();
    void popUpsLeaveTheTaskBandFree();
    void popUpsAreBuiltAfterTheEventThatPostsThem();
    void progressIndicatorFollowsTheWorker();
    void logoOpensAbout();
    void keyboardMakesRoomForTheFocusedField();
    void languageFromTheVanMustBeALocaleName_data();
    void languageFromTheVanMustBeALocaleName();
    void logoTintFollowsTheStyle();

private:
    // Adds a task on station A of the shared cable with both devices and makes it the current one.
    // Tests rely on each call giving a new task without measurements.
    QUuid newCurrentTask(bool resumed = false);
    QStackedWidget* stack() const
    {
        return m_window->findChild<QStackedWidget*>(QStringLiteral("contentStack"));
    }
    QWidget* sidebar() const
    {
        return m_window->findChild<QWidget*>(QStringLiteral("sidebarWidget"));
    }
    // Looks a widget up by object name anywhere below the window. It returns null when the name or
    // the type does not match, and most callers use the result directly, so renaming a widget in
    // the window means renaming it here.
    template <class T> T* child(const char* name) const
    {
        return m_window->findChild<T*>(QString::fromLatin1(name));
    }

    // Created once in initTestCase(), so size, full-screen state and configuration carry over from
    // one test to the next.
    MainWindow* m_window = nullptr;
    ShellTest::RegisteredCable m_cable;
    // Fixed ids, so that a test can tell which of the two devices ended up in which role.
    ManagedDeviceUuid m_pd{QUuid(QStringLiteral("11111111-1111-4111-8111-111111111111"))};
    ManagedDeviceUuid m_hv{QUuid(QStringLiteral("33333333-3333-4333-8333-333333333333"))};
};

// Builds the shared fixture. If a check in here fails, Qt Test skips all the tests, so a missing
// device or cable shows up once instead of in each of them.
void TestScreenStack::initTestCase()
{
    // The device settings are written before init(), so that the core finds the devices checked
    // for further down.
    QVERIFY(WindowTest::writeDeviceSettings(QDir::currentPath() + QStringLiteral("/data")));
    GlobalConfiguration::instance()->setShowTutorial(false);
    // Clock and date both shown (2 | 4 = 6) is the state the clock tests restore at their end.
    GlobalConfiguration::instance()->setClockSetting(2 | 4);
    m_window = new MainWindow;
    QVERIFY(CoreContext::instance()->init());
    DeviceManager* devices = CoreContext::instance()->deviceManager();
    QVERIFY(devices->hasDeviceWithSemantic(0));
    QVERIFY(devices->hasDeviceWithSemantic(1));
    m_cable = ShellTest::registerCable();
    QVERIFY(!m_cable.id.isNull());
    m_window->resize(1280, 800);
    m_window->show();
    // Visibility checks and grabbed pictures need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

// Brings the window back to the start screen, so that the next test does not begin inside the
// screen of the last one.
void TestScreenStack::cleanup()
{
    m_window->showMainForm();
    // The measuring screens close once the background worker's queue has run empty.
    QTRY_COMPARE_WITH_TIMEOUT(stack()->currentIndex(), 0, 20000);
}

QUuid TestScreenStack::newCurrentTask(bool resumed)
{
    const QUuid id =
        ShellTest::addTask(m_cable.id, QStringLiteral("R. Field"), {m_pd, m_hv}, m_cable.stationA);
    // Set before the task becomes current, so that whatever reacts to the new current task already
    // finds the flag in place.
    CoreContext::instance()->taskManager()->task(id)->setResumed(resumed);
    CoreContext::instance()->taskController()->setCurrentMeasurementTask(id);
    return id;
}

// One row for each start menu entry. Inside a screen only the way back (2) and the screen's own
// bit stay enabled, so calibration expects 8 | 2 = 10 and pinpointing 256 | 2 = 258.
void TestScreenStack::startMenuOpensEveryScreen_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<uint>("enabled");
    QTest::addColumn<QString>("screenClass");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("controllerState");
    // The first number is cast to the menu's Index, so the rows depend on the numeric values of
    // that enum.
    QTest::newRow("task") << 0 << 4u << 6u << "MeasurementTask"
                          << "Measurement Task" << 0;
    QTest::newRow("calibration") << 1 << 8u << 10u << "Calibrating"
                                 << "Calibration" << 2;
    QTest::newRow("sensitivity") << 2 << 512u << 514u << "SensitivityCheck::Sensitivity"
                                 << "Sensitivity Check" << 6;
    QTest::newRow("measurement") << 3 << 16u << 18u << "Measuring"
                                 << "Measurement" << 3;
    QTest::newRow("report") << 4 << 32u << 34u << "Reporting"
                            << "Report" << 5;
    QTest::newRow("pinpointing") << 5 << 256u << 258u << "PinPointing"
                                 << "Pinpointing" << 7;
    // The cable summary leaves the controller in state 0, like the task screen and the start
    // screen.
    QTest::newRow("cables") << 6 << 128u << 130u << "CableSummaryWidget"
                            << "Cable Summary" << 0;
    QTest::newRow("settings") << 7 << 64u << 66u << "SettingsWidget"
                              << "Settings" << 4;
}

// Opens a screen by a real click on its menu entry, checks that window, stack, sidebar and
// controller agree on it, then goes back and checks that the screen is gone.
void TestScreenStack::startMenuOpensEveryScreen()
{
    QFETCH(int, item);
    QFETCH(uint, mode);
    QFETCH(uint, enabled);
    QFETCH(QString, screenClass);
    QFETCH(QString, title);
    QFETCH(int, controllerState);

    // A resumed task with a saved calibration and a saved measurement: every entry is open.
    const QUuid taskId = newCurrentTask(true);
    Task* task = CoreContext::instance()->taskManager()->task(taskId);
    QVERIFY(WindowTest::addStoredMeasurement(task, 3));
    QVERIFY(WindowTest::addStoredMeasurement(task, 7));
    // The stored measurements are added behind the window's back, so the mask has to be worked out
    // again by hand.
    m_window->refreshDialState();
    // All mode bits from 2 to 512 together: 2 + 4 + 8 + 16 + 32 + 64 + 128 + 256 + 512 = 1022.
    QCOMPARE(m_window->enabledModes(), 1022u);

    // The spies start after the set-up, so they hold just what the click causes.
    QSignalSpy modes(m_window, &MainWindow::modeChanged);
    QSignalSpy enabledModes(m_window, &MainWindow::enabledModesChanged);
    StartMenuItem* entry = m_window->mainForm()->startMenu()->item(static_cast<Index>(item));
    QVERIFY(entry && entry->isEnabled());
    QTest::mouseClick(entry, Qt::LeftButton);

    QVERIFY(!modes.isEmpty());
    QCOMPARE(modes.last().at(0).toUInt(), mode);
    QCOMPARE(m_window->enabledModes(), enabled);
    QCOMPARE(enabledModes.last().at(0).toUInt(), enabled);
    // A QPointer turns null when the screen is deleted, which is how the end of the test sees that
    // closing also frees it.
    QPointer<BaseForm> screen = m_window->currentScreen();
    QVERIFY(screen);
    QCOMPARE(QString::fromLatin1(screen->metaObject()->className()), screenClass);
    QCOMPARE(screen->title(), title);
    // The start screen stays in the stack below the opened one, which makes two.
    QCOMPARE(stack()->count(), 2);
    QCOMPARE(stack()->currentWidget(), screen.data());
    QVERIFY(sidebar()->isVisible());
    QCOMPARE(CoreContext::instance()->taskController()->mode(), controllerState);

    modes.clear();
    m_window->showMainForm();
    // Leaving may wait for the worker, so the signal is polled for. It has to come exactly once,
    // with the start screen's mode 2.
    QTRY_COMPARE_WITH_TIMEOUT(modes.size(), 1, 20000);
    QCOMPARE(modes.last().at(0).toUInt(), 2u);
    QCOMPARE(stack()->count(), 1);
    QVERIFY(!sidebar()->isVisible());
    QCOMPARE(CoreContext::instance()->taskController()->mode(), 0);
    // The screen has left the stack by now, but its deletion may need another turn of the event
    // loop.
    QTRY_VERIFY(!screen);
}

// Walks the current task through its states and checks after each one that the mask is right and
// that the start menu shows the same thing.
void TestScreenStack::enabledModesFollowTheTask()
{
    TaskController* controller = CoreContext::instance()->taskController();
    TaskManager* tasks = CoreContext::instance()->taskManager();
    StartMenu* menu = m_window->mainForm()->startMenu();
    // Compares each menu entry's enabled state with its bit in the mask. It runs on the start
    // screen, where the mask describes the task and not an open screen.
    const auto menuMatches = [&] {
        const QList<QPair<Index, uint>> entries{{StartMenuItem::IndexMeasurementTask, 4},
                                                {StartMenuItem::IndexCalibration, 8},
                                                {StartMenuItem::IndexSensitivityCheck, 512},
                                                {StartMenuItem::IndexMeasuremnet, 16},
                                                {StartMenuItem::IndexReport, 32},
                                                {StartMenuItem::IndexPinPointing, 256},
                                                {StartMenuItem::IndexCableDb, 128},
                                                {StartMenuItem::IndexSettings, 64}};
        for (const auto& entry : entries) {
            if (menu->item(entry.first)->isEnabled() !=
                bool(m_window->enabledModes() & entry.second))
                return false;
        }
        return true;
    };

    controller->setCurrentMeasurementTask(QUuid());
    // Without a task the start screen, the task screen, the cables and the settings remain: 2 + 4
    // + 128 + 64 = 198.
    QCOMPARE(m_window->enabledModes(), 198u);
    QVERIFY(menuMatches());

    // Open for measuring: calibration first, then what a saved calibration allows.
    Task* task = tasks->task(newCurrentTask());
    // A new task adds calibration: 198 + 8 = 206.
    QCOMPARE(m_window->enabledModes(), 206u);
    QVERIFY(menuMatches());
    QVERIFY(WindowTest::addSavedMeasurement(task, 3));
    // Kind 3 is the calibration. Once saved it opens measurement (16) and the sensitivity check
    // (512): 206 + 528 = 734. No refresh call is needed here, since the window follows the save by
    // itself a little later.
    QTRY_COMPARE(m_window->enabledModes(), 206u | 16u | 512u);
    QVERIFY(menuMatches());
    QVERIFY(WindowTest::addSavedMeasurement(task, 5));
    // A saved measurement adds report (32) and pinpointing (256), and 734 + 288 = 1022 is the full
    // mask.
    QTRY_COMPARE(m_window->enabledModes(), 206u | 16u | 512u | 32u | 256u);
    QVERIFY(menuMatches());

    // A task with a stored measurement is finished work: reports and pinpointing only.
    task = tasks->task(newCurrentTask());
    QVERIFY(WindowTest::addStoredMeasurement(task, 7));
    m_window->refreshDialState();
    // Calibration is closed again although the task is current: 198 + 32 + 256 = 486.
    QCOMPARE(m_window->enabledModes(), 198u | 32u | 256u);
    QVERIFY(menuMatches());
    // Unless it was loaded to go on measuring.
    task->setResumed(true);
    m_window->refreshDialState();
    // The resumed flag gives back the calibration bit alone: 486 + 8 = 494. Measurement stays
    // closed because this task has no calibration.
    QCOMPARE(m_window->enabledModes(), 206u | 32u | 256u);
    QVERIFY(menuMatches());

    // Disturbance level and PDIV count as measurements for the report; an unsaved one does not.
    for (int kind : {4, 6, 7}) {
        task = tasks->task(newCurrentTask());
        QVERIFY(task->addNewMeasurement());
        // The measurement is in the list with its kind set but has not been saved, so the mask
        // must stay at 206.
        task->measurementList().last()->setSemantic(kind);
        m_window->refreshDialState();
        QCOMPARE(m_window->enabledModes(), 206u);
        QVERIFY(WindowTest::addSavedMeasurement(task, kind));
        // Without a calibration the saved kind opens report and pinpointing but not measurement:
        // 206 + 32 + 256 = 494.
        QTRY_COMPARE(m_window->enabledModes(), 206u | 32u | 256u);
    }

    QSignalSpy spy(m_window, &MainWindow::enabledModesChanged);
    // Nothing about the task changes between these calls: with false no signal goes out, with true
    // exactly one does.
    m_window->refreshRemoteState(false);
    QCOMPARE(spy.size(), 0);
    m_window->refreshRemoteState(true);
    QCOMPARE(spy.size(), 1);
    controller->setCurrentMeasurementTask(QUuid());
    QCOMPARE(m_window->enabledModes(), 198u);
}

// An unsaved measurement lets the measuring screen ask before it closes. Answering No must keep
// the screen and also the window, and answering Yes must close the screen.
void TestScreenStack::refusingScreenKeepsScreenAndWindow()
{
    newCurrentTask();
    m_window->changeForm(4);
    auto* measuring = qobject_cast<Measuring*>(m_window->currentScreen());
    QVERIFY(measuring);
    QPointer<Measuring> guard(measuring);
    // This flag alone brings up the question; no real measurement has to be taken.
    measuring->viewModel()->setUnsavedMeasurement(true);

    {
        // Jobs the screen queued on opening are waited for before the question comes.
        ModalAnswer stay(QStringLiteral("No"));
        // The answer is prepared before the call, because the dialog is modal and has to be
        // answered while it is open.
        m_window->showMainForm();
        QTRY_VERIFY_WITH_TIMEOUT(stay.answered(), 20000);
        QCOMPARE(stay.dialogTitle(), QStringLiteral("Exit Measurement Mode?"));
        QCOMPARE(stay.dialogText(),
                 QStringLiteral("Measurement not saved! Do you really want to exit?"));
        QCOMPARE(m_window->currentScreen(), measuring);
        QCOMPARE(stack()->currentWidget(), measuring);
    }
    {
        // The window stays too, and the exit question never comes.
        ModalAnswer stay(QStringLiteral("No"));
        ModalAnswer exitQuestion(QStringLiteral("Yes"), 1000);
        // Here the question is asked inside close() itself, so the answer is checked straight
        // after it without polling. The refusal of the screen makes close() return false.
        QVERIFY(!m_window->close());
        QVERIFY(stay.answered());
        QCOMPARE(stay.dialogTitle(), QStringLiteral("Exit Measurement Mode?"));
        // The order matters: the screen is asked first, and its No ends the closing before the
        // window asks its own question.
        QVERIFY(!exitQuestion.answered());
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->currentScreen(), measuring);
    }
    {
        ModalAnswer leave(QStringLiteral("Yes"));
        m_window->showMainForm();
        QTRY_VERIFY_WITH_TIMEOUT(leave.answered(), 20000);
        // The cancel queues the removal of the dropped measurement; the close waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->currentScreen(), 20000);
        // The pointer the window holds is cleared first and the screen object itself goes
        // afterwards, so the two are waited for separately.
        QTRY_VERIFY(!guard);
    }
}

// Opening a screen replaces the one before it, so the stack holds at most the start screen and one
// more.
void TestScreenStack::oneScreenAtATime()
{
    newCurrentTask();
    QSignalSpy modes(m_window, &MainWindow::modeChanged);
    m_window->showCalibration();
    QPointer<BaseForm> calibration = m_window->currentScreen();
    QVERIFY(calibration);
    // Calibrating again while calibrating changes nothing.
    m_window->showCalibration();
    QCOMPARE(m_window->currentScreen(), calibration.data());

    m_window->changeForm(7);
    QVERIFY(qobject_cast<CableSummaryWidget*>(m_window->currentScreen()));
    QCOMPARE(stack()->count(), 2);
    QTRY_VERIFY(!calibration);
    QList<uint> emitted;
    for (const QList<QVariant>& signal : modes)
        emitted.append(signal.at(0).toUInt());
    // The second showCalibration() adds no entry. Changing from calibration to the cables passes
    // through the start screen, hence 8, then 2, then 128.
    QCOMPARE(emitted, (QList<uint>{8, 2, 128}));

    // The cable editor takes the summary's place and leads back to it.
    QPointer<BaseForm> summary = m_window->currentScreen();
    // Emitting the summary's own signal stands in for the user's click on edit and tests the
    // window's connection to it.
    emit static_cast<CableSummaryWidget*>(summary.data())->editCable(m_cable.id, false);
    QTRY_VERIFY(!summary);
    QPointer<BaseForm> editor = m_window->currentScreen();
    QCOMPARE(QString::fromLatin1(editor->metaObject()->className()),
             QStringLiteral("CableEditorWidget"));
    QCOMPARE(editor->title(), QStringLiteral("Edit Cable"));
    QCOMPARE(stack()->count(), 2);
    // Closing the editor brings a new summary at once, as the next check does not poll. The stack
    // must not grow by the way there and back.
    QVERIFY(editor->close());
    QVERIFY(qobject_cast<CableSummaryWidget*>(m_window->currentScreen()));
    QCOMPARE(stack()->count(), 2);
    QTRY_VERIFY(!editor);

    // Without a task calibration and the sensitivity check cannot open.
    CoreContext::instance()->taskController()->setCurrentMeasurementTask(QUuid());
    // Without this the cable summary would still be the current screen, and the check for no
    // screen below would say nothing about the two calls.
    m_window->showMainForm();
    m_window->showCalibration();
    m_window->showSensitivityCheck();
    QVERIFY(!m_window->currentScreen());
}

// Covers the three ways in which the task screen gets its initial values: a preset string, the
// cable added last, and a task to clone.
void TestScreenStack::taskScreenPresets()
{
    const auto taskScreen = [this] {
        return qobject_cast<MeasurementTask*>(m_window->currentScreen());
    };
    // The preset is cable id, colon, station id. A UUID in text form holds no colon, so the string
    // splits cleanly. Station B is used because newCurrentTask() uses station A, which keeps the
    // two cases apart.
    m_window->changeForm(1, m_cable.id.toString() + QLatin1Char(':') + m_cable.stationB.toString());
    QVERIFY(taskScreen());
    QCOMPARE(taskScreen()->cableId(), m_cable.id);
    QCOMPARE(taskScreen()->stationId(), m_cable.stationB);

    // No cable given: the cable last added since the cable screens were first opened.
    m_window->changeForm(7);
    const ShellTest::RegisteredCable added = ShellTest::registerCable();
    // The signal is emitted by hand, so the window hears of the new cable through the same signal
    // it listens to in normal use.
    emit CoreContext::instance()->cableManager()->cableAdded(added.id);
    // Text that is no UUID counts as no cable given, and the fallback to the added cable takes
    // over.
    m_window->changeForm(1, QStringLiteral("no uuid:"));
    QVERIFY(taskScreen());
    QCOMPARE(taskScreen()->cableId(), added.id);

    // Cloning a task takes its cable, station, tester and devices.
    auto* summary = (m_window->changeForm(7), m_window->currentScreen());
    // The task is made while the summary is open; a new current task leaves that screen in place,
    // so the signal can still be sent from it.
    const QUuid taskId = newCurrentTask();
    emit static_cast<CableSummaryWidget*>(summary)->cloneTask(taskId);
    QVERIFY(taskScreen());
    QCOMPARE(taskScreen()->cableId(), m_cable.id);
    QCOMPARE(taskScreen()->stationId(), m_cable.stationA);
    QCOMPARE(taskScreen()->tester(), QStringLiteral("R. Field"));
    // The task's device list holds both ids, and each must land in the field for its own role.
    QCOMPARE(taskScreen()->corvaneId(), QUuid(m_pd));
    QCOMPARE(taskScreen()->hvSourceId(), QUuid(m_hv));
}

// Fills in the task screen the way a user does and checks that applying it creates the task, makes
// it current and opens the calibration entry.
void TestScreenStack::taskScreenFromStartMenuMakesTheTaskCurrent()
{
    TaskController* controller = CoreContext::instance()->taskController();
    controller->setCurrentMeasurementTask(QUuid());
    // A cable fit for PD work carries its type.
    Cable* cable = CoreContext::instance()->cableManager()->cable(m_cable.id);
    cable->setCableType(3);
    QVERIFY(cable->isValid());
    m_window->refreshDialState();
    // The starting point matters: if calibration were open already, the check at the end would
    // prove nothing.
    QVERIFY(!(m_window->enabledModes() & MainWindow::ModeCalibration));

    StartMenuItem* entry =
        m_window->mainForm()->startMenu()->item(StartMenuItem::IndexMeasurementTask);
    QTest::mouseClick(entry, Qt::LeftButton);
    QPointer<MeasurementTask> screen = qobject_cast<MeasurementTask*>(m_window->currentScreen());
    QVERIFY(screen);
    QVERIFY(!screen->applyButton()->isEnabled());

    auto* list = screen->findChild<CableListWidget*>(QStringLiteral("cableWidget"));
    // Finds the cable's row by the id kept under UserRole in column 1, searching from row 0. Other
    // tests register cables too, so the row number cannot be fixed.
    const QModelIndexList rows = list->filterModel()->match(
        list->filterModel()->index(0, 1), Qt::UserRole, m_cable.id, 1, Qt::MatchExactly);
    QCOMPARE(rows.size(), 1);
    QTest::mouseClick(list->cableView()->viewport(), Qt::LeftButton, {},
                      list->cableView()->visualRect(rows.first()).center());
    auto* tester = screen->findChild<QLineEdit*>(QStringLiteral("testerEdit"));
    // The field may hold a name already, and typing would add to it.
    tester->clear();
    QTest::keyClicks(tester, QStringLiteral("R. Field"));
    // Apply was disabled on opening and becomes enabled once a cable is selected and a tester is
    // entered.
    QVERIFY(screen->applyButton()->isEnabled());
    QTest::mouseClick(screen->applyButton(), Qt::LeftButton);

    QTRY_VERIFY(!screen);
    QVERIFY(controller->currentTask());
    QCOMPARE(controller->currentTask()->cableId(), m_cable.id);
    // The mask may follow the new task a little later than the screen closes.
    QTRY_VERIFY(m_window->enabledModes() & MainWindow::ModeCalibration);
    QCOMPARE(stack()->currentIndex(), 0);
}

// Covers the requests that reach the window as signals, from the cable summary and from the task
// controller.
void TestScreenStack::taskHooksOpenScreens()
{
    const auto screenClass = [this] {
        BaseForm* screen = m_window->currentScreen();
        return screen ? QString::fromLatin1(screen->metaObject()->className()) : QString();
    };
    const QUuid taskId = newCurrentTask();
    m_window->changeForm(7);
    auto* summary = qobject_cast<CableSummaryWidget*>(m_window->currentScreen());
    QVERIFY(summary);
    // Resuming goes through the start screen to the calibration.
    QSignalSpy modes(m_window, &MainWindow::modeChanged);
    emit summary->resumeTask(taskId);
    // The step to the start screen happens inside the emit; the calibration follows later from the
    // event loop. That is why the first signal is compared at once and the second is polled for.
    QCOMPARE(modes.size(), 1);
    QCOMPARE(modes.last().at(0).toUInt(), 2u);
    QTRY_COMPARE(modes.size(), 2);
    QCOMPARE(modes.last().at(0).toUInt(), 8u);

    m_window->changeForm(7);
    summary = qobject_cast<CableSummaryWidget*>(m_window->currentScreen());
    // The task id is passed along with the signal; the screen again opens later, so its class name
    // is polled for.
    emit summary->startPinPoiting(taskId);
    QTRY_COMPARE(screenClass(), QStringLiteral("PinPointing"));
    // The pinpointing screen closes once the worker has removed its dropped measurement.
    m_window->showMainForm();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->currentScreen(), 20000);

    // An unknown task leaves the start screen alone.
    m_window->changeForm(7);
    summary = qobject_cast<CableSummaryWidget*>(m_window->currentScreen());
    emit summary->resumeTask(QUuid::createUuid());
    QVERIFY(!m_window->currentScreen());
    // Screens asked for by a task open with a delay, so an immediate check is not enough. The wait
    // gives a wrongly scheduled screen time to appear.
    QTest::qWait(700);
    QVERIFY(!m_window->currentScreen());

    // The controller asks for the report and the pinpointing screens; other states do nothing.
    TaskController* controller = CoreContext::instance()->taskController();
    emit controller->modeChangedRequested(TaskController::Reporting);
    QCOMPARE(screenClass(), QStringLiteral("Reporting"));
    emit controller->modeChangedRequested(TaskController::Calibration);
    // The request for calibration has to leave the report screen as it is, though a calibration
    // screen exists.
    QCOMPARE(screenClass(), QStringLiteral("Reporting"));
}

// The date format is itself a translated text, so a change of language must rebuild the date label
// and not just the captions.
void TestScreenStack::clockFollowsTheLanguage()
{
    const QDateTime now(QDate(2026, 5, 4), QTime(14, 25));
    // A fixed time keeps the expected text stable, even when the test runs across midnight.
    m_window->setCurrentTimeSource([now] { return now; });
    MarkingTranslator translator({QStringLiteral("MainWindow")});
    switchLanguage(&translator, true);
    const QString marked =
        MarkingTranslator::marked(QStringLiteral("MainWindow"), QStringLiteral("MM/dd/yyyy"));
    // The expected text runs the marked format through the same locale, because letters in the
    // marking could be read as date fields as well.
    QTRY_COMPARE(child<Label>("calendarLabel")->text(),
                 QLocale(QStringLiteral("en_GB")).toString(now, marked));
    switchLanguage(&translator, false);
    // With the translator gone, 4 May 2026 reads 05/04/2026, month first, as the untranslated
    // format says.
    QTRY_COMPARE(child<Label>("calendarLabel")->text(), QStringLiteral("05/04/2026"));
    // An empty function takes the fixed time out again, so it does not reach the following tests.
    m_window->setCurrentTimeSource({});
}

// The setting is a bit mask: 2 shows the clock, 4 shows the date and 8 switches to twelve hours
// with am or pm.
void TestScreenStack::clockFormats_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("clock");
    QTest::addColumn<QString>("date");
    QTest::addColumn<bool>("clockShown");
    QTest::addColumn<bool>("dateShown");
    // 2 | 4 | 8 = 14, and 14:25 becomes 02:25 pm. The rows without the 8 keep 14:25.
    QTest::newRow("all") << (2 | 4 | 8) << "02:25 pm"
                         << "05/04/2026" << true << true;
    QTest::newRow("24 hours") << 2 << "14:25"
                              << "" << true << false;
    // The clock's text is kept up to date while it is hidden, whereas the date's text is empty
    // when its bit is not set.
    QTest::newRow("date only") << 4 << "14:25"
                               << "05/04/2026" << false << true;
    QTest::newRow("nothing") << 0 << "14:25"
                             << "" << false << false;
}

void TestScreenStack::clockFormats()
{
    QFETCH(int, setting);
    QFETCH(QString, clock);
    QFETCH(QString, date);
    QFETCH(bool, clockShown);
    QFETCH(bool, dateShown);
    // The seven seconds must not show up in the expected text, which stops at the minutes.
    m_window->setCurrentTimeSource([] { return QDateTime(QDate(2026, 5, 4), QTime(14, 25, 7)); });
    GlobalConfiguration::instance()->setClockSetting(setting);
    // A new setting takes effect within the call that sets it, so these checks do not poll.
    QCOMPARE(child<Label>("clockLabel")->text(), clock);
    QCOMPARE(child<Label>("calendarLabel")->text(), date);
    QCOMPARE(child<Label>("clockLabel")->isVisible(), clockShown);
    QCOMPARE(child<QWidget>("clockWidget")->isVisible(), clockShown);
    // The date sits in the clock's strip and shows when that strip does.
    QCOMPARE(!child<Label>("calendarLabel")->isHidden(), dateShown);
    QCOMPARE(!child<Label>("calendarIconLabel")->isHidden(), dateShown);
    m_window->setCurrentTimeSource({});
    GlobalConfiguration::instance()->setClockSetting(2 | 4);
}

// The first refresh is due one second after the next full minute, so the display changes soon
// after the minute does.
void TestScreenStack::clockFirstRefresh_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("first");
    const QDate day(2026, 5, 4);
    QTest::newRow("end of an hour")
        << QDateTime(day, QTime(14, 59, 45)) << QDateTime(day, QTime(15, 0, 1));
    // The step has to carry into the next day: 23:59:50 leads to 00:00:01 on 5 May.
    QTest::newRow("end of a day") << QDateTime(day, QTime(23, 59, 50))
                                  << QDateTime(day.addDays(1), QTime(0, 0, 1));
    QTest::newRow("half past") << QDateTime(day, QTime(10, 59, 30))
                               << QDateTime(day, QTime(11, 0, 1));
    // A start that is already one second past the minute must give the next minute, 08:13:01.
    // Returning the same time would leave no wait at all.
    QTest::newRow("on the second")
        << QDateTime(day, QTime(8, 12, 1)) << QDateTime(day, QTime(8, 13, 1));
}

void TestScreenStack::clockFirstRefresh()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, first);
    // The static function is checked on its own first, then the window, which must use it with the
    // time from its source.
    QCOMPARE(MainWindow::nextClockRefresh(start), first);
    m_window->setCurrentTimeSource([start] { return start; });
    QCOMPARE(m_window->firstClockRefresh(), first);
    m_window->setCurrentTimeSource({});
}

// Setting 1 ties the clock to full screen. The same switch swaps the window buttons: restore,
// close and the version label appear in full screen, and the full-screen button in a normal
// window.
void TestScreenStack::clockOnlyInFullScreen()
{
    GlobalConfiguration::instance()->setClockSetting(1);
    QVERIFY(!child<Label>("clockLabel")->isVisible());
    m_window->showFullScreen();
    QTRY_VERIFY(m_window->isFullScreen());
    QVERIFY(child<Label>("clockLabel")->isVisible());
    QVERIFY(child<ToolButton>("restoreButton")->isVisible());
    QVERIFY(child<ToolButton>("closeButton")->isVisible());
    QVERIFY(!child<ToolButton>("fullscreenButton")->isVisible());
    QVERIFY(child<Label>("versionLabel")->isVisible());
    // Leaves full screen through the window's own button, so its connection is tested as well.
    QTest::mouseClick(child<ToolButton>("restoreButton"), Qt::LeftButton);
    QTRY_VERIFY(!m_window->isFullScreen());
    QVERIFY(!child<Label>("clockLabel")->isVisible());
    QVERIFY(child<ToolButton>("fullscreenButton")->isVisible());
    QVERIFY(!child<ToolButton>("closeButton")->isVisible());
    QVERIFY(!child<Label>("versionLabel")->isVisible());
    GlobalConfiguration::instance()->setClockSetting(2 | 4);
    // Later tests work with this size, and coming back from full screen need not restore it
    // exactly.
    m_window->resize(1280, 800);
}

// The button's text is the number of seen messages, followed by the unseen ones in brackets while
// there are some.
void TestScreenStack::logButtonCountsUnseenMessages()
{
    auto* button = child<ToolButton>("showLogButton");
    Messenger* messenger = Messenger::instance();
    messenger->addMessage(Message::Warning, QStringLiteral("Disk"), QStringLiteral("Low space"));
    QTRY_VERIFY(button->isVisible());
    // Takes the part before the first space, so "3 (+2)" gives 3. Earlier tests may have posted
    // messages, so the start value is read and not assumed to be 0.
    const int seenBefore = button->whatsThis().section(QLatin1Char(' '), 0, 0).toInt();
    messenger->addMessage(Message::Info, QStringLiteral("Disk"), QStringLiteral("Cleaned up"));
    // With 3 seen and 5 messages in total, 2 are unseen and the text becomes "3 (+2)".
    const int unseen = messenger->messageCount() - seenBefore;
    QTRY_COMPARE(button->whatsThis(), QStringLiteral("%1 (+%2)").arg(seenBefore).arg(unseen));

    QTest::mouseClick(button, Qt::LeftButton);
    QList<NotificationLogDialog*> logs = m_window->findChildren<NotificationLogDialog*>();
    QCOMPARE(logs.size(), 1);
    QPointer<NotificationLogDialog> log = logs.first();
    QTRY_VERIFY(log->isVisible());
    // Opening the log marks everything as seen, which leaves the plain total.
    QCOMPARE(button->whatsThis(), QString::number(messenger->messageCount()));
    // While it is open a second click opens nothing, and new messages count as seen later.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_window->findChildren<NotificationLogDialog*>().size(), 1);
    messenger->addMessage(Message::Info, QStringLiteral("Disk"), QStringLiteral("Again"));
    QTRY_VERIFY(!button->whatsThis().contains(QLatin1Char('+')));
    log->close();
    QTRY_VERIFY(!log);
    QCOMPARE(button->whatsThis(), QString::number(messenger->messageCount()));
}

// A message posted inside an event (a click that saves, say) pops up after it, each in an event
// of its own; messages posted together stand in the column in the order they were posted.
void TestScreenStack::popUpsAreBuiltAfterTheEventThatPostsThem()
{
    m_window->showMainForm();
    // Finds a visible pop-up by the exact text of one of its labels, or returns null. It searches
    // anew on each call, because pop-ups come and go.
    const auto popUpOf = [this](const QString& text) -> NotificationWidget* {
        for (NotificationWidget* widget : m_window->findChildren<NotificationWidget*>()) {
            for (const QLabel* label : widget->findChildren<QLabel*>()) {
                if (widget->isVisible() && label->text() == text)
                    return widget;
            }
        }
        return nullptr;
    };
    // Hides leftovers from other tests, so that they do not take up places in the column.
    for (NotificationWidget* widget : m_window->findChildren<NotificationWidget*>())
        widget->hideNotification();
    const QString first = QStringLiteral("Queued test: the task was saved");
    const QString second = QStringLiteral("Queued test: the report was saved");
    Messenger::instance()->addMessage(Message::Info, QStringLiteral("Task"), first);
    Messenger::instance()->addMessage(Message::Info, QStringLiteral("Report"), second);
    // Still in the same event as the two posts, so neither pop-up may exist yet.
    QVERIFY(!popUpOf(first));
    QVERIFY(!popUpOf(second));
    QTRY_VERIFY(popUpOf(first) && popUpOf(second));
    // Lets pending layout and move events run before the positions are compared.
    QCoreApplication::processEvents();
    QVERIFY2(popUpOf(first)->y() < popUpOf(second)->y(),
             qPrintable(QStringLiteral("first at y %1, second at y %2")
                            .arg(popUpOf(first)->y())
                            .arg(popUpOf(second)->y())));
    popUpOf(first)->hideNotification();
    popUpOf(second)->hideNotification();
}

// On the start screen the pop-ups stand below the task band, not over the cable and task.
void TestScreenStack::popUpsLeaveTheTaskBandFree()
{
    m_window->resize(1280, 800);
    newCurrentTask();
    m_window->showMainForm();
    DashboardWidget* band = m_window->findChild<MainForm*>()->dashboard();
    QTRY_VERIFY(band->isVisible());
    // The pop-ups of earlier tests leave first: the new one heads the column.
    const auto shown = [this] {
        int count = 0;
        for (NotificationWidget* widget : m_window->findChildren<NotificationWidget*>())
            count += widget->isVisible() ? 1 : 0;
        return count;
    };
    for (NotificationWidget* widget : m_window->findChildren<NotificationWidget*>())
        widget->hideNotification();
    QTRY_COMPARE_WITH_TIMEOUT(shown(), 0, 10000);
    const QString text = QStringLiteral("Band test: the HV source is not ready");
    Messenger::instance()->addMessage(Message::Warning, QStringLiteral("HV"), text);
    NotificationWidget* popUp = nullptr;
    // The lambda runs again at each poll and keeps the pop-up it found in popUp, which the
    // geometry checks below use.
    QTRY_VERIFY([&] {
        for (NotificationWidget* widget : m_window->findChildren<NotificationWidget*>()) {
            for (const QLabel* label : widget->findChildren<QLabel*>()) {
                if (widget->isVisible() && label->text() == text)
                    popUp = widget;
            }
        }
        return popUp != nullptr;
    }());
    QCoreApplication::processEvents();
    // The pop-up's geometry is taken as screen coordinates, so the band's corner is mapped to the
    // screen before the two are compared.
    const QRect bandArea(band->mapToGlobal(QPoint(0, 0)), band->size());
    // An empty, flat band would let the overlap check pass without proving anything.
    QVERIFY2(bandArea.height() > 40, "the band shows no task");
    QVERIFY2(!popUp->frameGeometry().intersects(bandArea),
             qPrintable(QStringLiteral("pop-up at y %1 over the band from %2 to %3")
                            .arg(popUp->y())
                            .arg(bandArea.top())
                            .arg(bandArea.bottom())));
    // Still inside the window.
    const QRect window = m_window->geometry();
    QVERIFY2(window.contains(popUp->frameGeometry().topLeft()),
             qPrintable(QStringLiteral("pop-up at %1,%2, window %3,%4 %5x%6")
                            .arg(popUp->x())
                            .arg(popUp->y())
                            .arg(window.x())
                            .arg(window.y())
                            .arg(window.width())
                            .arg(window.height())));
    popUp->hideNotification();
}

// The indicator must run while the worker is busy and stop soon after it falls idle, without
// locking the window.
void TestScreenStack::progressIndicatorFollowsTheWorker()
{
    auto* indicator = child<QProgressIndicator>("progressIndicator");
    // Work queued by the tests before settles first.
    QTRY_VERIFY_WITH_TIMEOUT(!indicator->isAnimated(), 20000);
    CoreContext::instance()->addJob(new WindowTest::SlowJob(600));
    QTRY_VERIFY(indicator->isAnimated());
    // Busy work only changes the pointer.
    QVERIFY(QApplication::overrideCursor());
    // Busy work must not disable the window, so the user can go on during a job.
    QVERIFY(m_window->isEnabled());
    QTRY_VERIFY(CoreContext::instance()->backgroundWorker()->isIdle());
    // Timing starts when the worker reports idle, so the job's own run time is not counted.
    QElapsedTimer idle;
    idle.start();
    QTRY_VERIFY_WITH_TIMEOUT(!indicator->isAnimated(), 5000);
    // The wait above allows 5 seconds so that a late stop is still measured and reported; the real
    // limit is 2.5 seconds.
    QVERIFY2(idle.elapsed() < 2500, qPrintable(QString::number(idle.elapsed())));
    QVERIFY(!QApplication::overrideCursor());
}

// A click on the logo opens the About dialog, and the window is dimmed for as long as it is open.
void TestScreenStack::logoOpensAbout()
{
    auto* logo = child<Label>("logoLabel");
    QVERIFY(logo->isVisible());
    QCOMPARE(logo->size(), QSize(250, 52));
    ModalAnswer close(QStringLiteral("OK"));
    QSignalSpy blocked(m_window, &QObject::objectNameChanged);
    bool aboutSeen = false;
    bool dimmed = false;
    QTimer probe;
    probe.setInterval(10);
    // The click does not return until the dialog has closed, so the timer looks from inside the
    // dialog's event loop and notes whether the dialog and the overlay were there.
    connect(&probe, &QTimer::timeout, this, [&] {
        if (qobject_cast<About*>(QApplication::activeModalWidget())) {
            aboutSeen = true;
            dimmed = child<Label>("dimmingOverlay")->isVisible();
        }
    });
    probe.start();
    QTest::mouseClick(logo, Qt::LeftButton);
    probe.stop();
    QVERIFY(close.answered());
    QVERIFY(aboutSeen);
    QVERIFY(dimmed);
    QTRY_VERIFY(!child<Label>("dimmingOverlay")->isVisible());

    // A press on the version label opens it too (outside Windows a press is enough).
    auto* version = child<Label>("versionLabel");
    ModalAnswer closeAgain(QStringLiteral("OK"));
    // The event is sent straight to the label, since in a normal window the version label is
    // hidden and cannot be clicked.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(version, &press);
    QVERIFY(closeAgain.answered());
}

// Checks that the keyboard is loaded and has the application's locale, then that showing it
// scrolls a covered field into view.
void TestScreenStack::keyboardMakesRoomForTheFocusedField()
{
    auto* keyboard = child<QQuickWidget>("virtualKeyboardWidget");
    QVERIFY(keyboard);
    QCOMPARE(keyboard->source(), QUrl(QStringLiteral("qrc:/VirtualKeyboard.qml")));
    // Keeps the first QML error for the message below, because a failed load leaves nothing but a
    // null root object.
    const QString errors =
        keyboard->errors().isEmpty() ? QString() : keyboard->errors().first().toString();
    QVERIFY2(keyboard->rootObject(), qPrintable(errors));
    auto* settings = keyboard->rootObject()->property("locale").value<QObject*>();
    QVERIFY(settings);
    QCOMPARE(settings->property("locale").toString(), QLocale().name());
    QVERIFY(!keyboard->isVisible());

    m_window->changeForm(8);
    BaseForm* screen = m_window->currentScreen();
    QVERIFY(screen);
    // A tall form with a field at its bottom, scrolled out of sight, beside what the screen
    // shows already.
    auto* tall = new QWidget(screen->contentWidget());
    auto* filler = new QWidget(tall);
    // Far taller than the window, so the field below it starts out of sight whatever else the
    // screen shows.
    filler->setMinimumHeight(3000);
    auto* field = new QLineEdit(tall);
    auto* column = new QVBoxLayout(tall);
    column->addWidget(filler);
    column->addWidget(field);
    QLayout* layout = screen->contentWidget()->layout();
    if (!layout)
        layout = new QVBoxLayout(screen->contentWidget());
    layout->addWidget(tall);
    // Keyboard focus is reported only for a widget in the active window, which a test run does not
    // get by itself in every environment.
    QApplication::setActiveWindow(m_window);
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
    // Confirms that the field is below the visible part before the keyboard opens; otherwise the
    // later check would pass without any scrolling.
    QTRY_VERIFY(field->mapTo(screen, QPoint(0, 0)).y() > screen->height());

    MainWindow::InputMethodState state;
    state.visible = true;
    // The rectangle has a negative, fractional height on purpose: the window has to cope with
    // both.
    state.keyboardRectangle = QRectF(0, 500, 1024, -230.7);
    m_window->setInputMethodSource([&state] { return state; });
    // Called by hand, because the state comes from the test and no real input method would
    // announce the change.
    m_window->inputMethodVisibleChanged();
    QVERIFY(keyboard->isVisible());
    // The sign and the fraction are dropped, -230.7 to 230, and 80 is added, which gives 310.
    // Rounding would give 311.
    QCOMPARE(keyboard->height(), 230 + 80);
    QTRY_VERIFY(field->mapTo(screen, QPoint(0, 0)).y() < screen->height());

    state.visible = false;
    m_window->inputMethodVisibleChanged();
    QVERIFY(!keyboard->isVisible());
    // The source refers to the local state, so it has to be removed before the function returns.
    m_window->setInputMethodSource({});
}

// A language code may carry a country or a script after an underscore. Text with dots, slashes or
// spaces and the empty text are refused.
void TestScreenStack::languageFromTheVanMustBeALocaleName_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("language") << "de" << true;
    QTest::newRow("language and country") << "de_AT" << true;
    QTest::newRow("script") << "zh_Hans" << true;
    QTest::newRow("path") << "../x" << false;
    QTest::newRow("file name") << "de.qm" << false;
    QTest::newRow("words") << "english language" << false;
    QTest::newRow("empty") << "" << false;
}

// An accepted language is stored and takes the choice away from the user. A refused one leaves
// both the locale and the choice as they were.
void TestScreenStack::languageFromTheVanMustBeALocaleName()
{
    QFETCH(QString, language);
    QFETCH(bool, accepted);
    GlobalConfiguration* config = GlobalConfiguration::instance();
    config->setLocale(QStringLiteral("en_GB"));
    config->setLanguageSelectionEnabled(true);
    m_window->onLanguageChangeByServer(language);
    QCOMPARE(config->locale(), accepted ? language : QStringLiteral("en_GB"));
    // The expected value is the reverse of accepted: "de" locks the selection and "de.qm" leaves
    // it open.
    QCOMPARE(config->isLanguageSelectionEnabled(), !accepted);
    // The configuration is shared, and the clock test's expected text is built for en_GB, so both
    // values are put back.
    config->setLocale(QStringLiteral("en_GB"));
    config->setLanguageSelectionEnabled(true);
}

// The logo is tinted in the dark style and plain in the default one. The style is picked from the
// theme name the server sends.
void TestScreenStack::logoTintFollowsTheStyle()
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    auto* logo = child<Label>("logoLabel");
    QVERIFY(!logo->isPixmapTinted());
    // The names show that the match ignores case and other words: "Night-Dark" gives the dark
    // style and "light-grey" the light one.
    m_window->onThemeChangeByServer(QStringLiteral("Night-Dark"));
    QCOMPARE(config->styleSheetType(), GlobalConfiguration::DarkStyle);
    QVERIFY(!config->isThemeSelectionEnabled());
    // The tint is checked after a palette change, sent here directly so that the result is there
    // at once. sendEvent() does not take the event over, so the same object serves again below.
    QEvent paletteChange(QEvent::PaletteChange);
    QApplication::sendEvent(m_window, &paletteChange);
    QVERIFY(logo->isPixmapTinted());
    m_window->onThemeChangeByServer(QStringLiteral("light-grey"));
    QCOMPARE(config->styleSheetType(), GlobalConfiguration::LightStyle);
    // Restores the shared style and the user's choice, then a second palette change must remove
    // the tint.
    config->setStyleSheetType(GlobalConfiguration::DefaultStyle);
    config->setThemeSelectionEnabled(true);
    QApplication::sendEvent(m_window, &paletteChange);
    QVERIFY(!logo->isPixmapTinted());
}

// Grabs the start screen, an open screen and the dimmed window, saves the pictures and checks a
// few areas of pixels instead of comparing with stored images.
void TestScreenStack::pictures()
{
    m_window->resize(1280, 800);
    QTRY_COMPARE(m_window->size(), QSize(1280, 800));
    QCoreApplication::processEvents();
    // Gives a widget's rectangle in window coordinates, which match the pixels of the grabbed
    // picture because its size is checked to be 1280 by 800.
    const auto region = [this](QWidget* widget) {
        return QRect(widget->mapTo(m_window, QPoint(0, 0)), widget->size());
    };
    // True when at least one pixel differs from the top left one by more than the tolerance of 8,
    // meaning that something was drawn there.
    const auto varied = [](const QImage& image, const QRect& rect) {
        const QColor first = image.pixelColor(rect.topLeft());
        return countPixels(image, rect, first, 8) < rect.width() * rect.height();
    };

    const QImage start = grabImage(m_window);
    QVERIFY(!saveTestImage(start, QStringLiteral("mainwindow-start.png")).isEmpty());
    QCOMPARE(start.size(), QSize(1280, 800));
    QVERIFY(varied(start, region(child<Label>("logoLabel"))));
    QVERIFY(varied(start, region(child<QWidget>("fullscreenToolbar"))));
    QVERIFY(!sidebar()->isVisible());
    // The start screen reaches the right edge of the window.
    QVERIFY(region(stack()).right() > 1280 - 20);

    newCurrentTask();
    m_window->changeForm(7);
    QTRY_VERIFY(sidebar()->isVisible());
    QCoreApplication::processEvents();
    const QImage screen = grabImage(m_window);
    QVERIFY(!saveTestImage(screen, QStringLiteral("mainwindow-screen.png")).isEmpty());
    QVERIFY(region(stack()).right() < region(sidebar()).left());
    QVERIFY(region(sidebar()).width() > 200);
    // The screen's frame ends where the sidebar begins.
    const int frameRight = region(stack()).right();
    QVERIFY(varied(screen, QRect(frameRight - 3, 300, 4, 1)));
    // The same strip is plain on the start screen, which shows that the difference above comes
    // from the opened screen's frame.
    QVERIFY(!varied(start, QRect(frameRight - 3, 300, 4, 1)));

    // A modal dialog dims the whole window behind it.
    QImage dimmed;
    // exec() blocks, so the picture has to be taken from a timer that fires in the dialog's own
    // event loop. It is grabbed before the dialog is closed, while the dimming is still there.
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        QCoreApplication::processEvents();
        dimmed = grabImage(m_window);
        QApplication::activeModalWidget()->close();
    });
    About about(m_window);
    about.exec();
    // The lambda returns early when no dialog turns up, and a null picture is how that shows here.
    QVERIFY(!dimmed.isNull());
    QVERIFY(!saveTestImage(dimmed, QStringLiteral("mainwindow-dimmed.png")).isEmpty());
    // A point 30 pixels below the logo and 4 in from its right edge. Both pictures show the same
    // screen, so the dimming is what changes its colour.
    const QPoint probe = region(child<Label>("logoLabel")).bottomRight() + QPoint(-4, 30);
    const QColor normal = screen.pixelColor(probe);
    const QColor shaded = dimmed.pixelColor(probe);
    QVERIFY2(shaded.lightness() < normal.lightness() - 30,
             qPrintable(QStringLiteral("%1 -> %2").arg(normal.name(), shaded.name())));
}

// The argument applies to the whole run, because the keyboard test expects the keyboard widget to
// exist from the start. The moc file is included below since the class with Q_OBJECT is defined in
// a source file and not in a header.
CORVANE_WINDOW_TEST_MAIN(QApplication, TestScreenStack,
                         QStringList{QStringLiteral("--virtualkeyboard")})
#include "tst_screenstack.moc"

// The GUI thread around recordings, as an operator drives them against the PD device peer: a
// task is made, calibrated, checked for sensitivity, and a disturbance level and a measurement
// are recorded and saved on the measuring screen, each screen left with Exit. Every step is a
// window of its own: from the click until what it started has settled (the screen is built and
// painted, the recording runs, the saved measurement is stored and the next one bound, the
// screen is gone). A screen opens from an event, as the program's own switch does, so that its
// building counts; and it has painted before its Start is pressed, as it has for an operator. For
// each window the longest GUI-thread event is given (in ms against the 16 ms frame; a modal
// dialog's wait for its answer is not counted), and the label names the longest of all with its
// receivers; longest_cpu_ms is the most CPU time the GUI thread spent in one event (wall time less
// preemption by other programs), <window>_cpu the same for each window: on a busy machine the
// wall times mostly tell how long the thread waited for a core.
// CORVANE_BENCH_STALLS=<ms> writes every GUI event longer than that to stderr as it ends, with
// the windows' names between them.
//   bench/ui/bench_measurementevents --benchmark_counters_tabular=true

#include "calibratorpeer.h"

#include "../../devices/fakeplugins/fakedevicecontrol.h"
#include "guifixtures.h"
#include "guitestenvironment.h"
#include "programidentity.h"
#include "uitestsupport.h"

#include "benchmain.h"
#include "guistallprobe.h"

#include "cables/cable.h"
#include "cables/viewmodels/cablelistfilterviewmodel.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/measurement.h"
#include "devices/measurementmanager.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/kit/combobox.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/tableview.h"
#include "ui/mainwindow.h"
#include "ui/measurement/calibrating.h"
#include "ui/measurement/calibrationcontrolwidget.h"
#include "ui/measurement/measurementcontrolwidget.h"
#include "ui/measurement/measurementtask.h"
#include "ui/measurement/measuring.h"
#include "ui/measurement/sensitivity.h"
#include "ui/measurement/sensitivitymodewidget.h"
#include "viewmodels/measuringviewmodel.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

const bool SoftwareQuick = qputenv("QT_QUICK_BACKEND", "software");

constexpr int Timeout = 30000;
// After a step has done what it started, the GUI thread runs what that queued for so long.
constexpr int SettleMs = 400;
constexpr int Records = 5;

StallProbeApplication* probe()
{
    return static_cast<StallProbeApplication*>(qApp);
}

TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

MeasurementManager* manager()
{
    return CoreContext::instance()->measurementManager();
}

class Run
{
public:
    bool prepare()
    {
        GlobalConfiguration::instance()->setShowTutorial(false);
        m_peer = std::make_unique<DevicePeer>(CalibratorPeer::scenario(250.0, 1.6e8, 20000), 600);
        if (!m_peer->start())
            return fail("the device peer did not start");
        m_pd = CalibratorPeer::addDevice(m_peer->address(), QStringLiteral("PD"));
        if (!m_pd.managed)
            return fail("no PD device");
        m_hv = GuiTest::addFakeDevice(QStringLiteral("fakehv"), QStringLiteral("HV One"),
                                      QStringLiteral("BENCH-HV-1"));
        if (!m_hv.managed)
            return fail("no HV source");
        m_hv.control->setWidgetKinds({FakePlugins::controlPanelKind});
        m_hv.control->setReportsReady(true);
        m_cable = GuiTest::buildCable();
        if (!m_cable)
            return fail("no cable");
        m_cable->setCableType(3);
        if (!m_cable->save())
            return fail("the cable was not saved");
        m_window = new MainWindow;
        m_window->resize(1280, 800);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window))
            return fail("the window did not show");
        settle();
        return true;
    }

    void finish()
    {
        delete m_window;
        controller()->setMode(TaskController::Main);
        m_peer.reset();
    }

    bool makeTask()
    {
        m_window->changeForm(1);
        QPointer<MeasurementTask> screen =
            qobject_cast<MeasurementTask*>(m_window->currentScreen());
        if (!screen)
            return fail("no task screen");
        auto* list = m_window->findChild<CableListWidget*>(QStringLiteral("cableWidget"));
        if (!list || !QTest::qWaitFor([&] { return clickCable(list, m_cable->id()); }, Timeout))
            return fail("the cable was not chosen");
        QTest::keyClicks(m_window->findChild<LineEdit*>(QStringLiteral("testerEdit")),
                         QStringLiteral("Rita Field"));
        auto* hv = m_window->findChild<ComboBox*>(QStringLiteral("hvSourceComboBox"));
        hv->setCurrentIndex(hv->findText(QStringLiteral("HV One")));
        auto* apply = m_window->findChild<PushButton*>(QStringLiteral("applyButton"));
        if (!apply || !apply->isEnabled())
            return fail("the task cannot be applied");
        return step(
            "task_apply", [&] { QTest::mouseClick(apply, Qt::LeftButton); },
            [&] { return !screen && controller()->currentTask(); });
    }

    bool calibrate()
    {
        Calibrating* screen = nullptr;
        // The screen makes its plots and panels in passes after it shows: they count too.
        if (!open(
                "cal_open", [this] { m_window->showCalibration(); }, &screen,
                [&screen] { return screen->isBuilt(); }))
            return false;
        if (!CalibratorPeer::chooseNominalCharge(screen))
            return fail("the calibration screen offers no nominal charge");
        if (!record("cal", screen->controlWidget()))
            return false;
        if (!save("cal_save", screen->controlWidget()->ui().saveButton))
            return false;
        return leave("cal_exit", screen);
    }

    bool checkSensitivity()
    {
        SensitivityCheck::Sensitivity* screen = nullptr;
        if (!open(
                "sens_open", [this] { m_window->showSensitivityCheck(); }, &screen,
                [&screen] { return screen->isBuilt(); }))
            return false;
        ComboBox* level = screen->modeWidget()->levelCombo();
        level->setCurrentIndex(level->findText(QStringLiteral("100 pC")));
        if (!record("sens", screen->controlWidget()))
            return false;
        if (!save("sens_save", screen->controlWidget()->ui().saveButton))
            return false;
        return leave("sens_exit", screen);
    }

    bool measure()
    {
        Measuring* screen = nullptr;
        if (!open(
                "meas_open", [this] { m_window->changeForm(4); }, &screen,
                [&screen] { return screen->viewModel()->isStartable(); }))
            return false;
        m_measuring = screen;
        if (!measureAndSave("noise", "noiseButton", "saveNoiseButton"))
            return false;
        if (!measureAndSave("meas", "measurementButton", "saveMeasurementButton"))
            return false;
        auto* exit = m_window->findChild<PushButton*>(QStringLiteral("exitButton"));
        BoxAnswer yes(QStringLiteral("Yes"));
        return step(
            "meas_exit", [&] { QTest::mouseClick(exit, Qt::LeftButton); },
            [&] { return !m_measuring; });
    }

    void report(benchmark::State& state) const
    {
        for (const auto& window : m_windows)
            state.counters[window.first] = window.second;
        state.counters["budget_ms"] = 16.0;
        state.counters["longest_cpu_ms"] = m_longestCpuMs;
        state.SetLabel(QStringLiteral("longest: %1 in %2: %3")
                           .arg(m_longestMs, 0, 'f', 1)
                           .arg(m_longestWindow, m_longestEvent)
                           .left(400)
                           .toStdString());
    }

    QString error() const { return m_error; }
    double longestMs() const { return m_longestMs; }

private:
    bool fail(const QString& error)
    {
        if (m_error.isEmpty())
            m_error = error;
        return false;
    }

    static void settle()
    {
        CoreContext::instance()->backgroundWorker()->waitForIdle(Timeout);
        QTest::qWait(SettleMs);
    }

    // One window: the action, then the event loop until done() holds and what it queued ran.
    bool step(const QString& window, const std::function<void()>& action,
              const std::function<bool()>& done)
    {
        if (qEnvironmentVariableIsSet("CORVANE_BENCH_STALLS"))
            std::fprintf(stderr, "-- %s\n", qPrintable(window));
        probe()->startMeasuring();
        action();
        const bool reached = QTest::qWaitFor(done, Timeout);
        if (reached) {
            QTest::qWait(SettleMs);
            while (CoreContext::instance()->backgroundWorker()->hasQueuedJobs())
                QTest::qWait(20);
            QTest::qWait(SettleMs);
        }
        probe()->stopMeasuring();
        const double ms = probe()->longestMs();
        m_windows[window.toStdString()] = ms;
        m_windows[window.toStdString() + "_cpu"] = probe()->longestCpuMs();
        m_longestCpuMs = std::max(m_longestCpuMs, probe()->longestCpuMs());
        if (ms > m_longestMs) {
            m_longestMs = ms;
            m_longestWindow = window;
            m_longestEvent = probe()->longestEvent();
        }
        return reached || fail(QStringLiteral("%1 did not finish").arg(window));
    }

    // The screen comes up in an event of the GUI thread, as the program's menus and task hooks
    // bring it, and the window settles around it once the screen is ready.
    template <typename Screen>
    bool open(const QString& window, const std::function<void()>& show, Screen** screen,
              const std::function<bool()>& ready = nullptr)
    {
        const bool shown = step(
            window, [&] { QTimer::singleShot(0, m_window, show); },
            [&] {
                *screen = qobject_cast<Screen*>(m_window->currentScreen());
                return *screen && (!ready || ready());
            });
        return shown || fail(QStringLiteral("%1: the screen did not open").arg(window));
    }

    // Start, the recording, Stop on a calibration or sensitivity check screen.
    bool record(const QString& prefix, CalibrationControlWidget* control)
    {
        PushButton* start = control->ui().startButton;
        if (!QTest::qWaitFor([&] { return control->isEnabled() && start->isEnabled(); }, Timeout))
            return fail("the control panel never became enabled");
        const int before = *m_pd.chargeRecords;
        const QString startName = prefix + QStringLiteral("_start");
        const QString runName = prefix + QStringLiteral("_running");
        const QString stopName = prefix + QStringLiteral("_stop");
        return step(
                   startName, [&] { QTest::mouseClick(start, Qt::LeftButton); },
                   [&] { return control->state() == ControlState::Running; }) &&
               step(
                   runName, [] {}, [&] { return *m_pd.chargeRecords - before >= Records; }) &&
               step(
                   stopName, [&] { QTest::mouseClick(start, Qt::LeftButton); },
                   [&] { return control->state() == ControlState::DataToSave; });
    }

    bool save(const QString& window, QAbstractButton* button)
    {
        if (!button->isEnabled())
            return fail("nothing to save");
        QSignalSpy saved(controller(), &TaskController::currentMeasurementSaved);
        return step(
            window, [&] { QTest::mouseClick(button, Qt::LeftButton); },
            [&] { return !saved.isEmpty(); });
    }

    bool leave(const QString& window, BaseForm* screen)
    {
        QPointer<BaseForm> guard(screen);
        ModalAnswer prompt(QStringLiteral("OK"), Timeout);
        auto* exit = m_window->findChild<PushButton*>(QStringLiteral("exitButton"));
        return step(
            window, [&] { QTest::mouseClick(exit, Qt::LeftButton); }, [&] { return !guard; });
    }

    QAbstractButton* panelButton(const char* name) const
    {
        return m_measuring->controlWidget()->findChild<QAbstractButton*>(QLatin1String(name));
    }

    bool measureAndSave(const QString& prefix, const char* page, const char* saveButton)
    {
        QAbstractButton* pageButton = panelButton(page);
        QAbstractButton* start = panelButton("startButton");
        if (!pageButton || !start)
            return fail("no panel buttons");
        const QString pageName = prefix + QStringLiteral("_page");
        if (!step(
                pageName, [&] { QTest::mouseClick(pageButton, Qt::LeftButton); },
                [&] { return m_measuring->viewModel()->isStartable() && start->isEnabled(); }))
            return false;
        const int before = *m_pd.records;
        const QString startName = prefix + QStringLiteral("_start");
        const QString runName = prefix + QStringLiteral("_running");
        const QString stopName = prefix + QStringLiteral("_stop");
        const QString saveName = prefix + QStringLiteral("_save");
        if (!step(
                startName, [&] { QTest::mouseClick(start, Qt::LeftButton); },
                [&] { return manager()->state().isRunning(); }) ||
            !step(
                runName, [] {}, [&] { return *m_pd.records - before >= 10; }) ||
            !step(
                stopName, [&] { QTest::mouseClick(start, Qt::LeftButton); },
                [&] {
                    return !manager()->state().isRunning() &&
                           m_measuring->viewModel()->hasUnsavedMeasurement();
                }))
            return false;
        QAbstractButton* button = panelButton(saveButton);
        if (!button ||
            !QTest::qWaitFor([&] { return button->isVisible() && button->isEnabled(); }, Timeout))
            return fail("no save button");
        return save(saveName, button);
    }

    bool clickCable(CableListWidget* list, const QUuid& cableId)
    {
        QSortFilterProxyModel* model = list->filterModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 1);
            if (index.data(Qt::UserRole).toUuid() != cableId)
                continue;
            TableView* view = list->cableView();
            view->scrollTo(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(index).center());
            return list->currentCableId() == cableId;
        }
        return false;
    }

    std::unique_ptr<DevicePeer> m_peer;
    CalibratorPeer::PeerDevice m_pd;
    GuiTest::FakeDevice m_hv;
    Cable* m_cable = nullptr;
    MainWindow* m_window = nullptr;
    QPointer<Measuring> m_measuring;
    std::map<std::string, double> m_windows;
    double m_longestMs = 0.0;
    double m_longestCpuMs = 0.0;
    QString m_longestWindow;
    QString m_longestEvent;
    QString m_error;
};

void BM_RecordingEvents(benchmark::State& state)
{
    for (auto _ : state) {
        Run run;
        const bool ok = run.prepare() && run.makeTask() && run.calibrate() &&
                        run.checkSensitivity() && run.measure();
        run.finish();
        if (!ok) {
            state.SkipWithError(qPrintable(run.error()));
            return;
        }
        state.SetIterationTime(run.longestMs() / 1000.0);
        run.report(state);
    }
}
BENCHMARK(BM_RecordingEvents)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// The offscreen platform's complaints about window features it lacks would bury the figures.
QtMessageHandler previousHandler = nullptr;

void dropPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

int main(int argc, char** argv)
{
    BenchSupport::preferOffscreen();
    previousHandler = qInstallMessageHandler(dropPlatformNotes);
    setUpProgramIdentity();
    GuiTest::Environment environment(argc, argv);
    StallProbeApplication app(environment.argc(), environment.argv());
    app.setReportOver(qEnvironmentVariableIntValue("CORVANE_BENCH_STALLS"));
    if (!environment.start({GuiTest::programPluginFile(QStringLiteral("corvane2")),
                            GuiTest::fakePluginFile(QStringLiteral("fakehv"))}))
        return 1;
    const int result = BenchSupport::runBenchmarks(argc, argv);
    return environment.stop() ? result : 1;
}

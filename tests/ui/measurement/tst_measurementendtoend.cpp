// A measurement task from end to end against the PD device peer, all through the screens'
// widgets: the task is made on the measurement task screen, calibrated on the peer's calibrator
// pulses, checked for sensitivity, and a disturbance level and a measurement are recorded and
// saved on the measuring screen. The task then holds the four measurements, and they read back
// from their files. The fake HV source of the fixtures stands in for the HV source.

#include "calibratorpeer.h"

#include "../../devices/fakeplugins/fakedevicecontrol.h"
#include "guifixtures.h"
#include "guitestenvironment.h"
#include "programidentity.h"
#include "uitestsupport.h"
#include "workerjobs.h"

#include "cables/cable.h"
#include "cables/viewmodels/cablelistfilterviewmodel.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/pdeventchannel.h"
#include "data/data.h"
#include "devices/measurement.h"
#include "devices/measurementmanager.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/kit/baseform.h"
#include "ui/kit/combobox.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/tableview.h"
#include "ui/mainwindow.h"
#include "ui/measurement/calibrating.h"
#include "ui/measurement/measurementcontrolwidget.h"
#include "ui/measurement/measurementtask.h"
#include "ui/measurement/measuring.h"
#include "ui/measurement/sensitivity.h"
#include "ui/measurement/sensitivitymodewidget.h"
#include "viewmodels/measuringviewmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

// The main window holds Qt Quick parts; offscreen they need the software renderer.
const bool SoftwareQuick = qputenv("QT_QUICK_BACKEND", "software");

constexpr int Timeout = 30000;
constexpr double CableLength = 250.0;
constexpr double Velocity = 1.6e8;
constexpr int LengthCalibration = 2;
constexpr int VelocityCalibration = 3;
constexpr int DisturbanceLevel = 6;
constexpr int MeasurementKind = 7;
constexpr int SensitivityCheckKind = 10;
// Channel semantics: the calibrated PD signal and the sensitivity signal derived from it.
constexpr int PdSemantic = 10002;
constexpr int SensitivitySemantic = 10011;

TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

} // namespace

class TestMeasurementEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!GuiTest::programPluginFile(QStringLiteral("corvane2")).isEmpty(),
                 "the corvane2 plugin is not built");
        GlobalConfiguration::instance()->setShowTutorial(false);
        m_threadWarnings =
            std::make_unique<LogWatch>(QStringLiteral("Thread context must be the access thread!"));
        m_peer = std::make_unique<DevicePeer>(
            CalibratorPeer::scenario(CableLength, Velocity, 20000), 240);
        QVERIFY(m_peer->start());
        m_pd = CalibratorPeer::addDevice(m_peer->address(), QStringLiteral("PD"));
        QVERIFY(m_pd.managed);
        m_hv = GuiTest::addFakeDevice(QStringLiteral("fakehv"), QStringLiteral("HV One"),
                                      QStringLiteral("E2E-HV-1"));
        QVERIFY(m_hv.managed);
        m_hv.control->setWidgetKinds({FakePlugins::controlPanelKind});
        // The PD device takes its records only while its partner reports ready.
        m_hv.control->setReportsReady(true);
        m_cable = GuiTest::buildCable();
        QVERIFY(m_cable);
        // A cable fit for PD work needs its type besides what the fixture gives it.
        m_cable->setCableType(3);
        QVERIFY(m_cable->save());
        m_window = new MainWindow;
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanupTestCase()
    {
        delete m_window;
        controller()->setMode(TaskController::Main);
        m_peer.reset();
    }

    void aTaskIsMadeOnTheMeasurementTaskScreen()
    {
        m_window->changeForm(1);
        QPointer<MeasurementTask> screen =
            qobject_cast<MeasurementTask*>(m_window->currentScreen());
        QVERIFY(screen);
        auto* list = m_window->findChild<CableListWidget*>(QStringLiteral("cableWidget"));
        QVERIFY(list);
        QTRY_VERIFY(clickCable(list, m_cable->id()));
        QTest::keyClicks(m_window->findChild<LineEdit*>(QStringLiteral("testerEdit")),
                         QStringLiteral("Rita Field"));
        auto* hv = m_window->findChild<ComboBox*>(QStringLiteral("hvSourceComboBox"));
        const int index = hv->findText(QStringLiteral("HV One"));
        QVERIFY(index > 0);
        hv->setCurrentIndex(index);
        const QUuid newTask = controller()->newTaskUuid();
        auto* apply = m_window->findChild<PushButton*>(QStringLiteral("applyButton"));
        QVERIFY(apply->isEnabled());
        QTest::mouseClick(apply, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!screen, Timeout);
        QCOMPARE(controller()->currentTaskUuid(), newTask);
        m_task = controller()->currentTask();
        QVERIFY(m_task);
        QCOMPARE(m_task->cableId(), m_cable->id());
        QVERIFY(m_task->deviceUuidList().contains(m_pd.uuid));
        QVERIFY(m_task->deviceUuidList().contains(m_hv.uuid));
    }

    void theTaskIsCalibratedOnTheCalibratorPulses()
    {
        QVERIFY(m_task);
        m_window->showCalibration();
        QPointer<Calibrating> screen = qobject_cast<Calibrating*>(m_window->currentScreen());
        QVERIFY(screen);
        QVERIFY(CalibratorPeer::chooseNominalCharge(screen));
        const QString error = CalibratorPeer::recordCalibration(screen, m_pd, 5, Timeout);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const double expected = CalibratorPeer::encodedCharge();
        QTRY_VERIFY_WITH_TIMEOUT(CalibratorPeer::chargeCursorPosition(screen) > 0.0, Timeout);
        const double cursor = CalibratorPeer::chargeCursorPosition(screen);
        QVERIFY2(std::abs(cursor - expected) <= 0.05 * expected,
                 qPrintable(QStringLiteral("the charge cursor stands at %1 C, not %2 C")
                                .arg(cursor)
                                .arg(expected)));
        QVERIFY(save(screen->controlWidget()->ui().saveButton,
                     {LengthCalibration, VelocityCalibration}));
        leave(screen);
    }

    void aSensitivityCheckIsSaved()
    {
        QVERIFY(m_task);
        m_window->showSensitivityCheck();
        QPointer<SensitivityCheck::Sensitivity> screen =
            qobject_cast<SensitivityCheck::Sensitivity*>(m_window->currentScreen());
        QVERIFY(screen);
        ComboBox* level = screen->modeWidget()->levelCombo();
        const int index = level->findText(QStringLiteral("100 pC"));
        QVERIFY(index >= 0);
        level->setCurrentIndex(index);
        const QString error = CalibratorPeer::record(screen->controlWidget(), m_pd, 5, Timeout);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // One sensitivity chunk for each PD record, and the pulses located in it.
        QPointer<Measurement> check = controller()->currentMeasurement();
        QVERIFY(check);
        const SensitivityContent recorded = sensitivityContent(check);
        QVERIFY(recorded.pdRecords > 0);
        QCOMPARE(recorded.sensitivityChunks, recorded.pdRecords);
        QVERIFY(recorded.events > 0);

        // The operator filters the recorded check once: the signal is derived again and its
        // events are located anew.
        PushButton* filter = screen->modeWidget()->filterButton();
        QTRY_VERIFY_WITH_TIMEOUT(filter->isEnabled(), Timeout);
        QTest::mouseClick(filter, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!CoreContext::instance()->backgroundWorker()->hasQueuedJobs(),
                                 Timeout);
        const SensitivityContent filtered = sensitivityContent(check);
        QCOMPARE(filtered.sensitivityChunks, recorded.pdRecords);
        QVERIFY(filtered.events > 0);

        QVERIFY(save(screen->controlWidget()->ui().saveButton, {SensitivityCheckKind}));
        leave(screen);
        const GuiTest::StoredMeasurement stored = GuiTest::readBack(m_task, check->path(), Timeout);
        QVERIFY(stored.found);
        QCOMPARE(stored.events.size(), filtered.events);
    }

    void aDisturbanceLevelAndAMeasurementAreSavedOnTheMeasuringScreen()
    {
        QVERIFY(m_task);
        m_window->changeForm(4);
        m_measuring = qobject_cast<Measuring*>(m_window->currentScreen());
        QVERIFY(m_measuring);
        QTRY_VERIFY_WITH_TIMEOUT(m_measuring->viewModel()->isStartable(), Timeout);
        QCOMPARE(controller()->currentMeasurement()->semantic(), MeasurementKind);

        // The panel's disturbance-level page, then its measurement page.
        measureAndSave("noiseButton", "saveNoiseButton", DisturbanceLevel);
        if (QTest::currentTestFailed())
            return;
        measureAndSave("measurementButton", "saveMeasurementButton", MeasurementKind);
    }

    void theTaskHoldsTheFourMeasurementsAndTheyReadBack()
    {
        QVERIFY(m_task);
        QCOMPARE(m_saved.size(), 4);
        QList<int> kinds;
        for (const auto& saved : qAsConst(m_saved)) {
            kinds << saved.second;
            QVERIFY2(saved.first, "a saved measurement was deleted");
            QVERIFY(m_task->measurementsOfSemantic(saved.second).contains(saved.first.data()));
            const GuiTest::StoredMeasurement stored =
                GuiTest::readBack(m_task, saved.first->path(), Timeout);
            QVERIFY2(stored.found, qPrintable(saved.first->path()));
            QVERIFY(!stored.incomplete);
            QCOMPARE(stored.semantic, saved.second);
            QVERIFY2(!stored.samples.isEmpty() || !stored.events.isEmpty(),
                     qPrintable(QStringLiteral("kind %1 holds nothing").arg(saved.second)));
        }
        QCOMPARE(kinds.mid(1),
                 (QList<int>{SensitivityCheckKind, DisturbanceLevel, MeasurementKind}));
        QVERIFY(kinds.first() == LengthCalibration || kinds.first() == VelocityCalibration);
    }

    void eachRecordingWasStartedAndStoppedOnce()
    {
        // A stop the device got besides these would have ended a recording early, or stopped
        // one the device had just started.
        const QStringList commands = m_peer->commands();
        QCOMPARE(commands.count(QStringLiteral("0f00")), 4);
        QCOMPARE(commands.count(QStringLiteral("0f01")), 4);
    }

    void exitClosesTheMeasuringScreen()
    {
        QVERIFY(m_measuring);
        auto* exit = m_window->findChild<PushButton*>(QStringLiteral("exitButton"));
        QVERIFY(exit);
        // The main window takes the screen's connections down as it closes it: its return to
        // the start form is the first sign of `closed` from outside.
        QElapsedTimer clock;
        qint64 elapsed = -1;
        connect(m_window, &MainWindow::modeChanged, this, [&](uint mode) {
            if (mode == MainWindow::ModeMainForm && elapsed < 0)
                elapsed = clock.elapsed();
        });
        // Nothing is left unsaved but the new measurement; a question would be answered Yes.
        BoxAnswer yes(QStringLiteral("Yes"));
        clock.start();
        QTest::mouseClick(exit, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(elapsed >= 0, Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(!m_measuring, Timeout);
        QVERIFY(yes.titles().isEmpty());
        qInfo("Exit to closed: %lld ms", elapsed);
    }

    // What belongs to the worker (the values of a measurement's parameters, its channels) was
    // never touched from the GUI thread on the whole way.
    void theGuiThreadLeftTheWorkersObjectsAlone() { QCOMPARE(m_threadWarnings->count(), 0); }

private:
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

    // Clicks the save button and waits for the saved measurement of one of the kinds; keeps it.
    bool save(QAbstractButton* button, const QList<int>& kinds)
    {
        QPointer<Measurement> current = controller()->currentMeasurement();
        if (!current || !button->isEnabled())
            return false;
        QSignalSpy saved(controller(), &TaskController::currentMeasurementSaved);
        QTest::mouseClick(button, Qt::LeftButton);
        if (saved.isEmpty() && !saved.wait(Timeout))
            return false;
        const int kind = saved.at(0).at(0).toInt();
        if (!kinds.contains(kind))
            return false;
        m_saved.append({current, kind});
        return true;
    }

    // Leaves the calibration or sensitivity check screen with the calibrator prompt.
    void leave(BaseForm* screen)
    {
        QPointer<BaseForm> guard(screen);
        ModalAnswer prompt(QStringLiteral("OK"), Timeout);
        QTest::mouseClick(m_window->findChild<PushButton*>(QStringLiteral("exitButton")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(prompt.answered(), Timeout);
        QCOMPARE(prompt.dialogTitle(), QStringLiteral("Disconnect calibrator"));
        QTRY_VERIFY_WITH_TIMEOUT(!guard, Timeout);
    }

    struct SensitivityContent
    {
        int pdRecords = 0;
        int sensitivityChunks = 0;
        int events = 0;
    };

    // What the measurement's channels hold, read on the worker, whose they are.
    SensitivityContent sensitivityContent(Measurement* measurement)
    {
        SensitivityContent content;
        const QSharedPointer<Data> data = measurement->data();
        const bool read = GuiTest::runOnWorker([&content, data] {
            for (AbstractChannel* channel : data->findChannels(3, -1, -1)) {
                if (channel->semantic() == PdSemantic)
                    content.pdRecords += channel->chunkCount();
                else if (channel->semantic() == SensitivitySemantic)
                    content.sensitivityChunks += channel->chunkCount();
                else if (auto* events = dynamic_cast<PdEventChannel*>(channel))
                    content.events += events->events().size();
            }
        });
        if (!read)
            qWarning("the worker did not read the channels in time");
        return content;
    }

    QAbstractButton* panelButton(const char* name) const
    {
        return m_measuring->controlWidget()->findChild<QAbstractButton*>(QLatin1String(name));
    }

    // Starts and stops a recording with the panel's start button and saves it with the button
    // of its kind on the panel page chosen first.
    void measureAndSave(const char* page, const char* saveButton, int kind)
    {
        MeasurementManager* manager = CoreContext::instance()->measurementManager();
        QAbstractButton* pageButton = panelButton(page);
        QVERIFY(pageButton);
        QTest::mouseClick(pageButton, Qt::LeftButton);
        QAbstractButton* start = panelButton("startButton");
        QVERIFY(start);
        // The devices of the last recording have stopped and can start again.
        QTRY_VERIFY_WITH_TIMEOUT(m_measuring->viewModel()->isStartable(), Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), Timeout);
        const int before = *m_pd.records;
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(manager->state().isRunning(), Timeout);
        QTRY_VERIFY2_WITH_TIMEOUT(
            *m_pd.records - before >= 10,
            qPrintable(QStringLiteral("%1 records").arg(*m_pd.records - before)), Timeout);
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!manager->state().isRunning(), Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(m_measuring->viewModel()->hasUnsavedMeasurement(), Timeout);
        QAbstractButton* button = panelButton(saveButton);
        QVERIFY(button);
        QTRY_VERIFY_WITH_TIMEOUT(button->isVisible() && button->isEnabled(), Timeout);
        QVERIFY(save(button, {kind}));
    }

    std::unique_ptr<LogWatch> m_threadWarnings;
    std::unique_ptr<DevicePeer> m_peer;
    CalibratorPeer::PeerDevice m_pd;
    GuiTest::FakeDevice m_hv;
    Cable* m_cable = nullptr;
    Task* m_task = nullptr;
    MainWindow* m_window = nullptr;
    QPointer<Measuring> m_measuring;
    QList<QPair<QPointer<Measurement>, int>> m_saved;
};

int main(int argc, char* argv[])
{
    setUpProgramIdentity();
    GuiTest::Environment environment(argc, argv);
    QApplication app(environment.argc(), environment.argv());
    if (!environment.start({GuiTest::programPluginFile(QStringLiteral("corvane2")),
                            GuiTest::fakePluginFile(QStringLiteral("fakehv"))}))
        return 1;
    int result = 0;
    {
        TestMeasurementEndToEnd test;
        result = QTest::qExec(&test, argc, argv);
    }
    return environment.stop() ? result : 1;
}

#include "tst_measurementendtoend.moc"

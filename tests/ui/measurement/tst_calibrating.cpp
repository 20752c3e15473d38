// The calibration screen opened by the main window on a task with a fake PD device and a fake
// HV source: its panels, the mode switch, saving, the phase mapping, the screenshot and the ways
// out.

#include "guifixtures.h"
#include "guitestenvironment.h"
#include "uitestsupport.h"
#include "workerjobs.h"

#include "overflowcheck.h"

#include "../filedialog/filedialogtestsupport.h"

#include "../../devices/fakeplugins/fakedevicecontrol.h"
#include "cables/cable.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/messenger.h"
#include "data/channels/abstractchannel.h"
#include "data/parameters/parameterhelper.h"
#include "devices/manageddevice.h"
#include "devices/measurement.h"
#include "devices/measurementmanager.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/filedialog/filedialog.h"
#include "ui/kit/basesidebarwidget.h"
#include "ui/kit/combobox.h"
#include "ui/kit/inputmessage.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/radiobutton.h"
#include "ui/kit/splitter.h"
#include "ui/mainwindow.h"
#include "ui/measurement/calibrating.h"
#include "ui/measurement/calibrationcontrolwidget.h"
#include "ui/measurement/calibrationmodewidget.h"
#include "ui/measurement/phaseselectionwidget.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>

namespace {

// The main window holds Qt Quick parts; offscreen they need the software renderer.
const bool SoftwareQuick = qputenv("QT_QUICK_BACKEND", "software");

// Looked up at each call, so no test keeps a controller of its own. The measurement behind it
// changes while a test runs, so the tests ask for currentMeasurement() again after each step that
// may replace it.
TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

// A record of the fake PD device's charge channel: 100 samples, beginning at the time.
ChannelData chargeRecord(double begin)
{
    // The samples are 100 floats of 4 bytes, so the record carries 400 bytes. QByteArray copies
    // them out of the local vector, which is gone once the function returns.
    ChannelData data;
    data.time = begin;
    const QVector<float> samples(100, 1e-3f);
    data.data = makeSharedByteArray(QByteArray(reinterpret_cast<const char*>(samples.constData()),
                                               samples.size() * int(sizeof(float))));
    return data;
}

} // namespace

// One main window, one task and two fake devices serve all the tests here, while the calibration
// screen is opened afresh by init() and left by cleanup(). The fakes log the calls made to them
// and that log runs on from test to test, so later tests compare counts from before and after a
// step. A test may close the screen itself: the guarded pointer is then null and cleanup() passes
// at once.
class TestCalibrating : public QObject
{
    Q_OBJECT

private slots:
    // The order matters: the devices get their phase names and panel kinds before the task that
    // lists them is built, and the window comes last. The three phase names are what later gives
    // the phase selection its three rows.
    void initTestCase()
    {
        m_pd = GuiTest::addFakeDevice(QStringLiteral("fakepd"), QStringLiteral("PD One"),
                                      QStringLiteral("PD-1"));
        m_hv = GuiTest::addFakeDevice(QStringLiteral("fakehv"), QStringLiteral("HV One"),
                                      QStringLiteral("HV-1"));
        QVERIFY(m_pd.managed && m_hv.managed);
        m_pd.control->setPhaseNames(
            {QStringLiteral("In 1"), QStringLiteral("In 2"), QStringLiteral("In 3")});
        m_pd.control->setWidgetKinds({FakePlugins::controlPanelKind});
        // The HV source offers the same kind of control panel as the PD device. That its panel is
        // missing from the calibration screen is therefore the screen's choice, and not for want
        // of a widget to show.
        m_hv.control->setWidgetKinds({FakePlugins::controlPanelKind});
        Cable* cable = GuiTest::buildCable();
        QVERIFY(cable);
        GuiTest::TaskSpec spec;
        spec.cableId = cable->id();
        spec.devices = {m_pd.uuid, m_hv.uuid};
        m_task = GuiTest::buildTask(spec);
        QVERIFY(m_task);
        m_window = new MainWindow;
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    // Runs before each test and is also called directly at the end of the test that leaves during
    // a recording. A failed check returns from this function only.
    void init()
    {
        m_window->showCalibration();
        m_screen = qobject_cast<Calibrating*>(m_window->currentScreen());
        QVERIFY(m_screen);
        // The screen makes its plots and panels in the passes after it shows.
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->isBuilt(), 10000);
    }

    void cleanup()
    {
        // Leaving the screen does not delete it on the spot. Waiting until the guarded pointer is
        // null keeps a dying screen from overlapping with the one the next init() opens.
        m_window->showMainForm();
        QTRY_VERIFY(!m_screen);
    }

    // The window is null when initTestCase() gave up before making it, and deleting null does
    // nothing.
    void cleanupTestCase() { delete m_window; }

    // The mode panel and the measurement share their numbers: velocity is 3 in both
    // calibrationMode() and semantic(), and the length mode used further down has semantic 2.
    void opensOnVelocityWithAPanelForThePdDeviceOnly()
    {
        QCOMPARE(m_screen->title(), QStringLiteral("Calibration"));
        Measurement* current = controller()->currentMeasurement();
        QVERIFY(current);
        QCOMPARE(current->semantic(), 3);
        QVERIFY(m_screen->modeWidget()->ui().radioVelocity->isChecked());
        QCOMPARE(m_screen->modeWidget()->calibrationMode(), 3);

        // Panels are identified by their titles, gathered from the whole window and not from the
        // screen alone, so an HV panel placed anywhere in the window would be found as well.
        QStringList panels;
        for (BaseSidebarWidget* panel : m_window->findChildren<BaseSidebarWidget*>())
            panels << panel->title();
        QVERIFY(panels.contains(QStringLiteral("PD One")));
        QVERIFY(!panels.contains(QStringLiteral("HV One")));
        QVERIFY(panels.contains(QStringLiteral("Calibration Setup")));
        PhaseSelectionWidget* selection = m_screen->phaseSelection(m_pd.uuid);
        QVERIFY(selection);
        QVERIFY(!m_screen->phaseSelection(m_hv.uuid));
        // Every input starts on "All Phases".
        const auto rows = selection->findChildren<ComboBox*>();
        // One row for each of the names In 1, In 2 and In 3 that initTestCase() gave the fake PD
        // device.
        QCOMPARE(rows.size(), 3);
        for (ComboBox* row : rows)
            QCOMPARE(row->currentData().toInt(), 1000);
        QVERIFY(m_pd.control->calls().contains(QStringLiteral("resetSettings")));

        // Both plots and the side bar are drawn: the picture is kept for a look.
        const QImage picture = grabImage(m_window);
        // The picture has the size the window was given in initTestCase().
        QCOMPARE(picture.size(), QSize(1280, 800));
        QVERIFY(!saveTestImage(picture, QStringLiteral("calibration.png")).isEmpty());
    }

    // Switches from velocity to length on an empty measurement, then back to velocity on one that
    // holds an unsaved recording. Both must replace the current measurement at once, and a watcher
    // running alongside shows that no question came up.
    void switchingTheModeDiscardsTheMeasurementWithoutAQuestion()
    {
        CalibrationModeWidget* mode = m_screen->modeWidget();
        // Guarded, because the switch discards this measurement and it may be deleted. Had the
        // click on the mode already chosen replaced it, the comparison below would fail, whether
        // the old one was deleted or not.
        QPointer<Measurement> before = controller()->currentMeasurement();
        // The mode the measurement already has keeps it.
        QTest::mouseClick(mode->ui().radioVelocity, Qt::LeftButton);
        QCOMPARE(controller()->currentMeasurement(), before.data());

        // Set up before the click, since a modal question would hold the click until somebody
        // answers it. The last two lines of the test wait until the watcher has given up and then
        // check that it had nothing to answer.
        ModalAnswer unexpected(QStringLiteral("Yes"), 300);
        QTest::mouseClick(mode->ui().radioLength, Qt::LeftButton);
        Measurement* after = controller()->currentMeasurement();
        QVERIFY(after);
        QVERIFY(after != before.data());
        QCOMPARE(after->semantic(), 2);

        // A recorded calibration goes the same way: discarded, never stored in the task.
        QPointer<Measurement> recorded = after;
        // Brings the screen to unsaved data without waiting for any device: the panel is enabled
        // by hand, the start slot is called by its name, and the controller's finished signal is
        // emitted from here. The direct connection makes the slot run to its end before the signal
        // goes out.
        m_screen->controlWidget()->setEnabled(true);
        QMetaObject::invokeMethod(m_screen, "onStartCalibration", Qt::DirectConnection);
        emit controller()->currentMeasurementFinished(false);
        QVERIFY(m_screen->hasUnsavedData());
        QTest::mouseClick(mode->ui().radioVelocity, Qt::LeftButton);
        QVERIFY(controller()->currentMeasurement() != recorded.data());
        QCOMPARE(controller()->currentMeasurement()->semantic(), 3);
        // The discarded recording may be deleted or merely absent from the task's list of length
        // calibrations. Either will do, and it may take some passes of the event loop.
        QTRY_VERIFY(!recorded || !m_task->measurementsOfSemantic(2).contains(recorded.data()));
        QTRY_VERIFY(!unexpected.isWaiting());
        QVERIFY(!unexpected.answered());
    }

    // Saving stores the recording under its own kind, here 2 for length, and puts a new
    // measurement of the same kind in its place at once, while the saving itself may finish later.
    // The save button goes back to disabled because the new measurement has nothing to save.
    void saveKeepsTheKindAndOpensANewMeasurementOfThePanelsMode()
    {
        CalibrationModeWidget* mode = m_screen->modeWidget();
        QTest::mouseClick(mode->ui().radioLength, Qt::LeftButton);
        QCOMPARE(controller()->currentMeasurement()->semantic(), 2);
        QPointer<Measurement> recorded = controller()->currentMeasurement();
        CalibrationControlWidget* control = m_screen->controlWidget();
        // A widget inside a disabled parent counts as disabled too, so the save button could not
        // be clicked without this.
        control->setEnabled(true);
        // As after a recording that stopped.
        QMetaObject::invokeMethod(m_screen, "onStartCalibration", Qt::DirectConnection);
        emit controller()->currentMeasurementFinished(false);
        QVERIFY(m_screen->hasUnsavedData());
        QVERIFY(control->ui().saveButton->isEnabled());

        // The spy must exist before the click, because the signal may already come during it.
        QSignalSpy saved(controller(), &TaskController::currentMeasurementSaved);
        QTest::mouseClick(control->ui().saveButton, Qt::LeftButton);
        QVERIFY(!m_screen->hasUnsavedData());
        Measurement* fresh = controller()->currentMeasurement();
        QVERIFY(fresh);
        QVERIFY(fresh != recorded.data());
        QCOMPARE(fresh->semantic(), 2);
        // wait() sees only signals emitted after it is called. If the signal came during the
        // click, waiting for another would time out, so the count is looked at first.
        QVERIFY(saved.count() == 1 || saved.wait(10000));
        QCOMPARE(saved.at(0).at(0).toInt(), 2);
        QTRY_VERIFY(!control->ui().saveButton->isEnabled());
    }

    // The screen normally makes its parts in later passes of the event loop. Asking for the phase
    // selection before such a pass must make them at once, announce it a single time and send the
    // device one complete mapping.
    void partsAskedForInTheOpeningEventAreMadeAtOnce()
    {
        // Reopened on a mapping that differs from the one the screen sets up.
        m_window->showMainForm();
        QTRY_VERIFY(!m_screen);
        // Each input is mapped to itself, for example 1 to 1. The opening screen sets each input
        // to 1000, so its mapping is sure to be a change and the device signals it.
        QHash<int, int> identity;
        for (int physical : m_pd.managed->phaseNames().keys())
            identity.insert(physical, physical);
        m_pd.managed->setPhaseMapping(identity);
        // Created after the identity mapping is set, so that change is not counted. The one signal
        // expected below is the screen's own.
        QSignalSpy deviceSpy(m_pd.managed, &ManagedDevice::phaseMappingChanged);

        // No pass of the event loop between the opening and the questions.
        m_window->showCalibration();
        m_screen = qobject_cast<Calibrating*>(m_window->currentScreen());
        QVERIFY(m_screen);
        // Shows that nothing is made yet. The call to phaseSelection() two lines on is what makes
        // the parts, and the spy between them counts the single built signal.
        QVERIFY(!m_screen->isBuilt());
        QSignalSpy built(m_screen.data(), &Calibrating::built);
        PhaseSelectionWidget* selection = m_screen->phaseSelection(m_pd.uuid);
        QVERIFY(selection);
        QVERIFY(m_screen->isBuilt());
        QCOMPARE(built.count(), 1);
        QVERIFY(m_screen->ui().tdrPlot);
        QVERIFY(m_screen->ui().chargePlot);
        QVERIFY(m_screen->modeWidget()->ui().radioVelocity->isChecked());
        // Every input's first choice reaches the device in one mapping, not one per input.
        QCOMPARE(deviceSpy.count(), 1);
        const QHash<int, int> mapping = m_pd.managed->phaseMapping();
        QCOMPARE(mapping.keys().size(), identity.size());
        // A loop over a QHash yields its values, so this goes through the logical phases and not
        // through the inputs.
        for (int logical : mapping)
            QCOMPARE(logical, 1000);
        QCOMPARE(selection->phaseMapping(), mapping);
    }

    // Changes one input as the operator would and follows it both ways: one signal from the panel,
    // one from the device, and one more reset for each of the two devices. The HV source is reset
    // too, although it has no phase selection of its own.
    void aPhaseMappingReachesTheDeviceOnceAndResetsTheDevices()
    {
        PhaseSelectionWidget* selection = m_screen->phaseSelection(m_pd.uuid);
        QVERIFY(selection);
        // The rows are told apart by the physical phase stored on them as a property, so the test
        // does not depend on the order in which findChildren() returns them.
        ComboBox* row = nullptr;
        for (ComboBox* combo : selection->findChildren<ComboBox*>())
            if (combo->property("physicalPhaseId").toInt() == 1)
                row = combo;
        QVERIFY(row);
        // Opening the screen has reset the devices before and the call log is not cleared, so only
        // the difference to this count says anything.
        const int before = m_pd.control->calls().count(QStringLiteral("resetSettings"));
        const int hvBefore = m_hv.control->calls().count(QStringLiteral("resetSettings"));
        QSignalSpy deviceSpy(m_pd.managed, &ManagedDevice::phaseMappingChanged);
        QSignalSpy widgetSpy(selection, &PhaseSelectionWidget::phaseMappingChanged);
        const int l3 = row->findData(2);
        row->setCurrentIndex(l3);
        // Setting the index from code does not emit activated(), which QComboBox keeps for choices
        // by the user. It is emitted here to stand for the operator's choice.
        emit row->activated(l3);
        QCOMPARE(m_pd.managed->phaseMapping().value(1), 2);
        QCOMPARE(deviceSpy.count(), 1);
        // The device's echo is the mapping shown: no second change.
        QCOMPARE(widgetSpy.count(), 1);
        QCOMPARE(m_pd.control->calls().count(QStringLiteral("resetSettings")), before + 1);
        QCOMPARE(m_hv.control->calls().count(QStringLiteral("resetSettings")), hvBefore + 1);
    }

    // The phases cannot be changed under a running calibration, and can again once it ends.
    void thePhaseSelectionIsLockedWhileACalibrationRuns()
    {
        MeasurementManager* manager = CoreContext::instance()->measurementManager();
        PhaseSelectionWidget* selection = m_screen->phaseSelection(m_pd.uuid);
        QVERIFY(selection);
        PushButton* start = m_screen->controlWidget()->ui().startButton;
        // The panel and the button become enabled some time after the screen is built, and a click
        // on a disabled button would start nothing.
        QTRY_VERIFY(m_screen->controlWidget()->isEnabled() && start->isEnabled());
        QVERIFY(selection->isEnabled());
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_VERIFY(manager->state().isRunning());
        QTRY_VERIFY(!selection->isEnabled());
        // Cancelling unlocks the selection again and also leaves the manager stopped, so that
        // cleanup() does not leave the screen in the middle of a recording.
        controller()->cancelCurrentMeasurement();
        QTRY_VERIFY(manager->state().isStopped());
        QTRY_VERIFY(selection->isEnabled());
    }

    // The shared check adds a charge channel to this measurement and waits for one notification
    // with the screen's own text. The recording is started through the slot, and the check itself
    // waits until the manager has finished preparing.
    void overflowIsReported()
    {
        Measurement* current = controller()->currentMeasurement();
        QVERIFY(current);
        QMetaObject::invokeMethod(m_screen, "onStartCalibration", Qt::DirectConnection);
        checkOverflowReportedOnce(
            current, m_pd.uuid,
            QStringLiteral("Overflow! Please adjust the Q range and calibrate again!"));
        // A check that fails inside the helper returns from the helper only, so this still runs
        // and no recording is left over for the next test.
        controller()->cancelCurrentMeasurement();
    }

    // A v/2 that the field does not take blocks Start: the field keeps what was typed and says
    // what it takes, and the status line says why nothing started.
    void anInvalidValueBlocksStartAndStaysAsTyped()
    {
        MeasurementManager* manager = CoreContext::instance()->measurementManager();
        auto* field = m_screen->modeWidget()->ui().editCalibrationValue;
        PushButton* start = m_screen->controlWidget()->ui().startButton;
        QTRY_VERIFY(m_screen->controlWidget()->isEnabled() && start->isEnabled());
        const QString before = field->text();
        QVERIFY(!before.isEmpty());
        // With all the text selected, the first key replaces the old value, so the field holds
        // exactly "-5x". Return then commits it as the operator would.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("-5x"));
        QTest::keyClick(field, Qt::Key_Return);
        // Counted after the typing and just before the click. Earlier tests have started this
        // device already, so the click is judged by the count staying the same.
        const int startsBefore = m_pd.control->calls().count(QStringLiteral("start"));
        QTest::mouseClick(start, Qt::LeftButton);

        QVERIFY(manager->state().isStopped());
        QCOMPARE(m_pd.control->calls().count(QStringLiteral("start")), startsBefore);
        QCOMPARE(field->text(), QStringLiteral("-5x"));
        QCOMPARE(field->property("validInput").toBool(), false);
        QCOMPARE(InputMessage::textOf(field), QStringLiteral("Must not be negative"));
        QTRY_VERIFY(GuiTest::operatorNotifications(GuiTest::Environment::current()->recorder(),
                                                   QxtLogger::WarningLevel)
                        .contains(QStringLiteral("Calibration not started: the v/2 \"-5x\" is "
                                                 "not valid. Must not be negative.")));
        // Nothing replaced it meanwhile.
        QCOMPARE(field->text(), QStringLiteral("-5x"));
        saveTestImage(grabImage(m_window), QStringLiteral("calibration-invalid-velocity.png"));
    }

    // The prompt shows over the screen, which stays until the operator confirms that the
    // calibrator is off; the unsaved recording is gone already, and another Exit meanwhile (the
    // shortcut) opens no second prompt.
    void exitWithoutUnsavedDataGoesStraightToTheCalibratorPrompt()
    {
        QPointer<Measurement> current = controller()->currentMeasurement();
        // Would answer Yes if the question about unsaved data came up. The calibrator prompt
        // offers OK and is left for the test to press, so the watcher must end unanswered.
        ModalAnswer question(QStringLiteral("Yes"), 300);
        QTest::mouseClick(m_window->findChild<PushButton*>(QStringLiteral("exitButton")),
                          Qt::LeftButton);
        // The click returns while the prompt is still open, so the test can look for it and
        // examine the screen behind it. The pointer is guarded because the prompt is deleted after
        // OK.
        QPointer<QMessageBox> prompt;
        QTRY_VERIFY((prompt = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())));
        QCOMPARE(prompt->windowTitle(), QStringLiteral("Disconnect calibrator"));
        QCOMPARE(prompt->text(),
                 QStringLiteral("Please disconnect the calibrator and press OK to continue!"));
        QTRY_VERIFY(prompt->isVisible());
        QVERIFY(m_screen && m_screen->isVisible());
        QCOMPARE(m_window->currentScreen(), m_screen.data());
        // The measurement is already discarded or replaced while the prompt still waits for its
        // answer.
        QVERIFY(!current || controller()->currentMeasurement() != current.data());
        // Called directly, since the modal prompt keeps clicks from reaching the exit button. One
        // message box among the screen's children means that the second call added none.
        m_screen->onExit();
        QCOMPARE(m_screen->findChildren<QMessageBox*>().size(), 1);

        QTest::mouseClick(prompt->button(QMessageBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(!m_screen);
        QTRY_VERIFY(!prompt);
        QTRY_VERIFY(!question.isWaiting());
        QVERIFY(!question.answered());
    }

    void exitWithUnsavedDataAsks()
    {
        m_screen->controlWidget()->setEnabled(true);
        QMetaObject::invokeMethod(m_screen, "onStartCalibration", Qt::DirectConnection);
        emit controller()->currentMeasurementFinished(false);
        QVERIFY(m_screen->hasUnsavedData());
        QPointer<Measurement> recorded = controller()->currentMeasurement();
        auto* exit = m_window->findChild<PushButton*>(QStringLiteral("exitButton"));

        // No keeps the screen and the recording; a second press while asking does nothing.
        int questions = 0;
        // Scheduled before the click because the question runs its own event loop inside it, and
        // the click returns only after the answer. The timer presses Exit again while the question
        // is open and chooses No 100 ms later. The box is the context of that second timer, so the
        // answer is dropped if the box has gone.
        QTimer::singleShot(200, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++questions;
                QCOMPARE(box->windowTitle(), QStringLiteral("Cancel Calibration?"));
                exit->click();
                QTimer::singleShot(100, box, [box] { box->button(QMessageBox::No)->click(); });
            }
        });
        QTest::mouseClick(exit, Qt::LeftButton);
        QCOMPARE(questions, 1);
        QVERIFY(m_screen);
        // After No the very same measurement is still the current one, not a new one of the same
        // kind.
        QCOMPARE(controller()->currentMeasurement(), recorded.data());
        QVERIFY(m_screen->hasUnsavedData());

        // Yes cancels, prompts for the calibrator and closes.
        ModalAnswer yes(QStringLiteral("Yes"));
        ModalAnswer prompt(QStringLiteral("OK"));
        QTest::mouseClick(exit, Qt::LeftButton);
        QVERIFY(yes.answered());
        QCOMPARE(yes.dialogTitle(), QStringLiteral("Cancel Calibration?"));
        QTRY_VERIFY_WITH_TIMEOUT(prompt.answered(), 10000);
        QCOMPARE(prompt.dialogTitle(), QStringLiteral("Disconnect calibrator"));
        QTRY_VERIFY(!m_screen);
    }

    // Leaving during a recording cancels it and removes its folder, while the device is still
    // stopping and delivering: what arrives then is dropped, not stored into the removed folder.
    void recordsArrivingAfterALeaveAreDroppedQuietly()
    {
        MeasurementManager* manager = CoreContext::instance()->measurementManager();
        PushButton* start = m_screen->controlWidget()->ui().startButton;
        QTRY_VERIFY(m_screen->controlWidget()->isEnabled() && start->isEnabled());
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_VERIFY(manager->state().isRunning());
        QPointer<Measurement> recording = controller()->currentMeasurement();
        QVERIFY(recording);
        // Put together now, because the recording that knows its path is deleted before the folder
        // is looked for at the end.
        const QString folder =
            QDir(GlobalConfiguration::instance()->dataPath())
                .filePath(m_task->taskPath() + QLatin1Char('/') + recording->path());
        const int charge = FakePlugins::pdChannelId(0, 2);
        m_pd.control->announceChannelData(charge, 1, chargeRecord(0.0));
        // The first record must have been handed on while the recording still runs, so that it is
        // not counted among the late ones.
        QTRY_COMPARE(m_pd.control->pendingChannelData(), 0);

        // The highest job number so far. The worker still lists the jobs of earlier tests,
        // removals among them: if the highest is 40, a removal numbered 38 is passed over below
        // and only those from 41 on are judged.
        quint64 firstJob = 0;
        for (const BackgroundWorker::JobInfo& job :
             CoreContext::instance()->backgroundWorker()->jobStates())
            firstJob = std::max(firstJob, job.id);
        // The device takes its time to stop; the worker is busy with what came before.
        m_pd.control->setStopBehaviour(FakeDeviceControl::Never);
        LogWatch log(QStringLiteral("[DataContainerController]"));
        LogWatch failures(QStringLiteral("ChannelAppendChunk"));
        {
            // The worker stays occupied until the end of this block. The removal can run only
            // after that, so the records below arrive while it is still waiting.
            GuiTest::WorkerHold busy(10000);
            QVERIFY(busy.started());
            ModalAnswer prompt(QStringLiteral("OK"));
            QTest::mouseClick(m_window->findChild<PushButton*>(QStringLiteral("exitButton")),
                              Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(prompt.answered(), 10000);
            QTRY_VERIFY(!m_screen);
            QVERIFY(!manager->state().isStopped());
            // Tokens 2, 3 and 4 carry the times 0.2, 0.3 and 0.4, following token 1 at 0.0. These
            // are the 3 data changes the log line must name at the end.
            for (int token = 2; token <= 4; ++token)
                m_pd.control->announceChannelData(charge, token, chargeRecord(0.1 * token));
            QTRY_COMPARE(m_pd.control->pendingChannelData(), 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!recording, 10000);
        // Set back for the tests that follow. The stop asked for earlier is still outstanding, so
        // it is reported by hand before the manager is expected to be stopped.
        m_pd.control->setStopBehaviour(FakeDeviceControl::AtOnce);
        m_pd.control->reportStopped(0);
        QTRY_VERIFY(manager->state().isStopped());
        // The job list is read only after the worker has emptied its queue, since a data change
        // still waiting would otherwise be missed.
        QVERIFY(CoreContext::instance()->backgroundWorker()->drain(10000));
        // No change of the removed recording's data ran after its removal.
        const QStringList changes{QStringLiteral("Jobs::ChannelAppendChunk"),
                                  QStringLiteral("Jobs::ChannelInsertChunk"),
                                  QStringLiteral("Jobs::ChannelReplaceChunk")};
        quint64 removal = 0;
        QStringList after;
        for (const BackgroundWorker::JobInfo& job :
             CoreContext::instance()->backgroundWorker()->jobStates()) {
            if (job.id <= firstJob)
                continue;
            // The first removal after the noted job marks the point in the list, and each data
            // change listed behind it is collected. Changes in front of it are allowed, as the
            // recording still existed then.
            if (job.name == QLatin1String("Jobs::MeasurementDelete") && removal == 0)
                removal = job.id;
            else if (removal != 0 && changes.contains(job.name))
                after << job.name;
        }
        // Without a removal nothing would have been collected and the next check would pass
        // without proving anything.
        QVERIFY(removal != 0);
        QVERIFY2(after.isEmpty(), qPrintable(after.join(QLatin1Char(' '))));
        QCOMPARE(failures.count(), 0);
        QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
        // A loaded machine may add the controller's "worker busy" line; it says nothing of the
        // removed recording, so only the other lines are judged.
        QStringList lines = log.lines();
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const QString& line) {
                                       return line.contains(
                                           QStringLiteral("Background worker busy"));
                                   }),
                    lines.end());
        // The three dropped records are reported together in one line, not in a line each.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral(" 3 data changes of the removed")),
                 qPrintable(lines.first()));
        // The screen must open and build again after such a leave, and cleanup() then closes it as
        // after any other test.
        init();
    }

    // The columns are the name typed, whether the dialog is accepted, whether a file must result,
    // and whether a folder blocks the name. Accepted and written differ only in the last row.
    void screenshot_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("written") << "both-plots.png" << true << true << false;
        QTest::newRow("rejected") << "both-plots.png" << false << false << false;
        // A folder of the chosen name stands where the file should go: the write fails.
        QTest::newRow("failed write") << "both-plots.png" << true << false << true;
    }

    // Opens the save dialog by its shortcut and works it from a timer. Only a picture really
    // written may change the remembered folder; a rejected dialog and a failed write leave it as
    // it was.
    void screenshot()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(bool, written);
        QFETCH(bool, blocked);
        GlobalConfiguration* config = GlobalConfiguration::instance();
        // Set anew for each row, so a folder remembered by the row before cannot make the final
        // comparison pass.
        const QString remembered = QStringLiteral("/nonexistent/remembered");
        config->setPathsValue(QStringLiteral("CalibrationImage"), remembered);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The dialog offers the test's folder as its one place.
        const auto seams = installSeams({folder.path()});
        if (blocked)
            QVERIFY(QDir(folder.path()).mkdir(typed));
        // Replacing what stands there is agreed to.
        ModalAnswer overwrite(QStringLiteral("Yes"), 10000);
        const int messages = Messenger::instance()->messageCount();

        // The dialog, once it shows the folder, gets the name typed and is accepted or rejected.
        bool answered = false;
        bool accepted = false;
        QString title;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            // Until the dialog is open and takes the folder, each tick returns early and the next
            // one tries again 20 ms later.
            auto* dialog = qobject_cast<FileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->setDirectory(folder.path()))
                return;
            // Stopped before the typing: whatever runs an event loop further down, such as a
            // question about overwriting, would let the timer fire here again.
            poll.stop();
            title = dialog->windowTitle();
            if (accept) {
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filenameLineEdit"));
                name->setFocus();
                name->selectAll();
                QTest::keyClick(name, Qt::Key_Delete);
                QTest::keyClicks(name, typed);
                QTest::mouseClick(dialog->findChild<PushButton*>(QStringLiteral("okPushButton")),
                                  Qt::LeftButton);
            }
            // Read before the reject() below, which would overwrite the result. In the rejected
            // row nothing was pressed, so the dialog is still visible and is closed here.
            accepted = dialog->result() == QDialog::Accepted;
            if (dialog->isVisible())
                dialog->reject();
            answered = true;
        });
        poll.start();
        // Bounded: a dialog that never shows the folder is turned down.
        QTimer::singleShot(10000, &poll, [&poll] {
            poll.stop();
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        // Keyboard shortcuts act only in the active window, so the key press has to wait for the
        // activation.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        QTRY_VERIFY(answered);
        QCOMPARE(title, QStringLiteral("Save Screenshot"));
        QCOMPARE(accepted, accept);

        const QString file = QDir(folder.path()).filePath(typed);
        // In the blocked row something does exist under this name, but it is a folder, and
        // isFile() is false for it.
        QCOMPARE(QFileInfo(file).isFile(), written);
        if (written) {
            const QImage picture(file);
            // Both plots, as large as the splitter that holds them.
            QCOMPARE(picture.size(), m_screen->ui().splitter->size());
        }
        QCOMPARE(config->pathsValue(QStringLiteral("CalibrationImage")),
                 written ? QDir(folder.path()).absolutePath() : remembered);
        // Written or not, the operator gets no message about it.
        QCOMPARE(Messenger::instance()->messageCount(), messages);
    }

private:
    GuiTest::FakeDevice m_pd;
    GuiTest::FakeDevice m_hv;
    // Built in initTestCase() and not deleted by this class.
    Task* m_task = nullptr;
    MainWindow* m_window = nullptr;
    // Becomes null when the screen is deleted, which is how the tests see that it has closed.
    QPointer<Calibrating> m_screen;
};

CORVANE_GUI_TEST_MAIN(TestCalibrating)
#include "tst_calibrating.moc"

// The calibration and sensitivity check screens against the PD device peer: on a task made
// through the fixtures with a device of the corvane2 plugin, a calibration recorded on the
// peer's calibrator pulses through the Start and Stop button puts the charge cursor at the
// pulses' charge, and the calibration saved with the Save button reads back from its files; a
// sensitivity check on the same pulses saves its PD events, which read back from the files too.

#include "calibratorpeer.h"

#include "guifixtures.h"
#include "guitestenvironment.h"
#include "programidentity.h"
#include "uitestsupport.h"
#include "workerjobs.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "plots/qwtplotcursor.h"
#include "plots/scopeplotwidget.h"
#include "ui/cables/cabledetailswidget.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/kit/combobox.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/startmenu.h"
#include "ui/kit/tableview.h"
#include "ui/mainwindow.h"
#include "ui/measurement/calibrating.h"
#include "ui/measurement/calibrationcontrolwidget.h"
#include "ui/measurement/calibrationmodewidget.h"
#include "ui/measurement/measuredvaluedisplay.h"
#include "ui/measurement/measurementcontrolwidget.h"
#include "ui/measurement/measuring.h"
#include "ui/measurement/sensitivity.h"
#include "ui/measurement/sensitivitymodewidget.h"
#include "ui/plotscreens/tdrplot.h"
#include "ui/shell/mainform.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The main window holds Qt Quick parts; offscreen they need the software renderer.
const bool SoftwareQuick = qputenv("QT_QUICK_BACKEND", "software");

// An upper limit in milliseconds for waits that depend on the peer, the worker or the files. The
// QTRY macros go on as soon as their condition holds, so a long limit costs time only on failure.
constexpr int Timeout = 30000;
// The fixture cable's sections: 250 m at 1.6e8 m/s. The calibrator's cable is as long but
// slower, so the calibration finds a velocity of its own.
constexpr double CableLength = 250.0;
// Half of this, 75 m/µs, is what the set-up panel must show after recording; before it the panel
// shows 80.0 from the cable's own velocity.
constexpr double Velocity = 1.5e8;
// The first two numbers are keys into the stored samples, the next two are kinds of measurement.
// The two sets are separate: 2 is the charge samples here, but a kind of calibration where
// measurements are counted below.
constexpr int ChargeSemantic = 2;
constexpr int PdSemantic = 1;
constexpr int VelocityCalibration = 3;
constexpr int SensitivityCheckKind = 10;

TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

// Takes the absolute value because a pulse may point either way. An empty list gives 0.0, so
// missing samples fail the comparison with the expected charge instead of passing unnoticed.
double largestMagnitude(const QVector<float>& samples)
{
    double largest = 0.0;
    for (float sample : samples)
        largest = std::max(largest, std::abs(double(sample)));
    return largest;
}

} // namespace

// The slots run in the order they are declared and build on each other: the calibration is
// recorded, then saved, then its screen is left, before the sensitivity check and the resumed task
// use the same peer, device and window. Moving or running one alone breaks what the next one
// expects.
class TestCalibratorPeer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!GuiTest::programPluginFile(QStringLiteral("corvane2")).isEmpty(),
                 "the corvane2 plugin is not built");
        // The peer has to be running before the device is added, because the device is registered
        // under the peer's address.
        m_peer = std::make_unique<DevicePeer>(CalibratorPeer::scenario(CableLength, Velocity), 120);
        QVERIFY(m_peer->start());
        m_device = CalibratorPeer::addDevice(m_peer->address(), QStringLiteral("PD"));
        QVERIFY(m_device.managed);
        Cable* cable = GuiTest::buildCable();
        QVERIFY(cable);
        // The task refers to the cable by id and to the device by uuid, so both must exist before
        // it is built.
        GuiTest::TaskSpec spec;
        spec.cableId = cable->id();
        spec.devices = {m_device.uuid};
        m_task = GuiTest::buildTask(spec);
        QVERIFY(m_task);
        // Set before the window is created, so that the window starts with the tutorial turned
        // off.
        GlobalConfiguration::instance()->setShowTutorial(false);
        m_window = new MainWindow;
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // The tests below use this screen until leavingPromptsForTheCalibrator() closes it. The
        // cast gives null if another screen came up, which the check after it reports.
        m_window->showCalibration();
        m_screen = qobject_cast<Calibrating*>(m_window->currentScreen());
        QVERIFY(m_screen);
    }

    void cleanupTestCase()
    {
        // The window goes first, while the controller and the peer its screens work with still
        // exist. Both deleting and resetting accept null, so this also works when initTestCase()
        // stopped early.
        delete m_window;
        controller()->setMode(TaskController::Main);
        m_peer.reset();
    }

    // Records on the calibrator's pulses and leaves the calibration unsaved on the open screen,
    // where the next test picks it up.
    void aRecordedCalibrationPutsTheChargeCursorAtTheCalibratorsCharge()
    {
        QCOMPARE(controller()->currentMeasurement()->semantic(), VelocityCalibration);
        LineEdit* shownVelocity = m_screen->modeWidget()->ui().editCalibrationValue;
        // The starting value comes from the cable: 1.6e8 × 5e-7 = 80.0. Waiting for it first
        // proves that the 75 found later is a result of the recording.
        QTRY_COMPARE(shownVelocity->text(), QStringLiteral("80.0"));
        QVERIFY(CalibratorPeer::chooseNominalCharge(m_screen));
        QCOMPARE(m_screen->modeWidget()->ui().chargeComboBox->currentText(),
                 QStringLiteral("100 pC"));
        // The helper returns an empty string on success and otherwise the text to report.
        const QString error = CalibratorPeer::recordCalibration(m_screen, m_device, 5, Timeout);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Save enabled and the button back at Start together mean a stopped run with data still to
        // be saved.
        QVERIFY(m_screen->controlWidget()->ui().saveButton->isEnabled());
        QCOMPARE(m_screen->controlWidget()->ui().startButton->text(), QStringLiteral("Start"));

        const double expected = CalibratorPeer::encodedCharge();
        // The cursor is read only once it stands above zero, so its value is not taken before the
        // recording has placed it.
        QTRY_VERIFY_WITH_TIMEOUT(CalibratorPeer::chargeCursorPosition(m_screen) > 0.0, Timeout);
        const double cursor = CalibratorPeer::chargeCursorPosition(m_screen);
        QVERIFY2(std::abs(cursor - expected) <= 0.05 * expected,
                 qPrintable(QStringLiteral("the charge cursor stands at %1 C, the calibrator "
                                           "injects %2 C")
                                .arg(cursor)
                                .arg(expected)));
        // The pulse and its reflection were found: the set-up panel shows the calibrator
        // cable's v/2, 75 m/us, within the 0.2 m/us of one sample of the round trip.
        QTRY_VERIFY2_WITH_TIMEOUT(std::abs(shownVelocity->text().toDouble() - 75.0) <= 0.2,
                                  qPrintable(shownVelocity->text()), Timeout);

        // The TDR plot's cursors of the calibrator's pulse and its reflection: the calibrator
        // sits at the measuring end, so both read 0 m at the velocity found (at the cable's
        // 80 m/us the reflection read -17 m).
        TdrPlot* tdr = m_screen->ui().tdrPlot;
        // Reads the labels afresh on every call, since processing may replace the cursors. A
        // cursor that cannot be found gives an empty text, which makes the check below fail rather
        // than being skipped.
        const auto labels = [tdr] {
            QStringList texts;
            for (int id : tdr->detailEventCursorIds()) {
                QwtPlotCursor* item = tdr->ui().scopeDetailsPlot->cursorItem(id);
                texts << (item ? item->labelTemplate().text() : QString());
            }
            return texts;
        };
        // Needs at least two labels and all of them equal to "0 m". A lone "0 m" fails on the
        // size, and "0 m" with "-17 m" fails because only one of two matches.
        const auto atMeasuringEnd = [&labels] {
            const QStringList texts = labels();
            return texts.size() >= 2 && texts.count(QStringLiteral("0 m")) == texts.size();
        };
        // Once the recorded records are processed, and still after anything that followed.
        QVERIFY(GuiTest::runOnWorker([] {}));
        // The reflection arrives after 2 × 250 / 1.5e8 = 3.33 µs. At 75 m/µs that is 250 m, the
        // whole cable, which leaves 0 m; at 80 m/µs it would be 267 m, 17 m too far.
        QTRY_VERIFY2_WITH_TIMEOUT(atMeasuringEnd(), qPrintable(labels().join(QLatin1Char('|'))),
                                  Timeout);
        // The second empty job lets the worker finish what the first wait left behind, and
        // processEvents() delivers the results to this thread. The check after it does not retry,
        // so labels that were right only for a moment fail.
        QVERIFY(GuiTest::runOnWorker([] {}));
        QCoreApplication::processEvents();
        QVERIFY2(atMeasuringEnd(), qPrintable(labels().join(QLatin1Char('|'))));
        saveTestImage(grabImage(m_window), QStringLiteral("calibration-recorded.png"));
    }

    void theSavedCalibrationReadsBackFromItsFiles()
    {
        // The measurement and its path are taken before the save, because afterwards the
        // controller's current measurement is a different one.
        QPointer<Measurement> recorded = controller()->currentMeasurement();
        QVERIFY(recorded);
        const QString path = recorded->path();
        LineEdit* shownVelocity = m_screen->modeWidget()->ui().editCalibrationValue;
        const QString measuredVelocity = shownVelocity->text();
        // The spy has to exist before the click, since the save may finish while the click is
        // still being handled.
        QSignalSpy saved(controller(), &TaskController::currentMeasurementSaved);
        QTest::mouseClick(m_screen->controlWidget()->ui().saveButton, Qt::LeftButton);
        // wait() sees only signals that arrive after it is called, so a signal already counted
        // during the click must be accepted first or the test would wait in vain.
        QVERIFY(saved.count() == 1 || saved.wait(Timeout));
        QCOMPARE(saved.at(0).at(0).toInt(), VelocityCalibration);
        QTRY_VERIFY(!m_screen->controlWidget()->ui().saveButton->isEnabled());
        // The next calibration waits, of the mode the panel shows.
        QVERIFY(controller()->currentMeasurement() != recorded.data());
        QCOMPARE(controller()->currentMeasurement()->semantic(), VelocityCalibration);
        // Saving replaces the current measurement but must keep the saved one in the task's list.
        QVERIFY(m_task->measurementsOfSemantic(VelocityCalibration).contains(recorded.data()));
        // The next calibration starts from the velocity just saved, and the set-up shows it.
        QPointer<Measurement> next = controller()->currentMeasurement();
        // The parameters are read in a job on the worker, which fills this list by reference; the
        // list is used only after the job is done. If there is no measurement or data, it stays
        // empty and the check after the job fails.
        QList<double> nextVelocities;
        QVERIFY(GuiTest::runOnWorker([&] {
            if (!next || !next->data())
                return;
            for (const Parameter* parameter : qAsConst(*next->data()).findParameters(1, 10, -1))
                nextVelocities << parameter->value().toDouble();
        }));
        QVERIFY(!nextVelocities.isEmpty());
        // Multiplying by 5e-7 turns m/s into the v/2 of the panel, so 1.5e8 becomes 75. The 0.05
        // allows for the panel's rounding to one decimal.
        for (double velocity : qAsConst(nextVelocities))
            QVERIFY2(std::abs(velocity * 5e-7 - measuredVelocity.toDouble()) <= 0.05,
                     qPrintable(QString::number(velocity)));
        QTRY_COMPARE(shownVelocity->text(), measuredVelocity);
        // The value tiles agree with the set-up: the velocity saved, the cable's length.
        QHash<QString, MeasuredValueDisplay*> tiles;
        // The search also finds tiles that are hidden, so only visible ones are kept; otherwise a
        // hidden tile of the same name could take the place of the one on view.
        for (MeasuredValueDisplay* display : m_window->findChildren<MeasuredValueDisplay*>()) {
            if (display->isVisible())
                tiles.insert(display->name(), display);
        }
        QVERIFY(tiles.contains(QStringLiteral("v/2")) && tiles.contains(QStringLiteral("Length")));
        QTRY_COMPARE(tiles.value(QStringLiteral("v/2"))->valueText(), measuredVelocity);
        QCOMPARE(tiles.value(QStringLiteral("v/2"))->unit(), QStringLiteral("m/µs"));
        QCOMPARE(tiles.value(QStringLiteral("Length"))->valueText(), QStringLiteral("250"));
        QCOMPARE(tiles.value(QStringLiteral("Length"))->unit(), QStringLiteral("m"));
        saveTestImage(grabImage(m_window), QStringLiteral("calibration-saved.png"));

        // Reads the measurement from its path, so the checks below do not depend on the object
        // still held in memory.
        const GuiTest::StoredMeasurement stored = GuiTest::readBack(m_task, path, Timeout);
        QVERIFY(stored.found);
        QVERIFY(!stored.incomplete);
        QCOMPARE(stored.semantic, VelocityCalibration);
        QVERIFY(!stored.samples.value(PdSemantic).isEmpty());
        const double expected = CalibratorPeer::encodedCharge();
        // value() gives an empty list when the charge samples are missing, which yields a peak of
        // 0 and fails the comparison.
        const double charge = largestMagnitude(stored.samples.value(ChargeSemantic));
        QVERIFY2(std::abs(charge - expected) <= 0.05 * expected,
                 qPrintable(QStringLiteral("the stored charge peaks at %1 C, not %2 C")
                                .arg(charge)
                                .arg(expected)));
    }

    void leavingPromptsForTheCalibrator()
    {
        // Two answers wait at once: one for a question that must not appear, as the calibration is
        // saved, and one for the prompt that must. Both are set up before the click because a
        // modal dialog can hold the click until it is closed.
        ModalAnswer question(QStringLiteral("Yes"), 300);
        ModalAnswer prompt(QStringLiteral("OK"), Timeout);
        QTest::mouseClick(m_window->findChild<PushButton*>(QStringLiteral("exitButton")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(prompt.answered(), Timeout);
        QCOMPARE(prompt.dialogTitle(), QStringLiteral("Disconnect calibrator"));
        // The pointer clears itself when the screen is destroyed, so null here means the screen is
        // really gone and not merely hidden.
        QTRY_VERIFY(!m_screen);
        // Only after the first answer has stopped waiting does its not having been used prove that
        // no question came.
        QTRY_VERIFY(!question.isWaiting());
        QVERIFY(!question.answered());
    }

    void aSensitivityCheckOnTheCalibratorSavesItsEvents()
    {
        m_window->showSensitivityCheck();
        QPointer<SensitivityCheck::Sensitivity> screen =
            qobject_cast<SensitivityCheck::Sensitivity*>(m_window->currentScreen());
        QVERIFY(screen);
        // The level checked is the calibrator's charge.
        ComboBox* level = screen->modeWidget()->levelCombo();
        // Looked up by text rather than by position; findText() gives -1 when the level is not
        // offered.
        const int index = level->findText(QStringLiteral("100 pC"));
        QVERIFY(index >= 0);
        level->setCurrentIndex(index);

        // Uses the same recording helper as the calibration, but hands it this screen's own
        // control panel.
        const QString error = CalibratorPeer::record(screen->controlWidget(), m_device, 5, Timeout);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QPointer<Measurement> check = controller()->currentMeasurement();
        QVERIFY(check);
        QCOMPARE(check->semantic(), SensitivityCheckKind);
        // Kept before the save for the read-back below.
        const QString path = check->path();
        QSignalSpy saved(controller(), &TaskController::currentMeasurementSaved);
        QTest::mouseClick(screen->controlWidget()->ui().saveButton, Qt::LeftButton);
        QVERIFY(saved.count() == 1 || saved.wait(Timeout));
        QCOMPARE(saved.at(0).at(0).toInt(), SensitivityCheckKind);

        const GuiTest::StoredMeasurement stored = GuiTest::readBack(m_task, path, Timeout);
        QVERIFY(stored.found);
        QCOMPARE(stored.semantic, SensitivityCheckKind);
        // Without this the loop below would pass on an empty list, having checked nothing.
        QVERIFY2(!stored.events.isEmpty(), "the saved check holds no PD event");
        // The calibrator sits at the measuring end; its events carry the level checked.
        for (const PdLocEvent& event : stored.events) {
            QVERIFY2(std::abs(event.position()) <= 1.0,
                     qPrintable(QStringLiteral("an event at %1 m").arg(event.position())));
            // For the 100 pC level this accepts amplitudes from 95 to 105 pC.
            QVERIFY2(std::abs(event.amplitude() - CalibratorPeer::NominalCharge) <=
                         0.05 * CalibratorPeer::NominalCharge,
                     qPrintable(QStringLiteral("an event of %1 C").arg(event.amplitude())));
        }

        ModalAnswer prompt(QStringLiteral("OK"), Timeout);
        QTest::mouseClick(m_window->findChild<PushButton*>(QStringLiteral("exitButton")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(prompt.answered(), Timeout);
        QTRY_VERIFY(!screen);
    }

    // A task of an earlier day, calibrated, measured and stored, resumed from the cable summary:
    // it is calibrated, checked and measured on as a new one.
    void aResumedTaskIsCalibratedCheckedAndMeasuredOn()
    {
        GuiTest::TaskSpec spec;
        spec.cableId = m_task->cableId();
        spec.devices = {m_device.uuid};
        // The task is built without becoming the current one; it must become that through the
        // Resume button, which is checked further down.
        spec.current = false;
        QPointer<Task> finished = GuiTest::buildTask(spec);
        QVERIFY(finished);
        // The task list shows a task of a complete cable, with its station and tester.
        Cable* cable = CoreContext::instance()->cableManager()->cable(m_task->cableId());
        QVERIFY(cable && cable->stationA());
        cable->setCableType(3);
        finished->setStationId(cable->stationA()->id());
        finished->setTester(QStringLiteral("Quentin Miles"));
        QVERIFY(finished->save());
        // One specification serves both stored records: first as kind 2, a calibration, then with
        // only the kind changed to 7, a measurement. The totals at the end count both.
        GuiTest::MeasurementSpec done;
        done.semantic = 2;
        done.device = m_device.uuid;
        done.phase = 1000;
        done.cableLength = CableLength;
        done.velocity = Velocity;
        done.charge = {{0.0, {1e-12f, 2e-12f, 1e-12f}}};
        QVERIFY(GuiTest::buildMeasurement(finished, done).saved);
        done.semantic = 7;
        QVERIFY(GuiTest::buildMeasurement(finished, done).saved);
        // Read back from the database when it is loaded, as after a restart.
        finished->freeMeasurements();

        m_window->showCableSummary();
        QWidget* summary = m_window->currentScreen();
        QVERIFY(summary);
        auto* details =
            summary->findChild<CableDetailsWidget*>(QStringLiteral("cableDetailsWidget"));
        QVERIFY(details);
        QTRY_VERIFY(details->isVisible());
        details->switchToTaskTab();
        auto* tasks = details->findChild<TableView*>(QStringLiteral("taskTableView"));
        QVERIFY(tasks);
        // The task is found by its id, because the first test task on the same cable may be listed
        // as well.
        const QUuid id = finished->taskEntity().id();
        int row = -1;
        // The list may fill after the tab is shown, so the search is repeated. The assignment
        // inside the condition keeps the row of the attempt that succeeded.
        QTRY_VERIFY((row = rowOfTask(tasks, id)) >= 0);
        // Item views take mouse events on their viewport, and the rectangle of the cell is given
        // in the viewport's coordinates.
        QTest::mouseClick(tasks->viewport(), Qt::LeftButton, {},
                          tasks->visualRect(tasks->model()->index(row, 2)).center());
        auto* resume = details->findChild<QAbstractButton*>(QStringLiteral("resumeTaskButton"));
        QVERIFY(resume);
        QTRY_VERIFY(resume->isEnabled());
        {
            // A resume never switches to the report.
            ModalAnswer noReport(QStringLiteral("No"), 2000);
            QTest::mouseClick(resume, Qt::LeftButton);
            // The block keeps the answer alive until the calibration screen has opened, then takes
            // it away so it cannot answer a later dialog.
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Calibrating*>(m_window->currentScreen()),
                                     Timeout);
        }
        QCOMPARE(controller()->currentTask(), finished.data());
        // The measurements were freed above, so a filled list shows that resuming loaded them from
        // storage.
        QTRY_VERIFY_WITH_TIMEOUT(!finished->measurementList({7}).isEmpty(), Timeout);
        QVERIFY(finished->measurementList({7}).first()->isStored());

        // Calibration.
        QPointer<Calibrating> calibrating = qobject_cast<Calibrating*>(m_window->currentScreen());
        QVERIFY(CalibratorPeer::chooseNominalCharge(calibrating));
        QString error = CalibratorPeer::recordCalibration(calibrating, m_device, 5, Timeout);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        {
            // The block ends the spy with this save, so the save of the sensitivity check below
            // starts counting from zero.
            QSignalSpy saved(controller(), &TaskController::currentMeasurementSaved);
            QTest::mouseClick(calibrating->controlWidget()->ui().saveButton, Qt::LeftButton);
            QVERIFY(saved.count() == 1 || saved.wait(Timeout));
        }
        leaveScreen(QStringLiteral("OK"));

        // The start menu opens the sensitivity check and the measurement, as on a new task.
        StartMenu* menu = m_window->mainForm()->startMenu();
        // The items are waited for because the menu may enable them only after the screen has
        // closed.
        for (StartMenuItem::Index index :
             {StartMenuItem::IndexCalibration, StartMenuItem::IndexSensitivityCheck,
              StartMenuItem::IndexMeasuremnet})
            QTRY_VERIFY2(menu->item(index)->isEnabled(), qPrintable(QString::number(index)));
        QTest::mouseClick(menu->item(StartMenuItem::IndexSensitivityCheck), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            qobject_cast<SensitivityCheck::Sensitivity*>(m_window->currentScreen()), Timeout);
        QPointer<SensitivityCheck::Sensitivity> check =
            qobject_cast<SensitivityCheck::Sensitivity*>(m_window->currentScreen());
        ComboBox* level = check->modeWidget()->levelCombo();
        // A missing level would give index -1 and clear the selection.
        level->setCurrentIndex(level->findText(QStringLiteral("100 pC")));
        error = CalibratorPeer::record(check->controlWidget(), m_device, 5, Timeout);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        {
            QSignalSpy saved(controller(), &TaskController::currentMeasurementSaved);
            QTest::mouseClick(check->controlWidget()->ui().saveButton, Qt::LeftButton);
            QVERIFY(saved.count() == 1 || saved.wait(Timeout));
        }
        // The prompt must be answered here too before the menu can be used for the measurement.
        leaveScreen(QStringLiteral("OK"));

        QTRY_VERIFY(menu->item(StartMenuItem::IndexMeasuremnet)->isEnabled());
        QTest::mouseClick(menu->item(StartMenuItem::IndexMeasuremnet), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Measuring*>(m_window->currentScreen()), Timeout);
        QPointer<Measuring> measuring = qobject_cast<Measuring*>(m_window->currentScreen());
        QWidget* panel = measuring->controlWidget();
        QTest::mouseClick(panel->findChild<QAbstractButton*>(QStringLiteral("measurementButton")),
                          Qt::LeftButton);
        auto* autoSave = panel->findChild<QAbstractButton*>(QStringLiteral("autoSaveCheckBox"));
        // Automatic saving is switched off so that the click on Save below makes the only new
        // measurement; more would upset the count of two. A panel without this check box is
        // accepted.
        if (autoSave && autoSave->isChecked())
            QTest::mouseClick(autoSave, Qt::LeftButton);
        auto* start = panel->findChild<QAbstractButton*>(QStringLiteral("startButton"));
        QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), Timeout);
        // The counter has been running since the first test, so only its growth counts: starting
        // from 40, the run is long enough at 45.
        const int records = *m_device.records;
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(*m_device.records - records >= 5, Timeout);
        // The same button stops the run, as on the calibration panels.
        QTest::mouseClick(start, Qt::LeftButton);
        auto* save = panel->findChild<QAbstractButton*>(QStringLiteral("saveMeasurementButton"));
        QTRY_VERIFY_WITH_TIMEOUT(save->isEnabled(), Timeout);
        QTest::mouseClick(save, Qt::LeftButton);
        // The stored measurement and calibration, and one of each made today.
        const auto savedOf = [&finished](const QSet<int>& kinds) {
            int count = 0;
            for (const Measurement* measurement : finished->measurementList(kinds))
                count += measurement->isSaved() ? 1 : 0;
            return count;
        };
        // One is the stored record of kind 7 built above, the other was just saved. The save may
        // still be running after the click, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(savedOf({7}), 2, Timeout);
        // Both kinds of calibration are counted together: the stored one was built as kind 2,
        // while the screen may record kind 3.
        QCOMPARE(savedOf({2, 3}), 2);
        // Just one, since the check saved by the earlier test belongs to the other task.
        QCOMPARE(savedOf({SensitivityCheckKind}), 1);
        leaveScreen(QStringLiteral("Yes"));
    }

private:
    // Leaves the current screen by its Exit button, answering its question, if any, with the
    // button of that text.
    void leaveScreen(const QString& answer)
    {
        // Remembers the screen before the click; the pointer becoming null is the sign that it was
        // left.
        QPointer<QWidget> screen = m_window->currentScreen();
        // Set up before the click, which a modal dialog could hold. Whether a question came is not
        // checked, so screens that close without one work too.
        ModalAnswer question(answer, 5000);
        QTest::mouseClick(m_window->findChild<PushButton*>(QStringLiteral("exitButton")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!screen, Timeout);
    }

    // Searches through the table's own model, so the row returned is the one to click even when
    // the view sorts. The id is stored with column 2 under a role of its own; -1 means the task is
    // not listed yet.
    static int rowOfTask(QAbstractItemView* table, const QUuid& taskId)
    {
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            if (table->model()->index(row, 2).data(Qt::UserRole + 1).toUuid() == taskId)
                return row;
        }
        return -1;
    }

    std::unique_ptr<DevicePeer> m_peer;
    // Gives the uuid that tasks refer to and, through a pointer, the running count of records.
    CalibratorPeer::PeerDevice m_device;
    Task* m_task = nullptr;
    // Owned by this class without a parent, so cleanupTestCase() has to delete it.
    MainWindow* m_window = nullptr;
    // Clears itself when the window destroys the screen, which the test of leaving relies on.
    QPointer<Calibrating> m_screen;
};

// Written out by hand because the environment has to be started with the plugin's file before any
// test runs.
int main(int argc, char* argv[])
{
    setUpProgramIdentity();
    // Comes before the application object, which takes its arguments from here.
    GuiTest::Environment environment(argc, argv);
    QApplication app(environment.argc(), environment.argv());
    if (!environment.start({GuiTest::programPluginFile(QStringLiteral("corvane2"))}))
        return 1;
    int result = 0;
    {
        // The inner block destroys the test object before the environment is stopped.
        TestCalibratorPeer test;
        result = QTest::qExec(&test, argc, argv);
    }
    // A failed stop turns even a run without test failures into an error.
    return environment.stop() ? result : 1;
}

#include "tst_calibratorpeer.moc"

// The sensitivity check screen opened by the main window on a task with a fake PD device and a
// fake HV source: its panels, the Filter button, saving without PD events and leaving.

#include "guifixtures.h"
#include "guitestenvironment.h"
#include "uitestsupport.h"

#include "overflowcheck.h"

#include "../../devices/fakeplugins/fakedevicecontrol.h"
#include "cables/cable.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/messenger.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "devices/manageddevice.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/kit/basesidebarwidget.h"
#include "ui/kit/combobox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/radiobutton.h"
#include "ui/kit/squarepushbutton.h"
#include "ui/mainwindow.h"
#include "ui/measurement/calibrationcontrolwidget.h"
#include "ui/measurement/phaseselectionwidget.h"
#include "ui/measurement/sensitivity.h"
#include "ui/measurement/sensitivitymodewidget.h"
#include "ui/settings/filterconfigcontainerwidget.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// The main window holds Qt Quick parts; offscreen they need the software renderer.
const bool SoftwareQuick = qputenv("QT_QUICK_BACKEND", "software");

TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

// Looks up the entry with key 37 in the configured defaults and returns its value. Without such an
// entry the result is -1.0, which no real level can equal, so a comparison with it fails visibly.
double defaultLevel()
{
    for (const auto& entry : GlobalConfiguration::instance()->defaultSensitivityCheckParameters())
        if (entry.first == 37)
            return entry.second.toDouble();
    return -1.0;
}

// The sensitivity level a measurement carries; -1 without one.
double levelOf(Measurement* measurement)
{
    // A null measurement, or one without data, reads as -1.0, so callers may pass the current
    // measurement unchecked.
    if (!measurement || !measurement->data())
        return -1.0;
    // qAsConst makes the lookup run on a const object, so a const overload of findParameters is
    // the one chosen. If several parameters match, the first one counts.
    const auto parameters = qAsConst(*measurement->data()).findParameters(3, 37, -1);
    return parameters.isEmpty() ? -1.0 : parameters.first()->value().toDouble();
}

} // namespace

// The devices, the task and the window are made once and serve all the tests, while init() opens a
// new screen before each test and cleanup() waits until it is destroyed. A test may close or
// reopen the screen itself, as long as m_screen follows. Changes to the devices, such as a phase
// mapping, outlive the test that made them.
class TestSensitivity : public QObject
{
    Q_OBJECT

private slots:
    // The order matters: the task specification takes the uuids of the devices and the id of the
    // cable, so these come first, and the window is made once the task stands. A failing QVERIFY
    // returns from here, and Qt Test then runs none of the tests.
    void initTestCase()
    {
        m_pd = GuiTest::addFakeDevice(QStringLiteral("fakepd"), QStringLiteral("PD One"),
                                      QStringLiteral("PD-1"));
        m_hv = GuiTest::addFakeDevice(QStringLiteral("fakehv"), QStringLiteral("HV One"),
                                      QStringLiteral("HV-1"));
        QVERIFY(m_pd.managed && m_hv.managed);
        // The two inputs named here are what the phase mapping test iterates over through
        // phaseNames().
        m_pd.control->setPhaseNames({QStringLiteral("In 1"), QStringLiteral("In 2")});
        m_pd.control->setWidgetKinds({FakePlugins::controlPanelKind});
        // The HV source offers the same kind of widget as the PD device. Its panel missing from
        // the screen is therefore the screen's choice, not a lack of the fake device.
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

    // Qt Test runs this before each test function. A failed check here skips that test's body.
    void init()
    {
        m_window->showSensitivityCheck();
        // The cast gives null when the window shows some other screen, which the next check turns
        // into a failure instead of a crash later on.
        m_screen = qobject_cast<SensitivityCheck::Sensitivity*>(m_window->currentScreen());
        QVERIFY(m_screen);
        // The screen makes its plot and panels in the passes after it shows.
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->isBuilt(), 10000);
    }

    // Runs after each test, failed ones included. It also has to work when the test has already
    // left the screen, as leavingNeverAsks() does.
    void cleanup()
    {
        m_window->showMainForm();
        // m_screen turns null when the screen is destroyed. The retrying check keeps the event
        // loop running, which a deferred deletion needs, so that the next init() doesn't meet the
        // old screen.
        QTRY_VERIFY(!m_screen);
    }

    // If initTestCase() gave up before making the window, the pointer is still null and the delete
    // does nothing.
    void cleanupTestCase() { delete m_window; }

    void opensWithTheDefaultsAndAPanelForThePdDevice()
    {
        QCOMPARE(m_screen->title(), QStringLiteral("Sensitivity Check"));
        QCOMPARE(controller()->currentMeasurement()->semantic(), 10);
        SensitivityCheck::ModeWidget* mode = m_screen->modeWidget();
        double level = -1.0;
        for (const auto& entry :
             GlobalConfiguration::instance()->defaultSensitivityCheckParameters())
            if (entry.first == 37)
                level = entry.second.toDouble();
        // As float, QCOMPARE accepts a relative difference of about 1 in 100000. As double it
        // would be about 1 in 10^12, too strict for levels that come from different sources.
        QCOMPARE(float(mode->sensitivityLevel()), float(level));
        QVERIFY(!mode->filterButton()->isEnabled());
        // The titles are gathered from the whole window, at any depth, so the second check below
        // would also find an HV panel placed outside the side bar.
        QStringList panels;
        for (BaseSidebarWidget* panel : m_window->findChildren<BaseSidebarWidget*>())
            panels << panel->title();
        QVERIFY(panels.contains(QStringLiteral("PD One")));
        QVERIFY(!panels.contains(QStringLiteral("HV One")));
        PhaseSelectionWidget* selection = m_screen->phaseSelection(m_pd.uuid);
        QVERIFY(selection);
        for (ComboBox* row : selection->findChildren<ComboBox*>())
            QCOMPARE(row->currentData().toInt(), 0);
    }

    void partsAskedForInTheOpeningEventAreMadeAtOnce()
    {
        // Reopened on a mapping that differs from the one the screen sets up.
        m_window->showMainForm();
        // The screen opened by init() must be gone first, otherwise the questions below could be
        // answered by one that is already built.
        QTRY_VERIFY(!m_screen);
        QHash<int, int> other;
        // The value is the key plus one: an input with key 0 maps to 1. With keys from 0 upwards
        // no value is 0, so the zeros checked at the end must come from the screen.
        for (int physical : m_pd.managed->phaseNames().keys())
            other.insert(physical, physical + 1);
        m_pd.managed->setPhaseMapping(other);
        // Created after the mapping is set, so the change made by the test itself isn't counted.
        QSignalSpy deviceSpy(m_pd.managed, &ManagedDevice::phaseMappingChanged);

        // No pass of the event loop between the opening and the questions.
        m_window->showSensitivityCheck();
        m_screen = qobject_cast<SensitivityCheck::Sensitivity*>(m_window->currentScreen());
        QVERIFY(m_screen);
        // Has to be asked before modeWidget(), because that call builds the parts on demand. The
        // check after it shows that the same call has changed the state.
        QVERIFY(!m_screen->isBuilt());
        SensitivityCheck::ModeWidget* mode = m_screen->modeWidget();
        QVERIFY(mode);
        QVERIFY(m_screen->isBuilt());
        QVERIFY(m_screen->tdrPlot());
        double level = -1.0;
        for (const auto& entry :
             GlobalConfiguration::instance()->defaultSensitivityCheckParameters())
            if (entry.first == 37)
                level = entry.second.toDouble();
        // levelOf() and the search above both give -1.0 when nothing is found. Without this check
        // two missing levels would compare as equal.
        QVERIFY(level > 0.0);
        QCOMPARE(float(mode->sensitivityLevel()), float(level));
        QCOMPARE(float(levelOf(controller()->currentMeasurement())), float(level));
        QVERIFY(!mode->filterButton()->isEnabled());
        // Every input's first choice reaches the device in one mapping, not one per input.
        QCOMPARE(deviceSpy.count(), 1);
        // Iterating over a QHash yields its values, so the loop below checks the logical phases
        // and not the physical inputs.
        const QHash<int, int> mapping = m_pd.managed->phaseMapping();
        QCOMPARE(mapping.keys().size(), other.size());
        for (int logical : mapping)
            QCOMPARE(logical, 0);
    }

    // The button compares the present settings with those last filtered. Starting from a gain of
    // 10, for example, 15 enables it, filtering at 15 disables it, 10 enables it again and 15
    // disables it once more.
    void filterButtonFollowsTheFingerprintAndNeverWhileMeasuring()
    {
        SensitivityCheck::ModeWidget* mode = m_screen->modeWidget();
        PushButton* filter = mode->filterButton();
        QTest::mouseClick(mode->filterSettingsButton(), Qt::LeftButton);
        // Wrapper 1 is the denoiser and its third spin box the gain. The indices depend on the
        // order in which the editors create their fields.
        auto* gain =
            mode->filterContainer()->wrappers().at(1)->fields()->findChildren<DoubleSpinBox*>().at(
                2);
        const double original = gain->value();
        // The first change differs from the empty fingerprint of no filtering yet.
        gain->setValue(original + 5);
        QVERIFY(filter->isEnabled());
        QTest::mouseClick(filter, Qt::LeftButton);
        QVERIFY(!filter->isEnabled());
        gain->setValue(original);
        QVERIFY(filter->isEnabled());
        // Back to the values last filtered with: nothing to do.
        gain->setValue(original + 5);
        QVERIFY(!filter->isEnabled());

        CalibrationControlWidget* control = m_screen->controlWidget();
        // New data makes the button usable again although the settings still match the last
        // filtering.
        control->dataChanged();
        QVERIFY(filter->isEnabled());
        control->setIsMeasuring(true);
        QVERIFY(!filter->isEnabled());
        // This setting differs from the one last filtered with, which would enable the button at
        // rest. While measuring it has to stay disabled, and the end of the measurement brings it
        // back.
        gain->setValue(original);
        QVERIFY(!filter->isEnabled());
        control->setIsMeasuring(false);
        QVERIFY(filter->isEnabled());
    }

    void saveStoresTheCheckAndOpensANewOneWithThePanelsValues()
    {
        SensitivityCheck::ModeWidget* mode = m_screen->modeWidget();
        // Any index will do whose level differs from the configured default; the check near the
        // end makes sure of that.
        mode->levelCombo()->setCurrentIndex(6);
        // Saving replaces the current measurement. The QPointer turns null if the old object is
        // destroyed, so the later lookup in the task can't use a dangling pointer.
        QPointer<Measurement> current = controller()->currentMeasurement();
        CalibrationControlWidget* control = m_screen->controlWidget();
        control->setEnabled(true);
        // The save button must be enabled before the click, since a disabled widget ignores the
        // mouse.
        control->dataChanged();
        QSignalSpy saved(controller(), &TaskController::currentMeasurementSaved);
        QTest::mouseClick(control->ui().saveButton, Qt::LeftButton);
        Measurement* fresh = controller()->currentMeasurement();
        QVERIFY(fresh);
        QVERIFY(fresh != current.data());
        QCOMPARE(fresh->semantic(), 10);
        // The signal may come during the click or later. wait() reacts to new emissions alone, so
        // the count is looked at first.
        QVERIFY(saved.count() == 1 || saved.wait(10000));
        QCOMPARE(saved.at(0).at(0).toInt(), 10);
        QTRY_VERIFY(!control->ui().saveButton->isEnabled());
        QCOMPARE(mode->levelCombo()->currentIndex(), 6);
        QCOMPARE(m_task->measurementsOfSemantic(10).contains(current.data()), true);
        // The next check carries the level the panel shows, not the configured default.
        const double level = mode->sensitivityLevel();
        QVERIFY(level != defaultLevel());
        // The level may reach the new measurement after the click has returned, so the comparison
        // is retried.
        QTRY_COMPARE(float(levelOf(fresh)), float(level));
    }

    void saveWithoutAPdEventChannelKeepsTheCheckCurrentAndUnsaved()
    {
        QPointer<Measurement> current = controller()->currentMeasurement();
        QVERIFY(current);
        for (AbstractChannel* channel : current->data()->findChannels(3, 10001, -1))
            current->data()->removeChannel(channel->key());
        // Confirms the precondition: with a channel left over, the click would test an ordinary
        // save.
        QVERIFY(current->data()->findChannels(3, 10001, -1).isEmpty());
        CalibrationControlWidget* control = m_screen->controlWidget();
        control->setEnabled(true);
        control->dataChanged();
        const int messages = Messenger::instance()->messageCount();
        QSignalSpy saved(controller(), &TaskController::currentMeasurementSaved);
        QTest::mouseClick(control->ui().saveButton, Qt::LeftButton);
        QCOMPARE(controller()->currentMeasurement(), current.data());
        // The check still counts as unsaved, so the operator can try again.
        QVERIFY(control->ui().saveButton->isEnabled());
        // Only a log entry: the operator gets no notification for it.
        QCOMPARE(Messenger::instance()->messageCount(), messages);
        // A pass takes the full 300 ms, because a late save can be ruled out only by waiting for
        // it.
        QVERIFY(!saved.wait(300));
    }

    void overflowIsReported()
    {
        Measurement* current = controller()->currentMeasurement();
        QVERIFY(current);
        // Called by name through the meta-object system, so a renamed method shows up when the
        // test runs and not when it is compiled. The direct connection runs it before the next
        // line.
        QMetaObject::invokeMethod(m_screen, "startSensitivityCheck", Qt::DirectConnection);
        checkOverflowReportedOnce(current, m_pd.uuid,
                                  QStringLiteral("Overflow! Please adjust the Q range!"));
        // Ends the check started above, so that cleanup() doesn't leave the screen with it still
        // current.
        controller()->cancelCurrentMeasurement();
    }

    void leavingNeverAsks()
    {
        m_screen->controlWidget()->dataChanged();
        // Both helpers must exist before the click, because a modal dialog can keep the click from
        // returning. One stands ready for a question that must not come, the other for the
        // calibrator prompt that must.
        ModalAnswer question(QStringLiteral("Yes"), 300);
        ModalAnswer prompt(QStringLiteral("OK"));
        QTest::mouseClick(m_window->findChild<PushButton*>(QStringLiteral("exitButton")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(prompt.answered(), 10000);
        QCOMPARE(prompt.dialogTitle(), QStringLiteral("Disconnect calibrator"));
        QTRY_VERIFY(!m_screen);
        // Lets the first helper finish waiting before its answer is read; asked earlier, a
        // question that opens late would be missed.
        QTRY_VERIFY(!question.isWaiting());
        QVERIFY(!question.answered());
    }

private:
    GuiTest::FakeDevice m_pd;
    GuiTest::FakeDevice m_hv;
    Task* m_task = nullptr;
    MainWindow* m_window = nullptr;
    // The window decides when the screen dies. The QPointer notices this, and the tests use it to
    // see that the screen is gone.
    QPointer<SensitivityCheck::Sensitivity> m_screen;
};

CORVANE_GUI_TEST_MAIN(TestSensitivity)
#include "tst_sensitivity.moc"

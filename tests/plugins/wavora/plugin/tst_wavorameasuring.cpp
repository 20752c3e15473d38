// The VLF source on the measuring screen, driven through its widgets: the built plugin's device
// at the source peer beside a PD device at the PD peer, the source's control panel in the side
// bar offering the modes the source reports, a mode and a voltage chosen in the panel, a test
// started and stopped with the screen's start button and shown by the panel's voltage bar, a
// safety circuit that opens during a test told to the operator in the window, a test routine of
// two voltage steps started from the screen, and the panel's expert dialog.

#include "../../../ui/measurement/calibratorpeer.h"

#include "guifixtures.h"
#include "guitestenvironment.h"
#include "peerprocess.h"
#include "programidentity.h"

#include "cables/cable.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/measurementmanager.h"
#include "devices/measurementtestroutine.h"
#include "devices/operationmodeinfo.h"
#include "devices/taskcontroller.h"
#include "devices/testroutine.h"
#include "ui/kit/basesidebarwidget.h"
#include "ui/kit/combobox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/notificationcontainer.h"
#include "ui/kit/notificationwidget.h"
#include "ui/mainwindow.h"
#include "ui/measurement/measurementcontrolwidget.h"
#include "ui/measurement/measuring.h"
#include "viewmodels/measuringviewmodel.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// The main window holds Qt Quick parts; offscreen they need the software renderer.
const bool SoftwareQuick = qputenv("QT_QUICK_BACKEND", "software");

constexpr int Timeout = 30000;
const QUuid WavoraPlugin(QStringLiteral("F409842C-CA0F-4E5F-BDEF-0D21DEC4CBAF"));
const QString SourceName = QStringLiteral("VLF South");
// The cable's operating voltage: the routine's steps are multiples of it.
constexpr double Uo = 20000.0;
// The source's swing of its measured voltage, one period of the test voltage.
constexpr double SwingPeriodS = 2.0;

// The source's parameters: operation mode, nominal voltage.
constexpr int ModeParameter = 1000;
constexpr int NominalVoltageParameter = 1006;

// Source commands.
constexpr int StartTest = 0x0104;
constexpr int StopTest = 0x0105;
constexpr int TestSetUp = 0x0300;
constexpr int ModifyVoltage = 0x030A;

// The mode codes of the test set-up.
constexpr int SineCode = 0;
// Source states: waiting for the confirmation of the test voltage, test running.
constexpr int WaitForConfirmation = 7;
constexpr int Running = 8;

TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

MeasurementManager* manager()
{
    return CoreContext::instance()->measurementManager();
}

// One frame the source received: its command, payload and the source's state number then.
struct SourceFrame
{
    int command;
    QByteArray data;
    int state;
};

QList<SourceFrame> sourceFrames(const PeerProcess& peer)
{
    QList<SourceFrame> frames;
    for (const QJsonObject& line : peer.records()) {
        if (line.contains(QStringLiteral("cmd")))
            frames.append(
                {line.value(QStringLiteral("cmd")).toInt(),
                 QByteArray::fromHex(line.value(QStringLiteral("data")).toString().toLatin1()),
                 line.value(QStringLiteral("state")).toInt() & 0x3FFF});
    }
    return frames;
}

int count(const PeerProcess& peer, int command)
{
    int n = 0;
    for (const SourceFrame& frame : sourceFrames(peer))
        n += frame.command == command;
    return n;
}

quint32 u32(const QByteArray& data, int at)
{
    if (data.size() < at + 4)
        return 0;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData() + at);
    return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 |
           quint32(bytes[3]) << 24;
}

// The voltages the source was told to test at, in kV, from the frame index on: the set-ups
// that confirm the voltage while the source waits for confirmation (voltage in mV at offset 0)
// and the voltage changes of a running test (mV at offset 0).
QList<double> testKilovolts(const PeerProcess& peer, int from)
{
    QList<double> volts;
    const QList<SourceFrame> frames = sourceFrames(peer);
    for (int i = from; i < frames.size(); ++i) {
        const SourceFrame& frame = frames.at(i);
        if ((frame.command == TestSetUp && frame.data.size() == 13 &&
             frame.state == WaitForConfirmation) ||
            (frame.command == ModifyVoltage && frame.data.size() == 4 && frame.state == Running))
            volts.append(qint32(u32(frame.data, 0)) / 1e6);
    }
    return volts;
}

// The set-ups and voltage changes from the frame index on, as "0300@7:20 kV".
QString voltageFrames(const PeerProcess& peer, int from)
{
    QStringList texts;
    const QList<SourceFrame> frames = sourceFrames(peer);
    for (int i = from; i < frames.size(); ++i) {
        const SourceFrame& frame = frames.at(i);
        if (frame.command == TestSetUp || frame.command == ModifyVoltage)
            texts << QStringLiteral("%1@%2:%3 kV")
                         .arg(frame.command, 4, 16, QLatin1Char('0'))
                         .arg(frame.state)
                         .arg(qint32(u32(frame.data, 0)) / 1e6);
    }
    return texts.join(QStringLiteral(", "));
}

// Answers every modal dialog that shows while it lives and whose title it knows with the
// button of that text; keeps the titles in the order they showed.
class DialogAnswers : public QObject
{
public:
    explicit DialogAnswers(const QHash<QString, QString>& answers)
        : m_answers(answers)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog == m_last)
                return;
            QString title = dialog->windowTitle();
            if (!m_answers.contains(title))
                title = dialog->objectName();
            const QString answer = m_answers.value(title);
            if (answer.isEmpty())
                return;
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
                if (button->isVisible() && button->isEnabled() &&
                    button->text().remove(QLatin1Char('&')) == answer) {
                    m_last = dialog;
                    m_titles << title;
                    button->click();
                    return;
                }
            }
        });
        m_timer.start(20);
    }

    QStringList titles() const { return m_titles; }

private:
    QHash<QString, QString> m_answers;
    QTimer m_timer;
    QPointer<QDialog> m_last;
    QStringList m_titles;
};

// Every notification the main window pops up while the object lives, as "title|text", in the
// order they showed; read as often as the event loop comes by, since they fade out again. Those
// still showing from before are not its.
class NotificationLog : public QObject
{
public:
    explicit NotificationLog(MainWindow* window)
    {
        for (NotificationWidget* widget : window->notificationContainer()->notifications())
            m_seen.append(widget);
        connect(&m_timer, &QTimer::timeout, this, [this, window] {
            for (NotificationWidget* widget : window->notificationContainer()->notifications()) {
                auto* title = widget->findChild<QLabel*>(QStringLiteral("titleLabel"));
                auto* text = widget->findChild<QLabel*>(QStringLiteral("textLabel"));
                if (!title || !text || m_seen.contains(widget))
                    continue;
                m_seen.append(widget);
                m_shown << title->text() + QLatin1Char('|') + text->text();
            }
        });
        m_timer.start(5);
    }

    QStringList shown() const { return m_shown; }

private:
    QTimer m_timer;
    QList<QPointer<NotificationWidget>> m_seen;
    QStringList m_shown;
};

} // namespace

class TestWavoraMeasuring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void thePanelOffersTheSourcesModes();
    void aModeAndAVoltageChosenInThePanelReachTheSource();
    void startRunsTheTestAndHvOnShowsTheVoltageBar();
    void aSafetyTripEndsTheRunAndIsToldOnce();
    void aRoutineOfTwoStepsDrivesTheSourceThroughBoth();
    void theCrownButtonOpensTheExpertDialog();

private:
    BaseSidebarWidget* sourcePanel() const;
    QWidget* controlPanel() const;
    template <typename T> T* panelChild(const char* name) const
    {
        QWidget* panel = controlPanel();
        return panel ? panel->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    QAbstractButton* screenButton(const char* name) const
    {
        return m_measuring->controlWidget()->findChild<QAbstractButton*>(QLatin1String(name));
    }
    // Empty when the mode was chosen, else what went wrong.
    QString chooseMode(OperationMode mode);
    bool stepKilovoltsPeak(double kilovolts);

    std::unique_ptr<DevicePeer> m_pdPeer;
    std::unique_ptr<PeerProcess> m_sourcePeer;
    CalibratorPeer::PeerDevice m_pd;
    QPointer<ManagedDevice> m_hv;
    MainWindow* m_window = nullptr;
    QPointer<Measuring> m_measuring;
};

void TestWavoraMeasuring::initTestCase()
{
    QVERIFY2(!GuiTest::programPluginFile(QStringLiteral("wavora")).isEmpty(),
             "the wavora plugin is not built");
    GlobalConfiguration* config = GlobalConfiguration::instance();
    config->setShowTutorial(false);
    // One stored routine for the VLF sine: Uo for one period, then 1.5 Uo for one period.
    config->setTestRoutinesEnabled(true);
    TestRoutine routine(QStringLiteral("Two steps"),
                        {TestRoutineStep(1.0, 1, 1, 1), TestRoutineStep(1.5, 1, 1, 1)});
    QVERIFY(QDir().mkpath(TestRoutine::routineDirectory().absolutePath()));
    QVERIFY(routine.save(TestRoutine::routineDirectory().absoluteFilePath(
        QStringLiteral("two.") + TestRoutine::fileSuffix())));
    config->setTestRoutine(routine);

    m_pdPeer = std::make_unique<DevicePeer>(CalibratorPeer::scenario(250.0, 1.6e8, 3000), 300);
    QVERIFY(m_pdPeer->start());
    m_pd = CalibratorPeer::addDevice(m_pdPeer->address(), QStringLiteral("PD"));
    QVERIFY(m_pd.managed);
    m_sourcePeer = std::make_unique<PeerProcess>(
        QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/wavora/wavora_peer.py"),
        QJsonObject{{QStringLiteral("step_ms"), 50},
                    {QStringLiteral("swing_period_s"), SwingPeriodS}},
        300);
    QVERIFY(m_sourcePeer->start());
    DeviceManager* devices = CoreContext::instance()->deviceManager();
    const ManagedDeviceUuid hvUuid(QUuid::createUuid());
    devices->saveDeviceSettings(hvUuid,
                                {{QStringLiteral("ConnectionString"), m_sourcePeer->address()}});
    devices->createManagedDevice(WavoraPlugin, hvUuid, SourceName);
    m_hv = devices->managedDevice(hvUuid);
    QVERIFY(m_hv);

    GuiTest::CableSpec spec;
    spec.operationVoltage = Uo;
    Cable* cable = GuiTest::buildCable(spec);
    QVERIFY(cable);
    Task* task = GuiTest::buildTask({cable->id(), {m_pd.uuid, hvUuid}, true});
    QVERIFY(task);
    // A saved calibration opens the task for measuring.
    GuiTest::MeasurementSpec calibration;
    calibration.semantic = 2;
    calibration.device = m_pd.uuid;
    calibration.charge = {{0.0, {1e-12f, 2e-12f, 1e-12f}}};
    calibration.pdCalibrationFactor = 1e-9;
    QVERIFY(GuiTest::buildMeasurement(task, calibration).saved);

    m_window = new MainWindow;
    m_window->resize(1280, 800);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->changeForm(4);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<Measuring*>(), Timeout);
    m_measuring = m_window->findChild<Measuring*>();
    QTRY_VERIFY_WITH_TIMEOUT(m_pd.managed->testState(ManagedDevice::Opened), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(m_hv->testState(ManagedDevice::Opened), Timeout);
}

void TestWavoraMeasuring::cleanupTestCase()
{
    delete m_window;
    controller()->setMode(TaskController::Main);
    m_sourcePeer.reset();
    m_pdPeer.reset();
}

BaseSidebarWidget* TestWavoraMeasuring::sourcePanel() const
{
    for (BaseSidebarWidget* panel : m_window->findChildren<BaseSidebarWidget*>()) {
        if (panel->title() == SourceName)
            return panel;
    }
    return nullptr;
}

QWidget* TestWavoraMeasuring::controlPanel() const
{
    BaseSidebarWidget* panel = sourcePanel();
    return panel ? panel->findChild<QWidget*>(QStringLiteral("ControlWidget")) : nullptr;
}

// Opens the panel's mode list and clicks the mode's entry, as the operator does.
QString TestWavoraMeasuring::chooseMode(OperationMode mode)
{
    auto* combo = panelChild<ComboBox>("operationModeCombo");
    if (!combo)
        return QStringLiteral("no mode list");
    if (!QTest::qWaitFor([combo] { return combo->isEnabled(); }, Timeout))
        return QStringLiteral("the mode list stays disabled");
    int index = -1;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).value<OperationModeInfo>().operationMode() == mode)
            index = i;
    }
    if (index < 0)
        return QStringLiteral("mode %1 is not offered").arg(mode);
    // The operator steps through the list with the arrow keys.
    combo->setFocus();
    for (int step = 0; step < combo->count() && combo->currentIndex() != index; ++step)
        QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    if (!QTest::qWaitFor(
            [this, combo, index, mode] {
                return combo->currentIndex() == index &&
                       m_hv->parameterValue(ModeParameter).toInt() == mode;
            },
            Timeout))
        return QStringLiteral("entry %1 is chosen, not %2, and the source runs mode %3")
            .arg(combo->currentIndex())
            .arg(index)
            .arg(m_hv->parameterValue(ModeParameter).toInt());
    return QString();
}

// Switches the panel's voltage to kV peak and steps its voltage box with the arrow keys to the
// value.
bool TestWavoraMeasuring::stepKilovoltsPeak(double kilovolts)
{
    auto* peak = panelChild<QAbstractButton>("kVPeakRadio");
    auto* box = panelChild<DoubleSpinBox>("voltageSpinBox");
    if (!peak || !box || !box->isEnabled())
        return false;
    QTest::mouseClick(peak, Qt::LeftButton);
    box->setFocus();
    for (int step = 0; step < 200 && qAbs(box->value() - kilovolts) > 1e-6; ++step) {
        const double before = box->value();
        QTest::keyClick(box, box->value() < kilovolts ? Qt::Key_Up : Qt::Key_Down);
        // Each step is confirmed by the source before the next.
        if (!QTest::qWaitFor([box, before] { return box->value() != before; }, Timeout))
            return false;
    }
    return qAbs(box->value() - kilovolts) <= 1e-6;
}

void TestWavoraMeasuring::thePanelOffersTheSourcesModes()
{
    BaseSidebarWidget* panel = sourcePanel();
    QVERIFY2(panel, "no panel of the source in the side bar");
    QWidget* sidebar = m_window->findChild<QWidget*>(QStringLiteral("sidebarWidget"));
    QVERIFY(sidebar && sidebar->isAncestorOf(panel));
    QVERIFY(controlPanel() && controlPanel()->isVisible());
    // The source reports sine and cosine-rectangular tests (its default mode flags) and no
    // booster: without it the panel offers the sine tests alone, ramp and withstand.
    auto* combo = panelChild<ComboBox>("operationModeCombo");
    QVERIFY(combo);
    QTRY_VERIFY_WITH_TIMEOUT(combo->count() > 0, Timeout);
    QSet<int> modes;
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i) {
        modes.insert(combo->itemData(i).value<OperationModeInfo>().operationMode());
        shown << combo->itemText(i);
        QVERIFY2(!combo->itemText(i).isEmpty(), qPrintable(QString::number(i)));
    }
    QVERIFY2(modes == (QSet<int>{OperationModeSinus, OperationModeSinusTest}),
             qPrintable(shown.join(QStringLiteral(", "))));
}

void TestWavoraMeasuring::aModeAndAVoltageChosenInThePanelReachTheSource()
{
    // The screen opens on the disturbance level, which needs no HV: the measurement page gives
    // the source its test modes back.
    QAbstractButton* page = screenButton("measurementButton");
    QVERIFY(page);
    QTest::mouseClick(page, Qt::LeftButton);
    const QString chosen = chooseMode(OperationModeSinusTest);
    QVERIFY2(chosen.isEmpty(), qPrintable(chosen));
    QTRY_COMPARE_WITH_TIMEOUT(m_hv->parameterValue(ModeParameter).toInt(),
                              int(OperationModeSinusTest), Timeout);
    QVERIFY(stepKilovoltsPeak(12.0));
    QTRY_COMPARE_WITH_TIMEOUT(m_hv->parameterValue(NominalVoltageParameter).toDouble(), 12000.0,
                              Timeout);
    // The measuring screen follows the source's mode.
    QTRY_COMPARE_WITH_TIMEOUT(m_measuring->viewModel()->operationMode(),
                              int(OperationModeSinusTest), Timeout);
}

void TestWavoraMeasuring::startRunsTheTestAndHvOnShowsTheVoltageBar()
{
    QAbstractButton* start = screenButton("startButton");
    QVERIFY(start);
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled() && m_measuring->viewModel()->isStartable(),
                             Timeout);
    const int frames = sourceFrames(*m_sourcePeer).size();
    QTest::mouseClick(start, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(count(*m_sourcePeer, StartTest) == 1, Timeout);
    // The set-up of a sine withstand test at the voltage typed.
    const QList<SourceFrame> sent = sourceFrames(*m_sourcePeer).mid(frames);
    const auto setUp = std::find_if(sent.cbegin(), sent.cend(),
                                    [](const SourceFrame& f) { return f.command == TestSetUp; });
    QVERIFY(setUp != sent.cend());
    QCOMPARE(u32(setUp->data, 0), quint32(12000000));
    QCOMPARE(int(quint8(setUp->data.at(10))), SineCode);

    // HV on: the panel turns to its voltage bar, which reads the source's voltage in kV.
    auto* bar = panelChild<QProgressBar>("hvChargeProgressBar");
    QVERIFY(bar);
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), Timeout);
    QCOMPARE(bar->maximum(), 12000);
    QTRY_VERIFY2_WITH_TIMEOUT(bar->value() >= 0.95 * bar->maximum() &&
                                  bar->text().endsWith(QLatin1String(" kV")),
                              qPrintable(bar->text()), Timeout);
    bool ok = false;
    const double shown = QLocale().toDouble(bar->text().section(QLatin1Char(' '), 0, 0), &ok);
    // The voltage swings about zero; the bar shows its size.
    QVERIFY2(ok && qAbs(shown) > 11.0 && qAbs(shown) <= 12.1, qPrintable(bar->text()));
    QVERIFY(manager()->state().isRunning());

    // The start button stops it; the source is told to stop and the bar goes.
    QCOMPARE(start->text(), QStringLiteral("Stop"));
    const int stops = count(*m_sourcePeer, StopTest);
    QTest::mouseClick(start, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(count(*m_sourcePeer, StopTest) > stops, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!manager()->state().isRunning(), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isVisible(), Timeout);
    // The source has ended its test: the panel takes a new mode again.
    QTRY_VERIFY_WITH_TIMEOUT(!m_hv->testState(ManagedDevice::Started), Timeout);
}

void TestWavoraMeasuring::aSafetyTripEndsTheRunAndIsToldOnce()
{
    QAbstractButton* start = screenButton("startButton");
    QVERIFY(start);
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled() && m_measuring->viewModel()->isStartable(),
                             Timeout);
    // The test before is not saved: the screen asks whether to start a new one.
    DialogAnswers answers({{QStringLiteral("Start New Measurement?"), QStringLiteral("Yes")}});
    QTest::mouseClick(start, Qt::LeftButton);
    auto* bar = panelChild<QProgressBar>("hvChargeProgressBar");
    QVERIFY(bar);
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible() && manager()->state().isRunning(), Timeout);

    // The emergency switch opens at the source while its high voltage is on; it is closed again
    // however this ends, so that the tests after this one can start their source.
    NotificationLog notes(m_window);
    const int stops = count(*m_sourcePeer, StopTest);
    QVERIFY(m_sourcePeer->control(QStringLiteral("safety 0001c2c3c4c5c6c7")));
    auto closeAgain =
        qScopeGuard([this] { m_sourcePeer->control(QStringLiteral("safety c0c1c2c3c4c5c6c7")); });
    QTRY_VERIFY_WITH_TIMEOUT(count(*m_sourcePeer, StopTest) > stops, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!manager()->state().isRunning(), Timeout);
    const QString cause =
        SourceName + QStringLiteral("|Test stopped, safety circuit open: Safety circuit "
                                    "interrupted via emergency button or HV off button. High "
                                    "voltage switched off.");
    const QString fault = QStringLiteral(
        "Warning|The measurement ended by a fault. What was recorded up to then is kept.");
    QTRY_VERIFY2_WITH_TIMEOUT(notes.shown().contains(cause) && notes.shown().contains(fault),
                              qPrintable(notes.shown().join(QStringLiteral(" / "))), Timeout);
    // Until the source has ended its test and said what it says of a stop.
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isVisible() && !m_hv->testState(ManagedDevice::Started),
                             Timeout);
    const int polls = count(*m_sourcePeer, 0x0301);
    QTRY_VERIFY_WITH_TIMEOUT(count(*m_sourcePeer, 0x0301) >= polls + 4, Timeout);
    QCOMPARE(notes.shown().count(cause), 1);
    QCOMPARE(notes.shown().count(fault), 1);
    QVERIFY2(notes.shown().filter(QStringLiteral("Test cancelled by operator.")).isEmpty(),
             qPrintable(notes.shown().join(QStringLiteral(" / "))));
    QVERIFY(m_measuring->viewModel()->hasUnsavedMeasurement());

    // Closed again, the circuit lets the next test start.
    closeAgain.dismiss();
    QVERIFY(m_sourcePeer->control(QStringLiteral("safety c0c1c2c3c4c5c6c7")));
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled() && m_measuring->viewModel()->isStartable(),
                             Timeout);
}

void TestWavoraMeasuring::aRoutineOfTwoStepsDrivesTheSourceThroughBoth()
{
    // The routine's steps count the periods of the VLF sine.
    const QString chosen = chooseMode(OperationModeSinus);
    QVERIFY2(chosen.isEmpty(), qPrintable(chosen));
    QTRY_COMPARE_WITH_TIMEOUT(m_hv->parameterValue(ModeParameter).toInt(), int(OperationModeSinus),
                              Timeout);
    QAbstractButton* routine = screenButton("startRoutineButton");
    QVERIFY(routine);
    QTRY_VERIFY_WITH_TIMEOUT(routine->isVisible() && routine->isEnabled(), Timeout);
    MeasuringViewModel* model = m_measuring->viewModel();
    const int frames = sourceFrames(*m_sourcePeer).size();
    const int starts = count(*m_sourcePeer, StartTest);
    // The routine question, the unsaved test before it, the threshold reminder of the sine
    // step and, at its end, the offer of a PDIV step, which the operator declines.
    DialogAnswers answers({{QStringLiteral("Start New Measurement?"), QStringLiteral("Yes")},
                           {QStringLiteral("RoutineSettingsSelectDialog"), QStringLiteral("Yes")},
                           {QStringLiteral("Adjust localization threshold!"), QStringLiteral("OK")},
                           {QStringLiteral("Next step of test routine"), QStringLiteral("No")},
                           {QStringLiteral("Routine has ended!"), QStringLiteral("Ok")}});
    QTest::mouseClick(routine, Qt::LeftButton);
    // First the disturbance level, in its own mode: the source stays off.
    QTRY_VERIFY2_WITH_TIMEOUT(model->routineState() == 1 && manager()->state().isRunning(),
                              qPrintable(QStringLiteral("routine state %1, answered: %2")
                                             .arg(model->routineState())
                                             .arg(answers.titles().join(QStringLiteral(", ")))),
                              Timeout);
    QCOMPARE(model->operationMode(), 4);
    QVERIFY(answers.titles().contains(QStringLiteral("RoutineSettingsSelectDialog")));
    // The screen shows the recording running before it ends.
    QTRY_VERIFY_WITH_TIMEOUT(model->isMeasuring(), Timeout);
    // The panel has taken the recording as running and the routine's start guard has passed:
    // an end within that guard (a start that failed at once) does not end the step, and on a
    // busy machine the stop below could come before the panel had even seen the start.
    auto* buttonsRow =
        m_measuring->controlWidget()->findChild<QWidget*>(QStringLiteral("stackWidgetButtonsRow"));
    QVERIFY(buttonsRow);
    QTRY_VERIFY_WITH_TIMEOUT(
        !buttonsRow->isEnabled() && !m_measuring->testRoutine()->isStartGuarded(), Timeout);
    // Nothing in the program ends a disturbance recording by itself; its end, as any normal
    // end of a recording, moves the routine on.
    manager()->stop();
    // Then the measurement step at the routine's voltages: the source's test starts at Uo and
    // is moved to 1.5 Uo once the first step's periods have passed.
    QTRY_VERIFY2_WITH_TIMEOUT(
        model->routineState() == 2,
        qPrintable(QStringLiteral("routine state %1").arg(model->routineState())), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(count(*m_sourcePeer, StartTest) > starts, Timeout);
    QTRY_VERIFY2_WITH_TIMEOUT(testKilovolts(*m_sourcePeer, frames).contains(30.0),
                              qPrintable(voltageFrames(*m_sourcePeer, frames)), 6 * Timeout);
    // Uo (20 kV) confirmed when the source asks for its test voltage, then 1.5 Uo once the
    // first step's periods have passed.
    QVERIFY2(testKilovolts(*m_sourcePeer, frames) == (QList<double>{20.0, 30.0}),
             qPrintable(voltageFrames(*m_sourcePeer, frames)));
    QVERIFY(answers.titles().contains(QStringLiteral("Adjust localization threshold!")));
    // After the last step's period the routine ends the source's test by itself.
    const int stops = count(*m_sourcePeer, StopTest);
    QTRY_VERIFY_WITH_TIMEOUT(count(*m_sourcePeer, StopTest) > stops, 2 * Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(answers.titles().contains(QStringLiteral("Next step of test routine")),
                             2 * Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(model->routineState(), 0, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!manager()->state().isRunning(), Timeout);
}

void TestWavoraMeasuring::theCrownButtonOpensTheExpertDialog()
{
    BaseSidebarWidget* panel = sourcePanel();
    QVERIFY(panel);
    auto* crown = panel->findChild<QAbstractButton*>(QStringLiteral("expertModeButton"));
    QVERIFY(crown && crown->isVisible());
    QVERIFY(panel->expertDialog() && !panel->expertDialog()->isVisible());
    QTest::mouseClick(crown, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(panel->expertDialog()->isVisible(), Timeout);
    panel->expertDialog()->close();
    QTRY_VERIFY_WITH_TIMEOUT(!panel->expertDialog()->isVisible(), Timeout);
}

int main(int argc, char* argv[])
{
    setUpProgramIdentity();
    GuiTest::Environment environment(argc, argv);
    QApplication app(environment.argc(), environment.argv());
    if (!environment.start({GuiTest::programPluginFile(QStringLiteral("corvane2")),
                            GuiTest::programPluginFile(QStringLiteral("wavora"))}))
        return 1;
    int result = 0;
    {
        TestWavoraMeasuring test;
        result = QTest::qExec(&test, argc, argv);
    }
    return environment.stop() ? result : 1;
}

#include "tst_wavorameasuring.moc"

// The VLF source (plugin wavora) against its peer. The measuring screen during a VLF sine
// withstand test, beside the PD device peer: the source's control panel in the side bar with HV
// on and its voltage bar, and the charge and voltage page drawing the test; the screen fits the
// window: no sideways scrolling, the side bar within 3/10, no text of the panel cut off. The
// source's debug page in the crown dialog of that panel, after a Prepare by hand before the
// measurement. The configuration page in develop mode on a stage, with the source's files.

#include "scenes.h"

#include "guifixtures.h"
#include "guitestenvironment.h"
#include "peerprocess.h"

#include "cables/cable.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/programmodes.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/measurementmanager.h"
#include "devices/operationmode.h"
#include "devices/operationmodeinfo.h"
#include "devices/taskcontroller.h"
#include "ui/kit/basesidebarwidget.h"
#include "ui/kit/combobox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/righttoolbutton.h"
#include "ui/measurement/measurementcontrolwidget.h"
#include "ui/measurement/measuring.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTime>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int Timeout = 20000;
const QUuid WavoraPlugin(QStringLiteral("F409842C-CA0F-4E5F-BDEF-0D21DEC4CBAF"));
const QString SourceName = QStringLiteral("VLF South");
// The source's parameters of its operation mode and nominal voltage.
constexpr int ModeParameter = 1000;
constexpr int NominalVoltageParameter = 1006;
// The source runs at the peak voltage of the PD peer's test-voltage sine, whose rms value the
// top bar shows in a sine mode.
constexpr double PeakVoltage = LiveTestVoltage;

BaseSidebarWidget* sourcePanel(SceneContext& context)
{
    return sidebarPanel(context, SourceName);
}

QWidget* controlPanel(SceneContext& context)
{
    BaseSidebarWidget* panel = sourcePanel(context);
    return panel ? panel->findChild<QWidget*>(QStringLiteral("ControlWidget")) : nullptr;
}

// The files the source's peer holds: two on one day, one on the next, of 3000, 10 and 2500
// bytes.
const QJsonArray sourceFiles{
    QJsonObject{
        {"folder", "2024-03-04"}, {"name", "test1.csv"}, {"time", 1709553600}, {"size", 3000}},
    QJsonObject{
        {"folder", "2024-03-04"}, {"name", "test2.csv"}, {"time", 1709557200}, {"size", 10}},
    QJsonObject{
        {"folder", "2024-03-05"}, {"name", "report.bin"}, {"time", 1709640000}, {"size", 2500}}};

// The protocol's test set-up and get-state commands.
constexpr int TestSetUpCommand = 0x0300;
constexpr int GetStateCommand = 0x0301;
constexpr int StartTestCommand = 0x0104;

// The peer of the scene's source, which records what the source received.
PeerProcess* sourcePeer = nullptr;

ManagedDevice* makeSource(SceneContext& context, QString* error)
{
    sourcePeer = nullptr;
    if (GuiTest::programPluginFile(QStringLiteral("wavora")).isEmpty()) {
        *error = QStringLiteral("the wavora plugin is not built");
        return nullptr;
    }
    auto peer = std::make_shared<PeerProcess>(
        QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/wavora/wavora_peer.py"),
        QJsonObject{{QStringLiteral("step_ms"), 50}, {QStringLiteral("files"), sourceFiles}}, 300);
    if (!peer->start()) {
        *error = QStringLiteral("the VLF source peer did not start");
        return nullptr;
    }
    context.keep(peer);
    sourcePeer = peer.get();
    DeviceManager* devices = CoreContext::instance()->deviceManager();
    const ManagedDeviceUuid uuid(QUuid::createUuid());
    devices->saveDeviceSettings(uuid, {{QStringLiteral("ConnectionString"), peer->address()}});
    devices->createManagedDevice(WavoraPlugin, uuid, SourceName);
    devices->refreshManagedDeviceSettings();
    ManagedDevice* source = devices->managedDevice(uuid);
    if (!source)
        *error = QStringLiteral("the wavora plugin made no device");
    return source;
}

// How many frames of the command the source's peer received.
int receivedCount(int command)
{
    int count = 0;
    if (sourcePeer) {
        for (const QJsonObject& line : sourcePeer->records())
            count += line.value(QStringLiteral("cmd")).toInt(-1) == command;
    }
    return count;
}

// What the source received, in order, each command with the state number it came in: the
// trail a failed scene names.
QString receivedTrail()
{
    QStringList trail;
    if (sourcePeer) {
        for (const QJsonObject& line : sourcePeer->records()) {
            const int command = line.value(QStringLiteral("cmd")).toInt(-1);
            const int state = line.value(QStringLiteral("state")).toInt() & 0x3FFF;
            if (command != GetStateCommand)
                trail << QStringLiteral("%1@%2").arg(command, 4, 16, QLatin1Char('0')).arg(state);
        }
    }
    return trail.join(QLatin1Char(' '));
}

// The operator's choices in the source's panel: the VLF sine withstand test at the measurement's
// test voltage, typed into the panel's voltage box in kV peak.
bool setUpSource(SceneContext& context, ManagedDevice* source, QString* error)
{
    CoreContext::instance()->measurementManager()->setOperationMode(OperationModeSinusTest);
    if (!SceneContext::waitFor(
            [source] {
                return source->parameterValue(ModeParameter).toInt() == OperationModeSinusTest;
            },
            Timeout)) {
        *error = QStringLiteral("the source did not take the VLF sine withstand test");
        return false;
    }
    QWidget* panel = controlPanel(context);
    auto* voltage =
        panel ? panel->findChild<DoubleSpinBox*>(QStringLiteral("voltageSpinBox")) : nullptr;
    if (!voltage) {
        *error = QStringLiteral("the source's panel has no voltage box");
        return false;
    }
    // In kV peak, not in multiples of the cable's Uo.
    auto* peak = panel->findChild<QAbstractButton*>(QStringLiteral("kVPeakRadio"));
    if (!peak) {
        *error = QStringLiteral("the source's panel offers no kV peak");
        return false;
    }
    QTest::mouseClick(peak, Qt::LeftButton);
    voltage->setValue(PeakVoltage / 1000.0);
    if (!SceneContext::waitFor(
            [source] {
                return qAbs(source->parameterValue(NominalVoltageParameter).toDouble() -
                            PeakVoltage) <= 100.0;
            },
            Timeout)) {
        *error = QStringLiteral("the source's nominal voltage is %1 V, not the %2 V typed")
                     .arg(source->parameterValue(NominalVoltageParameter).toDouble())
                     .arg(PeakVoltage);
        return false;
    }
    return true;
}

bool prepareWavora(SceneContext& context, QString* error)
{
    LiveOptions options = pulsePairOptions(context);
    options.operationMode = OperationModeSinusTest;
    options.testVoltage = LiveTestVoltage / std::sqrt(2.0);
    options.makeHvSource = makeSource;
    options.prepareHvSource = [&context](ManagedDevice* source, QString* fault) {
        return setUpSource(context, source, fault);
    };
    if (!prepareLiveMeasurementWith(context, error, options))
        return false;
    auto* screen = qobject_cast<Measuring*>(context.mainWindow()->currentScreen());
    QWidget* panel = controlPanel(context);
    auto* bar =
        panel ? panel->findChild<QProgressBar*>(QStringLiteral("hvChargeProgressBar")) : nullptr;
    if (!screen || !bar) {
        *error = QStringLiteral("the measuring screen shows no source panel with its bar");
        return false;
    }
    // HV on: the panel turns to its bar, which climbs to the test voltage.
    if (!SceneContext::waitFor(
            [bar] { return bar->isVisible() && bar->value() >= 0.9 * bar->maximum(); }, Timeout)) {
        *error = QStringLiteral("the voltage bar stands at %1 of %2 (%3)")
                     .arg(bar->value())
                     .arg(bar->maximum())
                     .arg(bar->isVisible() ? "shown" : "hidden");
        return false;
    }
    auto* button = screen->ui().toolbarButtonGroup->button(Measuring::ChargeVoltagePage);
    QTest::mouseClick(button, Qt::LeftButton);
    QWidget* page = screen->ui().stackedWidget->widget(Measuring::ChargeVoltagePage);
    if (!SceneContext::waitFor(
            [page, screen] {
                return screen->currentPage() == Measuring::ChargeVoltagePage &&
                       checkCurvesInsideAxes(page, true).isEmpty();
            },
            Timeout)) {
        *error =
            QStringLiteral("the charge and voltage page: ") + checkCurvesInsideAxes(page, true);
        return false;
    }
    // The side bar shows the source's panel down to its bar, as the operator scrolls it.
    for (QWidget* up = bar->parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(bar, 0, 20);
            break;
        }
    }
    SceneContext::runEventsFor(300);
    return true;
}

QString checkWavora(const QImage& picture, SceneContext& context)
{
    QString fault = commonPictureCheck(picture);
    if (!fault.isEmpty())
        return fault;
    auto* screen = qobject_cast<Measuring*>(context.mainWindow()->currentScreen());
    if (!screen || screen->currentPage() != Measuring::ChargeVoltagePage)
        return QStringLiteral("the measuring screen is not on its charge and voltage page");
    auto* scrollArea = screen->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    if (!scrollArea || scrollArea->horizontalScrollBar()->isVisible())
        return QStringLiteral("the measuring screen scrolls sideways");
    QWidget* sidebar = context.mainWindow()->findChild<QWidget*>(QStringLiteral("sidebarWidget"));
    if (!sidebar || sidebar->width() > SceneContext::Width * 3 / 10)
        return QStringLiteral("the side bar is wider than 3/10 of the window");
    QWidget* panel = controlPanel(context);
    if (!panel || !panel->isVisible() || !sidebar->isAncestorOf(panel))
        return QStringLiteral("the source's control panel is not in the side bar");
    auto* combo = panel->findChild<ComboBox*>(QStringLiteral("operationModeCombo"));
    if (!combo || !combo->currentText().contains(QLatin1String("Withstand")))
        return QStringLiteral("the panel shows the mode \"%1\"")
            .arg(combo ? combo->currentText() : QString());
    if (combo->width() < combo->sizeHint().width())
        return QStringLiteral("the mode \"%1\" is cut off").arg(combo->currentText());
    auto* bar = panel->findChild<QProgressBar*>(QStringLiteral("hvChargeProgressBar"));
    if (!bar->isVisible())
        return QStringLiteral("HV is on, but the panel shows no voltage bar");
    // The bar reads the source's peak voltage in kV, near the test voltage.
    const QString text = bar->text();
    bool ok = false;
    const double kilovolts = QLocale().toDouble(text.section(QLatin1Char(' '), 0, 0), &ok);
    if (!ok || !text.endsWith(QLatin1String(" kV")) || kilovolts < 0.9 * PeakVoltage / 1000.0 ||
        kilovolts > 1.05 * PeakVoltage / 1000.0)
        return QStringLiteral("the voltage bar reads \"%1\"").arg(text);
    // No text of the panel is cut off.
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->wordWrap() && !label->text().isEmpty() &&
            label->width() < label->minimumSizeHint().width())
            return QStringLiteral("the panel's \"%1\" is cut off").arg(label->text());
    }
    for (QAbstractButton* button : panel->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && !button->text().isEmpty() &&
            button->width() < button->fontMetrics().horizontalAdvance(button->text()))
            return QStringLiteral("the panel's button \"%1\" is cut off").arg(button->text());
    }
    return checkCurvesInsideAxes(screen->ui().stackedWidget->widget(Measuring::ChargeVoltagePage),
                                 true);
}

// --- the debug page in the crown dialog of the source's panel --------------------------------

QDialog* crownDialog(SceneContext& context)
{
    BaseSidebarWidget* panel = sourcePanel(context);
    return panel ? panel->expertDialog() : nullptr;
}

QWidget* crownDebugPage(SceneContext& context)
{
    QDialog* dialog = crownDialog(context);
    return dialog ? dialog->findChild<QWidget*>(QStringLiteral("DebugWidget")) : nullptr;
}

// The measuring screen of a task with a PD device and the source, before the measurement: the
// screen opens the task's devices.
ManagedDevice* openMeasuringScreen(SceneContext& context, QString* error)
{
    CoreContext* core = CoreContext::instance();
    TaskController* controller = core->taskController();
    controller->setMode(TaskController::Main);
    context.keep(std::shared_ptr<void>(nullptr, [](void*) {
        CoreContext::instance()->taskController()->setMode(TaskController::Main);
    }));
    const GuiTest::FakeDevice pd =
        GuiTest::addFakeDevice(QStringLiteral("fakepd"), QStringLiteral("PD"),
                               QStringLiteral("PD-") + QUuid::createUuid().toString());
    ManagedDevice* source = makeSource(context, error);
    if (!pd.managed || !source) {
        if (!pd.managed)
            *error = QStringLiteral("no fake PD device");
        return nullptr;
    }
    Task* task = GuiTest::buildTask({context.cable()->id(), {pd.uuid, source->uuid()}, true});
    GuiTest::MeasurementSpec calibration;
    calibration.semantic = 2;
    calibration.device = pd.uuid;
    calibration.charge = {{0.0, {1e-12f, 2e-12f, 1e-12f}}};
    if (!task || !GuiTest::buildMeasurement(task, calibration).saved) {
        *error = QStringLiteral("no calibrated task with the PD device and the source");
        return nullptr;
    }
    GlobalConfiguration::instance()->setShowTutorial(false);
    MainWindow* window = context.newMainWindow();
    window->changeForm(4);
    if (!SceneContext::waitFor(
            [&] {
                return window->findChild<Measuring*>() &&
                       controller->mode() == TaskController::Measurement && controlPanel(context);
            },
            Timeout)) {
        *error = QStringLiteral("the measuring screen did not show the source's panel");
        return nullptr;
    }
    if (!SceneContext::waitFor([source] { return source->testState(ManagedDevice::Opened); },
                               Timeout)) {
        *error = QStringLiteral("the source did not open");
        return nullptr;
    }
    // The screen opens on the disturbance level; the operator turns to the measurement.
    QTest::mouseClick(window->findChild<Measuring*>()->controlWidget()->ui().measurementButton,
                      Qt::LeftButton);
    return source;
}

QString stateText(QWidget* page, const char* name)
{
    auto* label = page->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
}

// What the page shows of a running test: both the wrapped and the VLF state machines stand in
// the active state.
bool runningStatesShown(QWidget* page)
{
    const QString active = QStringLiteral("HvDeviceHvSourceActive");
    return stateText(page, "lblWrappedState") == active &&
           stateText(page, "lblWavoraState") == active;
}

bool prepareWavoraDebug(SceneContext& context, QString* error)
{
    ManagedDevice* source = openMeasuringScreen(context, error);
    if (!source)
        return false;
    // The VLF sine withstand test chosen, whose voltage range the page shows.
    CoreContext::instance()->measurementManager()->setOperationMode(OperationModeSinusTest);
    if (!SceneContext::waitFor(
            [source] {
                return source->parameterValue(ModeParameter).toInt() == OperationModeSinusTest;
            },
            Timeout)) {
        *error = QStringLiteral("the source did not take the VLF sine withstand test");
        return false;
    }
    // The expert opens the source's debug page through the crown of its panel.
    auto* crown =
        sourcePanel(context)->findChild<QAbstractButton*>(QStringLiteral("expertModeButton"));
    if (!crown || !crown->isVisible()) {
        *error = QStringLiteral("the source's panel offers no crown");
        return false;
    }
    QTest::mouseClick(crown, Qt::LeftButton);
    if (!SceneContext::waitFor(
            [&context] { return crownDebugPage(context) && crownDebugPage(context)->isVisible(); },
            Timeout)) {
        *error = QStringLiteral("the crown dialog does not show the debug page");
        return false;
    }
    QWidget* page = crownDebugPage(context);
    auto* modes = page->findChild<QComboBox*>(QStringLiteral("operationModeComboBox"));
    if (!modes || !SceneContext::waitFor([modes] { return modes->count() > 0; }, Timeout)) {
        *error = QStringLiteral("the debug page lists no mode");
        return false;
    }
    // Prepared by hand: the VLF sine withstand test, time-controlled. The expert picks it in the
    // mode box from the keyboard.
    int sineTest = -1;
    for (int i = 0; i < modes->count(); ++i) {
        if (modes->itemData(i).value<OperationModeInfo>().operationMode() == OperationModeSinusTest)
            sineTest = i;
    }
    if (sineTest < 0) {
        *error = QStringLiteral("the debug page does not list the VLF sine withstand test");
        return false;
    }
    modes->setFocus();
    for (int i = modes->currentIndex(); i < sineTest; ++i)
        QTest::keyClick(modes, Qt::Key_Down);
    for (int i = modes->currentIndex(); i > sineTest; --i)
        QTest::keyClick(modes, Qt::Key_Up);
    if (modes->currentIndex() != sineTest) {
        *error = QStringLiteral("the mode box shows \"%1\"").arg(modes->currentText());
        return false;
    }
    const int setUps = receivedCount(TestSetUpCommand);
    QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("timeRadioButton")),
                      Qt::LeftButton);
    QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("preparePushButton")),
                      Qt::LeftButton);
    if (!SceneContext::waitFor([setUps] { return receivedCount(TestSetUpCommand) > setUps; },
                               Timeout)) {
        *error = QStringLiteral("Prepare sent no test set-up to the source");
        return false;
    }
    // The source waits for the confirmation of the set-up's voltage, which the program gives at
    // once: the prepared test runs.
    auto* state = page->findChild<QLabel*>(QStringLiteral("lblDeviceState"));
    if (!SceneContext::waitFor(
            [state] { return state->text().contains(QLatin1String("TEST_RUNNING")); },
            Timeout)) {
        *error = QStringLiteral("the source's state after Prepare reads \"%1\"; it received %2")
                     .arg(state->text(), receivedTrail());
        return false;
    }
    if (receivedCount(StartTestCommand) != 1) {
        *error = QStringLiteral("Prepare did not start the test once; the source received %1")
                     .arg(receivedTrail());
        return false;
    }
    // The source's answer reaches the page before the states derived from it: the picture waits
    // for them, or a state that grows after the dialog took its size shows cut off.
    if (!SceneContext::waitFor([page] { return runningStatesShown(page); }, Timeout)) {
        *error = QStringLiteral("the running test's states read \"%1\" / \"%2\"")
                     .arg(stateText(page, "lblWrappedState"), stateText(page, "lblWavoraState"));
        return false;
    }
    return true;
}

QImage grabWavoraDebug(SceneContext& context)
{
    // The dialog at the size its page asks for now, within the screen, at the window's corner
    // over the plots.
    QDialog* dialog = crownDialog(context);
    const QSize frame = dialog->frameGeometry().size() - dialog->geometry().size();
    dialog->resize(dialog->sizeHint()
                       .boundedTo(QSize(SceneContext::Width, SceneContext::Height) - frame)
                       .expandedTo(dialog->minimumSizeHint()));
    dialog->move(context.mainWindow()->geometry().topLeft());
    SceneContext::settle();
    return grabWithPanelDialog(context, sourcePanel(context));
}

QString checkWavoraDebug(const QImage& picture, SceneContext& context)
{
    QString fault = commonPictureCheck(picture);
    if (!fault.isEmpty())
        return fault;
    QDialog* dialog = crownDialog(context);
    QWidget* page = crownDebugPage(context);
    if (!dialog || !page || !page->isVisible())
        return QStringLiteral("the debug page is not shown");
    const QRect window(context.mainWindow()->geometry().topLeft(),
                       QSize(SceneContext::Width, SceneContext::Height));
    if (!window.contains(dialog->frameGeometry()))
        return QStringLiteral("the crown dialog (%1 x %2, at least %3 x %4) does not fit the "
                              "screen")
            .arg(dialog->frameGeometry().width())
            .arg(dialog->frameGeometry().height())
            .arg(dialog->minimumSizeHint().width())
            .arg(dialog->minimumSizeHint().height());
    const auto text = [page](const char* name) {
        auto* label = page->findChild<QLabel*>(QLatin1String(name));
        return label ? label->text() : QString();
    };
    if (text("lblDeviceConnection") != QLatin1String("Connected"))
        return QStringLiteral("the page shows the source \"%1\"").arg(text("lblDeviceConnection"));
    // The source's limits and measured values with their units.
    const QRegularExpressionMatch range =
        QRegularExpression(QStringLiteral("^(\\d+) \\.\\. (\\d+)\\[V\\]$"))
            .match(text("voltageRangeLabel"));
    if (!range.hasMatch() || range.captured(1).toInt() >= range.captured(2).toInt())
        return QStringLiteral("the voltage range reads \"%1\"").arg(text("voltageRangeLabel"));
    // The source named as it names itself, running the test that Prepare set up.
    if (!text("lblModel").startsWith(QLatin1String("Wavora")) ||
        !text("versionLabel").startsWith(QLatin1String("SV=")))
        return QStringLiteral("the source reads as \"%1\", version \"%2\"")
            .arg(text("lblModel"), text("versionLabel"));
    auto* modes = page->findChild<QComboBox*>(QStringLiteral("operationModeComboBox"));
    if (!modes ||
        modes->currentData().value<OperationModeInfo>().operationMode() != OperationModeSinusTest)
        return QStringLiteral("the mode box shows \"%1\", not the test prepared")
            .arg(modes ? modes->currentText() : QString());
    // The minute prepared, counting down since the test runs.
    const QTime remaining =
        QTime::fromString(text("remainingTestDurationLabel"), QStringLiteral("hh:mm:ss"));
    if (!remaining.isValid() || remaining <= QTime(0, 0, 30) || remaining > QTime(0, 1, 0))
        return QStringLiteral("the remaining test time reads \"%1\" for the minute prepared")
            .arg(text("remainingTestDurationLabel"));
    if (!text("lblDeviceState").contains(QLatin1String("TEST_RUNNING")) ||
        !runningStatesShown(page))
        return QStringLiteral("the states read \"%1\", \"%2\", \"%3\"")
            .arg(text("lblDeviceState"), text("lblWrappedState"), text("lblWavoraState"));
    auto* states = page->findChild<QPlainTextEdit*>(QStringLiteral("statesLogPlainTextEdit"));
    if (!states || !states->isVisible() ||
        !states->toPlainText().contains(QLatin1String("Ext connect state Connected")))
        return QStringLiteral("the States log does not show the connection");
    return checkShownTextsWhole(page);
}

// --- the configuration page with the source's files ------------------------------------------

QWidget* configurationPage = nullptr;
QScrollArea* configurationArea = nullptr;

QTableWidget* filesTable()
{
    return configurationPage->findChild<QTableWidget*>(QStringLiteral("filesTableWidget"));
}

// The files table's rows as "folder|name|size", sorted.
QStringList listedFiles()
{
    QTableWidget* table = filesTable();
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < 3; ++column) {
            QTableWidgetItem* item = table->item(row, column);
            cells << (item ? item->text() : QString());
        }
        rows << cells.join(QLatin1Char('|'));
    }
    rows.sort();
    return rows;
}

// Each of the source's files in a row of its own: its day's folder, its name and its size
// rounded up to whole kB.
QStringList expectedFiles()
{
    QStringList expected;
    for (const QJsonValue& file : sourceFiles) {
        const QJsonObject spec = file.toObject();
        expected << QStringLiteral("%1|%2|%3 kB")
                        .arg(spec.value("folder").toString(), spec.value("name").toString())
                        .arg((spec.value("size").toInt() + 1023) / 1024);
    }
    expected.sort();
    return expected;
}

bool prepareConfigurationFiles(SceneContext& context, QString* error)
{
    // The file area is offered in develop mode, which the program hands to the devices with
    // their settings.
    ProgramModes::instance()->setDevelopMode(true);
    context.keep(std::shared_ptr<void>(
        nullptr, [](void*) { ProgramModes::instance()->setDevelopMode(false); }));
    ManagedDevice* source = makeSource(context, error);
    if (!source)
        return false;
    source->open();
    if (!SceneContext::waitFor([source] { return source->testState(ManagedDevice::Opened); },
                               Timeout)) {
        *error = QStringLiteral("the source did not open");
        return false;
    }
    // The page is taller than the screen (its files table keeps 400 px): it scrolls, as it
    // does where the program's settings host it.
    QWidget* stage = context.newStage();
    auto* stageLayout = new QVBoxLayout(stage);
    stageLayout->setContentsMargins(0, 0, 0, 0);
    configurationArea = new QScrollArea;
    configurationArea->setWidgetResizable(true);
    configurationArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stageLayout->addWidget(configurationArea);
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    source->createWidget(1, layout);
    configurationArea->setWidget(holder);
    stage->show();
    configurationPage = stage->findChild<QWidget*>(QStringLiteral("ConfigWidget"));
    if (!QTest::qWaitForWindowExposed(stage) || !configurationPage) {
        *error = QStringLiteral("no configuration page");
        return false;
    }
    auto* days = configurationPage->findChild<QComboBox*>(QStringLiteral("datePickerComboBox"));
    // "All" and the source's two days.
    if (!days || !SceneContext::waitFor([days] { return days->count() == 3; }, Timeout)) {
        *error = QStringLiteral("the page lists %1 days").arg(days ? days->count() - 1 : -1);
        return false;
    }
    QTest::mouseClick(configurationPage->findChild<QAbstractButton*>(
                          QStringLiteral("downloadAllFilesPushButton")),
                      Qt::LeftButton);
    // A file's row comes with its first chunk and shows the size of what has arrived of it, so
    // the download is over when every row shows its file's whole size.
    if (!SceneContext::waitFor([] { return listedFiles() == expectedFiles(); }, Timeout)) {
        *error = QStringLiteral("the page lists %1, not %2")
                     .arg(listedFiles().join(QLatin1String(", ")),
                          expectedFiles().join(QLatin1String(", ")));
        return false;
    }
    // Scrolled down to the files and the button that saves them.
    SceneContext::settle();
    configurationArea->ensureWidgetVisible(
        configurationPage->findChild<QWidget*>(QStringLiteral("saveSelectedFilesPushButton")), 0,
        10);
    SceneContext::settle();
    return true;
}

QString checkConfigurationFiles(const QImage& picture, SceneContext&)
{
    QString fault = commonPictureCheck(picture);
    if (!fault.isEmpty())
        return fault;
    auto* state = configurationPage->findChild<QLabel*>(QStringLiteral("connectionStatusLabel"));
    if (!state || state->text() != QLatin1String("connected"))
        return QStringLiteral("the page shows \"%1\"").arg(state ? state->text() : QString());
    // The connection state, the files table and the save button are in view.
    for (const char* name :
         {"connectionStatusLabel", "filesTableWidget", "saveSelectedFilesPushButton"}) {
        QWidget* widget = configurationPage->findChild<QWidget*>(QLatin1String(name));
        const QRect shown(widget->mapTo(configurationArea->viewport(), QPoint(0, 0)),
                          widget->size());
        if (!configurationArea->viewport()->rect().contains(shown))
            return QStringLiteral("%1 is out of view").arg(QLatin1String(name));
    }
    auto* connect =
        configurationPage->findChild<QAbstractButton*>(QStringLiteral("connectPushButton"));
    if (!connect || connect->isEnabled())
        return QStringLiteral("Connect is offered for a connected source");
    // Each of the source's files in a row of its own, each cell whole.
    QTableWidget* table = filesTable();
    if (!table->isVisible())
        return QStringLiteral("the files table is not shown");
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < 3; ++column) {
            QTableWidgetItem* item = table->item(row, column);
            const QString text = item ? item->text() : QString();
            if (table->columnWidth(column) < table->fontMetrics().horizontalAdvance(text))
                return QStringLiteral("the cell \"%1\" is cut off").arg(text);
        }
    }
    const QStringList rows = listedFiles();
    const QStringList expected = expectedFiles();
    if (rows != expected)
        return QStringLiteral("the table lists %1, not %2")
            .arg(rows.join(QLatin1String(", ")), expected.join(QLatin1String(", ")));
    return checkShownTextsWhole(configurationPage);
}

const bool registered =
    SceneRegistry::add(
        {QStringLiteral("measuring-wavora"),
         QStringLiteral("The measuring screen during a VLF sine withstand test of the VLF source: "
                        "its control panel with HV on and the charge and voltage page"),
         prepareWavora,
         checkWavora,
         {}}) &&
    SceneRegistry::add(
        {QStringLiteral("wavora-debug"),
         QStringLiteral("The VLF source's debug page in the crown dialog of its panel on the "
                        "measuring screen, after a Prepare by hand"),
         prepareWavoraDebug, checkWavoraDebug, grabWavoraDebug}) &&
    SceneRegistry::add({QStringLiteral("wavora-config-files"),
                        QStringLiteral("The VLF source's configuration page in develop mode with "
                                       "the source's files listed"),
                        prepareConfigurationFiles,
                        checkConfigurationFiles,
                        {}});

} // namespace

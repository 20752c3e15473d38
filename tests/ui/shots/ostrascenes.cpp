// The Ostra and Mivex source (plugin brantelostra) against the source peer behind the LON
// interface peer. The measuring screen during a DAC withstand test beside the PD device peer:
// the source's control page in the side bar with HV on (its voltage bar near the target, the
// HV-off button in view with its shortcut in the tool tip), and again after the operator
// switched HV off there. The configuration page and the debug page, which no screen hosts yet,
// on a stage: the page of a device made by the program's device manager, connected to the
// peers. Each picture is checked for what the operator must see there.

#include "scenes.h"

#include "guitestenvironment.h"
#include "peerprocess.h"

#include "../../plugins/branteldampex/lonsocketprobe.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/devicemanager.h"
#include "devices/interface/abstractdevice.h"
#include "devices/manageddevice.h"
#include "devices/measurementmanager.h"
#include "devices/operationmode.h"
#include "devices/taskcontroller.h"
#include "ui/kit/basesidebarwidget.h"
#include "ui/kit/combobox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/measurement/measuring.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

namespace {

constexpr int Timeout = 20000;
// The LON start-up of the interface takes its time on a busy machine.
constexpr int ConnectTimeout = 90000;
const QUuid OstraPlugin(QStringLiteral("C24B2735-97CA-4F5D-99AA-B74CF6C4879C"));
const QString SourceName = QStringLiteral("Ostra West");
const QString HvOffKeys = QStringLiteral("Ctrl+H");
// The source's parameters of its operation mode and nominal test voltage (volts).
constexpr int ModeParameter = 1000;
constexpr int NominalVoltageParameter = 1003;
// The DAC withstand test at the PD peer's test voltage.
constexpr int WithstandMode = OperationModeDacPosTest;
constexpr double TargetVoltage = LiveTestVoltage;
// The request that switches the high voltage off.
constexpr int XrHvdis = 6;

PeerProcess* sourcePeer = nullptr;

template <typename T> T* named(QWidget* parent, const char* name)
{
    return parent ? parent->findChild<T*>(QLatin1String(name)) : nullptr;
}

int requestsOf(int code)
{
    int count = 0;
    if (sourcePeer) {
        for (const QJsonObject& record : sourcePeer->records())
            count +=
                record.value(QStringLiteral("nv")).toString() == QLatin1String("NVD_PDM_TO_VLF") &&
                record.value(QStringLiteral("xrnum")).toInt() == code;
    }
    return count;
}

// A managed Ostra source of the program at a new source peer, with the HV-off shortcut in its
// settings; not yet opened.
ManagedDevice* makeSource(SceneContext& context, QString* error)
{
    sourcePeer = nullptr;
    if (GuiTest::programPluginFile(QStringLiteral("brantelostra")).isEmpty()) {
        *error = QStringLiteral("the brantelostra plugin is not built");
        return nullptr;
    }
    // The scene leaves the program as it found it: in the main mode, in the operation mode it
    // had.
    MeasurementManager* measurements = CoreContext::instance()->measurementManager();
    context.keep(
        std::shared_ptr<void>(nullptr, [measurements, mode = measurements->operationMode()](void*) {
            if (TaskController* controller = CoreContext::instance()->taskController())
                controller->setMode(TaskController::Main);
            measurements->setOperationMode(mode);
        }));
    auto peer = std::make_shared<PeerProcess>(
        QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/brantelostra/brantelostra_peer.py"),
        QJsonObject{{QStringLiteral("framing"), QStringLiteral("rni")},
                    {QStringLiteral("keepalive_ms"), 500},
                    {QStringLiteral("source"), QJsonObject{{QStringLiteral("step_ms"), 50}}}},
        300);
    if (!peer->start()) {
        *error = QStringLiteral("the source peer did not start");
        return nullptr;
    }
    context.keep(peer);
    sourcePeer = peer.get();
    DeviceManager* devices = CoreContext::instance()->deviceManager();
    const ManagedDeviceUuid uuid(QUuid::createUuid());
    devices->saveDeviceSettings(
        uuid, {{QStringLiteral("LonConnectionString"), QStringLiteral("127.0.0.1")},
               {QStringLiteral("LonInterface"), 3},
               {QStringLiteral("ShortcutHvOff"), HvOffKeys}});
    devices->createManagedDevice(OstraPlugin, uuid, SourceName);
    devices->refreshManagedDeviceSettings();
    ManagedDevice* source = devices->managedDevice(uuid);
    if (!source)
        *error = QStringLiteral("the brantelostra plugin made no device");
    return source;
}

// Opens the source at the peer: the handler's LON socket, made in the device's worker thread at
// the first open, goes to the peer's port, set in that thread, and the device manager opens it
// again until it connects.
bool openSource(ManagedDevice* source, QString* error)
{
    source->setOnlineInterval(1000);
    source->open();
    QObject* handler = nullptr;
    QMetaObject::invokeMethod(source->deviceObject(), "protocolHandlerObject", Qt::DirectConnection,
                              Q_RETURN_ARG(QObject*, handler));
    if (!handler || !SceneContext::waitFor(
                        [&] {
                            return LonSocketProbe::setPortInOwnerThread(
                                       *handler, sourcePeer->port()) != nullptr;
                        },
                        Timeout)) {
        *error = QStringLiteral("the source has no LON socket");
        return false;
    }
    if (!SceneContext::waitFor([source] { return source->testState(ManagedDevice::Opened); },
                               ConnectTimeout)) {
        *error = QStringLiteral("the source did not open at the peer");
        return false;
    }
    return true;
}

// --- the control page on the measuring screen ------------------------------------------------

QWidget* controlPage(SceneContext& context)
{
    BaseSidebarWidget* panel = sidebarPanel(context, SourceName);
    return panel ? panel->findChild<QWidget*>(QStringLiteral("ControlWidget")) : nullptr;
}

ManagedDevice* makeOpenSource(SceneContext& context, QString* error)
{
    ManagedDevice* source = makeSource(context, error);
    if (!source || !openSource(source, error))
        return nullptr;
    return source;
}

// The operator's choices on the control page: the DAC withstand test at the target voltage,
// typed into the page's voltage box in kV.
bool setUpSource(SceneContext& context, ManagedDevice* source, QString* error)
{
    CoreContext::instance()->measurementManager()->setOperationMode(WithstandMode);
    if (!SceneContext::waitFor(
            [source] { return source->parameterValue(ModeParameter).toInt() == WithstandMode; },
            Timeout)) {
        *error = QStringLiteral("the source did not take the DAC withstand test (mode %1)")
                     .arg(source->parameterValue(ModeParameter).toInt());
        return false;
    }
    QWidget* page = controlPage(context);
    auto* voltage = named<DoubleSpinBox>(page, "voltageSpinBox");
    auto* peak = named<QAbstractButton>(page, "kVPeakRadio");
    if (!voltage || !peak) {
        *error = QStringLiteral("the control page has no voltage box in kV peak");
        return false;
    }
    QTest::mouseClick(peak, Qt::LeftButton);
    voltage->setValue(TargetVoltage / 1000.0);
    if (!SceneContext::waitFor(
            [source] {
                return qAbs(source->parameterValue(NominalVoltageParameter).toDouble() -
                            TargetVoltage) <= 100.0;
            },
            Timeout)) {
        *error = QStringLiteral("the source's target voltage is %1 V, not the %2 V typed")
                     .arg(source->parameterValue(NominalVoltageParameter).toDouble())
                     .arg(TargetVoltage);
        return false;
    }
    return true;
}

bool prepareHvOn(SceneContext& context, QString* error)
{
    LiveOptions options = pulsePairOptions(context);
    options.operationMode = WithstandMode;
    options.makeHvSource = makeOpenSource;
    options.prepareHvSource = [&context](ManagedDevice* source, QString* fault) {
        return setUpSource(context, source, fault);
    };
    if (!prepareLiveMeasurementWith(context, error, options))
        return false;
    QWidget* page = controlPage(context);
    auto* bar = named<QProgressBar>(page, "hvChargeProgressBar");
    auto* hvOff = named<QAbstractButton>(page, "hvOffButton");
    if (!bar || !hvOff) {
        *error = QStringLiteral("the measuring screen shows no control page of the source");
        return false;
    }
    // HV on: the page turns to its bar, which climbs to the target voltage.
    if (!SceneContext::waitFor(
            [bar, hvOff] {
                return bar->isVisible() && hvOff->isVisible() &&
                       bar->value() >= 0.9 * bar->maximum();
            },
            Timeout)) {
        *error = QStringLiteral("the voltage bar stands at %1 of %2 (%3)")
                     .arg(bar->value())
                     .arg(bar->maximum())
                     .arg(bar->isVisible() ? "shown" : "hidden");
        return false;
    }
    // The side bar shows the page down to its HV-off button, as the operator scrolls it.
    for (QWidget* up = hvOff->parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(hvOff, 0, 20);
            break;
        }
    }
    SceneContext::settle();
    return true;
}

// The widget lies in view: inside the window and inside every scroll area above it.
QString checkInView(QWidget* widget, const QString& what)
{
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        const QRect rect(widget->mapTo(up, QPoint(0, 0)), widget->size());
        if (!up->rect().contains(rect))
            return QStringLiteral("%1 is cut off or out of view in %2").arg(what, up->objectName());
    }
    return QString();
}

// The closed box shows its current text whole: its text field is as wide as the text.
QString checkComboTextWhole(QComboBox* combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.currentText = combo->currentText();
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, combo);
    const int needed = combo->fontMetrics().horizontalAdvance(combo->currentText());
    if (needed > field.width())
        return QStringLiteral("the box shows %1 px of \"%2\", which needs %3 px")
            .arg(field.width())
            .arg(combo->currentText())
            .arg(needed);
    return QString();
}

// What the page and the screen show in both measuring pictures.
QString checkMeasuringPicture(const QImage& picture, SceneContext& context)
{
    QString fault = commonPictureCheck(picture);
    if (!fault.isEmpty())
        return fault;
    fault = checkMeasuringScreenLayout(context);
    if (!fault.isEmpty())
        return fault;
    QWidget* sidebar = context.mainWindow()->findChild<QWidget*>(QStringLiteral("sidebarWidget"));
    QWidget* page = controlPage(context);
    if (!page || !page->isVisible() || !sidebar || !sidebar->isAncestorOf(page))
        return QStringLiteral("the source's control page is not in the side bar");
    auto* combo = named<ComboBox>(page, "operationModeCombo");
    if (!combo || combo->currentData().isNull() ||
        !combo->currentText().contains(QLatin1String("Withstand")))
        return QStringLiteral("the page shows the mode \"%1\"")
            .arg(combo ? combo->currentText() : QString());
    fault = checkComboTextWhole(combo);
    if (!fault.isEmpty())
        return QStringLiteral("mode: ") + fault;
    // The mode key comes from the program's shortcut table: the device's own settings hold none.
    const QKeySequence modeKeys = GlobalConfiguration::instance()->shortcutTable().value(
        QStringLiteral("ShortcutHvOperationMode"));
    if (modeKeys != QKeySequence(QStringLiteral("Alt+O")) ||
        combo->toolTip() != modeKeys.toString(QKeySequence::NativeText))
        return QStringLiteral("the mode box's tool tip is \"%1\", the program's mode key \"%2\"")
            .arg(combo->toolTip(), modeKeys.toString(QKeySequence::NativeText));
    return checkShownTextsWhole(page);
}

QString checkHvOn(const QImage& picture, SceneContext& context)
{
    QString fault = checkMeasuringPicture(picture, context);
    if (!fault.isEmpty())
        return fault;
    QWidget* page = controlPage(context);
    auto* bar = named<QProgressBar>(page, "hvChargeProgressBar");
    if (!bar->isVisible())
        return QStringLiteral("HV is on, but the page shows no voltage bar");
    // The bar reads the source's voltage in kV near the target.
    const QString text = bar->text();
    bool ok = false;
    const double kilovolts = QLocale().toDouble(text.section(QLatin1Char(' '), 0, 0), &ok);
    if (!ok || !text.endsWith(QLatin1String(" kV")) || kilovolts < 0.9 * TargetVoltage / 1000.0 ||
        kilovolts > 1.05 * TargetVoltage / 1000.0)
        return QStringLiteral("the voltage bar reads \"%1\"").arg(text);
    // The way out is in reach: the HV-off button whole, in view, enabled, with its key.
    auto* hvOff = named<QAbstractButton>(page, "hvOffButton");
    if (!hvOff->isVisible() || !hvOff->isEnabled())
        return QStringLiteral("HV is on, but the HV-off button is not offered");
    fault = checkInView(hvOff, QStringLiteral("the HV-off button"));
    if (!fault.isEmpty())
        return fault;
    const QString keys = QKeySequence(HvOffKeys).toString(QKeySequence::NativeText);
    if (!hvOff->toolTip().contains(keys))
        return QStringLiteral("the HV-off tool tip \"%1\" does not name %2")
            .arg(hvOff->toolTip(), keys);
    if (hvOff->shortcut() != QKeySequence(HvOffKeys))
        return QStringLiteral("the HV-off button's shortcut is \"%1\"")
            .arg(hvOff->shortcut().toString());
    // The warning picture of the HV-on state is drawn.
    auto* image = named<QLabel>(page, "hvImageLabel");
    if (!image || !image->isVisible() || image->pixmap(Qt::ReturnByValue).isNull())
        return QStringLiteral("the page shows no HV-on picture");
    return QString();
}

bool prepareHvOff(SceneContext& context, QString* error)
{
    if (!prepareHvOn(context, error))
        return false;
    QWidget* page = controlPage(context);
    auto* hvOff = named<QAbstractButton>(page, "hvOffButton");
    const int before = requestsOf(XrHvdis);
    QTest::mouseClick(hvOff, Qt::LeftButton, Qt::NoModifier, hvOff->rect().center());
    if (!SceneContext::waitFor([before] { return requestsOf(XrHvdis) > before; }, Timeout)) {
        *error = QStringLiteral("HV off sent no discharge request to the source");
        return false;
    }
    auto* stack = named<QStackedWidget>(page, "stateWidget");
    if (!SceneContext::waitFor(
            [stack, page] { return stack->currentWidget() == named<QWidget>(page, "hvOffPage"); },
            Timeout)) {
        *error = QStringLiteral("the page did not turn to HV off (%1)")
                     .arg(stack->currentWidget()->objectName());
        return false;
    }
    SceneContext::settle();
    return true;
}

QString checkHvOff(const QImage& picture, SceneContext& context)
{
    QString fault = checkMeasuringPicture(picture, context);
    if (!fault.isEmpty())
        return fault;
    QWidget* page = controlPage(context);
    if (named<QAbstractButton>(page, "hvOffButton")->isVisible() ||
        named<QProgressBar>(page, "hvChargeProgressBar")->isVisible())
        return QStringLiteral("HV is off, but the page still shows HV on");
    if (named<QStackedWidget>(page, "stateWidget")->currentWidget() !=
        named<QWidget>(page, "hvOffPage"))
        return QStringLiteral("the page does not show HV off");
    if (requestsOf(XrHvdis) == 0)
        return QStringLiteral("the source was never asked to switch HV off");
    return QString();
}

// --- the configuration and debug pages on a stage --------------------------------------------

QWidget* stagedPage = nullptr;

QWidget* pageOnStage(SceneContext& context, ManagedDevice* source, int kind, const char* name)
{
    QWidget* stage = context.newStage();
    auto* stageLayout = new QVBoxLayout(stage);
    stageLayout->setContentsMargins(0, 0, 0, 0);
    // The debug page is taller than the screen at larger fonts: it scrolls, as it does where a
    // dialog of the program hosts it.
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stageLayout->addWidget(area);
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    source->createWidget(kind, layout);
    area->setWidget(holder);
    QWidget* page = named<QWidget>(stage, name);
    if (page && kind == 1)
        layout->setAlignment(page, Qt::AlignTop | Qt::AlignLeft);
    stage->show();
    return QTest::qWaitForWindowExposed(stage) ? page : nullptr;
}

bool prepareConfiguration(SceneContext& context, QString* error)
{
    ManagedDevice* source = makeSource(context, error);
    if (!source || !openSource(source, error))
        return false;
    stagedPage = pageOnStage(context, source, 1, "ConfigWidget");
    if (!stagedPage) {
        *error = QStringLiteral("no configuration page");
        return false;
    }
    return true;
}

QString checkConfiguration(const QImage& picture, SceneContext&)
{
    QString fault = commonPictureCheck(picture);
    if (!fault.isEmpty())
        return fault;
    auto* address = named<QLineEdit>(stagedPage, "connectionStringLineEdit");
    auto* module = named<QComboBox>(stagedPage, "interfaceComboBox");
    if (!address || !address->isVisible() ||
        address->text().remove(QLatin1Char(' ')) != QLatin1String("127.0.0.1"))
        return QStringLiteral("the address reads \"%1\"")
            .arg(address ? address->text() : QString());
    if (address->width() < address->fontMetrics().horizontalAdvance(address->displayText()))
        return QStringLiteral("the address \"%1\" is cut off").arg(address->displayText());
    if (!module || module->currentText() != QLatin1String("Remote RNI"))
        return QStringLiteral("the module reads \"%1\"")
            .arg(module ? module->currentText() : QString());
    if (module->width() < module->sizeHint().width())
        return QStringLiteral("the module \"%1\" is cut off").arg(module->currentText());
    return checkShownTextsWhole(stagedPage);
}

QString labelText(const char* name)
{
    auto* label = named<QLabel>(stagedPage, name);
    return label ? label->text() : QString();
}

bool prepareDebug(SceneContext& context, QString* error)
{
    // Opened once so that the device's LON socket knows the peer's port; the page opens it
    // again, from its own button, and so sees everything the source reports at the opening.
    ManagedDevice* source = makeSource(context, error);
    if (!source || !openSource(source, error))
        return false;
    source->setOnlineInterval(0);
    source->close();
    if (!SceneContext::waitFor([source] { return !source->testState(ManagedDevice::Opened); },
                               Timeout)) {
        *error = QStringLiteral("the source did not close");
        return false;
    }
    stagedPage = pageOnStage(context, source, 4, "DebugWidget");
    if (!stagedPage) {
        *error = QStringLiteral("no debug page");
        return false;
    }
    auto* open = named<QAbstractButton>(stagedPage, "openPushButton");
    QTest::mouseClick(open, Qt::LeftButton, Qt::NoModifier, open->rect().center());
    if (!SceneContext::waitFor(
            [] {
                return labelText("connectionLabel") == QLatin1String("Connected") &&
                       !labelText("voltageRangeLabel").isEmpty();
            },
            ConnectTimeout)) {
        *error = QStringLiteral("the page shows the source \"%1\", range \"%2\"")
                     .arg(labelText("connectionLabel"), labelText("voltageRangeLabel"));
        return false;
    }
    // Prepared by hand: the first mode of a test time the page lists, for one minute at the
    // range's minimum; the source's state and measured values follow.
    auto* modes = named<QComboBox>(stagedPage, "operationModeComboBox");
    const int timed = modes->findText(QStringLiteral("(time)"), Qt::MatchEndsWith);
    if (timed < 0) {
        *error = QStringLiteral("the page lists no mode of a test time");
        return false;
    }
    modes->setCurrentIndex(timed);
    auto* time = named<QAbstractButton>(stagedPage, "timeRadioButton");
    QTest::mouseClick(time, Qt::LeftButton, Qt::NoModifier, time->rect().center());
    auto* prepare = named<QAbstractButton>(stagedPage, "preparePushButton");
    QTest::mouseClick(prepare, Qt::LeftButton, Qt::NoModifier, prepare->rect().center());
    auto* trace = named<QPlainTextEdit>(stagedPage, "logTextEdit");
    if (!SceneContext::waitFor(
            [trace] {
                const QString text = trace->toPlainText();
                return !labelText("voltageLabel").isEmpty() &&
                       text.contains(QLatin1String("NVD_WATCH")) &&
                       text.contains(QLatin1String("xr_prep"));
            },
            Timeout)) {
        *error = QStringLiteral("no measured voltage or trace after Prepare (\"%1\")")
                     .arg(labelText("voltageLabel"));
        return false;
    }
    SceneContext::settle();
    return true;
}

QString checkDebug(const QImage& picture, SceneContext&)
{
    QString fault = commonPictureCheck(picture);
    if (!fault.isEmpty())
        return fault;
    if (labelText("connectionLabel") != QLatin1String("Connected"))
        return QStringLiteral("the page shows the source \"%1\"").arg(labelText("connectionLabel"));
    // The source's limits with their units, lower before upper.
    const QRegularExpressionMatch volts =
        QRegularExpression(QStringLiteral("^(\\d+) \\.\\. (\\d+)\\[V\\]$"))
            .match(labelText("voltageRangeLabel"));
    if (!volts.hasMatch() || volts.captured(1).toInt() <= 0 ||
        volts.captured(1).toInt() >= volts.captured(2).toInt())
        return QStringLiteral("the voltage range reads \"%1\"").arg(labelText("voltageRangeLabel"));
    const QRegularExpressionMatch amps =
        QRegularExpression(QStringLiteral("^([0-9.e-]+) \\.\\. ([0-9.e-]+)\\[A\\]$"))
            .match(labelText("currentRangeLabel"));
    if (!amps.hasMatch() || amps.captured(2).toDouble() <= amps.captured(1).toDouble() ||
        amps.captured(2).toDouble() > 1.0)
        return QStringLiteral("the current range reads \"%1\"").arg(labelText("currentRangeLabel"));
    if (!QRegularExpression(QStringLiteral("^\\d+:\\d+:\\d+ \\.\\. \\d+:\\d+:\\d+$"))
             .match(labelText("timeLabel"))
             .hasMatch())
        return QStringLiteral("the time range reads \"%1\"").arg(labelText("timeLabel"));
    if (!QRegularExpression(QStringLiteral("^\\d+\\.\\d+$"))
             .match(labelText("versionLabel"))
             .hasMatch() ||
        labelText("modelLabel").isEmpty() || labelText("ostraStateLabel").isEmpty())
        return QStringLiteral("the source reads as \"%1\", version \"%2\", state \"%3\"")
            .arg(labelText("modelLabel"), labelText("versionLabel"), labelText("ostraStateLabel"));
    // The measured voltage in volts, within the source's range.
    const QRegularExpressionMatch voltage =
        QRegularExpression(QStringLiteral("^(-?[0-9.e+]+)\\[V\\]$"))
            .match(labelText("voltageLabel"));
    if (!voltage.hasMatch() || qAbs(voltage.captured(1).toDouble()) > volts.captured(2).toDouble())
        return QStringLiteral("the voltage reads \"%1\"").arg(labelText("voltageLabel"));
    // The trace: time-stamped lines in a fixed-pitch face, the watches among them.
    auto* trace = named<QPlainTextEdit>(stagedPage, "logTextEdit");
    if (!trace->isVisible() || !QFontInfo(trace->font()).fixedPitch())
        return QStringLiteral("the LON trace is not shown in a fixed-pitch face");
    const QStringList lines = trace->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QRegularExpression line(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]: \\S"));
    for (const QString& text : lines) {
        if (!line.match(text).hasMatch())
            return QStringLiteral("the trace line \"%1\"").arg(text);
    }
    auto* modes = named<QComboBox>(stagedPage, "operationModeComboBox");
    if (!modes || modes->count() < 2)
        return QStringLiteral("the page lists %1 modes").arg(modes ? modes->count() : 0);
    fault = checkComboTextWhole(modes);
    if (!fault.isEmpty())
        return QStringLiteral("mode: ") + fault;
    return checkShownTextsWhole(stagedPage);
}

const bool registered =
    SceneRegistry::add({QStringLiteral("ostra-measuring-hv-on"),
                        QStringLiteral("The measuring screen during a DAC withstand test of the "
                                       "Ostra source: its control page with HV on"),
                        prepareHvOn,
                        checkHvOn,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("ostra-measuring-hv-off"),
                        QStringLiteral("The measuring screen after the operator switched the "
                                       "Ostra source's HV off on its control page"),
                        prepareHvOff,
                        checkHvOff,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("ostra-configuration-page"),
                        QStringLiteral("The Ostra source's configuration page: the LON "
                                       "interface's address and type"),
                        prepareConfiguration,
                        checkConfiguration,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("ostra-debug-page"),
                        QStringLiteral("The Ostra source's debug page with its LON trace, ranges "
                                       "and states after a Prepare by hand"),
                        prepareDebug,
                        checkDebug,
                        {}});

} // namespace

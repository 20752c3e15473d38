// The measuring screen during a VLF sine withstand test of the VLF source (plugin wavora)
// against its peer, beside the PD device peer: the source's control panel in the side bar with
// HV on and its voltage bar, and the charge and voltage page drawing the test. The screen fits the
// window: no sideways scrolling, the side bar within 3/10, no text of the panel cut off.

#include "scenes.h"

#include "guitestenvironment.h"
#include "peerprocess.h"

#include "core/corecontext.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/measurementmanager.h"
#include "devices/operationmode.h"
#include "ui/kit/basesidebarwidget.h"
#include "ui/kit/combobox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/measurement/measuring.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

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

ManagedDevice* makeSource(SceneContext& context, QString* error)
{
    if (GuiTest::programPluginFile(QStringLiteral("wavora")).isEmpty()) {
        *error = QStringLiteral("the wavora plugin is not built");
        return nullptr;
    }
    auto peer = std::make_shared<PeerProcess>(
        QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/wavora/wavora_peer.py"),
        QJsonObject{{QStringLiteral("step_ms"), 50}}, 300);
    if (!peer->start()) {
        *error = QStringLiteral("the VLF source peer did not start");
        return nullptr;
    }
    context.keep(peer);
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
    SceneContext::waitFor([] { return false; }, 300);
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

const bool registered = SceneRegistry::add(
    {QStringLiteral("measuring-wavora"),
     QStringLiteral("The measuring screen during a VLF sine withstand test of the VLF source: "
                    "its control panel with HV on and the charge and voltage page"),
     prepareWavora,
     checkWavora,
     {}});

} // namespace

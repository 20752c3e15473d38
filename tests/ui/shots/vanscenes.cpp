// The test van (plugin verrunjson) against the van peer. The measuring screen during a sine test
// of the van beside the PD device peer: the van's control panel in the side bar with HV on, its
// voltage bar and its "HV Off" in view, and the crown of that panel offering the debug page. On
// stages: the configuration page of a connected van and the debug page after a test, its
// controls and its JSON traffic. Each picture is checked for what the operator must see there.

#include "scenes.h"

#include "guitestenvironment.h"
#include "peerprocess.h"

#include "core/corecontext.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/measurementmanager.h"
#include "devices/operationmode.h"
#include "devices/operationmodeinfo.h"
#include "ui/kit/basesidebarwidget.h"
#include "ui/kit/doublespinbox.h"
#include "ui/measurement/measuring.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include <cmath>

namespace {

// Bounds the waits on the van, its peer process and the pages, so a reply that never comes turns
// into the scene's error text instead of a hang.
constexpr int Timeout = 20000;
// Selects the plugin when the device is created, while makeVan looks for its file by the name
// verrunjson. Both must mean the same plugin.
const QUuid VerrunPlugin(QStringLiteral("1B80B739-D69C-4BF3-ADB3-6F381470552F"));
// More than a label: sidebarPanel is given this name to find the van's panel, so the device must
// be created under it.
const QString VanName = QStringLiteral("Test van");

// What the peer is told to play. The serial number is the one prepareConfiguration waits for and
// checkConfiguration expects on the page, and the state makes the van start out ready in a sine
// mode.
QJsonObject vanScenario()
{
    return {{QStringLiteral("transport"), QStringLiteral("raw")},
            {QStringLiteral("serial"), QStringLiteral("VR-3-0042")},
            {QStringLiteral("step_ms"), 50},
            {QStringLiteral("measuring_ms"), 100},
            {QStringLiteral("state"),
             QJsonObject{{"HvDevice", "Wavora"}, {"Mode", "Sinus"}, {"State", "ReadyForStart"}}}};
}

// Starts a peer, creates a van that points to it and returns it without opening it; that is left
// to the caller. Null means failure with `error` filled. A caller that wants to steer the peer
// gets it through `peerOut`, but does not own it.
ManagedDevice* makeVan(SceneContext& context, QString* error, PeerProcess** peerOut = nullptr)
{
    if (GuiTest::programPluginFile(QStringLiteral("verrunjson")).isEmpty()) {
        *error = QStringLiteral("the verrunjson plugin is not built");
        return nullptr;
    }
    auto peer = std::make_shared<PeerProcess>(
        QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/vanpeer.py"), vanScenario(), 300);
    if (!peer->start()) {
        *error = QStringLiteral("the van peer did not start");
        return nullptr;
    }
    // The context shares ownership from here on, so the raw pointer handed out below stays valid
    // after this function has returned, for as long as the context keeps the peer.
    context.keep(peer);
    if (peerOut)
        *peerOut = peer.get();
    DeviceManager* devices = CoreContext::instance()->deviceManager();
    // A new identity for each van, so settings saved for the van of an earlier scene, with the
    // address of a peer that is gone, are not picked up.
    const ManagedDeviceUuid uuid(QUuid::createUuid());
    // Saved before the device is created, so the connection string is already there under its
    // identity. The address is asked for only after the peer has started.
    devices->saveDeviceSettings(uuid,
                                {{QStringLiteral("ConnectionString"), "raw:" + peer->address()}});
    devices->createManagedDevice(VerrunPlugin, uuid, VanName);
    devices->refreshManagedDeviceSettings();
    ManagedDevice* van = devices->managedDevice(uuid);
    if (!van)
        *error = QStringLiteral("the verrunjson plugin made no device");
    return van;
}

// --- the pages on stages ---------------------------------------------------------------------

QWidget* pageOnStage(SceneContext& context, ManagedDevice* van, int type, bool top)
{
    // createWidget puts its page into the given layout, so an empty layout means that the device
    // has none of this type. That case and a stage that never appears both give null, which the
    // callers report as a missing page.
    QWidget* stage = context.newStage();
    auto* layout = new QHBoxLayout(stage);
    layout->setContentsMargins(0, 0, 0, 0);
    van->createWidget(type, layout);
    // With `top` the page keeps its own size in the upper left corner; otherwise the layout
    // stretches it over the whole stage.
    if (top && layout->count() > 0)
        layout->setAlignment(layout->itemAt(0)->widget(), Qt::AlignTop | Qt::AlignLeft);
    stage->show();
    if (!QTest::qWaitForWindowExposed(stage) || layout->count() == 0)
        return nullptr;
    return layout->itemAt(0)->widget();
}

// Set by the preparation and read by the check of the same scene. The page belongs to that scene's
// stage, so the pointer must not be used beyond it.
QWidget* configurationPage = nullptr;
QWidget* debugPage = nullptr;

bool prepareConfiguration(SceneContext& context, QString* error)
{
    ManagedDevice* van = makeVan(context, error);
    if (!van)
        return false;
    van->open();
    // The number comes from the peer's scenario, so seeing it proves that messages get through.
    // The page is built only afterwards and can show a connected van at once.
    if (!SceneContext::waitFor([van] { return van->serialNumber() == QLatin1String("VR-3-0042"); },
                               Timeout)) {
        *error = QStringLiteral("the van did not report its serial number");
        return false;
    }
    configurationPage = pageOnStage(context, van, 1, true);
    if (!configurationPage)
        *error = QStringLiteral("no configuration page");
    return configurationPage;
}

QString checkConfiguration(const QImage& picture, SceneContext&)
{
    QString fault = commonPictureCheck(picture);
    if (!fault.isEmpty())
        return fault;
    auto* state = configurationPage->findChild<QLabel*>(QStringLiteral("connectionStateLabel"));
    auto* serial = configurationPage->findChild<QLabel*>(QStringLiteral("serialNumber"));
    // The text is compared and not merely the presence of the label. The message shows what was
    // found, and an empty text if the label is missing.
    if (!state || state->text() != QLatin1String("connected"))
        return QStringLiteral("the page shows \"%1\"").arg(state ? state->text() : QString());
    if (!serial || serial->text() != QLatin1String("VR-3-0042"))
        return QStringLiteral("the serial number reads \"%1\"")
            .arg(serial ? serial->text() : QString());
    return checkShownTextsWhole(configurationPage);
}

// Runs a whole test, from start through high voltage to discharge, for both debug scenes.
// `jsonTab` only decides which tab is in front at the end.
bool prepareDebug(SceneContext& context, QString* error, bool jsonTab)
{
    PeerProcess* peer = nullptr;
    ManagedDevice* van = makeVan(context, error, &peer);
    if (!van)
        return false;
    // Built before the van is opened, the reverse of prepareConfiguration, so that the page is
    // there to log the states and traffic from the opening on.
    debugPage = pageOnStage(context, van, 8, false);
    if (!debugPage) {
        *error = QStringLiteral("no debug page");
        return false;
    }
    van->open();
    if (!SceneContext::waitFor([van] { return van->testState(ManagedDevice::Opened); }, Timeout)) {
        *error = QStringLiteral("the van did not open");
        return false;
    }
    // A short sine test: the page fills with states, measured values and traffic.
    CoreContext::instance()->measurementManager()->setOperationMode(OperationModeSinus);
    peer->control(QStringLiteral(
        R"(send {"ModeInfo":{"HvDevice":"Wavora","Mode":"Sinus","TimeControlled":false,"Voltage":{"Min":1000,"Max":36000,"Stepsize":1}}})"));
    // Gives the peer's message time to arrive and the page time to take it in before the controls
    // are used.
    SceneContext::runEventsFor(500);
    auto* voltage = debugPage->findChild<QLabel*>(QStringLiteral("voltageLabel"));
    auto* prepare = debugPage->findChild<QAbstractButton*>(QStringLiteral("preparePushButton"));
    auto* target = debugPage->findChild<QLineEdit*>(QStringLiteral("targetVoltageLineEdit"));
    if (!voltage || !prepare || !target) {
        *error = QStringLiteral("the debug page lacks its controls");
        return false;
    }
    auto* modes = debugPage->findChild<QComboBox*>(QStringLiteral("operationModeComboBox"));
    if (!modes || !SceneContext::waitFor([modes] { return modes->count() > 0; }, Timeout)) {
        *error = QStringLiteral("the debug page lists no mode");
        return false;
    }
    for (int i = 0; i < modes->count(); ++i) {
        const OperationModeInfo mode = modes->itemData(i).value<OperationModeInfo>();
        // Both the operation mode and the device's own name for it must match, since entries may
        // share one of the two. Without a match the current choice stays, and the error text
        // further down names it.
        if (mode.operationMode() == OperationModeSinus && mode.deviceModeName() == "Wavora")
            modes->setCurrentIndex(i);
    }
    target->setText(QStringLiteral("12"));
    QTest::mouseClick(prepare, Qt::LeftButton);
    // A text that ends in "[V]" is taken as the sign that a measured value has reached the page,
    // and so that the test is running.
    if (!SceneContext::waitFor([voltage] { return voltage->text().endsWith(QLatin1String("[V]")); },
                               Timeout)) {
        // Only on failure: collects the documents the peer recorded. The message keeps the last
        // 600 characters, because the latest messages tell most about where the start got stuck.
        QStringList docs;
        for (const QJsonObject& line : peer->records()) {
            if (line.contains(QStringLiteral("doc")))
                docs << QString::fromUtf8(
                    QJsonDocument(line.value("doc").toObject()).toJson(QJsonDocument::Compact));
        }
        *error = QStringLiteral("no measured voltage on the page (mode %1; the van received %2)")
                     .arg(modes->currentText(), docs.join(QLatin1Char(' ')).right(600));
        return false;
    }
    // Discharged, the van is ready for the next start again: both show in the States log after
    // the click.
    auto* states = debugPage->findChild<QPlainTextEdit*>(QStringLiteral("statesLogPlainTextEdit"));
    if (!states) {
        *error = QStringLiteral("the debug page has no States log");
        return false;
    }
    // The length of the log before the click. The van was ready before this test too, and without
    // this mark that older entry could pass for the new one.
    const int logged = states->toPlainText().size();
    QTest::mouseClick(debugPage->findChild<QAbstractButton*>(QStringLiteral("dischargePushButton")),
                      Qt::LeftButton);
    // Wants the two states in this order after the mark. With 500 characters logged, discharging
    // at 520 and ready at 560 succeed; ready at 300, or at 510 before the discharging, does not
    // count.
    const auto readyAgain = [states, logged] {
        const QString log = states->toPlainText();
        const int discharging =
            log.indexOf(QLatin1String("Wrapper state HvDeviceDischarging"), logged);
        return discharging >= 0 &&
               log.indexOf(QLatin1String("Wrapper state HvDeviceReadyForStart"), discharging) > 0;
    };
    if (!SceneContext::waitFor(readyAgain, Timeout)) {
        *error = QStringLiteral("the van did not discharge");
        return false;
    }
    // Switched last, as the controls used above need not be on the tab that is shown in the end.
    if (jsonTab)
        debugPage->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
    SceneContext::runEventsFor(200);
    return true;
}

QString checkDebug(const QImage& picture, SceneContext&)
{
    QString fault = commonPictureCheck(picture);
    if (!fault.isEmpty())
        return fault;
    // These labels are filled from what the van reports, so an empty one means that part of the
    // traffic did not reach the page.
    for (const char* name : {"voltageRangeLabel", "voltageLabel", "versionLabel", "lblVerrunState",
                             "lblWrappedState"}) {
        auto* label = debugPage->findChild<QLabel*>(QLatin1String(name));
        if (!label || label->text().isEmpty())
            return QStringLiteral("%1 is empty").arg(QLatin1String(name));
    }
    auto* states = debugPage->findChild<QPlainTextEdit*>(QStringLiteral("statesLogPlainTextEdit"));
    // The log still holds the state after the discharge, so the check can prove that the van was
    // at high voltage although it no longer is.
    if (!states ||
        !states->toPlainText().contains(QLatin1String("Vr state HvDeviceHvSourceActive")))
        return QStringLiteral("the States log does not show the van at high voltage");
    return checkShownTextsWhole(debugPage);
}

QString checkDebugJson(const QImage& picture, SceneContext&)
{
    QString fault = commonPictureCheck(picture);
    if (!fault.isEmpty())
        return fault;
    // Both directions and the current document must hold text, so traffic in only one direction is
    // not enough.
    for (const char* name : {"textFromServer", "textToServer", "textJsonCurrent"}) {
        auto* text = debugPage->findChild<QPlainTextEdit*>(QLatin1String(name));
        if (!text || text->toPlainText().isEmpty())
            return QStringLiteral("%1 is empty").arg(QLatin1String(name));
    }
    return checkShownTextsWhole(debugPage);
}

// --- the van's control panel on the measuring screen ------------------------------------------

// The van's parameters of its operation mode and nominal voltage.
constexpr int ModeParameter = 1000;
constexpr int NominalVoltageParameter = 1006;
// The van runs at the peak voltage of the PD peer's test-voltage sine, whose rms value the top
// bar shows in a sine mode.
constexpr double PeakVoltage = LiveTestVoltage;

// Gives the inner control widget of the van's side bar panel, or null if either is missing. It is
// looked up on each call, so no pointer is carried over from the preparation to the check.
QWidget* vanControlPanel(SceneContext& context)
{
    BaseSidebarWidget* panel = sidebarPanel(context, VanName);
    return panel ? panel->findChild<QWidget*>(QStringLiteral("ControlWidget")) : nullptr;
}

// The operator's choices in the van's panel: the sine test at the measurement's test voltage,
// typed into the panel's voltage box in kV peak.
bool setUpVan(SceneContext& context, ManagedDevice* van, QString* error)
{
    // The mode is set for the measurement as a whole, and the van has to follow. Its own parameter
    // is polled, so the panel is touched only once the van has taken the mode.
    CoreContext::instance()->measurementManager()->setOperationMode(OperationModeSinus);
    if (!SceneContext::waitFor(
            [van] { return van->parameterValue(ModeParameter).toInt() == OperationModeSinus; },
            Timeout)) {
        *error = QStringLiteral("the van did not take the sine test");
        return false;
    }
    QWidget* panel = vanControlPanel(context);
    auto* voltage =
        panel ? panel->findChild<DoubleSpinBox*>(QStringLiteral("voltageSpinBox")) : nullptr;
    auto* peak = panel ? panel->findChild<QAbstractButton*>(QStringLiteral("kVPeakRadio")) : nullptr;
    if (!voltage || !peak) {
        *error = QStringLiteral("the van's panel has no voltage box in kV peak");
        return false;
    }
    // The unit is chosen before the value is entered, because the number below is meant in kV
    // peak. The other way round it would be entered under whatever unit was selected before.
    QTest::mouseClick(peak, Qt::LeftButton);
    voltage->setValue(PeakVoltage / 1000.0);
    if (!SceneContext::waitFor(
            [van] {
                // 100 V either way are allowed, so a rounded entry passes: if 14142 V were entered
                // as 14.1 kV, the van would be 42 V off.
                return qAbs(van->parameterValue(NominalVoltageParameter).toDouble() -
                            PeakVoltage) <= 100.0;
            },
            Timeout)) {
        *error = QStringLiteral("the van's nominal voltage is %1 V, not the %2 V typed")
                     .arg(van->parameterValue(NominalVoltageParameter).toDouble())
                     .arg(PeakVoltage);
        return false;
    }
    return true;
}

bool prepareVanMeasuring(SceneContext& context, QString* error)
{
    LiveOptions options;
    options.operationMode = OperationModeSinus;
    // The measurement is given the rms value, the peak divided by the root of two, while setUpVan
    // enters the peak. For a peak of 10000 V this would be about 7071 V; both describe the same
    // sine.
    options.testVoltage = LiveTestVoltage / std::sqrt(2.0);
    options.makeHvSource = [](SceneContext& c, QString* e) { return makeVan(c, e); };
    // Hooks setUpVan into the shared preparation as the step for the HV source, so a van that does
    // not take its mode or voltage fails the preparation with its own message.
    options.prepareHvSource = [&context](ManagedDevice* van, QString* fault) {
        return setUpVan(context, van, fault);
    };
    if (!prepareLiveMeasurementWith(context, error, options))
        return false;
    QWidget* panel = vanControlPanel(context);
    auto* bar =
        panel ? panel->findChild<QProgressBar*>(QStringLiteral("hvChargeProgressBar")) : nullptr;
    if (!bar) {
        *error = QStringLiteral("the measuring screen shows no van panel with its bar");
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
    // The side bar shows the van's panel down to its "HV Off", as the operator scrolls it.
    auto* hvOff = panel->findChild<QAbstractButton*>(QStringLiteral("hvOffButton"));
    // Climbs from the panel's parent to the nearest scroll area around it and leaves 10 pixels
    // above and below the button. A missing button ends the loop at once; checkVanMeasuring
    // reports it.
    for (QWidget* up = panel->parentWidget(); up && hvOff; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(hvOff, 0, 10);
            break;
        }
    }
    SceneContext::settle();
    return true;
}

// The widget's rectangle in the main window, cut to what its scroll areas leave in view.
QRect visibleInWindow(QWidget* widget, QWidget* window)
{
    // Starts with the whole widget and cuts it by the viewport of each scroll area on the way up,
    // then by the window. A button 40 pixels high with 20 of them below a viewport's edge comes
    // back 20 high, and one fully out of view comes back empty.
    QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            QWidget* viewport = area->viewport();
            shown &= QRect(viewport->mapTo(window, QPoint(0, 0)), viewport->size());
        }
    }
    return shown & window->rect();
}

// The crown of the van's panel opens the dialog that holds the van's debug page; closed again.
QString checkCrownOffersDebugPage(SceneContext& context)
{
    BaseSidebarWidget* panel = sidebarPanel(context, VanName);
    auto* crown =
        panel ? panel->findChild<QAbstractButton*>(QStringLiteral("expertModeButton")) : nullptr;
    if (!crown || !crown->isVisible())
        return QStringLiteral("the van's panel offers no crown");
    QTest::mouseClick(crown, Qt::LeftButton);
    // Asks for the dialog anew each time, because there may be none until the click has taken
    // effect. An existing dialog without the debug page gives null as well.
    const auto debugPage = [panel]() -> QWidget* {
        QDialog* dialog = panel->expertDialog();
        return dialog ? dialog->findChild<QWidget*>(QStringLiteral("DebugWidget")) : nullptr;
    };
    const bool shown =
        SceneContext::waitFor([&] { return debugPage() && debugPage()->isVisible(); }, Timeout);
    // The fault is kept and returned only at the end, so the dialog is closed in either case and
    // does not stay in front of the window.
    QString fault;
    if (!shown)
        fault = QStringLiteral("the crown dialog does not show the van's debug page");
    else if (!debugPage()->findChild<QTabWidget*>(QStringLiteral("tabWidget")))
        fault = QStringLiteral("the crown dialog's page is not the van's debug page");
    if (QDialog* dialog = panel->expertDialog()) {
        dialog->close();
        // Under a window system the screen below the closed dialog is drawn again once its
        // exposure comes back; the later checks read the window as the screen shows it.
        SceneContext::waitFor([dialog] { return !dialog->isVisible(); }, Timeout);
        context.mainWindow()->repaint();
        SceneContext::runEventsFor(300);
    }
    return fault;
}

// Checks from the whole to the detail: picture, screen layout, panel, mode, voltage, then "HV
// Off". The crown comes last because its test clicks and opens a dialog, while the checks before
// it need the screen undisturbed.
QString checkVanMeasuring(const QImage& picture, SceneContext& context)
{
    QString fault = commonPictureCheck(picture);
    if (!fault.isEmpty())
        return fault;
    fault = checkMeasuringScreenLayout(context);
    if (!fault.isEmpty())
        return fault;
    QWidget* panel = vanControlPanel(context);
    QWidget* sidebar = context.mainWindow()->findChild<QWidget*>(QStringLiteral("sidebarWidget"));
    if (!panel || !panel->isVisible() || !sidebar || !sidebar->isAncestorOf(panel))
        return QStringLiteral("the van's control panel is not in the side bar");
    auto* pages = panel->findChild<QStackedWidget*>(QStringLiteral("stateWidget"));
    // A page that is not found gives null and so never equals the current one, which makes a
    // missing HV-on page a fault too.
    if (!pages || pages->currentWidget() != panel->findChild<QWidget*>(QStringLiteral("hvOnPage")))
        return QStringLiteral("the panel does not show its HV-on page during the test");
    // The mode the measurement runs in, named whole.
    auto* combo = panel->findChild<QComboBox*>(QStringLiteral("operationModeCombo"));
    // Compared by the data behind the entry and not by its text, so the wording of the mode does
    // not matter here.
    if (!combo || combo->currentData().value<OperationModeInfo>().operationMode() !=
                      OperationModeSinus)
        return QStringLiteral("the panel shows the mode \"%1\"")
            .arg(combo ? combo->currentText() : QString());
    if (combo->width() < combo->sizeHint().width())
        return QStringLiteral("the mode \"%1\" is cut off").arg(combo->currentText());
    // The bar reads the van's measured peak voltage in kV, near the voltage set.
    auto* bar = panel->findChild<QProgressBar*>(QStringLiteral("hvChargeProgressBar"));
    const QString text = bar->text();
    bool ok = false;
    // Takes the part before the first space and strips the unit, so "14.1 kV" and "14.1kV" both
    // give 14.1. The default locale does the reading, so a decimal comma is understood where that
    // locale uses one.
    const double kilovolts =
        QLocale().toDouble(text.section(QLatin1Char(' '), 0, 0).remove(QStringLiteral("kV")), &ok);
    // The band is 90 to 105 percent of the peak: for 10 kV a reading from 9 to 10.5 passes. A text
    // that is no number or lacks the unit fails as well.
    if (!bar->isVisible() || !ok || !text.endsWith(QLatin1String("kV")) ||
        kilovolts < 0.9 * PeakVoltage / 1000.0 || kilovolts > 1.05 * PeakVoltage / 1000.0)
        return QStringLiteral("the voltage bar reads \"%1\"").arg(text);
    if (bar->fontMetrics().horizontalAdvance(text) > bar->width())
        return QStringLiteral("the voltage \"%1\" is cut off").arg(text);
    // "HV Off" is there to be pressed: enabled, whole, and in view once the side bar is scrolled
    // to the panel (not cut by the panel's own height or hidden below the control panel).
    auto* hvOff = panel->findChild<QAbstractButton*>(QStringLiteral("hvOffButton"));
    if (!hvOff || !hvOff->isVisible() || !hvOff->isEnabled())
        return QStringLiteral("the panel offers no \"HV Off\" during the test");
    // Width and height are both asked, since a panel that is too low can squeeze the button flat
    // while its text still fits sideways.
    if (hvOff->width() < hvOff->fontMetrics().horizontalAdvance(hvOff->text()) ||
        hvOff->height() < hvOff->fontMetrics().height())
        return QStringLiteral("\"%1\" is cut off (%2 x %3 px)")
            .arg(hvOff->text())
            .arg(hvOff->width())
            .arg(hvOff->height());
    const QRect hvOffShown = visibleInWindow(hvOff, context.mainWindow());
    // Any difference in size means that some part is cut, so the whole button must be in view,
    // unlike in the checks where an overlap will do.
    if (hvOffShown.size() != hvOff->size())
        return QStringLiteral("\"HV Off\" lies out of view (%1 x %2 px of %3 x %4 shown)")
            .arg(hvOffShown.width())
            .arg(hvOffShown.height())
            .arg(hvOff->width())
            .arg(hvOff->height());
    fault = checkShownTextsWhole(panel);
    if (!fault.isEmpty())
        return fault;
    // The same rms value as given to the measurement in prepareVanMeasuring; the peak would be too
    // high by the root of two.
    fault = checkLiveValues(context.mainWindow(), LiveTestVoltage / std::sqrt(2.0));
    if (!fault.isEmpty())
        return fault;
    return checkCrownOffersDebugPage(context);
}

// The two debug scenes share prepareDebug and differ in its flag and in their checks; the lambdas
// are there to bind that flag. Each scene prepares its own van and peer and so does not depend on
// another having run.
const bool registered =
    SceneRegistry::add(
        {QStringLiteral("van-measuring-panel"),
         QStringLiteral("The measuring screen during a sine test of the test van: its control "
                        "panel with HV on, the voltage and \"HV Off\""),
         prepareVanMeasuring,
         checkVanMeasuring,
         {}}) &&
    SceneRegistry::add({QStringLiteral("van-configuration-page"),
                        QStringLiteral("The configuration page of a connected test van with its "
                                       "serial number"),
                        prepareConfiguration,
                        checkConfiguration,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("van-debug-page"),
                        QStringLiteral("The test van's debug page after a test: modes, ranges, "
                                       "states and logs"),
                        [](SceneContext& c, QString* e) { return prepareDebug(c, e, false); },
                        checkDebug,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("van-debug-json"),
                        QStringLiteral("The test van's debug page after a test: the JSON "
                                       "traffic with the van"),
                        [](SceneContext& c, QString* e) { return prepareDebug(c, e, true); },
                        checkDebugJson,
                        {}});

} // namespace

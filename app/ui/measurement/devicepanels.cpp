/*
 * Builds the side-bar panels of the devices and carries phase mappings between the selection
 * widgets, the devices and the screen's callback. DevicePhaseSelections wraps createDevicePanel
 * and holds back mappings signalled while a panel is being made; applyHeld then hands the held one
 * to the callback, and later changes go there directly. The remaining functions give screens their
 * exit button, the current task's devices and the prompt shown before closing.
 */
#include "ui/measurement/devicepanels.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/devicemanager.h"
#include "devices/devicesemantic.h"
#include "devices/manageddevice.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/kit/basesidebarwidget.h"
#include "ui/kit/pushbutton.h"
#include "ui/measurement/phaseselectionwidget.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int ControlPanel = 2;
constexpr int ExpertPanel = 8;
// The name ties the two prompt functions together: one sets it on the box, the other searches for
// it.
const char CalibratorPromptName[] = "calibratorPrompt";

} // namespace

BaseSidebarWidget* createDevicePanel(ManagedDevice* device, bool offerAllPhases, int initialPhase,
                                     const std::function<void(PhaseSelectionWidget*)>& wire,
                                     QWidget* parent)
{
    auto* panel = new BaseSidebarWidget(parent);
    panel->setTitle(device->name());
    auto* layout = new QVBoxLayout(panel->contentWidget());
    layout->setContentsMargins(0, 0, 0, 0);
    const QMap<int, QString> phases = device->phaseNames();
    if (!phases.isEmpty()) {
        auto* selection = new PhaseSelectionWidget(device->uuid(), panel->contentWidget());
        // Runs before populate and selectPhase, so whatever wire connects also receives the
        // mappings those calls signal. A device without phases gets no selection widget, and wire
        // is not called.
        if (wire)
            wire(selection);
        selection->populate(phases, offerAllPhases, false);
        for (auto it = phases.cbegin(); it != phases.cend(); ++it)
            selection->selectPhase(it.key(), initialPhase);
        layout->addWidget(selection);
    }
    device->createWidget(ControlPanel, layout);
    // The control widget already exists when the settings are reset; the expert page is dealt with
    // afterwards.
    device->resetSettings();
    addExpertPanel(panel, device);
    return panel;
}

void addExpertPanel(BaseSidebarWidget* panel, ManagedDevice* device)
{
    if (!device->hasWidget(ExpertPanel))
        return;
    panel->setExpertModeEnabled(true);
    if (device->deviceSemantic() == DeviceSemanticPdDevice) {
        // The builder may run after the device is gone; the pointer is null then and the page
        // stays empty. Other kinds of device get their expert widget at once.
        QPointer<ManagedDevice> owner(device);
        panel->setExpertPageBuilder([owner](QLayout* expert) {
            if (owner && expert)
                owner->createWidget(ExpertPanel, expert);
        });
    } else if (QLayout* expert = panel->expertLayout()) {
        device->createWidget(ExpertPanel, expert);
    }
}

PushButton* createExitButton(const QString& text, const QString& whatsThis, QWidget* parent)
{
    auto* exitButton = new PushButton(text, parent);
    exitButton->setObjectName(QStringLiteral("exitButton"));
    const QString exitShortcut =
        GlobalConfiguration::instance()->shortcut(QStringLiteral("ShortcutExit"));
    // Setting an empty sequence would remove the mnemonic that the button took from its text.
    if (!exitShortcut.isEmpty())
        exitButton->setShortcut(QKeySequence::fromString(exitShortcut, QKeySequence::NativeText));
    exitButton->setWhatsThis(whatsThis);
    return exitButton;
}

// Without a current task the list is empty, so callers can loop over it unchecked.
QList<ManagedDevice*> devicesOfCurrentTask()
{
    Task* task = CoreContext::instance()->taskController()->currentTask();
    if (!task)
        return {};
    return CoreContext::instance()->deviceManager()->managedDevicesOf(task->deviceUuidList());
}

bool calibratorPromptShowing(const QWidget* screen)
{
    // Only the screen's own box counts, not one of a nested widget. Deletion on close is deferred,
    // so the box is still found while its finished signal closes the screen.
    return screen->findChild<QMessageBox*>(QLatin1String(CalibratorPromptName),
                                           Qt::FindDirectChildrenOnly);
}

void closeAfterCalibratorPrompt(QWidget* screen)
{
    auto* box = new QMessageBox(
        QMessageBox::Warning,
        QCoreApplication::translate("CalibratorPrompt", "Disconnect calibrator"),
        QCoreApplication::translate("CalibratorPrompt",
                                    "Please disconnect the calibrator and press OK to continue!"),
        QMessageBox::Ok, screen);
    box->setObjectName(QLatin1String(CalibratorPromptName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The signal comes however the box is dismissed, by OK or Escape, so each way closes the
    // screen. open() returns at once, and the closing happens later.
    QObject::connect(box, &QDialog::finished, screen, &QWidget::close);
    box->open();
}

DevicePhaseSelections::DevicePhaseSelections(Apply apply, QObject* screen)
    : QObject(screen)
    , m_apply(std::move(apply))
{}

BaseSidebarWidget* DevicePhaseSelections::makePanel(ManagedDevice* device, bool offerAllPhases,
                                                    int initialPhase, QWidget* parent)
{
    // The earlier value is restored at the end, so a nested call does not end the holding of the
    // outer one.
    const bool before = std::exchange(m_holding, true);
    BaseSidebarWidget* panel = createDevicePanel(
        device, offerAllPhases, initialPhase,
        [this, device](PhaseSelectionWidget* selection) {
            m_selections.insert(device->uuid(), selection);
            connect(selection, &PhaseSelectionWidget::phaseMappingChanged, this,
                    &DevicePhaseSelections::onSelectionMapping);
            // Looks the widget up by uuid at each change instead of capturing it, so a deleted
            // selection is skipped.
            connect(device, &ManagedDevice::phaseMappingChanged, this,
                    [this](const QHash<int, int>& mapping, const ManagedDeviceUuid& uuid) {
                        if (PhaseSelectionWidget* shown = m_selections.value(uuid))
                            shown->setPhaseMapping(mapping, uuid);
                    });
            // Unset until the first setRunning; after that a panel made during a run starts out
            // disabled.
            if (m_running)
                selection->setDisabled(*m_running);
        },
        parent);
    m_holding = before;
    return panel;
}

void DevicePhaseSelections::applyHeld(const ManagedDeviceUuid& uuid)
{
    const auto found = m_held.find(uuid);
    if (found == m_held.end())
        return;
    // The mapping is copied and its entry removed before the callback runs, so the callback may
    // cause new entries, and a second call does nothing.
    const QHash<int, int> mapping = found.value();
    m_held.erase(found);
    m_apply(mapping, uuid);
}

void DevicePhaseSelections::setRunning(bool running)
{
    m_running = running;
    for (const QPointer<PhaseSelectionWidget>& selection : qAsConst(m_selections)) {
        if (selection)
            selection->setDisabled(running);
    }
}

PhaseSelectionWidget* DevicePhaseSelections::selection(const ManagedDeviceUuid& uuid) const
{
    // Null for an unknown uuid and for a widget already destroyed.
    return m_selections.value(uuid);
}

void DevicePhaseSelections::onSelectionMapping(const QHash<int, int>& mapping,
                                               const ManagedDeviceUuid& uuid)
{
    if (m_holding) {
        // Each insert replaces the one before, so of several mappings signalled during the build
        // only the last is kept.
        m_held.insert(uuid, mapping);
        return;
    }
    // A direct change outdates the held mapping; left in place, it would be put back by a later
    // applyHeld.
    m_held.remove(uuid);
    m_apply(mapping, uuid);
}

#pragma once

#include "devices/manageddeviceuuid.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class BaseSidebarWidget;
class ManagedDevice;
class PhaseSelectionWidget;
class PushButton;
class QString;
class QWidget;

// The side-bar panel of one device on the calibration and sensitivity screens: titled with the
// device's name; a phase selection when the device has phases, handed to wire before it is
// filled (so the screen hears the first mapping) and then showing every phase on initialPhase;
// the device's control panel with its settings reset; and its expert panel when it offers one.
BaseSidebarWidget* createDevicePanel(ManagedDevice* device, bool offerAllPhases, int initialPhase,
                                     const std::function<void(PhaseSelectionWidget*)>& wire,
                                     QWidget* parent);

// The phase selections of the PD device panels on the calibration and sensitivity screens. A
// selection's mappings go to the screen's apply and the device's own ones to the selection; a
// selection is disabled while a run goes, also one made during it. While a panel is made, its
// selection tells a mapping per input of which only the last counts: those are held and the last
// is applied once, after the panel (applyHeld), so the device gets one mapping instead of one per
// input. A mapping told later (by the operator, or echoed by the device) makes a held one stale.
class DevicePhaseSelections : public QObject
{
public:
    using Apply = std::function<void(const QHash<int, int>&, const ManagedDeviceUuid&)>;

    DevicePhaseSelections(Apply apply, QObject* screen);

    // The device's panel, made in parent as createDevicePanel makes it.
    BaseSidebarWidget* makePanel(ManagedDevice* device, bool offerAllPhases, int initialPhase,
                                 QWidget* parent);
    // Applies the mapping held for the device, if one is.
    void applyHeld(const ManagedDeviceUuid& uuid);
    void setRunning(bool running);
    PhaseSelectionWidget* selection(const ManagedDeviceUuid& uuid) const;

private:
    void onSelectionMapping(const QHash<int, int>& mapping, const ManagedDeviceUuid& uuid);

    Apply m_apply;
    bool m_holding = false;
    // What setRunning last told, for the selections made after it.
    std::optional<bool> m_running;
    QHash<ManagedDeviceUuid, QHash<int, int>> m_held;
    QHash<ManagedDeviceUuid, QPointer<PhaseSelectionWidget>> m_selections;
};

// Gives the panel the device's expert panel, when the device offers one, behind the crown of
// its title row. A PD device's expert panel only shows and edits the device's parameters, so it
// is built when the crown first opens it (most runs never do). An HV source's is built with the
// panel: it may act from the moment it exists (the simulated source takes its test voltage from
// it, a debug page logs the traffic from then on).
void addExpertPanel(BaseSidebarWidget* panel, ManagedDevice* device);

// The side bar's Exit button with the screen's own texts and the configured exit shortcut.
PushButton* createExitButton(const QString& text, const QString& whatsThis, QWidget* parent);

// The managed devices of the task controller's current task; empty without a current task.
QList<ManagedDevice*> devicesOfCurrentTask();

// Leaving a calibrator screen: asks the operator to take the calibrator off and closes the screen
// once that is confirmed. The box blocks the window but not the event loop, so what the cancelled
// recording left to do and the screen's last paints run while it shows, each in a pass of its
// own, and the screen closes in the confirming click.
void closeAfterCalibratorPrompt(QWidget* screen);
// Whether the screen's calibrator prompt is showing (its Exit was taken already).
bool calibratorPromptShowing(const QWidget* screen);

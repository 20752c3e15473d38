#pragma once

#include <QList>

#include <functional>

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

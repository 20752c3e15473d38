#pragma once

// What the wizard scenes share: a wizard shown over the middle of the main window as exec
// would show it, the picture of the window with the wizard drawn in, and the check that the
// wizard stands in that picture.

#include "scenes.h"

#include <QImage>
#include <QPointer>
#include <QWizard>

namespace WizardScene {

constexpr int ActivationTimeout = 30000;

// The wizard of the current scene, set by placeOverWindow.
extern QPointer<QWizard> shownWizard;

void placeOverWindow(SceneContext& context, QWizard* wizard);
// Makes the wizard the active window, as exec does and as the window system does when a
// dialog over it closes, and waits (bounded) until it is: its buttons are enabled only while it
// is active. A busy machine delivers activation changes late, also one that another window
// asked for earlier, so the request is repeated until the wizard holds the activation. Only
// for those two moments: elsewhere a scene waits for the activation and never asks for it.
bool activateWizard(QWizard* wizard, int timeoutMs = ActivationTimeout);
QImage grabWithWizard(SceneContext& context);
// The fault, or an empty text.
QString checkWizardDrawn(const QImage& picture, SceneContext& context);

} // namespace WizardScene

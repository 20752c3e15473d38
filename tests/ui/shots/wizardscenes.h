#pragma once

// What the wizard scenes share: a wizard shown over the middle of the main window as exec
// would show it, the picture of the window with the wizard drawn in, and the check that the
// wizard stands in that picture.

#include "scenes.h"

#include <QImage>
#include <QPointer>
#include <QWizard>

namespace WizardScene {

// The wizard of the current scene, set by placeOverWindow.
extern QPointer<QWizard> shownWizard;

void placeOverWindow(SceneContext& context, QWizard* wizard);
QImage grabWithWizard(SceneContext& context);
// The fault, or an empty text.
QString checkWizardDrawn(const QImage& picture, SceneContext& context);

} // namespace WizardScene

/*
 * Sets the wizard's buttons from two facts, whether its window is active and whether the current
 * page is complete. It keeps no state, so it has to be called again whenever either changes.
 */
#include "ui/exchange/wizardbuttons.h"

#include <QAbstractButton>
#include <QWizard>

void enableWizardButtons(QWizard* wizard)
{
    const bool active = wizard->isActiveWindow();
    const QWizardPage* page = wizard->currentPage();
    for (QWizard::WizardButton which :
         {QWizard::BackButton, QWizard::NextButton, QWizard::CommitButton, QWizard::FinishButton,
          QWizard::CancelButton, QWizard::HelpButton}) {
        QAbstractButton* button = wizard->button(which);
        if (!button)
            continue;
        bool enabled = active;
        const bool needsCompletePage = which == QWizard::NextButton ||
                                       which == QWizard::CommitButton ||
                                       which == QWizard::FinishButton;
        // The page is asked only in an active wizard; without a current page these buttons follow
        // the window alone.
        if (enabled && needsCompletePage && page)
            enabled = page->isComplete();
        button->setEnabled(enabled);
    }
}

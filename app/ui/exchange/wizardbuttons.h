#pragma once

class QWizard;

// Both exchange wizards: an inactive wizard shows every button disabled; an active one enables
// Back, Cancel and Help, and Next, Commit and Finish only while the current page is complete.
void enableWizardButtons(QWizard* wizard);

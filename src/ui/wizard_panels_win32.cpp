/*
 * Defines the single shared panel record and resets it to all-null fields.
 */
#include "ui/wizard_panels.h"

WizardPanels gWizardPanels;

void ResetWizardPanels() { gWizardPanels = WizardPanels{}; }

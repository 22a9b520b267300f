// The one-time subsidy-lock key page of manual activation.
#include "ActivationWizard.h"

#include "DeviceMgrTrace.h"

void ActivationWizard::createOTKSLLayout(int) {}
void ActivationWizard::updateOTKSLLayout(int) {}
void ActivationWizard::SetESNandMEID() {}
void ActivationWizard::VerifyOTKSL() {}

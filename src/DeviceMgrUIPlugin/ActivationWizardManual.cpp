// Manual activation: the MSL page and the MIN/MDN/SID/PRL page.
#include "ActivationWizard.h"

#include "DeviceMgrTrace.h"

void ActivationWizard::ManualActivate()
{
    DEVMGR_TRACE("manual activation not built yet");
}

void ActivationWizard::createMSLLayout() {}
void ActivationWizard::updateMSLLayout() {}
void ActivationWizard::verifyMSL() {}
void ActivationWizard::createMINandSIDLayout() {}
void ActivationWizard::AddMINSIDItemsToLayout() {}
void ActivationWizard::SetMINandSIDConfig() {}
void ActivationWizard::updateMINandSIDLayout() {}
void ActivationWizard::verifyMINSID() {}
void ActivationWizard::onTextEdited(QString) {}
void ActivationWizard::onBtnBrowserPRLClicked() {}
int ActivationWizard::minLength() const { return 0; }
int ActivationWizard::mdnLength() const { return 0; }
int ActivationWizard::sidLength() const { return 0; }

// Manual activation: the MSL page and the MIN/MDN/SID/PRL page.
#include "ActivationWizard.h"

#include "DeviceMgrTrace.h"

void ActivationWizard::ManualActivate()
{
    int32_t status = 0;
    if (ORVA_DevSrv_GetOTKSLStatus(&status, &m_ucOTKSLRetryTimes) != ORVA_ERROR_SUCCESS) {
        DEVMGR_TRACE("Manual Activation returned failure.{may be not supported)");
        createMessageDisplayLayout(tr(QStringLiteral("IDS_ACTIVE_FAILED")));
        return;
    }
    m_iOTKSLStatus = status;
    switch (m_iOTKSLStatus) {
    case OTKSL_STATUS_LOCKED:
        createOTKSLLayout(m_ucOTKSLRetryTimes);
        break;
    case OTKSL_STATUS_MSL_REQUIRED:
        createMSLLayout();
        break;
    case OTKSL_STATUS_PROGRAMMABLE:
        createMINandSIDLayout();
        break;
    default:
        // A status the wizard does not know: nothing can be programmed, and
        // an empty page would leave the user with a Next that does nothing.
        DEVMGR_TRACE("unknown subsidy-lock status %d", m_iOTKSLStatus);
        createMessageDisplayLayout(tr(QStringLiteral("IDS_ACTIVE_FAILED")));
        m_iCurrentPage = PAGE_FAILED;
        break;
    }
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

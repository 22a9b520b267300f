// The service's side of the CDMA activation wizard: the host's command and
// the automatic launch once a device that is not activated has started.
#include "DeviceMgrService.h"

#include "ActivationConfigParse.h"
#include "ActivationWizard.h"
#include "DeviceMgrTrace.h"
#include "ExtendDialog.h"
#include "OrvaSdk.h"

#include <QtCore/QTimer>

void CDeviceMgrService::ActivateDevice()
{
    if (!m_pActivationWizard)
        m_pActivationWizard = ActivationWizard::Instance();
    if (m_pParentWidget)
        m_pActivationWizard->showActivationDlg(m_pParentWidget);
}

void CDeviceMgrService::AutolaunchActivation()
{
    DEVMGR_TRACE("Entered");
    if (m_bMsgBoxShown || !m_bFrameShown)
        return;
    if (m_pInfoDlg && m_pInfoDlg->isVisible()) {
        // Not over the information dialog: again in ten seconds.
        if (!m_pActivationRetryTimer) {
            m_pActivationRetryTimer = new QTimer(this);
            m_pActivationRetryTimer->setSingleShot(true);
            m_pActivationRetryTimer->setInterval(10000);
            connect(m_pActivationRetryTimer.data(), &QTimer::timeout, this,
                    &CDeviceMgrService::AutolaunchActivation, Qt::UniqueConnection);
        }
        m_pActivationRetryTimer->start();
        return;
    }
    if (m_bActivationLaunched)
        return;
    m_bActivationLaunched = true;
    if (!m_bDeviceAvialable || m_enProductType != PRODUCT_TYPE_CDMA)
        return;

    DEVMGR_TRACE("m-DeviceAviable is TRUE");
    ActivationConfigParse* config = ActivationConfigParse::GetInstance();
    // Read once per process.
    static ActivationInfo ActivationInfoInstance;
    static bool s_bConfigRead = false;
    static bool s_bConfigOk = false;
    // Where the record came from, for the warnings below.
    static QString s_strConfigFile;
    static qint64 s_iActiveTypeLine = 0;
    if (!s_bConfigRead) {
        s_bConfigRead = true;
        ActivationInfoInstance = *config->GetActivationInfo(s_bConfigOk);
        s_strConfigFile = ActivationConfigParse::filePath();
        s_iActiveTypeLine = config->activeTypeLine();
    }
    config->Release();
    // The card is left unactivated here without a word to the user: the
    // setup of the installation is at fault, and the log is where it shows.
    if (!s_bConfigOk) {
        DEVMGR_WARN("Failed to read Config data from %s: a device that is not activated is not offered "
                    "activation",
                    qUtf8Printable(s_strConfigFile));
        return;
    }

    DEVMGR_TRACE("ActivationInfoInstance.strActiveType is %d", ActivationInfoInstance.strActiveType);
    const int type = ActivationInfoInstance.strActiveType;
    if (type != 0 && type != 1 && type != 2) {
        DEVMGR_WARN("%s:%lld: activetype %d is none of 0 (over the air), 1 (by hand) and 2 (the user "
                    "chooses): a device that is not activated is not offered activation",
                    qUtf8Printable(s_strConfigFile), s_iActiveTypeLine, type);
        return;
    }
    int32_t status = 2;
    DEVMGR_TRACE("calling GetOTAActStatus");
    if (ORVA_DevSrv_GetOTAActStatus(&status) == ORVA_ERROR_SUCCESS && status == 0) {
        DEVMGR_TRACE("OTK status is unactivated");
        ActivateDevice();
    }
}

bool CDeviceMgrService::IsActivationWindowShown()
{
    return m_pActivationWizard && m_pActivationWizard->IsActivationWindowShown();
}

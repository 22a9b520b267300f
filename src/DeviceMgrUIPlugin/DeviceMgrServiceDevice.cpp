// The service following the device through its life: detection, becoming
// active, initialisation, change for another device and removal, with the
// plugin reloads a new device needs and the popups that must close when a
// device goes.
#include "DeviceMgrService.h"

#include "ActivationWizard.h"
#include "CommonUtils.h"
#include "DeviceMgrChooseDevice.h"
#include "DeviceMgrServiceCodes.h"
#include "DeviceMgrTrace.h"
#include "DeviceMgrWin7Thread.h"
#include "HostServiceLookup.h"
#include "HostServices.h"
#include "SdCardExistThread.h"
#include "Startup.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

using namespace DeviceMgr;

namespace {

bool isMultiModeCard(DeviceMgrUILogic* logic)
{
    bool multiMode = false;
    return logic->GetMultiModeCardStatus(&multiMode, nullptr, nullptr) == DEVMGR_OK && multiMode;
}

} // namespace

void CDeviceMgrService::StartDetectDevice()
{
    if (ORVA_DevSrv_DetectDevice() != ORVA_ERROR_SUCCESS)
        DEVMGR_WARN("ORVA_DevSrv_DetectDevice failed");
}

void CDeviceMgrService::ShowChooseDevice()
{
    if (!m_pDlgChooseDev)
        DEVMGR_TRACE("m_pDlgChooseDev is NULL");
    chooser()->ShowChooseDlg(m_pParentWidget);
}

bool CDeviceMgrService::IsDeviceAvialable()
{
    ORVA_EN_DEVICE_STATUS status = DEVICE_STATUS_NONE;
    m_bDeviceAvialable = ORVA_DevSrv_GetDevStatus(&status) == ORVA_ERROR_SUCCESS &&
                         (status == DEVICE_STATUS_ATTACHED || status == DEVICE_STATUS_AVAILABLE);
    return m_bDeviceAvialable;
}

bool CDeviceMgrService::IsValidSim()
{
    if (!IsDeviceAvialable())
        return false;
    if (!m_pUILogic.load() || m_enCardState != CARDLOCK_NOT_LOCKED)
        return false;
    if (m_ensimState == ROMSIM)
        return true;
    return m_bValidSim && m_bValidPinState;
}

void CDeviceMgrService::onUpdateChooseDevice()
{
    DEVMGR_TRACE("device list changed");
    if (m_pDlgChooseDev)
        m_pDlgChooseDev->PopulateList();
}

void CDeviceMgrService::storeProductType(ORVA_EN_PRODUCT_TYPE type)
{
    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("ProductType"),
                             QString::number(static_cast<int>(type)));
}

void CDeviceMgrService::reloadDevicePlugins()
{
    if (m_strDeviceName == m_strLastDeviceName || !m_pDlgChooseDev)
        return;
    const bool typeChanged = m_enProductType != m_enLastProductType &&
                             m_enProductType != PRODUCT_TYPE_UNKNOWN &&
                             m_enLastProductType != PRODUCT_TYPE_UNKNOWN;
    m_pDlgChooseDev->ReloadPlugins(m_strDeviceName, typeChanged);
}

void CDeviceMgrService::noteDeviceAvailable()
{
    m_bDeviceAvialable = true;
    ORVA_EN_PRODUCT_TYPE type = PRODUCT_TYPE_UNKNOWN;
    ORVA_DevSrv_GetProductType(&type);
    storeProductType(type);
}

void CDeviceMgrService::adoptCurrentDevice(DeviceMgrUILogic* logic)
{
    const QString name = logic->GetCurrentDeviceName();
    if (!name.isEmpty()) {
        m_strDeviceName = name;
        ORVA_DevSrv_GetProductType(&m_enProductType);
    }
    storeProductType(m_enProductType);
}

void CDeviceMgrService::handleDevDetectEvent()
{
    noteDeviceAvailable();
    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (logic && m_bFrameShown) {
        showInfoDlg(tr(QStringLiteral("IDS_DETECTE_DEVICE")), 10000);
        if (m_pDlgChooseDev) {
            m_pDlgChooseDev->PopulateList();
            // Refreshes the logic's current device.
            logic->GetSystemDevStatus();
            adoptCurrentDevice(logic);
            reloadDevicePlugins();
        }
    }

    // Fetching the settings plugin is what makes the host create it.
    if (logic && isMultiModeCard(logic)) {
        PluginContainer* container = cachedPluginContainer();
        if (!container)
            return;
        ISettingUIPlugin* settings = hostService<ISettingUIPlugin>(CLSID_SETTINGUI, NUM_SETTINGUI, container);
        if (!settings) {
            DEVMGR_TRACE("Create SettingUIPlugin failed");
            return;
        }
        DEVMGR_TRACE("Create SettingUIPlugin succeeded, module name: %s",
                     qPrintable(settings->GetModuleName()));
    }
}

void CDeviceMgrService::handleDevChangeEvent()
{
    noteDeviceAvailable();
    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (!logic || !m_bFrameShown || !m_pDlgChooseDev)
        return;
    if (m_bValidSim)
        showInfoDlg(tr(QStringLiteral("IDS_INIT_DEV_UNDERWAY")), 3000);
    m_pDlgChooseDev->PopulateList();
    adoptCurrentDevice(logic);
}

void CDeviceMgrService::caseDeviceInitSuccess()
{
    if (!m_pSdCardThread)
        m_pSdCardThread = new SdCardExistThread;
    if (!m_pSdCardThread->isRunning())
        m_pSdCardThread->start();
    else
        m_pSdCardThread->addThreadTime();

    m_bDeviceAvialable = true;
    if (m_bValidSim && m_bCardLockMsgShown) {
        // The card reports its network lock before its initialisation
        // success, and the lock message that report opened is still waiting
        // for the user: it belongs to this card, so nothing is a leftover.
        DEVMGR_TRACE("the card's network-lock message is open: popups stay");
    } else if (m_bValidSim) {
        // The card reports its network lock before its initialisation
        // success: the unlock dialog that report opened is not a leftover.
        const bool cardLockDlg = isCardLockDlgShown();
        closeAllPopups(false);
        if (cardLockDlg)
            restoreCardLockDlg();
    }

    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (m_enProductType == PRODUCT_TYPE_CDMA && logic) {
        if (isMultiModeCard(logic)) {
            if (logic->GetSimStatus() == ROMSIM) {
                m_ensimState = ROMSIM;
                // The check may open a box, in whose loop the host may stop
                // the service.
                const QPointer<CDeviceMgrService> self(this);
                checkPINWithWin7();
                if (!self)
                    return;
            }
        } else {
            AutolaunchActivation();
        }
    }

    initMainMenuObj();
    updatePinMenu();

    PluginContainer* container = Startup::GetPluginContainer();
    if (!container)
        return;
    if ((CommonUtils::GetFrameStyle() & CommonUtils::FRAME_STYLE_MINI) &&
        !hostService<IMiniFrameUIService>(CLSID_MINIFRAME, NUM_MINIFRAME, container)) {
        DEVMGR_TRACE("mini frame missing: initialisation success not reported");
        return;
    }
    sendNotification(NTF_DEVMGR_INIT_SUCCESS);
}

void CDeviceMgrService::caseDeviceInitFinish()
{
    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (!logic) {
        logic = DeviceMgrUILogic::GetInstance();
        m_pUILogic = logic;
    }
    if (!logic)
        return;

    ORVA_EN_DEVICE_STATUS status = DEVICE_STATUS_NONE;
    logic->GetDeviceStatus(status);
    if (status != DEVICE_STATUS_AVAILABLE) {
        DEVMGR_TRACE("DEVICE_STATUS_AVAILABLE != enDevStatus");
        return;
    }
    m_enCardState = logic->GetCardLockedState();
    m_bDeviceAvialable = true;
    m_bValidPinState = true;
    if (m_enProductType == PRODUCT_TYPE_CDMA)
        AutolaunchActivation();

    CommonUtils::SetSettings(QStringLiteral("Device"), QStringLiteral("IsMultiMode"),
                             isMultiModeCard(logic) ? QStringLiteral("true") : QStringLiteral("false"));
}

void CDeviceMgrService::onDeviceInitFinishHandler()
{
    // The signal may have been queued just before the application began to
    // quit: nothing is checked or opened on the way out.
    if (m_bAppQuit || CommonUtils::IsShuttingDown()) {
        DEVMGR_TRACE("the application is quitting: no PIN check");
        return;
    }
    ORVA_EN_DEVICE_STATUS status = DEVICE_STATUS_NONE;
    if (DeviceMgrUILogic* logic = m_pUILogic.load())
        logic->GetDeviceStatus(status);
    if (!m_bFrameShown)
        return;
    // A card that asks for its PIN stays initialising until the PIN is
    // given: the check must run for it too.
    const bool deviceThere = status == DEVICE_STATUS_AVAILABLE || status == DEVICE_STATUS_INITIALIZING;
    if (deviceThere && m_pWin7Thread && m_pWin7Thread->m_bInitFinished) {
        // The check may open a box whose loop outlives the service.
        const QPointer<CDeviceMgrService> self(this);
        checkPIN();
        if (!self)
            return;
    }
    initMainMenuObj();
    updateDeviceMenus();
}

void CDeviceMgrService::closeAllPopups(bool closeChooser)
{
    DEVMGR_TRACE("closing popups%s", closeChooser ? " and the chooser" : "");
    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (m_pActivationWizard && logic) {
        // While the device stays available the wizard stays open.
        ORVA_EN_DEVICE_STATUS status = DEVICE_STATUS_NONE;
        logic->GetDeviceStatus(status);
        if (status != DEVICE_STATUS_AVAILABLE) {
            ActivationWizard::Destroy(m_pActivationWizard);
            m_pActivationWizard = nullptr;
        }
    }

    if (closeChooser && m_pDlgChooseDev)
        m_pDlgChooseDev->CloseDlg();

    closePinDlg();

    // Only the service's own boxes are closed, innermost first: whatever
    // window happens to be active may be the host's.
    if (m_pdialogPINDlg) {
        if (serviceMessageOpen())
            closeServiceMessages();
        if (m_pdialogPINDlg)
            m_pdialogPINDlg->close();
    }

    if (m_pdialogPUKDlg) {
        if (m_pdialogPUKDlg->m_pErrPopup) {
            m_pdialogPUKDlg->m_pErrPopup->close();
            m_pdialogPUKDlg->m_bErrPopupShown = false;
        }
        if (serviceMessageOpen())
            closeServiceMessages();
        if (m_pdialogPUKDlg) {
            // Code closes it: no question to the user.
            m_pdialogPUKDlg->closeWithoutQuestion();
        }
    }

    if (m_pdialogModifyDlg) {
        if (serviceMessageOpen())
            closeServiceMessages();
        if (m_pdialogModifyDlg)
            m_pdialogModifyDlg->close();
    }

    // Boxes of no dialog (a success or reminder box) go too; each clears
    // m_bMsgBoxShown as its loop ends.
    closeServiceMessages();
}

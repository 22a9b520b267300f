// The service's radio, offline and detach commands, and the device's own
// radio-switch reports.
#include "DeviceMgrService.h"

#include "DeviceMgrServiceCodes.h"
#include "DeviceMgrTrace.h"
#include "HostServices.h"

using namespace DeviceMgr;

void CDeviceMgrService::onSignalRFSwitch(uint hwstate, uint swstate)
{
    DEVMGR_TRACE("radio switch report: hardware %u, software %u", hwstate, swstate);
    if (hwstate && swstate) {
        sendNotification(NTF_DEVMGR_RF_ON);
    } else {
        sendNotification(NTF_DEVMGR_RF_OFF);
        sendNotification(NTF_DEVMGR_RF_SWITCH_OFF);
    }
    if (m_pMainMenu)
        m_pMainMenu->UpdateRFMenu();

    // The device reports the switch twice; with the radio never seen on, the
    // second report of an off radio behind an on hardware switch must reach
    // the host as well.
    if (swstate == 0 && m_iLastRFSwState == -1)
        m_iLastRFSwState = 0;
    if (m_iLastRFSwState == 0 && swstate == 0 && hwstate == 1)
        sendNotification(NTF_DEVMGR_RF_SWITCH_OFF);
    m_iLastRFSwState = static_cast<int>(swstate);
}


int CDeviceMgrService::EnableRF()
{
    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (!logic) {
        DEVMGR_TRACE("pre-conditions failed");
        return DEVMGR_NO_MEMORY;
    }
    const int result = logic->SwitchRFMode(true);
    if (result != DEVMGR_OK) {
        DEVMGR_TRACE(", SwitchRFMode returned Error");
        return result;
    }
    initMainMenuObj();
    if (m_pMainMenu) {
        m_pMainMenu->UpdateRFMenu();
        sendNotification(NTF_DEVMGR_RF_ON);
    } else {
        DEVMGR_TRACE(", Main menu initialization failed");
    }
    return DEVMGR_OK;
}

void CDeviceMgrService::DisableRF()
{
    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (!logic) {
        DEVMGR_TRACE("pre-conditions failed");
        return;
    }
    if (logic->SwitchRFMode(false) != DEVMGR_OK) {
        DEVMGR_TRACE(", SwitchRFMode returned Error");
        return;
    }
    initMainMenuObj();
    if (m_pMainMenu) {
        m_pMainMenu->UpdateRFMenu();
        sendNotification(NTF_DEVMGR_RF_OFF);
    } else {
        DEVMGR_TRACE(", Main menu initialization failed");
    }
}

void CDeviceMgrService::SetOffline()
{
    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (!logic) {
        DEVMGR_TRACE("m_pUILogic is NULL");
        return;
    }
    if (!logic->IsIMSIDetachEnabled()) {
        DEVMGR_TRACE("m_pUILogic->IsIMSIDetachEnabled() returned false");
        return;
    }
    if (logic->SetOffline() == DEVMGR_OK)
        DEVMGR_TRACE("m_pUILogic->SetOffline() Success");
    else
        DEVMGR_TRACE("m_pUILogic->SetOffline() returned error");
}

void CDeviceMgrService::DetatchGPRS()
{
    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (!logic) {
        DEVMGR_TRACE("m_pUILogic is NULL");
        return;
    }
    if (!logic->IsGPRSDetachEnabled()) {
        DEVMGR_TRACE("m_pUILogic->IsGPRSDetachEnabled() returned false");
        return;
    }
    if (logic->DetachGPRS() == DEVMGR_OK)
        DEVMGR_TRACE("m_pUILogic->DetachGPRS() Success");
    else
        DEVMGR_TRACE("m_pUILogic->DetachGPRS() returned error");
}

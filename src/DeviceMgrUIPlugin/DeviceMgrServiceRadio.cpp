// The service's radio, offline and detach commands, and the device's own
// radio-switch reports.
#include "DeviceMgrService.h"

#include "DeviceMgrServiceCodes.h"
#include "DeviceMgrTrace.h"
#include "HostServices.h"

using namespace DeviceMgr;

namespace {

// A detach command of the device logic and the customization that allows
// it, with their names for the trace.
struct DetachCommand
{
    bool (DeviceMgrUILogic::*allowed)();
    const char* allowedName;
    int (DeviceMgrUILogic::*run)();
    const char* runName;
};

const DetachCommand kImsiDetach{&DeviceMgrUILogic::IsIMSIDetachEnabled, "IsIMSIDetachEnabled",
                                &DeviceMgrUILogic::SetOffline, "SetOffline"};
const DetachCommand kGprsDetach{&DeviceMgrUILogic::IsGPRSDetachEnabled, "IsGPRSDetachEnabled",
                                &DeviceMgrUILogic::DetachGPRS, "DetachGPRS"};

void runDetachCommand(DeviceMgrUILogic* logic, const DetachCommand& command)
{
    if (!logic) {
        DEVMGR_TRACE("m_pUILogic is NULL");
        return;
    }
    if (!(logic->*command.allowed)()) {
        DEVMGR_TRACE("m_pUILogic->%s() returned false", command.allowedName);
        return;
    }
    if ((logic->*command.run)() == DEVMGR_OK)
        DEVMGR_TRACE("m_pUILogic->%s() Success", command.runName);
    else
        DEVMGR_TRACE("m_pUILogic->%s() returned error", command.runName);
}

} // namespace

void CDeviceMgrService::onSignalRFSwitch(uint hwstate, uint swstate)
{
    DEVMGR_TRACE("radio switch report: hardware %u, software %u", hwstate, swstate);
    if (hwstate && swstate) {
        sendNotification(NTF_DEVMGR_RF_ON);
    } else {
        sendNotification(NTF_DEVMGR_RF_OFF);
        sendNotification(NTF_DEVMGR_RF_SWITCH_OFF);
    }
    updateRfMenu();

    // The device reports the switch twice; with the radio never seen on, the
    // second report of an off radio behind an on hardware switch must reach
    // the host as well.
    if (swstate == 0 && m_iLastRFSwState == -1)
        m_iLastRFSwState = 0;
    if (m_iLastRFSwState == 0 && swstate == 0 && hwstate == 1)
        sendNotification(NTF_DEVMGR_RF_SWITCH_OFF);
    m_iLastRFSwState = static_cast<int>(swstate);
}

int CDeviceMgrService::switchRadio(bool on)
{
    DeviceMgrUILogic* logic = m_pUILogic.load();
    if (!logic) {
        DEVMGR_TRACE("pre-conditions failed");
        return DEVMGR_NO_MEMORY;
    }
    const int result = logic->SwitchRFMode(on);
    if (result != DEVMGR_OK) {
        DEVMGR_TRACE(", SwitchRFMode returned Error");
        return result;
    }
    initMainMenuObj();
    // The switch is reported to the host together with its menu's refresh.
    if (!m_pMainMenu) {
        DEVMGR_TRACE(", Main menu initialization failed");
        return DEVMGR_OK;
    }
    updateRfMenu();
    sendNotification(on ? NTF_DEVMGR_RF_ON : NTF_DEVMGR_RF_OFF);
    return DEVMGR_OK;
}

int CDeviceMgrService::EnableRF()
{
    return switchRadio(true);
}

void CDeviceMgrService::DisableRF()
{
    switchRadio(false);
}

void CDeviceMgrService::SetOffline()
{
    runDetachCommand(m_pUILogic.load(), kImsiDetach);
}

void CDeviceMgrService::DetatchGPRS()
{
    runDetachCommand(m_pUILogic.load(), kGprsDetach);
}

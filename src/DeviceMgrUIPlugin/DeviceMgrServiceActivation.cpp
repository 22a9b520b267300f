// The service's start of the CDMA activation wizard. Built with the wizard;
// until then each entry point only traces.
#include "DeviceMgrService.h"

#include "DeviceMgrTrace.h"

void CDeviceMgrService::ActivateDevice()
{
    DEVMGR_TRACE("activation not built yet");
}

void CDeviceMgrService::AutolaunchActivation()
{
    DEVMGR_TRACE("activation not built yet");
}

bool CDeviceMgrService::IsActivationWindowShown()
{
    DEVMGR_TRACE("activation not built yet");
    return false;
}

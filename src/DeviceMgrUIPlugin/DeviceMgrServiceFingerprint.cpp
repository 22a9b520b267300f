// The service's fingerprint lock window. Built with the fingerprint lock;
// until then each entry point only traces.
#include "DeviceMgrService.h"

#include "DeviceMgrTrace.h"

void CDeviceMgrService::handleFPLockOnFramelaunchedEvent()
{
    DEVMGR_TRACE("fingerprint lock while the main frame is shown: lock window not built yet");
}

void CDeviceMgrService::handleFPVerifyEvent(int indication)
{
    DEVMGR_TRACE("fingerprint report %d: lock window not built yet", indication);
}

void CDeviceMgrService::FPLockOnDialogClose()
{
    DEVMGR_TRACE("fingerprint lock window not built yet");
}

// The service's handling of a device locked to a network.
#include "DeviceMgrService.h"

#include "DeviceMgrTrace.h"

void CDeviceMgrService::handleCardLockState()
{
    DEVMGR_TRACE("network lock check not built yet");
}

void CDeviceMgrService::setDlgToInitialStateCardVerify()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::processMsgBoxReply(QString /*text*/, E_DEVMGR_PIN_STATE /*state*/)
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

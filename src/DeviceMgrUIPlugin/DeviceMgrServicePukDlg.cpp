// The service's PUK dialog: unblocking the SIM with its PUK and a new PIN.
#include "DeviceMgrService.h"

#include "DeviceMgrTrace.h"

void CDeviceMgrService::UnlockPIN()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::changeLangPukDlg()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::setDlgToInitialStateUnlockPin()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::processTextEditedUnlockPin()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

// The service's verify-PIN dialog.
#include "DeviceMgrService.h"

#include "DeviceMgrTrace.h"

void CDeviceMgrService::VerifyPIN()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::changeLangVerifyPinDlg()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

bool CDeviceMgrService::setDlgToInitialStateVerifyPin()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
    return false;
}

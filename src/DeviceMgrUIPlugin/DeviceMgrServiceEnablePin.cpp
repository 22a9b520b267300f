// The service's enable/disable-PIN dialog, which also asks for the network
// unlock code.
#include "DeviceMgrService.h"

#include "DeviceMgrTrace.h"

void CDeviceMgrService::EnablePIN()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::DisablePIN()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::changeLangPinDlg()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::setDlgToInitialStatePinVerify()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

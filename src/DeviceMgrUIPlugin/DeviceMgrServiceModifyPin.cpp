// The service's change-PIN dialog.
#include "DeviceMgrService.h"

#include "DeviceMgrTrace.h"

void CDeviceMgrService::ModifyPIN()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::changeLangModifyPinDlg()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::setDlgToInitialStateModifyPin()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

void CDeviceMgrService::processTextEditedModifyPin()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

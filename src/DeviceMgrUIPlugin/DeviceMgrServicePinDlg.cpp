// What the service's PIN dialogs share: the handlers every code entry,
// Cancel button and close request reaches, and closing the verify-PIN
// dialog from outside.
#include "DeviceMgrService.h"

#include "DeviceMgrTrace.h"

void CDeviceMgrService::closePinDlg()
{
    DEVMGR_TRACE("PIN dialogs not built yet");
}

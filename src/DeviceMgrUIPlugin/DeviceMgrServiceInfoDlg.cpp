// The service's transient information dialog: one small window with a short
// status text that closes by itself.
#include "DeviceMgrService.h"

#include "DeviceMgrTrace.h"

int CDeviceMgrService::createInfoDlg()
{
    return DEVMGR_NO_MEMORY;
}

void CDeviceMgrService::showInfoDlg(const QString& /*text*/, int /*ms*/) {}

void CDeviceMgrService::hideInfoDlg() {}

void CDeviceMgrService::onTimerOut() {}

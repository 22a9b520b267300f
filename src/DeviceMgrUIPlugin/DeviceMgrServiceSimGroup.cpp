// The service's SIM group (GID) check and the record of the device used last.
#include "DeviceMgrService.h"

#include "DeviceMgrTrace.h"

bool CDeviceMgrService::checkGIDRule(ORVA_EN_GIDTYPE /*type*/, const GIDItem& /*item*/)
{
    return false;
}

bool CDeviceMgrService::IsGIDMatched(QString /*group*/)
{
    return false;
}

QString CDeviceMgrService::getUserDataDirectory()
{
    return QString();
}

QString CDeviceMgrService::GetLastUsedDeviceName()
{
    return QString();
}

#include "DeviceMgrUILogic.h"

#include "DeviceMgrTrace.h"

#include <cstring>

DeviceMgrUILogic* DeviceMgrUILogic::m_pDeviceMgrUILogic = nullptr;

DeviceMgrUILogic* DeviceMgrUILogic::GetInstance()
{
    if (!m_pDeviceMgrUILogic)
        m_pDeviceMgrUILogic = new DeviceMgrUILogic;
    return m_pDeviceMgrUILogic;
}

DeviceMgrUILogic::DeviceMgrUILogic() : QObject(nullptr)
{
    std::memset(&m_stDeviceList, 0, sizeof m_stDeviceList);
    std::memset(&m_stCurrentDevice, 0, sizeof m_stCurrentDevice);
    init();
}

DeviceMgrUILogic::~DeviceMgrUILogic()
{
    // A later GetInstance must build a fresh object, not hand out this one.
    if (m_pDeviceMgrUILogic == this)
        m_pDeviceMgrUILogic = nullptr;
}

void DeviceMgrUILogic::init()
{
    m_iRetryTimes = 0;
    m_iPinStatus = 0;
    m_stDeviceList.nDevNum = -1;
    m_stCurrentDevice.nPortNo = -1;
    m_stCurrentDevice.nProtocol = 0;
    m_stCurrentDevice.szDeviceName[0] = '\0';
}

QString DeviceMgrUILogic::GetDeviceName()
{
    char name[ORVA_DEVICE_NAME_BUFFER] = {};
    if (ORVA_DevSrv_GetDeviceName(name) != ORVA_ERROR_SUCCESS) {
        DEVMGR_TRACE("ORVA_DevSrv_GetDeviceName returned error");
        return QString();
    }
    // The SDK promises a terminated text; do not trust it past the buffer.
    name[sizeof name - 1] = '\0';
    return QString::fromLocal8Bit(name);
}

QString DeviceMgrUILogic::GetCurrentDeviceName()
{
    return GetDeviceName();
}

int DeviceMgrUILogic::GetSimStatus()
{
    int32_t state = 0;
    if (ORVA_DevSrv_GetSimStatus(&state) != ORVA_ERROR_SUCCESS)
        return 0;
    DEVMGR_TRACE("The SIM State is %d", state);
    return state;
}

// The one object through which the plugin asks the device SDK about the
// attached data card and gives it commands. It keeps a cached copy of the
// device list and of the current device, and turns SDK answers into the
// plugin's own result codes and PIN states. Created by the service's Init,
// called on the GUI thread (the device-list cache is written from the SDK
// callback thread), deleted when the service releases its data.
#ifndef DEVICEMGRUILOGIC_H
#define DEVICEMGRUILOGIC_H

#include "OrvaSdk.h"

#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QString>

// PIN state of the SIM, and the kind of PIN request in progress.
enum E_DEVMGR_PIN_STATE {
    DEVMGR_PIN_READY = 0,
    DEVMGR_PIN_VERIFY = 1,
    DEVMGR_PIN_ENABLE = 2,
    DEVMGR_PIN_DISABLE = 3,
    DEVMGR_UNLOCK_PIN = 4,
    DEVMGR_PIN_BLOCKED = 5,
    DEVMGR_PIN_MODIFY = 6,
    DEVMGR_CARD_VERIFY = 7,
    DEVMGR_PIN_UNKNOWN = 8
};
Q_DECLARE_METATYPE(E_DEVMGR_PIN_STATE)

// Result codes of the device logic.
enum {
    DEVMGR_OK = 0,
    DEVMGR_FAILED = 1,
    DEVMGR_NO_MEMORY = 13,
    DEVMGR_NO_PRIVILEGE = 14,
    DEVMGR_ERROR = 15,
    DEVMGR_INVALID_PARAM = 23
};

class DeviceMgrUILogic : public QObject
{
    Q_OBJECT

public:
    static DeviceMgrUILogic* GetInstance();
    ~DeviceMgrUILogic() override;

    void init();

    QString GetDeviceName();
    QString GetCurrentDeviceName();
    int GetSimStatus();

signals:
    void PinStateChanged(E_DEVMGR_PIN_STATE state);

private:
    DeviceMgrUILogic();

    static DeviceMgrUILogic* m_pDeviceMgrUILogic;

    qint32 m_iRetryTimes = 0;
    qint32 m_iPinStatus = 0;
    ORVA_ST_MULTI_DEVICE_INFO m_stDeviceList;
    ORVA_ST_DEVICE_INFO m_stCurrentDevice;
};

#endif // DEVICEMGRUILOGIC_H

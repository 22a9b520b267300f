// The device manager service as the host sees it: obtained from the device
// manager plugin with QueryInterface(IID_DEVICE_MGR) and cast by identifier.
#ifndef HOST_IDEVICEMGR_H
#define HOST_IDEVICEMGR_H

#include <QtCore/QObject>
#include <QtCore/QString>

class IDeviceMgr
{
public:
    virtual ~IDeviceMgr() {}
    virtual void VerifyPIN() = 0;
    virtual void EnablePIN() = 0;
    virtual void DisablePIN() = 0;
    virtual void UnlockPIN() = 0;
    virtual void ModifyPIN() = 0;
    virtual int EnableRF() = 0;
    virtual void DisableRF() = 0;
    virtual void SetOffline() = 0;
    virtual void DetatchGPRS() = 0;
    virtual void ShowChooseDevice() = 0;
    virtual bool IsDeviceAvialable() = 0;
    virtual bool IsValidSim() = 0;
    virtual void ActivateDevice() = 0;
    virtual void StartDetectDevice() = 0;
    virtual QString GetLastUsedDeviceName() = 0;
    virtual bool IsGIDMatched(QString group) = 0;
    virtual void checkPINWithWin7() = 0;
};

#define IDeviceMgr_iid "com.kestro.quellantorium.plugin.IDeviceMgr"
Q_DECLARE_INTERFACE(IDeviceMgr, IDeviceMgr_iid)

#endif // HOST_IDEVICEMGR_H

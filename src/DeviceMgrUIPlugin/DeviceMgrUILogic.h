// The one object through which the plugin asks the device SDK about the
// attached data card and gives it commands. It keeps a cached copy of the
// device list and of the current device, and turns SDK answers into the
// plugin's own result codes and PIN states. Created by the service's Init,
// called on the GUI thread (the device-list cache is also written from the
// SDK callback thread), deleted when the service releases its data.
#ifndef DEVICEMGRUILOGIC_H
#define DEVICEMGRUILOGIC_H

#include "OrvaSdk.h"

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <mutex>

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

// Network (card) lock state.
enum {
    CARDLOCK_LOCKED = 1,
    CARDLOCK_NOT_LOCKED = 2,
    CARDLOCK_DEADLOCK = 3,
    CARDLOCK_UNKNOWN = 4
};

// How the product deals with a network-locked card.
enum {
    CARD_SUPPORT_UNLOCK = 0,
    CARD_ONLY_REMINDER = 1,
    CARD_NO_REMINDER = 2,
    CARD_EXIT = 3
};

class DeviceMgrUILogic : public QObject
{
    Q_OBJECT

public:
    static DeviceMgrUILogic* GetInstance();
    ~DeviceMgrUILogic() override;

    void init();

    // Device list and current device
    void ClearDeviceInfo();
    void SetDeviceInfo(const ORVA_ST_MULTI_DEVICE_INFO* list);
    ORVA_ST_MULTI_DEVICE_INFO GetDeviceInfo();
    QString GetDeviceName();
    QString GetCurrentDeviceName();
    qint32 GetCurrentDevicePortNo();
    qint32 GetCurrentDeviceProtocol();
    int GetDeviceStatus(ORVA_EN_DEVICE_STATUS& status);
    int GetSystemDevStatus();
    int GetSimStatus();
    bool isSimValid();
    QString GetSimTypeText();
    int GetMultiModeCardStatus(bool* multiMode, QList<EN_CARD_MODE>* modes, EN_CARD_MODE* currentMode);
    bool SelectDevice(ORVA_ST_DEVICE_INFO device);
    // A device name as the SDK writes it: UTF-8 in at most `size` bytes. A
    // character cut in two at the end is left out.
    static QString DeviceNameText(const char* text, size_t size);
    // The name of a listed device as the SDK reports the current device's
    // name: cut to what GetDeviceName's buffer holds.
    static QString CurrentNameOf(const ORVA_ST_DEVICE_INFO& device);
    void InterruptServers();

    // The cached records, copied under their lock.
    ORVA_ST_MULTI_DEVICE_INFO cachedDeviceList() const;
    ORVA_ST_DEVICE_INFO cachedCurrentDevice() const;

    // PIN and PUK
    int GetPinStatus(E_DEVMGR_PIN_STATE* state);
    int GetPINRetryTimes();
    int GetPUKRetryTimes();
    bool isPINValid(const QString& pin);
    bool isPUKValid(const QString& puk);
    int ValidatePINs(QString newPin, QString confirmation);
    int ProcessPIN(QString code, int& attempts, E_DEVMGR_PIN_STATE kind);
    int processVerifyPIN(int& attempts, QString pin);
    int processEnablePIN(int& attempts, QString pin);
    int processDisablePIN(int& attempts, QString pin);
    int ModifyPIN(QString oldPin, QString newPin, int& attempts);
    int UnlockPIN(QString puk, QString newPin, int& attempts);
    void handleEnableDisableErrorCondition();

    // Network lock, radio, offline, packet service
    int GetCardLockedState();
    int GetCardRetryTimes();
    int VerifyCardLock(QString& code, int& attempts);
    int GetCardCustomization();
    int SwitchRFMode(bool on);
    int SetOffline();
    int DetachGPRS();
    bool IsIMSIDetachEnabled();
    bool IsGPRSDetachEnabled();

    qint32 m_iRetryTimes = 0;
    qint32 m_iPinStatus = 0;

signals:
    void PinStateChanged(E_DEVMGR_PIN_STATE state);

private:
    DeviceMgrUILogic();
    Q_DISABLE_COPY(DeviceMgrUILogic)

    // One PIN-status read with two retries; false when all three failed.
    bool readPinStatusWithRetries();
    // After a refused enable, disable or change: learn the PIN state and
    // announce it.
    void reportPinStateAfterFailure();
    int processEnableDisablePIN(int& attempts, const QString& pin, bool enable);
    void resetCurrentDevice();

    static DeviceMgrUILogic* m_pDeviceMgrUILogic;

    // Both records are written from the SDK callback thread and from the GUI
    // thread; readers take a copy under the lock, never a half-written one.
    mutable std::mutex m_deviceMutex;
    ORVA_ST_MULTI_DEVICE_INFO m_stDeviceList;
    ORVA_ST_DEVICE_INFO m_stCurrentDevice;
};

#endif // DEVICEMGRUILOGIC_H

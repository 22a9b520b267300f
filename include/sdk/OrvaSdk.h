// Device SDK of the data card: plain C functions with the prefix ORVA_.
//
// Every function returns a status: ORVA_ERROR_SUCCESS (0) on success, anything
// else on failure. Results come back through pointer arguments. Callbacks are
// called on threads of the SDK, never on the caller's thread; their data
// pointer is null or points to event data that is valid only during the call.
#ifndef ORVA_SDK_H
#define ORVA_SDK_H

#include <stddef.h>
#include <stdint.h>

#if defined(ORVA_SDK_BUILD)
#define ORVA_API __attribute__((visibility("default")))
#else
#define ORVA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_ERROR_SUCCESS 0
#define ORVA_ERROR_FAILED (-1)
#define ORVA_ERROR_BAD_PARAM 1
#define ORVA_ERROR_NO_PRIVILEGE 6000

#define MAX_DEVICE_COUNT 64

// Sizes of the text buffers the caller hands in. The SDK never writes more
// than the size, the terminating NUL included.
#define ORVA_DEVICE_NAME_BUFFER 25  // ORVA_DevSrv_GetDeviceName
#define ORVA_IMSI_BUFFER 24         // ORVA_DevSrv_GetImsiInfo
#define ORVA_CODE_BUFFER 9          // PIN, PUK and unlock codes: 8 characters and NUL

// ---------------------------------------------------------------------------
// Records

typedef struct _ORVA_ST_DEVICE_INFO {
    int32_t nPortNo;
    int32_t nProtocol;
    char szDeviceName[128];
} ORVA_ST_DEVICE_INFO;

typedef struct _ORVA_ST_MULTI_DEVICE_INFO {
    int32_t nDevNum;
    struct _ORVA_ST_DEVICE_INFO astDevice[MAX_DEVICE_COUNT];
} ORVA_ST_MULTI_DEVICE_INFO;

// GID1 and GID2 of the SIM as ASCII hexadecimal text, two digits a byte.
typedef struct _ORVA_ST_GID_INFO {
    char szGID1[256];
    int32_t nGID1Len;
    char szGID2[256];
    int32_t nGID2Len;
} ORVA_ST_GID_INFO;

// Numbers programmed by hand into a CDMA device; each text NUL-terminated.
typedef struct _ORVA_ST_MANUAL_ACT_INFO {
    char szMDN[17];
    char szMIN[23];
    char szSID[6];
} ORVA_ST_MANUAL_ACT_INFO;

typedef struct _ORVA_ST_ESN_INFO {
    char szESN[32];   // 8 hexadecimal digits; "80..." is a pseudo-ESN
    char szMEID[32];  // 14 hexadecimal digits, valid with a pseudo-ESN
} ORVA_ST_ESN_INFO;

typedef struct _ORVA_ST_RF_SWITCH_INFO {
    int32_t nRFState;         // 1 radio on, 0 radio off
    int32_t nSoftwareSwitch;  // 0: the radio cannot be switched by software
    int32_t nHardwareSwitch;  // state of the device's own switch
    int32_t nReserved;
} ORVA_ST_RF_SWITCH_INFO;

#ifdef __cplusplus
static_assert(sizeof(ORVA_ST_DEVICE_INFO) == 136, "device record layout");
static_assert(offsetof(ORVA_ST_DEVICE_INFO, szDeviceName) == 8, "device record layout");
static_assert(sizeof(ORVA_ST_MULTI_DEVICE_INFO) == 8708, "device list layout");
static_assert(offsetof(ORVA_ST_MULTI_DEVICE_INFO, astDevice) == 4, "device list layout");
static_assert(sizeof(ORVA_ST_GID_INFO) == 520, "GID record layout");
static_assert(offsetof(ORVA_ST_GID_INFO, nGID1Len) == 256, "GID record layout");
static_assert(offsetof(ORVA_ST_GID_INFO, szGID2) == 260, "GID record layout");
static_assert(offsetof(ORVA_ST_GID_INFO, nGID2Len) == 516, "GID record layout");
static_assert(sizeof(ORVA_ST_MANUAL_ACT_INFO) == 46, "manual activation record layout");
static_assert(offsetof(ORVA_ST_MANUAL_ACT_INFO, szMIN) == 17, "manual activation record layout");
static_assert(offsetof(ORVA_ST_MANUAL_ACT_INFO, szSID) == 40, "manual activation record layout");
static_assert(sizeof(ORVA_ST_ESN_INFO) == 64, "ESN record layout");
static_assert(offsetof(ORVA_ST_ESN_INFO, szMEID) == 32, "ESN record layout");
#endif

// ---------------------------------------------------------------------------
// Enumerations. Each is 32 bits wide and may carry values it does not name
// (a newer device reports more); the last member keeps every 32-bit value
// within the enumeration's range.

typedef enum _ORVA_EN_DEVICE_STATUS {
    DEVICE_STATUS_NONE = 0,          // no device attached
    DEVICE_STATUS_ATTACHED = 1,      // attached and answering
    DEVICE_STATUS_INITIALIZING = 2,  // attached, initialisation under way
    DEVICE_STATUS_AVAILABLE = 3,     // attached and usable
    DEVICE_STATUS_REMOVED = 4,
    DEVICE_STATUS_FORCE_32BIT = 0x7FFFFFFF
} ORVA_EN_DEVICE_STATUS;

typedef enum _ORVA_EN_PRODUCT_TYPE {
    PRODUCT_TYPE_WCDMA = 0,  // SIM or USIM card
    PRODUCT_TYPE_CDMA = 1,   // UIM card
    PRODUCT_TYPE_TDSCDMA = 2,
    PRODUCT_TYPE_UNKNOWN = 3,
    PRODUCT_TYPE_FORCE_32BIT = 0x7FFFFFFF
} ORVA_EN_PRODUCT_TYPE;

typedef enum _EN_CARD_MODE {
    CARD_MODE_GSM = 0,
    CARD_MODE_WCDMA = 1,
    CARD_MODE_CDMA = 2,
    CARD_MODE_AUTO = 3,
    CARD_MODE_FORCE_32BIT = 0x7FFFFFFF
} EN_CARD_MODE;

typedef enum _ORVA_EN_GIDTYPE {
    GID_TYPE_GID1 = 1,
    GID_TYPE_GID2 = 2,
    GID_TYPE_FORCE_32BIT = 0x7FFFFFFF
} ORVA_EN_GIDTYPE;

// Fingerprint sensor reports (event ORVA_EVENT_DEV_FP_VERIFY_IND): 0 is a
// verified finger, 1 to 40 are sensor hints, 255 a finger that did not match.
typedef enum _ORVA_EN_VERIFYINDSTATE {
    VERIFYIND_GOOD_IMAGE = 0,
    VERIFYIND_NO_FINGER = 1,
    VERIFYIND_TOO_DARK = 4,
    VERIFYIND_PUT_FINGER = 12,
    VERIFYIND_VERIFY_START = 21,
    VERIFYIND_NO_MATCH = 255,
    VERIFYIND_NONE = 256,
    VERIFYIND_FORCE_32BIT = 0x7FFFFFFF
} ORVA_EN_VERIFYINDSTATE;

// SIM states (ORVA_DevSrv_GetSimStatus, event ORVA_EVENT_DEV_SIM_STATE_CHANGE).
#define SIM_STATE_UNAVAILABLE 0
#define SIM_STATE_VALID 1
#define SIM_STATE_CS_INVALID 2
#define SIM_STATE_PS_INVALID 3
#define SIM_STATE_CSPS_INVALID 4
#define ROMSIM 240  // SIM held in the device's memory
#define SIM_STATE_LOCKED 254
#define SIM_STATE_NOT_PRESENT 255

// PIN status numbers of ORVA_DevSrv_GetPinStatus.
#define PIN_STATUS_READY 1
#define PIN_STATUS_PIN_ENABLED 2  // see the "satisfied" flag byte
#define PIN_STATUS_PUK_REQUIRED 3
#define PIN_STATUS_BLOCKED 4
#define PIN_STATUS_NOT_NEEDED 8

// Card (network) lock status of ORVA_DevSrv_GetCardLockStatus.
#define CARD_LOCK_STATUS_LOCKED 1
#define CARD_LOCK_STATUS_NOT_LOCKED 2
#define CARD_LOCK_STATUS_DEADLOCK 3

// OTASP activation state of ORVA_DevSrv_GetOTAActStatus.
#define OTA_ACT_STATUS_NOT_ACTIVATED 0
#define OTA_ACT_STATUS_ACTIVATED 1

// Subsidy-lock status of ORVA_DevSrv_GetOTKSLStatus.
#define OTKSL_STATUS_PROGRAMMABLE 0
#define OTKSL_STATUS_LOCKED 1
#define OTKSL_STATUS_MSL_REQUIRED 2

// ---------------------------------------------------------------------------
// Events

// Initialisation events (ORVA_DevSrv_RegisterDevInitEventCallback); no data.
#define ORVA_EVENT_DEV_INIT_START 6000
#define ORVA_EVENT_DEV_SIM_INVALID 6002
#define ORVA_EVENT_DEV_UIM_INVALID 6006
#define ORVA_EVENT_DEV_INIT_SUCCESS 6008
#define ORVA_EVENT_DEV_DEVICE_CHECK_PIN 6011
#define ORVA_EVENT_DEV_DEVICE_NO_PIN 6012
#define ORVA_EVENT_DEV_DEVICE_CARDLOCK 6013
#define ORVA_EVENT_DEV_DEVICE_INIT_FINISH 6014
#define ORVA_EVENT_DEV_DEVICE_INVALID 6016
#define ORVA_EVENT_DEV_FP_LOCK 6018

// Multi-device events (ORVA_DevSrv_RegisterMultiDeviceEventCallback).
#define ORVA_EVENT_DEV_LIST_UPDATE 6010     // data: ORVA_ST_MULTI_DEVICE_INFO
#define ORVA_EVENT_DEV_CHANGE_BEGIN 6500
#define ORVA_EVENT_DEV_CHANGE_END 6501
#define ORVA_EVENT_DEV_REJECT 6601          // data: ORVA_ST_MULTI_DEVICE_INFO
#define ORVA_EVENT_DEV_SWITCH 6604
#define ORVA_EVENT_DEV_DETECTED 6606        // data: ORVA_ST_MULTI_DEVICE_INFO

// Events of the current device (ORVA_DevSrv_RegisterDevMgrCallback).
#define ORVA_EVENT_DEV_ACTIVE 6600
#define ORVA_EVENT_DEV_RF_SWITCH 6615       // data: uint32 software state, uint32 hardware state
#define ORVA_EVENT_DEV_POWER_MGR 6616       // data: uint32 status
#define ORVA_EVENT_DEV_OTA_STATE 6617       // data: int32 OTASP state
#define ORVA_EVENT_DEV_SIM_STATE_CHANGE 6619  // data: uint32 SIM state
#define ORVA_EVENT_DEV_FP_VERIFY_IND 6620   // data: uint32 ORVA_EN_VERIFYINDSTATE
#define ORVA_EVENT_DEV_SYSMODE_CHANGE 6650

// Call events (ORVA_CallSrv_RegisterCallEventHandler).
#define ORVA_EVENT_DEV_OTA_CALL_END 6618

// Returns 1. Called on an SDK thread; data is valid only during the call.
typedef int (*ORVA_EVENT_CALLBACK)(int event, void* data);

// ---------------------------------------------------------------------------
// Callback registration. After an UnRegister call has returned, the callback
// is never called again.

ORVA_API int ORVA_DevSrv_RegisterDevInitEventCallback(ORVA_EVENT_CALLBACK callback);
ORVA_API int ORVA_DevSrv_UnRegisterDevInitEventCallback(ORVA_EVENT_CALLBACK callback);
ORVA_API int ORVA_DevSrv_RegisterDevMgrCallback(ORVA_EVENT_CALLBACK callback);
ORVA_API int ORVA_DevSrv_UnRegisterDevMgrCallback(ORVA_EVENT_CALLBACK callback);
ORVA_API int ORVA_DevSrv_RegisterMultiDeviceEventCallback(ORVA_EVENT_CALLBACK callback);
ORVA_API int ORVA_DevSrv_UnRegisterMultiDeviceEventCallback(ORVA_EVENT_CALLBACK callback);
ORVA_API int ORVA_CallSrv_RegisterCallEventHandler(ORVA_EVENT_CALLBACK callback);
ORVA_API int ORVA_CallSrv_UnRegisterCallEventHandler(ORVA_EVENT_CALLBACK callback);

// ---------------------------------------------------------------------------
// Devices

ORVA_API int ORVA_DevSrv_DetectDevice(void);
ORVA_API int ORVA_DevSrv_GetAvailableDeviceList(ORVA_ST_MULTI_DEVICE_INFO* list);
// name: ORVA_DEVICE_NAME_BUFFER bytes; longer names are cut.
ORVA_API int ORVA_DevSrv_GetDeviceName(char* name);
ORVA_API int ORVA_DevSrv_GetDevicePort(int32_t* port);
ORVA_API int ORVA_DevSrv_GetDevStatus(ORVA_EN_DEVICE_STATUS* status);
ORVA_API int ORVA_DevSrv_GetProductType(ORVA_EN_PRODUCT_TYPE* type);
ORVA_API int ORVA_DevSrv_GetSimStatus(int32_t* state);
ORVA_API int ORVA_DevSrv_GetSimType(int32_t* type);
// imsi: ORVA_IMSI_BUFFER bytes.
ORVA_API int ORVA_DevSrv_GetImsiInfo(char* imsi);
ORVA_API int ORVA_DevSrv_GetGID(ORVA_ST_GID_INFO* gid);
// Any pointer may be null. count is in and out: slots in modes on entry, the
// number of modes on return; with too few slots the call fails and count
// tells how many are needed.
ORVA_API int ORVA_DevSrv_GetMultiModeCardStatus(unsigned char* multiMode, EN_CARD_MODE* modes,
                                                int32_t* count, EN_CARD_MODE* currentMode);
ORVA_API int ORVA_DevSrv_ManualChangeDevice(const char* name, const char* reserved, int32_t port);

// ---------------------------------------------------------------------------
// PIN and PUK (btType 0 is the SIM PIN). Codes are NUL-terminated ASCII.
// An attempts byte (remaining) of 255 says that the card does not know the
// count; so it does for the network lock below.

ORVA_API int ORVA_DevSrv_GetPinStatus(unsigned char btType, int32_t* status, unsigned char* satisfied,
                                      unsigned char* reserved, unsigned char* remaining);
ORVA_API int ORVA_DevSrv_VerifyPin(unsigned char btType, const char* pin, unsigned char* remaining);
ORVA_API int ORVA_DevSrv_EnablePin(unsigned char btType, const char* pin);
ORVA_API int ORVA_DevSrv_DisablePin(unsigned char btType, const char* pin);
// 0 changed, ORVA_ERROR_BAD_PARAM, ORVA_ERROR_FAILED (wrong old PIN).
ORVA_API int ORVA_DevSrv_ChangePin(unsigned char btType, const char* oldPin, const char* newPin);
// 0 unblocked, ORVA_ERROR_BAD_PARAM, ORVA_ERROR_FAILED (wrong PUK),
// ORVA_ERROR_NO_PRIVILEGE.
ORVA_API int ORVA_DevSrv_UnblockPin(unsigned char btType, const char* puk, const char* newPin,
                                    unsigned char* remaining);

// ---------------------------------------------------------------------------
// Network (card) lock, radio, offline, packet service

ORVA_API int ORVA_DevSrv_GetCardLockStatus(unsigned char* status, unsigned char* remaining,
                                           unsigned char* reserved);
ORVA_API int ORVA_DevSrv_VerifyCardLock(const char* code, unsigned char* remaining);
ORVA_API int ORVA_DevSrv_GetRFSwitch(ORVA_ST_RF_SWITCH_INFO* info);
ORVA_API int ORVA_DevSrv_SetRFSwitch(int32_t on);
ORVA_API int ORVA_DevSrv_SetOffline(void);
ORVA_API int ORVA_NetSrv_SetPSState(int32_t attach);

// ---------------------------------------------------------------------------
// Platform WWAN service

ORVA_API int ORVA_DevSrv_IsWin7(void);               // 0: the platform has a WWAN service
ORVA_API int ORVA_DevSrv_IsWWanReady(void);          // 0: the WWAN service is ready
ORVA_API int ORVA_DevSrv_IsWWanServiceActive(void);  // -1: the WWAN service is not active

// ---------------------------------------------------------------------------
// CDMA activation

ORVA_API int ORVA_DevSrv_GetOTAActStatus(int32_t* status);
ORVA_API int ORVA_DevSrv_AutoCHKOTKSLActive(const char* number);
ORVA_API int ORVA_DevSrv_OTAAutoActClear(const char* number);
ORVA_API int ORVA_DevSrv_GetOTKSLStatus(int32_t* status, unsigned char* remaining);
ORVA_API int ORVA_DevSrv_VerifyMSL(const char* msl);
ORVA_API int ORVA_DevSrv_VerifyOTKSL(const char* key, unsigned char* remaining);
ORVA_API int ORVA_DevSrv_GetESN(ORVA_ST_ESN_INFO* info);
ORVA_API int ORVA_DevSrv_UpdatePRL(const char* data, int32_t length);
ORVA_API int ORVA_DevSrv_ManualCHKOTKSLActive(ORVA_ST_MANUAL_ACT_INFO* info);
ORVA_API int ORVA_DevSrv_ResetMs(void);

// ---------------------------------------------------------------------------
// User data directory: *directory receives a new[]-allocated, zero-terminated
// UTF-16 text ending in a separator; the caller releases it with delete[],
// also when the call failed.

ORVA_API int ORVA_GetUserDataDirectory(char16_t** directory);

#ifdef __cplusplus
}
#endif

#endif  // ORVA_SDK_H

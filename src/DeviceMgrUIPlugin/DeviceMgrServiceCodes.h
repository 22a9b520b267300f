// Notification codes between the device manager service and the host, and
// the pointer through which the SDK's threads reach the service. Shared by
// the service's source files only.
#ifndef DEVICEMGRSERVICECODES_H
#define DEVICEMGRSERVICECODES_H

#include <atomic>

class CDeviceMgrService;

namespace DeviceMgr {

// Notifications the service sends to the host.
enum : unsigned int {
    NTF_DEVMGR_RF_OFF = 576,
    NTF_DEVMGR_RF_ON = 577,
    NTF_DEVMGR_SIM_READY = 578,
    NTF_DEVMGR_SIM_NOT_READY = 579,
    NTF_DEVMGR_RF_SWITCH_OFF = 580,
    NTF_DEVMGR_INIT_SUCCESS = 581,
    NTF_DEVMGR_DEVICE_INVALID = 582,
    NTF_DEVMGR_CHANGE_BEGIN = 583,
    NTF_DEVMGR_CHANGE_END = 584,
    NTF_DEVMGR_POWER_STATE = 854,
    NTF_DEVMGR_SYSMODE_CHANGE = 4101,
    NTF_DEVMGR_DEVICE_ACTIVE = 4102
};

// Notifications the service receives from the host.
enum : unsigned int {
    NTF_FRAME_SHOWN = 258,
    NTF_LANGUAGE_CHANGED = 320,
    NTF_CALL_STARTED_FIRST = 784,
    NTF_CALL_STARTED_LAST = 786,
    NTF_CALL_ENDED = 787
};

// The service the SDK callbacks hand their events to. Set by Init, cleared
// before the service frees anything; read on the SDK's threads.
extern std::atomic<CDeviceMgrService*> s_pDeviceMgrService;

} // namespace DeviceMgr

#endif // DEVICEMGRSERVICECODES_H

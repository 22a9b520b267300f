// Leaves the process with a slow callback registered, a delivery under way
// and events queued: the stand-in must still let the process end at once.
#include "SdkControl.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> g_calls{0};

int slowCallback(int, void*)
{
    ++g_calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 1;
}

} // namespace

int main()
{
    ORVA_DevSrv_RegisterDevMgrCallback(slowCallback);
    ORVA_DevSrv_RegisterDevInitEventCallback(slowCallback);
    OrvaSim::DeviceModel card;
    card.pinEnabled = true;
    OrvaSim::plugDevice(card);
    for (int i = 0; i < 500; ++i)
        OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_SYSMODE_CHANGE);
    while (g_calls.load() == 0)
        std::this_thread::yield();
    return 0;
}

// Ends its process with the stand-in's event thread still busy, in one of
// two ways; the events test runs it and expects a clean exit.
//
// Without arguments: a slow callback registered, a delivery under way and
// events queued; the stand-in must still let the process end at once.
//
// "hung": a callback that does not return until the stand-in has given up
// waiting for it at exit, and then does return; the event thread must find
// its hub still there (AddressSanitizer reports it otherwise).
#include "SdkControl.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

std::atomic<int> g_calls{0};
std::atomic<bool> g_release{false};
std::atomic<bool> g_returned{false};

int slowCallback(int, void*)
{
    ++g_calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 1;
}

int hungCallback(int, void*)
{
    ++g_calls;
    while (!g_release)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_returned = true;
    return 1;
}

// Made before the stand-in's first use, so destroyed after the stand-in:
// only then does the hung callback go on.
struct ReleaseAfterTheStandIn
{
    ~ReleaseAfterTheStandIn()
    {
        g_release = true;
        while (!g_returned)
            std::this_thread::yield();
        // The event thread now finishes its delivery and ends; give it the
        // time to do so before the process goes.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "hung") == 0) {
        static ReleaseAfterTheStandIn release;
        ORVA_DevSrv_RegisterDevMgrCallback(hungCallback);
        OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_POWER_MGR);
        OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_POWER_MGR);
        while (g_calls.load() == 0)
            std::this_thread::yield();
        return 0;
    }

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

#include "DeviceMgrTrace.h"

#include <ctime>

// Debug lines are off unless the host asks for them.
Q_LOGGING_CATEGORY(lcDeviceMgr, "devicemgr.plugin", QtInfoMsg)

static_assert(DevMgrTrace::baseNameOffset("/build/src/DeviceMgrUIPlugin/LineEdit.cpp") == 29,
              "the file name follows the last separator");
static_assert(DevMgrTrace::baseNameOffset("LineEdit.cpp") == 0, "a bare name is kept whole");
static_assert(DevMgrTrace::baseNameOffset("C:\\src\\LineEdit.cpp") == 7, "either separator counts");

namespace DevMgrTrace {

namespace {

void putDigits(char* out, unsigned value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
}

} // namespace

Stamp now()
{
    timespec clock{};
    clock_gettime(CLOCK_REALTIME, &clock);

    // The calendar part changes once a second: each thread converts it
    // again only then.
    thread_local time_t lastSecond = -1;
    thread_local std::tm local{};
    if (clock.tv_sec != lastSecond) {
        localtime_r(&clock.tv_sec, &local);
        lastSecond = clock.tv_sec;
    }

    Stamp stamp;
    char* out = stamp.text;
    putDigits(out, unsigned(local.tm_hour), 2);
    out[2] = ':';
    putDigits(out + 3, unsigned(local.tm_min), 2);
    out[5] = ':';
    putDigits(out + 6, unsigned(local.tm_sec), 2);
    out[8] = ':';
    putDigits(out + 9, unsigned(clock.tv_nsec / 1000000), 3);
    out[12] = '\0';
    return stamp;
}

} // namespace DevMgrTrace

// Reads the ModemManager backend in a process of its own, for the tests that
// need a fresh one: linked to the backend library alone, as a host may use
// it, and pointed at a bus by ORVA_MM_BUS. Prints "key=value" lines on
// standard output; the backend's traces go to standard error.
//
// "snapshot <ms>": with an application object; waits at most <ms> for the
// backend to list a device (read from the daemon at start), then prints what
// the queries answer (SdkSnapshot.h).
//
// "no-application": without an application object, as a plain program that
// uses the library; waits (at most 10 s) for the device the daemon has
// exported, then makes a PIN and a radio action and prints each status with
// the time the call took. Then makes the application object and prints how
// many devices are listed once one is (at most 30 s).
#include "SdkSnapshot.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

std::atomic<int> g_listed{0};

int onMultiDevice(int code, void* data)
{
    if (code == ORVA_EVENT_DEV_LIST_UPDATE && data)
        g_listed = static_cast<const ORVA_ST_MULTI_DEVICE_INFO*>(data)->nDevNum;
    return 1;
}

void print(const QStringList& lines)
{
    for (const QString& line : lines)
        std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

template <typename Call> QString timed(Call call)
{
    QElapsedTimer timer;
    timer.start();
    const int status = call();
    return QStringLiteral("%1 %2").arg(status).arg(timer.elapsed());
}

int snapshot(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int waitMs = argc > 2 ? std::atoi(argv[2]) : 30000;
    ORVA_DevSrv_RegisterMultiDeviceEventCallback(onMultiDevice);
    QElapsedTimer waited;
    waited.start();
    while (g_listed == 0 && waited.elapsed() < waitMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    print(sdkSnapshot());
    ORVA_DevSrv_UnRegisterMultiDeviceEventCallback(onMultiDevice);
    return 0;
}

int withoutApplication(int argc, char** argv)
{
    QStringList lines;
    lines << QStringLiteral("register=") +
                 timed([] { return ORVA_DevSrv_RegisterMultiDeviceEventCallback(onMultiDevice); });
    QElapsedTimer waited;
    waited.start();
    ORVA_ST_MULTI_DEVICE_INFO list;
    int status = ORVA_ERROR_FAILED;
    while ((status = ORVA_DevSrv_GetAvailableDeviceList(&list)) == ORVA_ERROR_SUCCESS && list.nDevNum == 0 &&
           waited.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lines << QStringLiteral("list=%1").arg(status);
    lines << QStringLiteral("verify=") + timed([] {
                 unsigned char remaining = 0;
                 return ORVA_DevSrv_VerifyPin(0, "1234", &remaining);
             });
    lines << QStringLiteral("radio=") + timed([] { return ORVA_DevSrv_SetRFSwitch(1); });
    lines << QStringLiteral("pin=") + timed([] {
                 int32_t pin = 0;
                 unsigned char satisfied = 0, reserved = 0, remaining = 0;
                 return ORVA_DevSrv_GetPinStatus(0, &pin, &satisfied, &reserved, &remaining);
             });

    QCoreApplication application(argc, argv);
    waited.restart();
    while (
        ((status = ORVA_DevSrv_GetAvailableDeviceList(&list)) != ORVA_ERROR_SUCCESS || list.nDevNum == 0) &&
        waited.elapsed() < 30000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lines << QStringLiteral("later=%1").arg(status == ORVA_ERROR_SUCCESS ? list.nDevNum : -1);
    print(lines);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "snapshot") == 0)
        return snapshot(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "no-application") == 0)
        return withoutApplication(argc, argv);
    std::fprintf(stderr, "usage: %s snapshot <ms> | no-application\n", argv[0]);
    return 2;
}

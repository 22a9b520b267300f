#include "DevCheckFPThread.h"

#include "CommonUtils.h"
#include "DeviceMgrService.h"
#include "DeviceMgrServiceCodes.h"
#include "DeviceMgrTrace.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <chrono>

namespace {

const char kFile[] = "DevCheckFPThread.cpp";

} // namespace

DevCheckFPThread::DevCheckFPThread() : QThread(nullptr)
{
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &DevCheckFPThread::appQuitStop);
    connect(this, &DevCheckFPThread::ThreadFinished, this, &DevCheckFPThread::appQuitStop);
}

DevCheckFPThread::~DevCheckFPThread()
{
    m_bStopThread = true;
}

bool DevCheckFPThread::Stop()
{
    m_bStopThread = true;
    wake();
    // The loop's waits end on the wake-up; give it the usual 100 ms before
    // the bounded wait, without sleeping when it is already gone.
    if (wait(100))
        return true;
    return CommonUtils::WaitForThreadToStop(this, 5);
}

void DevCheckFPThread::Begin()
{
    {
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        m_vecNotifyList.clear();
        m_bReleasedAll = false;
    }
    m_bStopThread = false;
    start();
}

void DevCheckFPThread::FPLock()
{
    m_bFPLock = true;
}

void DevCheckFPThread::FPUnLock()
{
    m_bFPLock = false;
    wake();
}

bool DevCheckFPThread::Push(int event)
{
    {
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        if (m_bReleasedAll)
            return false;
        m_vecNotifyList.push_back(event);
    }
    m_wake.notify_all();
    return true;
}

bool DevCheckFPThread::IsHolding()
{
    std::lock_guard<std::mutex> lock(m_notifyMutex);
    return !m_bReleasedAll;
}

void DevCheckFPThread::Pop(int event)
{
    std::lock_guard<std::mutex> lock(m_notifyMutex);
    const auto it = std::find(m_vecNotifyList.begin(), m_vecNotifyList.end(), event);
    if (it != m_vecNotifyList.end())
        m_vecNotifyList.erase(it);
}

void DevCheckFPThread::ClearNotifyList()
{
    std::lock_guard<std::mutex> lock(m_notifyMutex);
    m_vecNotifyList.clear();
}

bool DevCheckFPThread::takeFirst(int* event, bool* leave)
{
    std::lock_guard<std::mutex> lock(m_notifyMutex);
    *leave = false;
    if (m_vecNotifyList.empty()) {
        if (!m_bFPLock) {
            // Decided together with the pushes: from here on Push refuses and
            // the callback delivers the event itself, so none is left behind.
            m_bReleasedAll = true;
            *leave = true;
        }
        return false;
    }
    *event = m_vecNotifyList.front();
    m_vecNotifyList.erase(m_vecNotifyList.begin());
    return true;
}

void DevCheckFPThread::release(int event)
{
    DEVMGR_TRACE("called event = %d", event);
    // Cleared at the start of the service's tear-down: nothing goes into a
    // service that is being destroyed.
    if (CDeviceMgrService* service = DeviceMgr::s_pDeviceMgrService.load())
        service->OnMyDeviceMgrInitEventHandler(event);
}

bool DevCheckFPThread::appEnding()
{
    CDeviceMgrService* service = DeviceMgr::s_pDeviceMgrService.load();
    return !service || service->m_bAppQuit || QCoreApplication::closingDown()
           || CommonUtils::IsShuttingDown();
}

void DevCheckFPThread::wake()
{
    // Taking the mutex orders the flag change before a waiter's next check.
    { std::lock_guard<std::mutex> lock(m_notifyMutex); }
    m_wake.notify_all();
}

bool DevCheckFPThread::pause(int ms)
{
    std::unique_lock<std::mutex> lock(m_notifyMutex);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms),
                            [this] { return m_bStopThread.load() || appEnding(); });
}

void DevCheckFPThread::SendAllNotifies()
{
    std::unique_lock<std::mutex> lock(m_notifyMutex);
    while (!m_vecNotifyList.empty()) {
        if (appEnding() || m_bStopThread) {
            DEVMGR_TRACE("Events ignored: App Shutting down ");
            return;
        }
        const int event = m_vecNotifyList.front();
        m_vecNotifyList.erase(m_vecNotifyList.begin());
        release(event);
        // Pushes are refused while the loop does not run, so waiting with
        // the mutex released lets no event in ahead of the rest.
        m_wake.wait_for(lock, std::chrono::milliseconds(500),
                        [this] { return m_bStopThread.load() || appEnding(); });
    }
}

void DevCheckFPThread::run()
{
    DEVMGR_TRACE("Start Device Check FP Thread...");
    CommonUtils::ThreadCountInc(QLatin1String(kFile), QStringLiteral("run"));

    // Once the lock event has gone out and the lock lifted, every released
    // event is followed by a second's pause, so that the GUI thread handles
    // the held start-up one step at a time.
    bool paced = false;
    while (!m_bStopThread) {
        if (appEnding()) {
            DEVMGR_TRACE("Events ignored: App Shutting down ");
            break;
        }
        int event = 0;
        bool leave = false;
        if (!takeFirst(&event, &leave)) {
            if (leave) {
                DEVMGR_TRACE("No Event to report, going to exit Check FP Thread...");
                break;
            }
            std::unique_lock<std::mutex> lock(m_notifyMutex);
            m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] {
                return m_bStopThread.load() || !m_bFPLock || !m_vecNotifyList.empty()
                       || appEnding();
            });
            continue;
        }

        release(event);

        if (event == ORVA_EVENT_DEV_FP_LOCK && !m_bStopThread) {
            std::unique_lock<std::mutex> lock(m_notifyMutex);
            while (m_bFPLock && !m_bStopThread && !appEnding())
                m_wake.wait_for(lock, std::chrono::milliseconds(100));
            paced = true;
        }
        if (paced && !m_bStopThread) {
            if (appEnding()) {
                DEVMGR_TRACE("Events ignored: App Shutting down ");
                break;
            }
            pause(1000);
        }
    }

    {
        // Whatever is still held goes nowhere: the loop ends on a stop or
        // the application's end, and later pushes are refused.
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        m_bReleasedAll = true;
    }
    CommonUtils::ThreadCountDec(QLatin1String(kFile), QStringLiteral("run"));
    DEVMGR_TRACE("Exit Device Check FP Thread");
}

void DevCheckFPThread::appQuitStop()
{
    m_bStopThread = true;
    wake();
}

#include "DevCheckFPThread.h"

#include "CommonUtils.h"
#include "DeviceMgrService.h"
#include "DeviceMgrServiceCodes.h"
#include "DeviceMgrTrace.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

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
    msleep(100);
    return CommonUtils::WaitForThreadToStop(this, 5);
}

void DevCheckFPThread::FPLock()
{
    m_bFPLock = true;
}

void DevCheckFPThread::FPUnLock()
{
    m_bFPLock = false;
}

void DevCheckFPThread::Push(int event)
{
    {
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        if (!m_bReleasedAll) {
            m_vecNotifyList.push_back(event);
            return;
        }
    }
    // The loop has let everything go and is ending: nobody would release
    // this one any more.
    release(event);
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

bool DevCheckFPThread::takeFirst(int* event)
{
    std::lock_guard<std::mutex> lock(m_notifyMutex);
    if (m_vecNotifyList.empty())
        return false;
    *event = m_vecNotifyList.front();
    m_vecNotifyList.erase(m_vecNotifyList.begin());
    return true;
}

void DevCheckFPThread::release(int event)
{
    DEVMGR_TRACE("called event = %d", event);
    if (CDeviceMgrService* service = DeviceMgr::s_pDeviceMgrService.load())
        service->OnMyDeviceMgrInitEventHandler(event);
}

void DevCheckFPThread::SendAllNotifies()
{
    int event = 0;
    while (takeFirst(&event))
        release(event);
}

void DevCheckFPThread::run()
{
    // Holding the events while the lock is on comes with the fingerprint
    // lock window; until then every event goes on at once, in order.
    DEVMGR_TRACE("Start Device Check FP Thread...");
    {
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        m_bReleasedAll = false;
    }
    SendAllNotifies();
    {
        // Whatever was queued up to here goes before anything pushed later.
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        for (int event : m_vecNotifyList)
            release(event);
        m_vecNotifyList.clear();
        m_bReleasedAll = true;
    }
    DEVMGR_TRACE("Exit Device Check FP Thread");
}

void DevCheckFPThread::appQuitStop()
{
    m_bStopThread = true;
}

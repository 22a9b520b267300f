#include "SdCardExistThread.h"

#include "CommonUtils.h"
#include "DeviceMgrTrace.h"

#include <chrono>

namespace {

constexpr int kCheckTimes = 10;

} // namespace

SdCardExistThread::SdCardExistThread(int probeIntervalMs)
    : QThread(nullptr), m_iProbeIntervalMs(qMax(0, probeIntervalMs))
{
    connect(this, &SdCardExistThread::signalAddTime, this, &SdCardExistThread::slotAddTime);
}

SdCardExistThread::~SdCardExistThread()
{
    // Destroying a QThread that still runs is fatal; whoever deletes this
    // without a successful stop() waits here for as long as it takes.
    if (isRunning()) {
        requestStop();
        wait();
    }
}

void SdCardExistThread::requestStop()
{
    {
        std::lock_guard<std::mutex> lock(m_checkMutex);
        m_bStopThread = true;
    }
    m_stopRequested.notify_all();
}

bool SdCardExistThread::stop()
{
    DEVMGR_TRACE("Entered");
    requestStop();
    const bool stopped = CommonUtils::WaitForThreadToStop(this, 5);
    if (!stopped)
        DEVMGR_WARN("the SD-card watch did not end in time");
    DEVMGR_TRACE("Exit");
    return stopped;
}

void SdCardExistThread::addThreadTime()
{
    emit signalAddTime();
}

void SdCardExistThread::slotAddTime()
{
    std::lock_guard<std::mutex> lock(m_checkMutex);
    if (m_iCheckTimes <= kCheckTimes - 1)
        m_iCheckTimes = kCheckTimes;
}

bool SdCardExistThread::sdCardExist()
{
    DEVMGR_TRACE("AGENT_TRACE : sdCardExist enter!");
    DEVMGR_TRACE("AGENT_TRACE : sdCardExist EXIT!");
    return false;
}

void SdCardExistThread::run()
{
    DEVMGR_TRACE("Entered");
    std::unique_lock<std::mutex> lock(m_checkMutex);
    while (!m_bStopThread && m_iCheckTimes > 0) {
        const bool stopRequested = m_stopRequested.wait_for(
            lock, std::chrono::milliseconds(m_iProbeIntervalMs), [this] { return m_bStopThread.load(); });
        // A watch asked to end during its pause probes no more: shutdown is
        // under way.
        if (stopRequested)
            break;
        lock.unlock();
        sdCardExist();
        lock.lock();
        --m_iCheckTimes;
    }
    m_iCheckTimes = kCheckTimes;
    DEVMGR_TRACE("Exit");
}

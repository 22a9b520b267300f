#include "DeviceMgrWin7Thread.h"

#include "CommonUtils.h"
#include "DeviceMgrTrace.h"
#include "OrvaSdk.h"

#include <QtCore/QCoreApplication>

#include <chrono>

namespace {

const QString kFile = QString::fromLatin1(DEVMGR_TRACE_FILE);
const QString kRun = QStringLiteral("run");

} // namespace

DeviceMgrWin7Thread* DeviceMgrWin7Thread::m_pThreadInstance = nullptr;

DeviceMgrWin7Thread* DeviceMgrWin7Thread::Instance()
{
    if (!m_pThreadInstance) {
        try {
            m_pThreadInstance = new DeviceMgrWin7Thread;
        } catch (...) {
            m_pThreadInstance = nullptr;
        }
    }
    return m_pThreadInstance;
}

DeviceMgrWin7Thread::DeviceMgrWin7Thread(int pollIntervalMs)
    : QThread(nullptr), m_iPollIntervalMs(qMax(0, pollIntervalMs))
{
    if (!m_pThreadInstance)
        m_pThreadInstance = this;
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &DeviceMgrWin7Thread::appQuitStop);
}

DeviceMgrWin7Thread::~DeviceMgrWin7Thread()
{
    // Destroying a QThread that still runs is fatal; whoever deletes this
    // without a successful Stop() waits here for as long as it takes.
    if (isRunning()) {
        requestStop();
        wait();
    }
    if (m_pThreadInstance == this)
        m_pThreadInstance = nullptr;
}

bool DeviceMgrWin7Thread::Stop()
{
    DEVMGR_TRACE("Entered");
    requestStop();
    const bool stopped = CommonUtils::WaitForThreadToStop(this, 5);
    // The request is answered once the loop has ended; left set, it would
    // end the next start() at once and the PIN check would never come.
    if (stopped)
        m_bStopThread = false;
    else
        DEVMGR_WARN("the WWAN wait did not end in time");
    DEVMGR_TRACE("Exit");
    return stopped;
}

void DeviceMgrWin7Thread::requestStop()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_bStopThread = true;
    }
    m_wake.notify_all();
}

void DeviceMgrWin7Thread::appQuitStop()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_bAppQuitting = true;
    }
    m_wake.notify_all();
}

bool DeviceMgrWin7Thread::mustEnd() const
{
    return m_bAppQuitting || m_bStopThread || QCoreApplication::closingDown();
}

void DeviceMgrWin7Thread::run()
{
    CommonUtils::ThreadCountInc(kFile, kRun);
    qCDebug(lcDeviceMgr, "%s: %s: %s: DeviceMgrWin7Thread::run() Entered", DEVMGR_TRACE_TIME,
            DEVMGR_TRACE_FILE, __func__);

    // The stop flag is not cleared here: a Stop() that came between start()
    // and this line must still end the thread.
    if (ORVA_DevSrv_IsWin7() != ORVA_ERROR_SUCCESS) {
        // No WWAN service to wait for: nothing holds the PIN check back.
        m_bInitFinished = true;
    } else if (!m_bInitFinished) {
        for (;;) {
            if (ORVA_DevSrv_IsWWanReady() == ORVA_ERROR_SUCCESS) {
                qCDebug(lcDeviceMgr, "%s: %s: %s: ORVA_DevSrv_IsWWanReady ()", DEVMGR_TRACE_TIME,
                        DEVMGR_TRACE_FILE, __func__);
                m_bInitFinished = true;
                break;
            }
            if (ORVA_DevSrv_IsWWanServiceActive() == -1) {
                qCDebug(lcDeviceMgr, "%s: %s: %s: ORVA_DevSrv_IsWWanServiceActive", DEVMGR_TRACE_TIME,
                        DEVMGR_TRACE_FILE, __func__);
                m_bInitFinished = true;
                break;
            }
            if (mustEnd()) {
                qCDebug(lcDeviceMgr, "%s: %s: %s: m_bStopThread || QApplication::closingDown ()",
                        DEVMGR_TRACE_TIME, DEVMGR_TRACE_FILE, __func__);
                break;
            }
            {
                std::unique_lock<std::mutex> lock(m_wakeMutex);
                m_wake.wait_for(lock, std::chrono::milliseconds(m_iPollIntervalMs),
                                [this] { return m_bStopThread.load() || m_bAppQuitting.load(); });
            }
            if (m_bInitFinished)
                break;
        }
    }

    // While the application quits nobody may act on the signal: the service
    // is going away.
    if (!m_bAppQuitting && !m_bStopThread && m_bInitFinished) {
        qCDebug(lcDeviceMgr, "%s: %s: %s: emit deviceInitFinished ()", DEVMGR_TRACE_TIME, DEVMGR_TRACE_FILE,
                __func__);
        emit deviceInitFinished();
    }
    m_bStopThread = false;

    qCDebug(lcDeviceMgr, "%s: %s: %s: Before Dec", DEVMGR_TRACE_TIME, DEVMGR_TRACE_FILE, __func__);
    CommonUtils::ThreadCountDec(kFile, kRun);
    qCDebug(lcDeviceMgr, "%s: %s: %s: DeviceMgrWin7Thread::run() Exit", DEVMGR_TRACE_TIME, DEVMGR_TRACE_FILE,
            __func__);
}

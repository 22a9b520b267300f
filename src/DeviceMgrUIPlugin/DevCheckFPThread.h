// Worker that holds the device's initialisation events while its
// fingerprint lock is on and releases them afterwards. Owned by the device
// manager service; created and fed by the SDK's initialisation callback.
#ifndef DEVCHECKFPTHREAD_H
#define DEVCHECKFPTHREAD_H

#include <QtCore/QThread>

#include <atomic>
#include <mutex>
#include <vector>

class DevCheckFPThread : public QThread
{
    Q_OBJECT

public:
    DevCheckFPThread();
    ~DevCheckFPThread() override;

    // Asks the loop to end and waits for it, for a bounded time.
    bool Stop();

    void FPLock();
    void FPUnLock();
    void Push(int event);
    void Pop(int event);
    void ClearNotifyList();
    // Releases every held event to the service.
    void SendAllNotifies();

    std::atomic<bool> m_bStopThread{false};
    std::vector<int> m_vecNotifyList;
    std::mutex m_notifyMutex;
    std::atomic<bool> m_bFPLock{false};

signals:
    void ThreadFinished();

public slots:
    void appQuitStop();

protected:
    void run() override;

private:
    bool takeFirst(int* event);
    static void release(int event);

    // Set once the loop has released everything and is about to end; a
    // Push from then on releases at once instead of queuing. Under the mutex.
    bool m_bReleasedAll = true;
};

#endif // DEVCHECKFPTHREAD_H

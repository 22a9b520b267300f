// Worker that holds the device's initialisation events while its
// fingerprint lock is on and releases them afterwards. Owned by the device
// manager service; created and fed by the SDK's initialisation callback.
#ifndef DEVCHECKFPTHREAD_H
#define DEVCHECKFPTHREAD_H

#include <QtCore/QThread>

#include <atomic>
#include <condition_variable>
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

    // Empties the queue, opens it to pushes and starts the loop. The
    // caller has made sure the previous run, if any, is over.
    void Begin();

    void FPLock();
    void FPUnLock();
    // Queues an event for the running loop. False once the loop has decided
    // to end (or before it began): the caller then delivers the event itself.
    bool Push(int event);
    // Whether the loop accepts pushes; false while it is ending.
    bool IsHolding();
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
    bool takeFirst(int* event, bool* leave);
    static void release(int event);
    static bool appEnding();
    // Waits up to ms, woken early by a stop request or the application's end;
    // false when the wait was cut short that way.
    bool pause(int ms);
    void wake();

    std::condition_variable m_wake;

    // Set once the loop has decided to end (and before it starts); a Push
    // from then on is refused. Under the mutex, so that "leave" and "accept
    // a push" are one decision.
    bool m_bReleasedAll = true;
};

#endif // DEVCHECKFPTHREAD_H

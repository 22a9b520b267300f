// Worker that holds the device's initialisation events while its
// fingerprint lock is on and releases them afterwards. Owned by the device
// manager service.
#ifndef DEVCHECKFPTHREAD_H
#define DEVCHECKFPTHREAD_H

#include <QtCore/QMutex>
#include <QtCore/QThread>

#include <atomic>
#include <vector>

class DevCheckFPThread : public QThread
{
    Q_OBJECT

public:
    DevCheckFPThread();
    ~DevCheckFPThread() override;

    // Asks the loop to end and waits for it, for a bounded time.
    void Stop();

    std::atomic<bool> m_bStopThread{false};
    std::vector<int> m_vecNotifyList;
    QMutex m_notifyMutex;
    std::atomic<bool> m_bFPLock{false};

signals:
    void ThreadFinished();

public slots:
    void appQuitStop();
};

#endif // DEVCHECKFPTHREAD_H

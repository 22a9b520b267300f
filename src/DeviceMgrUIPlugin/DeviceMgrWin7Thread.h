// Worker that waits for the platform's WWAN service before the SIM may be
// checked, and then emits deviceInitFinished(). One instance at a time,
// owned by the device manager service.
#ifndef DEVICEMGRWIN7THREAD_H
#define DEVICEMGRWIN7THREAD_H

#include <QtCore/QThread>

#include <atomic>

class DeviceMgrWin7Thread : public QThread
{
    Q_OBJECT

public:
    static DeviceMgrWin7Thread* Instance();
    ~DeviceMgrWin7Thread() override;

    // Asks the loop to end and waits for it, for a bounded time.
    bool Stop();

    std::atomic<bool> m_bInitFinished{false};
    std::atomic<bool> m_bStopThread{false};
    std::atomic<bool> m_bAppQuitting{false};

signals:
    void deviceInitFinished();

public slots:
    void appQuitStop();

private:
    DeviceMgrWin7Thread();

    static DeviceMgrWin7Thread* m_pThreadInstance;
};

#endif // DEVICEMGRWIN7THREAD_H

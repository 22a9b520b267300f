// Worker that waits for the platform's WWAN service before the SIM may be
// checked, and then emits deviceInitFinished(). One instance at a time,
// owned by the device manager service, which starts it from its PIN check
// and stops it when the device goes and before deleting it.
#ifndef DEVICEMGRWIN7THREAD_H
#define DEVICEMGRWIN7THREAD_H

#include <QtCore/QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

class DeviceMgrWin7Thread : public QThread
{
    Q_OBJECT

public:
    // The one instance, created (not started) on the first call.
    static DeviceMgrWin7Thread* Instance();

    // pollIntervalMs is the pause between two looks at the WWAN service; the
    // service keeps the default, tests shorten it. The first object built
    // while there is none becomes the one Instance() hands out.
    explicit DeviceMgrWin7Thread(int pollIntervalMs = 1000);
    ~DeviceMgrWin7Thread() override;

    // Asks the loop to end and waits for it, for a bounded time. False when
    // the thread still runs afterwards: it must not be deleted then. A
    // thread that ended can be started again.
    bool Stop();

    std::atomic<bool> m_bInitFinished{false};
    std::atomic<bool> m_bStopThread{false};
    std::atomic<bool> m_bAppQuitting{false};

signals:
    void deviceInitFinished();

public slots:
    void appQuitStop();

protected:
    void run() override;

private:
    bool mustEnd() const;
    // Sets the stop flag under the wake-up's mutex and cuts the pause short.
    void requestStop();

    static DeviceMgrWin7Thread* m_pThreadInstance;

    const int m_iPollIntervalMs;
    // The pause between polls waits on this, so that a stop or the
    // application's quit cuts it short.
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
};

#endif // DEVICEMGRWIN7THREAD_H

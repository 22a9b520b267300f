// Short watch after each device start: probes a few times whether the
// device's SD card is in use. Owned by the device manager service, which
// starts it after a successful initialisation, extends a running watch with
// addThreadTime() and stops it at shutdown.
#ifndef SDCARDEXISTTHREAD_H
#define SDCARDEXISTTHREAD_H

#include <QtCore/QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

class SdCardExistThread : public QThread
{
    Q_OBJECT

public:
    // probeIntervalMs is the pause before each probe; the service keeps the
    // default, tests shorten it.
    explicit SdCardExistThread(int probeIntervalMs = 3000);
    ~SdCardExistThread() override;

    // Asks the loop to end and waits for it, for a bounded time. False when
    // the thread still runs afterwards: it must not be deleted then.
    bool stop();
    // Starts the watch window over while the thread runs.
    void addThreadTime();
    static bool sdCardExist();

    int m_iCheckTimes = 10;
    std::atomic<bool> m_bStopThread{false};
    // Guards m_iCheckTimes; the pause between probes waits on it too, so
    // that stop() cuts the pause short.
    std::mutex m_checkMutex;

signals:
    void signalAddTime();

public slots:
    void slotAddTime();

protected:
    void run() override;

private:
    void requestStop();

    const int m_iProbeIntervalMs;
    std::condition_variable m_stopRequested;
};

#endif // SDCARDEXISTTHREAD_H

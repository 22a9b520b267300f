// Short watch after each device start: probes a few times whether the
// device's SD card is in use. Owned by the device manager service.
#ifndef SDCARDEXISTTHREAD_H
#define SDCARDEXISTTHREAD_H

#include <QtCore/QMutex>
#include <QtCore/QThread>

#include <atomic>

class SdCardExistThread : public QThread
{
    Q_OBJECT

public:
    SdCardExistThread();
    ~SdCardExistThread() override;

    // Asks the loop to end and waits for it, for a bounded time.
    bool stop();
    // Starts the watch window over while the thread runs.
    void addThreadTime();
    static bool sdCardExist();

    int m_iCheckTimes = 10;
    std::atomic<bool> m_bStopThread{false};
    QMutex m_checkMutex;

signals:
    void signalAddTime();

public slots:
    void slotAddTime();

protected:
    void run() override;
};

#endif // SDCARDEXISTTHREAD_H

// The SD-card watch: ten probes a pause apart, an extension that starts the
// window over, a stop that cuts the pause short, and a thread that outlives
// its stop bound is left alone rather than deleted while it runs.
#include "DeviceMgrService.h"
#include "SdCardExistThread.h"

#include "../support/HostFixture.h"
#include "../support/TraceCapture.h"

#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Counts the watch's probes from the plugin's trace, on whatever thread they
// run, and can hold a probe where it stands, as a slow card reader would. A
// probe leaves no other mark, so the trace is on while the gate lives.
class ProbeGate
{
public:
    ProbeGate()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&ProbeGate::handler);
    }
    ~ProbeGate()
    {
        release();
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    // Probes beyond the first `count` wait until release().
    void allow(int count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_allowed = count;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_allowed = INT_MAX;
        }
        m_changed.notify_all();
    }
    int probes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_probes;
    }
    bool waitUntilHeld(int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_held; });
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        ProbeGate* self = s_current;
        if (!self)
            return;
        if (text.contains(QLatin1String("sdCardExist enter!"))) {
            std::unique_lock<std::mutex> lock(self->m_mutex);
            ++self->m_probes;
            if (self->m_probes > self->m_allowed) {
                self->m_held = true;
                self->m_changed.notify_all();
                self->m_changed.wait(lock, [self] { return self->m_probes <= self->m_allowed; });
                self->m_held = false;
            }
            return;
        }
        if (type != QtDebugMsg && self->m_previous)
            self->m_previous(type, context, text);
    }

    static inline std::atomic<ProbeGate*> s_current{nullptr};
    DebugTraceOn m_traceOn;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_probes = 0;
    int m_allowed = INT_MAX;
    bool m_held = false;
};

int checkTimes(SdCardExistThread& thread)
{
    std::lock_guard<std::mutex> lock(thread.m_checkMutex);
    return thread.m_iCheckTimes;
}

} // namespace

class tst_SdCardExistThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void unextendedWatchEndsAfterTenProbes();
    void extensionAfterFiveProbesGivesTenMore();
    void stopDuringThePauseReturnsPromptly();
    void extensionRefillsOnlyAUsedCounter_data();
    void extensionRefillsOnlyAUsedCounter();
    void watchStuckInAProbeOutlivesTheServiceShutdown();

private:
    QTemporaryDir m_dir;
};

void tst_SdCardExistThread::initTestCase()
{
    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
}

void tst_SdCardExistThread::cleanup()
{
    CDeviceMgrService::Destroy();
    HostStub::reset();
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_SdCardExistThread::unextendedWatchEndsAfterTenProbes()
{
    ProbeGate gate;
    const int interval = 20;
    SdCardExistThread thread(interval);
    QElapsedTimer clock;
    clock.start();
    thread.start();
    QVERIFY(thread.wait(10000));
    QCOMPARE(gate.probes(), 10);
    QVERIFY2(clock.elapsed() >= 10 * interval, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(checkTimes(thread), 10);

    // The counter is ready for the next start, which watches as long again.
    thread.start();
    QVERIFY(thread.wait(10000));
    QCOMPARE(gate.probes(), 20);
}

void tst_SdCardExistThread::extensionAfterFiveProbesGivesTenMore()
{
    ProbeGate gate;
    gate.allow(5);
    SdCardExistThread thread(5);
    thread.start();
    // Held inside the sixth probe: five have been counted off.
    QVERIFY(gate.waitUntilHeld(10000));
    QCOMPARE(checkTimes(thread), 5);

    thread.addThreadTime();
    QCOMPARE(checkTimes(thread), 10);
    gate.release();
    QVERIFY(thread.wait(10000));
    QCOMPARE(gate.probes(), 15);
    QCOMPARE(checkTimes(thread), 10);
}

void tst_SdCardExistThread::stopDuringThePauseReturnsPromptly()
{
    ProbeGate gate;
    SdCardExistThread thread; // the service's pause of three seconds
    thread.start();
    QVERIFY(thread.isRunning());

    QElapsedTimer clock;
    clock.start();
    QVERIFY(thread.stop());
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(thread.isFinished());
    QCOMPARE(gate.probes(), 0);
    QCOMPARE(checkTimes(thread), 10);
}

void tst_SdCardExistThread::extensionRefillsOnlyAUsedCounter_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("full") << 10 << 10;
    QTest::newRow("one probe done") << 9 << 10;
    QTest::newRow("exhausted") << 0 << 10;
}

void tst_SdCardExistThread::extensionRefillsOnlyAUsedCounter()
{
    QFETCH(int, before);
    QFETCH(int, after);
    ProbeGate gate;
    SdCardExistThread thread(1);
    {
        std::lock_guard<std::mutex> lock(thread.m_checkMutex);
        thread.m_iCheckTimes = before;
    }
    thread.addThreadTime();
    QCOMPARE(checkTimes(thread), after);

    // A full counter stays one watch long.
    thread.start();
    QVERIFY(thread.wait(10000));
    QCOMPARE(gate.probes(), after);
}

void tst_SdCardExistThread::watchStuckInAProbeOutlivesTheServiceShutdown()
{
    ProbeGate gate;
    gate.allow(0);
    CDeviceMgrService* service = CDeviceMgrService::instance();
    QVERIFY(service);
    QPointer<SdCardExistThread> thread = new SdCardExistThread(0);
    service->m_pSdCardThread = thread;
    thread->start();
    QVERIFY(gate.waitUntilHeld(10000));

    // The stop waits its bound of five seconds and gives up; the service
    // must not delete the thread now. Should it try, the deletion waits for
    // the probe, which is let go later so that the test fails rather than
    // hangs.
    std::mutex rescueMutex;
    std::condition_variable rescueWake;
    bool shutDown = false;
    std::thread rescue([&] {
        std::unique_lock<std::mutex> lock(rescueMutex);
        if (!rescueWake.wait_for(lock, std::chrono::seconds(12), [&] { return shutDown; }))
            gate.release();
    });
    QElapsedTimer clock;
    clock.start();
    CDeviceMgrService::Destroy();
    const qint64 shutdownMs = clock.elapsed();
    {
        std::lock_guard<std::mutex> lock(rescueMutex);
        shutDown = true;
    }
    rescueWake.notify_all();
    rescue.join();
    QVERIFY2(shutdownMs >= 4900 && shutdownMs < 10000, qPrintable(QString::number(shutdownMs)));
    QVERIFY(thread);
    QVERIFY(thread->isRunning());

    // Once the probe comes back the thread ends and goes away by itself.
    gate.release();
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 10000);
}

QTEST_MAIN(tst_SdCardExistThread)
#include "tst_SdCardExistThread.moc"

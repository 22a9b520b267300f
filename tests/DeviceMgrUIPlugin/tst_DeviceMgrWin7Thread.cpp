// The WWAN readiness wait: the signal once the platform's WWAN service is
// ready (at once, after some polls, or given up as inactive), a stop or the
// application's quit that ends the wait promptly and without the signal,
// and a thread that can be started again after either.
#include "DeviceMgrWin7Thread.h"

#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QtTest>

#include <memory>

namespace {

// The thread's signals as the service gets them: queued to the GUI thread.
// (A QSignalSpy would count them on the worker, racing with its own wait.)
class Received : public QObject
{
public:
    explicit Received(DeviceMgrWin7Thread* thread)
    {
        connect(thread, &DeviceMgrWin7Thread::deviceInitFinished, this, [this] { ++m_count; });
    }
    int count() const { return m_count; }
    // True when another signal arrived within `ms`.
    bool wait(int ms)
    {
        const int before = m_count;
        QElapsedTimer clock;
        clock.start();
        while (m_count == before && clock.elapsed() < ms)
            QTest::qWait(5);
        return m_count > before;
    }

private:
    int m_count = 0;
};

} // namespace

class tst_DeviceMgrWin7Thread : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void waitEndsWithOneSignal_data();
    void waitEndsWithOneSignal();
    void readyAfterThreePollsSignalsOnce();
    void stopWhilePollingEndsPromptlyWithoutSignal();
    void stopRightAfterStartIsNotLost();
    void stoppedThreadPollsAgainWhenStartedAgain();
    void quitWhilePollingEndsWithoutSignal();
    void secondStartAfterReadinessSignalsWithoutPolling();
    void instanceIsOneObjectUntilDeleted();

private:
    DeviceMgrWin7Thread* makeThread(int pollIntervalMs);

    std::unique_ptr<DeviceMgrWin7Thread> m_thread;
};

void tst_DeviceMgrWin7Thread::init()
{
    HostStub::reset();
    OrvaSim::reset();
}

void tst_DeviceMgrWin7Thread::cleanup()
{
    if (m_thread)
        QVERIFY(m_thread->Stop());
    m_thread.reset();
    OrvaSim::reset();
    HostStub::reset();
}

DeviceMgrWin7Thread* tst_DeviceMgrWin7Thread::makeThread(int pollIntervalMs)
{
    m_thread.reset(new DeviceMgrWin7Thread(pollIntervalMs));
    return m_thread.get();
}

void tst_DeviceMgrWin7Thread::waitEndsWithOneSignal_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("readyPolls");

    QTest::newRow("no WWAN service on the platform") << false << false << true << 0;
    QTest::newRow("ready at the first poll") << true << true << true << 1;
    QTest::newRow("service not active") << true << false << false << 1;
}

void tst_DeviceMgrWin7Thread::waitEndsWithOneSignal()
{
    QFETCH(bool, present);
    QFETCH(bool, ready);
    QFETCH(bool, active);
    QFETCH(int, readyPolls);

    OrvaSim::setPlatformWwan(present, ready, active);
    // A pause this long would show as a timeout: none of these may sleep.
    DeviceMgrWin7Thread* thread = makeThread(60000);
    Received finished(thread);
    QElapsedTimer clock;
    clock.start();
    thread->start();
    QVERIFY(finished.wait(5000));
    QVERIFY(thread->wait(5000));
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(finished.count(), 1);
    QVERIFY(thread->m_bInitFinished);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_IsWWanReady"), readyPolls);
}

void tst_DeviceMgrWin7Thread::readyAfterThreePollsSignalsOnce()
{
    OrvaSim::setPlatformWwan(true, true, true);
    OrvaSim::scriptCall("ORVA_DevSrv_IsWWanReady", ORVA_ERROR_FAILED, 3);
    DeviceMgrWin7Thread* thread = makeThread(20);
    Received finished(thread);
    QElapsedTimer clock;
    clock.start();
    thread->start();
    QVERIFY(finished.wait(5000));
    QVERIFY(thread->wait(5000));
    // Three pauses between the four looks.
    QVERIFY(clock.elapsed() >= 3 * 20);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_IsWWanReady"), 4);
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
    QVERIFY(thread->m_bInitFinished);
}

void tst_DeviceMgrWin7Thread::stopWhilePollingEndsPromptlyWithoutSignal()
{
    OrvaSim::setPlatformWwan(true, false, true);
    // The one-second pause of the service, and then some: Stop() must cut it.
    DeviceMgrWin7Thread* thread = makeThread(60000);
    Received finished(thread);
    thread->start();
    QTRY_VERIFY(OrvaSim::callCount("ORVA_DevSrv_IsWWanServiceActive") >= 1);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(thread->Stop());
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(thread->isFinished());
    QTest::qWait(50);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!thread->m_bInitFinished);
}

void tst_DeviceMgrWin7Thread::stopRightAfterStartIsNotLost()
{
    OrvaSim::setPlatformWwan(true, false, true);
    DeviceMgrWin7Thread* thread = makeThread(60000);
    Received finished(thread);
    for (int round = 0; round < 20; ++round) {
        thread->start();
        // The request may come before the loop has even begun.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(thread->Stop());
        QVERIFY(clock.elapsed() < 1000);
    }
    QCOMPARE(finished.count(), 0);
}

void tst_DeviceMgrWin7Thread::stoppedThreadPollsAgainWhenStartedAgain()
{
    OrvaSim::setPlatformWwan(true, false, true);
    DeviceMgrWin7Thread* thread = makeThread(20);
    Received finished(thread);
    thread->start();
    QTRY_VERIFY(OrvaSim::callCount("ORVA_DevSrv_IsWWanReady") >= 1);
    QVERIFY(thread->Stop());
    QCOMPARE(finished.count(), 0);

    OrvaSim::setPlatformWwan(true, true, true);
    thread->start();
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.count(), 1);
    QVERIFY(thread->m_bInitFinished);
}

void tst_DeviceMgrWin7Thread::quitWhilePollingEndsWithoutSignal()
{
    OrvaSim::setPlatformWwan(true, false, true);
    DeviceMgrWin7Thread* thread = makeThread(60000);
    Received finished(thread);
    thread->start();
    QTRY_VERIFY(OrvaSim::callCount("ORVA_DevSrv_IsWWanServiceActive") >= 1);

    // What QCoreApplication emits on its way out.
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    QVERIFY(thread->m_bAppQuitting);
    QVERIFY(thread->wait(1000));
    QTest::qWait(50);
    QCOMPARE(finished.count(), 0);

    // Readiness found while quitting is not announced either.
    OrvaSim::setPlatformWwan(true, true, true);
    thread->start();
    QVERIFY(thread->wait(5000));
    QVERIFY(thread->m_bInitFinished);
    QTest::qWait(50);
    QCOMPARE(finished.count(), 0);
}

void tst_DeviceMgrWin7Thread::secondStartAfterReadinessSignalsWithoutPolling()
{
    OrvaSim::setPlatformWwan(true, true, true);
    DeviceMgrWin7Thread* thread = makeThread(60000);
    Received finished(thread);
    thread->start();
    QVERIFY(finished.wait(5000));
    QVERIFY(thread->wait(5000));

    OrvaSim::resetCallCounts();
    OrvaSim::setPlatformWwan(true, false, true);
    thread->start();
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.count(), 2);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_IsWWanReady"), 0);
}

void tst_DeviceMgrWin7Thread::instanceIsOneObjectUntilDeleted()
{
    DeviceMgrWin7Thread* first = DeviceMgrWin7Thread::Instance();
    QVERIFY(first);
    QCOMPARE(DeviceMgrWin7Thread::Instance(), first);
    QVERIFY(!first->isRunning());
    delete first;

    // A thread built by hand while there is none is the instance.
    DeviceMgrWin7Thread* second = makeThread(20);
    QCOMPARE(DeviceMgrWin7Thread::Instance(), second);
    m_thread.reset();
    DeviceMgrWin7Thread* third = DeviceMgrWin7Thread::Instance();
    QVERIFY(third);
    delete third;
}

QTEST_MAIN(tst_DeviceMgrWin7Thread)
#include "tst_DeviceMgrWin7Thread.moc"

// The fingerprint lock: a locked card's start-up held behind the lock
// window, the window following the sensor's reports, and the held events
// released in order, one a second, once the finger is verified; removal,
// switch and shutdown during the lock; the holding thread's exit race.
// Events come from the SDK stand-in's own thread.
#include "DevCheckFPThread.h"
#include "DeviceMgrService.h"

#include "../support/HostFixture.h"

#include "CommonUtils.h"
#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using HostFixture::card;

// The removal test unplugs this card by its name, written out there again as "Secure F10", so the
// default here and that literal must stay equal.
OrvaSim::DeviceModel lockedCard(const QString& name = QStringLiteral("Secure F10"), int port = 9)
{
    OrvaSim::DeviceModel model = card(name, port);
    // The lock is set on the model before it is plugged in, so the card arrives locked and the
    // tests need no separate step to lock it.
    model.fpLocked = true;
    return model;
}

// Searches by object name and visibility, so a null result means hidden as well as destroyed; the
// tests use it in both senses. It walks widgets and therefore belongs on the GUI thread.
QDialog* lockWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("DeviceMgrUI_fplockInfoDlg") && widget->isVisible())
            return qobject_cast<QDialog*>(widget);
    }
    return nullptr;
}

// Gives an empty string when there is no lock window or no label, so a comparison with a prompt
// fails as an ordinary mismatch instead of following a null pointer.
QString lockText()
{
    QDialog* window = lockWindow();
    QLabel* label =
        window ? window->findChild<QLabel*>(QStringLiteral("DeviceMgrUI_fplabelInfoLabel")) : nullptr;
    return label ? label->text() : QString();
}

// Takes a copy under the thread's own mutex, because events are pushed from another thread while
// the test looks. The result is a snapshot: more events may be held by the time it is compared,
// hence the QTRY_COMPARE around most uses.
std::vector<int> heldEvents(DevCheckFPThread* thread)
{
    std::lock_guard<std::mutex> lock(thread->m_notifyMutex);
    return thread->m_vecNotifyList;
}

// Initialisation events as the GUI thread handles them, with the time.
struct Received
{
    // The two lists run in parallel: events[i] arrived at times[i]. Both are appended to in one
    // slot, in record(), and must stay the same length.
    QList<int> events;
    // Milliseconds on m_clock, which init() restarts for each test.
    QList<qint64> times;
};

} // namespace

class tst_DeviceMgrServiceFingerprint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void heldEventsAreReleasedInOrderASecondApartAfterVerification();
    void lockWindowIsBuiltAsTheHostExpects();
    void userCannotCloseTheLockWindow();
    void sensorReportShowsItsPromptForASecond();
    void promptFollowsTheReportTable_data();
    void promptFollowsTheReportTable();
    void verificationWithoutWindowChangesNothing();
    void verificationAfterADeferredInitDropsTheHeldPinCheck();
    void secondLockCycleKeepsItsPinCheck();
    void switchDuringTheLockStartsTheSecondCard();
    void removalDuringTheLockIsReportedAndClosesTheWindow();
    void destroyDuringTheLockIsQuickAndDeliversNothing();
    void pushAsTheThreadLeavesIsNeverLost();

private:
    CDeviceMgrService* startService(bool frameShown = true);
    void record(CDeviceMgrService* service);
    DevCheckFPThread* waitForLockWindow(CDeviceMgrService* service);

    // Kept as a member so that the directory handed over in initTestCase() exists until the last
    // test is done; QTemporaryDir deletes it on destruction.
    QTemporaryDir m_dir;
    HostFixture::RecordingServices m_host;
    Received m_received;
    QElapsedTimer m_clock;
};

void tst_DeviceMgrServiceFingerprint::initTestCase()
{
    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
}

// The test object is shared by all test functions, so whatever one of them leaves in the stubs,
// the settings or m_received has to be cleared here before the next starts.
void tst_DeviceMgrServiceFingerprint::init()
{
    HostStub::reset();
    OrvaSim::reset();
    QFile::remove(HostStub::settingsFile());
    m_host.create(QSize(640, 480));
    m_received = Received();
    m_clock.start();
}

// The service is destroyed first, while the frame it was given still exists. Only then is the SDK
// reset and drained, so the check for leftover callbacks sees the state after the service's own
// clean-up, and the host goes last.
void tst_DeviceMgrServiceFingerprint::cleanup()
{
    CDeviceMgrService::Destroy();
    OrvaSim::reset();
    OrvaSim::waitForEvents();
    HOSTFIXTURE_COMPARE_NO_SDK_CALLBACKS();
    m_host.release();
    HostStub::reset();
    // Widgets given to deleteLater() need a running event loop to disappear, and QTRY_VERIFY runs
    // one while it waits. A window left behind here would otherwise be found by the next test's
    // lockWindow().
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
    QTRY_COMPARE(HostStub::threadCount(), 0);
}

// Returns null when the service cannot be had or initialised, so callers check the result first.
// Recording starts last, which means that m_received holds nothing emitted during Init() or
// ShowWindow().
CDeviceMgrService* tst_DeviceMgrServiceFingerprint::startService(bool frameShown)
{
    CDeviceMgrService* service = CDeviceMgrService::instance();
    if (!service || !service->Init())
        return nullptr;
    QRect rect;
    service->ShowWindow(m_host.frame, rect);
    // With frameShown false the service knows the frame but has not had this message, and a locked
    // card then opens no window. Tests of the deferred start send the message themselves later.
    if (frameShown)
        service->Notify(258, 0, 0);
    record(service);
    return service;
}

// The queued connection with this object as context runs the lambda on the test's thread even when
// the signal is emitted elsewhere, so m_received needs no lock. It also means that events arrive
// only while an event loop runs.
void tst_DeviceMgrServiceFingerprint::record(CDeviceMgrService* service)
{
    // Queued after the service's own handler: seen in the order it sees them.
    connect(
        service, &CDeviceMgrService::signalDeviceMgrInitEventHandler, this,
        [this](qint32 event) {
            m_received.events << event;
            // This is the time of receipt, not of emission, so a slow handler before it shifts the
            // value.
            m_received.times << m_clock.elapsed();
        },
        Qt::QueuedConnection);
}

// Runs the event loop for up to five seconds. A non-null result shows both that the window is
// visible and that the service has its holding thread; null stands for a timeout or for no thread.
DevCheckFPThread* tst_DeviceMgrServiceFingerprint::waitForLockWindow(CDeviceMgrService* service)
{
    if (!QTest::qWaitFor([] { return lockWindow() != nullptr; }, 5000))
        return nullptr;
    return service->m_pDevCheckFPThread.load();
}

void tst_DeviceMgrServiceFingerprint::heldEventsAreReleasedInOrderASecondApartAfterVerification()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    OrvaSim::plugDevice(lockedCard());
    DevCheckFPThread* thread = waitForLockWindow(service);
    QVERIFY(thread);
    QVERIFY(service->m_bFPLocked);
    QCOMPARE(lockText(), service->tr(QStringLiteral("IDS_FPLOCK_PROMPT")));

    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_INIT_SUCCESS);
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_CHECK_PIN);
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_INIT_FINISH);
    OrvaSim::waitForEvents();
    // The comparison is exact, so it also shows that plugging the locked card in put nothing of
    // its own into the list.
    QTRY_COMPARE(heldEvents(thread),
                 std::vector<int>({ORVA_EVENT_DEV_INIT_SUCCESS, ORVA_EVENT_DEV_DEVICE_CHECK_PIN,
                                   ORVA_EVENT_DEV_DEVICE_INIT_FINISH}));
    // None of the three events has got past the lock: the last thing the GUI thread saw is still
    // the lock itself.
    QCOMPARE(m_received.events.last(), ORVA_EVENT_DEV_FP_LOCK);
    QVERIFY(!m_host.notify->codes().contains(581));

    // The released events start at this index. If two events are recorded so far, they are found
    // at 2, 3 and 4.
    const int before = m_received.events.size();
    OrvaSim::fingerprintReport(0);
    QTRY_VERIFY(!lockWindow());
    QVERIFY(!service->m_bFPLocked);
    // Three events a second apart need about two seconds, so eight leave room for a slow machine.
    // The test asks for at least three because the card's own start-up events follow.
    QTRY_VERIFY_WITH_TIMEOUT(m_received.events.size() >= before + 3, 8000);
    QCOMPARE(m_received.events.mid(before, 3),
             QList<int>({ORVA_EVENT_DEV_INIT_SUCCESS, ORVA_EVENT_DEV_DEVICE_CHECK_PIN,
                         ORVA_EVENT_DEV_DEVICE_INIT_FINISH}));
    // Seen on the GUI thread, one event's handling can delay the receipt of
    // the next: each gap is loose, the two together about two seconds.
    for (int i = before + 1; i < before + 3; ++i) {
        const qint64 gap = m_received.times.at(i) - m_received.times.at(i - 1);
        QVERIFY2(gap >= 500 && gap <= 1800, qPrintable(QString::number(gap)));
    }
    // If the releases come at 0, 1000 and 2000 ms and the second is received 400 ms late, the gaps
    // are 1400 and 600, both allowed, and the sum is still 2000. The sum has the tighter range, so
    // two short or two long gaps in a row fail here.
    const qint64 both = m_received.times.at(before + 2) - m_received.times.at(before);
    QVERIFY2(both >= 1800 && both <= 3200, qPrintable(QString::number(both)));
    // The card's own start-up, sent once the finger was given, follows them.
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 10000);
    QCOMPARE(m_received.events.last(), ORVA_EVENT_DEV_DEVICE_INIT_FINISH);
    QVERIFY(m_host.notify->codes().contains(581));
}

void tst_DeviceMgrServiceFingerprint::lockWindowIsBuiltAsTheHostExpects()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    OrvaSim::plugDevice(lockedCard());
    QVERIFY(waitForLockWindow(service));
    QDialog* window = lockWindow();
    QCOMPARE(window->size(), QSize(310, 120));
    // Window modality blocks the parent window and those above it, not the whole application.
    QCOMPARE(window->windowModality(), Qt::WindowModal);
    QCOMPARE(window->windowTitle(), service->tr(QStringLiteral("IDS_MAINFRM_PROMPT")));
    const Qt::WindowFlags flags = window->windowFlags();
    // The flags are tested one by one because a window carries further ones, such as its type, and
    // a comparison of the whole value would depend on them.
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(window->findChild<QVBoxLayout*>(QStringLiteral("DeviceMgrUI_fplayoutVBox")));
    QLabel* label = window->findChild<QLabel*>(QStringLiteral("DeviceMgrUI_fplabelInfoLabel"));
    QVERIFY(label);
    QVERIFY(label->wordWrap());
    // Shown again for the frame (as after a deferred start), it stays the one.
    service->handleFPLockOnFramelaunchedEvent();
    QCOMPARE(lockWindow(), window);
}

void tst_DeviceMgrServiceFingerprint::userCannotCloseTheLockWindow()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    OrvaSim::plugDevice(lockedCard());
    QVERIFY(waitForLockWindow(service));
    QDialog* window = lockWindow();
    HostStub::closeByUser(window);
    // Lets work queued by the refused close run before the window is looked for again.
    QCoreApplication::processEvents();
    QCOMPARE(lockWindow(), window);
    QVERIFY(service->m_bFPLocked);
    // The service and the thread each keep a lock flag of their own, and an attempt to close the
    // window must change neither.
    QVERIFY(service->m_pDevCheckFPThread.load()->m_bFPLock);
}

void tst_DeviceMgrServiceFingerprint::sensorReportShowsItsPromptForASecond()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    OrvaSim::plugDevice(lockedCard());
    QVERIFY(waitForLockWindow(service));

    QElapsedTimer shown;
    OrvaSim::fingerprintReport(VERIFYIND_TOO_DARK);
    QTRY_COMPARE(lockText(), service->tr(QStringLiteral("IDS_GUIMSG_TOO_DARK")));
    // The clock starts only when the polling has noticed the new text, so the measured time is a
    // little short of the real one. A prompt shown for 1000 ms and noticed after 50 measures 950,
    // which is why the limit below is 800.
    shown.start();
    QTRY_COMPARE_WITH_TIMEOUT(lockText(), service->tr(QStringLiteral("IDS_FPLOCK_PROMPT")), 3000);
    QVERIFY2(shown.elapsed() >= 800, qPrintable(QString::number(shown.elapsed())));
    QVERIFY(service->m_bFPLocked);
    QVERIFY(lockWindow());
}

// The rows sit at the edges of the table: 40 is the last low report with a text of its own and 41
// the first without, while 255 has one and its neighbours 254 and 256 do not. Reports without a
// text fall back to the ordinary lock prompt.
void tst_DeviceMgrServiceFingerprint::promptFollowsTheReportTable_data()
{
    QTest::addColumn<int>("report");
    QTest::addColumn<QString>("key");
    QTest::newRow("0") << 0 << "IDS_GUIMSG_GOOD_IMAGE";
    QTest::newRow("1") << 1 << "IDS_GUIMSG_NO_FINGER";
    QTest::newRow("13") << 13 << "IDS_GUIMSG_PUT_FINGER2";
    QTest::newRow("20") << 20 << "IDS_GUIMSG_START";
    QTest::newRow("21") << 21 << "IDS_GUIMSG_VERIFY_START";
    QTest::newRow("36") << 36 << "IDS_GUIMSG_CENTER_AND_PRESS_HARDER";
    QTest::newRow("40") << 40 << "IDS_GUIMSG_ENROLL_PROGRESS";
    QTest::newRow("41") << 41 << "IDS_FPLOCK_PROMPT";
    QTest::newRow("100") << 100 << "IDS_FPLOCK_PROMPT";
    QTest::newRow("254") << 254 << "IDS_FPLOCK_PROMPT";
    QTest::newRow("255") << 255 << "IDS_GUIMSG_NO_MATCH";
    QTest::newRow("256") << 256 << "IDS_FPLOCK_PROMPT";
    QTest::newRow("negative") << -1 << "IDS_FPLOCK_PROMPT";
    // A report word above INT_MAX, as the SDK's 32-bit word arrives.
    QTest::newRow("0x80000000") << int(0x80000000u) << "IDS_FPLOCK_PROMPT";
}

void tst_DeviceMgrServiceFingerprint::promptFollowsTheReportTable()
{
    QFETCH(int, report);
    QFETCH(QString, key);
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    OrvaSim::plugDevice(lockedCard());
    QVERIFY(waitForLockWindow(service));
    // Called directly rather than through the sensor, since report 0 sent by the sensor verifies
    // the finger and closes the window before its text could be read. The text is compared at
    // once, before the ordinary prompt returns.
    service->ChangePrompt(report);
    QCOMPARE(lockText(), service->tr(key));
}

// The frame has not been announced, so the card is locked without a window on screen. A verified
// finger must then leave the lock, its thread and the held events as they are.
void tst_DeviceMgrServiceFingerprint::verificationWithoutWindowChangesNothing()
{
    CDeviceMgrService* service = startService(false);
    QVERIFY(service);
    OrvaSim::plugDevice(lockedCard());
    QTRY_VERIFY(service->m_bFPLocked);
    DevCheckFPThread* thread = service->m_pDevCheckFPThread.load();
    QVERIFY(thread);

    // Set up before the report is sent so that the signal cannot slip past. The spy records at
    // emission, which can be before the service's queued handler has run.
    QSignalSpy reports(service, &CDeviceMgrService::signalDeviceMgrEventHandler);
    OrvaSim::fingerprintReport(0);
    OrvaSim::waitForEvents();
    QTRY_VERIFY(reports.contains(QVariantList({ORVA_EVENT_DEV_FP_VERIFY_IND})));
    // Queued before the spy saw it: the service has handled the report now.
    QCoreApplication::processEvents();
    QVERIFY(service->m_bFPLocked);
    QVERIFY(thread->m_bFPLock);
    QVERIFY(thread->isRunning());
    QVERIFY(!lockWindow());
    // The card's start-up that followed its finger stays held.
    QVERIFY(!heldEvents(thread).empty());
    QVERIFY(!m_received.events.contains(ORVA_EVENT_DEV_INIT_SUCCESS));
}

void tst_DeviceMgrServiceFingerprint::verificationAfterADeferredInitDropsTheHeldPinCheck()
{
    CDeviceMgrService* service = startService(false);
    QVERIFY(service);
    OrvaSim::plugDevice(lockedCard());
    QTRY_VERIFY(service->m_bFPLocked);
    DevCheckFPThread* thread = service->m_pDevCheckFPThread.load();
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_CHECK_PIN);
    OrvaSim::waitForEvents();
    QTRY_COMPARE(heldEvents(thread), std::vector<int>({ORVA_EVENT_DEV_DEVICE_CHECK_PIN}));

    // The host's frame comes up over a card that is there but still locked.
    OrvaSim::scriptCall("ORVA_DevSrv_GetDevStatus", 0, -1, {{QStringLiteral("status"), 3}});
    service->Notify(258, 0, 0);
    QVERIFY(service->m_bFPDeferredInit);
    QVERIFY(lockWindow());

    OrvaSim::fingerprintReport(0);
    QTRY_VERIFY(!lockWindow());
    QVERIFY(!service->m_bFPDeferredInit);
    // Only once the thread has ended is it certain that no held event is still to come. The events
    // it emitted are queued for the recorder, so they are delivered next, and only then is the PIN
    // check's absence conclusive.
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 10000);
    QCoreApplication::processEvents();
    // The main frame's initialisation checked the PIN; the held check went.
    QVERIFY(!m_received.events.contains(ORVA_EVENT_DEV_DEVICE_CHECK_PIN));
    QVERIFY(m_received.events.contains(ORVA_EVENT_DEV_DEVICE_INIT_FINISH));
}

// Runs a deferred start to its end and then locks the same card again. Were the deferred mark to
// survive the first cycle, the second PIN check would be dropped like the first.
void tst_DeviceMgrServiceFingerprint::secondLockCycleKeepsItsPinCheck()
{
    CDeviceMgrService* service = startService(false);
    QVERIFY(service);
    OrvaSim::plugDevice(lockedCard());
    QTRY_VERIFY(service->m_bFPLocked);
    // The same pointer is used again after the second lock, so the test relies on the service
    // keeping one thread object for both cycles.
    DevCheckFPThread* thread = service->m_pDevCheckFPThread.load();
    OrvaSim::scriptCall("ORVA_DevSrv_GetDevStatus", 0, -1, {{QStringLiteral("status"), 3}});
    service->Notify(258, 0, 0);
    QVERIFY(lockWindow());
    OrvaSim::fingerprintReport(0);
    QTRY_VERIFY(!lockWindow());
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 10000);
    QVERIFY(!service->m_bFPDeferredInit);

    // The card locks itself again; this time its PIN check must come through.
    QVERIFY(OrvaSim::lockFingerprint());
    QVERIFY(waitForLockWindow(service));
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_CHECK_PIN);
    OrvaSim::waitForEvents();
    // Taken while the second PIN check is still held, so the search from here on cannot be
    // satisfied by an event of the first cycle.
    const int before = m_received.events.size();
    OrvaSim::fingerprintReport(0);
    QTRY_VERIFY(!lockWindow());
    QTRY_VERIFY_WITH_TIMEOUT(m_received.events.mid(before).contains(ORVA_EVENT_DEV_DEVICE_CHECK_PIN), 8000);
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 10000);
}

void tst_DeviceMgrServiceFingerprint::switchDuringTheLockStartsTheSecondCard()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    OrvaSim::plugDevice(lockedCard());
    QVERIFY(waitForLockWindow(service));
    OrvaSim::plugDevice(card(QStringLiteral("Card B"), 4));
    OrvaSim::waitForEvents();
    QCoreApplication::processEvents();
    // Counted after the second card's arrival has been handled, so the 581 awaited below can only
    // result from the switch.
    const int sent = m_host.notify->codes().size();

    QVERIFY(OrvaSim::switchToDevice(QStringLiteral("Card B")));
    QTRY_VERIFY(!lockWindow());
    QTRY_VERIFY_WITH_TIMEOUT(m_host.notify->codes().mid(sent).contains(581), 10000);
    QVERIFY(!service->m_bFPLocked);
    QCOMPARE(service->m_strDeviceName, QStringLiteral("Card B"));
    // No finger was ever given to the first card; the switch alone has to end its thread.
    QTRY_VERIFY_WITH_TIMEOUT(service->m_pDevCheckFPThread.load()->isFinished(), 10000);
}

void tst_DeviceMgrServiceFingerprint::removalDuringTheLockIsReportedAndClosesTheWindow()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    OrvaSim::plugDevice(lockedCard());
    DevCheckFPThread* thread = waitForLockWindow(service);
    QVERIFY(thread);

    OrvaSim::unplugDevice(QStringLiteral("Secure F10"));
    QTRY_VERIFY_WITH_TIMEOUT(m_host.notify->codes().contains(582), 5000);
    // Checked without waiting: by the time the host has been told 582, the window and the lock
    // flag must already be cleared.
    QVERIFY(!lockWindow());
    QVERIFY(!service->m_bFPLocked);
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 5000);
}

void tst_DeviceMgrServiceFingerprint::destroyDuringTheLockIsQuickAndDeliversNothing()
{
    CDeviceMgrService* service = startService();
    QVERIFY(service);
    OrvaSim::plugDevice(lockedCard());
    DevCheckFPThread* thread = waitForLockWindow(service);
    QVERIFY(thread);
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_INIT_SUCCESS);
    OrvaSim::waitForEvents();
    QTRY_COMPARE(heldEvents(thread).size(), std::size_t(1));
    // Unlocked just before the host tears down: the release must not reach
    // the service on its way out.
    thread->FPUnLock();

    QElapsedTimer clock;
    clock.start();
    CDeviceMgrService::Destroy();
    // Half a second is less than the one-second spacing of released events, so Destroy() may not
    // sit out such a pause.
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    // Compared without a retry, so the thread has to be gone when Destroy() returns, not some time
    // later.
    QCOMPARE(HostStub::threadCount(), 0);
    QCoreApplication::processEvents();
    QVERIFY(!m_received.events.contains(ORVA_EVENT_DEV_INIT_SUCCESS));
}

// Each round restarts the thread and lets one event race against its end. The event must come out
// either way, through the thread's list or directly.
void tst_DeviceMgrServiceFingerprint::pushAsTheThreadLeavesIsNeverLost()
{
    CDeviceMgrService* service = startService(false);
    QVERIFY(service);
    // Atomic because the direct connection below runs the counter on whichever thread emits the
    // signal.
    std::atomic<int> delivered{0};
    connect(
        service, &CDeviceMgrService::signalDeviceMgrInitEventHandler, service,
        [&delivered](qint32) { ++delivered; }, Qt::DirectConnection);

    auto* thread = new DevCheckFPThread;
    service->m_pDevCheckFPThread = thread;
    // An event the GUI thread does nothing with, pushed by an SDK thread just
    // as the unlocked, empty loop decides to end.
    const int rounds = 300;
    for (int i = 0; i < rounds; ++i) {
        // Returns at once in the first round, as the thread has not been started yet; later it
        // makes sure that the last run is over before Begin() starts another.
        thread->wait();
        thread->Begin();
        std::thread sdk([i] {
            // A spread of moments around the loop's end.
            for (volatile int spin = 0; spin < (i % 100) * 300; ++spin) {
            }
            CDeviceMgrService::OnDeviceMgrInitEvent(ORVA_EVENT_DEV_INIT_START, nullptr);
        });
        sdk.join();
    }
    // One lost event leaves the count at 299, and the wait then fails.
    QTRY_COMPARE(delivered.load(), rounds);
}

QTEST_MAIN(tst_DeviceMgrServiceFingerprint)
#include "tst_DeviceMgrServiceFingerprint.moc"

// The service's transient information window: how it is built, a second
// text replacing the first and restarting the countdown, the auto-hide
// timer's single connection, and handlers of the closing window that come
// straight back into the service.
#include "DeviceMgrService.h"

#include "../support/HostFixture.h"

#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// How many receivers the timer's timeout() has: a timer connected twice
// would run its slot twice on every expiry.
class ReceiverCount : public QObject
{
public:
    // QObject::receivers is protected. Naming it through this derived class yields a pointer to a
    // QObject member, which may then be called on a plain QTimer that is no ReceiverCount.
    static int timeouts(QTimer* timer)
    {
        int (QObject::*receivers)(const char*) const = &ReceiverCount::receivers;
        return (timer->*receivers)(SIGNAL(timeout()));
    }
};

// Ends the process with a message when the calling test does not come back
// in time: a deadlock on the service's lock would otherwise only show as the
// suite's timeout.
class HangGuard
{
public:
    // The watcher runs on its own thread, so it still gets its turn when the test's thread is
    // blocked for good.
    explicit HangGuard(const char* what) : m_what(what), m_watcher([this] { watch(); }) {}
    ~HangGuard()
    {
        {
            // The flag changes under the mutex, so the watcher cannot check it, find it false and
            // then miss the notification. The lock is dropped before join(), because the watcher
            // needs it to wake up and return.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_watcher.join();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // wait_for returns the predicate's value: true as soon as the destructor has set m_done,
        // false when 20 seconds pass without that. qFatal then ends the process, as a blocked test
        // could not report a failure itself.
        if (!m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_done; }))
            qFatal("%s did not return: the service's lock was taken again while held", m_what);
    }

    const char* m_what;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    // Declared last because members are initialised in this order: the thread starts at once and
    // uses the mutex, the condition and the flag above.
    std::thread m_watcher;
};

// Runs a function on the Show event of the information window, wherever
// that window comes from.
class ShowHook : public QObject
{
public:
    explicit ShowHook(std::function<void()> onShow) : m_onShow(std::move(onShow))
    {
        // A filter on the application object sees events before their receivers do, so the hook
        // needs no pointer to a window that does not exist yet.
        qApp->installEventFilter(this);
    }
    ~ShowHook() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && m_onShow &&
            watched->objectName() == QLatin1String("DeviceMgrUI_dialogInfoDlg")) {
            // The function is taken out before it runs, which makes the hook fire once. A Show
            // event raised from inside it, or by a later window, finds m_onShow empty. The
            // explicit nullptr is needed because a moved-from std::function is left in an
            // unspecified state.
            const auto onShow = std::move(m_onShow);
            m_onShow = nullptr;
            onShow();
        }
        // False lets the event go on to the window, which is therefore shown as usual after the
        // hook has run.
        return false;
    }

private:
    std::function<void()> m_onShow;
};

} // namespace

class tst_DeviceMgrServiceInfoDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowIsAFixedWindowModalBoxWithoutCloseButton();
    void secondTextReplacesTheFirstAndRestartsTheCountdown();
    void detectedDeviceTextDependsOnTheActivationWindow_data();
    void detectedDeviceTextDependsOnTheActivationWindow();
    void hideWithoutAShownWindowChangesNothing();
    void hiddenWindowIsReleasedAndTheNextTextBuildsANewOne();
    void expiredTimerIsDisconnectedAndTheNextTextConnectsItOnce();
    void windowHiddenByEscapeAndShownAgainConnectsTheTimerOnce();
    void handlerOfTheClosingWindowMayShowANewText_data();
    void handlerOfTheClosingWindowMayShowANewText();
    void handlerOfTheShowingWindowMayHideIt();

private:
    // Searches the frame's children by object name instead of asking the service. It therefore
    // still finds a window that the service has let go of but that awaits its deferred deletion,
    // which is why some tests wait for it to return null.
    ExtendDialog* infoWindow() const;

    QTemporaryDir m_dir;
    QWidget* m_frame = nullptr;
    CDeviceMgrService* m_service = nullptr;
};

void tst_DeviceMgrServiceInfoDlg::initTestCase()
{
    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
}

void tst_DeviceMgrServiceInfoDlg::init()
{
    HostStub::reset();
    OrvaSim::reset();
    m_frame = new QWidget;
    m_frame->resize(800, 600);
    m_frame->show();
    // The service is created anew for each test and gets the frame through ShowWindow; the
    // information window becomes a child of that frame.
    m_service = CDeviceMgrService::instance();
    QVERIFY(m_service);
    QRect rect;
    QVERIFY(m_service->ShowWindow(m_frame, rect));
}

void tst_DeviceMgrServiceInfoDlg::cleanup()
{
    // The service goes first, while the frame it was given still exists.
    CDeviceMgrService::Destroy();
    m_service = nullptr;
    delete m_frame;
    m_frame = nullptr;
    HostStub::reset();
    // Waiting runs the event loop, so deferred deletions get done. A top-level window left over
    // fails here instead of turning up in the next test.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

ExtendDialog* tst_DeviceMgrServiceInfoDlg::infoWindow() const
{
    return m_frame->findChild<ExtendDialog*>(QStringLiteral("DeviceMgrUI_dialogInfoDlg"));
}

void tst_DeviceMgrServiceInfoDlg::windowIsAFixedWindowModalBoxWithoutCloseButton()
{
    const QString text =
        QStringLiteral("A status text long enough to need a second line in a window this small");
    // 60000 ms is far longer than the test takes, so the countdown cannot hide the window between
    // the checks.
    m_service->showInfoDlg(text, 60000);

    ExtendDialog* window = infoWindow();
    QVERIFY(window);
    QCOMPARE(m_service->m_pInfoDlg.data(), window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->parentWidget(), m_frame);
    QCOMPARE(window->widgetType(), 1);
    // windowType() leaves the hint flags out, so this compares the bare type; the hints are
    // checked one by one below.
    QCOMPARE(window->windowType(), Qt::Window);
    QVERIFY(window->windowFlags().testFlag(Qt::WindowTitleHint));
    // CustomizeWindowHint switches off the default title bar hints. Without it, leaving out the
    // close button hint would not reliably remove the button.
    QVERIFY(window->windowFlags().testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QCOMPARE(window->size(), QSize(310, 120));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(window->minimumSize(), QSize(310, 120));
    QCOMPARE(window->maximumSize(), QSize(310, 120));
    QVERIFY(window->windowTitle().isEmpty());
    QCOMPARE(window->windowModality(), Qt::WindowModal);

    auto* label = window->findChild<QLabel*>(QStringLiteral("DeviceMgrUI_labelInfoLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    QVERIFY(label->wordWrap());
    QVERIFY(label->isVisible());
    QCOMPARE(label->parentWidget(), window->mainWidget());
    auto* layout = window->findChild<QVBoxLayout*>(QStringLiteral("DeviceMgrUI_layoutVBox"));
    QVERIFY(layout);
    // indexOf gives -1 for a widget outside the layout, so 0 shows both that the label is managed
    // by it and that it comes first.
    QCOMPARE(layout->indexOf(label), 0);
    QCOMPARE(window->mainWidget()->layout(), layout);
}

void tst_DeviceMgrServiceInfoDlg::secondTextReplacesTheFirstAndRestartsTheCountdown()
{
    // The second text comes at 100 ms. Had the first countdown gone on, the window would close at
    // 200 ms, 100 ms after the second text; restarted, it closes about 400 ms after the second
    // text and 500 ms after the first.
    const int first = 200;
    const int second = 400;
    QElapsedTimer sinceFirst;
    QElapsedTimer sinceSecond;
    sinceFirst.start();
    m_service->showInfoDlg(QStringLiteral("first"), first);
    QPointer<ExtendDialog> window = infoWindow();
    QVERIFY(window);
    // -1 stands for not closed yet; the close handler below replaces it with the time since the
    // second text.
    qint64 closedAfterSecond = -1;
    connect(window, &ExtendDialog::dlgCloseEvent, this, [&] { closedAfterSecond = sinceSecond.elapsed(); });

    // The second text comes while the first one's countdown still runs.
    bool secondShown = false;
    QTimer::singleShot(first / 2, this, [&] {
        // The clock starts before the call, so the measured time covers the whole countdown and
        // cannot come out shorter through the call's own duration.
        sinceSecond.start();
        m_service->showInfoDlg(QStringLiteral("second"), second);
        secondShown = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(secondShown, 5000);
    // The second text reuses the window on the screen: same object, new label text.
    QCOMPARE(infoWindow(), window.data());
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("DeviceMgrUI_labelInfoLabel"))->text(),
             QStringLiteral("second"));
    QVERIFY(window->isVisible());

    QTRY_VERIFY_WITH_TIMEOUT(closedAfterSecond >= 0, 5000);
    // Qt's coarse timers aim within 5 % of the interval and round the
    // wake-up to their own grid, so a busy run sees them a little earlier
    // still (379 ms of 400 was seen): well after the first text's 200 ms is
    // what shows the restart.
    QVERIFY2(closedAfterSecond >= second * 90 / 100, qPrintable(QString::number(closedAfterSecond)));
    QVERIFY2(closedAfterSecond < second + 2000, qPrintable(QString::number(closedAfterSecond)));
    // With the numbers above this asks for at least 200 / 2 + 400 * 90 / 100 = 460 ms since the
    // first text.
    QVERIFY(sinceFirst.elapsed() >= first / 2 + second * 90 / 100);
    // The service drops its pointer when the window closes, while the object itself is deleted
    // later from the event loop; hence the plain check here and the waiting one below.
    QVERIFY(!m_service->m_pInfoDlg);
    QTRY_VERIFY(window.isNull());
}

void tst_DeviceMgrServiceInfoDlg::detectedDeviceTextDependsOnTheActivationWindow_data()
{
    QTest::addColumn<bool>("activationShown");
    QTest::addColumn<bool>("windowShown");
    QTest::newRow("no activation window") << false << true;
    QTest::newRow("activation window shown") << true << false;
}

void tst_DeviceMgrServiceInfoDlg::detectedDeviceTextDependsOnTheActivationWindow()
{
    QFETCH(bool, activationShown);
    QFETCH(bool, windowShown);
    if (activationShown) {
        // The host's activation command, with the settings' defaults.
        m_service->ActivateDevice();
        QVERIFY(m_service->IsActivationWindowShown());
    }

    // With the activation window up, this one text is swallowed: no visible window and no running
    // countdown. The timer object exists in both rows, so the check on it can follow without a
    // condition.
    m_service->showInfoDlg(m_service->tr(QStringLiteral("IDS_DETECTE_DEVICE")), 10000);
    QCOMPARE(bool(infoWindow() && infoWindow()->isVisible()), windowShown);
    QVERIFY(m_service->m_pInfoTimer);
    QCOMPARE(m_service->m_pInfoTimer->isActive(), windowShown);
    // Other texts still show over the activation window.
    m_service->showInfoDlg(QStringLiteral("another text"), 10000);
    QVERIFY(infoWindow() && infoWindow()->isVisible());
}

void tst_DeviceMgrServiceInfoDlg::hideWithoutAShownWindowChangesNothing()
{
    m_service->hideInfoDlg();
    QVERIFY(!m_service->m_pInfoDlg);
    QVERIFY(!infoWindow());

    // A window hidden by the user's Escape is kept as it is.
    m_service->showInfoDlg(QStringLiteral("text"), 60000);
    QPointer<ExtendDialog> window = infoWindow();
    QVERIFY(window);
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(!window->isVisible());
    m_service->hideInfoDlg();
    // Runs deferred deletions right now. If hideInfoDlg had scheduled the hidden window for
    // deletion, the QPointer checked next would be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window);
    QCOMPARE(m_service->m_pInfoDlg.data(), window.data());
}

void tst_DeviceMgrServiceInfoDlg::hiddenWindowIsReleasedAndTheNextTextBuildsANewOne()
{
    m_service->showInfoDlg(QStringLiteral("one"), 60000);
    QPointer<ExtendDialog> first = infoWindow();
    QVERIFY(first);
    m_service->hideInfoDlg();
    // Release happens in two steps: the pointer is cleared and the window hidden within the call,
    // the object goes later. The label lives inside the window, so it is checked after the window
    // is gone.
    QVERIFY(!m_service->m_pInfoDlg);
    QVERIFY(!first->isVisible());
    QTRY_VERIFY(first.isNull());
    QVERIFY(!m_service->m_pInfoLabel);

    m_service->showInfoDlg(QStringLiteral("two"), 60000);
    ExtendDialog* second = infoWindow();
    QVERIFY(second);
    QVERIFY(second->isVisible());
    QCOMPARE(m_service->m_pInfoLabel->text(), QStringLiteral("two"));
}

void tst_DeviceMgrServiceInfoDlg::expiredTimerIsDisconnectedAndTheNextTextConnectsItOnce()
{
    m_service->showInfoDlg(QStringLiteral("one"), 50);
    QPointer<QTimer> timer = m_service->m_pInfoTimer;
    QVERIFY(timer);
    // Counted before the event loop runs again, so the 50 ms timer cannot have expired yet.
    QCOMPARE(ReceiverCount::timeouts(timer), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!m_service->m_pInfoDlg, 5000);
    QVERIFY(!timer->isActive());
    // Expiry removes the connection but keeps the timer object. The next text connects that same
    // timer again, and the count below has to be 1, not 2.
    QCOMPARE(ReceiverCount::timeouts(timer), 0);

    m_service->showInfoDlg(QStringLiteral("two"), 50);
    QCOMPARE(m_service->m_pInfoTimer.data(), timer.data());
    QCOMPARE(ReceiverCount::timeouts(timer), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!m_service->m_pInfoDlg, 5000);
    QTRY_VERIFY(!infoWindow());
}

void tst_DeviceMgrServiceInfoDlg::windowHiddenByEscapeAndShownAgainConnectsTheTimerOnce()
{
    m_service->showInfoDlg(QStringLiteral("one"), 60000);
    QPointer<ExtendDialog> window = infoWindow();
    QVERIFY(window);
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(!window->isVisible());

    // The kept window comes back with the next text; its countdown starts
    // again, on the one connection it already had.
    m_service->showInfoDlg(QStringLiteral("two"), 60000);
    QCOMPARE(infoWindow(), window.data());
    QVERIFY(window->isVisible());
    // Escape hides the window without removing the connection, so a further connect for the second
    // text would make this 2.
    QCOMPARE(ReceiverCount::timeouts(m_service->m_pInfoTimer), 1);
}

void tst_DeviceMgrServiceInfoDlg::handlerOfTheClosingWindowMayShowANewText_data()
{
    QTest::addColumn<QString>("signal");
    // The three rows re-enter the service at different moments: while the window closes, when it
    // reports that it has closed, and when its deferred deletion finally runs.
    QTest::newRow("closeEvent") << QStringLiteral("closeEvent");
    QTest::newRow("dlgCloseEvent") << QStringLiteral("dlgCloseEvent");
    QTest::newRow("destroyed") << QStringLiteral("destroyed");
}

void tst_DeviceMgrServiceInfoDlg::handlerOfTheClosingWindowMayShowANewText()
{
    QFETCH(QString, signal);
    m_service->showInfoDlg(QStringLiteral("first"), 50);
    QPointer<ExtendDialog> first = infoWindow();
    QVERIFY(first);

    // Context object of the connections: they end with it, so the lambda cannot be called after
    // the locals it captures are gone.
    QObject receiver;
    int calls = 0;
    auto showAgain = [&] {
        // Just the first call shows a text; further ones are merely counted, so that the check for
        // exactly one call can catch them.
        if (calls++ == 0)
            m_service->showInfoDlg(QStringLiteral("again"), 60000);
    };
    if (signal == QLatin1String("closeEvent"))
        connect(first, QOverload<QCloseEvent*>::of(&ExtendDialogBase::closeEvent), &receiver, showAgain);
    else if (signal == QLatin1String("dlgCloseEvent"))
        connect(first, &ExtendDialogBase::dlgCloseEvent, &receiver, showAgain);
    else
        connect(first, &QObject::destroyed, &receiver, showAgain);

    {
        // The guard's 20 seconds exceed the 5 seconds of the wait inside. A window that merely
        // stays is reported by the wait; the guard steps in when the thread itself is stuck.
        HangGuard guard("a handler of the closing information window");
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 5000);
    }
    QCOMPARE(calls, 1);
    ExtendDialog* again = m_service->m_pInfoDlg;
    QVERIFY(again);
    QVERIFY(again->isVisible());
    QCOMPARE(m_service->m_pInfoLabel->text(), QStringLiteral("again"));
    // The closing of the first window must not undo what the nested call set up: the timer still
    // has its one receiver and runs for the new text.
    QCOMPARE(ReceiverCount::timeouts(m_service->m_pInfoTimer), 1);
    QVERIFY(m_service->m_pInfoTimer->isActive());
}

void tst_DeviceMgrServiceInfoDlg::handlerOfTheShowingWindowMayHideIt()
{
    // The Show event is delivered inside showInfoDlg, so hideInfoDlg runs here before the showing
    // call has returned.
    ShowHook hook([this] { m_service->hideInfoDlg(); });
    {
        HangGuard guard("a handler of the showing information window");
        m_service->showInfoDlg(QStringLiteral("text"), 60000);
    }
    QVERIFY(!m_service->m_pInfoDlg);
    QTRY_VERIFY(!infoWindow());

    // The service is not stuck: the next text shows as usual.
    m_service->showInfoDlg(QStringLiteral("next"), 60000);
    // The hook is still installed but was used up by the first window, so this one stays visible.
    QVERIFY(infoWindow());
    QVERIFY(infoWindow()->isVisible());
}

QTEST_MAIN(tst_DeviceMgrServiceInfoDlg)
#include "tst_DeviceMgrServiceInfoDlg.moc"

// The device manager service's life: creation, Init with its registrations
// and connections, the host frame, events handed from the SDK's thread to the
// GUI thread, shutdown and tear-down.
#include "DeviceMgrChooseDevice.h"
#include "DeviceMgrService.h"
#include "DeviceMgrWin7Thread.h"

#include "../support/HostFixture.h"
#include "../support/TraceCapture.h"

#include "CommonUtils.h"
#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

using Emitter = std::function<void(CDeviceMgrService*)>;
// QtTest keeps each data column in a QVariant, so a function type has to be declared as a metatype
// before addColumn() and QFETCH can carry it.
Q_DECLARE_METATYPE(Emitter)
// Whether what a handler does for the host or the user has happened.
using Outcome = std::function<bool(CDeviceMgrService*)>;
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(OrvaSim::Channel)

namespace {

using HostFixture::words;

// Gives a braced list of codes a type of its own: QCOMPARE needs two arguments of the same type
// and cannot deduce one from bare braces.
QList<unsigned int> codeList(std::initializer_list<unsigned int> codes)
{
    return QList<unsigned int>(codes);
}

// Holds the thread that logs a line containing `text` inside that logging
// call until release(); other lines pass. The trace is on while it lives:
// its lines are the only place a test can hold a worker at.
class TraceGate
{
public:
    // s_current is set before the handler goes in, so the first line that reaches the handler
    // already finds its gate.
    explicit TraceGate(const QString& text) : m_text(text)
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&TraceGate::handler);
    }
    // Opening the gate comes first: a test that leaves early through a failed QVERIFY would
    // otherwise leave the worker waiting inside its logging call for good.
    ~TraceGate()
    {
        release();
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    // Returns at once if a thread is already held, and false if none arrives within `ms`. m_held
    // is not taken back by release(), so the answer means "a thread has reached the line".
    bool waitUntilHeld(int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_held; });
    }
    // Opens the gate for good: later matching lines pass without stopping, and a second call, such
    // as the destructor's after a test's own, changes nothing. m_open changes under the mutex so
    // that a thread about to wait cannot miss the wake-up.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    // qInstallMessageHandler() takes a plain function pointer, so the handler is static and finds
    // its gate through s_current. It runs on whichever thread logs the line.
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        TraceGate* self = s_current;
        if (!self)
            return;
        if (text.contains(self->m_text)) {
            std::unique_lock<std::mutex> lock(self->m_mutex);
            self->m_held = true;
            self->m_changed.notify_all();
            // wait() gives up the mutex while the thread sleeps, which lets waitUntilHeld() and
            // release() take it. The predicate keeps a stray wake-up from letting the thread
            // through.
            self->m_changed.wait(lock, [self] { return self->m_open; });
        }
        // Debug lines end here, so the trace does not flood the test's output, while warnings and
        // worse still reach the handler that was there before. The mutex is already free at this
        // point, so a slow handler blocks no other thread.
        if (self->m_previous && type != QtDebugMsg)
            self->m_previous(type, context, text);
    }

    // Atomic because the test's thread writes it while other threads may be logging. There is one
    // slot, so two gates must not be alive at the same time.
    static inline std::atomic<TraceGate*> s_current{nullptr};
    // As a member it is built before the constructor's body installs the handler and goes after
    // the destructor's body has put the old one back.
    DebugTraceOn m_traceOn;
    const QString m_text;
    QtMessageHandler m_previous = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_open = false;
};

} // namespace

// QtTest runs init() and cleanup() around every test function and every data row, so each row
// begins with no service and fresh stubs. A slot ending in _data fills the table for the slot of
// the same name.
class tst_DeviceMgrService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void initRegistersCallbacksAndEventsReachTheGuiThread();
    void initWithFailingDevMgrRegistrationStillConnectsSignals();
    void initStopsWhenInitEventRegistrationFails();
    void eventsTheSdkDeliversWhileRegisteringAreHandled_data();
    void eventsTheSdkDeliversWhileRegisteringAreHandled();
    void crossThreadSignalsArriveOnTheGuiThread_data();
    void crossThreadSignalsArriveOnTheGuiThread();
    void showWindowWithoutParentKeepsThePreviousOne();
    void parentWidgetComesFromTheMainFrameService();
    void destroyedServiceIsRebornWithInitialValues();
    void initOnMainFrameShowReloadsPluginsForANewDevice_data();
    void initOnMainFrameShowReloadsPluginsForANewDevice();
    void reloadKeyIsTheCardsNameWithoutAHalfCharacter_data();
    void reloadKeyIsTheCardsNameWithoutAHalfCharacter();
    void initOnMainFrameShowTreatsRomSimAsReady();
    void subscribesToTheCallNotifications();
    void deviceEventsAreDroppedAfterAboutToQuit();
    void unregisteredServiceReceivesNoMoreEvents();
    void destroyWithoutUnregisterLeavesNoCallback();
    void workerThatWillNotStopIsNotDeletedWhileItRuns();
    void invalidDeviceNotificationGoesToTheMiniFrameOnly_data();
    void invalidDeviceNotificationGoesToTheMiniFrameOnly();
    void radioSwitchReportsBecomeNotifications_data();
    void radioSwitchReportsBecomeNotifications();
    void callNotificationsFollowTheHost();

private:
    CDeviceMgrService* initService();

    QTemporaryDir m_dir;
    // Its notify and frame pointers belong to the current row: init() creates them and cleanup()
    // releases them, so nothing may hold on to them from one row to the next.
    HostFixture::RecordingServices m_host;
};

void tst_DeviceMgrService::initTestCase()
{
    // A failure here makes QtTest skip the test functions, so none of them runs without its own
    // directory for settings.
    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
}

// Clears scripted answers and recorded calls of the previous row before the host services are
// created anew.
void tst_DeviceMgrService::init()
{
    HostStub::reset();
    OrvaSim::reset();
    m_host.create();
}

// The order matters. The service goes first, while the host it talks to still exists; then the
// SDK's remaining events run out; only then can a callback still registered be blamed on the
// service. QtTest calls this after a failed test too.
void tst_DeviceMgrService::cleanup()
{
    CDeviceMgrService::Destroy();
    OrvaSim::waitForEvents();
    HOSTFIXTURE_COMPARE_NO_SDK_CALLBACKS();
    m_host.release();
    HostStub::reset();
    // Spins the event loop, so windows waiting for a deferred delete can go. A window that stays
    // fails the row that left it open instead of disturbing a later one.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Null stands for both a missing instance and a failed Init(), and callers check it with QVERIFY.
// The macro cannot be used in here, because it returns without a value.
CDeviceMgrService* tst_DeviceMgrService::initService()
{
    CDeviceMgrService* service = CDeviceMgrService::instance();
    if (!service || !service->Init())
        return nullptr;
    return service;
}

void tst_DeviceMgrService::initRegistersCallbacksAndEventsReachTheGuiThread()
{
    CDeviceMgrService* service = initService();
    QVERIFY(service);
    QVERIFY(service->m_pUILogic.load());
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevInit), 1);
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevMgr), 1);
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::MultiDevice), 1);

    // A radio-switch report travels from the SDK's thread through the
    // callback and the queued signal to the GUI-thread handler.
    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_RF_SWITCH, words({1, 1}));
    // The handler needs the event loop, which QTRY_COMPARE keeps running until the lists match or
    // time runs out. The whole list is compared, so an extra notification fails the test as well.
    QTRY_COMPARE(m_host.notify->codes(), codeList({577}));
}

void tst_DeviceMgrService::initWithFailingDevMgrRegistrationStillConnectsSignals()
{
    // The scripted 1 makes this one registration fail. Init() then reports failure, yet it has
    // gone on to the multi-device registration and to the connections.
    OrvaSim::scriptCall("ORVA_DevSrv_RegisterDevMgrCallback", 1);
    CDeviceMgrService* service = CDeviceMgrService::instance();
    QVERIFY(service);
    QVERIFY(!service->Init());
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_RegisterMultiDeviceEventCallback"), 1);

    // The emit comes from the GUI thread, where the connection calls the handler directly. The
    // notification is therefore there on the next line, without the event loop.
    emit service->signalRFSwitch(1, 1);
    QCOMPARE(m_host.notify->codes(), codeList({577}));
}

void tst_DeviceMgrService::initStopsWhenInitEventRegistrationFails()
{
    // Unlike a failed device manager registration, this failure ends Init() at once: the other two
    // registrations are not tried and no signal is connected, so the emit below reaches no
    // handler.
    OrvaSim::scriptCall("ORVA_DevSrv_RegisterDevInitEventCallback", 1);
    CDeviceMgrService* service = CDeviceMgrService::instance();
    QVERIFY(service);
    QVERIFY(!service->Init());
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_RegisterDevMgrCallback"), 0);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_RegisterMultiDeviceEventCallback"), 0);

    emit service->signalRFSwitch(1, 1);
    QVERIFY(m_host.notify->codes().isEmpty());
}

void tst_DeviceMgrService::eventsTheSdkDeliversWhileRegisteringAreHandled_data()
{
    QTest::addColumn<OrvaSim::Channel>("channel");
    QTest::addColumn<int>("event");
    QTest::addColumn<unsigned>("notification");

    // The int() casts and the u suffixes are needed, because QtTest checks that each streamed
    // value has exactly the type its column was declared with.
    QTest::newRow("initialisation: device invalid")
        << OrvaSim::Channel::DevInit << int(ORVA_EVENT_DEV_DEVICE_INVALID) << 582u;
    QTest::newRow("device manager: change begins")
        << OrvaSim::Channel::DevMgr << int(ORVA_EVENT_DEV_CHANGE_BEGIN) << 583u;
    QTest::newRow("multi-device: change ends")
        << OrvaSim::Channel::MultiDevice << int(ORVA_EVENT_DEV_CHANGE_END) << 584u;
}

// An SDK with a device already there reports it at once, from its own thread,
// before the registration returns: not one of those events may be lost.
void tst_DeviceMgrService::eventsTheSdkDeliversWhileRegisteringAreHandled()
{
    QFETCH(OrvaSim::Channel, channel);
    QFETCH(int, event);
    QFETCH(unsigned, notification);

    // Has to come before initService(): the event is delivered from inside the registration call
    // that Init() makes, so setting it afterwards would have no effect.
    OrvaSim::deliverOnRegistration(channel, event);
    QVERIFY(initService());
    QTRY_COMPARE(m_host.notify->codes(), codeList({notification}));
}

// Each row has three parts: `setup` runs on the GUI thread, `emitter` on a foreign thread, and
// `handled` is asked before the emit, after it and once the event loop runs. A row's `handled`
// must therefore be false until its signal has been handled.
void tst_DeviceMgrService::crossThreadSignalsArriveOnTheGuiThread_data()
{
    QTest::addColumn<Emitter>("setup");
    QTest::addColumn<Emitter>("emitter");
    QTest::addColumn<Outcome>("handled");

    const Emitter nothing = [](CDeviceMgrService*) {};
    // Captures `this` and looks up m_host.notify when called. QtTest runs the data function once,
    // before the init() of each row, so a recorder fetched here would not be the one the row uses.
    const auto notified = [this](unsigned code) {
        return Outcome([this, code](CDeviceMgrService*) { return m_host.notify->codes().contains(code); });
    };

    QTest::newRow("initialisation event")
        << nothing << Emitter([](CDeviceMgrService* s) { emit s->signalDeviceMgrInitEventHandler(6008); })
        << notified(581);
    QTest::newRow("device manager event")
        << nothing << Emitter([](CDeviceMgrService* s) { emit s->signalDeviceMgrEventHandler(6600); })
        << notified(4102);
    QTest::newRow("radio switch") << nothing
                                  << Emitter([](CDeviceMgrService* s) { emit s->signalRFSwitch(2, 0); })
                                  << notified(580);
    // The chooser is open on a list of one card; the SDK, whose own reports
    // no longer reach the service, then lists two.
    QTest::newRow("device list") << Emitter([](CDeviceMgrService* s) {
        OrvaSim::plugDevice(HostFixture::card(QStringLiteral("Card A"), 1));
        // Both waits are needed: the first lets the SDK's thread hand over its reports on Card A,
        // the second runs what they queued for the GUI thread. Left pending, they could update the
        // list later and blur what the signal did.
        OrvaSim::waitForEvents();
        QCoreApplication::processEvents();
        if (!s->m_pDlgChooseDev)
            s->m_pDlgChooseDev = new ChooseDevice;
        s->m_pDlgChooseDev->ShowChooseDlg(s->m_pParentWidget);
        // Without this the SDK's report of Card B could refresh the chooser by itself, and two
        // rows would prove nothing about signalUpdateChooseDevice.
        s->unSDKRegisterEvent();
        OrvaSim::plugDevice(HostFixture::card(QStringLiteral("Card B"), 2));
    }) << Emitter([](CDeviceMgrService* s) {
        emit s->signalUpdateChooseDevice();
    }) << Outcome([](CDeviceMgrService*) {
        // Finds the chooser by its table's object name among the open windows. It counts what the
        // user would see: one row for Card A before the signal is handled, two once Card B is
        // listed.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* table = window->findChild<QTableWidget*>(QStringLiteral("ChooseDevice_TableWidget")))
                return table->rowCount() == 2;
        }
        return false;
    });
    QTest::newRow("power report") << nothing
                                  << Emitter([](CDeviceMgrService* s) { emit s->PowerMgrEvent(7); })
                                  << notified(854);
    QTest::newRow("fingerprint lock")
        << nothing << Emitter([](CDeviceMgrService* s) { emit s->signalFplockOnmainframelaunched(); })
        << Outcome([](CDeviceMgrService* s) { return s->m_pFPLockDlg && s->m_pFPLockDlg->isVisible(); });
    QTest::newRow("invalid card") << Emitter([](CDeviceMgrService* s) {
        s->m_bFrameShown = true;
        // The answer has to be waiting before the signal is emitted, because the box opens inside
        // the handler, where the test has no chance to reply.
        HostStub::queueMessageBoxAnswer(0);
    }) << Emitter([](CDeviceMgrService* s) {
        emit s->signalSIMframelaunched(PRODUCT_TYPE_CDMA);
    }) << Outcome([this](CDeviceMgrService*) {
        // Both effects are required, and exactly one box: a handler that ran twice would fail
        // here.
        return m_host.notify->codes().contains(579) && HostStub::messageBoxes().size() == 1;
    });
}

void tst_DeviceMgrService::crossThreadSignalsArriveOnTheGuiThread()
{
    QFETCH(Emitter, setup);
    QFETCH(Emitter, emitter);
    QFETCH(Outcome, handled);

    CDeviceMgrService* service = initService();
    QVERIFY(service);
    setup(service);
    // Shows that the setup alone does not produce the outcome; otherwise the final check would
    // pass without any signal.
    QVERIFY(!handled(service));

    // In place before the emit, because Qt reports an argument type it cannot queue at that
    // moment, as a warning, and drops the call.
    TraceCapture trace;
    QThread* foreign = QThread::create([=] { emitter(service); });
    foreign->start();
    // wait() blocks the GUI thread without running its event loop, so a queued handler cannot slip
    // in before the next check. It also makes deleting the thread object legal, since the thread
    // has ended.
    QVERIFY(foreign->wait(5000));
    delete foreign;

    // Nothing ran on the emitting thread, which has ended: the handling
    // waits for the GUI thread's event loop.
    QVERIFY(!handled(service));
    QTRY_VERIFY(handled(service));
    QVERIFY2(!trace.all().contains(QLatin1String("Cannot queue arguments")), qPrintable(trace.all()));
}

void tst_DeviceMgrService::showWindowWithoutParentKeepsThePreviousOne()
{
    CDeviceMgrService* service = CDeviceMgrService::instance();
    QWidget frame;
    QRect rect;
    // ShowWindow() takes the parent without Init() having run. Its result tells whether a parent
    // was given: true for the frame, false for null, which leaves the stored one untouched.
    QVERIFY(service->ShowWindow(&frame, rect));
    QCOMPARE(service->m_pParentWidget.data(), &frame);
    QVERIFY(!service->ShowWindow(nullptr, rect));
    QCOMPARE(service->m_pParentWidget.data(), &frame);
}

void tst_DeviceMgrService::parentWidgetComesFromTheMainFrameService()
{
    CDeviceMgrService* service = CDeviceMgrService::instance();
    service->getParentWidget();
    QCOMPARE(service->m_pParentWidget.data(), m_host.frame);

    // Without a container the parent stays as it was.
    QWidget other;
    QRect rect;
    // Sets a parent different from the host's frame, so that an unchanged value can be told from
    // one fetched again.
    service->ShowWindow(&other, rect);
    HostStub::setContainerAvailable(false);
    service->getParentWidget();
    QCOMPARE(service->m_pParentWidget.data(), &other);
}

void tst_DeviceMgrService::destroyedServiceIsRebornWithInitialValues()
{
    CDeviceMgrService* service = initService();
    QVERIFY(service);
    // From here to Destroy() the fields get values that differ from their initial ones, so that a
    // value surviving into the new instance shows up below.
    QRect rect;
    service->ShowWindow(m_host.frame, rect);
    service->Notify(258, 0, 0);
    service->m_bValidSim = false;
    service->m_enPinState = DEVMGR_PIN_READY;
    service->m_strDeviceName = QStringLiteral("Orva E160");
    service->m_enProductType = PRODUCT_TYPE_CDMA;
    service->m_iLastRFSwState = 1;
    // Makes sure there is a chooser to lose; the null check on the new instance would otherwise
    // say little.
    QVERIFY(service->m_pDlgChooseDev);

    CDeviceMgrService::Destroy();
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevInit), 0);

    // Init() is not called on the new instance, so the checks below show what construction alone
    // sets up. m_pGIDConfig exists already, while m_pUILogic stays null until Init().
    service = CDeviceMgrService::instance();
    QVERIFY(service);
    QVERIFY(!service->m_bAppQuit);
    QVERIFY(service->m_pGIDConfig);
    QCOMPARE(service->m_enCardState, 4);
    QCOMPARE(service->m_ensimState.load(), 0);
    QCOMPARE(service->m_enVerifyIndState.load(), 256);
    // -1 means no report so far and differs from the reported software states 0 and 1.
    QCOMPARE(service->m_iLastRFSwState, -1);
    // The two PIN fields start differently: the changed state at READY, the current one further
    // down at UNKNOWN.
    QCOMPARE(service->m_enChangedPinState, DEVMGR_PIN_READY);
    QVERIFY(!service->m_pActivationWizard);
    QVERIFY(!service->m_pDlgChooseDev);
    QVERIFY(!service->m_pMainMenu);
    QVERIFY(!service->m_bMsgBoxShown);
    QVERIFY(!service->m_pUILogic.load());
    QVERIFY(!service->m_pPluginContainer);
    QVERIFY(!service->m_pWin7Thread);
    QCOMPARE(service->m_enPinState, DEVMGR_PIN_UNKNOWN);
    QVERIFY(!service->m_pParentWidget);
    QVERIFY(!service->m_pInfoDlg);
    QVERIFY(!service->m_bFPLocked);
    QVERIFY(!service->m_bFrameShown);
    QVERIFY(!service->m_bDeviceAvialable);
    QVERIFY(service->m_bValidSim);
    QVERIFY(!service->m_bValidPinState);
    QVERIFY(!service->m_bCalling);
    QVERIFY(service->m_strDeviceName.isEmpty());
    QCOMPARE(service->m_enProductType, PRODUCT_TYPE_UNKNOWN);
    QVERIFY(service->m_strLastDeviceName.isEmpty());
    QCOMPARE(service->m_enLastProductType, PRODUCT_TYPE_UNKNOWN);
    QVERIFY(!service->m_bActivationLaunched);
    QVERIFY(!service->m_bSysmodeChanging);
}

// The plugged card is "Orva E160" in each row. A different last name makes the service ask the
// container; a reload is forced if the type changed as well and the last one was known. So E220
// with type 0 to 1 is forced, 3 to 0 is not, and E160 with 0 to 1 does not even ask, since the
// name is the same.
void tst_DeviceMgrService::initOnMainFrameShowReloadsPluginsForANewDevice_data()
{
    QTest::addColumn<QString>("lastName");
    QTest::addColumn<int>("lastType");
    QTest::addColumn<int>("newType");
    QTest::addColumn<bool>("reloadExpected");
    QTest::addColumn<bool>("forced");

    // The container answers "no reload needed", so only a forced reload asks
    // for the plugin lists.
    QTest::newRow("first device") << QString() << 3 << 0 << true << false;
    QTest::newRow("same type") << QStringLiteral("Orva E220") << 0 << 0 << true << false;
    QTest::newRow("previous type unknown") << QStringLiteral("Orva E220") << 3 << 0 << true << false;
    QTest::newRow("type changed") << QStringLiteral("Orva E220") << 0 << 1 << true << true;
    QTest::newRow("same device") << QStringLiteral("Orva E160") << 0 << 1 << false << false;
}

void tst_DeviceMgrService::initOnMainFrameShowReloadsPluginsForANewDevice()
{
    QFETCH(QString, lastName);
    QFETCH(int, lastType);
    QFETCH(int, newType);
    QFETCH(bool, reloadExpected);
    QFETCH(bool, forced);

    OrvaSim::DeviceModel device;
    device.name = QStringLiteral("Orva E160");
    device.productType = newType;
    OrvaSim::plugDevice(device);
    OrvaSim::waitForEvents();

    CDeviceMgrService* service = initService();
    QVERIFY(service);
    service->m_pDlgChooseDev = new ChooseDevice;
    // Written after Init() and before the call under test, these two stand for the card the
    // service saw last.
    service->m_strLastDeviceName = lastName;
    service->m_enLastProductType = static_cast<ORVA_EN_PRODUCT_TYPE>(lastType);
    // The container declines the reload but has the lists A and B ready. In the forced case B
    // alone is unregistered, unloaded and loaded again.
    HostStub::setReloadAnswer(device.name, false, {QStringLiteral("A")}, {QStringLiteral("B")});
    // Drops what Init() asked of the host, so the calls read below come from
    // InitOnMainFrameShow().
    HostStub::clearCalls();

    service->InitOnMainFrameShow();

    QCOMPARE(service->m_strDeviceName, device.name);
    QCOMPARE(int(service->m_enProductType), newType);
    QCOMPARE(CommonUtils::GetSettings(QStringLiteral("Device"), QStringLiteral("ProductType")),
             QString::number(newType));

    QStringList asked;
    for (const HostStub::HostCall& call : HostStub::calls(QStringLiteral("Container"))) {
        // GetPlugin lookups are left out because they say nothing about reloading. The rest keep
        // their order, which matters: a plugin has to be unregistered and unloaded before it is
        // loaded again.
        if (call.operation != QLatin1String("GetPlugin"))
            asked << call.operation + QLatin1Char(' ') + call.args.value(0).toString();
    }
    QStringList expected;
    if (reloadExpected)
        expected << QStringLiteral("NeedReloadPlugins Orva E160");
    if (forced) {
        expected << QStringLiteral("GetReloadPluginList Orva E160")
                 << QStringLiteral("unRegisterFormPluginContainer B") << QStringLiteral("UnloadPlugin B")
                 << QStringLiteral("LoadPlugin B");
    }
    QCOMPARE(asked, expected);
    // Notification 585 goes with a forced reload and must be missing from the other rows.
    QCOMPARE(m_host.notify->codes().contains(585), forced);
}

void tst_DeviceMgrService::reloadKeyIsTheCardsNameWithoutAHalfCharacter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    // The SDK reports the current card's name in 24 bytes of UTF-8, cut
    // where the bytes end.
    QTest::newRow("umlauts") << QStringLiteral("Gerät Ü1") << QStringLiteral("Gerät Ü1");
    // "Orva Modem LTE Kleinger" takes 23 bytes and the "ä" two more, so byte 24 is the first half
    // of the "ä". The key drops that half and ends at the "r".
    QTest::newRow("umlaut cut in two")
        << QStringLiteral("Orva Modem LTE Kleingerät") << QStringLiteral("Orva Modem LTE Kleinger");
    // "E372 " takes 5 bytes and each character 3, so six characters end at byte 23. Byte 24 is the
    // first third of the seventh, which is dropped.
    QTest::newRow("chinese character cut in two")
        << QStringLiteral("E372 移动宽带调制解调器") << QStringLiteral("E372 移动宽带调制");
}

// The host reloads its plugins by the name of the card: a character the SDK
// cut in two is no part of it.
void tst_DeviceMgrService::reloadKeyIsTheCardsNameWithoutAHalfCharacter()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    OrvaSim::DeviceModel device;
    device.name = name;
    OrvaSim::plugDevice(device);
    OrvaSim::waitForEvents();

    CDeviceMgrService* service = initService();
    QVERIFY(service);
    service->m_pDlgChooseDev = new ChooseDevice;
    HostStub::clearCalls();
    service->InitOnMainFrameShow();

    QCOMPARE(service->m_strDeviceName, key);
    QStringList asked;
    for (const HostStub::HostCall& call : HostStub::calls(QStringLiteral("Container"))) {
        if (call.operation == QLatin1String("NeedReloadPlugins"))
            asked << call.args.value(0).toString();
    }
    // The container must be asked exactly once, and with the shortened name, the same one the
    // service keeps in m_strDeviceName.
    QCOMPARE(asked, QStringList{key});
}

void tst_DeviceMgrService::initOnMainFrameShowTreatsRomSimAsReady()
{
    OrvaSim::DeviceModel device;
    device.simStatus = ROMSIM;
    OrvaSim::plugDevice(device);
    OrvaSim::waitForEvents();

    CDeviceMgrService* service = initService();
    QVERIFY(service);
    // The PIN check that follows reads no PIN state of its own here.
    OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", ORVA_ERROR_FAILED, -1);
    service->InitOnMainFrameShow();
    // The state was UNKNOWN in the new service and the scripted PIN query fails, so READY can come
    // only from the SIM status of the plugged card.
    QCOMPARE(service->m_enPinState, DEVMGR_PIN_READY);

    // A known PIN state is never overwritten.
    service->m_enPinState = DEVMGR_PIN_VERIFY;
    service->InitOnMainFrameShow();
    QCOMPARE(service->m_enPinState, DEVMGR_PIN_VERIFY);
}

void tst_DeviceMgrService::subscribesToTheCallNotifications()
{
    CDeviceMgrService* service = initService();
    QVERIFY(service);
    HostStub::clearCalls();
    service->subscribeCallNotification();

    QList<unsigned int> subscribed;
    for (const HostStub::HostCall& call : HostStub::calls(QStringLiteral("Notify"))) {
        // Checked inside the loop, so any other operation on the notify service fails the test,
        // not just a missing subscription.
        QCOMPARE(call.operation, QStringLiteral("SubscribeNotification"));
        QCOMPARE(call.args.value(0).toString(), QStringLiteral("8772F2BF-3227-4203-AFDD-DBAD1E9D1F98"));
        subscribed << call.args.value(1).toUInt();
    }
    // The order is compared too, with 786 first. These are the codes
    // callNotificationsFollowTheHost() sends: 784 to 786 start a call, 787 ends it.
    QCOMPARE(subscribed, codeList({786, 784, 785, 787}));
}

void tst_DeviceMgrService::deviceEventsAreDroppedAfterAboutToQuit()
{
    CDeviceMgrService* service = initService();
    QVERIFY(service);

    // Called directly, because really quitting the application would end the test run with it.
    service->appQuitStop();
    QVERIFY(CommonUtils::IsShuttingDown());

    // Each of these would notify the host, and the initialisation success
    // would start the SD-card watch.
    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_RF_SWITCH, words({1, 1}));
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_INIT_SUCCESS);
    // waitForEvents() lets the SDK's thread deliver, and processEvents() then runs whatever was
    // queued. With either left out, the checks could pass merely because nothing had arrived yet.
    OrvaSim::waitForEvents();
    QCoreApplication::processEvents();
    // A handler that got through would also have gone past the shutdown flag.
    emit service->signalDeviceMgrInitEventHandler(ORVA_EVENT_DEV_INIT_SUCCESS);
    // Emitting the signals directly goes around the SDK callback, so the handlers themselves are
    // tested for refusing work during shutdown.
    emit service->signalDeviceMgrEventHandler(ORVA_EVENT_DEV_ACTIVE);
    QCoreApplication::processEvents();
    QVERIFY(m_host.notify->codes().isEmpty());
    QVERIFY(!service->m_pSdCardThread);
}

void tst_DeviceMgrService::unregisteredServiceReceivesNoMoreEvents()
{
    CDeviceMgrService* service = initService();
    QVERIFY(service);
    // Takes back all three registrations while the service itself lives on, so a late event would
    // still find an object to act on and would show up in the checks below.
    service->unSDKRegisterEvent();
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevInit), 0);
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevMgr), 0);
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::MultiDevice), 0);

    OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_RF_SWITCH, words({1, 1}));
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_INIT_SUCCESS);
    OrvaSim::waitForEvents();
    QCoreApplication::processEvents();
    QVERIFY(m_host.notify->codes().isEmpty());
    QVERIFY(!service->m_pSdCardThread);
}

void tst_DeviceMgrService::destroyWithoutUnregisterLeavesNoCallback()
{
    QVERIFY(initService());
    // Events in flight while the service goes must not reach it.
    for (int i = 0; i < 50; ++i)
        OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_POWER_MGR, words({1}));
    // Destroy() has to take back the registrations itself, since unSDKRegisterEvent() was not
    // called.
    CDeviceMgrService::Destroy();
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevMgr), 0);
    // Lets the rest of the 50 events run out with the service gone. There is nothing to compare
    // afterwards; the test is that none of them touches the deleted object.
    OrvaSim::waitForEvents();
    QCoreApplication::processEvents();
}

void tst_DeviceMgrService::workerThatWillNotStopIsNotDeletedWhileItRuns()
{
    CDeviceMgrService* service = initService();
    QVERIFY(service);
    // A worker that cannot listen to its stop request: held where it starts,
    // as one stuck in a slow SDK call would be.
    TraceGate gate(QStringLiteral("DeviceMgrWin7Thread::run() Entered"));
    DeviceMgrWin7Thread* worker = DeviceMgrWin7Thread::Instance();
    // A QPointer turns null when its object is deleted, so the test can ask about the worker
    // without touching freed memory.
    QPointer<QThread> guard(worker);
    service->m_pWin7Thread = worker;
    worker->start();
    // The worker must be known to be inside run() before Destroy() is called; a thread that had
    // not got that far would not test the case.
    QVERIFY(gate.waitUntilHeld(5000));

    // Deleting a running QThread aborts the process; the service must leave
    // it to go by itself once it ends.
    CDeviceMgrService::Destroy();
    QVERIFY(guard);
    QVERIFY(guard->isRunning());
    gate.release();
    // Once released, the worker finishes, and its deletion is awaited with the event loop running.
    QTRY_VERIFY(guard.isNull());
}

void tst_DeviceMgrService::invalidDeviceNotificationGoesToTheMiniFrameOnly_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("operation");
    QTest::newRow("582 to the mini frame") << 582u << QStringLiteral("SendNotification");
    QTest::newRow("578 broadcast") << 578u << QStringLiteral("BroadcastNotification");
    QTest::newRow("4102 broadcast") << 4102u << QStringLiteral("BroadcastNotification");
}

void tst_DeviceMgrService::invalidDeviceNotificationGoesToTheMiniFrameOnly()
{
    QFETCH(uint, code);
    QFETCH(QString, operation);

    CDeviceMgrService* service = CDeviceMgrService::instance();
    HostStub::clearCalls();
    service->sendNotification(code);

    const QList<HostStub::HostCall> calls = HostStub::calls(QStringLiteral("Notify"));
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().operation, operation);
    // The two operations order their arguments differently: a directed one has the receiver first
    // and the code second, a broadcast has the code first.
    if (operation == QLatin1String("SendNotification")) {
        QCOMPARE(calls.first().args.value(0).toString(), QStringLiteral(CLSID_MINIFRAME));
        QCOMPARE(calls.first().args.value(1).toUInt(), code);
    } else {
        QCOMPARE(calls.first().args.value(0).toUInt(), code);
    }
}

// Radio on gives 577. Radio off gives 576 and 580, with a second 580 if the hardware switch is at
// 1 and the last software state was not 1. So {0,1} as the first report gives 576, 580, 580, and
// so does its repeat, the last state then being 0; after {1,1} the same report gives 576, 580.
void tst_DeviceMgrService::radioSwitchReportsBecomeNotifications_data()
{
    QTest::addColumn<QList<QPoint>>("reports"); // x: software state, y: hardware state
    QTest::addColumn<QList<unsigned int>>("codes");

    QTest::newRow("radio on") << QList<QPoint>{{1, 1}} << codeList({577});
    QTest::newRow("off behind an on switch, first report")
        << QList<QPoint>{{0, 1}} << codeList({576, 580, 580});
    QTest::newRow("off behind an on switch, twice")
        << QList<QPoint>{{0, 1}, {0, 1}} << codeList({576, 580, 580, 576, 580, 580});
    QTest::newRow("off after on") << QList<QPoint>{{1, 1}, {0, 1}} << codeList({577, 576, 580});
    QTest::newRow("off behind another switch state") << QList<QPoint>{{0, 2}} << codeList({576, 580});
}

void tst_DeviceMgrService::radioSwitchReportsBecomeNotifications()
{
    QFETCH(QList<QPoint>, reports);
    QFETCH(QList<unsigned int>, codes);

    CDeviceMgrService* service = initService();
    QVERIFY(service);
    // The main menu object must exist, as the test also counts the calls made to it, one for each
    // report.
    service->initMainMenuObj();
    HostStub::clearCalls();

    for (const QPoint& report : reports) {
        OrvaSim::emitEvent(OrvaSim::Channel::DevMgr, ORVA_EVENT_DEV_RF_SWITCH,
                           words({quint32(report.x()), quint32(report.y())}));
    }
    // Waiting for the full list of codes comes first: the checks after it read state that is
    // complete only when the last report has been handled.
    QTRY_COMPARE(m_host.notify->codes(), codes);
    QCOMPARE(HostStub::calls(QStringLiteral("MainMenu")).size(), reports.size());
    QCOMPARE(service->m_iLastRFSwState, reports.last().x());
}

void tst_DeviceMgrService::callNotificationsFollowTheHost()
{
    CDeviceMgrService* service = CDeviceMgrService::instance();
    for (unsigned int started : {784u, 785u, 786u}) {
        QCOMPARE(service->Notify(started, 0, 0), 0);
        QVERIFY(service->m_bCalling);
        // Ending the call after each start puts m_bCalling back to false, so the next code has to
        // set it by itself.
        QCOMPARE(service->Notify(787, 0, 0), 0);
        QVERIFY(!service->m_bCalling);
    }
    // A code outside the call group is accepted with 0 too, but must leave both flags alone.
    QCOMPARE(service->Notify(259, 0, 0), 0);
    QVERIFY(!service->m_bCalling);
    QVERIFY(!service->m_bFrameShown);
}

// With QtWidgets included, this creates a QApplication, which the windows need, and runs the tests
// on its thread, the GUI thread of these tests. The moc file is included below because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(tst_DeviceMgrService)
#include "tst_DeviceMgrService.moc"

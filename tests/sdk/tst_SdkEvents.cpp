// Event delivery of the device SDK stand-in: its thread, its order, the
// sequences a card sends, and the promise that an unregistered callback is
// never called again.
#include "SdkControl.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtTest/QtTest>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

using OrvaSim::Channel;

namespace {

// What the recording callbacks saw, as "I:6000" (I DevInit, D DevMgr,
// M MultiDevice, C Call), with the thread and the data of each call.
struct Record
{
    // Callbacks write on the delivery thread while tests read on their own, so every access to the
    // lists needs this lock. It is not recursive: a test that holds it to read data directly must
    // not call takeEvents() or clear() meanwhile.
    std::mutex mutex;
    // The four lists grow together, one entry per recorded call, so an index found in events is
    // also the index of that call's thread, data and null flag.
    QStringList events;
    QList<std::thread::id> threads;
    QList<QByteArray> data;
    QList<bool> nullData;

    // The SDK callbacks get a bare pointer without a length, so each recorder passes the size it
    // expects. A non-null payload must hold at least that many bytes. The bytes are copied at
    // once, so a test can read them after the callback has returned.
    void add(char channel, int event, void* payload, int size)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events << QStringLiteral("%1:%2").arg(QLatin1Char(channel)).arg(event);
        threads << std::this_thread::get_id();
        nullData << (payload == nullptr);
        // A null payload and a payload recorded with size 0 both end up as an empty array here;
        // nullData is what tells them apart.
        data << (payload ? QByteArray(static_cast<const char*>(payload), size) : QByteArray());
    }
    // Returns a copy and leaves the list as it is. Successive calls therefore see a growing list,
    // which is why tests append to one expected list or skip older entries with mid() until
    // clear() is called.
    QStringList takeEvents()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    // Call OrvaSim::waitForEvents() before this in the middle of a test; otherwise events still
    // queued land in the fresh record and shift its indexes.
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.clear();
        threads.clear();
        data.clear();
        nullData.clear();
    }
};

// Global because the callbacks are plain functions taking only an event and its data, with no
// argument through which a test could hand them a recorder.
Record g_record;

// The device status as a handler of 6000 and of 6014 reads it.
std::atomic<int> g_statusAtInitStart{-1};
// Written on the delivery thread and read by the test after waiting. The value -1 means that the
// handler has not run since the test reset it.
std::atomic<int> g_statusAtInitFinish{-1};
// The SIM state as a handler of 6650 reads it.
std::atomic<int> g_simStatusAtSysmode{-1};

// Asks for the device status from inside the handler, so the tests can check what the SDK reports
// at the moment of the event and not only after the queue has drained.
int onDevInit(int event, void* data)
{
    if (event == ORVA_EVENT_DEV_INIT_START || event == ORVA_EVENT_DEV_DEVICE_INIT_FINISH) {
        // Preset to a status that none of the tests expect, so a query that writes nothing shows
        // up as a mismatch.
        ORVA_EN_DEVICE_STATUS status = DEVICE_STATUS_REMOVED;
        ORVA_DevSrv_GetDevStatus(&status);
        (event == ORVA_EVENT_DEV_INIT_START ? g_statusAtInitStart : g_statusAtInitFinish) = int(status);
    }
    // With size 0 the payload's bytes are dropped; only its being null or not is kept.
    g_record.add('I', event, data, 0);
    return 1;
}

// Recorder for the DevMgr channel. On 6650 it also reads the SIM state back through the SDK, which
// lets a test prove that the new state is already visible when the change is announced.
int onDevMgr(int event, void* data)
{
    if (event == ORVA_EVENT_DEV_SYSMODE_CHANGE) {
        int32_t state = -1;
        if (ORVA_DevSrv_GetSimStatus(&state) == ORVA_ERROR_SUCCESS)
            g_simStatusAtSysmode = state;
    }
    // The radio event 6615 carries two 32-bit words; for the others one word is copied. An event
    // with longer data needs its own size here, or the test sees only its first four bytes.
    g_record.add('D', event, data, event == ORVA_EVENT_DEV_RF_SWITCH ? 8 : 4);
    return 1;
}

int onMultiDevice(int event, void* data)
{
    // Copies a whole list record whenever data is not null, so test events on this channel must
    // carry either a full ORVA_ST_MULTI_DEVICE_INFO or nothing.
    g_record.add('M', event, data, int(sizeof(ORVA_ST_MULTI_DEVICE_INFO)));
    return 1;
}

int onCall(int event, void* data)
{
    g_record.add('C', event, data, 0);
    return 1;
}

// Damages the first three bytes it is handed, turning "abcdefgh" into "xxxdefgh", so that a buffer
// shared between callbacks would be noticed by the next one. Non-null data must be at least three
// bytes long.
int scribbleOverData(int, void* data)
{
    if (data)
        std::memset(data, 'x', 3);
    return 1;
}

QString letter(Channel channel)
{
    switch (channel) {
    case Channel::DevInit:
        return QStringLiteral("I");
    case Channel::DevMgr:
        return QStringLiteral("D");
    case Channel::MultiDevice:
        return QStringLiteral("M");
    case Channel::Call:
        return QStringLiteral("C");
    }
    return QString();
}

QStringList delivered()
{
    QStringList result;
    for (const auto& event : OrvaSim::deliveredEvents())
        result << QStringLiteral("%1:%2").arg(letter(event.first)).arg(event.second);
    return result;
}

// Loads a card from the preset directory, a string literal set by the build. A preset that cannot
// be loaded ends the whole test program through qFatal, because QVERIFY and QCOMPARE contain a
// plain return and cannot be used in a function that returns a value.
OrvaSim::DeviceModel preset(const QString& name)
{
    OrvaSim::DeviceModel card;
    QString error;
    const bool loaded = OrvaSim::loadPreset(QStringLiteral(ORVASIM_PRESET_DIR "/") + name, &card, &error);
    if (!loaded)
        qFatal("%s", qPrintable(error));
    return card;
}

// The list record of a list event, or of deviceListData.
ORVA_ST_MULTI_DEVICE_INFO listOf(const QByteArray& data)
{
    ORVA_ST_MULTI_DEVICE_INFO list;
    // Filling with 0x55 instead of zero keeps data of the wrong size from passing as an empty
    // list: the count is then nonzero and the checks on it fail.
    std::memset(&list, 0x55, sizeof list);
    if (data.size() == int(sizeof list))
        std::memcpy(&list, data.constData(), sizeof list);
    return list;
}

// Names in list order, so a comparison also checks the order of the cards. The loop stops at the
// end of the array even if the count claims more entries.
QStringList namesIn(const ORVA_ST_MULTI_DEVICE_INFO& list)
{
    QStringList names;
    for (int i = 0; i < list.nDevNum && i < MAX_DEVICE_COUNT; ++i)
        names << QString::fromLocal8Bit(list.astDevice[i].szDeviceName);
    return names;
}

// Splits at each single space and keeps empty parts, so a doubled space would produce an empty
// entry that matches no event. For example, "D:6616 D:6616" gives two entries.
QStringList events(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

// A failed query is reported as DEVICE_STATUS_REMOVED. No test expects that value, so a comparison
// fails on it without a separate check of the return code.
ORVA_EN_DEVICE_STATUS deviceStatus()
{
    ORVA_EN_DEVICE_STATUS status = DEVICE_STATUS_REMOVED;
    if (ORVA_DevSrv_GetDevStatus(&status) != ORVA_ERROR_SUCCESS)
        return DEVICE_STATUS_REMOVED;
    return status;
}

using Tweak = std::function<void(OrvaSim::DeviceModel&)>;

// Waits for a condition that other threads make true, without the 50 ms
// steps of QTRY_VERIFY: the stress loop below waits thousands of times.
template <typename Condition> bool waitUntil(Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // Gives up after ten seconds, so a condition that does not come true fails the caller's
        // QVERIFY instead of hanging the run.
        if (timer.elapsed() > 10000)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// For the unregister stress test.
std::atomic<bool> g_mayBeCalled{false};
// True exactly while stressedCallback is running. The test reads it straight after unregistering
// to see whether a call outlived the return.
std::atomic<bool> g_inside{false};
std::atomic<int> g_calls{0};
// Late calls are counted and checked at the end by the test, since the callback runs on another
// thread and returns an int, where QCOMPARE cannot be used.
std::atomic<int> g_lateCalls{0};
// Counts the events that reach observer, which stays registered through all rounds. Its growth
// proves that events kept flowing while stressedCallback was unregistered.
std::atomic<int> g_observed{0};

// Marks itself as running, notes whether it was allowed to be called, and only then counts the
// call and spins. Since g_calls rises before the spin, a test that waits for it usually goes on to
// unregister while this call is still in progress.
int stressedCallback(int, void*)
{
    g_inside = true;
    if (!g_mayBeCalled)
        ++g_lateCalls;
    ++g_calls;
    // Long enough that unregistering often meets a call in progress.
    QElapsedTimer timer;
    // Spins for 20000 ns, that is 20 microseconds. A sleep could last far longer than asked and
    // would slow down a thousand rounds.
    timer.start();
    while (timer.nsecsElapsed() < 20000) {
    }
    g_inside = false;
    return 1;
}

// Called before stressedCallback for each event, and slow too: an unregister
// then often falls between the start of a delivery and its call.
int observer(int, void*)
{
    ++g_observed;
    QElapsedTimer timer;
    timer.start();
    while (timer.nsecsElapsed() < 20000) {
    }
    return 1;
}

std::atomic<int> g_selfRemovingCalls{0};

// Unregisters itself from within its own call. An unregister that simply waited for every call in
// progress would here wait for itself and never return.
int removesItself(int, void*)
{
    ++g_selfRemovingCalls;
    ORVA_DevSrv_UnRegisterDevMgrCallback(removesItself);
    return 1;
}

} // namespace

// Lets a Tweak travel through QVariant, which addColumn and QFETCH rely on. The macro has to stand
// at global scope, outside the unnamed namespace, and before the first use of the type in a data
// table.
Q_DECLARE_METATYPE(Tweak)

class tst_SdkEvents : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void eventsArriveOnTheStandInsThreadInQueueOrder();
    void deliveryRecordReadsFromAnIndex();
    void eachCallbackGetsItsOwnCopyOfTheData();
    void aChannelHoldsEachCallbackOnce();
    void registrationDeliversWhatTheSdkAlreadyHasBeforeItReturns();
    void startUpPlaysTheCardsEvents_data();
    void startUpPlaysTheCardsEvents();
    void lockingAgainHoldsTheStartUpUntilTheFingerIsVerified();
    void unplugOfTheCurrentCardSwitchesToTheNextOne();
    void rejectedCardLeavesTheListAndTheNextOneTakesOver();
    void systemModeChangeReinitialisesTheCard_data();
    void systemModeChangeReinitialisesTheCard();
    void powerReportCarriesItsStatus();
    void listEventsCarryTheListDataOfTheAttachedCards();
    void manualChangeNeedsNameAndPortAndEndsAtTheFirstWait();
    void resetMsPlaysTheStartUpAgain();
    void radioSwitchReportsSoftwareAndHardwareState();
    void eventWordsAreLaidOutAsTheCardsOwnEvents();
    void otaActivationReportsItsStatesThenTheCallEnd();
    void heldOtaCallSendsOnlyWhatTheControlSends_data();
    void heldOtaCallSendsOnlyWhatTheControlSends();
    void heldOtaCallEndsSilentlyWithItsCard_data();
    void heldOtaCallEndsSilentlyWithItsCard();
    void unregisteredCallbackIsNeverCalledAgain();
    void callbackMayUnregisterItself();
    void scriptedUnregisterStillUnregisters_data();
    void scriptedUnregisterStillUnregisters();
    void spacingKeepsDeliveriesApart();
    void processEndsCleanlyWithEventsQueued();
    void processEndsCleanlyWithACallbackThatReturnsLate();

private:
    void playScript(const OrvaSim::DeviceModel& card, const QStringList& script, QStringList* expected);
};

// Plays the user's part of a script: the events are what is expected, in
// order; "pin", "puk", "finger" and "wrongPin" are what the user does once
// the card waits ("wrongPin" changes nothing). Leaves in *expected the
// events of the whole script.
void tst_SdkEvents::playScript(const OrvaSim::DeviceModel& card, const QStringList& script,
                               QStringList* expected)
{
    // Steps with a colon are collected as expected events; the others are user actions, checked
    // against everything collected so far. In "I:6011 wrongPin pin D:6619" the check before pin
    // sees the same list as the one before wrongPin, which proves that the wrong PIN sent no
    // event.
    for (const QString& step : script) {
        if (step.contains(QLatin1Char(':'))) {
            *expected << step;
            continue;
        }
        // Draining the queue first shows that the card is really held at this point: nothing more
        // has arrived, and the status still says it is initializing.
        OrvaSim::waitForEvents();
        QCOMPARE(g_record.takeEvents(), *expected);
        QCOMPARE(deviceStatus(), DEVICE_STATUS_INITIALIZING);
        unsigned char remaining = 0;
        const QByteArray pin = card.pin.toLatin1();
        const QByteArray puk = card.puk.toLatin1();
        if (step == QLatin1String("pin"))
            QCOMPARE(ORVA_DevSrv_VerifyPin(0, pin.constData(), &remaining), ORVA_ERROR_SUCCESS);
        else if (step == QLatin1String("wrongPin"))
            QCOMPARE(ORVA_DevSrv_VerifyPin(0, "0000", &remaining), ORVA_ERROR_FAILED);
        else if (step == QLatin1String("puk"))
            QCOMPARE(ORVA_DevSrv_UnblockPin(0, puk.constData(), "4321", &remaining), ORVA_ERROR_SUCCESS);
        else if (step == QLatin1String("finger"))
            OrvaSim::fingerprintReport(VERIFYIND_GOOD_IMAGE);
        else
            QFAIL(qPrintable(step));
    }
    // The final comparison covers the events after the last action and also catches surplus ones.
    // A failing QCOMPARE returns only from this helper, so callers check
    // QTest::currentTestFailed() before they go on.
    OrvaSim::waitForEvents();
    QCOMPARE(g_record.takeEvents(), *expected);
}

// Runs before each test function and each data row. The recorders are registered before any card
// is plugged, so a test sees its event sequence from the very first entry.
void tst_SdkEvents::init()
{
    OrvaSim::reset();
    g_record.clear();
    QCOMPARE(ORVA_DevSrv_RegisterDevInitEventCallback(onDevInit), ORVA_ERROR_SUCCESS);
    QCOMPARE(ORVA_DevSrv_RegisterDevMgrCallback(onDevMgr), ORVA_ERROR_SUCCESS);
    QCOMPARE(ORVA_DevSrv_RegisterMultiDeviceEventCallback(onMultiDevice), ORVA_ERROR_SUCCESS);
    QCOMPARE(ORVA_CallSrv_RegisterCallEventHandler(onCall), ORVA_ERROR_SUCCESS);
}

void tst_SdkEvents::cleanup()
{
    // Results are ignored on purpose, because a test may have removed one of these callbacks
    // itself.
    ORVA_DevSrv_UnRegisterDevInitEventCallback(onDevInit);
    ORVA_DevSrv_UnRegisterDevMgrCallback(onDevMgr);
    ORVA_DevSrv_UnRegisterMultiDeviceEventCallback(onMultiDevice);
    ORVA_CallSrv_UnRegisterCallEventHandler(onCall);
    // Undoes the spacing test's delay, so the tests after it do not run at that pace.
    OrvaSim::setEventSpacing(0);
    OrvaSim::reset();
    // A callback that a test added and did not remove is reported here, in the test that left it
    // behind, before it can disturb the next one.
    for (Channel channel : {Channel::DevInit, Channel::DevMgr, Channel::MultiDevice, Channel::Call})
        QCOMPARE(OrvaSim::registeredCallbacks(channel), 0);
}

// Queues 40 events in turn over the four channels: I:6000, D:6001, M:6002, C:6003, I:6004 and so
// on. Comparing one list for all channels shows that order holds across channels, not merely
// within each.
void tst_SdkEvents::eventsArriveOnTheStandInsThreadInQueueOrder()
{
    QStringList expected;
    const Channel channels[] = {Channel::DevInit, Channel::DevMgr, Channel::MultiDevice, Channel::Call};
    for (int i = 0; i < 40; ++i) {
        const Channel channel = channels[i % 4];
        OrvaSim::emitEvent(channel, 6000 + i);
        expected << QStringLiteral("%1:%2").arg(letter(channel)).arg(6000 + i);
    }
    OrvaSim::waitForEvents();

    QCOMPARE(g_record.takeEvents(), expected);
    QCOMPARE(delivered(), expected);
    std::lock_guard<std::mutex> lock(g_record.mutex);
    // Each call must have come from a thread other than the test's, and from the same one as the
    // first call.
    for (const std::thread::id& thread : g_record.threads) {
        QVERIFY(thread != std::this_thread::get_id());
        QVERIFY(thread == g_record.threads.first());
    }
}

void tst_SdkEvents::deliveryRecordReadsFromAnIndex()
{
    for (int code : {6000, 6011, 6014})
        OrvaSim::emitEvent(Channel::DevInit, code);
    OrvaSim::waitForEvents();
    QCOMPARE(OrvaSim::deliveredEventCount(), 3);
    QCOMPARE(OrvaSim::deliveredEventsFrom(0), OrvaSim::deliveredEvents());
    const QList<QPair<Channel, int>> tail = OrvaSim::deliveredEventsFrom(1);
    QCOMPARE(tail.size(), 2);
    QCOMPARE(tail.first().second, 6011);
    QCOMPARE(tail.last().second, 6014);
    // The count itself is a valid start and yields nothing, as does any index beyond it. A
    // negative index reads from the beginning. A reader can thus keep the last count and ask for
    // what is new.
    QVERIFY(OrvaSim::deliveredEventsFrom(3).isEmpty());
    QVERIFY(OrvaSim::deliveredEventsFrom(10).isEmpty());
    QCOMPARE(OrvaSim::deliveredEventsFrom(-1).size(), 3);

    // Resetting empties the log and its count starts again at 0, so an index kept from before no
    // longer fits.
    OrvaSim::reset();
    QCOMPARE(OrvaSim::deliveredEventCount(), 0);
    QVERIFY(OrvaSim::deliveredEventsFrom(0).isEmpty());
}

void tst_SdkEvents::eachCallbackGetsItsOwnCopyOfTheData()
{
    // The scribbler goes first on the channel; the recorder must still see
    // the data as it was queued.
    ORVA_DevSrv_UnRegisterDevMgrCallback(onDevMgr);
    // Callbacks are called in the order of registration, so the recorder has to be removed and
    // added again to come after the scribbler.
    ORVA_DevSrv_RegisterDevMgrCallback(scribbleOverData);
    ORVA_DevSrv_RegisterDevMgrCallback(onDevMgr);

    QByteArray data("abcdefgh");
    OrvaSim::emitEvent(Channel::DevMgr, ORVA_EVENT_DEV_RF_SWITCH, data);
    // Changes the source after queuing. The recorder must see "abcdefgh": "zbcdefgh" would mean
    // the event still followed the caller's array, and "xxxdefgh" that both callbacks shared one
    // buffer.
    data[0] = 'z';
    OrvaSim::emitEvent(Channel::DevMgr, ORVA_EVENT_DEV_SYSMODE_CHANGE);
    OrvaSim::waitForEvents();
    // Removed before the checks, since a failing QCOMPARE leaves the function at once and the
    // scribbler would stay registered.
    ORVA_DevSrv_UnRegisterDevMgrCallback(scribbleOverData);

    std::lock_guard<std::mutex> lock(g_record.mutex);
    QCOMPARE(g_record.data.size(), 2);
    QCOMPARE(g_record.data.at(0), QByteArray("abcdefgh"));
    QVERIFY(!g_record.nullData.at(0));
    QVERIFY(g_record.nullData.at(1));
}

void tst_SdkEvents::aChannelHoldsEachCallbackOnce()
{
    // init() has registered onDevMgr already. Registering it again succeeds but adds no second
    // entry, so the event below is recorded once.
    QCOMPARE(ORVA_DevSrv_RegisterDevMgrCallback(onDevMgr), ORVA_ERROR_SUCCESS);
    QCOMPARE(OrvaSim::registeredCallbacks(Channel::DevMgr), 1);
    // The same function on another channel is a registration of its own.
    QCOMPARE(ORVA_CallSrv_RegisterCallEventHandler(onDevMgr), ORVA_ERROR_SUCCESS);
    // The two are onCall from init() and onDevMgr.
    QCOMPARE(OrvaSim::registeredCallbacks(Channel::Call), 2);

    // onDevMgr is now on two channels and records the letter D on either, so a delivery to the
    // wrong channel would show up as a second D:6600.
    OrvaSim::emitEvent(Channel::DevMgr, ORVA_EVENT_DEV_ACTIVE);
    OrvaSim::waitForEvents();
    QCOMPARE(g_record.takeEvents(), QStringList{QStringLiteral("D:6600")});

    // The first call removes the registration, the second finds none and fails. A null callback is
    // refused with its own error code, and onCall is left on the channel.
    QCOMPARE(ORVA_CallSrv_UnRegisterCallEventHandler(onDevMgr), ORVA_ERROR_SUCCESS);
    QCOMPARE(ORVA_CallSrv_UnRegisterCallEventHandler(onDevMgr), ORVA_ERROR_FAILED);
    QCOMPARE(ORVA_DevSrv_RegisterDevMgrCallback(nullptr), ORVA_ERROR_BAD_PARAM);
    QCOMPARE(OrvaSim::registeredCallbacks(Channel::Call), 1);
}

void tst_SdkEvents::registrationDeliversWhatTheSdkAlreadyHasBeforeItReturns()
{
    ORVA_DevSrv_UnRegisterDevMgrCallback(onDevMgr);
    OrvaSim::deliverOnRegistration(Channel::DevMgr, ORVA_EVENT_DEV_ACTIVE);
    OrvaSim::deliverOnRegistration(Channel::DevMgr, ORVA_EVENT_DEV_POWER_MGR, OrvaSim::eventWords({7}));
    // A refused registration delivers nothing and keeps the events for the
    // next one.
    OrvaSim::scriptCall("ORVA_DevSrv_RegisterDevMgrCallback", ORVA_ERROR_FAILED);
    // The scripted failure is used up by this one call; the same registration succeeds right after
    // it.
    QCOMPARE(ORVA_DevSrv_RegisterDevMgrCallback(onDevMgr), int(ORVA_ERROR_FAILED));
    QVERIFY(g_record.takeEvents().isEmpty());

    QCOMPARE(ORVA_DevSrv_RegisterDevMgrCallback(onDevMgr), int(ORVA_ERROR_SUCCESS));
    // No wait: both were handed out by the time the registration returned,
    // on the stand-in's thread, with their data.
    QCOMPARE(g_record.takeEvents(), QStringList({QStringLiteral("D:6600"), QStringLiteral("D:6616")}));
    {
        std::lock_guard<std::mutex> lock(g_record.mutex);
        QVERIFY(g_record.threads.first() != std::this_thread::get_id());
        QCOMPARE(g_record.data.last(), OrvaSim::eventWords({7}));
    }

    // Once only, and only on its channel.
    g_record.clear();
    // Registering once more must bring nothing, as the events were handed out the first time. The
    // DevInit registration shows that they were not passed on to another channel either.
    ORVA_DevSrv_UnRegisterDevMgrCallback(onDevMgr);
    QCOMPARE(ORVA_DevSrv_RegisterDevMgrCallback(onDevMgr), int(ORVA_ERROR_SUCCESS));
    ORVA_DevSrv_UnRegisterDevInitEventCallback(onDevInit);
    QCOMPARE(ORVA_DevSrv_RegisterDevInitEventCallback(onDevInit), int(ORVA_ERROR_SUCCESS));
    OrvaSim::waitForEvents();
    QVERIFY(g_record.takeEvents().isEmpty());
}

void tst_SdkEvents::startUpPlaysTheCardsEvents_data()
{
    // The columns must match the order and types of the values streamed into each row below.
    QTest::addColumn<QString>("presetFile");
    QTest::addColumn<Tweak>("tweak");
    // as playScript takes it
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("finalStatus");

    const Tweak none = [](OrvaSim::DeviceModel&) {};
    // The four events that open every start-up in this table; steps() puts them in front, so a row
    // lists only what sets its card apart.
    const QStringList begin = {QStringLiteral("M:6606"), QStringLiteral("M:6010"), QStringLiteral("D:6600"),
                               QStringLiteral("I:6000")};
    const auto steps = [&](const char* rest) {
        return begin + QString::fromLatin1(rest).split(QLatin1Char(' '));
    };

    QTest::newRow("plain SIM") << "plain-sim.json" << none << steps("I:6012 I:6008 I:6014")
                               << int(DEVICE_STATUS_AVAILABLE);
    QTest::newRow("PIN asked, wrong then right")
        << "pin-required.json" << none << steps("I:6011 wrongPin pin D:6619 I:6008 I:6014")
        << int(DEVICE_STATUS_AVAILABLE);
    // The PUK takes the place of the PIN: after the unblock the start-up goes on with 6619 and
    // 6008, just as it does after a correct PIN.
    QTest::newRow("PUK asked") << "puk-required.json" << none << steps("I:6011 puk D:6619 I:6008 I:6014")
                               << int(DEVICE_STATUS_AVAILABLE);
    QTest::newRow("network lock") << "network-locked.json" << none << steps("I:6012 I:6013 I:6008 I:6014")
                                  << int(DEVICE_STATUS_AVAILABLE);
    QTest::newRow("PIN then network lock")
        << "network-locked.json" << Tweak([](OrvaSim::DeviceModel& card) { card.pinEnabled = true; })
        << steps("I:6011 pin D:6619 I:6013 I:6008 I:6014") << int(DEVICE_STATUS_AVAILABLE);
    // An unusable SIM does not hold the start-up. It is reported by 6002, or by 6006 for a CDMA
    // card in the next row, then 6014 follows and the device still ends up available.
    QTest::newRow("invalid SIM") << "invalid-sim.json" << none << steps("I:6002 I:6014")
                                 << int(DEVICE_STATUS_AVAILABLE);
    QTest::newRow("invalid UIM") << "invalid-sim.json" << Tweak([](OrvaSim::DeviceModel& card) {
        card.productType = PRODUCT_TYPE_CDMA;
    }) << steps("I:6006 I:6014") << int(DEVICE_STATUS_AVAILABLE);
    QTest::newRow("locked SIM state")
        << "plain-sim.json" << Tweak([](OrvaSim::DeviceModel& card) { card.simStatus = SIM_STATE_LOCKED; })
        << steps("I:6002 I:6014") << int(DEVICE_STATUS_AVAILABLE);
    // With no PUK attempts left there is nothing to wait for, so the card is treated like one with
    // an invalid SIM instead of holding at 6011.
    QTest::newRow("PUK used up") << "puk-required.json"
                                 << Tweak([](OrvaSim::DeviceModel& card) { card.pukAttempts = 0; })
                                 << steps("I:6002 I:6014") << int(DEVICE_STATUS_AVAILABLE);
    QTest::newRow("fingerprint lock")
        << "fingerprint-lock.json" << none << steps("I:6018 finger D:6620 I:6012 I:6008 I:6014")
        << int(DEVICE_STATUS_AVAILABLE);
    // The locks are asked for one after the other: the PIN prompt 6011 comes only after the finger
    // has been accepted, and 6012 is left out because a PIN was needed.
    QTest::newRow("fingerprint lock, then PIN")
        << "fingerprint-lock.json" << Tweak([](OrvaSim::DeviceModel& card) { card.pinEnabled = true; })
        << steps("I:6018 finger D:6620 I:6011 pin D:6619 I:6008 I:6014") << int(DEVICE_STATUS_AVAILABLE);
    QTest::newRow("ROM SIM multi-mode")
        << "multimode-romsim.json" << none << steps("I:6012 I:6008 I:6014") << int(DEVICE_STATUS_AVAILABLE);
    // The status after the start-up is the one the card model names, so this row ends as attached
    // although its events equal those of the plain SIM.
    QTest::newRow("card says attached") << "plain-sim.json" << Tweak([](OrvaSim::DeviceModel& card) {
        card.deviceStatus = DEVICE_STATUS_ATTACHED;
    }) << steps("I:6012 I:6008 I:6014") << int(DEVICE_STATUS_ATTACHED);
}

void tst_SdkEvents::startUpPlaysTheCardsEvents()
{
    QFETCH(QString, presetFile);
    QFETCH(Tweak, tweak);
    QFETCH(QStringList, script);
    QFETCH(int, finalStatus);

    OrvaSim::DeviceModel card = preset(presetFile);
    tweak(card);
    // Reset before plugging, because events may be delivered as soon as the card is in and a later
    // reset could wipe out what the handler stored.
    g_statusAtInitStart = -1;
    g_statusAtInitFinish = -1;
    OrvaSim::plugDevice(card);

    QStringList expected;
    playScript(card, script, &expected);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(int(deviceStatus()), finalStatus);
    // Read inside the handlers: the device already counts as initializing when 6000 arrives, and
    // already has its final status when 6014 arrives, so an application may query it right there.
    QCOMPARE(g_statusAtInitStart.load(), int(DEVICE_STATUS_INITIALIZING));
    QCOMPARE(g_statusAtInitFinish.load(), finalStatus);

    std::lock_guard<std::mutex> lock(g_record.mutex);
    const int listUpdate = g_record.events.indexOf(QStringLiteral("M:6010"));
    ORVA_ST_MULTI_DEVICE_INFO list;
    QCOMPARE(g_record.data.at(listUpdate).size(), int(sizeof list));
    std::memcpy(&list, g_record.data.at(listUpdate).constData(), sizeof list);
    QCOMPARE(list.nDevNum, 1);
    QCOMPARE(QString::fromLatin1(list.astDevice[0].szDeviceName), card.name);
    QCOMPARE(list.astDevice[0].nPortNo, card.port);
    // Only rows with a PIN or PUK contain 6619; for the others indexOf gives -1 and the check is
    // skipped. Its single word must be the SIM state of the card.
    const int simChange = g_record.events.indexOf(QStringLiteral("D:6619"));
    if (simChange >= 0) {
        quint32 state = 0;
        std::memcpy(&state, g_record.data.at(simChange).constData(), sizeof state);
        QCOMPARE(int(state), card.simStatus);
    }
}

void tst_SdkEvents::lockingAgainHoldsTheStartUpUntilTheFingerIsVerified()
{
    // Without a card there is nothing to lock: the call returns false and sends no event.
    QVERIFY(!OrvaSim::lockFingerprint());
    OrvaSim::waitForEvents();
    QCOMPARE(g_record.takeEvents(), QStringList());

    OrvaSim::DeviceModel card = preset(QStringLiteral("fingerprint-lock.json"));
    // The PIN is switched on so that the restart can show whether the SIM lost its verified state.
    card.pinEnabled = true;
    OrvaSim::plugDevice(card);
    QStringList expected;
    playScript(card, QStringList{"M:6606", "M:6010", "D:6600", "I:6000", "I:6018", "finger", "D:6620", "I:6011",
                                 "pin", "D:6619", "I:6008", "I:6014"},
               &expected);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(deviceStatus(), DEVICE_STATUS_AVAILABLE);
    QVERIFY(!OrvaSim::currentDevice().fpLocked);

    // The card stays active (no 6600) but starts again and holds at the lock;
    // locking a card already held sends nothing more.
    g_record.clear();
    QVERIFY(OrvaSim::lockFingerprint());
    QVERIFY(OrvaSim::lockFingerprint());
    QVERIFY(OrvaSim::currentDevice().fpLocked);
    expected = QStringList{"I:6000", "I:6018"};
    OrvaSim::waitForEvents();
    QCOMPARE(g_record.takeEvents(), expected);
    QCOMPARE(deviceStatus(), DEVICE_STATUS_INITIALIZING);

    // A hint of the sensor leaves the start-up held.
    OrvaSim::fingerprintReport(VERIFYIND_TOO_DARK);
    OrvaSim::fingerprintReport(VERIFYIND_NO_MATCH);
    expected << "D:6620" << "D:6620";
    OrvaSim::waitForEvents();
    QCOMPARE(g_record.takeEvents(), expected);
    QCOMPARE(deviceStatus(), DEVICE_STATUS_INITIALIZING);

    // The SIM went down with the restart: the PIN is asked again.
    playScript(card, QStringList{"finger", "D:6620", "I:6011", "pin", "D:6619", "I:6008", "I:6014"}, &expected);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(deviceStatus(), DEVICE_STATUS_AVAILABLE);
    QVERIFY(!OrvaSim::currentDevice().fpLocked);

    std::lock_guard<std::mutex> lock(g_record.mutex);
    const QList<quint32> indications = {VERIFYIND_TOO_DARK, VERIFYIND_NO_MATCH, VERIFYIND_GOOD_IMAGE};
    for (int i = 0; i < indications.size(); ++i) {
        // The record was last cleared before the lock, so entries 0 and 1 are 6000 and 6018, and
        // the three sensor reports follow at 2, 3 and 4: too dark, no match, good image.
        const QByteArray& data = g_record.data.at(2 + i);
        quint32 indication = 0;
        QCOMPARE(data.size(), int(sizeof indication));
        std::memcpy(&indication, data.constData(), sizeof indication);
        QCOMPARE(indication, indications.at(i));
    }
}

void tst_SdkEvents::unplugOfTheCurrentCardSwitchesToTheNextOne()
{
    OrvaSim::DeviceModel first = preset(QStringLiteral("plain-sim.json"));
    OrvaSim::DeviceModel second = preset(QStringLiteral("network-locked.json"));
    OrvaSim::plugDevice(first);
    OrvaSim::plugDevice(second);
    // The first card's start-up fills seven entries, M:6606 to I:6014, so mid(7) below leaves just
    // what plugging the second card added.
    OrvaSim::waitForEvents();
    // The second card is only listed: the first one stays current.
    QCOMPARE(g_record.takeEvents().mid(7), (QStringList{QStringLiteral("M:6606"), QStringLiteral("M:6010")}));
    QCOMPARE(OrvaSim::currentDevice().name, first.name);
    g_record.clear();

    OrvaSim::unplugDevice(first.name);
    // Checked before waiting: the current card changes within the unplug call itself, while its
    // events are still on their way.
    QCOMPARE(OrvaSim::currentDevice().name, second.name);
    OrvaSim::waitForEvents();
    // The list update and 6016 for the lost card come first. The start-up of the next card is then
    // enclosed by 6500 and 6501, and there is no 6606 because that card was already attached.
    QCOMPARE(
        g_record.takeEvents(),
        QString::fromLatin1("M:6010 I:6016 M:6500 M:6604 D:6600 I:6000 I:6012 I:6013 I:6008 I:6014 M:6501")
            .split(QLatin1Char(' ')));
    {
        std::lock_guard<std::mutex> lock(g_record.mutex);
        ORVA_ST_MULTI_DEVICE_INFO list;
        std::memcpy(&list, g_record.data.at(0).constData(), sizeof list);
        QCOMPARE(list.nDevNum, 1);
        QCOMPARE(QString::fromLatin1(list.astDevice[0].szDeviceName), second.name);
    }
    QCOMPARE(deviceStatus(), DEVICE_STATUS_AVAILABLE);
    g_record.clear();

    OrvaSim::unplugDevice(second.name);
    OrvaSim::waitForEvents();
    // With no card left to switch to, the sequence ends after 6016 and no 6500 follows.
    QCOMPARE(g_record.takeEvents(), (QStringList{QStringLiteral("M:6010"), QStringLiteral("I:6016")}));
    QVERIFY(!OrvaSim::hasCurrentDevice());
    QCOMPARE(deviceStatus(), DEVICE_STATUS_NONE);
}

void tst_SdkEvents::rejectedCardLeavesTheListAndTheNextOneTakesOver()
{
    const OrvaSim::DeviceModel first = preset(QStringLiteral("plain-sim.json"));
    const OrvaSim::DeviceModel second = preset(QStringLiteral("network-locked.json"));
    const OrvaSim::DeviceModel third = preset(QStringLiteral("pin-required.json"));
    OrvaSim::plugDevice(first);
    OrvaSim::plugDevice(second);
    OrvaSim::plugDevice(third);
    OrvaSim::waitForEvents();
    g_record.clear();

    // An unknown name is refused and leaves both the list and the event queue untouched.
    QVERIFY(!OrvaSim::rejectDevice(QStringLiteral("Orva Nobody")));
    OrvaSim::waitForEvents();
    QVERIFY(g_record.takeEvents().isEmpty());

    // A card that is only listed just leaves the list.
    QVERIFY(OrvaSim::rejectDevice(second.name));
    OrvaSim::waitForEvents();
    QCOMPARE(g_record.takeEvents(), QStringList{QStringLiteral("M:6601")});
    {
        std::lock_guard<std::mutex> lock(g_record.mutex);
        QCOMPARE(namesIn(listOf(g_record.data.at(0))), (QStringList{first.name, third.name}));
    }
    QCOMPARE(OrvaSim::currentDevice().name, first.name);
    g_record.clear();

    // The current card: the SDK goes on with the first card left, with no
    // DEVICE_INVALID between (the refusal said it all).
    QVERIFY(OrvaSim::rejectDevice(first.name));
    QCOMPARE(OrvaSim::currentDevice().name, third.name);
    OrvaSim::waitForEvents();
    // This card asks for a PIN, so its start-up stops at 6011 without a 6014. The closing 6501
    // arrives nevertheless: a switch ends when the start-up first has to wait.
    QCOMPARE(g_record.takeEvents(), events("M:6601 M:6500 M:6604 D:6600 I:6000 I:6011 M:6501"));
    {
        std::lock_guard<std::mutex> lock(g_record.mutex);
        QCOMPARE(namesIn(listOf(g_record.data.at(0))), QStringList{third.name});
    }
    QCOMPARE(deviceStatus(), DEVICE_STATUS_INITIALIZING);
    g_record.clear();

    // The last card: an empty list and no card any more.
    QVERIFY(OrvaSim::rejectDevice(third.name));
    OrvaSim::waitForEvents();
    QCOMPARE(g_record.takeEvents(), QStringList{QStringLiteral("M:6601")});
    {
        std::lock_guard<std::mutex> lock(g_record.mutex);
        const ORVA_ST_MULTI_DEVICE_INFO list = listOf(g_record.data.at(0));
        QCOMPARE(list.nDevNum, 0);
        QCOMPARE(list.astDevice[0].szDeviceName[0], '\0');
    }
    QVERIFY(!OrvaSim::hasCurrentDevice());
    QVERIFY(OrvaSim::devices().isEmpty());
    QCOMPARE(deviceStatus(), DEVICE_STATUS_NONE);
    // A PIN for the card that went away finds no card.
    unsigned char remaining = 0;
    // This PIN is accepted for the same preset in other tests, so the failure comes from the
    // absent card and not from the digits.
    QCOMPARE(ORVA_DevSrv_VerifyPin(0, "1234", &remaining), ORVA_ERROR_FAILED);
}

void tst_SdkEvents::systemModeChangeReinitialisesTheCard_data()
{
    QTest::addColumn<QString>("presetFile");
    QTest::addColumn<Tweak>("tweak");
    // the PIN is given during the start-up, when the card asks for it
    QTest::addColumn<bool>("pinFirst");
    QTest::addColumn<int>("simStatus");
    // from the change on, as playScript takes it
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("finalStatus");

    const Tweak none = [](OrvaSim::DeviceModel&) {};
    const int available = DEVICE_STATUS_AVAILABLE;
    QTest::newRow("usable SIM") << "plain-sim.json" << none << false << SIM_STATE_CS_INVALID
                                << events("D:6650 I:6000 I:6012 I:6008 I:6014") << available;
    QTest::newRow("ROM SIM") << "plain-sim.json" << none << false << 240
                             << events("D:6650 I:6000 I:6012 I:6008 I:6014") << available;
    // The reported SIM state decides the outcome and the product type picks the event: 6002 here,
    // 6006 for the CDMA card in the next row.
    QTest::newRow("SIM gone") << "plain-sim.json" << none << false << SIM_STATE_NOT_PRESENT
                              << events("D:6650 I:6000 I:6002 I:6014") << available;
    QTest::newRow("UIM gone") << "plain-sim.json"
                              << Tweak([](OrvaSim::DeviceModel& card) { card.productType = PRODUCT_TYPE_CDMA; })
                              << false << SIM_STATE_UNAVAILABLE << events("D:6650 I:6000 I:6006 I:6014")
                              << available;
    QTest::newRow("network lock once more") << "network-locked.json" << none << false << SIM_STATE_VALID
                                            << events("D:6650 I:6000 I:6012 I:6013 I:6008 I:6014")
                                            << available;
    // The SIM keeps its verified PIN over a system mode change, so the card goes straight to 6012.
    // A reset or a fingerprint lock, in contrast, makes it ask again.
    QTest::newRow("PIN given before still counts") << "pin-required.json" << none << true << SIM_STATE_VALID
                                                   << events("D:6650 I:6000 I:6012 I:6008 I:6014")
                                                   << available;
    // The change ends, the card goes on waiting for its PIN.
    QTest::newRow("PIN still to give")
        << "pin-required.json" << none << false << SIM_STATE_VALID
        << events("D:6650 I:6000 I:6011 I:6014 pin D:6619 I:6008 I:6014") << available;
    // The held start-up reads the new state once the finger is given.
    QTest::newRow("held for the finger") << "fingerprint-lock.json" << none << false << SIM_STATE_NOT_PRESENT
                                         << events("D:6650 finger D:6620 I:6002 I:6014") << available;
}

void tst_SdkEvents::systemModeChangeReinitialisesTheCard()
{
    QFETCH(QString, presetFile);
    QFETCH(Tweak, tweak);
    QFETCH(bool, pinFirst);
    QFETCH(int, simStatus);
    QFETCH(QStringList, script);
    QFETCH(int, finalStatus);

    OrvaSim::DeviceModel card = preset(presetFile);
    tweak(card);
    OrvaSim::plugDevice(card);
    OrvaSim::waitForEvents();
    if (pinFirst) {
        unsigned char remaining = 0;
        const QByteArray pin = card.pin.toLatin1();
        QCOMPARE(ORVA_DevSrv_VerifyPin(0, pin.constData(), &remaining), ORVA_ERROR_SUCCESS);
        OrvaSim::waitForEvents();
    }
    g_record.clear();
    // Cleared only after the first start-up has been delivered, as its 6014 would otherwise leave
    // a value that could pass for the one under test.
    g_simStatusAtSysmode = -1;
    g_statusAtInitFinish = -1;

    OrvaSim::changeSystemMode(simStatus);
    // The card model holds the new SIM state as soon as the call returns, before any event has
    // been waited for.
    QCOMPARE(OrvaSim::currentDevice().simStatus, simStatus);
    QStringList expected;
    playScript(card, script, &expected);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(g_simStatusAtSysmode.load(), simStatus);
    QCOMPARE(int(deviceStatus()), finalStatus);
    // In the row with the PIN still to give, 6014 is delivered twice, and the second delivery
    // overwrites what the first stored. So this value belongs to the last 6014.
    QCOMPARE(g_statusAtInitFinish.load(), finalStatus);
    std::lock_guard<std::mutex> lock(g_record.mutex);
    // Entry 0 is 6650 in every row. It carries no data, so a handler has to ask the SDK for the
    // new state, as onDevMgr does.
    QVERIFY(g_record.nullData.at(0));
    for (const std::thread::id& thread : g_record.threads)
        QVERIFY(thread != std::this_thread::get_id());
}

void tst_SdkEvents::powerReportCarriesItsStatus()
{
    // Without a card there is nobody to report.
    OrvaSim::powerReport(1);
    OrvaSim::waitForEvents();
    QVERIFY(g_record.takeEvents().isEmpty());

    OrvaSim::plugDevice(preset(QStringLiteral("plain-sim.json")));
    OrvaSim::waitForEvents();
    g_record.clear();
    OrvaSim::powerReport(2);
    OrvaSim::powerReport(-1);
    OrvaSim::waitForEvents();
    QCOMPARE(g_record.takeEvents(), events("D:6616 D:6616"));
    std::lock_guard<std::mutex> lock(g_record.mutex);
    // The status travels as one 32-bit word in the byte order of a little-endian machine: 2
    // becomes 02 00 00 00, and -1 becomes four ff bytes.
    QCOMPARE(g_record.data.at(0), QByteArray::fromHex("02000000"));
    QCOMPARE(g_record.data.at(1), QByteArray::fromHex("ffffffff"));
    QVERIFY(g_record.threads.at(0) != std::this_thread::get_id());
}

void tst_SdkEvents::listEventsCarryTheListDataOfTheAttachedCards()
{
    OrvaSim::plugDevice(preset(QStringLiteral("plain-sim.json")));
    OrvaSim::plugDevice(preset(QStringLiteral("cdma-not-activated.json")));
    OrvaSim::waitForEvents();
    QCOMPARE(OrvaSim::deviceListData(), OrvaSim::deviceListData(OrvaSim::devices()));
    std::lock_guard<std::mutex> lock(g_record.mutex);
    // Each plug sends its own 6010, so the last one is taken: it is the update that has to list
    // both cards.
    const int lastUpdate = g_record.events.lastIndexOf(QStringLiteral("M:6010"));
    QVERIFY(lastUpdate >= 0);
    QCOMPARE(g_record.data.at(lastUpdate), OrvaSim::deviceListData());
}

void tst_SdkEvents::manualChangeNeedsNameAndPortAndEndsAtTheFirstWait()
{
    const OrvaSim::DeviceModel first = preset(QStringLiteral("plain-sim.json"));
    const OrvaSim::DeviceModel second = preset(QStringLiteral("pin-required.json"));
    OrvaSim::plugDevice(first);
    OrvaSim::plugDevice(second);
    OrvaSim::waitForEvents();
    g_record.clear();

    const QByteArray name = second.name.toLatin1();
    // Both parts must fit the same card: the right name with a port off by one fails, and so does
    // an unknown name with the right port. Choosing the card that is already current succeeds
    // without sending anything.
    QCOMPARE(ORVA_DevSrv_ManualChangeDevice(name.constData(), "", second.port + 1), ORVA_ERROR_FAILED);
    QCOMPARE(ORVA_DevSrv_ManualChangeDevice("Orva Nobody", "", second.port), ORVA_ERROR_FAILED);
    const QByteArray current = first.name.toLatin1();
    QCOMPARE(ORVA_DevSrv_ManualChangeDevice(current.constData(), "", first.port), ORVA_ERROR_SUCCESS);
    OrvaSim::waitForEvents();
    QVERIFY(g_record.takeEvents().isEmpty());

    QCOMPARE(ORVA_DevSrv_ManualChangeDevice(name.constData(), "", second.port), ORVA_ERROR_SUCCESS);
    OrvaSim::waitForEvents();
    QCOMPARE(g_record.takeEvents(),
             QString::fromLatin1("M:6500 M:6604 D:6600 I:6000 I:6011 M:6501").split(QLatin1Char(' ')));
    QCOMPARE(OrvaSim::currentDevice().name, second.name);
    QCOMPARE(deviceStatus(), DEVICE_STATUS_INITIALIZING);

    QVERIFY(!OrvaSim::switchToDevice(QStringLiteral("Orva Nobody")));
    QVERIFY(OrvaSim::switchToDevice(first.name));
    OrvaSim::waitForEvents();
    // The record was not cleared after the first switch, whose six events are skipped here. The
    // plain SIM needs no input, so its full start-up up to 6014 fits between 6500 and 6501.
    QCOMPARE(g_record.takeEvents().mid(6),
             QString::fromLatin1("M:6500 M:6604 D:6600 I:6000 I:6012 I:6008 I:6014 M:6501")
                 .split(QLatin1Char(' ')));
    QCOMPARE(deviceStatus(), DEVICE_STATUS_AVAILABLE);
}

void tst_SdkEvents::resetMsPlaysTheStartUpAgain()
{
    OrvaSim::DeviceModel card = preset(QStringLiteral("pin-required.json"));
    OrvaSim::plugDevice(card);
    unsigned char remaining = 0;
    QCOMPARE(ORVA_DevSrv_VerifyPin(0, "1234", &remaining), ORVA_ERROR_SUCCESS);
    OrvaSim::waitForEvents();
    g_record.clear();

    QCOMPARE(ORVA_DevSrv_ResetMs(), ORVA_ERROR_SUCCESS);
    // The status falls back at once, before the events of the restart have been waited for. They
    // contain no 6606 or 6010, since the card stays in the list.
    QCOMPARE(deviceStatus(), DEVICE_STATUS_INITIALIZING);
    OrvaSim::waitForEvents();
    // Restarted, the card asks for its PIN once more.
    QCOMPARE(g_record.takeEvents(), QString::fromLatin1("D:6600 I:6000 I:6011").split(QLatin1Char(' ')));
}

void tst_SdkEvents::radioSwitchReportsSoftwareAndHardwareState()
{
    OrvaSim::plugDevice(preset(QStringLiteral("plain-sim.json")));
    OrvaSim::waitForEvents();
    g_record.clear();

    QCOMPARE(ORVA_DevSrv_SetRFSwitch(0), ORVA_ERROR_SUCCESS);
    OrvaSim::waitForEvents();
    // Filled with 9, and the words below with 7, so that a field left unwritten cannot pass for a
    // real 0 or 1.
    ORVA_ST_RF_SWITCH_INFO info = {9, 9, 9, 9};
    QCOMPARE(ORVA_DevSrv_GetRFSwitch(&info), ORVA_ERROR_SUCCESS);
    QCOMPARE(info.nRFState, 0);
    QCOMPARE(info.nSoftwareSwitch, 1);
    QCOMPARE(info.nHardwareSwitch, 1);
    {
        std::lock_guard<std::mutex> lock(g_record.mutex);
        QCOMPARE(g_record.events, QStringList{QStringLiteral("D:6615")});
        quint32 words[2] = {7, 7};
        std::memcpy(words, g_record.data.at(0).constData(), sizeof words);
        // The first word follows the requested radio state, now 0, while nSoftwareSwitch above
        // still reads 1. The second word is the hardware switch.
        QCOMPARE(words[0], 0u);
        QCOMPARE(words[1], 1u);
    }

    // Once the card has no software switch, a request to turn the radio on fails. The event count
    // stays at the one from before and the radio stays off.
    OrvaSim::updateDevice([](OrvaSim::DeviceModel& card) { card.rfSoftwareSwitch = false; });
    QCOMPARE(ORVA_DevSrv_SetRFSwitch(1), ORVA_ERROR_FAILED);
    OrvaSim::waitForEvents();
    QCOMPARE(g_record.takeEvents().size(), 1);
    QCOMPARE(OrvaSim::currentDevice().rfState, 0);
}

void tst_SdkEvents::eventWordsAreLaidOutAsTheCardsOwnEvents()
{
    OrvaSim::plugDevice(preset(QStringLiteral("pin-required.json")));
    OrvaSim::waitForEvents();
    g_record.clear();
    unsigned char remaining = 0;
    QCOMPARE(ORVA_DevSrv_VerifyPin(0, "1234", &remaining), ORVA_ERROR_SUCCESS);
    QCOMPARE(ORVA_DevSrv_SetRFSwitch(0), ORVA_ERROR_SUCCESS);
    OrvaSim::powerReport(-1);
    OrvaSim::waitForEvents();
    {
        std::lock_guard<std::mutex> lock(g_record.mutex);
        const int simChange = g_record.events.indexOf(QStringLiteral("D:6619"));
        const int radio = g_record.events.indexOf(QStringLiteral("D:6615"));
        const int power = g_record.events.indexOf(QStringLiteral("D:6616"));
        // A failed indexOf gives -1, and reading a list at that index would abort the program;
        // this turns it into an ordinary test failure.
        QVERIFY(simChange >= 0 && radio >= 0 && power >= 0);
        QCOMPARE(g_record.data.at(simChange), OrvaSim::eventWords({SIM_STATE_VALID}));
        QCOMPARE(g_record.data.at(radio), OrvaSim::eventWords({0, 1}));
        QCOMPARE(g_record.data.at(power), OrvaSim::eventWords({0xffffffffu}));
    }

    // What a handler reads back word by word (the recorder takes the two
    // words of 6615), and no data for no words.
    QCOMPARE(OrvaSim::eventWords({254, 0x01020304u}).size(), 8);
    g_record.clear();
    // The event 6615 is used because onDevMgr copies eight bytes only for it. The four bytes of
    // 0x01020304 all differ, so a swapped byte order or a shifted word would be noticed.
    OrvaSim::emitEvent(Channel::DevMgr, ORVA_EVENT_DEV_RF_SWITCH, OrvaSim::eventWords({254, 0x01020304u}));
    OrvaSim::emitEvent(Channel::DevMgr, ORVA_EVENT_DEV_SYSMODE_CHANGE, OrvaSim::eventWords({}));
    OrvaSim::waitForEvents();
    std::lock_guard<std::mutex> lock(g_record.mutex);
    QCOMPARE(g_record.data.size(), 2);
    quint32 words[2] = {0, 0};
    std::memcpy(words, g_record.data.at(0).constData(), sizeof words);
    QCOMPARE(words[0], 254u);
    QCOMPARE(words[1], 0x01020304u);
    QVERIFY(g_record.nullData.at(1));
}

void tst_SdkEvents::otaActivationReportsItsStatesThenTheCallEnd()
{
    OrvaSim::plugDevice(preset(QStringLiteral("cdma-not-activated.json")));
    OrvaSim::waitForEvents();
    g_record.clear();

    QCOMPARE(ORVA_DevSrv_AutoCHKOTKSLActive("*228"), ORVA_ERROR_SUCCESS);
    OrvaSim::waitForEvents();
    QCOMPARE(g_record.takeEvents(),
             QString::fromLatin1("D:6617 D:6617 D:6617 D:6617 D:6617 C:6618").split(QLatin1Char(' ')));
    QList<qint32> states;
    {
        std::lock_guard<std::mutex> lock(g_record.mutex);
        for (int i = 0; i < 5; ++i) {
            qint32 state = 0;
            // Each 6617 carries its state as one 32-bit number. The five values show that the
            // states of the card were sent in their order, before the call end on the Call
            // channel.
            std::memcpy(&state, g_record.data.at(i).constData(), sizeof state);
            states << state;
        }
    }
    QCOMPARE(states, (QList<qint32>{1, 3, 4, 6, 7}));
    int32_t status = -1;
    QCOMPARE(ORVA_DevSrv_GetOTAActStatus(&status), ORVA_ERROR_SUCCESS);
    QCOMPARE(status, OTA_ACT_STATUS_ACTIVATED);

    // An activation that ends in failure leaves the card as it was.
    OrvaSim::updateDevice([](OrvaSim::DeviceModel& card) {
        // The successful call above has activated the card, so this has to be set back for the
        // failure to prove anything. The list {1, 9} then replaces the states the next call plays.
        card.otaActStatus = OTA_ACT_STATUS_NOT_ACTIVATED;
        card.otaStates = {1, 9};
    });
    QCOMPARE(ORVA_DevSrv_AutoCHKOTKSLActive(""), ORVA_ERROR_SUCCESS);
    OrvaSim::waitForEvents();
    QCOMPARE(ORVA_DevSrv_GetOTAActStatus(&status), ORVA_ERROR_SUCCESS);
    QCOMPARE(status, OTA_ACT_STATUS_NOT_ACTIVATED);
}

void tst_SdkEvents::heldOtaCallSendsOnlyWhatTheControlSends_data()
{
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<bool>("activated");

    QTest::newRow("commit success") << QList<int>{1, 3, 7} << true;
    QTest::newRow("programming success") << QList<int>{8} << true;
    QTest::newRow("programming failed") << QList<int>{1, 9} << false;
    // The last state sent decides: a success followed by an unknown state does not count as an
    // activation.
    QTest::newRow("unknown state after success") << QList<int>{7, 12} << false;
    QTest::newRow("no state") << QList<int>{} << false;
}

void tst_SdkEvents::heldOtaCallSendsOnlyWhatTheControlSends()
{
    QFETCH(QList<int>, states);
    QFETCH(bool, activated);

    // The control functions refuse when no card is present, and further down when a card is
    // present but no call is running.
    QVERIFY(!OrvaSim::sendOtaState(1));
    QVERIFY(!OrvaSim::endOtaCall());
    OrvaSim::plugDevice(preset(QStringLiteral("cdma-ota-held.json")));
    OrvaSim::waitForEvents();
    g_record.clear();
    QVERIFY(!OrvaSim::otaCallRunning());
    QVERIFY(!OrvaSim::sendOtaState(1));

    QCOMPARE(ORVA_DevSrv_AutoCHKOTKSLActive("*228"), ORVA_ERROR_SUCCESS);
    OrvaSim::waitForEvents();
    // On this preset the call starts and stays open without a single event; from here on the test
    // sends each state itself.
    QCOMPARE(g_record.takeEvents(), QStringList());
    QVERIFY(OrvaSim::otaCallRunning());

    QStringList expected;
    for (int state : states) {
        QVERIFY(OrvaSim::sendOtaState(state));
        expected << QStringLiteral("D:6617");
        OrvaSim::waitForEvents();
        QCOMPARE(g_record.takeEvents(), expected);
        std::lock_guard<std::mutex> lock(g_record.mutex);
        qint32 sent = -1;
        std::memcpy(&sent, g_record.data.last().constData(), sizeof sent);
        QCOMPARE(int(sent), state);
    }
    // Giving up on the activation does not hang up the call.
    QCOMPARE(ORVA_DevSrv_OTAAutoActClear("*228"), ORVA_ERROR_SUCCESS);
    QVERIFY(OrvaSim::otaCallRunning());

    int32_t status = -1;
    QCOMPARE(ORVA_DevSrv_GetOTAActStatus(&status), ORVA_ERROR_SUCCESS);
    // Even after a success state the card is not activated yet. The result takes effect only when
    // the call ends, as the last check of this test shows.
    QCOMPARE(status, OTA_ACT_STATUS_NOT_ACTIVATED);
    QVERIFY(OrvaSim::endOtaCall());
    OrvaSim::waitForEvents();
    // The << also adds the call end to expected itself, after the states sent so far.
    QCOMPARE(g_record.takeEvents(), expected << QStringLiteral("C:6618"));
    QVERIFY(!OrvaSim::otaCallRunning());
    QVERIFY(!OrvaSim::sendOtaState(7));
    QVERIFY(!OrvaSim::endOtaCall());
    QCOMPARE(ORVA_DevSrv_GetOTAActStatus(&status), ORVA_ERROR_SUCCESS);
    QCOMPARE(status, activated ? OTA_ACT_STATUS_ACTIVATED : OTA_ACT_STATUS_NOT_ACTIVATED);
}

void tst_SdkEvents::heldOtaCallEndsSilentlyWithItsCard_data()
{
    QTest::addColumn<QString>("ender");

    QTest::newRow("removal") << QStringLiteral("removal");
    QTest::newRow("reset") << QStringLiteral("reset");
    QTest::newRow("switch away and back") << QStringLiteral("switch");
    QTest::newRow("fingerprint lock") << QStringLiteral("fingerprint");
    QTest::newRow("new call") << QStringLiteral("new call");
}

void tst_SdkEvents::heldOtaCallEndsSilentlyWithItsCard()
{
    QFETCH(QString, ender);

    const OrvaSim::DeviceModel card = preset(QStringLiteral("cdma-ota-held.json"));
    const OrvaSim::DeviceModel other = preset(QStringLiteral("plain-sim.json"));
    OrvaSim::plugDevice(card);
    OrvaSim::plugDevice(other);
    QCOMPARE(ORVA_DevSrv_AutoCHKOTKSLActive("*228"), ORVA_ERROR_SUCCESS);
    // Sends a success, so ending the call in the regular way would activate the card. Each ending
    // below must lose that success.
    QVERIFY(OrvaSim::sendOtaState(7));

    if (ender == QLatin1String("removal")) {
        OrvaSim::unplugDevice(card.name);
    } else if (ender == QLatin1String("reset")) {
        QCOMPARE(ORVA_DevSrv_ResetMs(), ORVA_ERROR_SUCCESS);
    } else if (ender == QLatin1String("switch")) {
        QVERIFY(OrvaSim::switchToDevice(other.name));
        // The call is gone as soon as another card becomes current; switching back does not revive
        // it.
        QVERIFY(!OrvaSim::otaCallRunning());
        QVERIFY(OrvaSim::switchToDevice(card.name));
    } else if (ender == QLatin1String("fingerprint")) {
        QVERIFY(OrvaSim::lockFingerprint());
    } else {
        // The new call starts afresh: the success of the one it replaced
        // does not count for it.
        QCOMPARE(ORVA_DevSrv_AutoCHKOTKSLActive("*228"), ORVA_ERROR_SUCCESS);
        QVERIFY(OrvaSim::otaCallRunning());
        QVERIFY(OrvaSim::endOtaCall());
    }
    QVERIFY(!OrvaSim::otaCallRunning());
    QVERIFY(!OrvaSim::endOtaCall());
    OrvaSim::waitForEvents();
    const QStringList seen = g_record.takeEvents();
    QCOMPARE(seen.count(QStringLiteral("C:6618")), ender == QLatin1String("new call") ? 1 : 0);
    // Covers all cards still attached: the one with the call must not be activated, and the other
    // must have kept the status of its preset.
    for (const OrvaSim::DeviceModel& model : OrvaSim::devices())
        QCOMPARE(model.otaActStatus, model.name == card.name ? OTA_ACT_STATUS_NOT_ACTIVATED : other.otaActStatus);
}

void tst_SdkEvents::unregisteredCallbackIsNeverCalledAgain()
{
    // Registered ahead of stressedCallback and kept for the whole test, so each event passes
    // through observer's 20 microseconds first and unregistering has a wide window to fall into.
    ORVA_DevSrv_RegisterDevMgrCallback(observer);
    g_calls = 0;
    g_lateCalls = 0;
    // Keeps events coming from a thread of its own; stopped and joined on
    // every way out of the test.
    struct Emitter
    {
        // Must be declared before thread: members are initialised in order, and the new thread
        // reads this flag at once.
        std::atomic<bool> stop{false};
        std::thread thread{[this] {
            while (!stop) {
                for (int i = 0; i < 20; ++i)
                    OrvaSim::emitEvent(Channel::DevMgr, ORVA_EVENT_DEV_SYSMODE_CHANGE);
                // Waiting after each batch of 20 keeps the queue from growing without limit.
                OrvaSim::waitForEvents();
            }
        }};
        // The thread must be joined before it is destroyed, or the program would be terminated.
        // Running this from the destructor also covers a QVERIFY that leaves the test early, and
        // removes both callbacks then.
        ~Emitter()
        {
            stop = true;
            thread.join();
            ORVA_DevSrv_UnRegisterDevMgrCallback(stressedCallback);
            ORVA_DevSrv_UnRegisterDevMgrCallback(observer);
        }
    };
    std::unique_ptr<Emitter> emitter = std::make_unique<Emitter>();

    int inFlightAtReturn = 0;
    for (int round = 0; round < 1000; ++round) {
        const int before = g_calls;
        // Raised before registering, since the first call may come before the registration has
        // returned and would otherwise be counted as late.
        g_mayBeCalled = true;
        ORVA_DevSrv_RegisterDevMgrCallback(stressedCallback);
        QVERIFY(waitUntil([&] { return g_calls > before; }));
        ORVA_DevSrv_UnRegisterDevMgrCallback(stressedCallback);
        // Unregistering has to wait for a call in progress. If the flag is still up here, the
        // callback was running after the caller had been told that it is gone.
        if (g_inside)
            ++inFlightAtReturn;
        // Lowered only after the unregister has returned, so a call that began before that is not
        // mistaken for a late one.
        g_mayBeCalled = false;
        // A late call, if there were one, would come with the next events.
        const int observed = g_observed;
        // Waits for at least three more calls of observer. Events are delivered one after another
        // on one thread, so by the third call at least one full delivery has gone by in which a
        // late call would have been made.
        QVERIFY(waitUntil([&] { return g_observed > observed + 2; }));
    }
    emitter.reset();

    QCOMPARE(inFlightAtReturn, 0);
    QCOMPARE(g_lateCalls.load(), 0);
}

void tst_SdkEvents::callbackMayUnregisterItself()
{
    g_selfRemovingCalls = 0;
    ORVA_DevSrv_RegisterDevMgrCallback(removesItself);
    for (int i = 0; i < 3; ++i)
        OrvaSim::emitEvent(Channel::DevMgr, ORVA_EVENT_DEV_SYSMODE_CHANGE);
    OrvaSim::waitForEvents();
    // The first of the three events removes the callback, so the other two no longer reach it. The
    // recorder on the same channel still gets all three, although the registrations changed in the
    // middle of a delivery.
    QCOMPARE(g_selfRemovingCalls.load(), 1);
    QCOMPARE(OrvaSim::registeredCallbacks(Channel::DevMgr), 1);
    QCOMPARE(g_record.takeEvents().size(), 3);
}

void tst_SdkEvents::scriptedUnregisterStillUnregisters_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("scripted success") << int(ORVA_ERROR_SUCCESS);
    QTest::newRow("scripted failure") << int(ORVA_ERROR_FAILED);
}

void tst_SdkEvents::scriptedUnregisterStillUnregisters()
{
    QFETCH(int, status);

    // The caller may free what its callback touches once the call returns,
    // whatever it says: no event may follow.
    OrvaSim::scriptCall("ORVA_DevSrv_UnRegisterDevMgrCallback", status);
    OrvaSim::scriptCall("ORVA_DevSrv_UnRegisterMultiDeviceEventCallback", status);
    // The scripted status is what the caller gets back, but the callback is removed either way, as
    // the counts below confirm even for the scripted failure.
    QCOMPARE(ORVA_DevSrv_UnRegisterDevMgrCallback(onDevMgr), status);
    QCOMPARE(ORVA_DevSrv_UnRegisterMultiDeviceEventCallback(onMultiDevice), status);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_UnRegisterDevMgrCallback"), 1);
    QCOMPARE(OrvaSim::registeredCallbacks(Channel::DevMgr), 0);
    QCOMPARE(OrvaSim::registeredCallbacks(Channel::MultiDevice), 0);

    OrvaSim::plugDevice(preset(QStringLiteral("plain-sim.json")));
    OrvaSim::emitEvent(Channel::DevMgr, ORVA_EVENT_DEV_SYSMODE_CHANGE);
    OrvaSim::waitForEvents();
    // Plugging a card also sends events on the MultiDevice and DevMgr channels. With both
    // recorders gone, only the DevInit part of the start-up is recorded.
    QCOMPARE(g_record.takeEvents(), events("I:6000 I:6012 I:6008 I:6014"));
    // Unscripted again, unregistering twice fails as it should.
    QCOMPARE(ORVA_DevSrv_UnRegisterDevMgrCallback(onDevMgr), int(ORVA_ERROR_FAILED));
}

void tst_SdkEvents::spacingKeepsDeliveriesApart()
{
    OrvaSim::setEventSpacing(40);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 4; ++i)
        OrvaSim::emitEvent(Channel::Call, ORVA_EVENT_DEV_OTA_CALL_END);
    OrvaSim::waitForEvents();
    // Four deliveries have three gaps of 40 ms between them, so at least 120 ms must pass. No
    // upper limit is checked, as that would depend on the load of the machine.
    QVERIFY2(timer.elapsed() >= 3 * 40, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(g_record.takeEvents().size(), 4);
}

// Uses a separate process, because what happens at exit can only be judged from outside: a crash
// gives CrashExit, and a hang runs into the time limit.
void tst_SdkEvents::processEndsCleanlyWithEventsQueued()
{
    QProcess probe;
    probe.start(QStringLiteral(SDK_EXIT_PROBE), QStringList());
    QVERIFY(probe.waitForStarted());
    // The probe leaves about ten seconds of slow deliveries queued.
    QVERIFY(probe.waitForFinished(5000));
    // The limit of 5 seconds is shorter than the queued deliveries would take, so getting here
    // means that the exit dropped the queue instead of working through it.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
}

void tst_SdkEvents::processEndsCleanlyWithACallbackThatReturnsLate()
{
    QProcess probe;
    // Passes the probe's error output on to that of the test, so its messages can be seen when the
    // run fails.
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(SDK_EXIT_PROBE), QStringList{QStringLiteral("hung")});
    QVERIFY(probe.waitForStarted());
    // The stand-in waits 5 s for the callback before it lets go of it.
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
}

// Runs the tests with a QCoreApplication and no GUI. The moc file is included below because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_SdkEvents)
#include "tst_SdkEvents.moc"

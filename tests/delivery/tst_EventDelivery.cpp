// The event thread both SDK backends share: order, copies, hooks, the
// promise that a removed callback is never called again, and how it stops.
#include "EventDelivery.h"

#include <QtTest/QtTest>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

using OrvaDelivery::EventDelivery;

namespace {

// Two channels are enough to tell them apart; several tests use kOther for the event that holds
// the thread or has no callback.
constexpr int kChannel = 1;
constexpr int kOther = 2;

// Holds a callback until the test lets it go.
struct Gate
{
    // Guards both flags. Neither goes back to false, so an open gate lets later callers straight
    // through, and a test that needs to hold again makes a new Gate.
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;

    // Says that the callback has arrived before it waits, so the test can tell a held thread from
    // one that has not started. If release() came first, the wait ends at once.
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    bool waitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Bounded, so that a callback which never comes fails the test and does not hang it.
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return entered; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// What the callbacks saw. Callbacks are plain functions, as the SDK's are,
// so they reach the test through this one global, reset before each test.
struct Seen
{
    // Callbacks write from the event thread while the test may read, so both sides take this lock.
    std::mutex mutex;
    QStringList calls;
    QList<QByteArray> data;
    // Null data and empty data both end up as an empty QByteArray, so this list keeps the
    // difference. It runs parallel to `calls` and `data`: the same index is the same call.
    QList<bool> nullData;
    // Taken from the first call; any later call from a different thread sets `otherThreads`.
    std::thread::id thread;
    bool otherThreads = false;

    void add(const QString& call, const void* bytes = nullptr, int size = 0)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (thread == std::thread::id())
            thread = std::this_thread::get_id();
        else if (thread != std::this_thread::get_id())
            otherThreads = true;
        calls << call;
        nullData << (bytes == nullptr);
        data << (bytes ? QByteArray(static_cast<const char*>(bytes), size) : QByteArray());
    }
    // Returns a copy and leaves the list as it is, so calls add up over a test: the second burst
    // of the long-queue test still counts those of the first.
    QStringList takeCalls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

Seen* g_seen = nullptr;
std::unique_ptr<Gate> g_gate;
// Shared and not unique because the last test lets go of it while the event thread may still be
// inside the object.
std::shared_ptr<EventDelivery> g_delivery;
std::atomic<bool> g_removeReturned{false};
std::atomic<bool> g_removeReturnedWhileInside{false};
// Stays -1 until stop() has returned inside the callback, which lets a test poll for the real
// value.
std::atomic<int> g_stopResult{-1};

// The event code is the size of its data: a callback cannot see it otherwise.
int recordA(int code, void* data)
{
    g_seen->add(QStringLiteral("A:%1").arg(code), data, code);
    return 0;
}

int recordB(int code, void* data)
{
    g_seen->add(QStringLiteral("B:%1").arg(code), data, code);
    return 0;
}

int recordC(int code, void* data)
{
    g_seen->add(QStringLiteral("C:%1").arg(code), data, code);
    return 0;
}

// Overwrites its data after recording it. A callback that comes next on the same channel would see
// only x's if the two shared a buffer.
int scribble(int code, void* data)
{
    g_seen->add(QStringLiteral("S:%1").arg(code), data, code);
    if (data)
        std::memset(data, 'x', size_t(code));
    return 0;
}

int blocks(int code, void*)
{
    g_seen->add(QStringLiteral("G:%1").arg(code));
    g_gate->pass();
    // Read after the gate opens, as the last act of the callback: true here would mean
    // removeCallback() had returned while its callback was still running.
    g_removeReturnedWhileInside = g_removeReturned.load();
    return 0;
}

// Removes itself and recordC, and adds recordB, in its first call.
int rearranges(int code, void*)
{
    g_seen->add(QStringLiteral("R:%1").arg(code));
    const bool self = g_delivery->removeCallback(kChannel, rearranges);
    const bool other = g_delivery->removeCallback(kChannel, recordC);
    g_delivery->addCallback(kChannel, recordB);
    g_seen->add(QStringLiteral("removed:%1%2").arg(int(self)).arg(int(other)));
    return 0;
}

// Posts a follow-up to its first event, and tries to wait for it.
int postsFollowUp(int code, void*)
{
    g_seen->add(QStringLiteral("P:%1").arg(code));
    if (code == 0) {
        // The one event whose code is not its size: 99 with no bytes. It works because this
        // callback passes no data on to Seen.
        g_delivery->post(kChannel, 99, nullptr, 0);
        // Idle cannot come while this very callback is running, so the wait has to refuse with
        // false instead of blocking; the call list then shows waited:0.
        g_seen->add(QStringLiteral("waited:%1").arg(int(g_delivery->waitUntilIdle())));
    }
    return 0;
}

int stopsInside(int code, void*)
{
    g_seen->add(QStringLiteral("X:%1").arg(code));
    // The event thread cannot wait for its own end, so stop() has to return from here and say so
    // in its result.
    g_stopResult = int(g_delivery->stop());
    return 0;
}

// The seed shifts the letters, so events of equal size still differ: size 3 gives bcd with seed 1
// and cde with seed 2. Data that ends up with the wrong event is caught by that.
QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + (i + seed) % 26);
    return bytes;
}

void post(EventDelivery& delivery, int channel, const QByteArray& data,
          EventDelivery::Hook hook = EventDelivery::Hook())
{
    // The size doubles as the event code, which is how the recording callbacks know how many bytes
    // to read. An empty array has a non-null constData(), so null is passed by hand. Callers
    // mostly hand over temporaries that are gone before delivery, so the delivery must have copied
    // the bytes by the time post() returns.
    delivery.post(channel, data.size(), data.isEmpty() ? nullptr : data.constData(), size_t(data.size()),
                  std::move(hook));
}

} // namespace

// The tests register plain functions on g_delivery, post events, wait until it is idle and compare
// what Seen gathered. Where timing matters, a callback is held at the gate so that the queue's
// state is known and not left to the scheduler.
class tst_EventDelivery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void deliversInPostOrderOnItsOwnThread();
    void eachCallbackGetsItsOwnCopyOfTheData_data();
    void eachCallbackGetsItsOwnCopyOfTheData();
    void aLongQueueKeepsOrderAndDataAcrossItsChunks();
    void hookRunsOnTheEventThreadBeforeTheCallbacks();
    void registrationRules();
    void removeWaitsForADeliveryToThatCallbackUnderWay();
    void callbackMayRemoveAndAddCallbacks();
    void callbackMayPostAndCannotWaitForItself();
    void recordListsEveryDeliveryUntilCleared();
    void newSpacingTakesEffectAtOnce();
    void stopDropsTheQueueAndTheObjectOutlivesItsThread_data();
    void stopDropsTheQueueAndTheObjectOutlivesItsThread();

private:
    Seen* m_seen = nullptr;
};

void tst_EventDelivery::init()
{
    m_seen = new Seen;
    g_seen = m_seen;
    g_gate = std::make_unique<Gate>();
    // Recording is switched on for the shared object because one test reads the list of deliveries
    // back.
    g_delivery = std::make_shared<EventDelivery>(EventDelivery::Record::On);
    g_removeReturned = false;
    g_removeReturnedWhileInside = false;
    g_stopResult = -1;
}

void tst_EventDelivery::cleanup()
{
    // A failed test may leave a callback held: let it go before stopping.
    g_gate->release();
    // The last test has already let go of the object, hence the check. Stopping comes before Seen
    // is deleted, since a callback still running would write into it.
    if (g_delivery)
        g_delivery->stop();
    g_delivery.reset();
    g_seen = nullptr;
    delete m_seen;
}

void tst_EventDelivery::deliversInPostOrderOnItsOwnThread()
{
    EventDelivery& delivery = *g_delivery;
    QVERIFY(delivery.addCallback(kChannel, recordA));
    QVERIFY(delivery.addCallback(kOther, recordB));
    QStringList expected;
    for (int i = 0; i < 40; ++i) {
        // Every third event goes to the other channel, so 3 gives B:3 and 4 gives A:4; a queue
        // kept per channel would deliver them out of step. The sizes run from 0 to 19 and so cross
        // the 16-byte limit of the slot.
        const int channel = i % 3 == 0 ? kOther : kChannel;
        post(delivery, channel, pattern(i % 20, i));
        expected << QStringLiteral("%1:%2").arg(channel == kOther ? 'B' : 'A').arg(i % 20);
    }
    QVERIFY(delivery.waitUntilIdle());
    QCOMPARE(m_seen->takeCalls(), expected);
    QVERIFY(m_seen->thread != std::this_thread::get_id());
    QVERIFY(!m_seen->otherThreads);
    // The lists are read here without the lock, which holds only because waitUntilIdle() has
    // returned and no callback is running any more.
    for (int i = 0; i < 40; ++i)
        QCOMPARE(m_seen->data.at(i), pattern(i % 20, i));
}

void tst_EventDelivery::eachCallbackGetsItsOwnCopyOfTheData_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("no data: null") << 0;
    QTest::newRow("one word") << 4;
    QTest::newRow("16 bytes, the most kept in the slot") << 16;
    QTest::newRow("17 bytes, the least kept apart") << 17;
    QTest::newRow("a device list") << 9000;
}

void tst_EventDelivery::eachCallbackGetsItsOwnCopyOfTheData()
{
    QFETCH(int, size);
    EventDelivery& delivery = *g_delivery;
    // Must be registered before recordA: callbacks run in the order they were added, and only a
    // later one can show the damage done by an earlier one.
    delivery.addCallback(kChannel, scribble);
    delivery.addCallback(kChannel, recordA);
    // A small event then a big one and back, so that buffers reused from
    // one event to the next show if they keep stale bytes.
    const QByteArray big = pattern(20000, 7);
    post(delivery, kChannel, pattern(size, 1));
    // Nothing listens on this channel; the event is there only to pass 20000 bytes through the
    // buffers between the two small ones.
    post(delivery, kOther, big);
    post(delivery, kChannel, pattern(size, 2));
    QVERIFY(delivery.waitUntilIdle());

    QCOMPARE(m_seen->takeCalls().size(), 4);
    // Two events with two callbacks make four calls: 0 and 2 are scribble, 1 and 3 are recordA.
    // The expression 1 + i / 2 gives back the seed, 1 for the first event and 2 for the second.
    for (int i : {0, 2}) {
        QCOMPARE(m_seen->nullData.at(i), size == 0);
        QCOMPARE(m_seen->data.at(i), pattern(size, 1 + i / 2));
        QCOMPARE(m_seen->nullData.at(i + 1), size == 0);
        QCOMPARE(m_seen->data.at(i + 1), pattern(size, 1 + i / 2));
    }
}

void tst_EventDelivery::aLongQueueKeepsOrderAndDataAcrossItsChunks()
{
    EventDelivery& delivery = *g_delivery;
    delivery.addCallback(kOther, blocks);
    delivery.addCallback(kChannel, recordA);
    // Twice: the second burst runs through chunks the first one left.
    for (int round = 0; round < 2; ++round) {
        // The old gate stays open for good, so each round needs a new one. It can be replaced here
        // because the thread was idle at the end of the round before and nothing stands in it.
        g_gate = std::make_unique<Gate>();
        post(delivery, kOther, QByteArray());
        // With the thread held in this callback, all 1000 events pile up behind it and the queue
        // has to grow.
        QVERIFY(g_gate->waitEntered());
        const int count = 1000;
        for (int i = 0; i < count; ++i)
            post(delivery, kChannel, pattern(i % 40, i));
        g_gate->release();
        QVERIFY(delivery.waitUntilIdle());
        const QStringList calls = m_seen->takeCalls();
        QCOMPARE(calls.size(), (round + 1) * (count + 1));
        // Skips earlier rounds and this round's own G:0 entry: 1 in round 0, and 1002 in round 1,
        // as each round adds 1001 calls.
        const int from = round * (count + 1) + 1;
        for (int i = 0; i < count; ++i) {
            QCOMPARE(calls.at(from + i), QStringLiteral("A:%1").arg(i % 40));
            QCOMPARE(m_seen->data.at(from + i), pattern(i % 40, i));
        }
    }
}

void tst_EventDelivery::hookRunsOnTheEventThreadBeforeTheCallbacks()
{
    EventDelivery& delivery = *g_delivery;
    delivery.addCallback(kChannel, recordA);
    // Copies the name into the hook, since the hook runs later on the event thread, when the
    // string passed in here is gone.
    auto hook = [](const QString& name) { return [name] { g_seen->add(name); }; };
    post(delivery, kChannel, pattern(4, 0), hook(QStringLiteral("hook 1")));
    // A hook belongs to its event and not to the callbacks, so it runs even where nobody listens.
    post(delivery, kOther, QByteArray(), hook(QStringLiteral("hook without callbacks")));
    post(delivery, kChannel, pattern(5, 0), hook(QStringLiteral("hook 2")));
    QVERIFY(delivery.waitUntilIdle());
    QCOMPARE(m_seen->takeCalls(), QStringList({"hook 1", "A:4", "hook without callbacks", "hook 2", "A:5"}));
    QVERIFY(m_seen->thread != std::this_thread::get_id());
    QVERIFY(!m_seen->otherThreads);
}

void tst_EventDelivery::registrationRules()
{
    EventDelivery& delivery = *g_delivery;
    QVERIFY(delivery.addCallback(kChannel, recordA));
    // Adding the same callback again succeeds but changes nothing: the count stays 1 and the event
    // below calls it once.
    QVERIFY(delivery.addCallback(kChannel, recordA));
    QCOMPARE(delivery.callbackCount(kChannel), 1);
    QVERIFY(!delivery.addCallback(kChannel, nullptr));
    // Channels run from 0 to kChannels - 1, so kChannels itself is the first one refused.
    QVERIFY(!delivery.addCallback(EventDelivery::kChannels, recordA));
    QVERIFY(!delivery.addCallback(-1, recordA));
    QVERIFY(!delivery.removeCallback(kOther, recordA));
    QVERIFY(!delivery.removeCallback(kChannel, recordB));
    // A post to a channel out of range must neither upset the next event nor keep waitUntilIdle()
    // from returning.
    post(delivery, EventDelivery::kChannels, pattern(4, 0));
    post(delivery, kChannel, pattern(4, 0));
    QVERIFY(delivery.waitUntilIdle());
    QCOMPARE(m_seen->takeCalls(), QStringList{"A:4"});
    QVERIFY(delivery.removeCallback(kChannel, recordA));
    QVERIFY(!delivery.removeCallback(kChannel, recordA));
    QCOMPARE(delivery.callbackCount(kChannel), 0);
}

void tst_EventDelivery::removeWaitsForADeliveryToThatCallbackUnderWay()
{
    EventDelivery& delivery = *g_delivery;
    delivery.addCallback(kChannel, blocks);
    post(delivery, kChannel, QByteArray());
    // Queued before the removal on purpose: the callback must not be called for it, although it
    // was registered when the event was posted.
    post(delivery, kChannel, QByteArray());
    QVERIFY(g_gate->waitEntered());

    // Needs a thread of its own, because the call blocks until the gate opens and the test has to
    // be free to open it.
    std::thread remover([&] {
        delivery.removeCallback(kChannel, blocks);
        g_removeReturned = true;
    });
    // Gone from the list, so the remover is past that and waits for the call.
    QTRY_COMPARE(delivery.callbackCount(kChannel), 0);
    QVERIFY(!g_removeReturned);
    g_gate->release();
    remover.join();
    QVERIFY(g_removeReturned);
    QVERIFY(!g_removeReturnedWhileInside);
    QVERIFY(delivery.waitUntilIdle());
    // The second event found it removed.
    QCOMPARE(m_seen->takeCalls(), QStringList{"G:0"});
}

void tst_EventDelivery::callbackMayRemoveAndAddCallbacks()
{
    EventDelivery& delivery = *g_delivery;
    delivery.addCallback(kChannel, recordA);
    delivery.addCallback(kChannel, rearranges);
    delivery.addCallback(kChannel, recordC);
    post(delivery, kChannel, pattern(1, 0));
    post(delivery, kChannel, pattern(2, 0));
    QVERIFY(delivery.waitUntilIdle());
    // recordC, removed during the first event, is not called for it; recordB,
    // added then, has its first call with the next event.
    QCOMPARE(m_seen->takeCalls(), QStringList({"A:1", "R:1", "removed:11", "A:2", "B:2"}));
    // recordA and recordB are left; both removals reported success, which is the 11 in the call
    // list.
    QCOMPARE(delivery.callbackCount(kChannel), 2);
}

void tst_EventDelivery::callbackMayPostAndCannotWaitForItself()
{
    EventDelivery& delivery = *g_delivery;
    delivery.addCallback(kChannel, postsFollowUp);
    // Both events are queued before the first is delivered: the follow-up
    // the callback posts goes behind them, whatever the scheduler does.
    delivery.addCallback(kOther, blocks);
    post(delivery, kOther, pattern(1, 0));
    QVERIFY(g_gate->waitEntered());
    // Code 0 is the one that makes the callback post its follow-up, so this event leads to P:99
    // and the next one does not.
    post(delivery, kChannel, QByteArray());
    post(delivery, kChannel, pattern(3, 0));
    g_gate->release();
    QVERIFY(delivery.waitUntilIdle());
    QCOMPARE(m_seen->takeCalls(), QStringList({"G:1", "P:0", "waited:0", "P:3", "P:99"}));
}

void tst_EventDelivery::recordListsEveryDeliveryUntilCleared()
{
    EventDelivery& delivery = *g_delivery;
    delivery.addCallback(kOther, blocks);
    // The record is of events delivered, not of callbacks called.
    post(delivery, kChannel, pattern(1, 0)); // no callback: still recorded
    post(delivery, kOther, pattern(2, 0));
    QVERIFY(g_gate->waitEntered());
    // The event held at the gate counts already, so an event is recorded before its callbacks have
    // finished.
    QTRY_COMPARE(delivery.recordCount(), 2);
    QCOMPARE(delivery.recordFrom(1), (std::vector<std::pair<int, int>>{{kOther, 2}}));
    // A start at or past the end gives an empty list and no error.
    QVERIFY(delivery.recordFrom(2).empty());
    QVERIFY(delivery.recordFrom(7).empty());

    // Queued behind the held delivery: clear drops it, and its hook's state.
    auto held = std::make_shared<int>(0);
    // The hook's copy of `held` is the second reference, so the count falls back to 1 exactly when
    // the queued event is destroyed. That shows the drop from outside, with no call on the
    // delivery.
    post(delivery, kChannel, pattern(3, 0), [held] {});
    // Run on another thread so that the gate can still be opened from here should clear() wait for
    // the held callback.
    std::thread clearer([&] { delivery.clear(); });
    QTRY_COMPARE(held.use_count(), 1L);
    g_gate->release();
    clearer.join();
    QCOMPARE(delivery.recordCount(), 0);
    post(delivery, kChannel, pattern(4, 0));
    QVERIFY(delivery.waitUntilIdle());
    QCOMPARE(delivery.recordFrom(0), (std::vector<std::pair<int, int>>{{kChannel, 4}}));
    // The events on kChannel had no callback, so the held one is the only call, even though two
    // deliveries were recorded before the clear.
    QCOMPARE(m_seen->takeCalls(), QStringList{"G:2"});

    EventDelivery unrecorded;
    QCOMPARE(unrecorded.recordCount(), 0);
}

void tst_EventDelivery::newSpacingTakesEffectAtOnce()
{
    EventDelivery& delivery = *g_delivery;
    delivery.addCallback(kChannel, recordA);
    delivery.setSpacing(std::chrono::milliseconds(30));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 3; ++i)
        post(delivery, kChannel, pattern(i, 0));
    QVERIFY(delivery.waitUntilIdle());
    // Three events have two gaps between them, so at least 60 ms must pass; the first one need not
    // wait.
    QVERIFY2(timer.elapsed() >= 2 * 30, qPrintable(QString::number(timer.elapsed())));

    // An hour's spacing holds the next event; lifting it lets it go now.
    delivery.setSpacing(std::chrono::hours(1));
    // Posted while the hour applies, so the thread is already bound to a long wait when the
    // spacing drops to zero. Unless setSpacing() wakes it, the event would stay there.
    post(delivery, kChannel, pattern(5, 0));
    delivery.setSpacing(std::chrono::milliseconds(0));
    QVERIFY(delivery.waitUntilIdle());
    QCOMPARE(m_seen->takeCalls().size(), 4);
}

void tst_EventDelivery::stopDropsTheQueueAndTheObjectOutlivesItsThread_data()
{
    QTest::addColumn<bool>("fromCallback");
    QTest::addColumn<bool>("stuck");
    QTest::addColumn<int>("result");
    QTest::newRow("from outside, the callback returns in time")
        << false << false << int(EventDelivery::Stopped::Ended);
    QTest::newRow("from outside, the callback is stuck")
        << false << true << int(EventDelivery::Stopped::LeftBehind);
    QTest::newRow("from inside a callback") << true << false << int(EventDelivery::Stopped::OnEventThread);
}

void tst_EventDelivery::stopDropsTheQueueAndTheObjectOutlivesItsThread()
{
    QFETCH(bool, fromCallback);
    QFETCH(bool, stuck);
    QFETCH(int, result);

    EventDelivery& delivery = *g_delivery;
    // A stuck callback is given up after 50 ms to keep the test short; otherwise the ten seconds
    // leave the releaser ample time to let the callback go.
    delivery.setStopWait(std::chrono::milliseconds(stuck ? 50 : 10000));
    delivery.addCallback(kChannel, fromCallback ? stopsInside : blocks);
    delivery.addCallback(kOther, recordA);
    post(delivery, kChannel, QByteArray());
    auto held = std::make_shared<int>(0);
    // Where no gate holds the thread, stop() may come before or after these posts. They must be
    // dropped either way, along with the hook's reference to `held`.
    post(delivery, kOther, pattern(1, 0), [held] {});
    post(delivery, kOther, pattern(2, 0));
    std::weak_ptr<EventDelivery> alive = g_delivery;

    if (fromCallback) {
        // stop() runs on the event thread here, so the result has to be polled for.
        QTRY_COMPARE(g_stopResult.load(), result);
    } else {
        QVERIFY(g_gate->waitEntered());
        if (!stuck) {
            // Let the callback return while stop() waits for it: once the
            // queue, and the hook's state with it, was dropped.
            std::thread releaser([&held] {
                // Two references exist while the event is queued, the local one and the hook's.
                // The thread captures `held` by reference so as not to add a third, which would
                // keep this loop from ending.
                while (held.use_count() > 1)
                    std::this_thread::yield();
                g_gate->release();
            });
            QCOMPARE(int(delivery.stop()), result);
            releaser.join();
        } else {
            QCOMPARE(int(delivery.stop()), result);
        }
    }
    QCOMPARE(held.use_count(), 1L);
    // A post after the stop is dropped, and nothing then counts as pending, so the wait returns
    // true even with a callback still stuck inside.
    post(delivery, kOther, pattern(3, 0));
    QVERIFY(delivery.waitUntilIdle());

    // The owner lets go first; a callback still inside returns later and
    // finds the object intact, which its thread then releases.
    g_delivery.reset();
    if (stuck) {
        // The thread left behind holds a reference of its own, so the object lives on after its
        // owner has let go, until the callback returns and the thread ends.
        QVERIFY(!alive.expired());
        g_gate->release();
    }
    QTRY_VERIFY(alive.expired());
    // No A entry may appear: neither the two events queued before the stop nor the one posted
    // after it was delivered.
    QCOMPARE(m_seen->takeCalls(), QStringList{fromCallback ? "X:0" : "G:0"});
}

QTEST_GUILESS_MAIN(tst_EventDelivery)
#include "tst_EventDelivery.moc"

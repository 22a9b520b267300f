// The event thread that both SDK backends share: a queue of SDK events and
// the thread of its own that hands each one to the callbacks registered on
// its channel, one at a time, in the order they were posted.
#ifndef ORVADELIVERY_EVENTDELIVERY_H
#define ORVADELIVERY_EVENTDELIVERY_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace OrvaDelivery {

// The SDK's callback type: event code and the event's data (null for none).
using Callback = int (*)(int event, void* data);

// One queue of events and one thread. The backend's model posts; the SDK's
// registration functions add and remove callbacks; the backend stops it at
// exit. The thread starts with the first post and ends with stop().
//
// What callers may rely on:
// - each callback gets its own copy of the event's data, valid during its
//   call only;
// - once removeCallback() returns the callback is never called again: it
//   waits for a delivery to that callback under way, unless it is called on
//   the event thread (from a callback or a hook), where the delivery loop
//   itself looks again before every call;
// - no lock is held while a callback or a hook runs, so both may post, add,
//   remove, wait or stop;
// - stop() drops what is queued and waits a while for a callback under way,
//   then lets go of the thread. Always held by a shared pointer: the thread
//   holds one too, so a callback that returns after stop() gave up on it
//   still finds this object intact.
//
// Each post copies the data into a queue slot whose buffer keeps its size,
// and the per-callback copy goes to a buffer the thread reuses, so a steady
// stream of events allocates nothing. The thread is woken only when it
// sleeps.
class EventDelivery : public std::enable_shared_from_this<EventDelivery>
{
public:
    static constexpr int kChannels = 4;
    using Hook = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    enum class Record { Off, On };

    // With Record::On every event delivered (with or without callbacks) is
    // listed as (channel, code) until clear().
    explicit EventDelivery(Record record = Record::Off);
    ~EventDelivery();
    EventDelivery(const EventDelivery&) = delete;
    EventDelivery& operator=(const EventDelivery&) = delete;

    // Queues an event; dropped once stop() was called, or for a channel out
    // of range. `beforeDelivery` runs on the event thread just before the
    // callbacks see the event (also when there are none).
    void post(int channel, int code, const void* data, std::size_t size, Hook beforeDelivery = {});

    // False for a null callback or a channel out of range; a callback is
    // held once per channel however often it is added.
    bool addCallback(int channel, Callback callback);
    // False when the callback was not registered on that channel.
    bool removeCallback(int channel, Callback callback);
    int callbackCount(int channel);

    // Returns once the queue is empty and no delivery is under way, or at
    // stop(). On the event thread it cannot, and returns false at once.
    bool waitUntilIdle();
    // Drops every queued event and the record, and waits for a delivery
    // under way to end (unless called on the event thread).
    void clear();
    // Keeps deliveries at least this far apart, counted from the end of the
    // last delivery made while a spacing was set.
    void setSpacing(std::chrono::milliseconds spacing);

    // The record from index `from` on, and its length.
    std::vector<std::pair<int, int>> recordFrom(int from);
    int recordCount();

    // How long stop() waits for a callback under way; a few seconds unless
    // set.
    void setStopWait(std::chrono::milliseconds wait);
    enum class Stopped {
        Ended,         // the thread has ended, or never ran
        OnEventThread, // called from a callback or a hook: the thread ends as it returns
        LeftBehind,    // a callback did not return in time; its thread was let go
    };
    // Drops the queue and ends the thread; posts are dropped from then on.
    Stopped stop();

private:
    // Small data (a status word or two) lives in the slot itself.
    static constexpr std::size_t kInline = 16;

    struct Payload
    {
        std::size_t size = 0;
        char small[kInline];
        std::vector<char> large; // keeps its capacity from one use to the next

        void assign(const void* data, std::size_t length);
        const char* bytes() const { return size <= kInline ? small : large.data(); }
        void takeFrom(Payload& other);
    };
    struct Slot
    {
        int channel = 0;
        int code = 0;
        Payload payload;
        Hook hook;
    };

    void run();
    bool onEventThreadLocked() const { return m_started && std::this_thread::get_id() == m_threadId; }
    Slot& pushLocked();
    void popLocked(Slot& into);
    void advanceHeadLocked();
    void dropQueueLocked();
    bool registeredLocked(int channel, Callback callback) const;
    template <typename Predicate>
    void waitLocked(std::unique_lock<std::mutex>& lock, int& waiters, Predicate done);

    std::mutex m_mutex;
    std::condition_variable m_wake; // the thread: work arrived, stop, new spacing
    std::condition_variable m_idle; // waiters: a callback or a delivery ended
    // Who waits on m_idle, so that the thread tells only those whose wait
    // may be over: removeCallback (a callback returned), clear (a delivery
    // ended), waitUntilIdle (the queue ran empty).
    int m_callbackWaiters = 0;
    int m_deliveryWaiters = 0;
    int m_idleWaiters = 0;
    bool m_sleeping = false; // the thread waits for work and needs a wake-up

    // The queue: a chain of chunks of slots, popped at the head, pushed at
    // the tail. A chunk that empties becomes the spare, so a steady stream
    // circulates the same two chunks; a burst adds chunks and frees them
    // as they drain, and nothing ever moves.
    static constexpr std::size_t kChunkSlots = 128;
    struct Chunk
    {
        Slot entries[kChunkSlots];
        std::unique_ptr<Chunk> next;
    };
    std::unique_ptr<Chunk> m_head;
    Chunk* m_tail = nullptr;
    std::size_t m_headIndex = 0; // next slot to pop in m_head
    std::size_t m_tailIndex = 0; // next slot to fill in m_tail
    std::unique_ptr<Chunk> m_spare;
    std::size_t m_count = 0;

    std::vector<Callback> m_callbacks[kChannels];
    // Changes whenever the channel's list does, so that the thread copies
    // a list only after it changed.
    std::uint64_t m_generation[kChannels] = {};

    Callback m_inFlight = nullptr;
    int m_inFlightChannel = -1;
    bool m_delivering = false;

    const bool m_recording;
    std::vector<std::pair<int, int>> m_record;

    Clock::duration m_spacing{0};
    bool m_spaced = false; // m_lastDelivery is set
    Clock::time_point m_lastDelivery;

    std::chrono::milliseconds m_stopWait{5000};
    bool m_stopping = false;
    bool m_finished = false;
    bool m_started = false;
    std::thread m_thread;
    std::thread::id m_threadId;
};

} // namespace OrvaDelivery

#endif // ORVADELIVERY_EVENTDELIVERY_H

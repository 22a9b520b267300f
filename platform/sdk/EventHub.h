// Event delivery of the device SDK stand-in.
#ifndef ORVASIM_EVENTHUB_H
#define ORVASIM_EVENTHUB_H

#include "SdkControl.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace OrvaSim {

// Queue of SDK events and the thread that hands them to the registered
// callbacks, one at a time, in queue order. The device model posts events
// here; the ORVA_ registration functions add and remove callbacks. The thread
// starts with the first posted event and ends with stop(). Always held by a
// shared pointer: the thread holds one too, so a callback that returns after
// stop() gave up waiting for it still finds the hub alive.
class EventHub : public std::enable_shared_from_this<EventHub>
{
public:
    struct Event
    {
        Channel channel = Channel::DevMgr;
        int code = 0;
        QByteArray data;
        // Runs on the event thread just before the callbacks see the event,
        // so that the model changes when the event arrives, not when it was
        // queued.
        std::function<void()> beforeDelivery;
    };

    EventHub() = default;
    ~EventHub();
    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;

    void post(Event event);
    int addCallback(Channel channel, ORVA_EVENT_CALLBACK callback);
    int removeCallback(Channel channel, ORVA_EVENT_CALLBACK callback);
    int callbackCount(Channel channel);

    void waitUntilIdle();
    // Drops every queued event and the delivery record, and waits for a
    // delivery in progress to end (unless called from a callback).
    void clear();
    void setSpacing(int milliseconds);
    QList<QPair<Channel, int>> delivered();
    // The delivery record from index `from` on, and its length: a reader
    // that follows a long record takes only what is new.
    QList<QPair<Channel, int>> deliveredFrom(int from);
    int deliveredCount();
    // Drops the queue and ends the thread; posts are dropped from then on.
    // Waits a few seconds for a delivery under way, then leaves the thread
    // to end on its own.
    void stop();

private:
    using Clock = std::chrono::steady_clock;

    void run();
    bool onEventThreadLocked() const;
    static int indexOf(Channel channel);

    std::mutex m_mutex;
    std::condition_variable m_wake; // the thread: work arrived or stop
    std::condition_variable m_idle; // waiters: a delivery or a callback ended
    std::deque<Event> m_queue;
    QList<ORVA_EVENT_CALLBACK> m_callbacks[4];
    QList<QPair<Channel, int>> m_delivered;
    ORVA_EVENT_CALLBACK m_inFlight = nullptr;
    int m_inFlightChannel = -1;
    bool m_delivering = false;
    bool m_stopping = false;
    bool m_finished = false;
    int m_spacing = 0;
    bool m_hasDelivered = false;
    Clock::time_point m_lastDelivery;
    std::thread m_thread;
};

} // namespace OrvaSim

#endif // ORVASIM_EVENTHUB_H

// Event delivery of the ModemManager backend: the queue of SDK events and the
// thread of the backend's own that hands them to the registered callbacks,
// one at a time, in the order the backend posted them. The D-Bus worker posts;
// the ORVA_ registration functions add and remove callbacks.
#ifndef ORVAMM_EVENTQUEUE_H
#define ORVAMM_EVENTQUEUE_H

#include "OrvaSdk.h"

#include <QtCore/QByteArray>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace OrvaMm {

enum class Channel { DevInit = 0, DevMgr = 1, MultiDevice = 2, Call = 3 };

// Held by a shared pointer that the thread shares, so that a callback left
// running at exit still finds the queue when it returns.
class EventQueue : public std::enable_shared_from_this<EventQueue>
{
public:
    struct Event
    {
        Channel channel = Channel::DevMgr;
        int code = 0;
        QByteArray data;
        // Runs on the event thread just before the callbacks see the event:
        // a state the event announces changes when it arrives, not earlier.
        std::function<void()> beforeDelivery;
    };

    EventQueue() = default;
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    void post(Event event);
    int addCallback(Channel channel, ORVA_EVENT_CALLBACK callback);
    // Once this returns the callback is never called again: it waits for a
    // delivery to it under way, unless called from a callback.
    int removeCallback(Channel channel, ORVA_EVENT_CALLBACK callback);
    int callbackCount(Channel channel);
    // Drops what is queued and ends the thread, waiting a few seconds for a
    // callback under way.
    void stop();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Event> m_queue;
    std::vector<ORVA_EVENT_CALLBACK> m_callbacks[4];
    ORVA_EVENT_CALLBACK m_inFlight = nullptr;
    bool m_stopping = false;
    bool m_finished = false;
    std::thread m_thread;
    std::thread::id m_threadId;
};

} // namespace OrvaMm

#endif // ORVAMM_EVENTQUEUE_H

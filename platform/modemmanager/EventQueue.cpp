/*
 * Delivers events to the registered callbacks one at a time, on a thread that the first post
 * starts. post appends under m_mutex and wakes run, which takes events from the front, runs an
 * event's beforeDelivery hook and then calls its channel's callbacks, with the mutex released
 * around both. m_inFlight holds the callback being called, so that removeCallback can wait on
 * m_idle until that call is over. stop sets m_stopping for good, drops what is queued and waits
 * for m_finished before it joins.
 */
#include "EventQueue.h"

#include <algorithm>
#include <chrono>

namespace OrvaMm {

EventQueue::~EventQueue()
{
    stop();
}

void EventQueue::post(Event event)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping)
        return;
    m_queue.push_back(std::move(event));
    if (!m_thread.joinable()) {
        // The thread holds a reference of its own, so the queue outlives run. This needs a queue
        // owned by a shared_ptr: shared_from_this throws otherwise.
        std::shared_ptr<EventQueue> self = shared_from_this();
        m_thread = std::thread([self] { self->run(); });
        m_threadId = m_thread.get_id();
    }
    m_wake.notify_one();
}

int EventQueue::addCallback(Channel channel, ORVA_EVENT_CALLBACK callback)
{
    if (!callback)
        return ORVA_ERROR_BAD_PARAM;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ORVA_EVENT_CALLBACK>& list = m_callbacks[int(channel)];
    if (std::find(list.begin(), list.end(), callback) == list.end())
        list.push_back(callback);
    return ORVA_ERROR_SUCCESS;
}

int EventQueue::removeCallback(Channel channel, ORVA_EVENT_CALLBACK callback)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    std::vector<ORVA_EVENT_CALLBACK>& list = m_callbacks[int(channel)];
    const auto it = std::find(list.begin(), list.end(), callback);
    if (it == list.end())
        return ORVA_ERROR_FAILED;
    list.erase(it);
    // On the event thread the callback under way may be the caller itself, and waiting for its end
    // would never finish.
    if (std::this_thread::get_id() != m_threadId)
        m_idle.wait(lock, [&] { return m_inFlight != callback || m_finished; });
    return ORVA_ERROR_SUCCESS;
}

int EventQueue::callbackCount(Channel channel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_callbacks[int(channel)].size());
}

void EventQueue::stop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stopping = true;
    m_queue.clear();
    m_wake.notify_all();
    if (!m_thread.joinable())
        return;
    // A callback may call stop, and a thread cannot join itself.
    if (std::this_thread::get_id() == m_threadId) {
        m_thread.detach();
        return;
    }
    const bool ended = m_idle.wait_for(lock, std::chrono::seconds(5), [&] { return m_finished; });
    lock.unlock();
    if (ended)
        m_thread.join();
    else
        m_thread.detach();
}

void EventQueue::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            break;
        Event event = std::move(m_queue.front());
        m_queue.pop_front();
        if (event.beforeDelivery) {
            lock.unlock();
            event.beforeDelivery();
            lock.lock();
        }
        // Callbacks may register or remove others while the mutex is open, so the loop walks a
        // copy and looks each one up again before calling it.
        const std::vector<ORVA_EVENT_CALLBACK> callbacks = m_callbacks[int(event.channel)];
        for (ORVA_EVENT_CALLBACK callback : callbacks) {
            const std::vector<ORVA_EVENT_CALLBACK>& now = m_callbacks[int(event.channel)];
            if (m_stopping || std::find(now.begin(), now.end(), callback) == now.end())
                continue;
            m_inFlight = callback;
            // Each callback gets its own copy, valid during its call only.
            QByteArray copy = event.data;
            lock.unlock();
            callback(event.code, copy.isEmpty() ? nullptr : copy.data());
            lock.lock();
            m_inFlight = nullptr;
            m_idle.notify_all();
        }
    }
    m_finished = true;
    m_idle.notify_all();
}

} // namespace OrvaMm

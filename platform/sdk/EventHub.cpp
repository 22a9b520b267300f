#include "EventHub.h"
#include "Simulator.h"

#include <cstdio>

namespace OrvaSim {

EventHub::~EventHub()
{
    // The last reference goes with the owner once stop() has joined or let
    // go of the thread, or with the event thread itself as it ends.
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

int EventHub::indexOf(Channel channel)
{
    switch (channel) {
    case Channel::DevInit:
        return 0;
    case Channel::DevMgr:
        return 1;
    case Channel::MultiDevice:
        return 2;
    case Channel::Call:
        return 3;
    }
    return 1;
}

bool EventHub::onEventThreadLocked() const
{
    return m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id();
}

void EventHub::post(Event event)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping)
        return;
    if (!m_thread.joinable())
        m_thread = std::thread([self = shared_from_this()] { self->run(); });
    m_queue.push_back(std::move(event));
    m_wake.notify_all();
}

int EventHub::addCallback(Channel channel, ORVA_EVENT_CALLBACK callback)
{
    if (!callback)
        return ORVA_ERROR_BAD_PARAM;
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<ORVA_EVENT_CALLBACK>& list = m_callbacks[indexOf(channel)];
    if (!list.contains(callback))
        list.append(callback);
    return ORVA_ERROR_SUCCESS;
}

int EventHub::removeCallback(Channel channel, ORVA_EVENT_CALLBACK callback)
{
    if (!callback)
        return ORVA_ERROR_BAD_PARAM;
    const int index = indexOf(channel);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_callbacks[index].removeOne(callback))
        return ORVA_ERROR_FAILED;
    // The caller may free what the callback touches as soon as we return, so
    // a delivery to it that is under way has to end first. From inside a
    // callback that wait would never end; the delivery loop checks the list
    // again before every call, which is enough there.
    if (!onEventThreadLocked())
        m_idle.wait(lock, [&] { return m_inFlight != callback || m_inFlightChannel != index; });
    return ORVA_ERROR_SUCCESS;
}

int EventHub::callbackCount(Channel channel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_callbacks[indexOf(channel)].size();
}

void EventHub::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (onEventThreadLocked()) {
        qCWarning(lcOrvaSim) << "waitForEvents called from an event callback: not waiting";
        return;
    }
    m_idle.wait(lock, [this] { return m_stopping || (m_queue.empty() && !m_delivering); });
}

void EventHub::clear()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_queue.clear();
    m_delivered.clear();
    m_wake.notify_all();
    if (!onEventThreadLocked())
        m_idle.wait(lock, [this] { return m_stopping || !m_delivering; });
    // Events of the delivery that just ended may have been recorded meanwhile.
    m_delivered.clear();
}

void EventHub::setSpacing(int milliseconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_spacing = qMax(0, milliseconds);
    m_wake.notify_all();
}

QList<QPair<Channel, int>> EventHub::delivered()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delivered;
}

QList<QPair<Channel, int>> EventHub::deliveredFrom(int from)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return from <= 0 ? m_delivered : m_delivered.mid(from);
}

int EventHub::deliveredCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delivered.size();
}

void EventHub::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            break;
        if (m_spacing > 0 && m_hasDelivered) {
            const Clock::time_point due = m_lastDelivery + std::chrono::milliseconds(m_spacing);
            if (Clock::now() < due) {
                // Woken early by a new event, a reset or a new spacing: look again.
                m_wake.wait_until(lock, due);
                continue;
            }
        }

        Event event = std::move(m_queue.front());
        m_queue.pop_front();
        m_delivering = true;
        if (event.beforeDelivery) {
            lock.unlock();
            event.beforeDelivery();
            lock.lock();
        }
        const int index = indexOf(event.channel);
        m_delivered.append(qMakePair(event.channel, event.code));
        const QList<ORVA_EVENT_CALLBACK> targets = m_callbacks[index];
        for (ORVA_EVENT_CALLBACK callback : targets) {
            if (m_stopping)
                break;
            if (!m_callbacks[index].contains(callback))
                continue;
            m_inFlight = callback;
            m_inFlightChannel = index;
            lock.unlock();
            // Each callback gets its own copy: one that writes into the data
            // cannot change what the next one sees.
            QByteArray copy(event.data.constData(), event.data.size());
            callback(event.code, copy.isEmpty() ? nullptr : copy.data());
            lock.lock();
            m_inFlight = nullptr;
            m_inFlightChannel = -1;
            m_idle.notify_all();
        }
        m_lastDelivery = Clock::now();
        m_hasDelivered = true;
        m_delivering = false;
        m_idle.notify_all();
    }
    m_finished = true;
    m_idle.notify_all();
}

void EventHub::stop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stopping = true;
    if (!m_thread.joinable())
        return;
    m_queue.clear();
    m_wake.notify_all();
    if (onEventThreadLocked()) {
        // The process is ending inside a callback: nothing left to wait for.
        lock.unlock();
        m_thread.detach();
        return;
    }
    // A callback that never returns must not keep the process from ending.
    // Let go of its thread then: the thread's own reference keeps the hub
    // alive should the callback return after all.
    const bool finished = m_idle.wait_for(lock, std::chrono::seconds(5), [this] { return m_finished; });
    lock.unlock();
    if (finished) {
        m_thread.join();
    } else {
        // Plain stderr: at process exit the logging category may be gone.
        std::fputs("orvasdk: an event callback has not returned for 5 s; its thread is left behind\n", stderr);
        m_thread.detach();
    }
}

} // namespace OrvaSim

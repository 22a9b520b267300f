#include "EventDelivery.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace OrvaDelivery {

namespace {

} // namespace

void EventDelivery::Payload::assign(const void* data, std::size_t length)
{
    size = data ? length : 0;
    if (size == 0)
        return;
    if (size <= kInline) {
        std::memcpy(small, data, size);
    } else {
        const char* bytes = static_cast<const char*>(data);
        large.assign(bytes, bytes + size);
    }
}

void EventDelivery::Payload::takeFrom(Payload& other)
{
    size = other.size;
    if (size <= kInline)
        std::memcpy(small, other.small, size);
    else
        large.swap(other.large); // the slot keeps this buffer for its next use
    other.size = 0;
}

EventDelivery::EventDelivery(Record record)
    : m_head(new Chunk), m_tail(m_head.get()), m_recording(record == Record::On)
{
}

EventDelivery::~EventDelivery()
{
    // Iteratively: a long chain must not recurse through its destructors.
    while (m_head)
        m_head = std::move(m_head->next);
}

EventDelivery::Slot& EventDelivery::pushLocked()
{
    if (m_tailIndex == kChunkSlots) {
        // Not value-initialised: a slot's bytes are written before they are read.
        std::unique_ptr<Chunk> chunk = m_spare ? std::move(m_spare) : std::unique_ptr<Chunk>(new Chunk);
        Chunk* next = chunk.get();
        m_tail->next = std::move(chunk);
        m_tail = next;
        m_tailIndex = 0;
    }
    ++m_count;
    return m_tail->entries[m_tailIndex++];
}

void EventDelivery::popLocked(Slot& into)
{
    Slot& slot = m_head->entries[m_headIndex];
    into.channel = slot.channel;
    into.code = slot.code;
    into.payload.takeFrom(slot.payload);
    into.hook = std::move(slot.hook);
    slot.hook = nullptr;
    advanceHeadLocked();
}

void EventDelivery::advanceHeadLocked()
{
    ++m_headIndex;
    if (--m_count == 0) {
        // The last slot was the tail's, so the head chunk is the tail chunk:
        // start again at its first slot.
        m_headIndex = 0;
        m_tailIndex = 0;
    } else if (m_headIndex == kChunkSlots) {
        std::unique_ptr<Chunk> done = std::move(m_head);
        m_head = std::move(done->next);
        m_headIndex = 0;
        if (!m_spare)
            m_spare = std::move(done);
    }
}

void EventDelivery::dropQueueLocked()
{
    while (m_count > 0) {
        Slot& slot = m_head->entries[m_headIndex];
        slot.hook = nullptr;
        slot.payload.size = 0;
        advanceHeadLocked();
    }
}

bool EventDelivery::registeredLocked(int channel, Callback callback) const
{
    const std::vector<Callback>& list = m_callbacks[channel];
    return std::find(list.begin(), list.end(), callback) != list.end();
}

template <typename Predicate>
void EventDelivery::waitLocked(std::unique_lock<std::mutex>& lock, int& waiters, Predicate done)
{
    ++waiters;
    m_idle.wait(lock, done);
    --waiters;
}

void EventDelivery::post(int channel, int code, const void* data, std::size_t size, Hook beforeDelivery)
{
    if (channel < 0 || channel >= kChannels)
        return;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return;
        if (!m_started) {
            m_thread = std::thread([self = shared_from_this()] { self->run(); });
            m_threadId = m_thread.get_id();
            m_started = true;
        }
        Slot& slot = pushLocked();
        slot.channel = channel;
        slot.code = code;
        slot.payload.assign(data, size);
        slot.hook = std::move(beforeDelivery);
        // A busy thread finds the event without being told.
        if (m_sleeping) {
            m_sleeping = false;
            wake = true;
        }
    }
    if (wake)
        m_wake.notify_one();
}

bool EventDelivery::addCallback(int channel, Callback callback)
{
    if (!callback || channel < 0 || channel >= kChannels)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!registeredLocked(channel, callback)) {
        m_callbacks[channel].push_back(callback);
        ++m_generation[channel];
    }
    return true;
}

bool EventDelivery::removeCallback(int channel, Callback callback)
{
    if (!callback || channel < 0 || channel >= kChannels)
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    std::vector<Callback>& list = m_callbacks[channel];
    const auto it = std::find(list.begin(), list.end(), callback);
    if (it == list.end())
        return false;
    list.erase(it);
    ++m_generation[channel];
    // The caller may free what the callback touches as soon as we return, so
    // a delivery to it under way has to end first. On the event thread that
    // wait would never end; there the loop looks before every call.
    if (!onEventThreadLocked()) {
        waitLocked(lock, m_callbackWaiters,
                   [&] { return m_inFlight != callback || m_inFlightChannel != channel || m_finished; });
    }
    return true;
}

int EventDelivery::callbackCount(int channel)
{
    if (channel < 0 || channel >= kChannels)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_callbacks[channel].size());
}

bool EventDelivery::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (onEventThreadLocked())
        return false;
    waitLocked(lock, m_idleWaiters, [this] { return m_stopping || (m_count == 0 && !m_delivering); });
    return true;
}

void EventDelivery::clear()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    dropQueueLocked();
    m_record.clear();
    if (m_idleWaiters && !m_delivering)
        m_idle.notify_all();
    if (!onEventThreadLocked())
        waitLocked(lock, m_deliveryWaiters, [this] { return m_stopping || !m_delivering; });
    // The delivery that just ended may have been recorded meanwhile.
    m_record.clear();
}

void EventDelivery::setSpacing(std::chrono::milliseconds spacing)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_spacing = std::max(spacing, std::chrono::milliseconds(0));
        if (m_spacing == Clock::duration::zero())
            m_spaced = false;
    }
    m_wake.notify_all();
}

std::vector<std::pair<int, int>> EventDelivery::recordFrom(int from)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (from <= 0)
        return m_record;
    if (std::size_t(from) >= m_record.size())
        return {};
    return std::vector<std::pair<int, int>>(m_record.begin() + from, m_record.end());
}

int EventDelivery::recordCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_record.size());
}

void EventDelivery::setStopWait(std::chrono::milliseconds wait)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopWait = wait;
}

EventDelivery::Stopped EventDelivery::stop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stopping = true;
    dropQueueLocked();
    m_wake.notify_all();
    m_idle.notify_all();
    if (!m_thread.joinable())
        return !m_started || m_finished ? Stopped::Ended : Stopped::LeftBehind;
    std::thread thread = std::move(m_thread);
    if (onEventThreadLocked()) {
        // Inside a callback or a hook: the thread ends once it returns.
        thread.detach();
        return Stopped::OnEventThread;
    }
    // A callback that never returns must not keep the process from ending:
    // let go of its thread then. The thread's own reference keeps this
    // object alive should the callback return after all.
    const bool ended = m_idle.wait_for(lock, m_stopWait, [this] { return m_finished; });
    lock.unlock();
    if (!ended) {
        thread.detach();
        return Stopped::LeftBehind;
    }
    thread.join();
    return Stopped::Ended;
}

void EventDelivery::run()
{
    // The thread's own buffers: the event being delivered, the copy each
    // callback gets, and each channel's list as last seen.
    Slot event;
    char smallCopy[kInline];
    std::vector<char> largeCopy;
    std::vector<Callback> targets[kChannels];
    std::uint64_t seen[kChannels];
    std::fill(std::begin(seen), std::end(seen), std::numeric_limits<std::uint64_t>::max());

    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (m_count == 0) {
            m_sleeping = true;
            m_wake.wait(lock);
            m_sleeping = false;
            continue;
        }
        if (m_spaced && m_spacing > Clock::duration::zero()) {
            const Clock::time_point due = m_lastDelivery + m_spacing;
            if (Clock::now() < due) {
                // Woken early by a new spacing or a stop: look again.
                m_wake.wait_until(lock, due);
                continue;
            }
        }

        popLocked(event);
        m_delivering = true;
        if (event.hook) {
            lock.unlock();
            event.hook();
            event.hook = nullptr;
            lock.lock();
        }
        const int channel = event.channel;
        if (m_recording)
            m_record.emplace_back(channel, event.code);
        if (seen[channel] != m_generation[channel]) {
            targets[channel] = m_callbacks[channel];
            seen[channel] = m_generation[channel];
        }
        for (Callback callback : targets[channel]) {
            if (m_stopping)
                break;
            // Added since: its turn comes with the next event. Removed since:
            // never again.
            if (m_generation[channel] != seen[channel] && !registeredLocked(channel, callback))
                continue;
            m_inFlight = callback;
            m_inFlightChannel = channel;
            lock.unlock();
            // Each callback gets its own copy: one that writes into the data
            // cannot change what the next one sees.
            const std::size_t size = event.payload.size;
            char* target = smallCopy;
            if (size > kInline) {
                if (largeCopy.size() < size)
                    largeCopy.resize(size);
                target = largeCopy.data();
            }
            if (size > 0)
                std::memcpy(target, event.payload.bytes(), size);
            callback(event.code, size > 0 ? target : nullptr);
            lock.lock();
            m_inFlight = nullptr;
            m_inFlightChannel = -1;
            if (m_callbackWaiters)
                m_idle.notify_all();
        }
        m_delivering = false;
        if (m_spacing > Clock::duration::zero()) {
            m_lastDelivery = Clock::now();
            m_spaced = true;
        }
        if (m_deliveryWaiters || (m_idleWaiters && m_count == 0))
            m_idle.notify_all();
    }
    m_finished = true;
    m_idle.notify_all();
}

} // namespace OrvaDelivery

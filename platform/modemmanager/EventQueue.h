// Event delivery of the ModemManager backend: its side of the shared event
// thread (EventDelivery), which hands the backend's events to the
// registered callbacks, one at a time, in the order the backend posted
// them. The D-Bus worker posts; the ORVA_ registration functions add and
// remove callbacks; the backend stops it at exit.
#ifndef ORVAMM_EVENTQUEUE_H
#define ORVAMM_EVENTQUEUE_H

#include "EventDelivery.h"
#include "OrvaSdk.h"

#include <QtCore/QByteArray>

#include <functional>
#include <memory>

namespace OrvaMm {

enum class Channel { DevInit = 0, DevMgr = 1, MultiDevice = 2, Call = 3 };

class EventQueue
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

    EventQueue() : m_delivery(std::make_shared<OrvaDelivery::EventDelivery>()) {}
    ~EventQueue() { stop(); }
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    void post(Event event) { post(event.channel, event.code, event.data, std::move(event.beforeDelivery)); }
    void post(Channel channel, int code, const QByteArray& data, std::function<void()> beforeDelivery = {})
    {
        m_delivery->post(int(channel), code, data.constData(), std::size_t(data.size()),
                         std::move(beforeDelivery));
    }
    int addCallback(Channel channel, ORVA_EVENT_CALLBACK callback)
    {
        return m_delivery->addCallback(int(channel), callback) ? ORVA_ERROR_SUCCESS : ORVA_ERROR_BAD_PARAM;
    }
    // Once this returns the callback is never called again: it waits for a
    // delivery to it under way, unless called from a callback.
    int removeCallback(Channel channel, ORVA_EVENT_CALLBACK callback)
    {
        return m_delivery->removeCallback(int(channel), callback) ? ORVA_ERROR_SUCCESS : ORVA_ERROR_FAILED;
    }
    int callbackCount(Channel channel) { return m_delivery->callbackCount(int(channel)); }
    // Drops what is queued and ends the thread, waiting a few seconds for a
    // callback under way.
    void stop() { m_delivery->stop(); }

private:
    std::shared_ptr<OrvaDelivery::EventDelivery> m_delivery;
};

} // namespace OrvaMm

#endif // ORVAMM_EVENTQUEUE_H

// Event delivery of the device SDK stand-in.
#ifndef ORVASIM_EVENTHUB_H
#define ORVASIM_EVENTHUB_H

#include "EventDelivery.h"
#include "SdkControl.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>

#include <functional>
#include <memory>

namespace OrvaSim {

// The stand-in's side of the shared event thread (EventDelivery): its
// channels, its ORVA_ status codes and its delivery record. The device
// model posts events here; the ORVA_ registration functions add and remove
// callbacks; the simulator stops it at exit.
class EventHub
{
public:
    EventHub();
    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;

    // `beforeDelivery` runs on the event thread just before the callbacks
    // see the event, so that the model changes when the event arrives, not
    // when it was queued.
    void post(Channel channel, int code, const void* data, int size,
              std::function<void()> beforeDelivery = {})
    {
        m_delivery->post(indexOf(channel), code, data, size > 0 ? std::size_t(size) : 0,
                         std::move(beforeDelivery));
    }
    void post(Channel channel, int code, const QByteArray& data, std::function<void()> beforeDelivery = {})
    {
        post(channel, code, data.constData(), data.size(), std::move(beforeDelivery));
    }
    int addCallback(Channel channel, ORVA_EVENT_CALLBACK callback);
    int removeCallback(Channel channel, ORVA_EVENT_CALLBACK callback);
    int callbackCount(Channel channel) { return m_delivery->callbackCount(indexOf(channel)); }

    void waitUntilIdle();
    // Drops every queued event and the delivery record, and waits for a
    // delivery in progress to end (unless called from a callback).
    void clear() { m_delivery->clear(); }
    void setSpacing(int milliseconds) { m_delivery->setSpacing(std::chrono::milliseconds(milliseconds)); }
    QList<QPair<Channel, int>> delivered() { return deliveredFrom(0); }
    // The delivery record from index `from` on, and its length: a reader
    // that follows a long record takes only what is new.
    QList<QPair<Channel, int>> deliveredFrom(int from);
    int deliveredCount() { return m_delivery->recordCount(); }
    // Drops the queue and ends the thread; posts are dropped from then on.
    // Waits a few seconds for a delivery under way, then leaves the thread
    // to end on its own.
    void stop();

private:
    static int indexOf(Channel channel);

    std::shared_ptr<OrvaDelivery::EventDelivery> m_delivery;
};

} // namespace OrvaSim

#endif // ORVASIM_EVENTHUB_H

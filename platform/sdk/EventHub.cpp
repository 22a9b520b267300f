/*
 * Adapts the shared event delivery to the simulator. Channels go in as small numbers and come back
 * as channels when the record is read, and the delivery's yes-or-no results become SDK status
 * codes. A null callback is refused here, before it reaches the delivery.
 */
#include "EventHub.h"
#include "Simulator.h"

#include <cstdio>

namespace OrvaSim {

EventHub::EventHub()
    : m_delivery(std::make_shared<OrvaDelivery::EventDelivery>(OrvaDelivery::EventDelivery::Record::On))
{
}

// These numbers also index the table in deliveredFrom: Call is 3 here and must stay channels[3]
// there, or recorded events come back under the wrong channel.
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

int EventHub::addCallback(Channel channel, ORVA_EVENT_CALLBACK callback)
{
    if (!callback)
        return ORVA_ERROR_BAD_PARAM;
    m_delivery->addCallback(indexOf(channel), callback);
    return ORVA_ERROR_SUCCESS;
}

int EventHub::removeCallback(Channel channel, ORVA_EVENT_CALLBACK callback)
{
    if (!callback)
        return ORVA_ERROR_BAD_PARAM;
    return m_delivery->removeCallback(indexOf(channel), callback) ? ORVA_ERROR_SUCCESS : ORVA_ERROR_FAILED;
}

void EventHub::waitUntilIdle()
{
    // A callback that waited for idle would wait for its own delivery to end, so the refusal is
    // only logged.
    if (!m_delivery->waitUntilIdle())
        qCWarning(lcOrvaSim) << "waitForEvents called from an event callback: not waiting";
}

QList<QPair<Channel, int>> EventHub::deliveredFrom(int from)
{
    static const Channel channels[] = {Channel::DevInit, Channel::DevMgr, Channel::MultiDevice,
                                       Channel::Call};
    const std::vector<std::pair<int, int>> record = m_delivery->recordFrom(from);
    QList<QPair<Channel, int>> list;
    list.reserve(int(record.size()));
    for (const std::pair<int, int>& event : record)
        list.append(qMakePair(channels[event.first], event.second));
    return list;
}

void EventHub::stop()
{
    if (m_delivery->stop() == OrvaDelivery::EventDelivery::Stopped::LeftBehind) {
        // Plain stderr: at process exit the logging category may be gone.
        std::fputs("orvasdk: an event callback has not returned for 5 s; its thread is left behind\n",
                   stderr);
    }
}

} // namespace OrvaSim

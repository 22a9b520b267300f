// Finds a service of another host plugin in the host's plugin container by
// CLSID and interface number, and casts it to the interface the caller
// wants. Callers trace the step that failed in their own words.
#ifndef HOSTSERVICELOOKUP_H
#define HOSTSERVICELOOKUP_H

#include "Startup.h"

#include <QtCore/QObject>
#include <QtCore/QString>

enum class HostLookupFailure { None, NoContainer, NoPlugin, WrongInterface };

// With a null container the host's current one is asked for.
template <class T>
T* hostService(const char* clsid, int number, PluginContainer* container = nullptr,
               HostLookupFailure* failure = nullptr)
{
    HostLookupFailure dummy;
    HostLookupFailure& why = failure ? *failure : dummy;
    if (!container)
        container = Startup::GetPluginContainer();
    if (!container) {
        why = HostLookupFailure::NoContainer;
        return nullptr;
    }
    QObject* plugin = container->GetPlugin(QString::fromLatin1(clsid), number);
    if (!plugin) {
        why = HostLookupFailure::NoPlugin;
        return nullptr;
    }
    T* service = qobject_cast<T*>(plugin);
    why = service ? HostLookupFailure::None : HostLookupFailure::WrongInterface;
    return service;
}

#endif // HOSTSERVICELOOKUP_H

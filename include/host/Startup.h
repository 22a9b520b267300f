// The host's plugin container: finds the other host plugins by CLSID and
// interface number, and reloads plugins that depend on the device or the SIM.
#ifndef HOST_STARTUP_H
#define HOST_STARTUP_H

#include "HostExport.h"

#include <QtCore/QList>
#include <QtCore/QString>

class QObject;

class HOSTFW_EXPORT PluginContainer
{
public:
    virtual ~PluginContainer();

    // The plugin object, or null when there is none.
    virtual QObject* GetPlugin(const QString& clsid, int number) = 0;
    // Names of the operator SIM groups the host ships plugins for.
    virtual QList<QString> GetGIDGroupNames() = 0;
    // Whether the plugins depending on `key` must be reloaded.
    virtual bool NeedReloadPlugins(const QString& key) = 0;
    // Fills both lists; the second holds the plugins to be replaced.
    virtual void GetReloadPluginList(const QString& key, QList<QString>* plugins,
                                     QList<QString>* reloadPlugins) = 0;
    virtual bool unRegisterFormPluginContainer(const QString& name) = 0;
    virtual bool UnloadPlugin(const QString& name) = 0;
    virtual bool LoadPlugin(const QString& name) = 0;
};

class HOSTFW_EXPORT Startup
{
public:
    // The container, or null while the host has none.
    static PluginContainer* GetPluginContainer();
};

#endif // HOST_STARTUP_H

/*
 * Provides the plugin container that the plugin reaches through Startup::GetPluginContainer(). The
 * HostStub functions fill its tables from the test's side, and the container's overrides look the
 * answers up after logging the call. Both sides share one process-wide object and meet under its
 * mutex. Making the container unavailable only hides it: what was registered stays and is found
 * again once it is available.
 */
#include "Startup.h"

#include "HostState.h"

#include <QtCore/QHash>
#include <QtCore/QPair>
#include <QtCore/QPointer>

#include <atomic>
#include <mutex>

namespace {

// What the container says for one reload key, as set by HostStub::setReloadAnswer.
struct ReloadAnswer
{
    bool needReload = false;
    QList<QString> plugins;
    QList<QString> reloadPlugins;
};

// The one container of the process. It answers from what the demo or a test
// registered and logs every call, so that the order of the plugin's requests
// can be checked.
class HostPluginContainer : public PluginContainer
{
public:
    // Gives null both for a pair that was never registered and for a plugin object that has since
    // been destroyed. The number is part of the key, so the same clsid under 1 and 2 names two
    // separate entries.
    QObject* GetPlugin(const QString& clsid, int number) override
    {
        // Logged before the container's mutex is taken, so the log's lock is never acquired inside
        // this one.
        HostStub::detail::recordCall(QStringLiteral("Container"), QStringLiteral("GetPlugin"),
                                     {clsid, number});
        std::lock_guard<std::mutex> lock(mutex);
        return plugins.value(qMakePair(clsid, number)).data();
    }

    QList<QString> GetGIDGroupNames() override
    {
        HostStub::detail::recordCall(QStringLiteral("Container"), QStringLiteral("GetGIDGroupNames"));
        std::lock_guard<std::mutex> lock(mutex);
        return gidGroupNames;
    }

    bool NeedReloadPlugins(const QString& key) override
    {
        HostStub::detail::recordCall(QStringLiteral("Container"), QStringLiteral("NeedReloadPlugins"), {key});
        std::lock_guard<std::mutex> lock(mutex);
        // An unknown key yields a default ReloadAnswer, hence false.
        return reloadAnswers.value(key).needReload;
    }

    // Either output may be null and is then skipped. A list that is given is replaced, not
    // appended to, and becomes empty for an unknown key.
    void GetReloadPluginList(const QString& key, QList<QString>* pluginList,
                             QList<QString>* reloadPluginList) override
    {
        HostStub::detail::recordCall(QStringLiteral("Container"), QStringLiteral("GetReloadPluginList"),
                                     {key});
        std::lock_guard<std::mutex> lock(mutex);
        const ReloadAnswer answer = reloadAnswers.value(key);
        if (pluginList)
            *pluginList = answer.plugins;
        if (reloadPluginList)
            *reloadPluginList = answer.reloadPlugins;
    }

    bool unRegisterFormPluginContainer(const QString& name) override
    {
        HostStub::detail::recordCall(QStringLiteral("Container"),
                                     QStringLiteral("unRegisterFormPluginContainer"), {name});
        // Loading, unloading and unregistering are only logged and reported as done. The plugins
        // table does not change, so GetPlugin still finds a plugin after UnloadPlugin.
        return true;
    }

    bool UnloadPlugin(const QString& name) override
    {
        HostStub::detail::recordCall(QStringLiteral("Container"), QStringLiteral("UnloadPlugin"), {name});
        return true;
    }

    bool LoadPlugin(const QString& name) override
    {
        HostStub::detail::recordCall(QStringLiteral("Container"), QStringLiteral("LoadPlugin"), {name});
        return true;
    }

    std::mutex mutex;
    // Holds no ownership: whoever registered a plugin remains responsible for deleting it.
    QHash<QPair<QString, int>, QPointer<QObject>> plugins;
    QList<QString> gidGroupNames;
    QHash<QString, ReloadAnswer> reloadAnswers;
    // Atomic because GetPluginContainer() and setContainerAvailable() use it without the mutex.
    std::atomic<bool> available{true};
};

Q_GLOBAL_STATIC(HostPluginContainer, container)

} // namespace

PluginContainer::~PluginContainer() = default;

PluginContainer* Startup::GetPluginContainer()
{
    HostPluginContainer* c = container();
    // Checked on each request only; a pointer the plugin obtained earlier keeps working after the
    // container is made unavailable.
    return c->available ? c : nullptr;
}

namespace HostStub {

void setContainerAvailable(bool available)
{
    container()->available = available;
}

void registerPlugin(const QString& clsid, int number, QObject* plugin)
{
    HostPluginContainer* c = container();
    std::lock_guard<std::mutex> lock(c->mutex);
    // Registering the same clsid and number again replaces the earlier plugin.
    c->plugins.insert(qMakePair(clsid, number), plugin);
}

void unregisterPlugin(const QString& clsid, int number)
{
    HostPluginContainer* c = container();
    std::lock_guard<std::mutex> lock(c->mutex);
    c->plugins.remove(qMakePair(clsid, number));
}

void setGIDGroupNames(const QList<QString>& names)
{
    HostPluginContainer* c = container();
    std::lock_guard<std::mutex> lock(c->mutex);
    c->gidGroupNames = names;
}

void setReloadAnswer(const QString& key, bool needReload, const QList<QString>& plugins,
                     const QList<QString>& reloadPlugins)
{
    HostPluginContainer* c = container();
    std::lock_guard<std::mutex> lock(c->mutex);
    // Replaces the whole answer for this key, so lists from an earlier call are not merged in.
    c->reloadAnswers.insert(key, ReloadAnswer{needReload, plugins, reloadPlugins});
}

namespace detail {

// Empties the container but keeps the object itself, so pointers the plugin already holds stay
// valid.
void resetContainer()
{
    HostPluginContainer* c = container();
    std::lock_guard<std::mutex> lock(c->mutex);
    c->plugins.clear();
    c->gidGroupNames.clear();
    c->reloadAnswers.clear();
    c->available = true;
}

} // namespace detail
} // namespace HostStub

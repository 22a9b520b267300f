#include "DeviceMgrChooseDevice.h"

#include "DeviceMgrTrace.h"
#include "HostServices.h"
#include "Startup.h"

#include <cstring>

namespace {
const unsigned int NTF_DEVMGR_PLUGINS_RELOAD = 585;
}

ChooseDevice::ChooseDevice() : QObject(nullptr)
{
    std::memset(&m_stDeviceInfo, 0, sizeof m_stDeviceInfo);
}

ChooseDevice::~ChooseDevice() = default;

void ChooseDevice::ReloadPlugins(const QString& key, bool force)
{
    DEVMGR_TRACE("entered");
    PluginContainer* container = Startup::GetPluginContainer();
    if (!container) {
        DEVMGR_TRACE("plugin container is null");
        return;
    }
    const bool needed = container->NeedReloadPlugins(key);
    if (!force && !needed) {
        DEVMGR_TRACE("don't need to reload");
        return;
    }

    m_lstPlugins.clear();
    m_lstReloadPlugins.clear();
    container->GetReloadPluginList(key, &m_lstPlugins, &m_lstReloadPlugins);

    // Receivers read both lists during the broadcast; they stay valid as
    // long as this controller lives.
    BroadCastNotify(NTF_DEVMGR_PLUGINS_RELOAD, reinterpret_cast<quintptr>(&m_lstPlugins),
                    reinterpret_cast<quintptr>(&m_lstReloadPlugins));
    if (m_lstReloadPlugins.isEmpty())
        return;

    // Every plugin leaves the registry before the first one is unloaded.
    for (const QString& name : qAsConst(m_lstReloadPlugins)) {
        DEVMGR_TRACE(" unRegisterFormPluginContainer Plugin: \"%s\"", qPrintable(name));
        container->unRegisterFormPluginContainer(name);
    }
    for (const QString& name : qAsConst(m_lstReloadPlugins)) {
        DEVMGR_TRACE("unloading and loading Plugin: \"%s\"", qPrintable(name));
        container->UnloadPlugin(name);
        container->LoadPlugin(name);
    }
}

void ChooseDevice::BroadCastNotify(unsigned int message, quintptr wParam, quintptr lParam)
{
    DEVMGR_TRACE("called");
    PluginContainer* container = Startup::GetPluginContainer();
    if (!container) {
        DEVMGR_TRACE("Startup::GetPluginContainer() returned null ");
        return;
    }
    QObject* plugin = container->GetPlugin(QStringLiteral(CLSID_NOTIFY), NUM_NOTIFY);
    if (!plugin) {
        DEVMGR_TRACE("GetPlugin (NOTIFY_PLUGIN) returned NULL");
        return;
    }
    INotifyService* notify = qobject_cast<INotifyService*>(plugin);
    if (!notify) {
        DEVMGR_TRACE("Notify object is null");
        return;
    }
    notify->BroadcastNotification(message, wParam, lParam);
}

void ChooseDevice::ShowChooseDlg(QWidget* /*parent*/) {}
void ChooseDevice::PopulateList() {}
void ChooseDevice::ChangeLang() {}
void ChooseDevice::onDeviceChangeOkButtonClicked() {}
void ChooseDevice::onDeviceChangeCancelButtonClicked() {}
void ChooseDevice::onItemDoubleClicked(int, int) {}
void ChooseDevice::onTableItemSelectionChanged() {}
void ChooseDevice::CloseDlg() {}

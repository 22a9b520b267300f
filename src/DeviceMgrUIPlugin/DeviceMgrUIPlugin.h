// The plugin object the host loads: a thin shell that the host sees as a UI
// plugin, a destroy-event sink and a notification sink. Everything that
// matters is forwarded to the device manager service singleton, which the
// host obtains with QueryInterface(IID_DEVICE_MGR).
#ifndef DEVICEMGRUIPLUGIN_H
#define DEVICEMGRUIPLUGIN_H

#include "PluginInterfaces.h"

#include <QtCore/QObject>

class CDeviceMgrService;

class CDeviceMgrUI : public QObject, public IUIPlugin, public INotify
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IUIPlugin_iid FILE "DeviceMgrUIPlugin.json")
    Q_INTERFACES(IBasePlugin IUIPlugin INotify)

public:
    CDeviceMgrUI();
    ~CDeviceMgrUI() override;

    // IBaseInterface
    void Release() override;
    int GetLastError() override;

    // IDestroyEvent
    void OnDestroy() override;
    void UnSDKRegisterEvent() override;

    // IBasePlugin
    bool Init() override;
    int GetPluginType() override;
    QString GetCLSID() override;
    int GetVersion() override;
    QString GetPluginName() override;
    bool IsAllowRelease() override;
    bool QueryInterface(int iid, QObject** ppObj) override;

    // IUIPlugin
    bool ShowWindow(QWidget* parent, QRect& rect) override;
    int DoModal() override;
    void Hide() override;
    void FitSize(QRect& rect) override;
    bool IsReady() override;
    bool ChangeLang(const QString& lang) override;

    // INotify
    int Notify(unsigned int msg, unsigned int wParam, unsigned int lParam) override;

private:
    CDeviceMgrService* m_pDeviceMgrService = nullptr;
};

#endif // DEVICEMGRUIPLUGIN_H

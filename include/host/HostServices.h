// Services of other host plugins, reached through the plugin container by
// CLSID and interface number and cast by interface identifier.
#ifndef HOST_HOSTSERVICES_H
#define HOST_HOSTSERVICES_H

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

class QWidget;

// CLSIDs and interface numbers of the host plugins.
#define CLSID_MAINFRAME "D754AE84-535F-4c18-85F8-F154CFE34DDF"
#define NUM_MAINFRAME 4113
#define CLSID_MINIFRAME "D754AE84-535F-4c18-85F8-F154CFE34FFF"
#define NUM_MINIFRAME 4097
#define CLSID_NOTIFY "C986A689-A5F6-4215-84BD-39BA626F1F57"
#define NUM_NOTIFY 8209
#define CLSID_MAINMENU "FCDC307E-06DC-4dfa-AC83-834D0E306D48"
#define NUM_MAINMENU 4099
#define CLSID_SETTINGUI "66AB8229-39B6-4ef0-859D-8C3F74ACC171"
#define NUM_SETTINGUI 4098
#define CLSID_ERRORHANDLE "FAB7A06E-5770-4ffd-B511-479BAE2B74AC"
#define NUM_ERRORHANDLE_UI 0
#define NUM_ERRORHANDLE 17476
#define CLSID_DIALUP "92804312-432E-401F-96BB-1C20D852815D"
#define NUM_DIALUP 16401

class IMainFrameUIService
{
public:
    virtual ~IMainFrameUIService() {}
    virtual QWidget* GetMainFrameWidget() = 0;
};

class IMiniFrameUIService
{
public:
    virtual ~IMiniFrameUIService() {}
};

// wParam and lParam are wide enough to carry a pointer.
class INotifyService
{
public:
    virtual ~INotifyService() {}
    virtual void SubscribeNotification(const QString& clsid, unsigned int msg) = 0;
    virtual void SendNotification(const QString& clsid, unsigned int msg, quintptr wParam,
                                  quintptr lParam) = 0;
    virtual void BroadcastNotification(unsigned int msg, quintptr wParam, quintptr lParam) = 0;
};

class IMainMenuUI
{
public:
    virtual ~IMainMenuUI() {}
    virtual void UpdatePINMenu() = 0;
    virtual void UpdateRFMenu() = 0;
    virtual void UpdateDeviceMenu(bool enable) = 0;
};

class ISettingUIPlugin
{
public:
    virtual ~ISettingUIPlugin() {}
    virtual QString GetModuleName() = 0;
};

class IErrorHandleUIService
{
public:
    virtual ~IErrorHandleUIService() {}
    // true when the error plugin takes the message and will show it itself.
    virtual bool HandleError(int code, const QString& text) = 0;
};

class IDialupUIService
{
public:
    virtual ~IDialupUIService() {}
    // true while a data connection is up.
    virtual bool IsConnected() = 0;
    // 0 on success.
    virtual int GlobalDisconnect(int reason) = 0;
};

#define IMainFrameUIService_iid "com.kestro.quellantorium.plugin.IMainFrameUIService"
#define IMiniFrameUIService_iid "com.kestro.quellantorium.plugin.IMiniFrameUIService"
#define INotifyService_iid "com.kestro.quellantorium.plugin.INotifyService"
#define IMainMenuUI_iid "com.kestro.quellantorium.plugin.IMainMenuUI"
#define ISettingUIPlugin_iid "com.kestro.quellantorium.plugin.ISettingUIPlugin"
#define IErrorHandleUIService_iid "com.kestro.quellantorium.plugin.IErrorHandleUIService"
#define IDialupUIService_iid "com.kestro.quellantorium.plugin.IDialupUIService"

Q_DECLARE_INTERFACE(IMainFrameUIService, IMainFrameUIService_iid)
Q_DECLARE_INTERFACE(IMiniFrameUIService, IMiniFrameUIService_iid)
Q_DECLARE_INTERFACE(INotifyService, INotifyService_iid)
Q_DECLARE_INTERFACE(IMainMenuUI, IMainMenuUI_iid)
Q_DECLARE_INTERFACE(ISettingUIPlugin, ISettingUIPlugin_iid)
Q_DECLARE_INTERFACE(IErrorHandleUIService, IErrorHandleUIService_iid)
Q_DECLARE_INTERFACE(IDialupUIService, IDialupUIService_iid)

#endif // HOST_HOSTSERVICES_H

// Interfaces through which the host drives a plugin. The virtual operations
// keep their slot order: the host casts between them by interface identifier.
#ifndef HOST_PLUGININTERFACES_H
#define HOST_PLUGININTERFACES_H

#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtCore/QString>

class QWidget;

class IBaseInterface
{
public:
    virtual ~IBaseInterface() {}
    virtual void Release() = 0;
    virtual int GetLastError() = 0;
};

class IDestroyEvent
{
public:
    virtual ~IDestroyEvent() {}
    virtual void OnDestroy() = 0;
    virtual void UnSDKRegisterEvent() = 0;
};

// The two bases are separate subobjects, so an IDestroyEvent pointer may hold a different address
// than the IBasePlugin pointer; convert with C++ casts, never through void*.
class IBasePlugin : public IBaseInterface, public IDestroyEvent
{
public:
    ~IBasePlugin() override {}
    virtual bool Init() = 0;
    virtual int GetPluginType() = 0;
    virtual QString GetCLSID() = 0;
    virtual int GetVersion() = 0;
    virtual QString GetPluginName() = 0;
    virtual bool IsAllowRelease() = 0;
    // The result comes back as a QObject, so the caller still needs qobject_cast to reach the
    // service, as with IID_DEVICE_MGR and IDeviceMgr.
    virtual bool QueryInterface(int iid, QObject** ppObj) = 0;
};

class IUIPlugin : public IBasePlugin
{
public:
    ~IUIPlugin() override {}
    virtual bool ShowWindow(QWidget* parent, QRect& rect) = 0;
    virtual int DoModal() = 0;
    virtual void Hide() = 0;
    virtual void FitSize(QRect& rect) = 0;
    virtual bool IsReady() = 0;
    virtual bool ChangeLang(const QString& lang) = 0;
};

class INotify
{
public:
    virtual ~INotify() {}
    // Both parameters are unsigned int, not quintptr as in INotifyService, so a 64-bit pointer
    // does not fit.
    virtual int Notify(unsigned int msg, unsigned int wParam, unsigned int lParam) = 0;
};

#define IBasePlugin_iid "com.kestro.quellantorium.plugin.IBasePlugin"
#define IUIPlugin_iid "com.kestro.quellantorium.plugin.IUIPlugin"
#define INotify_iid "com.kestro.quellantorium.plugin.INotify"

// Lets qobject_cast find the interface by its identifier string. A plugin class must also name it
// in Q_INTERFACES; listing IUIPlugin alone does not make a cast to IBasePlugin succeed.
Q_DECLARE_INTERFACE(IBasePlugin, IBasePlugin_iid)
Q_DECLARE_INTERFACE(IUIPlugin, IUIPlugin_iid)
Q_DECLARE_INTERFACE(INotify, INotify_iid)

// Interface numbers a plugin answers in QueryInterface.
enum { IID_DEVICE_MGR = 0x1001 };

#endif // HOST_PLUGININTERFACES_H

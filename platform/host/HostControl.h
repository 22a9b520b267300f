// Control side of the host-framework stand-in, for the demo host and the
// tests: chooses the settings file and plugin path, registers host services
// in the plugin container, records what the plugin asks of the host, and
// answers message boxes once they are open. Not part of include/host: the
// plugin never sees it.
//
// Everything here is meant for the GUI thread, except the recorded call log,
// which may be read from any thread, and flushSettings().
#ifndef HOSTSTUB_HOSTCONTROL_H
#define HOSTSTUB_HOSTCONTROL_H

#include "HostExport.h"
#include "HostServices.h"
#include "PluginInterfaces.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtWidgets/QMessageBox>

#include <functional>

class QTranslator;

namespace HostStub {

// One call the plugin made of the host, in the order of all calls.
struct HostCall
{
    QString service;   // "Notify", "MainMenu", "Container", "Dialup", "ErrorHandle", ...
    QString operation; // e.g. "BroadcastNotification", "UpdateRFMenu", "GetPlugin"
    QVariantList args;
};

// One message box shown through CommonUtils::ShowMessage.
struct MessageBoxRecord
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QPointer<QWidget> parent;
    bool hadParent = false;
    QString title;
    QString text;
    QStringList buttons; // translated texts, in order
    QStringList buttonKeys;
    Qt::WindowFlags flags;
    int result = 0;      // what ShowMessage returned; 0 while still open
};

// Forgets every recording, registration and scripted answer, and sets the
// shutdown flag, frame style and mini mode back. Settings file and plugin
// path stay; pending settings are written out.
HOSTFW_EXPORT void reset();

// Settings: an INI file in QSettings' form. Until set, a file in a temporary
// folder of the process is used. A write is in the file when SetSettings
// returns (it outlives the process however that ends), and a writer thread
// forces it to the disk soon after. Reads come from memory; a file changed by
// someone else is read again. A write the file refuses is warned once with
// its reason, kept in memory and written at the next write or flush.
HOSTFW_EXPORT void setSettingsFile(const QString& path);
HOSTFW_EXPORT QString settingsFile();
// On the calling thread (any thread): writes what the files refused before
// and forces every written file to the disk. False when a file still refuses
// its writes; those values stay in memory. reset(), a change of settings file
// and the application's exit flush too.
HOSTFW_EXPORT bool flushSettings();

HOSTFW_EXPORT void setPluginLibraryPath(const QString& path);
HOSTFW_EXPORT void setFrameStyle(int style);
HOSTFW_EXPORT void setMiniMode(bool mini);
HOSTFW_EXPORT void clearShutDownFlag();
HOSTFW_EXPORT int threadCount();
// The worker threads running now that announced themselves with this source
// file name (CommonUtils::ThreadCountInc's first argument).
HOSTFW_EXPORT int threadCount(const QString& file);

// Plugin container. Available by default; false makes
// Startup::GetPluginContainer() return null.
HOSTFW_EXPORT void setContainerAvailable(bool available);
HOSTFW_EXPORT void registerPlugin(const QString& clsid, int number, QObject* plugin);
HOSTFW_EXPORT void unregisterPlugin(const QString& clsid, int number);
HOSTFW_EXPORT void setGIDGroupNames(const QList<QString>& names);
// What the container answers for a reload key.
HOSTFW_EXPORT void setReloadAnswer(const QString& key, bool needReload, const QList<QString>& plugins,
                                   const QList<QString>& reloadPlugins);

// The ordered log of calls into the container and the recording services.
HOSTFW_EXPORT QList<HostCall> calls();
HOSTFW_EXPORT QList<HostCall> calls(const QString& service);
HOSTFW_EXPORT void clearCalls();

// Message boxes. Each queued answer is taken by the next box that opens and
// applied to the real box once it runs its loop: first `whileOpen` is called
// with the open box (events may be delivered from there), then the button
// with that index (0, 1, 2) is clicked; -1 closes the box with its close
// button; -2 leaves it open for the test to handle. Boxes with no queued
// answer stay open, as for a person.
HOSTFW_EXPORT void queueMessageBoxAnswer(int button,
                                         std::function<void(QMessageBox*)> whileOpen = {});
HOSTFW_EXPORT int pendingMessageBoxAnswers();
HOSTFW_EXPORT QList<MessageBoxRecord> messageBoxes();
HOSTFW_EXPORT void clearMessageBoxes();

// Closes a shown top-level widget the way its window's close button does
// (a spontaneous close event), as opposed to QWidget::close().
HOSTFW_EXPORT void closeByUser(QWidget* window);

// Installs the translations of a .qm file beside those installed here
// before; an empty path removes all of them. False when the file cannot be
// loaded.
HOSTFW_EXPORT bool installTranslations(const QString& qmFile);

// Recording host services. Each records its calls in the log above (service
// name in brackets) and can be registered with registerPlugin.

// "MainFrame"
class HOSTFW_EXPORT MainFrameService : public QObject, public IMainFrameUIService
{
    Q_OBJECT
    Q_INTERFACES(IMainFrameUIService)
public:
    explicit MainFrameService(QWidget* frame = nullptr, QObject* parent = nullptr);
    void setFrame(QWidget* frame);
    QWidget* GetMainFrameWidget() override;
private:
    QPointer<QWidget> m_frame;
};

// "MiniFrame"
class HOSTFW_EXPORT MiniFrameService : public QObject, public IMiniFrameUIService
{
    Q_OBJECT
    Q_INTERFACES(IMiniFrameUIService)
public:
    using QObject::QObject;
};

// "Notify": also emits notified() for each send and broadcast.
class HOSTFW_EXPORT NotifyService : public QObject, public INotifyService
{
    Q_OBJECT
    Q_INTERFACES(INotifyService)
public:
    using QObject::QObject;
    void SubscribeNotification(const QString& clsid, unsigned int msg) override;
    void SendNotification(const QString& clsid, unsigned int msg, quintptr wParam,
                          quintptr lParam) override;
    void BroadcastNotification(unsigned int msg, quintptr wParam, quintptr lParam) override;
    // Codes sent or broadcast so far, in order.
    QList<unsigned int> codes() const;
signals:
    void notified(const QString& target, unsigned int msg, quintptr wParam, quintptr lParam);
private:
    QList<unsigned int> m_codes;
};

// "MainMenu": also emits menuUpdated(operation).
class HOSTFW_EXPORT MainMenuService : public QObject, public IMainMenuUI
{
    Q_OBJECT
    Q_INTERFACES(IMainMenuUI)
public:
    using QObject::QObject;
    void UpdatePINMenu() override;
    void UpdateRFMenu() override;
    void UpdateDeviceMenu(bool enable) override;
signals:
    void menuUpdated(const QString& operation);
};

// "SettingUI"
class HOSTFW_EXPORT SettingUIService : public QObject, public ISettingUIPlugin
{
    Q_OBJECT
    Q_INTERFACES(ISettingUIPlugin)
public:
    using QObject::QObject;
    QString GetModuleName() override;
};

// "ErrorHandle": one object that is both the error plugin's IUIPlugin and
// its IErrorHandleUIService. HandleError answers `accept`.
class HOSTFW_EXPORT ErrorHandleService : public QObject, public IUIPlugin, public IErrorHandleUIService
{
    Q_OBJECT
    Q_INTERFACES(IBasePlugin IUIPlugin IErrorHandleUIService)
public:
    explicit ErrorHandleService(bool accept = true, QObject* parent = nullptr);
    bool HandleError(int code, const QString& text) override;

    void Release() override {}
    int GetLastError() override { return 0; }
    void OnDestroy() override {}
    void UnSDKRegisterEvent() override {}
    bool Init() override { return true; }
    int GetPluginType() override { return 1; }
    QString GetCLSID() override { return QStringLiteral(CLSID_ERRORHANDLE); }
    int GetVersion() override { return 0; }
    QString GetPluginName() override { return QStringLiteral("ErrorHandle"); }
    bool IsAllowRelease() override { return false; }
    bool QueryInterface(int, QObject**) override { return false; }
    bool ShowWindow(QWidget* parent, QRect& rect) override;
    int DoModal() override { return 0; }
    void Hide() override {}
    void FitSize(QRect&) override {}
    bool IsReady() override { return true; }
    bool ChangeLang(const QString&) override { return true; }
private:
    bool m_accept;
};

// "Dialup": connected() is what IsConnected answers; GlobalDisconnect
// returns `disconnectResult` and drops the connection on success.
class HOSTFW_EXPORT DialupService : public QObject, public IDialupUIService
{
    Q_OBJECT
    Q_INTERFACES(IDialupUIService)
public:
    using QObject::QObject;
    void setConnected(bool connected);
    void setDisconnectResult(int result);
    bool IsConnected() override;
    int GlobalDisconnect(int reason) override;
private:
    bool m_connected = false;
    int m_result = 0;
};

} // namespace HostStub

#endif // HOSTSTUB_HOSTCONTROL_H

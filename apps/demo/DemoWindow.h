// The demo host's main window: plays the host application for the device
// manager plugin. It registers the host services in the plugin container,
// loads the plugin with QPluginLoader and starts it the way the host does,
// offers every IDeviceMgr operation and a few host notifications as menu
// commands, and logs what the plugin tells the host. A person drives it, or
// DemoTour on a machine without a display.
#ifndef DEMOWINDOW_H
#define DEMOWINDOW_H

#include <QtCore/QLoggingCategory>
#include <QtCore/QPluginLoader>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QMainWindow>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcDemo)

class IDeviceMgr;
class IUIPlugin;
class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTimer;
class SimulatorPanel;

namespace HostStub {
class DialupService;
class ErrorHandleService;
class MainFrameService;
class MainMenuService;
class MiniFrameService;
class NotifyService;
class SettingUIService;
} // namespace HostStub

class DemoWindow : public QMainWindow
{
    Q_OBJECT

public:
    enum class HostState { NotStarted, Running, Failed, Stopped };

    // presetDir: where the simulator panel finds its device presets.
    explicit DemoWindow(const QString& presetDir, QWidget* parent = nullptr);
    ~DemoWindow() override;

    SimulatorPanel* simulatorPanel() const { return m_panel; }
    HostState hostState() const { return m_state; }
    // The plugin library startHost() loads; the build's plugin by default.
    void setPluginFile(const QString& file);
    // Where the host finds the plugin's data (its plugin library path) and
    // the .qm files, and keeps its settings; the build's folders by default.
    void setHostPaths(const QString& pluginRoot, const QString& translationsDir, const QString& stateDir);
    // Runs the host on folders of its own under `root`: a copy of the
    // plugin's data as its plugin library path and a fresh settings folder,
    // so that nothing this run writes reaches the build's or the installed
    // folders, and runs side by side never meet. False, with the reason in
    // failure(), where the copy could not be made.
    bool usePrivateFolders(const QString& root);
    // The language the host starts in ("en", "de", "ar", "zh_CN"...), for
    // this run. Without it the host starts in the language its setting
    // "host"/"language" names, English where it names none; a language
    // change (320) switches to the language the setting names then.
    void setLanguage(const QString& language);
    // The language of the texts the host has installed.
    QString language() const { return m_language; }
    QString pluginRoot() const { return m_pluginRoot; }
    // Why the host could not start the plugin or its service, in one line;
    // empty while nothing failed.
    QString failure() const { return m_failure; }
    // Codes of the notifications the plugin sent or broadcast, in order.
    QList<unsigned int> notificationCodes() const;
    static QString notificationName(unsigned int code);

public slots:
    // Prepares the host side (settings, plugin path, translations, services)
    // and starts the plugin; every failure ends up in the log.
    void startHost();
    // UnSDKRegisterEvent, OnDestroy, unload. Runs once; later calls do nothing.
    void stopHost();
    void appendLog(const QString& source, const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Operation
    {
        const char* name;
        // Either an operation without a result, or one whose result query()
        // gives as text.
        void (IDeviceMgr::*command)();
        std::function<QString(IDeviceMgr*)> query;
    };

    void createMenus();
    void registerServices();
    void unregisterServices();
    void installTranslations(const QString& preferred);
    void prepareSettings();
    void useLogFont();
    void loadPlugin();
    void runOperation(const Operation& operation);
    void sendHostNotification(unsigned int code, const char* name);
    void onPluginNotified(const QString& target, unsigned int msg, quintptr wParam, quintptr lParam);
    void pollSdkEvents();
    void updateStatus();
    void closeLeftoverDialogs();
    IUIPlugin* uiPlugin() const;
    IDeviceMgr* deviceMgr() const;

    QPlainTextEdit* m_log = nullptr;
    SimulatorPanel* m_panel = nullptr;
    QLabel* m_statusLabel = nullptr;
    QMenu* m_deviceMenu = nullptr;
    QList<QAction*> m_deviceActions;
    QList<QAction*> m_hostActions;
    QTimer* m_sdkPoll = nullptr;
    int m_sdkEventsSeen = 0;
    QString m_lastGidGroup;

    HostStub::MainFrameService* m_mainFrame = nullptr;
    HostStub::MiniFrameService* m_miniFrame = nullptr;
    HostStub::NotifyService* m_notify = nullptr;
    HostStub::MainMenuService* m_mainMenu = nullptr;
    HostStub::SettingUIService* m_settingUI = nullptr;
    HostStub::ErrorHandleService* m_errorHandle = nullptr;
    HostStub::DialupService* m_dialup = nullptr;
    bool m_servicesRegistered = false;

    QString m_pluginFile;
    QString m_pluginRoot;
    QString m_translationsDir;
    QString m_startLanguage;
    QString m_language;
    QString m_stateDir;
    QPluginLoader m_loader;
    QPointer<QObject> m_plugin;
    QPointer<QObject> m_service;
    HostState m_state = HostState::NotStarted;
    QString m_failure;
    bool m_quitConnected = false;
};

#endif // DEMOWINDOW_H

#include "DemoWindow.h"

#include "SimulatorPanel.h"

#include "CommonUtils.h"
#include "HostControl.h"
#include "HostServices.h"
#include "IDeviceMgr.h"
#include "PluginInterfaces.h"
#include "SdkControl.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QStatusBar>

#include <iterator>

Q_LOGGING_CATEGORY(lcDemo, "devicemgr.demo", QtInfoMsg)

namespace {

struct CodeName
{
    int code;
    const char* name;
};

const CodeName kPluginNotifications[] = {
    {576, "NTF_DEVMGR_RF_OFF"},         {577, "NTF_DEVMGR_RF_ON"},
    {578, "NTF_DEVMGR_SIM_READY"},      {579, "NTF_DEVMGR_SIM_NOT_READY"},
    {580, "NTF_DEVMGR_RF_SWITCH_OFF"},  {581, "NTF_DEVMGR_INIT_SUCCESS"},
    {582, "NTF_DEVMGR_DEVICE_INVALID"}, {583, "NTF_DEVMGR_CHANGE_BEGIN"},
    {584, "NTF_DEVMGR_CHANGE_END"},     {585, "NTF_DEVMGR_PLUGINS_RELOAD"},
    {854, "NTF_DEVMGR_POWER_STATE"},    {4101, "NTF_DEVMGR_SYSMODE_CHANGE"},
    {4102, "NTF_DEVMGR_DEVICE_ACTIVE"},
};

const CodeName kSdkEvents[] = {
    {ORVA_EVENT_DEV_INIT_START, "DEV_INIT_START"},
    {ORVA_EVENT_DEV_SIM_INVALID, "DEV_SIM_INVALID"},
    {ORVA_EVENT_DEV_UIM_INVALID, "DEV_UIM_INVALID"},
    {ORVA_EVENT_DEV_INIT_SUCCESS, "DEV_INIT_SUCCESS"},
    {ORVA_EVENT_DEV_DEVICE_CHECK_PIN, "DEV_DEVICE_CHECK_PIN"},
    {ORVA_EVENT_DEV_DEVICE_NO_PIN, "DEV_DEVICE_NO_PIN"},
    {ORVA_EVENT_DEV_DEVICE_CARDLOCK, "DEV_DEVICE_CARDLOCK"},
    {ORVA_EVENT_DEV_DEVICE_INIT_FINISH, "DEV_DEVICE_INIT_FINISH"},
    {ORVA_EVENT_DEV_DEVICE_INVALID, "DEV_DEVICE_INVALID"},
    {ORVA_EVENT_DEV_FP_LOCK, "DEV_FP_LOCK"},
    {ORVA_EVENT_DEV_LIST_UPDATE, "DEV_LIST_UPDATE"},
    {ORVA_EVENT_DEV_CHANGE_BEGIN, "DEV_CHANGE_BEGIN"},
    {ORVA_EVENT_DEV_CHANGE_END, "DEV_CHANGE_END"},
    {ORVA_EVENT_DEV_REJECT, "DEV_REJECT"},
    {ORVA_EVENT_DEV_SWITCH, "DEV_SWITCH"},
    {ORVA_EVENT_DEV_DETECTED, "DEV_DETECTED"},
    {ORVA_EVENT_DEV_ACTIVE, "DEV_ACTIVE"},
    {ORVA_EVENT_DEV_RF_SWITCH, "DEV_RF_SWITCH"},
    {ORVA_EVENT_DEV_POWER_MGR, "DEV_POWER_MGR"},
    {ORVA_EVENT_DEV_OTA_STATE, "DEV_OTA_STATE"},
    {ORVA_EVENT_DEV_OTA_CALL_END, "DEV_OTA_CALL_END"},
    {ORVA_EVENT_DEV_SIM_STATE_CHANGE, "DEV_SIM_STATE_CHANGE"},
    {ORVA_EVENT_DEV_FP_VERIFY_IND, "DEV_FP_VERIFY_IND"},
    {ORVA_EVENT_DEV_SYSMODE_CHANGE, "DEV_SYSMODE_CHANGE"},
};

// Scans the table from the front and returns the first match: 585 in the plugin table gives
// "NTF_DEVMGR_PLUGINS_RELOAD", while 600 runs to the end and gives "unknown". The result is not
// null with these tables, so callers pass it straight to QString::fromLatin1().
const char* nameOf(const CodeName* begin, const CodeName* end, int code)
{
    for (const CodeName* entry = begin; entry != end; ++entry) {
        if (entry->code == code)
            return entry->name;
    }
    return "unknown";
}

const char* pluginNotificationName(unsigned int code)
{
    return nameOf(std::begin(kPluginNotifications), std::end(kPluginNotifications), int(code));
}

const char* sdkEventName(int code)
{
    return nameOf(std::begin(kSdkEvents), std::end(kSdkEvents), code);
}

const char* channelName(OrvaSim::Channel channel)
{
    switch (channel) {
    case OrvaSim::Channel::DevInit:
        return "init";
    case OrvaSim::Channel::DevMgr:
        return "devmgr";
    case OrvaSim::Channel::MultiDevice:
        return "multi-device";
    case OrvaSim::Channel::Call:
        return "call";
    }
    return "?";
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString quotedList(const QList<QString>& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

// Nothing of the plugin is touched before startHost(), so setPluginFile() and setHostPaths() can
// still replace the defaults taken from the build's definitions. The log widget comes first
// because useLogFont() may already write to it, and the panel and status label must exist before
// updateStatus() reads them.
DemoWindow::DemoWindow(const QString& presetDir, QWidget* parent)
    : QMainWindow(parent), m_pluginFile(QStringLiteral(DEVMGR_PLUGIN_FILE)),
      m_pluginRoot(QStringLiteral(DEVMGR_PLUGIN_ROOT)),
      m_translationsDir(QStringLiteral(DEVMGR_TRANSLATIONS_DIR)),
      m_stateDir(QStringLiteral(DEVMGR_BUILD_DIR "/demo"))
{
    setObjectName(QStringLiteral("DemoHost_MainWindow"));
    setWindowTitle(QStringLiteral("Device manager demo host"));
    resize(1180, 860);

    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("DemoHost_Log"));
    m_log->setReadOnly(true);
    m_log->setMaximumBlockCount(5000);
    m_log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setCentralWidget(m_log);

    m_panel = new SimulatorPanel(presetDir, this);
    auto* dock = new QDockWidget(m_panel->showsBackendDevices() ? QStringLiteral("SDK devices")
                                                                : QStringLiteral("Device simulator"),
                                 this);
    dock->setObjectName(QStringLiteral("DemoHost_SimulatorDock"));
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    // The panel is taller than a laptop's screen: it scrolls in its dock
    // rather than squeezing its rows into each other or making the window
    // taller than asked for. Not a stop of the keyboard's Tab chain.
    auto* scroll = new QScrollArea(dock);
    scroll->setObjectName(QStringLiteral("DemoHost_SimulatorScroll"));
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_panel);
    // With the horizontal scroll bar off, anything wider than the viewport would be cut away. The
    // minimum therefore counts the panel and the vertical bar together: a panel needing 400 pixels
    // and a bar of 15 make 415.
    scroll->setMinimumWidth(m_panel->minimumSizeHint().width() +
                            scroll->verticalScrollBar()->sizeHint().width());
    dock->setWidget(scroll);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    resizeDocks({dock}, {430}, Qt::Horizontal);
    connect(m_panel, &SimulatorPanel::logged, this,
            [this](const QString& text) { appendLog(QStringLiteral("sim"), text); });

    m_statusLabel = new QLabel(this);
    statusBar()->addWidget(m_statusLabel, 1);

    m_mainFrame = new HostStub::MainFrameService(this, this);
    m_miniFrame = new HostStub::MiniFrameService(this);
    m_notify = new HostStub::NotifyService(this);
    m_mainMenu = new HostStub::MainMenuService(this);
    m_settingUI = new HostStub::SettingUIService(this);
    // The plugin shows its own invalid-SIM box rather than handing it over.
    m_errorHandle = new HostStub::ErrorHandleService(false, this);
    m_dialup = new HostStub::DialupService(this);

    // Direct, so that the lists behind 585 are read while the broadcast
    // still holds them.
    connect(
        m_notify, &HostStub::NotifyService::notified, this,
        [this](const QString& target, unsigned int msg, quintptr wParam, quintptr lParam) {
            // A direct connection runs this in the thread that sends the notification, which need
            // not be the window's, so onPluginNotified() checks the thread before it touches a
            // widget.
            onPluginNotified(target, msg, wParam, lParam);
        },
        Qt::DirectConnection);
    connect(m_mainMenu, &HostStub::MainMenuService::menuUpdated, this, [this](const QString& operation) {
        // Reading the SDK record first puts the events that led to this menu update above its
        // line, instead of below it at the next timer tick.
        pollSdkEvents();
        appendLog(QStringLiteral("menu"), operation);
    });

    createMenus();
    useLogFont();

    m_sdkPoll = new QTimer(this);
    m_sdkPoll->setInterval(100);
    connect(m_sdkPoll, &QTimer::timeout, this, [this] {
        pollSdkEvents();
        updateStatus();
    });
    m_sdkPoll->start();
    updateStatus();
}

// Does its work in the body, while the log, panel and status label still exist: as children of the
// window they go only later, in the base class destructor, and stopHost() writes to them. The
// services stay registered until the plugin is down. After a normal quit stopHost() has already
// run and returns at once.
DemoWindow::~DemoWindow()
{
    stopHost();
    unregisterServices();
    // The translators are the host's, held until it removes them.
    HostStub::installTranslations(QString());
}

void DemoWindow::useLogFont()
{
    // Columns of the log line up only in a fixed-width font, and the
    // offscreen platform's idea of the system's fixed font is a proportional
    // one; the build machines have DejaVu Sans Mono (fonts-dejavu-core).
    const QString family = QStringLiteral("DejaVu Sans Mono");
    QFont font;
    if (QFontDatabase().families().contains(family)) {
        font = QFont(family);
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        appendLog(QStringLiteral("host"),
                  QStringLiteral("no %1 font (package fonts-dejavu-core): the log uses %2")
                      .arg(family, font.family()));
    }
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(9);
    m_log->setFont(font);
}

QList<unsigned int> DemoWindow::notificationCodes() const
{
    return m_notify->codes();
}

QString DemoWindow::notificationName(unsigned int code)
{
    return QString::fromLatin1(pluginNotificationName(code));
}

// Each operation is either a command, a member function of IDeviceMgr called for its effect, or a
// query, whose returned text is logged. The plugin actions start disabled and are kept in
// m_deviceActions or m_hostActions, which loadPlugin() and stopHost() switch on and off.
void DemoWindow::createMenus()
{
    m_deviceMenu = menuBar()->addMenu(QStringLiteral("&Device manager"));
    m_deviceMenu->setObjectName(QStringLiteral("DemoHost_DeviceMenu"));

    // In the order of the interface.
    const QList<Operation> operations = {
        {"VerifyPIN", &IDeviceMgr::VerifyPIN, {}},
        {"EnablePIN", &IDeviceMgr::EnablePIN, {}},
        {"DisablePIN", &IDeviceMgr::DisablePIN, {}},
        {"UnlockPIN", &IDeviceMgr::UnlockPIN, {}},
        {"ModifyPIN", &IDeviceMgr::ModifyPIN, {}},
        {"EnableRF", nullptr, [](IDeviceMgr* d) { return QString::number(d->EnableRF()); }},
        {"DisableRF", &IDeviceMgr::DisableRF, {}},
        {"SetOffline", &IDeviceMgr::SetOffline, {}},
        {"DetatchGPRS", &IDeviceMgr::DetatchGPRS, {}},
        {"ShowChooseDevice", &IDeviceMgr::ShowChooseDevice, {}},
        {"IsDeviceAvialable", nullptr, [](IDeviceMgr* d) { return boolText(d->IsDeviceAvialable()); }},
        {"IsValidSim", nullptr, [](IDeviceMgr* d) { return boolText(d->IsValidSim()); }},
        {"ActivateDevice", &IDeviceMgr::ActivateDevice, {}},
        {"StartDetectDevice", &IDeviceMgr::StartDetectDevice, {}},
        {"GetLastUsedDeviceName", nullptr,
         [](IDeviceMgr* d) { return QStringLiteral("\"%1\"").arg(d->GetLastUsedDeviceName()); }},
        {"IsGIDMatched", nullptr,
         [this](IDeviceMgr*) {
             // The dialog runs its own event loop, so other events are handled before it returns.
             // That is why the lambda ignores the pointer it is given.
             bool ok = false;
             const QString group = QInputDialog::getText(this, QStringLiteral("IsGIDMatched"),
                                                         QStringLiteral("SIM group name:"), QLineEdit::Normal,
                                                         m_lastGidGroup, &ok);
             if (!ok)
                 return QStringLiteral("not called");
             m_lastGidGroup = group;
             // The service may have gone while the question was open.
             IDeviceMgr* service = deviceMgr();
             if (!service)
                 return QStringLiteral("not called: the service is gone");
             return QStringLiteral("for \"%1\": %2").arg(group, boolText(service->IsGIDMatched(group)));
         }},
        {"checkPINWithWin7", &IDeviceMgr::checkPINWithWin7, {}},
    };
    for (const Operation& operation : operations) {
        QAction* action = m_deviceMenu->addAction(QString::fromLatin1(operation.name));
        action->setObjectName(QStringLiteral("DemoHost_") + QString::fromLatin1(operation.name));
        action->setEnabled(false);
        // The operation is captured by value because the list it comes from ends with this method,
        // while the action can fire at any later time.
        connect(action, &QAction::triggered, this, [this, operation] { runOperation(operation); });
        m_deviceActions << action;
    }

    QMenu* host = menuBar()->addMenu(QStringLiteral("&Host"));
    host->setObjectName(QStringLiteral("DemoHost_HostMenu"));
    const struct
    {
        const char* objectName;
        const char* text;
        unsigned int code;
        const char* codeName;
    } notifications[] = {
        {"DemoHost_LanguageChanged", "Language changed (320)", 320, "NTF_LANGUAGE_CHANGED"},
        {"DemoHost_CallStarted", "Call started (784)", 784, "NTF_CALL_STARTED"},
        {"DemoHost_CallEnded", "Call ended (787)", 787, "NTF_CALL_ENDED"},
    };
    for (const auto& n : notifications) {
        QAction* action = host->addAction(QString::fromLatin1(n.text));
        action->setObjectName(QString::fromLatin1(n.objectName));
        action->setEnabled(false);
        const unsigned int code = n.code;
        const char* codeName = n.codeName;
        connect(action, &QAction::triggered, this, [this, code, codeName] {
            // A language change reaches the plugin after the host has put
            // the new texts in place, those of the language its settings
            // name now.
            if (code == 320) {
                // The empty argument makes the settings' language the first choice. The call
                // updates m_language to what was really picked, which can be English, and
                // ChangeLang() gets that before Notify(320) goes out.
                installTranslations(QString());
                if (IUIPlugin* ui = uiPlugin())
                    ui->ChangeLang(m_language);
            }
            sendHostNotification(code, codeName);
        });
        m_hostActions << action;
    }
    host->addSeparator();
    QAction* connected = host->addAction(QStringLiteral("Data connection up"));
    connected->setObjectName(QStringLiteral("DemoHost_DataConnection"));
    connected->setCheckable(true);
    connect(connected, &QAction::toggled, this, [this](bool on) {
        m_dialup->setConnected(on);
        appendLog(QStringLiteral("host"),
                  on ? QStringLiteral("data connection up") : QStringLiteral("data connection down"));
    });
    host->addSeparator();
    QAction* quit = host->addAction(QStringLiteral("&Quit"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);
}

// Has an effect only before startHost(), because loadPlugin() reads the path once.
void DemoWindow::setPluginFile(const QString& file)
{
    m_pluginFile = file;
}

// Belongs before startHost(), which hands the plugin root and the state directory on to the host
// stub and the simulator. Only the translations directory is read again later, at each language
// change.
void DemoWindow::setHostPaths(const QString& pluginRoot, const QString& translationsDir,
                              const QString& stateDir)
{
    m_pluginRoot = pluginRoot;
    m_translationsDir = translationsDir;
    m_stateDir = stateDir;
}

bool DemoWindow::usePrivateFolders(const QString& root)
{
    const QString data = QStringLiteral("/plugins/DeviceMgrUIPlugin");
    const QDir from(m_pluginRoot + data);
    const QString to = root + data;
    if (!QDir().mkpath(to)) {
        m_failure = QStringLiteral("cannot make %1").arg(to);
        return false;
    }
    for (const QFileInfo& file : from.entryInfoList(QDir::Files)) {
        if (!QFile::copy(file.filePath(), to + QLatin1Char('/') + file.fileName())) {
            m_failure = QStringLiteral("cannot copy %1 to %2").arg(file.filePath(), to);
            return false;
        }
        // Installed data may be read-only; the copy is this run's to change.
        QFile::setPermissions(to + QLatin1Char('/') + file.fileName(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    appendLog(QStringLiteral("host"), QStringLiteral("plugin data of %1 copied to %2").arg(m_pluginRoot, root));
    m_pluginRoot = root;
    m_stateDir = root + QStringLiteral("/state");
    return true;
}

void DemoWindow::setLanguage(const QString& language)
{
    m_startLanguage = language;
}

// Runs its body once: loadPlugin() leaves the state at Running or Failed, so a failed or stopped
// host is not started again. The settings file must be named before prepareSettings() and
// installTranslations() read it, and the services registered before the plugin's Init() can ask
// for them.
void DemoWindow::startHost()
{
    if (m_state != HostState::NotStarted)
        return;

    // mkpath() creates missing parents as well, so this one call also makes the state directory
    // that holds host-settings.ini.
    QDir().mkpath(m_stateDir + QStringLiteral("/userdata"));
    HostStub::setSettingsFile(m_stateDir + QStringLiteral("/host-settings.ini"));
    HostStub::setPluginLibraryPath(m_pluginRoot);
    OrvaSim::setUserDataDirectory(m_stateDir + QStringLiteral("/userdata/"));
    appendLog(QStringLiteral("host"), QStringLiteral("settings in %1").arg(HostStub::settingsFile()));
    appendLog(QStringLiteral("host"), QStringLiteral("plugin library path %1").arg(m_pluginRoot));

    prepareSettings();
    installTranslations(m_startLanguage);
    registerServices();
    loadPlugin();

    // Connected after the plugin started, so that the plugin hears the quit
    // before the host takes it down, as in the host application.
    if (!m_quitConnected) {
        connect(qApp, &QCoreApplication::aboutToQuit, this, &DemoWindow::stopHost);
        m_quitConnected = true;
    }
}

void DemoWindow::prepareSettings()
{
    // The menu's SetOffline and DetatchGPRS do something only where the
    // product's customisation allows them, and a card locked to a network
    // gets its unlock dialog only where the product supports the unlock
    // (support/type 0; unset ends the application); a value a person wrote
    // into the file stays.
    const struct
    {
        const char* group;
        const char* key;
        const char* value;
    } defaults[] = {
        {"customize", "imsi_detach", "yes"},
        {"customize", "gprs_detach", "yes"},
        {"customize", "simtype", "SIM/USIM"},
        {"customize", "uimtype", "UIM"},
        {"support", "type", "0"},
    };
    for (const auto& d : defaults) {
        const QString group = QString::fromLatin1(d.group);
        const QString key = QString::fromLatin1(d.key);
        // A key that is present but empty counts as unset and gets the default as well. On the
        // next start the stored value is found, and nothing is written or logged for it.
        if (!CommonUtils::GetSettings(group, key).isEmpty())
            continue;
        CommonUtils::SetSettings(group, key, QString::fromLatin1(d.value));
        appendLog(QStringLiteral("host"),
                  QStringLiteral("setting %1/%2 = \"%3\"").arg(group, key, QString::fromLatin1(d.value)));
    }
}

// Removes the installed translators first, then settles on one language and adds its catalogues,
// so texts of two languages do not mix. Leaves the chosen language in m_language, where the Host
// menu's language change picks it up.
void DemoWindow::installTranslations(const QString& preferred)
{
    HostStub::installTranslations(QString());
    // One language at a time, each .qm file named <catalogue>_<language>:
    // the one asked for, else the one the host's settings name, else the
    // one in use, else English.
    const QString english = QStringLiteral("en");
    QString language = preferred.trimmed();
    if (language.isEmpty())
        language = CommonUtils::GetSettings(QStringLiteral("host"), QStringLiteral("language")).trimmed();
    if (language.isEmpty())
        language = m_language;
    // Two or three letters, optionally an underscore and two to four more: "de", "pt_BR" and
    // "zh_Hans" pass, "pt-BR" and "english" do not. An empty string fails too, which is how a call
    // that found no language anywhere ends up at English.
    static const QRegularExpression code(QStringLiteral("^[A-Za-z]{2,3}(_[A-Za-z]{2,4})?$"));
    if (!code.match(language).hasMatch())
        language = english;
    const QDir dir(m_translationsDir);
    const auto filesOf = [&dir](const QString& lang) {
        QFileInfoList found;
        for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.qm")}, QDir::Files, QDir::Name)) {
            // Takes all that follows the first underscore: "Menu_pt_BR.qm" has the base name
            // "Menu_pt_BR" and the language "pt_BR". A catalogue name must therefore have no
            // underscore of its own. The comparison minds case, so "DE" does not find a "_de"
            // file.
            if (file.completeBaseName().section(QLatin1Char('_'), 1) == lang)
                found << file;
        }
        return found;
    };
    QFileInfoList files = filesOf(language);
    if (files.isEmpty() && language != english) {
        appendLog(QStringLiteral("host"), QStringLiteral("no translations for \"%1\" in %2: English instead")
                                              .arg(language, dir.absolutePath()));
        language = english;
        files = filesOf(language);
    }
    // Set before the early return below, so m_language names the settled language even when there
    // is no file for it, and a later call can fall back to it.
    m_language = language;
    if (files.isEmpty()) {
        appendLog(QStringLiteral("host"),
                  QStringLiteral("no translations in %1: texts stay as their keys").arg(dir.absolutePath()));
        return;
    }
    for (const QFileInfo& file : files) {
        const bool ok = HostStub::installTranslations(file.absoluteFilePath());
        appendLog(QStringLiteral("host"),
                  ok ? QStringLiteral("translations installed from %1").arg(file.fileName())
                     : QStringLiteral("translations in %1 could not be loaded").arg(file.fileName()));
    }
}

void DemoWindow::registerServices()
{
    HostStub::registerPlugin(QStringLiteral(CLSID_MAINFRAME), NUM_MAINFRAME, m_mainFrame);
    HostStub::registerPlugin(QStringLiteral(CLSID_MINIFRAME), NUM_MINIFRAME, m_miniFrame);
    HostStub::registerPlugin(QStringLiteral(CLSID_NOTIFY), NUM_NOTIFY, m_notify);
    HostStub::registerPlugin(QStringLiteral(CLSID_MAINMENU), NUM_MAINMENU, m_mainMenu);
    HostStub::registerPlugin(QStringLiteral(CLSID_SETTINGUI), NUM_SETTINGUI, m_settingUI);
    // One object answers both the error plugin's UI and its service.
    HostStub::registerPlugin(QStringLiteral(CLSID_ERRORHANDLE), NUM_ERRORHANDLE_UI, m_errorHandle);
    HostStub::registerPlugin(QStringLiteral(CLSID_ERRORHANDLE), NUM_ERRORHANDLE, m_errorHandle);
    HostStub::registerPlugin(QStringLiteral(CLSID_DIALUP), NUM_DIALUP, m_dialup);
    m_servicesRegistered = true;
    appendLog(QStringLiteral("host"),
              QStringLiteral("host services registered: main frame, mini frame, "
                             "notify, main menu, settings UI, error handling, dial-up"));
}

// Must mirror registerServices(): an entry added there needs its pair here, or the registration
// would outlast this window. The flag makes the call do nothing when startHost() never ran or the
// services are already out.
void DemoWindow::unregisterServices()
{
    if (!m_servicesRegistered)
        return;
    HostStub::unregisterPlugin(QStringLiteral(CLSID_MAINFRAME), NUM_MAINFRAME);
    HostStub::unregisterPlugin(QStringLiteral(CLSID_MINIFRAME), NUM_MINIFRAME);
    HostStub::unregisterPlugin(QStringLiteral(CLSID_NOTIFY), NUM_NOTIFY);
    HostStub::unregisterPlugin(QStringLiteral(CLSID_MAINMENU), NUM_MAINMENU);
    HostStub::unregisterPlugin(QStringLiteral(CLSID_SETTINGUI), NUM_SETTINGUI);
    HostStub::unregisterPlugin(QStringLiteral(CLSID_ERRORHANDLE), NUM_ERRORHANDLE_UI);
    HostStub::unregisterPlugin(QStringLiteral(CLSID_ERRORHANDLE), NUM_ERRORHANDLE);
    HostStub::unregisterPlugin(QStringLiteral(CLSID_DIALUP), NUM_DIALUP);
    m_servicesRegistered = false;
}

// Fails in two grades. No library or no IUIPlugin ends in Failed, with the actions still disabled.
// A plugin without a usable IDeviceMgr still reaches Running: m_failure says why, the device
// actions stay off, and the Host menu works. A false return from Init() or ShowWindow() is only
// logged.
void DemoWindow::loadPlugin()
{
    const QString host = QStringLiteral("host");
    m_loader.setFileName(m_pluginFile);
    appendLog(host, QStringLiteral("loading %1").arg(m_pluginFile));
    // instance() loads the library if needed and creates the root object, which belongs to the
    // loader and is destroyed by unload(); the host must not delete it.
    QObject* root = m_loader.instance();
    if (!root) {
        m_state = HostState::Failed;
        m_failure =
            QStringLiteral("the plugin %1 could not be loaded: %2").arg(m_pluginFile, m_loader.errorString());
        appendLog(host, m_failure);
        updateStatus();
        return;
    }
    // Stored before the interface check, so m_plugin may hold an object that is no IUIPlugin.
    // uiPlugin() then returns null, and stopHost() skips the plugin's own shutdown calls and goes
    // on to unloading.
    m_plugin = root;
    IUIPlugin* ui = qobject_cast<IUIPlugin*>(root);
    if (!ui) {
        m_state = HostState::Failed;
        m_failure = QStringLiteral("the plugin object (%1) of %2 is not a UI plugin")
                        .arg(QString::fromLatin1(root->metaObject()->className()), m_pluginFile);
        appendLog(host, m_failure);
        updateStatus();
        return;
    }
    appendLog(host, QStringLiteral("plugin \"%1\" loaded").arg(ui->GetPluginName()));

    if (!ui->Init())
        appendLog(host, QStringLiteral("Init() returned false"));

    QObject* service = nullptr;
    if (!ui->QueryInterface(IID_DEVICE_MGR, &service) || !service) {
        m_failure = QStringLiteral("QueryInterface(IID_DEVICE_MGR) gave no service");
        appendLog(host, m_failure);
    } else if (!qobject_cast<IDeviceMgr*>(service)) {
        m_failure = QStringLiteral("the service object (%1) is not an IDeviceMgr")
                        .arg(QString::fromLatin1(service->metaObject()->className()));
        appendLog(host, m_failure);
    } else {
        m_service = service;
    }

    QRect rect = centralWidget()->geometry();
    if (!ui->ShowWindow(this, rect))
        appendLog(host, QStringLiteral("ShowWindow() returned false"));

    m_state = HostState::Running;
    for (QAction* action : qAsConst(m_deviceActions))
        action->setEnabled(!m_service.isNull());
    for (QAction* action : qAsConst(m_hostActions))
        action->setEnabled(true);
    updateStatus();

    sendHostNotification(258, "NTF_FRAME_SHOWN");
}

// Called from aboutToQuit and again from the destructor; the state check lets only the first call
// through. Failed is let in because the library may be loaded even though its object was not a UI
// plugin. The order matters: menus off, plugin told, its leftover objects deleted, and only then
// its code unloaded, as their destructors may lie in that code.
void DemoWindow::stopHost()
{
    if (m_state != HostState::Running && m_state != HostState::Failed)
        return;
    const QString host = QStringLiteral("host");
    for (QAction* action : qAsConst(m_deviceActions))
        action->setEnabled(false);
    for (QAction* action : qAsConst(m_hostActions))
        action->setEnabled(false);

    if (IUIPlugin* ui = uiPlugin()) {
        appendLog(host, QStringLiteral("UnSDKRegisterEvent()"));
        ui->UnSDKRegisterEvent();
        appendLog(host, QStringLiteral("OnDestroy()"));
        ui->OnDestroy();
    }
    m_service.clear();
    // Objects the plugin released with deleteLater() must go while its code
    // is still loaded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Comes after the deferred deletions, so a dialog the plugin has already released is gone and
    // not counted as left over.
    closeLeftoverDialogs();

    if (m_loader.isLoaded()) {
        // unload() also destroys the root object. It returns false while another QPluginLoader
        // still uses the library, and the code then stays in memory; the host counts as stopped
        // either way.
        if (m_loader.unload())
            appendLog(host, QStringLiteral("plugin unloaded"));
        else
            appendLog(host,
                      QStringLiteral("the plugin could not be unloaded: %1").arg(m_loader.errorString()));
    }
    m_plugin.clear();
    m_state = HostState::Stopped;
    appendLog(host,
              QStringLiteral("host stopped; worker threads still counted: %1").arg(HostStub::threadCount()));
    updateStatus();
}

void DemoWindow::closeLeftoverDialogs()
{
    // A dialog the plugin left behind would outlive the plugin's code.
    int closed = 0;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (!dialog)
            continue;
        delete dialog;
        ++closed;
    }
    if (closed > 0)
        appendLog(QStringLiteral("host"),
                  QStringLiteral("%1 dialog(s) were still there after OnDestroy()").arg(closed));
}

void DemoWindow::closeEvent(QCloseEvent* event)
{
    // quit() is called outright because Qt ends the application by itself only when the last
    // visible window closes, and a plugin window still open would keep it running.
    event->accept();
    // The host goes down from aboutToQuit, after the plugin has heard it.
    QCoreApplication::quit();
}

IUIPlugin* DemoWindow::uiPlugin() const
{
    return m_plugin ? qobject_cast<IUIPlugin*>(m_plugin.data()) : nullptr;
}

IDeviceMgr* DemoWindow::deviceMgr() const
{
    return m_service ? qobject_cast<IDeviceMgr*>(m_service.data()) : nullptr;
}

void DemoWindow::runOperation(const Operation& operation)
{
    const QString name = QString::fromLatin1(operation.name);
    IDeviceMgr* service = deviceMgr();
    if (!service) {
        appendLog(QStringLiteral("host"), QStringLiteral("%1: no device manager service").arg(name));
        return;
    }
    // Logged before the call, so the notifications and SDK events it sets off appear below this
    // line.
    appendLog(QStringLiteral("host"), QStringLiteral("%1()").arg(name));
    if (operation.command) {
        (service->*operation.command)();
        return;
    }
    // A null command means the query is set: the table in createMenus() fills exactly one of the
    // two, and a new entry must do the same.
    const QString result = operation.query(service);
    appendLog(QStringLiteral("host"), QStringLiteral("%1() returned %2").arg(name, result));
}

// INotify is looked up apart from IUIPlugin, so a plugin may lack it and still run; then nothing
// is sent and the log says so. The menu's "Call started" gives the line "Notify(784
// NTF_CALL_STARTED)".
void DemoWindow::sendHostNotification(unsigned int code, const char* name)
{
    auto* sink = m_plugin ? qobject_cast<INotify*>(m_plugin.data()) : nullptr;
    if (!sink) {
        appendLog(QStringLiteral("host"),
                  QStringLiteral("Notify(%1): the plugin takes no notifications").arg(code));
        return;
    }
    appendLog(QStringLiteral("host"),
              QStringLiteral("Notify(%1 %2)").arg(code).arg(QString::fromLatin1(name)));
    const int result = sink->Notify(code, 0, 0);
    if (result != 0)
        appendLog(QStringLiteral("host"), QStringLiteral("Notify(%1) returned %2").arg(code).arg(result));
}

// Runs in the sender's thread and builds the whole text there; only the finished string crosses to
// the window's thread. For 854 with wParam 2 and no target it reads "854 NTF_DEVMGR_POWER_STATE
// status 2".
void DemoWindow::onPluginNotified(const QString& target, unsigned int msg, quintptr wParam, quintptr lParam)
{
    QString text = QStringLiteral("%1 %2").arg(msg).arg(QString::fromLatin1(pluginNotificationName(msg)));
    if (target == QLatin1String(CLSID_MINIFRAME))
        text += QStringLiteral(" (to the mini frame)");
    else if (!target.isEmpty())
        text += QStringLiteral(" (to %1)").arg(target);
    // What the two parameters hold depends on the message, and only 585 has them read as pointers.
    // A 585 from another thread skips that branch and ends in the last one, where the two values
    // are printed as numbers.
    if (msg == 854) {
        text += QStringLiteral(" status %1").arg(wParam);
    } else if (msg == 585 && QThread::currentThread() == thread()) {
        // The plugin passes its own lists, valid during the broadcast.
        const auto* plugins = reinterpret_cast<const QList<QString>*>(wParam);
        const auto* reload = reinterpret_cast<const QList<QString>*>(lParam);
        if (plugins)
            text += QStringLiteral(" plugins %1").arg(quotedList(*plugins));
        if (reload)
            text += QStringLiteral(" to reload %1").arg(quotedList(*reload));
    } else if (wParam || lParam) {
        text += QStringLiteral(" (%1, %2)").arg(wParam).arg(lParam);
    }

    // Widgets may be used only in the window's own thread. From elsewhere the line is queued, so
    // its time is that of the appending, and SDK events are not polled for it but come with the
    // next poll.
    if (QThread::currentThread() == thread()) {
        // The events that led here go first.
        pollSdkEvents();
        appendLog(QStringLiteral("plugin"), text);
    } else
        QMetaObject::invokeMethod(
            this, [this, text] { appendLog(QStringLiteral("plugin"), text); }, Qt::QueuedConnection);
}

// Logs what the record has gained since the last call. With m_sdkEventsSeen at 3 and five events
// recorded, entries 3 and 4 are logged and the mark moves to 5. A second call then finds nothing,
// so the timer and the other callers do not repeat lines. If the record next shows one entry, the
// mark goes back to 0 and that entry is logged.
void DemoWindow::pollSdkEvents()
{
    const QList<QPair<OrvaSim::Channel, int>> events = OrvaSim::deliveredEvents();
    // The stand-in starts its record afresh when it is reset.
    if (events.size() < m_sdkEventsSeen)
        m_sdkEventsSeen = 0;
    for (int i = m_sdkEventsSeen; i < events.size(); ++i) {
        const auto& event = events.at(i);
        appendLog(QStringLiteral("sdk"), QStringLiteral("%1 %2 on %3")
                                             .arg(event.second)
                                             .arg(QString::fromLatin1(sdkEventName(event.second)),
                                                  QString::fromLatin1(channelName(event.first))));
    }
    m_sdkEventsSeen = events.size();
}

void DemoWindow::updateStatus()
{
    QString host;
    switch (m_state) {
    case HostState::NotStarted:
        host = QStringLiteral("starting");
        break;
    case HostState::Running:
        host = m_service ? QStringLiteral("plugin running")
                         : QStringLiteral("plugin running without its service");
        break;
    case HostState::Failed:
        host = QStringLiteral("plugin not loaded (see the log)");
        break;
    case HostState::Stopped:
        host = QStringLiteral("stopped");
        break;
    }
    const QString text = QStringLiteral("Host: %1    |    %2").arg(host, m_panel->deviceSummary());
    // Ten timer ticks a second reach this point, so the label is set only when the text differs.
    if (m_statusLabel->text() != text)
        m_statusLabel->setText(text);
}

// Writes one line to the window's log and to the logging category. Must run in the window's
// thread, which is why onPluginNotified() queues its call from others.
void DemoWindow::appendLog(const QString& source, const QString& text)
{
    // One arg() call with all three strings fills the places in a single pass, so a "%1" inside
    // the text is left as it is. Sources are padded to six characters: "sdk" gets three spaces,
    // "plugin" none, and a longer one would not be cut but would shift its text.
    const QString line = QStringLiteral("%1  %2  %3")
                             .arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")),
                                  source.leftJustified(6), text);
    m_log->appendPlainText(line);
    qCInfo(lcDemo).noquote() << line;
}

// Event storm against the SDK's ModemManager backend: the plugin library,
// loaded through QPluginLoader and started as the host starts it, meets
// python-dbusmock in the daemon's place on a private bus. The events come
// from the daemon's side, through the storm's control interface of the mock
// (mock_modem.py's install_storm): modems added with a SIM that is ready,
// PIN-locked or PUK-locked, and removed; the lock and the counts changed
// (UnlockRequired, UnlockRetries), the PIN given elsewhere, the SIM locked
// behind its PUK elsewhere; the SIM's calls failing for a while. Meanwhile
// the GUI thread plays the user: the menu's PIN commands and the chooser,
// right and wrong codes typed into the open dialog, OK, Cancel, Escape and
// the close button, boxes answered from inside their own loops. The SIMs
// check the codes as a SIM does, so the counts the daemon holds are the
// truth the dialogs are compared with.
//
// Checked, with nothing of the plugin's on the stack:
//
// 1. At most one code dialog is visible; checked at every GUI step.
// 2. A modem that went takes its dialogs with it: every 50 operations and
//    at the end the daemon drops every modem; no code dialog is left and
//    the SDK lists no device. The backend keeps a modem dropped within 3 s
//    of a code action for up to 20 s as vanishing (the daemon re-creates a
//    modem whose SIM locked itself), so the wait for this is bounded at
//    25 s. The first drop comes as it falls and so mostly meets that wait;
//    the later ones wait until the last code action is 3 s old, and so does
//    the storm's single removal: within those 3 s it re-creates the modem
//    as the daemon would. The summary says how often and how long a drop
//    waited.
// 3. The attempts a code dialog shows are the current modem's, as the
//    daemon holds them. Looked at every other GUI step with a code dialog
//    up, once the mock has answered every call sent to it, within 5 s. A
//    count the daemon changed without a lock change (the SDK has no event
//    for it) is not known to the plugin until it reads again: such a modem
//    is left out of the comparison until the user's next code for it.
// 4. The codes handed to the SDK (its VerifyPin, EnablePin, DisablePin,
//    ChangePin, UnblockPin and VerifyCardLock, counted where the plugin
//    calls them) are exactly the OK presses that submit one.
// 5. No warning of the plugin or the backend other than those the storm
//    provokes on purpose (calls the daemon refuses or fails).
//
// STORM_EVENTS counts the daemon's operations (ctest: 300); STORM_SEED
// (default: from the clock) seeds every choice and is printed at the start
// and with every failure. A replay gives the same choices, not the same
// timing of the backend's threads against the GUI thread.
#include "ModemManagerHarness.h"

#include "../support/HostFixture.h"

#include "CommonUtils.h"
#include "HostControl.h"
#include "IDeviceMgr.h"
#include "OrvaSdk.h"
#include "PluginInterfaces.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPluginLoader>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtDBus/QDBusMessage>
#include <QtTest/QtTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

#include <atomic>
#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <random>

// ---------------------------------------------------------------------------
// The SDK's code functions, as the plugin calls them: this executable exports
// them (ENABLE_EXPORTS), so the plugin's calls come here first, are counted,
// and go on to the SDK library.

namespace {
std::atomic<int> g_codesHanded{0};
std::atomic<qint64> g_codeCallMs{0};
std::atomic<int> g_slowCodeCalls{0};

struct CallTimer
{
    QElapsedTimer timer;
    CallTimer() { timer.start(); }
    ~CallTimer()
    {
        const qint64 ms = timer.elapsed();
        g_codeCallMs += ms;
        if (ms > 1000)
            ++g_slowCodeCalls;
        if (ms > 1000 && qEnvironmentVariableIsSet("STORM_VERBOSE"))
            qInfo("event storm: a code call took %lld ms", ms);
    }
};

template <typename F> F sdkFunction(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
} // namespace

#define STORM_COUNTED(function, ...)                                                                         \
    ++g_codesHanded;                                                                                         \
    const CallTimer callTimer;                                                                               \
    static const auto next = sdkFunction<decltype(&function)>(#function);                                   \
    return next ? next(__VA_ARGS__) : ORVA_ERROR_FAILED

// Exported whatever the build's default visibility.
#define STORM_EXPORT __attribute__((visibility("default")))

extern "C" {
STORM_EXPORT int ORVA_DevSrv_VerifyPin(unsigned char type, const char* pin, unsigned char* remaining)
{
    STORM_COUNTED(ORVA_DevSrv_VerifyPin, type, pin, remaining);
}
STORM_EXPORT int ORVA_DevSrv_EnablePin(unsigned char type, const char* pin)
{
    STORM_COUNTED(ORVA_DevSrv_EnablePin, type, pin);
}
STORM_EXPORT int ORVA_DevSrv_DisablePin(unsigned char type, const char* pin)
{
    STORM_COUNTED(ORVA_DevSrv_DisablePin, type, pin);
}
STORM_EXPORT int ORVA_DevSrv_ChangePin(unsigned char type, const char* oldPin, const char* newPin)
{
    STORM_COUNTED(ORVA_DevSrv_ChangePin, type, oldPin, newPin);
}
STORM_EXPORT int ORVA_DevSrv_UnblockPin(unsigned char type, const char* puk, const char* newPin,
                                    unsigned char* remaining)
{
    STORM_COUNTED(ORVA_DevSrv_UnblockPin, type, puk, newPin, remaining);
}
STORM_EXPORT int ORVA_DevSrv_VerifyCardLock(const char* code, unsigned char* remaining)
{
    STORM_COUNTED(ORVA_DevSrv_VerifyCardLock, code, remaining);
}
}

namespace {

using Rng = std::mt19937_64;

constexpr int kSlots = 4; // modem paths .../Modem/<10 * generation + slot>
constexpr int kQuietCheckEvery = 50; // operations between drops of every modem
constexpr int kActionEchoMs = 3100; // the backend's 3 s after a code action, and some
constexpr qint64 kDefaultEvents = 300;
constexpr int kLookMs = 15000; // a bound: the look ends as soon as the count agrees
constexpr int kGoneMs = 60000; // a bound over the backend's 20 s for a vanishing modem

// MMModemLock
constexpr uint kLockNone = 1;
constexpr uint kLockSimPin = 2;
constexpr uint kLockSimPuk = 4;

const char kVerifyDlg[] = "DeviceMgrUI_VerifyPINDlg";
const char kPinDlg[] = "DeviceMgrUI_m_pdialogPINDlg";
const char kModifyDlg[] = "DeviceMgrUI_dialogModifyDlg";
const char kPukDlg[] = "DeviceMgrUI_dialogPUKDlg";
const char kChooserDlg[] = "ChooseDevice_ExtendedDlg";

int below(Rng& rng, int n)
{
    return std::uniform_int_distribution<int>(0, n - 1)(rng);
}

QString digits(Rng& rng, int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text.append(QLatin1Char(char('0' + below(rng, 10))));
    return text;
}

bool isCodeDialogName(const QString& name)
{
    return name == QLatin1String(kVerifyDlg) || name == QLatin1String(kPinDlg) ||
           name == QLatin1String(kModifyDlg) || name == QLatin1String(kPukDlg);
}

QList<QWidget*> visibleCodeDialogs()
{
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && isCodeDialogName(widget->objectName()))
            windows.append(widget);
    }
    return windows;
}

QString describe(const QList<QWidget*>& windows)
{
    QStringList names;
    for (QWidget* window : windows)
        names << QStringLiteral("%1 \"%2\"").arg(window->objectName(), window->windowTitle());
    return names.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------------------
// Messages: the plugin's and the backend's traces are formatted only where
// the logging rules ask for them; their warnings fail the storm unless the
// storm provoked them.

QtMessageHandler g_previousHandler = nullptr;
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;
bool g_traceRequested = false;
std::atomic<int> g_provokedWarnings{0};
std::mutex g_messageMutex;
QStringList g_unexpectedWarnings; // under g_messageMutex
QHash<QString, int> g_qtWarnings;  // under g_messageMutex

const char* const kProvokedWarnings[] = {
    // The plugin: the SDK refused or failed a call.
    "ORVA_DevSrv_",
    "the SDK reported ",
};

bool provokedWarning(const QString& message)
{
    QString text = message;
    if (text.count(QStringLiteral(" : ")) >= 3)
        text = text.section(QStringLiteral(" : "), 3).trimmed();
    for (const char* start : kProvokedWarnings) {
        if (text.startsWith(QLatin1String(start)))
            return true;
    }
    return false;
}

void stormCategoryFilter(QLoggingCategory* category)
{
    if (g_previousFilter)
        g_previousFilter(category);
    if (!g_traceRequested && qstrncmp(category->categoryName(), "devicemgr.", 10) == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
    }
}

void stormMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool ours = context.category && qstrncmp(context.category, "devicemgr.", 10) == 0;
    if (ours && (type == QtDebugMsg || type == QtInfoMsg))
        return;
    if (ours && type == QtWarningMsg) {
        if (provokedWarning(message)) {
            ++g_provokedWarnings;
            return;
        }
        std::lock_guard<std::mutex> lock(g_messageMutex);
        if (g_unexpectedWarnings.size() < 20)
            g_unexpectedWarnings.append(QStringLiteral("%1: %2").arg(QLatin1String(context.category), message));
    }
    // Qt's own warnings go through, the first few of each text.
    if (type == QtWarningMsg && !ours) {
        std::lock_guard<std::mutex> lock(g_messageMutex);
        if (++g_qtWarnings[message] > 3)
            return;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

QStringList takeUnexpectedWarnings()
{
    std::lock_guard<std::mutex> lock(g_messageMutex);
    QStringList warnings = g_unexpectedWarnings;
    g_unexpectedWarnings.clear();
    return warnings;
}

std::atomic<int> g_notifyDepth{0};

class StormApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        const bool gui = QThread::currentThread() == thread();
        if (gui)
            ++g_notifyDepth;
        const bool result = QApplication::notify(receiver, event);
        if (gui)
            --g_notifyDepth;
        return result;
    }
};

// What the daemon holds for one modem.
struct ModemState
{
    bool exists = false;
    uint lock = 0;
    int pins = 0;
    int puks = 0;
};

} // namespace

class tst_EventStormModemManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void storm();
    void cleanupTestCase();

private:
    bool startPlugin();
    void destroyPlugin();

    // The daemon's side.
    QDBusMessage control(const QString& method, const QVariantList& args);
    void daemonOperation();
    void addModem(int slot);
    ModemState modemState(int slot);
    QPair<QString, QString> modemCodes(int slot);
    int currentSlot() const;

    // The GUI thread's side, one step per timer shot.
    void step();
    void answerBox(QMessageBox* box);
    void actOnCodeDialog(QWidget* dialog);
    void actOnChooser(QWidget* dialog);
    void menuCommand();
    void typeInto(QLineEdit* edit, const QString& text);
    void click(QAbstractButton* button);
    void closeByUser(QWidget* window);

    // Checks.
    void look();
    QString attemptsMismatch();
    void dropEveryModem();
    bool waitFor(const std::function<bool()>& condition, int timeoutMs);

    void fail(const QString& what);
    void note(const QString& what);
    QString replayLine() const;

    ModemManagerHarness m_harness;
    QTemporaryDir m_dir;
    QPluginLoader m_loader;
    HostFixture::RecordingServices m_host;
    QObject* m_plugin = nullptr;
    IUIPlugin* m_ui = nullptr;
    INotify* m_pluginNotify = nullptr;
    IDeviceMgr* m_manager = nullptr;

    quint64 m_seed = 0;
    qint64 m_events = kDefaultEvents;
    Rng m_daemonRng;
    Rng m_gui;

    bool m_running = false;
    bool m_checking = false; // a look or a drop of every modem is under way
    bool m_lookDue = true;
    bool m_dropDue = false;
    int m_actionDepth = 0;
    QString m_failure;
    QStringList m_recent;
    // A count the daemon changed that the plugin had no event for.
    bool m_stale[kSlots] = {};
    bool m_compared = false; // the last look compared a count
    QElapsedTimer m_sinceCodeAction;

    qint64 m_operations = 0;
    qint64 m_steps = 0;
    qint64 m_expectedCodes = 0;
    qint64 m_okPresses = 0;
    qint64 m_boxesAnswered = 0;
    qint64 m_menuCommands = 0;
    qint64 m_looks = 0;
    qint64 m_attemptComparisons = 0;
    qint64 m_staleSkips = 0;
    qint64 m_drops = 0;
    qint64 m_slowDrops = 0;
    qint64 m_longestDropMs = 0;
    QHash<QString, int> m_operationCounts;

};

void tst_EventStormModemManager::initTestCase()
{
    const QString missing = ModemManagerHarness::missingMock();
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("the storm on the ModemManager backend is skipped: ") + missing));

    bool ok = false;
    m_seed = qgetenv("STORM_SEED").toULongLong(&ok);
    if (!ok)
        m_seed = quint64(QDateTime::currentMSecsSinceEpoch()) ^
                 (quint64(QCoreApplication::applicationPid()) << 40);
    const QByteArray eventsText = qgetenv("STORM_EVENTS");
    if (!eventsText.isEmpty()) {
        m_events = eventsText.toLongLong(&ok);
        QVERIFY2(ok && m_events > 0, "STORM_EVENTS must be a positive number");
    }
    qInfo("event storm on ModemManager: %s", qPrintable(replayLine()));
    std::seed_seq daemonSequence{quint32(m_seed), quint32(m_seed >> 32), 0x6d6du};
    m_daemonRng.seed(daemonSequence);
    std::seed_seq guiSequence{quint32(m_seed), quint32(m_seed >> 32), 0x6775u};
    m_gui.seed(guiSequence);

    g_traceRequested = qEnvironmentVariable("QT_LOGGING_RULES").contains(QLatin1String("devicemgr"));
    g_previousFilter = QLoggingCategory::installFilter(&stormCategoryFilter);
    g_previousHandler = qInstallMessageHandler(&stormMessageHandler);

    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
    HostStub::reset();
    QString error;
    QVERIFY2(m_harness.startBus(&error), qPrintable(error));
    QVERIFY2(m_harness.startMock(&error), qPrintable(error));
    QVERIFY2(m_harness.mock(QStringLiteral("install_storm()"), &error), qPrintable(error));
    // Before the first SDK call, which reads them.
    qputenv("ORVA_SDK_BACKEND", "modemmanager");
    qputenv("ORVA_MM_BUS", m_harness.busAddress().toUtf8());
    qputenv("ORVA_SDK_USER_DATA_DIR", m_dir.path().toUtf8());

    const QString pluginData = m_dir.filePath(QStringLiteral("plugins/DeviceMgrUIPlugin"));
    QVERIFY(QDir().mkpath(pluginData));
    const QString shipped = QStringLiteral(DEVMGR_BUILD_DIR "/plugins/DeviceMgrUIPlugin/");
    for (const char* file : {"GIDConfig.xml", "DeviceSelect"})
        QFile::copy(shipped + QLatin1String(file), pluginData + QLatin1Char('/') + QLatin1String(file));
    CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("simtype"),
                             QStringLiteral("SIM/USIM"));
    CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QStringLiteral("0"));

    m_host.create(QSize(800, 600));
    m_loader.setFileName(QStringLiteral(DEVMGR_PLUGIN_FILE));
    QVERIFY2(m_loader.load(), qPrintable(m_loader.errorString()));
    m_plugin = m_loader.instance();
    QVERIFY(m_plugin);
    m_ui = qobject_cast<IUIPlugin*>(m_plugin);
    m_pluginNotify = qobject_cast<INotify*>(m_plugin);
    QVERIFY(m_ui);
    QVERIFY(m_pluginNotify);
}

QString tst_EventStormModemManager::replayLine() const
{
    return QStringLiteral("replay: STORM_SEED=%1 STORM_EVENTS=%2").arg(m_seed).arg(m_events);
}

bool tst_EventStormModemManager::startPlugin()
{
    if (!m_ui->Init())
        return false;
    QObject* object = nullptr;
    if (!m_ui->QueryInterface(IID_DEVICE_MGR, &object) || !object)
        return false;
    m_manager = qobject_cast<IDeviceMgr*>(object);
    QRect rect;
    if (!m_manager || !m_ui->ShowWindow(m_host.frame, rect))
        return false;
    m_pluginNotify->Notify(258, 0, 0);
    return true;
}

void tst_EventStormModemManager::destroyPlugin()
{
    m_manager = nullptr;
    m_ui->UnSDKRegisterEvent();
    m_ui->OnDestroy();
}

void tst_EventStormModemManager::note(const QString& what)
{
    m_recent.append(QStringLiteral("step %1, operation %2: %3").arg(m_steps).arg(m_operations).arg(what));
    if (qEnvironmentVariableIsSet("STORM_VERBOSE"))
        qInfo("event storm: %s", qPrintable(m_recent.last()));
    if (m_recent.size() > 60)
        m_recent.removeFirst();
}

void tst_EventStormModemManager::fail(const QString& what)
{
    if (!m_failure.isEmpty())
        return;
    qWarning("event storm: last steps:\n  %s", qPrintable(m_recent.join(QStringLiteral("\n  "))));
    m_failure = QStringLiteral("%1 (after %2 operations, GUI step %3; %4)")
                    .arg(what)
                    .arg(m_operations)
                    .arg(m_steps)
                    .arg(replayLine());
    qWarning("event storm: %s", qPrintable(m_failure));
}

// ---------------------------------------------------------------------------
// The daemon's side: blocking calls of the mock's control interface, so that
// each operation is done in the mock before the next one is chosen.

QDBusMessage tst_EventStormModemManager::control(const QString& method, const QVariantList& args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ModemManager1"), QStringLiteral("/org/freedesktop/ModemManager1"),
        QStringLiteral("org.freedesktop.ModemManager1.StormControl"), method);
    message.setArguments(args);
    const QDBusMessage reply = m_harness.bus().call(message, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        fail(QStringLiteral("the mock's %1 failed: %2").arg(method, reply.errorMessage()));
    return reply;
}

ModemState tst_EventStormModemManager::modemState(int slot)
{
    const QDBusMessage reply = control(QStringLiteral("State"), {uint(slot)});
    ModemState state;
    const QVariantList values = reply.arguments();
    if (values.size() == 4) {
        state.exists = values.at(0).toBool();
        state.lock = values.at(1).toUInt();
        state.pins = int(values.at(2).toUInt());
        state.puks = int(values.at(3).toUInt());
    }
    return state;
}

QPair<QString, QString> tst_EventStormModemManager::modemCodes(int slot)
{
    const QVariantList values = control(QStringLiteral("Codes"), {uint(slot)}).arguments();
    if (values.size() != 2)
        return {};
    return {values.at(0).toString(), values.at(1).toString()};
}

int tst_EventStormModemManager::currentSlot() const
{
    int32_t port = -1;
    // The mock's modem paths end in 10 * generation + slot.
    if (ORVA_DevSrv_GetDevicePort(&port) != 0 || port < 0 || port % 10 >= kSlots)
        return -1;
    return port % 10;
}

void tst_EventStormModemManager::addModem(int slot)
{
    // Ready with the PIN asked for at start, PIN-locked, or PUK-locked.
    const int kind = below(m_daemonRng, 20);
    uint lock = kLockNone;
    uint pins = 3;
    uint puks = 10;
    if (kind < 9) {
        lock = kLockSimPin;
        pins = uint(1 + below(m_daemonRng, 3));
    } else if (kind < 13) {
        lock = kLockSimPuk;
        pins = 0;
        puks = uint(1 + below(m_daemonRng, 10));
    }
    const QString pin = digits(m_daemonRng, 4 + below(m_daemonRng, 5));
    const QString puk = digits(m_daemonRng, 8);
    note(QStringLiteral("daemon: modem %1 added, lock %2, %3 PIN and %4 PUK attempts")
             .arg(slot)
             .arg(lock)
             .arg(pins)
             .arg(puks));
    m_stale[slot] = false;
    control(QStringLiteral("AddModem"), {uint(slot), lock, pins, puks, pin, puk});
}

void tst_EventStormModemManager::daemonOperation()
{
    ++m_operations;
    const int slot = below(m_daemonRng, kSlots);
    const int r = below(m_daemonRng, 100);
    const ModemState state = modemState(slot);
    QString name;
    if (!state.exists) {
        // An empty slot gets its modem most of the time.
        if (r < 70) {
            name = QStringLiteral("add");
            addModem(slot);
        } else {
            name = QStringLiteral("remove an absent modem");
            control(QStringLiteral("RemoveModem"), {uint(slot)});
        }
    } else if (r < 25 && m_sinceCodeAction.elapsed() < kActionEchoMs) {
        // Within 3 s of a code action a removal is what the daemon does
        // when it probes the modem again (after its SIM locked itself), and
        // the backend takes it for that: the modem comes back at once.
        name = QStringLiteral("probed again");
        note(QStringLiteral("daemon: modem %1 probed again").arg(slot));
        control(QStringLiteral("ReprobeModem"), {uint(slot)});
    } else if (r < 25) {
        name = QStringLiteral("remove");
        note(QStringLiteral("daemon: modem %1 removed").arg(slot));
        control(QStringLiteral("RemoveModem"), {uint(slot)});
    } else if (r < 35) {
        // Unplugged and plugged again at once: the same device path.
        name = QStringLiteral("replug");
        note(QStringLiteral("daemon: modem %1 removed and added again").arg(slot));
        control(QStringLiteral("RemoveModem"), {uint(slot)});
        addModem(slot);
        // A modem dropped within 3 s of a code action and back within 20 s
        // is the same device to the backend: a dialog may stay with the
        // counts of before.
        m_stale[slot] = true;
    } else if (r < 55) {
        // The code given elsewhere (another client of the daemon): the SDK
        // tells the plugin while the modem's start-up waits for it.
        name = QStringLiteral("unlocked elsewhere");
        note(QStringLiteral("daemon: modem %1 unlocked elsewhere").arg(slot));
        // The event says the code was taken, not what the counts are now.
        control(QStringLiteral("SetLock"), {uint(slot), kLockNone, 3u, 10u});
        m_stale[slot] = true;
    } else if (r < 70) {
        // Counts that change without a lock change: no event says so.
        name = QStringLiteral("counts changed");
        const uint pins = state.lock == kLockSimPuk ? 0u : uint(1 + below(m_daemonRng, 3));
        const uint puks = uint(1 + below(m_daemonRng, 10));
        note(QStringLiteral("daemon: modem %1 counts %2 %3").arg(slot).arg(pins).arg(puks));
        control(QStringLiteral("SetLock"), {uint(slot), state.lock, pins, puks});
        m_stale[slot] = true;
    } else if (r < 78) {
        name = QStringLiteral("locked behind the PUK elsewhere");
        note(QStringLiteral("daemon: modem %1 locked behind its PUK").arg(slot));
        control(QStringLiteral("SetLock"), {uint(slot), kLockSimPuk, 0u, uint(1 + below(m_daemonRng, 10))});
        m_stale[slot] = true;
    } else {
        const bool failing = r < 89;
        name = failing ? QStringLiteral("SIM calls fail") : QStringLiteral("SIM calls succeed");
        note(QStringLiteral("daemon: modem %1 SIM calls %2").arg(slot).arg(failing ? "fail" : "succeed"));
        control(QStringLiteral("SetFailing"), {uint(slot), failing});
    }
    ++m_operationCounts[name];
    if (m_operations % kQuietCheckEvery == 0)
        m_dropDue = true;
}

// ---------------------------------------------------------------------------
// The user, one step at a time

void tst_EventStormModemManager::step()
{
    if (!m_running)
        return;
    // Scheduled first: the action below may run a nested loop, inside which
    // the storm goes on.
    QTimer::singleShot(1, this, &tst_EventStormModemManager::step);
    ++m_steps;

    const QList<QWidget*> codeDialogs = visibleCodeDialogs();
    if (codeDialogs.size() > 1)
        fail(QStringLiteral("%1 code dialogs open at once (loop level %2): %3")
                 .arg(codeDialogs.size())
                 .arg(QThread::currentThread()->loopLevel())
                 .arg(describe(codeDialogs)));

    // Boxes run their own loops: while one is open nothing below it returns.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible()) {
            if (m_checking || below(m_gui, 4) != 0)
                answerBox(box);
            return;
        }
    }
    if (m_checking || !m_failure.isEmpty() || !m_manager)
        return;

    const bool quiet =
        g_notifyDepth.load() <= 1 && QThread::currentThread()->loopLevel() == 0 && m_actionDepth == 0;
    if (quiet && m_dropDue) {
        m_dropDue = false;
        dropEveryModem();
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    const bool codeDialogUp = modal && isCodeDialogName(modal->objectName());
    if (codeDialogUp && quiet) {
        if (m_lookDue) {
            m_lookDue = false;
            look();
            return;
        }
        m_lookDue = true;
    }

    const int draw = below(m_gui, 100);
    if (draw < 30) {
        if (m_operations < m_events)
            daemonOperation();
    } else if (draw < 40) {
        // The user only looks.
    } else if (modal && isCodeDialogName(modal->objectName())) {
        actOnCodeDialog(modal);
    } else if (modal && modal->objectName() == QLatin1String(kChooserDlg)) {
        actOnChooser(modal);
    } else if (modal) {
        note(QStringLiteral("close %1").arg(modal->objectName()));
        closeByUser(modal);
    } else {
        menuCommand();
    }
}

void tst_EventStormModemManager::answerBox(QMessageBox* box)
{
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* button : box->buttons()) {
        if (button->isVisible())
            buttons.append(button);
    }
    ++m_boxesAnswered;
    if (buttons.isEmpty() || below(m_gui, 10) == 0) {
        note(QStringLiteral("box \"%1\" closed").arg(box->text()));
        closeByUser(box);
    } else {
        QAbstractButton* button = buttons.at(below(m_gui, buttons.size()));
        note(QStringLiteral("box \"%1\" answered %2").arg(box->text(), button->text()));
        click(button);
    }
}

void tst_EventStormModemManager::click(QAbstractButton* button)
{
    ++m_actionDepth;
    QTest::mouseClick(button, Qt::LeftButton);
    --m_actionDepth;
}

void tst_EventStormModemManager::closeByUser(QWidget* window)
{
    ++m_actionDepth;
    HostStub::closeByUser(window);
    --m_actionDepth;
}

void tst_EventStormModemManager::typeInto(QLineEdit* edit, const QString& text)
{
    ++m_actionDepth;
    QPointer<QLineEdit> guard(edit);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (guard)
        QTest::keyClick(edit, Qt::Key_Backspace);
    if (guard)
        QTest::keyClicks(edit, text);
    --m_actionDepth;
}

void tst_EventStormModemManager::actOnCodeDialog(QWidget* dialog)
{
    const QString name = dialog->objectName();
    QAbstractButton* ok = nullptr;
    QAbstractButton* cancel = nullptr;
    QList<QLineEdit*> entries;
    if (name == QLatin1String(kVerifyDlg)) {
        ok = dialog->findChild<QPushButton*>(QStringLiteral("DeviceMgrUI_VerifyPINO"));
        cancel = dialog->findChild<QPushButton*>(QStringLiteral("DeviceMgrUI_VerifyPINCancel"));
        entries << dialog->findChild<QLineEdit*>(QStringLiteral("DeviceMgrUI_VerifyeditPINText"));
    } else if (name == QLatin1String(kPinDlg)) {
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QLatin1String("IDS_MAINFRM_OK_PROMPT"))
                ok = button;
            else if (button->text() == QLatin1String("IDS_MAINFRM_CANCEL_PROMPT"))
                cancel = button;
        }
        entries << dialog->findChild<QLineEdit*>();
    } else if (name == QLatin1String(kModifyDlg)) {
        ok = dialog->findChild<QPushButton*>(QStringLiteral("DeviceMgrUI_buttonModOK"));
        cancel = dialog->findChild<QPushButton*>(QStringLiteral("DeviceMgrUI_buttonModCancel"));
        entries << dialog->findChild<QLineEdit*>(QStringLiteral("DeviceMgrUI_editCurrPINText"))
                << dialog->findChild<QLineEdit*>(QStringLiteral("DeviceMgrUI_editNewPINText"))
                << dialog->findChild<QLineEdit*>(QStringLiteral("DeviceMgrUI_editConfirmNewPINText"));
    } else {
        ok = dialog->findChild<QPushButton*>(QStringLiteral("DeviceMgrUI_buttonPUKOK"));
        cancel = dialog->findChild<QPushButton*>(QStringLiteral("DeviceMgrUI_buttonPUKCancel"));
        entries << dialog->findChild<QLineEdit*>(QStringLiteral("DeviceMgrUI_editPUKText"))
                << dialog->findChild<QLineEdit*>(QStringLiteral("DeviceMgrUI_editPUKPINText"))
                << dialog->findChild<QLineEdit*>(QStringLiteral("DeviceMgrUI_editConfirmPUKPINText"));
    }
    if (!ok || !cancel || entries.contains(nullptr)) {
        fail(QStringLiteral("%1 lacks its entries or buttons").arg(name));
        return;
    }

    int action = below(m_gui, 100);
    if (entries.size() == 3 && action < 70)
        action = 0;
    if (action < 60) {
        const int slot = currentSlot();
        const QPair<QString, QString> codes = slot >= 0 ? modemCodes(slot) : QPair<QString, QString>();
        const bool right = below(m_gui, 20) < 8;
        QString code;
        if (name == QLatin1String(kPukDlg))
            code = right && !codes.second.isEmpty() ? codes.second : digits(m_gui, 8);
        else
            code = right && !codes.first.isEmpty() ? codes.first : digits(m_gui, 4 + below(m_gui, 5));
        QPointer<QWidget> guard(dialog);
        typeInto(entries.at(0), code);
        if (entries.size() == 3) {
            const QString newPin = digits(m_gui, 4 + below(m_gui, 5));
            const bool typo = below(m_gui, 4) == 0;
            if (guard)
                typeInto(entries.at(1), newPin);
            if (guard)
                typeInto(entries.at(2), typo ? digits(m_gui, 4 + below(m_gui, 5)) : newPin);
        }
        if (!guard || below(m_gui, 10) == 0 || !ok->isEnabled() || !ok->isVisible())
            return;
        const bool submits = entries.size() != 3 || entries.at(1)->text() == entries.at(2)->text();
        if (submits) {
            ++m_expectedCodes;
            // The plugin reads the counts again after the call.
            if (slot >= 0)
                m_stale[slot] = false;
        }
        ++m_okPresses;
        m_sinceCodeAction.start();
        note(QStringLiteral("OK in %1 (%2 code%3)")
                 .arg(name, QLatin1String(right ? "right" : "wrong"),
                      QLatin1String(submits ? "" : ", not submitted")));
        click(ok);
    } else if (action < 68) {
        typeInto(entries.at(below(m_gui, entries.size())), digits(m_gui, 1 + below(m_gui, 9)));
    } else if (action < 82) {
        note(QStringLiteral("Cancel in %1").arg(name));
        click(cancel);
    } else if (action < 90) {
        note(QStringLiteral("Escape in %1").arg(name));
        ++m_actionDepth;
        QTest::keyClick(dialog, Qt::Key_Escape);
        --m_actionDepth;
    } else {
        note(QStringLiteral("close button of %1").arg(name));
        closeByUser(dialog);
    }
}

void tst_EventStormModemManager::actOnChooser(QWidget* dialog)
{
    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("ChooseDevice_TableWidget"));
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("ChooseDevice_buttonOk"));
    auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("ChooseDevice_buttonCancel"));
    if (!table || !ok || !cancel) {
        fail(QStringLiteral("the chooser lacks its table or buttons"));
        return;
    }
    if (below(m_gui, 2) == 0) {
        if (table->rowCount() > 0)
            table->selectRow(below(m_gui, table->rowCount()));
        note(QStringLiteral("chooser OK, row %1").arg(table->currentRow()));
        click(ok);
    } else {
        note(QStringLiteral("chooser Cancel"));
        click(cancel);
    }
}

void tst_EventStormModemManager::menuCommand()
{
    IDeviceMgr* manager = m_manager;
    const struct
    {
        int below;
        const char* name;
        std::function<void()> run;
    } commands[] = {
        {25, "VerifyPIN", [=] { manager->VerifyPIN(); }},   {40, "EnablePIN", [=] { manager->EnablePIN(); }},
        {55, "DisablePIN", [=] { manager->DisablePIN(); }}, {68, "UnlockPIN", [=] { manager->UnlockPIN(); }},
        {88, "ModifyPIN", [=] { manager->ModifyPIN(); }},   {94, "ShowChooseDevice", [=] { manager->ShowChooseDevice(); }},
        {100, "IsValidSim", [=] { manager->IsValidSim(); }},
    };
    const int command = below(m_gui, 100);
    for (const auto& entry : commands) {
        if (command >= entry.below)
            continue;
        // The host offers the SIM commands for an available device only.
        ++m_actionDepth;
        const bool available = manager->IsDeviceAvialable();
        --m_actionDepth;
        if (entry.below <= 88 && !available)
            return;
        ++m_menuCommands;
        note(QStringLiteral("menu %1").arg(QLatin1String(entry.name)));
        ++m_actionDepth;
        entry.run();
        --m_actionDepth;
        return;
    }
}

// ---------------------------------------------------------------------------
// Checks

bool tst_EventStormModemManager::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return condition();
        QTest::qWait(10);
    }
    return true;
}

// Empty when the code dialog up (if any) shows the current modem's count as
// the daemon holds it, or when that count cannot be known to the plugin.
QString tst_EventStormModemManager::attemptsMismatch()
{
    m_compared = false;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !isCodeDialogName(modal->objectName()))
        return QString();
    const int slot = currentSlot();
    if (slot < 0)
        return QString();
    if (m_stale[slot]) {
        ++m_staleSkips;
        return QString();
    }
    const ModemState state = modemState(slot);
    if (!state.exists)
        return QString();
    const QString name = modal->objectName();
    const bool pukRequired = state.lock == kLockSimPuk;
    const bool blocked = pukRequired && state.puks == 0;
    QString labelName;
    int expected = 0;
    if (name == QLatin1String(kVerifyDlg)) {
        labelName = QStringLiteral("DeviceMgrUI_VerifyPINTimes");
        expected = pukRequired ? 0 : state.pins;
    } else if (name == QLatin1String(kPukDlg)) {
        // A SIM that does not ask for its PUK does not tell its count.
        if (!pukRequired)
            return QString();
        labelName = QStringLiteral("DeviceMgrUI_labelPUKTimes");
        expected = state.puks;
    } else if (name == QLatin1String(kModifyDlg)) {
        labelName = QStringLiteral("DeviceMgrUI_labelModTimes");
        expected = pukRequired ? 0 : state.pins;
    } else {
        labelName = QStringLiteral("DeviceMgrUI_m_plabelPINTimes");
        expected = pukRequired ? 0 : state.pins;
    }
    m_compared = true;
    auto* label = modal->findChild<QLabel*>(labelName);
    if (!label)
        return QStringLiteral("%1 has no attempts label %2").arg(name, labelName);
    const QString text = label->text().trimmed();
    const bool unknown = text == QLatin1String("IDS_MAINFRM_UNKNOWN");
    bool ok = false;
    const int shown = text.toInt(&ok);
    if ((ok && shown == expected) || (unknown && blocked))
        return QString();
    return QStringLiteral("%1 shows \"%2\" attempts, the daemon's modem %3 has %4 (lock %5)")
        .arg(name, label->text())
        .arg(slot)
        .arg(expected)
        .arg(state.lock);
}

void tst_EventStormModemManager::look()
{
    m_checking = true;
    ++m_looks;

    QString mismatch;
    // The backend follows the daemon's signals on its own thread: the count
    // is compared until it agrees, within a bound.
    const bool agreed = waitFor(
        [&] {
            mismatch = attemptsMismatch();
            return mismatch.isEmpty();
        },
        kLookMs);
    if (agreed && m_compared)
        ++m_attemptComparisons;
    if (!agreed)
        fail(mismatch);
    for (const QString& warning : takeUnexpectedWarnings())
        fail(QStringLiteral("a warning the storm did not provoke: %1").arg(warning));
    m_checking = false;
}

void tst_EventStormModemManager::dropEveryModem()
{
    m_checking = true;
    ++m_drops;
    // The first drop comes as it falls, mostly right after a code action:
    // the backend keeps such a modem as vanishing for up to 20 s, and the
    // storm waits for that. The later ones wait until the code action is
    // 3 s old, so that the run stays short.
    if (m_drops > 1)
        waitFor([this] { return m_sinceCodeAction.elapsed() >= kActionEchoMs; }, kActionEchoMs);
    note(QStringLiteral("daemon: every modem removed"));
    for (int slot = 0; slot < kSlots; ++slot)
        control(QStringLiteral("RemoveModem"), {uint(slot)});
    QElapsedTimer timer;
    timer.start();
    const auto gone = [] {
        ORVA_ST_MULTI_DEVICE_INFO list;
        return visibleCodeDialogs().isEmpty() && ORVA_DevSrv_GetAvailableDeviceList(&list) == 0 &&
               list.nDevNum == 0;
    };
    if (!waitFor(gone, kGoneMs)) {
        ORVA_ST_MULTI_DEVICE_INFO list;
        const int status = ORVA_DevSrv_GetAvailableDeviceList(&list);
        fail(QStringLiteral("every modem removed %1 s ago, still open: %2; the SDK lists %3 devices (status %4)")
                 .arg(kGoneMs / 1000)
                 .arg(describe(visibleCodeDialogs()))
                 .arg(list.nDevNum)
                 .arg(status));
    }
    const qint64 waited = timer.elapsed();
    m_longestDropMs = qMax(m_longestDropMs, waited);
    if (waited > 1000)
        ++m_slowDrops;
    if (qEnvironmentVariableIsSet("STORM_VERBOSE"))
        qInfo("event storm: every modem gone after %lld ms, %lld ms after the last OK press", waited,
              m_sinceCodeAction.elapsed() - waited);
    if (g_codesHanded.load() != m_expectedCodes)
        fail(QStringLiteral("the SDK was handed %1 codes, the OK presses submitted %2")
                 .arg(g_codesHanded.load())
                 .arg(m_expectedCodes));
    for (const QString& warning : takeUnexpectedWarnings())
        fail(QStringLiteral("a warning the storm did not provoke: %1").arg(warning));
    m_checking = false;
}

// ---------------------------------------------------------------------------

void tst_EventStormModemManager::storm()
{
    QVERIFY2(startPlugin(), "the plugin did not start");
    m_sinceCodeAction.start();
    m_running = true;
    QTimer::singleShot(0, this, &tst_EventStormModemManager::step);
    QElapsedTimer clock;
    clock.start();
    while (m_operations < m_events && m_failure.isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    // The last word: every modem removed at a quiet moment, nothing left.
    if (m_failure.isEmpty()) {
        m_dropDue = true;
        QTRY_VERIFY_WITH_TIMEOUT(!m_dropDue && !m_checking, 2 * kGoneMs);
    }
    m_running = false;
    QVERIFY2(m_failure.isEmpty(), qPrintable(m_failure));
    destroyPlugin();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY2(QApplication::topLevelWidgets().size() == 1,
                 qPrintable(QStringLiteral("windows left after OnDestroy: %1; %2")
                                .arg(describe(QApplication::topLevelWidgets()), replayLine())));
    const QStringList warnings = takeUnexpectedWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));

    QStringList operations;
    for (auto it = m_operationCounts.cbegin(); it != m_operationCounts.cend(); ++it)
        operations << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    operations.sort();
    qInfo("event storm on ModemManager: %lld operations (%s), %lld GUI steps, %lld OK presses, %d codes "
          "handed to the SDK (%d took longer than 1 s, %.1f s in all), %lld boxes answered, %lld menu commands, %lld looks (%lld attempts compared, "
          "%lld left out after a change no event announced), %lld drops of every modem (%lld waited "
          "longer than 1 s, longest %.1f s), %d warnings provoked on purpose, %.1f s",
          m_operations, qPrintable(operations.join(QStringLiteral(", "))), m_steps, m_okPresses,
          g_codesHanded.load(), g_slowCodeCalls.load(), g_codeCallMs.load() / 1000.0, m_boxesAnswered, m_menuCommands, m_looks, m_attemptComparisons, m_staleSkips,
          m_drops, m_slowDrops, m_longestDropMs / 1000.0, g_provokedWarnings.load(), clock.elapsed() / 1000.0);
}

void tst_EventStormModemManager::cleanupTestCase()
{
    m_running = false;
    if (m_manager)
        destroyPlugin();
    m_host.release();
    HostStub::reset();
    m_harness.stop();
}

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "86400000");
    StormApplication app(argc, argv);
    tst_EventStormModemManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_EventStormModemManager.moc"

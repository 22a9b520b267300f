// Event storm: the plugin library, loaded through QPluginLoader and started
// as the host starts it, under seeded random SDK events from four threads
// while the GUI thread plays the user and the host: menu commands through the
// service interface, codes typed into the open dialog (right or wrong), OK,
// Cancel, Escape and the close button pressed, nested boxes answered at
// random from timers inside their own loops, host notifications, and the
// host's tear-down (UnSDKRegisterEvent, OnDestroy) followed by a fresh start.
//
// The four threads take turns that the GUI thread hands out, about one per
// GUI step and fewer while a code dialog is up, so that events and user
// actions interleave and most operations meet a dialog the user acts on. Each turn is one
// operation: an event queued with OrvaSim::emitEvent (every code the plugin
// handles, unknown codes, codes on the wrong channel; data words at their
// bounds, list records with counts and names at theirs, no data at all), or
// a card action of the stand-in (plug, pull, switch, reject, power and
// fingerprint reports, system mode change, fingerprint relock, the
// over-the-air call, the SDK's own detection). Each thread plugs and pulls
// only its own two card slots, so no card name is ever attached twice.
// STORM_EVENTS counts these operations.
//
// After each burst the GUI thread settles: it waits for the SDK's event
// thread, handles what the events posted, answers the boxes that opened, and
// checks, with nothing of the plugin's on the stack:
//
// 1. At most one code dialog (verify PIN, enable/disable PIN or network
//    unlock, change PIN, PUK) is visible; checked at every GUI step too.
// 2. A device that went takes its dialogs with it: a code dialog or the
//    fingerprint lock window that was visible at the last check is gone once
//    the plugin was told of a switch (6604) or a rejection (6601). Every
//    25th burst and at the end the GUI thread pulls every card; once the
//    fingerprint thread has released what it held, no code dialog, lock
//    window or activation wizard is left.
// 3. The attempts a code dialog shows (when it is the active window and the
//    fingerprint thread holds nothing) are the current card's: PIN
//    attempts, PUK attempts, or network-unlock attempts. Checked after each
//    burst and at every other GUI step with a code dialog up: the step holds
//    the threads, waits until what they queued is delivered and handled,
//    and looks. One look in eight first pulls every card from under the
//    dialog and expects no code dialog, lock window or wizard left.
// 4. The codes the SDK was handed (its calls of VerifyPin, EnablePin,
//    DisablePin, ChangePin, UnblockPin and VerifyCardLock) are exactly the
//    OK presses that submit one: OK enabled, no call in progress, and for
//    change PIN and PUK a confirmation equal to the new PIN.
// 5. Notifications in the orders the device manager promises the host:
//    each device-manager event handled gives its notification, once:
//    4102 per 6600, 4101 per 6650, 583 per 6500, 584 per 6501, 854 per 6616
//    with a status word (and the word as wParam); with the fingerprint
//    thread idle, 581 per 6008 and 582 per 6016; 582 goes to the mini frame
//    only, every other code is broadcast; a verify-PIN dialog the plugin
//    opens by itself comes right after 579 (SIM not ready). The counts hold
//    for a burst in which the service stayed registered throughout.
//    (A SIM-ready 578 may come while a code dialog is open: a SIM state
//    change to a valid state sends it whatever is on screen.)
// 6. An open chooser lists exactly the attached cards.
// 7. No warning of the plugin or the stand-ins other than those the storm
//    provokes on purpose (see kProvokedWarnings).
//
// The user steers towards the dialogs: half the menu commands open a code
// dialog (verify and change PIN most), and with a code dialog up the host's
// other window now and then asks for another one.
//
// STORM_SEED (default: from the clock) seeds every random choice; it is
// printed at the start and in every failure as the line that replays the
// run. A replay gives the same sequence of operations in each thread and the
// same sequence of GUI choices, but not the same interleaving of the threads
// with each other and with the GUI thread, which the operating system
// decides: a failure that depends on an exact interleaving may need a few
// replays. Crashes and sanitizer reports come with the seed printed first.
#include "../support/HostFixture.h"

#include "CommonUtils.h"
#include "HostControl.h"
#include "IDeviceMgr.h"
#include "PluginInterfaces.h"
#include "SdkControl.h"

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
#include <QtTest/QtTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTableWidget>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <functional>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using Rng = std::mt19937_64;
using OrvaSim::Channel;

constexpr int kThreads = 4;
constexpr int kSlotsPerThread = 2;
constexpr int kSlots = kThreads * kSlotsPerThread;
constexpr int kOpsPerTurnBurst = 10; // operations of each thread per burst
constexpr int kQuietCheckEvery = 25; // bursts between pulls of every card
constexpr int kMaxNesting = 8;       // deeper than this the GUI only answers boxes
constexpr qint64 kDefaultEvents = 2000;

const char kFpThreadFile[] = "DevCheckFPThread.cpp";

// Windows of the plugin, by object name.
const char kVerifyDlg[] = "DeviceMgrUI_VerifyPINDlg";
const char kPinDlg[] = "DeviceMgrUI_m_pdialogPINDlg";
const char kModifyDlg[] = "DeviceMgrUI_dialogModifyDlg";
const char kPukDlg[] = "DeviceMgrUI_dialogPUKDlg";
const char kChooserDlg[] = "ChooseDevice_ExtendedDlg";
const char kWizardDlg[] = "DeviceMgrUIPlugin_ActivationDlg";
const char kFpDlg[] = "DeviceMgrUI_fplockInfoDlg";
const char kInfoDlg[] = "DeviceMgrUI_dialogInfoDlg";

// Values of a 32-bit event word at its bounds and at the values the plugin
// tells apart.
const quint32 kSimStates[] = {0, 1, 2, 3, 4, 240, 253, 254, 255, 256, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
const quint32 kFingerReports[] = {0, 0, 0, 1, 4, 12, 21, 40, 41, 254, 255, 256, 0xFFFFFFFFu};
const quint32 kPowerStates[] = {0, 1, 2, 3, 4, 5, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
const quint32 kSwitchWords[] = {0, 1, 2, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
const qint32 kOtaStates[] = {-1, 0, 1, 2, 3, 6, 7, 8, 9, 10, 12, INT_MIN, INT_MAX};
const qint32 kListCounts[] = {0, 1, 2, 3, 63, 64, 65, -1, INT_MIN, INT_MAX};
const qint32 kPorts[] = {0, 1, -1, 65535, 65536, INT_MAX, INT_MIN};
const int kInitCodes[] = {6000, 6002, 6006, 6008, 6008, 6011, 6011, 6012, 6013, 6014, 6014, 6016};
const int kDevMgrCodes[] = {6600, 6615, 6616, 6617, 6619, 6619, 6620, 6650};
const int kUnknownCodes[] = {0,    -1,   1,    5999, 6001, 6017, 6019,    6499,
                             6502, 6602, 6605, 6621, 6651, 7000, INT_MAX, INT_MIN};

template <typename T, size_t N> T pick(Rng& rng, const T (&values)[N])
{
    return values[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

int below(Rng& rng, int n)
{
    return std::uniform_int_distribution<int>(0, n - 1)(rng);
}

QString slotName(int slot)
{
    return QStringLiteral("Storm card %1").arg(slot);
}

QString digits(Rng& rng, int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text.append(QLatin1Char(char('0' + below(rng, 10))));
    return text;
}

// ---------------------------------------------------------------------------
// The SDK side: four threads, each with its own generator, that act when the
// GUI thread gives them a turn.

// What the threads offered for 6616 on the channels the service listens to,
// between two checks.
struct PowerTally
{
    int withoutData = 0;
    QList<quint32> words;
};

class SdkStorm
{
public:
    ~SdkStorm() { stop(); }

    void setPresets(const QVector<OrvaSim::DeviceModel>& presets, const QVector<int>& weights)
    {
        m_presets = presets;
        m_presetWeights = weights;
    }

    // `operations` spread over the threads, at most kOpsPerTurnBurst each.
    void start(quint64 seed, int burst, int operations)
    {
        stop();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (int& tickets : m_tickets)
                tickets = 0;
            m_all = false;
            m_stop = false;
        }
        m_remaining = kThreads;
        for (int t = 0; t < kThreads; ++t) {
            const int ops =
                qMin(kOpsPerTurnBurst, operations / kThreads + (t < operations % kThreads ? 1 : 0));
            m_threads.emplace_back([this, seed, burst, t, ops] { run(seed, burst, t, ops); });
        }
    }

    void grant(int thread, int tickets)
    {
        if (tickets <= 0)
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tickets[thread] += tickets;
        }
        m_cv.notify_all();
    }

    void grantAll()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_all = true;
            m_hold = false;
        }
        m_cv.notify_all();
    }

    bool done() const { return m_remaining.load() == 0; }

    // Holds every thread before its next operation and returns once none is
    // inside one: the GUI thread then looks at a state no thread changes.
    void hold()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_hold = true;
        m_idle.wait(lock, [this] { return m_busy == 0; });
    }

    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_hold = false;
        }
        m_cv.notify_all();
    }

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
        m_remaining = 0;
    }

    PowerTally takePowerTally()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        PowerTally tally = m_power;
        m_power = PowerTally();
        return tally;
    }

    qint64 operations() const { return m_operations.load(); }

private:
    void run(quint64 seed, int burst, int thread, int ops)
    {
        std::seed_seq sequence{quint32(seed), quint32(seed >> 32), quint32(burst), quint32(thread)};
        Rng rng(sequence);
        for (int i = 0; i < ops; ++i) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cv.wait(lock, [&] { return m_stop || (!m_hold && (m_all || m_tickets[thread] > 0)); });
                if (m_stop)
                    break;
                if (!m_all)
                    --m_tickets[thread];
                ++m_busy;
            }
            // Once the fingerprint thread holds or paces start-up events,
            // every further start-up waits behind it, a second each: the
            // burst ends and the storm waits for it.
            const bool fingerprintBusy = HostStub::threadCount(QLatin1String(kFpThreadFile)) > 0;
            if (!fingerprintBusy) {
                operate(rng, thread);
                ++m_operations;
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                --m_busy;
            }
            m_idle.notify_all();
            if (fingerprintBusy)
                break;
        }
        --m_remaining;
    }

    void operate(Rng& rng, int thread)
    {
        const int r = below(rng, 1000);
        const int ownSlot = thread * kSlotsPerThread + below(rng, kSlotsPerThread);
        if (r < 440) {
            emitRandom(rng);
        } else if (r < 560) {
            if (attached(slotName(ownSlot)))
                OrvaSim::unplugDevice(slotName(ownSlot));
            else
                OrvaSim::plugDevice(model(rng, ownSlot));
        } else if (r < 610) {
            OrvaSim::unplugDevice(slotName(ownSlot));
        } else if (r < 670) {
            OrvaSim::switchToDevice(slotName(below(rng, kSlots)));
        } else if (r < 710) {
            OrvaSim::rejectDevice(slotName(below(rng, kSlots)));
        } else if (r < 760) {
            const quint32 status = pick(rng, kPowerStates);
            {
                // Offered before the call: a report sent the moment the call
                // queues it is already counted.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_power.words.append(status);
            }
            OrvaSim::powerReport(int(status));
        } else if (r < 810) {
            OrvaSim::fingerprintReport(int(pick(rng, kFingerReports)));
        } else if (r < 860) {
            OrvaSim::changeSystemMode(int(pick(rng, kSimStates)));
        } else if (r < 862) {
            if (below(rng, 8) == 0)
                OrvaSim::lockFingerprint();
        } else if (r < 910) {
            if (OrvaSim::otaCallRunning()) {
                if (below(rng, 3) == 0)
                    OrvaSim::endOtaCall();
                else
                    OrvaSim::sendOtaState(pick(rng, kOtaStates));
            } else {
                emitDevMgr(rng);
            }
        } else if (r < 940) {
            ORVA_DevSrv_DetectDevice();
        } else {
            emitRandom(rng);
        }
    }

    static bool attached(const QString& name)
    {
        for (const OrvaSim::DeviceModel& device : OrvaSim::devices()) {
            if (device.name == name)
                return true;
        }
        return false;
    }

    OrvaSim::DeviceModel model(Rng& rng, int slot) const
    {
        int total = 0;
        for (int weight : m_presetWeights)
            total += weight;
        int r = below(rng, total);
        int index = 0;
        while (r >= m_presetWeights.at(index)) {
            r -= m_presetWeights.at(index);
            ++index;
        }
        OrvaSim::DeviceModel device = m_presets.at(index);
        device.name = slotName(slot);
        device.port = 20 + slot;
        return device;
    }

    void emitRandom(Rng& rng)
    {
        const int r = below(rng, 100);
        if (r < 28) {
            // Initialisation events carry no data; a few come with some.
            int code = pick(rng, kInitCodes);
            if (below(rng, 400) == 0)
                code = ORVA_EVENT_DEV_FP_LOCK;
            else if (below(rng, 20) == 0)
                code = pick(rng, kUnknownCodes);
            QByteArray data;
            if (below(rng, 10) == 0)
                data = OrvaSim::eventWords({pick(rng, kSimStates)});
            OrvaSim::emitEvent(Channel::DevInit, code, data);
        } else if (r < 52) {
            emitMultiDevice(rng);
        } else if (r < 92) {
            emitDevMgr(rng);
        } else if (r < 96) {
            OrvaSim::emitEvent(Channel::Call,
                               below(rng, 2) ? ORVA_EVENT_DEV_OTA_CALL_END : pick(rng, kUnknownCodes));
        } else {
            // A code of one channel on another, with the data its code
            // carries: the switch report two words, the others one. (Less
            // data than the code's is no card's doing; the callback cannot
            // see the length.)
            const int code = below(rng, 2) ? pick(rng, kInitCodes) : pick(rng, kDevMgrCodes);
            const Channel channels[] = {Channel::DevInit, Channel::DevMgr, Channel::MultiDevice,
                                        Channel::Call};
            const Channel channel = channels[below(rng, 4)];
            const quint32 word = pick(rng, kSimStates);
            if (code == ORVA_EVENT_DEV_POWER_MGR &&
                (channel == Channel::DevMgr || channel == Channel::MultiDevice))
                tallyPower(true, word);
            OrvaSim::emitEvent(channel, code, OrvaSim::eventWords({word, pick(rng, kSwitchWords)}));
        }
    }

    void emitMultiDevice(Rng& rng)
    {
        const int r = below(rng, 6);
        if (r < 3) {
            const int codes[] = {ORVA_EVENT_DEV_LIST_UPDATE, ORVA_EVENT_DEV_DETECTED, ORVA_EVENT_DEV_REJECT};
            const int code = codes[r];
            QByteArray data;
            const int kind = below(rng, 10);
            if (kind < 5)
                data = OrvaSim::deviceListData();
            else if (kind < 9)
                data = craftedList(rng);
            OrvaSim::emitEvent(Channel::MultiDevice, code, data);
        } else {
            const int codes[] = {ORVA_EVENT_DEV_CHANGE_BEGIN, ORVA_EVENT_DEV_CHANGE_END,
                                 ORVA_EVENT_DEV_SWITCH};
            OrvaSim::emitEvent(Channel::MultiDevice, codes[r - 3]);
        }
    }

    // A device list record with its count and its entries at their bounds:
    // counts outside 0..64, ports at the ends of their range, names of the
    // full width with and without their NUL.
    static QByteArray craftedList(Rng& rng)
    {
        QByteArray data(int(sizeof(ORVA_ST_MULTI_DEVICE_INFO)), '\0');
        auto* list = reinterpret_cast<ORVA_ST_MULTI_DEVICE_INFO*>(data.data());
        list->nDevNum = pick(rng, kListCounts);
        const int entries = below(rng, 3) == 0 ? MAX_DEVICE_COUNT : below(rng, 4);
        for (int i = 0; i < entries; ++i) {
            ORVA_ST_DEVICE_INFO& entry = list->astDevice[i];
            entry.nPortNo = below(rng, 2) ? 20 + below(rng, kSlots) : pick(rng, kPorts);
            entry.nProtocol = pick(rng, kPorts);
            const int name = below(rng, 4);
            if (name == 0) {
                const QByteArray text = slotName(below(rng, kSlots)).toLatin1();
                std::memcpy(entry.szDeviceName, text.constData(), size_t(text.size()));
            } else if (name == 1) {
                std::memset(entry.szDeviceName, 'x', sizeof entry.szDeviceName - 1);
            } else if (name == 2) {
                std::memset(entry.szDeviceName, 'y', sizeof entry.szDeviceName);
            }
        }
        return data;
    }

    void emitDevMgr(Rng& rng)
    {
        int code = pick(rng, kDevMgrCodes);
        if (below(rng, 12) == 0)
            code = pick(rng, kUnknownCodes);
        switch (code) {
        case ORVA_EVENT_DEV_RF_SWITCH:
            if (below(rng, 10) == 0)
                OrvaSim::emitEvent(Channel::DevMgr, code);
            else
                OrvaSim::emitEvent(Channel::DevMgr, code,
                                   OrvaSim::eventWords({pick(rng, kSwitchWords), pick(rng, kSwitchWords)}));
            break;
        case ORVA_EVENT_DEV_POWER_MGR:
            emitWord(Channel::DevMgr, code, pick(rng, kPowerStates), rng);
            break;
        case ORVA_EVENT_DEV_OTA_STATE:
            emitWord(Channel::DevMgr, code, quint32(pick(rng, kOtaStates)), rng);
            break;
        case ORVA_EVENT_DEV_SIM_STATE_CHANGE:
            emitWord(Channel::DevMgr, code, pick(rng, kSimStates), rng);
            break;
        case ORVA_EVENT_DEV_FP_VERIFY_IND:
            emitWord(Channel::DevMgr, code, pick(rng, kFingerReports), rng);
            break;
        default:
            OrvaSim::emitEvent(Channel::DevMgr, code);
            break;
        }
    }

    // One word, now and then with a second one after it or none at all.
    void emitWord(Channel channel, int code, quint32 word, Rng& rng)
    {
        const int shape = below(rng, 12);
        QByteArray data;
        if (shape == 0)
            data = QByteArray();
        else if (shape == 1)
            data = OrvaSim::eventWords({word, pick(rng, kSimStates)});
        else
            data = OrvaSim::eventWords({word});
        if (code == ORVA_EVENT_DEV_POWER_MGR &&
            (channel == Channel::DevMgr || channel == Channel::MultiDevice))
            tallyPower(!data.isEmpty(), word);
        OrvaSim::emitEvent(channel, code, data);
    }

    void tallyPower(bool withData, quint32 word)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (withData)
            m_power.words.append(word);
        else
            ++m_power.withoutData;
    }

    QVector<OrvaSim::DeviceModel> m_presets;
    QVector<int> m_presetWeights;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::condition_variable m_idle;
    int m_tickets[kThreads] = {};
    bool m_all = false;
    bool m_stop = false;
    bool m_hold = false;
    int m_busy = 0;
    PowerTally m_power;
    std::atomic<int> m_remaining{0};
    std::atomic<qint64> m_operations{0};
};

// ---------------------------------------------------------------------------
// Messages. The plugin's and the stand-ins' traces stay at what the
// environment's logging rules ask for (a build with DEVMGR_TEST_TRACE turns
// them on, so that every trace line of a storm is formatted); without rules
// they are off. Trace lines are formatted but not printed.
//
// Their warnings are the plugin's way of telling of a fault. The storm makes
// some on purpose: SDK calls that fail (cards pulled under them, wrong
// codes), device lists longer than the list holds, card actions on slots
// without a card. Any other warning of theirs fails the storm. Qt's own
// warnings go through, the first few of each text.

QtMessageHandler g_previousHandler = nullptr;
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;
bool g_traceRequested = false;
std::atomic<int> g_provokedWarnings{0};
std::atomic<qint64> g_traceLines{0};
std::mutex g_messageMutex;
QHash<QString, int> g_qtWarnings;
QStringList g_unexpectedWarnings; // under g_messageMutex

// Warnings the storm provokes on purpose, by the start of their text (after
// the plugin's time, file and function).
const char* const kProvokedWarnings[] = {
    // The plugin: the SDK refused or failed a call.
    "ORVA_DevSrv_",
    "the SDK reported ",
    "a number does not fit the device's field",
    // The stand-in: card actions of a thread on a slot it left empty.
    "no card named ",
    "over-the-air state ",
    "end of an over-the-air call that is not running",
};

bool provokedWarning(const QString& message)
{
    // The plugin's lines start with "time : file : function : ".
    QString text = message;
    const int fields = text.count(QStringLiteral(" : "));
    if (fields >= 3)
        text = text.section(QStringLiteral(" : "), 3).trimmed();
    for (const char* start : kProvokedWarnings) {
        if (text.startsWith(QLatin1String(start)))
            return true;
    }
    return text.endsWith(QLatin1String(" without a card"));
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
    if (ours && (type == QtDebugMsg || type == QtInfoMsg)) {
        ++g_traceLines;
        return;
    }
    if (ours && type == QtWarningMsg) {
        if (provokedWarning(message)) {
            ++g_provokedWarnings;
            return;
        }
        std::lock_guard<std::mutex> lock(g_messageMutex);
        if (g_unexpectedWarnings.size() < 20)
            g_unexpectedWarnings.append(QStringLiteral("%1: %2").arg(QLatin1String(context.category), message));
    }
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

// Tracks how deep the GUI thread is in event delivery, so that the storm
// knows whether anything of the plugin's is on the stack below a step.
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

bool isCodeDialogName(const QString& name)
{
    return name == QLatin1String(kVerifyDlg) || name == QLatin1String(kPinDlg) ||
           name == QLatin1String(kModifyDlg) || name == QLatin1String(kPukDlg);
}

QList<QWidget*> visibleWindows(bool (*match)(const QString&))
{
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && match(widget->objectName()))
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

} // namespace

// ---------------------------------------------------------------------------

class tst_EventStorm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void storm();
    void cleanupTestCase();

private:
    // The host's side of the plugin's life.
    bool startPlugin();
    void destroyPlugin();

    // The GUI thread's part of the storm: one step per timer shot.
    void step();
    void answerBox(QMessageBox* box, bool now);
    void actOnWindow(QWidget* window);
    void actOnCodeDialog(QWidget* dialog);
    void actOnChooser(QWidget* dialog);
    void actOnWizard(QWidget* dialog);
    void menuCommand(bool dialogsOnly);
    // A look at a code dialog in a still moment: the threads held, every
    // event they queued delivered and handled. With `pullFirst` the GUI
    // thread pulls every card first and the look expects the dialogs gone.
    void startLook(bool pullFirst);
    void lookRound();
    void typeInto(QLineEdit* edit, const QString& text);
    void click(QAbstractButton* button);
    void closeByUser(QWidget* window);

    // Between bursts.
    void settle();
    void checkAfterBurst(int burst);
    void pullEveryCard();
    // Sets m_fpLockInWindow when a lock event was delivered since the last look.
    void noteLockEvents();
    bool waitForFingerprintThread();
    QStringList everyCardPulledFailures();
    QStringList attemptsFailures();
    QStringList chooserFailures();
    void checkNotifications(QStringList* failures);
    void checkSubmittedCodes(QStringList* failures);
    bool fingerprintThreadIdle() const;
    void rememberVisibleDialogs();

    void fail(const QString& what);
    void note(const QString& what);
    QString replayLine() const;
    int submittedCodes() const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void onNotified(const QString& target, unsigned int code, quintptr wParam, quintptr lParam);

    // Set up
    QTemporaryDir m_dir;
    QPluginLoader m_loader;
    HostFixture::RecordingServices m_host;
    QObject* m_plugin = nullptr;
    IUIPlugin* m_ui = nullptr;
    INotify* m_pluginNotify = nullptr;
    QPointer<QObject> m_service;
    IDeviceMgr* m_manager = nullptr;
    QVector<OrvaSim::DeviceModel> m_presets;
    QVector<int> m_presetWeights;

    // Parameters
    quint64 m_seed = 0;
    qint64 m_events = kDefaultEvents;
    Rng m_gui;

    // Running state
    SdkStorm m_sdk;
    bool m_running = false;
    bool m_stopping = false;
    bool m_paused = false;
    qint64 m_pausedMs = 0;
    qint64 m_pauses = 0;
    int m_actionDepth = 0;
    bool m_calling = false;
    int m_inMenuOpen = 0;
    int m_restartInSteps = -1;
    QString m_failure;
    QElapsedTimer m_drainTimer;
    bool m_looking = false;
    bool m_lookDue = true;
    bool m_lookAfterPull = false;
    int m_lookRounds = 0;
    int m_lookStable = 0;
    int m_lookDelivered = 0;
    // What the GUI thread did and saw last, printed with a failure.
    QStringList m_recent;

    // Counts of this window (since the last check)
    QHash<unsigned int, int> m_notifications;
    QList<quint32> m_powerWordsNotified;
    bool m_serviceChangedInWindow = false;
    bool m_fpIdleAtWindowStart = true;
    // A lock event reached the service since the last check: its thread
    // may not have announced itself yet.
    bool m_fpLockInWindow = false;
    int m_lockEventsSeen = 0;
    int m_deliveredSeen = 0;
    unsigned int m_lastSimNotification = 0;
    QList<QPointer<QWidget>> m_visibleAtLastCheck;

    // Totals
    qint64 m_expectedCodes = 0;
    qint64 m_steps = 0;
    qint64 m_okPresses = 0;
    qint64 m_unconfirmedOkPresses = 0;
    qint64 m_boxesAnswered = 0;
    qint64 m_menuCommands = 0;
    qint64 m_destroys = 0;
    qint64 m_nestedDestroys = 0;
    qint64 m_verifyOpenedByPlugin = 0;
    qint64 m_checks = 0;
    qint64 m_skippedAttemptChecks = 0;
    qint64 m_looks = 0;
    qint64 m_attemptComparisons = 0;
    qint64 m_pullsWithDialog = 0;
    qint64 m_menuOverDialog = 0;
};

void tst_EventStorm::initTestCase()
{
    const QByteArray seedText = qgetenv("STORM_SEED");
    bool ok = false;
    m_seed = seedText.toULongLong(&ok);
    if (!ok)
        m_seed = quint64(QDateTime::currentMSecsSinceEpoch()) ^
                 (quint64(QCoreApplication::applicationPid()) << 40);
    const QByteArray eventsText = qgetenv("STORM_EVENTS");
    if (!eventsText.isEmpty()) {
        m_events = eventsText.toLongLong(&ok);
        QVERIFY2(ok && m_events > 0, "STORM_EVENTS must be a positive number");
    }
    qInfo("event storm: %s", qPrintable(replayLine()));
    std::seed_seq sequence{quint32(m_seed), quint32(m_seed >> 32), 0x6775u};
    m_gui.seed(sequence);

    g_traceRequested = qEnvironmentVariable("QT_LOGGING_RULES").contains(QLatin1String("devicemgr"));
    g_previousFilter = QLoggingCategory::installFilter(&stormCategoryFilter);
    g_previousHandler = qInstallMessageHandler(&stormMessageHandler);

    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
    HostStub::reset();
    OrvaSim::reset();

    // The plugin's data beside the library, with an activation settings
    // file that lets the user choose, so that every page can be reached.
    const QString pluginData = m_dir.filePath(QStringLiteral("plugins/DeviceMgrUIPlugin"));
    QVERIFY(QDir().mkpath(pluginData));
    const QString shipped = QStringLiteral(DEVMGR_BUILD_DIR "/plugins/DeviceMgrUIPlugin/");
    for (const char* file : {"GIDConfig.xml", "DeviceSelect"})
        QFile::copy(shipped + QLatin1String(file), pluginData + QLatin1Char('/') + QLatin1String(file));
    QFile active(pluginData + QStringLiteral("/active.xml"));
    QVERIFY(active.open(QIODevice::WriteOnly));
    active.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvadoc><main>"
                 "<activetype>2</activetype><autonum>*228</autonum><displaycode>0</displaycode>"
                 "<showtype>0</showtype><min length=\"10\">1</min><mdn length=\"10\">1</mdn>"
                 "<sid length=\"5\">1</sid><prl>1</prl></main></orvadoc>\n");
    active.close();

    // A product that asks for the network unlock code and allows offline and
    // detach, as the demo host's.
    CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("imsi_detach"),
                             QStringLiteral("yes"));
    CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("gprs_detach"),
                             QStringLiteral("yes"));
    CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("simtype"),
                             QStringLiteral("SIM/USIM"));
    CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("uimtype"), QStringLiteral("UIM"));
    CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QStringLiteral("0"));

    // Cards from the shipped presets, the fingerprint lock rarely: its
    // start-up events are released one a second.
    const struct
    {
        const char* file;
        int weight;
    } presets[] = {
        {"pin-required.json", 40},     {"plain-sim.json", 24},          {"puk-required.json", 18},
        {"puk-last-attempt.json", 12}, {"network-locked.json", 24},     {"network-deadlocked.json", 9},
        {"invalid-sim.json", 12},      {"cdma-not-activated.json", 9},  {"cdma-ota-held.json", 9},
        {"cdma-manual.json", 9},       {"cdma-subsidy-locked.json", 9}, {"multimode-romsim.json", 9},
        {"fingerprint-lock.json", 1},
    };
    for (const auto& preset : presets) {
        OrvaSim::DeviceModel model;
        QString error;
        QVERIFY2(OrvaSim::loadPreset(QStringLiteral(ORVASIM_PRESET_DIR "/") + QLatin1String(preset.file),
                                     &model, &error),
                 qPrintable(error));
        m_presets.append(model);
        m_presetWeights.append(preset.weight);
    }
    m_sdk.setPresets(m_presets, m_presetWeights);

    m_host.create(QSize(800, 600));
    connect(m_host.notify, &HostStub::NotifyService::notified, this, &tst_EventStorm::onNotified);
    qApp->installEventFilter(this);

    m_loader.setFileName(QStringLiteral(DEVMGR_PLUGIN_FILE));
    QVERIFY2(m_loader.load(), qPrintable(m_loader.errorString()));
    m_plugin = m_loader.instance();
    QVERIFY(m_plugin);
    m_ui = qobject_cast<IUIPlugin*>(m_plugin);
    m_pluginNotify = qobject_cast<INotify*>(m_plugin);
    QVERIFY(m_ui);
    QVERIFY(m_pluginNotify);
}

QString tst_EventStorm::replayLine() const
{
    return QStringLiteral("replay: STORM_SEED=%1 STORM_EVENTS=%2").arg(m_seed).arg(m_events);
}

bool tst_EventStorm::startPlugin()
{
    note(QStringLiteral("Init, QueryInterface, ShowWindow, Notify 258"));
    if (!m_ui->Init())
        return false;
    QObject* object = nullptr;
    if (!m_ui->QueryInterface(IID_DEVICE_MGR, &object) || !object)
        return false;
    m_manager = qobject_cast<IDeviceMgr*>(object);
    if (!m_manager)
        return false;
    m_service = object;
    QRect rect;
    if (!m_ui->ShowWindow(m_host.frame, rect))
        return false;
    m_calling = false;
    m_serviceChangedInWindow = true;
    m_pluginNotify->Notify(258, 0, 0);
    return true;
}

void tst_EventStorm::destroyPlugin()
{
    note(QStringLiteral("UnSDKRegisterEvent, OnDestroy"));
    m_manager = nullptr;
    m_serviceChangedInWindow = true;
    ++m_destroys;
    m_ui->UnSDKRegisterEvent();
    m_ui->OnDestroy();
    if (m_service)
        fail(QStringLiteral("the service outlived OnDestroy"));
}

void tst_EventStorm::note(const QString& what)
{
    m_recent.append(QStringLiteral("step %1, after event %2: %3")
                        .arg(m_steps)
                        .arg(OrvaSim::deliveredEventCount())
                        .arg(what));
    if (m_recent.size() > 80)
        m_recent.removeFirst();
}

void tst_EventStorm::fail(const QString& what)
{
    if (m_failure.isEmpty()) {
        const int first = qMax(0, OrvaSim::deliveredEventCount() - 80);
        const QList<QPair<Channel, int>> delivered = OrvaSim::deliveredEventsFrom(first);
        QStringList events;
        const char* const channels[] = {"I", "D", "M", "C"};
        for (int i = 0; i < delivered.size(); ++i)
            events << QStringLiteral("%1:%2%3")
                          .arg(first + i + 1)
                          .arg(QLatin1String(channels[int(delivered.at(i).first)]))
                          .arg(delivered.at(i).second);
        qWarning("event storm: last GUI steps:\n  %s\nlast SDK events delivered: %s",
                 qPrintable(m_recent.join(QStringLiteral("\n  "))),
                 qPrintable(events.join(QLatin1Char(' '))));
        m_failure = QStringLiteral("%1 (burst after %2 operations, GUI step %3; %4)")
                        .arg(what)
                        .arg(m_sdk.operations())
                        .arg(m_steps)
                        .arg(replayLine());
        qWarning("event storm: %s", qPrintable(m_failure));
    }
    m_stopping = true;
    m_sdk.grantAll();
}

int tst_EventStorm::submittedCodes() const
{
    int count = 0;
    for (const char* function :
         {"ORVA_DevSrv_VerifyPin", "ORVA_DevSrv_EnablePin", "ORVA_DevSrv_DisablePin", "ORVA_DevSrv_ChangePin",
          "ORVA_DevSrv_UnblockPin", "ORVA_DevSrv_VerifyCardLock"})
        count += OrvaSim::callCount(function);
    return count;
}

bool tst_EventStorm::fingerprintThreadIdle() const
{
    return HostStub::threadCount(QLatin1String(kFpThreadFile)) == 0 && !m_fpLockInWindow;
}

// ---------------------------------------------------------------------------
// Observing what the host and the user see

void tst_EventStorm::onNotified(const QString& target, unsigned int code, quintptr wParam,
                                quintptr /*lParam*/)
{
    ++m_notifications[code];
    if (code == 582) {
        if (target != QLatin1String(CLSID_MINIFRAME))
            fail(QStringLiteral("582 went to \"%1\", not to the mini frame only").arg(target));
    } else if (!target.isEmpty()) {
        fail(QStringLiteral("%1 was sent to \"%2\" instead of broadcast").arg(code).arg(target));
    }
    if (code == 854)
        m_powerWordsNotified.append(quint32(wParam));
    if (code == 578 || code == 579)
        m_lastSimNotification = code;
    note(QStringLiteral("notification %1").arg(code));
}

bool tst_EventStorm::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow())
        note(QStringLiteral("%1 %2 \"%3\"")
                 .arg(QLatin1String(event->type() == QEvent::Show ? "shown" : "hidden"),
                      watched->objectName(), static_cast<QWidget*>(watched)->windowTitle()));
    const bool pluginOpensVerify = event->type() == QEvent::Show && watched->isWidgetType() &&
                                   watched->objectName() == QLatin1String(kVerifyDlg) &&
                                   static_cast<QWidget*>(watched)->isWindow() && m_inMenuOpen == 0;
    if (pluginOpensVerify)
        ++m_verifyOpenedByPlugin;
    if (pluginOpensVerify && m_lastSimNotification != 579) {
        fail(QStringLiteral("the plugin opened the verify-PIN dialog without telling the host 579 first "
                            "(last SIM notification %1)")
                 .arg(m_lastSimNotification));
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The user and the host, one step at a time

void tst_EventStorm::step()
{
    if (!m_running)
        return;
    // Scheduled first: the action below may run a nested loop, inside which
    // the storm goes on. Between bursts it only waits for boxes.
    QTimer::singleShot(m_sdk.done() || m_stopping || m_paused ? 1 : 0, this, &tst_EventStorm::step);
    ++m_steps;

    const quint64 draw = m_gui();
    // With a code dialog up the user gets more steps between two events:
    // what the storm checks is what the user does with the dialog.
    const QWidget* active = QApplication::activeModalWidget();
    const bool slowEvents = active && isCodeDialogName(active->objectName()) && ((draw >> 4) % 6) != 0;
    if (!m_sdk.done() && !m_stopping && !slowEvents) {
        for (int t = 0; t < kThreads; ++t)
            m_sdk.grant(t, int(((draw >> (2 * t)) & 3) == 0));
    }

    const QList<QWidget*> codeDialogs = visibleWindows(&isCodeDialogName);
    if (codeDialogs.size() > 1)
        fail(QStringLiteral("%1 code dialogs open at once (seen at loop level %2): %3")
                 .arg(codeDialogs.size())
                 .arg(QThread::currentThread()->loopLevel())
                 .arg(describe(codeDialogs)));

    const bool draining = m_sdk.done() || m_stopping || m_paused;
    if (!draining)
        m_drainTimer.invalidate();
    else if (!m_drainTimer.isValid())
        m_drainTimer.start();

    // Boxes run their own loops: while one is open nothing below it returns.
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            if (box->isVisible())
                boxes.append(box);
        }
    }
    if (!boxes.isEmpty()) {
        QMessageBox* box = boxes.at(int((draw >> 8) % quint64(boxes.size())));
        answerBox(box, draining || ((draw >> 16) & 3) != 0);
        return;
    }
    if (m_looking)
        return;
    if (draining) {
        // Only a modal loop the storm does not know would keep it here.
        if (m_drainTimer.elapsed() > 30000) {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && !modal->objectName().startsWith(QLatin1String("DeviceMgrUI")) &&
                !modal->objectName().startsWith(QLatin1String("ChooseDevice"))) {
                qWarning("event storm: closing an unexpected modal window %s",
                         qPrintable(modal->objectName()));
                closeByUser(modal);
            }
        }
        return;
    }

    const bool quietMoment =
        g_notifyDepth.load() <= 1 && QThread::currentThread()->loopLevel() == 0 && m_actionDepth == 0;
    if (!m_manager) {
        if (quietMoment && m_restartInSteps >= 0 && m_restartInSteps-- == 0) {
            m_restartInSteps = -1;
            if (!startPlugin())
                fail(QStringLiteral("the plugin did not start again after OnDestroy"));
        }
        return;
    }
    if (QThread::currentThread()->loopLevel() > kMaxNesting)
        return;

    // The host ends the plugin now and then: between two events, or while
    // a box, a question or a dialog of the plugin waits for the user.
    if (((draw >> 20) % (quietMoment ? 400 : 60)) == 0) {
        if (!quietMoment)
            ++m_nestedDestroys;
        destroyPlugin();
        m_restartInSteps = int((draw >> 32) % 6);
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    const bool codeDialogUp = modal && isCodeDialogName(modal->objectName());
    // Every other step with a code dialog up is a look at it; now and then
    // the user pulls every card first.
    if (codeDialogUp && quietMoment) {
        if (m_lookDue) {
            m_lookDue = false;
            startLook(fingerprintThreadIdle() && ((draw >> 44) % 8) == 0);
            return;
        }
        m_lookDue = true;
    }

    // Now and then the user only looks; with a code dialog up, seldom.
    if (((draw >> 40) % 10) < (codeDialogUp ? 1 : 3))
        return;

    if (codeDialogUp && ((draw >> 48) % 4) == 0) {
        // The host's other window (the mini frame) is not under the dialog:
        // its menu may ask for another code dialog.
        ++m_menuOverDialog;
        menuCommand(true);
    } else if (modal) {
        actOnWindow(modal);
    } else {
        menuCommand(((draw >> 52) & 1) != 0);
    }
}

void tst_EventStorm::startLook(bool pullFirst)
{
    m_looking = true;
    m_lookAfterPull = pullFirst;
    m_lookRounds = 0;
    m_lookStable = 0;
    m_sdk.hold();
    if (pullFirst) {
        ++m_pullsWithDialog;
        note(QStringLiteral("every card pulled with %1 open").arg(QApplication::activeModalWidget()->objectName()));
        pullEveryCard();
    }
    OrvaSim::waitForEvents();
    m_lookDelivered = OrvaSim::deliveredEventCount();
    QMetaObject::invokeMethod(this, &tst_EventStorm::lookRound, Qt::QueuedConnection);
}

void tst_EventStorm::lookRound()
{
    if (!m_looking)
        return;
    // Still: nothing of the plugin's on the stack, and two rounds through
    // the posted events without a new SDK event.
    const bool quiet =
        g_notifyDepth.load() <= 1 && QThread::currentThread()->loopLevel() == 0 && m_actionDepth == 0;
    OrvaSim::waitForEvents();
    const int delivered = OrvaSim::deliveredEventCount();
    if (!quiet || delivered != m_lookDelivered) {
        m_lookStable = 0;
        m_lookDelivered = delivered;
    } else {
        ++m_lookStable;
    }
    if (m_lookStable < 2 && ++m_lookRounds < 5000 && !m_stopping) {
        QMetaObject::invokeMethod(this, &tst_EventStorm::lookRound, Qt::QueuedConnection);
        return;
    }
    noteLockEvents();
    if (m_lookStable >= 2 && m_manager && fingerprintThreadIdle()) {
        ++m_looks;
        QStringList failures = attemptsFailures();
        if (m_lookAfterPull)
            failures << everyCardPulledFailures();
        for (const QString& warning : takeUnexpectedWarnings())
            failures << QStringLiteral("a warning the storm did not provoke: %1").arg(warning);
        for (const QString& failure : qAsConst(failures))
            fail(failure);
    }
    m_looking = false;
    m_sdk.release();
}

void tst_EventStorm::answerBox(QMessageBox* box, bool now)
{
    if (!now)
        return;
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

void tst_EventStorm::click(QAbstractButton* button)
{
    ++m_actionDepth;
    QTest::mouseClick(button, Qt::LeftButton);
    --m_actionDepth;
}

void tst_EventStorm::closeByUser(QWidget* window)
{
    ++m_actionDepth;
    HostStub::closeByUser(window);
    --m_actionDepth;
}

void tst_EventStorm::typeInto(QLineEdit* edit, const QString& text)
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

void tst_EventStorm::actOnWindow(QWidget* window)
{
    const QString name = window->objectName();
    if (isCodeDialogName(name)) {
        actOnCodeDialog(window);
    } else if (name == QLatin1String(kChooserDlg)) {
        actOnChooser(window);
    } else if (name == QLatin1String(kWizardDlg)) {
        actOnWizard(window);
    } else if (name == QLatin1String(kInfoDlg)) {
        // The information dialog goes by itself after a few seconds; a user
        // who wants the menu closes it.
        if (below(m_gui, 2) == 0)
            closeByUser(window);
    } else if (name == QLatin1String(kFpDlg)) {
        // The lock window refuses to close; a user tries now and then.
        if (below(m_gui, 20) == 0)
            closeByUser(window);
    } else {
        qWarning("event storm: closing modal window %s", qPrintable(name));
        closeByUser(window);
    }
}

void tst_EventStorm::actOnCodeDialog(QWidget* dialog)
{
    const QString name = dialog->objectName();
    const bool hasCard = OrvaSim::hasCurrentDevice();
    const OrvaSim::DeviceModel card = hasCard ? OrvaSim::currentDevice() : OrvaSim::DeviceModel();
    const bool cardLockMode = name == QLatin1String(kPinDlg) &&
                              dialog->windowTitle() == QLatin1String("IDS_MAINFRM_CARDLOCKDLG_CAPTION");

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

    // The dialogs that take three entries get them filled more often: a
    // user who starts typing a new PIN mostly finishes.
    int action = below(m_gui, 100);
    if (entries.size() == 3 && action < 70)
        action = 0;
    if (action < 55) {
        // Type the code, right or wrong, and (mostly) press OK.
        const bool right = below(m_gui, 20) < 7;
        QString code;
        if (name == QLatin1String(kPukDlg))
            code = right ? card.puk : digits(m_gui, 8);
        else if (cardLockMode)
            code = right ? card.cardLockCode : digits(m_gui, 8);
        else
            code = right ? card.pin : digits(m_gui, 4 + below(m_gui, 5));
        QPointer<QWidget> guard(dialog);
        typeInto(entries.at(0), code);
        if (entries.size() == 3) {
            const QString newPin = digits(m_gui, 4 + below(m_gui, 5));
            // A confirmation that differs must not reach the card; in the
            // change-PIN dialog it is the typo a user makes most.
            const bool typo = below(m_gui, name == QLatin1String(kModifyDlg) ? 2 : 3) == 0;
            const QString confirmation = typo ? digits(m_gui, 4 + below(m_gui, 5)) : newPin;
            if (guard)
                typeInto(entries.at(1), newPin);
            if (guard)
                typeInto(entries.at(2), confirmation);
        }
        if (!guard || below(m_gui, 10) == 0)
            return;
        if (!ok->isEnabled() || !ok->isVisible())
            return;
        bool submits = !m_calling;
        if (entries.size() == 3)
            submits = submits && entries.at(1)->text() == entries.at(2)->text();
        if (submits)
            ++m_expectedCodes;
        ++m_okPresses;
        if (entries.size() == 3 && entries.at(1)->text() != entries.at(2)->text())
            ++m_unconfirmedOkPresses;
        note(QStringLiteral("OK in %1 (%2 code%3)")
                 .arg(name, QLatin1String(right ? "right" : "wrong"),
                      QLatin1String(submits ? "" : ", not submitted")));
        click(ok);
    } else if (action < 62) {
        typeInto(entries.at(below(m_gui, entries.size())), digits(m_gui, 1 + below(m_gui, 9)));
    } else if (action < 77) {
        note(QStringLiteral("Cancel in %1").arg(name));
        click(cancel);
    } else if (action < 84) {
        note(QStringLiteral("Escape in %1").arg(name));
        ++m_actionDepth;
        QTest::keyClick(dialog, Qt::Key_Escape);
        --m_actionDepth;
    } else if (action < 90) {
        note(QStringLiteral("close button of %1").arg(name));
        closeByUser(dialog);
    }
}

void tst_EventStorm::actOnChooser(QWidget* dialog)
{
    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("ChooseDevice_TableWidget"));
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("ChooseDevice_buttonOk"));
    auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("ChooseDevice_buttonCancel"));
    if (!table || !ok || !cancel) {
        fail(QStringLiteral("the chooser lacks its table or buttons"));
        return;
    }
    const int action = below(m_gui, 10);
    if (action < 5) {
        if (table->rowCount() > 0 && below(m_gui, 5) != 0)
            table->selectRow(below(m_gui, table->rowCount()));
        note(QStringLiteral("chooser OK, row %1").arg(table->currentRow()));
        click(ok);
    } else if (action < 8) {
        note(QStringLiteral("chooser Cancel"));
        click(cancel);
    } else {
        note(QStringLiteral("chooser close button"));
        closeByUser(dialog);
    }
}

void tst_EventStorm::actOnWizard(QWidget* dialog)
{
    auto* next = dialog->findChild<QPushButton*>(QStringLiteral("DeviceMgrUIplugin_ButtonNext"));
    auto* back = dialog->findChild<QPushButton*>(QStringLiteral("DeviceMgrUIplugin_ButtonBack"));
    auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("DeviceMgrUIplugin_ButtonCancel"));
    const bool hasCard = OrvaSim::hasCurrentDevice();
    const OrvaSim::DeviceModel card = hasCard ? OrvaSim::currentDevice() : OrvaSim::DeviceModel();
    const int action = below(m_gui, 20);
    if (action < 4) {
        if (cancel && cancel->isVisible())
            click(cancel);
    } else if (action < 5) {
        closeByUser(dialog);
    } else if (action < 7) {
        if (back && back->isVisible() && back->isEnabled())
            click(back);
    } else if (action < 9) {
        const QList<QRadioButton*> radios = dialog->findChildren<QRadioButton*>();
        if (!radios.isEmpty() && radios.at(0)->isVisible())
            click(radios.at(below(m_gui, radios.size())));
    } else {
        // Fill what the page asks for, then Next.
        QPointer<QWidget> guard(dialog);
        const bool right = below(m_gui, 3) != 0;
        if (auto* msl = dialog->findChild<QLineEdit*>(QStringLiteral("DeviceMgrUIPlugin_LineMSL"))) {
            if (msl->isVisible())
                typeInto(msl, right ? card.msl : digits(m_gui, 6));
        }
        if (guard) {
            if (auto* key = dialog->findChild<QLineEdit*>(QStringLiteral("DeviceMgrUIPlugin_EditOTKBox"))) {
                if (key->isVisible())
                    typeInto(key, right ? card.otksl : digits(m_gui, 6));
            }
        }
        for (const char* field :
             {"DeviceMgrUIPlugin_LineMIN", "DeviceMgrUIPlugin_LineMDN", "DeviceMgrUIPlugin_LineSID"}) {
            if (!guard)
                break;
            if (auto* edit = dialog->findChild<QLineEdit*>(QLatin1String(field))) {
                if (edit->isVisible())
                    typeInto(edit, digits(m_gui, 1 + below(m_gui, 10)));
            }
        }
        if (guard && next && next->isVisible() && next->isEnabled())
            click(next);
    }
}

void tst_EventStorm::menuCommand(bool dialogsOnly)
{
    // The first five commands open code dialogs; of those, the ones that
    // take a code twice (verify, change) most often.
    int command = below(m_gui, 100);
    if (dialogsOnly) {
        const int r = below(m_gui, 10);
        command = r < 3 ? 5 : r < 8 ? 33 : below(m_gui, 29);
    }
    // The host offers the SIM commands for an available device only.
    const auto available = [this] {
        ++m_actionDepth;
        const bool result = m_manager->IsDeviceAvialable();
        --m_actionDepth;
        return result;
    };
    IDeviceMgr* manager = m_manager;
    const struct
    {
        int below;
        const char* name;
        bool needsDevice;
        std::function<void()> run;
    } commands[] = {
        {10, "VerifyPIN", true, [=] { manager->VerifyPIN(); }},
        {17, "EnablePIN", true, [=] { manager->EnablePIN(); }},
        {24, "DisablePIN", true, [=] { manager->DisablePIN(); }},
        {29, "UnlockPIN", true, [=] { manager->UnlockPIN(); }},
        {38, "ModifyPIN", true, [=] { manager->ModifyPIN(); }},
        {41, "EnableRF", false, [=] { manager->EnableRF(); }},
        {44, "DisableRF", false, [=] { manager->DisableRF(); }},
        {46, "SetOffline", false, [=] { manager->SetOffline(); }},
        {48, "DetatchGPRS", false, [=] { manager->DetatchGPRS(); }},
        {52, "ShowChooseDevice", false, [=] { manager->ShowChooseDevice(); }},
        {55, "IsValidSim", false, [=] { manager->IsValidSim(); }},
        {58, "ActivateDevice", true, [=] { manager->ActivateDevice(); }},
        {61, "StartDetectDevice", false, [=] { manager->StartDetectDevice(); }},
        {62, "GetLastUsedDeviceName", false, [=] { manager->GetLastUsedDeviceName(); }},
        {63, "IsGIDMatched", false, [=] { manager->IsGIDMatched(QStringLiteral("Storm")); }},
        {67, "checkPINWithWin7", false, [=] { manager->checkPINWithWin7(); }},
        {70, "Notify 320", false, [this] { m_pluginNotify->Notify(320, 0, 0); }},
        {73, "Notify call", false,
         [this] {
             const unsigned int call = 784 + unsigned(below(m_gui, 4));
             note(QStringLiteral("  call notification %1").arg(call));
             m_calling = call != 787;
             m_pluginNotify->Notify(call, 0, 0);
         }},
        {74, "Notify unknown", false,
         [this] { m_pluginNotify->Notify(unsigned(pick(m_gui, kUnknownCodes)), 0xFFFFFFFFu, 0); }},
    };
    for (const auto& entry : commands) {
        if (command >= entry.below)
            continue;
        if (entry.needsDevice && !available())
            return;
        ++m_menuCommands;
        note(QStringLiteral("menu %1").arg(QLatin1String(entry.name)));
        // A verify-PIN dialog the host asks for itself needs no 579 first;
        // the PIN check it may run is the plugin's own.
        const bool opensOnRequest = qstrcmp(entry.name, "checkPINWithWin7") != 0;
        QPointer<QObject> service = m_service;
        ++m_actionDepth;
        if (opensOnRequest)
            ++m_inMenuOpen;
        entry.run();
        if (opensOnRequest)
            --m_inMenuOpen;
        --m_actionDepth;
        return;
    }
}

// ---------------------------------------------------------------------------
// Between bursts

void tst_EventStorm::settle()
{
    // Until the SDK's queue is empty and handling what it delivered sent
    // nothing more to it. Boxes that open meanwhile are answered by the
    // steps, which run inside their loops.
    int stableRounds = 0;
    for (int i = 0; i < 100000 && stableRounds < 2; ++i) {
        OrvaSim::waitForEvents();
        const int before = OrvaSim::deliveredEventCount();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        OrvaSim::waitForEvents();
        stableRounds = OrvaSim::deliveredEventCount() == before ? stableRounds + 1 : 0;
    }
}

void tst_EventStorm::rememberVisibleDialogs()
{
    m_visibleAtLastCheck.clear();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() &&
            (isCodeDialogName(window->objectName()) || window->objectName() == QLatin1String(kFpDlg)))
            m_visibleAtLastCheck.append(window);
    }
}

QStringList tst_EventStorm::everyCardPulledFailures()
{
    QList<QWidget*> left;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const QString name = window->objectName();
        if (window->isVisible() &&
            (isCodeDialogName(name) || name == QLatin1String(kFpDlg) || name == QLatin1String(kWizardDlg)))
            left.append(window);
    }
    if (left.isEmpty())
        return QStringList();
    return QStringList(QStringLiteral("every card pulled, yet still open: %1").arg(describe(left)));
}

QStringList tst_EventStorm::attemptsFailures()
{
    QStringList failures;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !isCodeDialogName(modal->objectName()) || !OrvaSim::hasCurrentDevice())
        return failures;
    const OrvaSim::DeviceModel card = OrvaSim::currentDevice();
    const QString name = modal->objectName();
    const bool pinBlocked = card.pukAttempts == 0;
    const bool pukRequired = !pinBlocked && card.pinAttempts == 0;
    QString labelName;
    int expected = 0;
    if (name == QLatin1String(kVerifyDlg)) {
        labelName = QStringLiteral("DeviceMgrUI_VerifyPINTimes");
        expected = (pinBlocked || pukRequired) ? 0 : card.pinAttempts;
    } else if (name == QLatin1String(kModifyDlg)) {
        labelName = QStringLiteral("DeviceMgrUI_labelModTimes");
        expected = (pinBlocked || pukRequired) ? 0 : card.pinAttempts;
    } else if (name == QLatin1String(kPukDlg)) {
        // A card that does not ask for its PUK does not tell its PUK
        // attempts: the dialog says it does not know them.
        labelName = QStringLiteral("DeviceMgrUI_labelPUKTimes");
        expected = pinBlocked ? 0 : pukRequired ? card.pukAttempts : -1;
    } else if (modal->windowTitle() == QLatin1String("IDS_MAINFRM_CARDLOCKDLG_CAPTION")) {
        labelName = QStringLiteral("DeviceMgrUI_m_plabelPINTimes");
        expected = card.cardLockAttempts;
    } else {
        labelName = QStringLiteral("DeviceMgrUI_m_plabelPINTimes");
        expected = (pinBlocked || pukRequired) ? 0 : card.pinAttempts;
    }
    auto* label = modal->findChild<QLabel*>(labelName);
    if (!label) {
        failures << QStringLiteral("%1 has no attempts label %2").arg(name, labelName);
        return failures;
    }
    ++m_attemptComparisons;
    const QString text = label->text().trimmed();
    bool ok = text == QLatin1String("IDS_MAINFRM_UNKNOWN");
    const int shown = ok ? -1 : text.toInt(&ok);
    // A refused PUK on a SIM that reports itself unusable leaves the count
    // unknown, whatever the card says.
    if (text == QLatin1String("IDS_MAINFRM_UNKNOWN") && name == QLatin1String(kPukDlg) &&
        quint32(card.simStatus) > 253)
        return failures;
    // So does the last wrong PUK when a SIM state event of the storm's told
    // the plugin the SIM is unusable, whatever the card model says: the
    // event's word is not kept, so a blocked card's "unknown" passes.
    if (text == QLatin1String("IDS_MAINFRM_UNKNOWN") && name == QLatin1String(kPukDlg) && pinBlocked)
        return failures;
    if (!ok || shown != expected)
        failures << QStringLiteral("%1 \"%2\" shows \"%3\" attempts, the card \"%4\" has %5 (-1: unknown)")
                        .arg(name, modal->windowTitle(), label->text(), card.name)
                        .arg(expected);
    return failures;
}

QStringList tst_EventStorm::chooserFailures()
{
    QStringList failures;
    for (QWidget* window :
         visibleWindows([](const QString& name) { return name == QLatin1String(kChooserDlg); })) {
        auto* table = window->findChild<QTableWidget*>(QStringLiteral("ChooseDevice_TableWidget"));
        const int cards = OrvaSim::devices().size();
        if (table && table->rowCount() != cards)
            failures << QStringLiteral("the chooser lists %1 devices, %2 are attached")
                            .arg(table->rowCount())
                            .arg(cards);
    }
    return failures;
}

void tst_EventStorm::checkNotifications(QStringList* failures)
{
    const QList<QPair<Channel, int>> delivered = OrvaSim::deliveredEventsFrom(m_deliveredSeen);
    QHash<int, int> devMgr; // codes delivered to the service's device-manager callback
    QHash<int, int> init;   // and to its initialisation callback
    for (const QPair<Channel, int>& event : delivered) {
        if (event.first == Channel::DevMgr || event.first == Channel::MultiDevice)
            ++devMgr[event.second];
        else if (event.first == Channel::DevInit)
            ++init[event.second];
    }
    const bool switched = devMgr.value(ORVA_EVENT_DEV_SWITCH) + devMgr.value(ORVA_EVENT_DEV_REJECT) > 0;
    m_deliveredSeen += delivered.size();

    const PowerTally power = m_sdk.takePowerTally();
    const bool fpIdle = fingerprintThreadIdle();
    if (m_manager && !m_serviceChangedInWindow) {
        const struct
        {
            int event;
            unsigned int notification;
        } pairs[] = {{6600, 4102}, {6650, 4101}, {6500, 583}, {6501, 584}};
        for (const auto& pair : pairs) {
            if (devMgr.value(pair.event) != m_notifications.value(pair.notification))
                *failures << QStringLiteral("%1 x %2 delivered, %3 x %4 sent")
                                 .arg(devMgr.value(pair.event))
                                 .arg(pair.event)
                                 .arg(m_notifications.value(pair.notification))
                                 .arg(pair.notification);
        }
        const int powerWithData = devMgr.value(ORVA_EVENT_DEV_POWER_MGR) - power.withoutData;
        if (powerWithData != m_notifications.value(854))
            *failures << QStringLiteral("%1 x 6616 with a status delivered, %2 x 854 sent")
                             .arg(powerWithData)
                             .arg(m_notifications.value(854));
        QList<quint32> offered = power.words;
        for (quint32 word : qAsConst(m_powerWordsNotified)) {
            if (!offered.removeOne(word))
                *failures << QStringLiteral("854 with wParam %1, which no 6616 carried").arg(word);
        }
        if (fpIdle && m_fpIdleAtWindowStart) {
            if (init.value(6008) != m_notifications.value(581))
                *failures << QStringLiteral("%1 x 6008 delivered, %2 x 581 sent")
                                 .arg(init.value(6008))
                                 .arg(m_notifications.value(581));
            if (init.value(6016) != m_notifications.value(582))
                *failures << QStringLiteral("%1 x 6016 delivered, %2 x 582 sent")
                                 .arg(init.value(6016))
                                 .arg(m_notifications.value(582));
        }
    }

    // A device that went takes its dialogs along.
    if (switched && m_manager && !m_serviceChangedInWindow) {
        QList<QWidget*> left;
        for (const QPointer<QWidget>& window : qAsConst(m_visibleAtLastCheck)) {
            if (window && window->isVisible())
                left.append(window);
        }
        if (!left.isEmpty())
            *failures
                << QStringLiteral("after a device switch or rejection still open: %1").arg(describe(left));
    }

    m_notifications.clear();
    m_powerWordsNotified.clear();
    m_serviceChangedInWindow = false;
    m_fpIdleAtWindowStart = fpIdle;
}

void tst_EventStorm::checkSubmittedCodes(QStringList* failures)
{
    const int submitted = submittedCodes();
    if (submitted != m_expectedCodes)
        *failures << QStringLiteral("the SDK was handed %1 codes, the OK presses submitted %2")
                         .arg(submitted)
                         .arg(m_expectedCodes);
}

void tst_EventStorm::noteLockEvents()
{
    const QList<QPair<Channel, int>> delivered = OrvaSim::deliveredEventsFrom(m_lockEventsSeen);
    for (const QPair<Channel, int>& event : delivered) {
        if (event.first == Channel::DevInit && event.second == ORVA_EVENT_DEV_FP_LOCK)
            m_fpLockInWindow = true;
    }
    m_lockEventsSeen += delivered.size();
}

void tst_EventStorm::pullEveryCard()
{
    for (const OrvaSim::DeviceModel& device : OrvaSim::devices())
        OrvaSim::unplugDevice(device.name);
}

// The fingerprint thread releases what it held one event a second. The
// storm pauses for it, lifting the lock as the user would, so that what it
// holds goes out before more start-ups pile up behind it. False when it
// never lets go.
bool tst_EventStorm::waitForFingerprintThread()
{
    noteLockEvents();
    if (fingerprintThreadIdle())
        return true;
    ++m_pauses;
    m_paused = true;
    QElapsedTimer waited;
    waited.start();
    // The thread a lock event started may not run yet.
    while (m_fpLockInWindow && HostStub::threadCount(QLatin1String(kFpThreadFile)) == 0 &&
           waited.elapsed() < 500) {
        QTest::qWait(10);
        settle();
    }
    m_fpLockInWindow = false;
    qint64 lastFinger = -10000;
    int fingers = 0;
    while (!fingerprintThreadIdle() && waited.elapsed() < 120000) {
        if (waited.elapsed() - lastFinger > 2000 &&
            !visibleWindows([](const QString& name) { return name == QLatin1String(kFpDlg); }).isEmpty()) {
            OrvaSim::emitEvent(Channel::DevMgr, ORVA_EVENT_DEV_FP_VERIFY_IND, OrvaSim::eventWords({0}));
            lastFinger = waited.elapsed();
            ++fingers;
        }
        QTest::qWait(20);
        settle();
    }
    settle();
    m_paused = false;
    m_pausedMs += waited.elapsed();
    if (qEnvironmentVariableIsSet("STORM_VERBOSE"))
        qInfo("event storm: paused %lld ms for the fingerprint thread, %d fingers", waited.elapsed(),
              fingers);
    return fingerprintThreadIdle();
}

void tst_EventStorm::checkAfterBurst(int burst)
{
    ++m_checks;
    noteLockEvents();
    QStringList failures;
    const QList<QWidget*> codeDialogs = visibleWindows(&isCodeDialogName);
    if (codeDialogs.size() > 1)
        failures << QStringLiteral("%1 code dialogs open at once: %2")
                        .arg(codeDialogs.size())
                        .arg(describe(codeDialogs));
    checkNotifications(&failures);
    checkSubmittedCodes(&failures);
    failures << chooserFailures();
    for (const QString& warning : takeUnexpectedWarnings())
        failures << QStringLiteral("a warning the storm did not provoke: %1").arg(warning);

    // The attempts shown are checked once the fingerprint thread has let go
    // of what it held: a start-up it still holds may be the one that closes
    // the dialog.
    if (fingerprintThreadIdle())
        failures << attemptsFailures();
    else
        ++m_skippedAttemptChecks;

    const bool quietCheck = (burst + 1) % kQuietCheckEvery == 0;
    if (quietCheck && failures.isEmpty() && m_failure.isEmpty()) {
        pullEveryCard();
        settle();
        // The removal lifts a fingerprint lock.
        if (!waitForFingerprintThread())
            failures << QStringLiteral(
                "every card pulled, the fingerprint thread still runs after two minutes");
        failures << everyCardPulledFailures();
        checkNotifications(&failures);
    }

    for (const QString& failure : qAsConst(failures))
        fail(failure);
    rememberVisibleDialogs();
    HostStub::clearCalls();
    HostStub::clearMessageBoxes();
}

// ---------------------------------------------------------------------------

void tst_EventStorm::storm()
{
    QVERIFY2(startPlugin(), "the plugin did not start");
    m_deliveredSeen = OrvaSim::deliveredEventCount();
    m_serviceChangedInWindow = true;
    settle();
    checkAfterBurst(-1);

    m_running = true;
    QTimer::singleShot(0, this, &tst_EventStorm::step);
    QElapsedTimer clock;
    clock.start();
    for (qint64 burst = 0; m_sdk.operations() < m_events && m_failure.isEmpty(); ++burst) {
        if (!waitForFingerprintThread()) {
            fail(QStringLiteral("the fingerprint thread still holds or releases events after two minutes"));
            break;
        }
        m_sdk.start(m_seed, int(burst),
                    int(qMin<qint64>(kThreads * kOpsPerTurnBurst, m_events - m_sdk.operations())));
        while (!m_sdk.done())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        settle();
        m_sdk.stop();
        checkAfterBurst(int(burst));
        if (burst % 500 == 499)
            qInfo("event storm: %lld operations, %lld GUI steps, %d widgets, %.1f s", m_sdk.operations(),
                  m_steps, QApplication::allWidgets().size(), clock.elapsed() / 1000.0);
    }

    // The last word: every card pulled, the plugin torn down as the host
    // does it, nothing of it left on screen.
    m_stopping = true;
    if (m_failure.isEmpty()) {
        pullEveryCard();
        settle();
        // The removal lifts a fingerprint lock; what the thread held goes
        // out first, one event a second, and the lock window with the last.
        QStringList failures;
        if (!waitForFingerprintThread())
            failures << QStringLiteral("every card pulled, the fingerprint thread still runs after two minutes");
        failures << everyCardPulledFailures();
        for (const QString& failure : qAsConst(failures))
            fail(failure);
    }
    settle();
    m_running = false;
    if (m_manager)
        destroyPlugin();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY2(QApplication::topLevelWidgets().size() == 1,
                 qPrintable(QStringLiteral("windows left after OnDestroy: %1; %2")
                                .arg(describe(QApplication::topLevelWidgets()), replayLine())));
    HOSTFIXTURE_COMPARE_NO_SDK_CALLBACKS();
    for (const QString& warning : takeUnexpectedWarnings())
        fail(QStringLiteral("a warning the storm did not provoke: %1").arg(warning));
    // Where the rules turn the trace on (the sanitizer build), the storm
    // formats every line of it.
    if (qEnvironmentVariable("QT_LOGGING_RULES").contains(QLatin1String("devicemgr.*.debug=true")) &&
        g_traceLines.load() == 0)
        fail(QStringLiteral("the logging rules ask for the trace, yet the storm formatted no trace line"));

    const QString summary =
        QStringLiteral("%1 operations, %2 GUI steps, %3 OK presses (%10 with a confirmation that differs), %4 boxes answered, %5 menu commands, "
                       "%6 verify-PIN dialogs the plugin opened, %7 tear-downs (%8 inside a nested loop or a "
                       "handler), %9 checks")
            .arg(m_sdk.operations())
            .arg(m_steps)
            .arg(m_okPresses)
            .arg(m_boxesAnswered)
            .arg(m_menuCommands)
            .arg(m_verifyOpenedByPlugin)
            .arg(m_destroys)
            .arg(m_nestedDestroys)
            .arg(m_checks)
            .arg(m_unconfirmedOkPresses) +
        QStringLiteral(" (%1 attempt checks skipped while the fingerprint thread held events), %2 looks at a "
                       "code dialog (%3 after pulling every card), %4 menu commands over a code dialog, %10 attempts labels compared, "
                       "%5 pauses for the fingerprint thread (%6 s), %7 warnings provoked on purpose, %8 trace lines, %9 s")
            .arg(m_skippedAttemptChecks)
            .arg(m_looks)
            .arg(m_pullsWithDialog)
            .arg(m_menuOverDialog)
            .arg(m_pauses)
            .arg(m_pausedMs / 1000.0, 0, 'f', 1)
            .arg(g_provokedWarnings.load())
            .arg(g_traceLines.load())
            .arg(clock.elapsed() / 1000.0, 0, 'f', 1)
            .arg(m_attemptComparisons);
    qInfo("event storm: %s", qPrintable(summary));
    QVERIFY2(m_failure.isEmpty(), qPrintable(m_failure));
}

void tst_EventStorm::cleanupTestCase()
{
    m_running = false;
    m_sdk.stop();
    if (m_manager)
        destroyPlugin();
    OrvaSim::reset();
    OrvaSim::waitForEvents();
    qApp->removeEventFilter(this);
    m_host.release();
    HostStub::reset();
}

int main(int argc, char** argv)
{
    // A long run on demand outlasts Qt Test's default five minutes per test
    // function; the test runner's own timeout still bounds the ctest run.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "86400000");
    StormApplication app(argc, argv);
    tst_EventStorm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_EventStorm.moc"

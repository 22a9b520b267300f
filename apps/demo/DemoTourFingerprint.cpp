// The fingerprint part of the tour: a card whose start-up waits for a
// verified finger brings up the lock window; a "too dark" report changes its
// prompt for a second; "verified" closes it and the held start-up events
// reach the plugin one a second; the card then locks itself once more and a
// second finger lets it go again.
// When the plugin handles each held start-up event is read from what the
// host sees it do for that event, as opposed to the SDK handing them in.
#include "DemoTour.h"

#include "DemoTourSteps.h"
#include "DemoWindow.h"

#include "SdkControl.h"

#include <QtCore/QPointer>
#include <QtCore/QTime>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>

#include <chrono>
#include <utility>
#include <vector>

using namespace DemoTourSteps;

namespace {

// Held events leave the lock one a second; a gap much shorter than that
// means they were not held at all.
const qint64 kMinReleaseGapMs = 700;
// A sensor hint is shown for a second before the lock prompt returns.
const qint64 kMinHintMs = 800;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The lock window, its prompt and the texts it shows.
const char kLockDlg[] = "DeviceMgrUI_fplockInfoDlg";
const char kLockLabel[] = "DeviceMgrUI_fplabelInfoLabel";
const char kLockPrompt[] = "IDS_FPLOCK_PROMPT";
const char kTooDark[] = "IDS_GUIMSG_TOO_DARK";

} // namespace

// What the host sees of each held start-up event the plugin handles, and
// when: the card's PIN state read (6012), the initialisation success sent
// (581, for 6008), the device status read at the start-up's end (6014). The
// plugin handles the events on the GUI thread, so a timer there looks at
// the SDK's recorded calls and the host's notifications between them.
class FingerprintStartUpWatch : public QObject
{
public:
    FingerprintStartUpWatch(DemoWindow* window, QObject* parent) : QObject(parent), m_window(window)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
    }

    // Counts from now on; what was seen before stays.
    void watch()
    {
        m_pinReads = OrvaSim::callCount(kPinRead);
        m_statusReads = OrvaSim::callCount(kStatusRead);
        m_successes = successes();
        m_timer.start();
    }

    // Start-up events handled since `sinceMs`, oldest first.
    std::vector<std::pair<qint64, int>> since(qint64 sinceMs)
    {
        look();
        std::vector<std::pair<qint64, int>> result;
        for (const auto& entry : m_handled) {
            if (entry.first >= sinceMs)
                result.push_back(entry);
        }
        return result;
    }

private:
    static constexpr const char* kPinRead = "ORVA_DevSrv_GetPinStatus";
    static constexpr const char* kStatusRead = "ORVA_DevSrv_GetDevStatus";
    static constexpr unsigned int kInitSuccess = 581;

    int successes() const { return m_window ? int(m_window->notificationCodes().count(kInitSuccess)) : 0; }

    // Two events seen in one look were handled at once, and keep the same
    // time: the check then finds them not held.
    void look()
    {
        const qint64 now = nowMs();
        const auto seen = [&](int* last, int count, int event) {
            if (count > *last)
                m_handled.emplace_back(now, event);
            *last = count;
        };
        seen(&m_pinReads, OrvaSim::callCount(kPinRead), ORVA_EVENT_DEV_DEVICE_NO_PIN);
        seen(&m_successes, successes(), ORVA_EVENT_DEV_INIT_SUCCESS);
        seen(&m_statusReads, OrvaSim::callCount(kStatusRead), ORVA_EVENT_DEV_DEVICE_INIT_FINISH);
    }

    QPointer<DemoWindow> m_window;
    QTimer m_timer;
    int m_pinReads = 0;
    int m_statusReads = 0;
    int m_successes = 0;
    std::vector<std::pair<qint64, int>> m_handled;
};

namespace {

bool isStartUpEvent(int code)
{
    return code == ORVA_EVENT_DEV_DEVICE_NO_PIN || code == ORVA_EVENT_DEV_DEVICE_CHECK_PIN ||
           code == ORVA_EVENT_DEV_DEVICE_CARDLOCK || code == ORVA_EVENT_DEV_INIT_SUCCESS ||
           code == ORVA_EVENT_DEV_DEVICE_INIT_FINISH;
}

// Whether the SDK has handed in a start-up event since its last lock event:
// the card must hold its start-up until the finger is verified.
QString checkHeldAtTheLock()
{
    const QList<QPair<OrvaSim::Channel, int>> events = OrvaSim::deliveredEvents();
    int lock = -1;
    for (int i = 0; i < events.size(); ++i) {
        if (events.at(i).second == ORVA_EVENT_DEV_FP_LOCK)
            lock = i;
    }
    if (lock < 0)
        return QStringLiteral("the card sent no fingerprint lock (%1)").arg(ORVA_EVENT_DEV_FP_LOCK);
    for (int i = lock + 1; i < events.size(); ++i) {
        if (isStartUpEvent(events.at(i).second))
            return QStringLiteral("the card went on with %1 before a finger was verified")
                .arg(events.at(i).second);
    }
    return QString();
}

} // namespace

QString DemoTour::checkFingerprintPrompt(const char* key) const
{
    QWidget* window = findWindow(QLatin1String(kLockDlg));
    if (!window)
        return QStringLiteral("no window %1").arg(QLatin1String(kLockDlg));
    auto* label = window->findChild<QLabel*>(QLatin1String(kLockLabel));
    if (!label)
        return QStringLiteral("the lock window has no %1").arg(QLatin1String(kLockLabel));
    const QString expected = pluginText(key);
    if (label->text() != expected)
        return QStringLiteral("the lock window shows \"%1\", not %2 \"%3\"")
            .arg(label->text(), QLatin1String(key), expected);
    return QString();
}

QString DemoTour::checkFingerprintRelease() const
{
    const auto released = m_fpWatch->since(m_fpVerifiedMs);
    bool finished = false;
    for (const auto& entry : released)
        finished = finished || entry.second == ORVA_EVENT_DEV_DEVICE_INIT_FINISH;
    if (!finished)
        return QStringLiteral("the plugin has not handled the start-up's end (%1) since the finger")
            .arg(ORVA_EVENT_DEV_DEVICE_INIT_FINISH);
    for (size_t i = 1; i < released.size(); ++i) {
        const qint64 gap = released.at(i).first - released.at(i - 1).first;
        if (gap < kMinReleaseGapMs)
            return QStringLiteral("the plugin handled %1 only %2 ms after %3: not one a second")
                .arg(released.at(i).second)
                .arg(gap)
                .arg(released.at(i - 1).second);
    }
    return QString();
}

QString DemoTour::fingerprintReleaseTimes() const
{
    if (m_fpVerifiedMs < 0)
        return QString();
    QStringList parts;
    for (const auto& entry : m_fpWatch->since(m_fpVerifiedMs))
        parts << QStringLiteral("%1 at +%2 ms").arg(entry.second).arg(entry.first - m_fpVerifiedMs);
    if (parts.isEmpty())
        return QStringLiteral("no held event handled after the finger");
    return QStringLiteral("held events handled after the finger: ") + parts.join(QStringLiteral(", "));
}

void DemoTour::buildFingerprintSteps()
{
    if (!m_fpWatch)
        m_fpWatch = new FingerprintStartUpWatch(m_window, this);

    const auto held = [this]() -> QString {
        const QString prompt = checkFingerprintPrompt(kLockPrompt);
        if (!prompt.isEmpty())
            return prompt;
        if (!OrvaSim::hasCurrentDevice() || !OrvaSim::currentDevice().fpLocked)
            return QStringLiteral("the current card is not fingerprint-locked");
        return checkHeldAtTheLock();
    };
    const auto verify = [this] {
        m_fpWatch->watch();
        m_fpVerifiedMs = nowMs();
        m_fpLogged = 0;
        return clickPanel("DemoSim_FingerVerified");
    };
    const auto released = [this]() -> QString {
        // Into the host's log as they come, with the time the plugin took
        // each (a notification it sent may be logged first): there the SDK's
        // events show all at once, and these show them taken one a second.
        const auto handled = m_fpWatch->since(m_fpVerifiedMs);
        for (; m_fpLogged < int(handled.size()); ++m_fpLogged) {
            const auto& entry = handled.at(size_t(m_fpLogged));
            if (m_window)
                m_window->appendLog(QStringLiteral("tour"),
                                    QStringLiteral("plugin took held event %1 at %2, %3 ms after the finger")
                                        .arg(entry.second)
                                        .arg(QTime::currentTime()
                                                 .addMSecs(int(entry.first - nowMs()))
                                                 .toString(QStringLiteral("hh:mm:ss.zzz")))
                                        .arg(entry.first - m_fpVerifiedMs));
        }
        if (findWindow(QLatin1String(kLockDlg)))
            return QStringLiteral("the lock window is still open");
        if (OrvaSim::currentDevice().fpLocked)
            return QStringLiteral("the card is still locked");
        return checkFingerprintRelease();
    };
    const auto releaseTimes = [this] { return fingerprintReleaseTimes(); };

    // The hint is caught (and shot) the moment it shows: by the step's own
    // shot it may already have made way for the lock prompt.
    const auto hintShown = [this]() -> QString {
        if (m_fpHintShownMs >= 0)
            return QString();
        const QString problem = checkFingerprintPrompt(kTooDark);
        if (!problem.isEmpty())
            return problem;
        m_fpHintShownMs = nowMs();
        if (QWidget* window = findWindow(QLatin1String(kLockDlg)))
            save(window, QStringLiteral("%1-fingerprint-too-dark-prompt-dialog-%2")
                             .arg(m_shot + 1, 2, 10, QLatin1Char('0'))
                             .arg(QLatin1String(kLockDlg)));
        return QString();
    };
    // The lock prompt returns once the hint had its second: the first poll
    // that sees it back says when.
    const auto promptBack = [this]() -> QString {
        if (m_fpHintShownMs < 0)
            return QStringLiteral("the hint was never shown");
        if (m_fpPromptBackMs < 0) {
            const QString problem = checkFingerprintPrompt(kLockPrompt);
            if (!problem.isEmpty())
                return problem;
            m_fpPromptBackMs = nowMs();
        }
        const qint64 shown = m_fpPromptBackMs - m_fpHintShownMs;
        if (shown < kMinHintMs)
            return QStringLiteral("the lock prompt was back %1 ms after the hint, not about a second")
                .arg(shown);
        return checkFingerprintPrompt(kLockPrompt);
    };
    const auto hintTime = [this]() -> QString {
        if (m_fpHintShownMs < 0 || m_fpPromptBackMs < 0)
            return QString();
        return QStringLiteral("the hint showed for about %1 ms").arg(m_fpPromptBackMs - m_fpHintShownMs);
    };

    addSteps({
        Step("fingerprint-lock")
            .does(panelClicks({"DemoSim_ScenarioFingerprint"}))
            .opens(kLockDlg)
            .until(held)
            .keepsWindows()
            .within(3000),
        Step("fingerprint-too-dark")
            .does([this] {
                m_fpHintShownMs = -1;
                return clickPanel("DemoSim_FingerTooDark");
            })
            .opens(kLockDlg)
            .until(hintShown)
            .keepsWindows()
            .within(2000),
        Step("fingerprint-prompt-back")
            .does([this] {
                m_fpPromptBackMs = -1;
                return QString();
            })
            .opens(kLockDlg)
            .until(promptBack)
            .tells(hintTime)
            .keepsWindows()
            .within(2500),
        Step("fingerprint-verified").does(verify).until(released).tells(releaseTimes).within(6000),
        // The card locks itself again: its start-up begins anew, held at the
        // lock, and a second finger lets it go once more.
        Step("fingerprint-lock-again")
            .does(panelClicks({"DemoSim_FingerLockAgain"}))
            .opens(kLockDlg)
            .until(held)
            .keepsWindows()
            .within(3000),
        Step("fingerprint-verified-again").does(verify).until(released).tells(releaseTimes).within(6000),
    });
}

#include "DemoTour.h"

#include "DemoWindow.h"
#include "SimulatorPanel.h"

#include "SdkControl.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// The tour takes about ten seconds, and under a minute even when every step
// waits and dismisses as long as it may; past that something hangs.
const int kWatchdogSeconds = 60;
// Past the watchdog, for a GUI thread that no longer runs its timers.
const int kHardGuardSeconds = 80;
const int kQuietMs = 700;
const int kSettleMs = 250;
const int kDismissEveryMs = 400;
const int kDismissMaxMs = 3000;

QString fileSafe(QString name)
{
    for (QChar& c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    }
    return name;
}

} // namespace

DemoTour::DemoTour(DemoWindow* window, const QString& directory, QObject* parent)
    : QObject(parent), m_window(window), m_directory(directory)
{
    m_poll = new QTimer(this);
    m_poll->setInterval(50);
    connect(m_poll, &QTimer::timeout, this, &DemoTour::poll);

    m_watchdog = new QTimer(this);
    m_watchdog->setSingleShot(true);
    m_watchdog->setInterval(kWatchdogSeconds * 1000);
    connect(m_watchdog, &QTimer::timeout, this, [this] {
        const QString step = m_current >= 0 && m_current < m_steps.size() ? m_steps.at(m_current).name
                                                                          : QStringLiteral("(none)");
        say(QStringLiteral("watchdog: the tour did not end within %1 s (step %2)")
                .arg(kWatchdogSeconds)
                .arg(step));
        m_phase = Phase::Done;
        m_poll->stop();
        QCoreApplication::exit(1);
    });
}

DemoTour::~DemoTour()
{
    if (m_guard.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_guardMutex);
            m_guardDone = true;
        }
        m_guardWake.notify_all();
        m_guard.join();
    }
}

void DemoTour::startGuard(int seconds)
{
    m_guard = std::thread([this, seconds] {
        std::unique_lock<std::mutex> lock(m_guardMutex);
        if (!m_guardWake.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_guardDone; })) {
            std::fprintf(stderr, "tour: still not finished after %d s, giving up\n", seconds);
            std::fflush(stderr);
            std::_Exit(1);
        }
    });
}

void DemoTour::say(const QString& text) const
{
    qCInfo(lcDemo).noquote() << QStringLiteral("tour:") << text;
}

void DemoTour::start()
{
    if (!QDir().mkpath(m_directory)) {
        say(QStringLiteral("cannot create %1").arg(m_directory));
        QTimer::singleShot(0, this, [] { QCoreApplication::exit(2); });
        return;
    }
    m_directory = QDir(m_directory).absolutePath();
    // Shots of an earlier tour would pass for this one's, dialogs above all.
    QDir dir(m_directory);
    const QRegularExpression ours(QStringLiteral("^\\d\\d-.+-(window|dialog-.+)\\.png$"));
    int removed = 0;
    for (const QString& file : dir.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        if (ours.match(file).hasMatch() && dir.remove(file))
            ++removed;
    }
    say(QStringLiteral("screenshots go to %1%2")
            .arg(m_directory,
                 removed ? QStringLiteral(" (%1 from an earlier tour removed)").arg(removed) : QString()));
    startGuard(kHardGuardSeconds);
    m_watchdog->start();
    buildSteps();
    m_current = -1;
    nextStep();
    m_poll->start();
}

void DemoTour::buildSteps()
{
    // Two cards that look different: the first a plain card, the second
    // whatever else the stand-in offers, or the same one again.
    const QStringList presets = m_window ? m_window->simulatorPanel()->presetFiles() : QStringList();
    auto pick = [&presets](const QStringList& wanted, const QString& other) {
        for (const QString& w : wanted) {
            for (const QString& p : presets) {
                if (p != other && p.contains(w, Qt::CaseInsensitive))
                    return p;
            }
        }
        for (const QString& p : presets) {
            if (p != other)
                return p;
        }
        return other;
    };
    m_presetA =
        pick({QStringLiteral("default"), QStringLiteral("plain"), QStringLiteral("wcdma")}, QString());
    m_presetB = pick({QStringLiteral("pin"), QStringLiteral("second"), QStringLiteral("cdma")}, m_presetA);

    Step started;
    started.name = QStringLiteral("host-started");
    started.ready = [this] { return m_window && m_window->hostState() != DemoWindow::HostState::NotStarted; };
    m_steps << started;

    Step plugged;
    plugged.name = QStringLiteral("device-plugged");
    plugged.act = [this] { plugPreset(m_presetA); };
    plugged.maxWaitMs = 6000;
    m_steps << plugged;

    Step queries;
    queries.name = QStringLiteral("device-queries");
    queries.act = [this] {
        triggerMenu("DemoHost_IsDeviceAvialable");
        triggerMenu("DemoHost_IsValidSim");
        triggerMenu("DemoHost_GetLastUsedDeviceName");
    };
    queries.maxWaitMs = 3000;
    m_steps << queries;

    Step states;
    states.name = QStringLiteral("device-states");
    states.act = [this] {
        clickPanel("DemoSim_HardwareSwitch");
        clickPanel("DemoSim_PowerReport");
        clickPanel("DemoSim_SendSimState");
        clickPanel("DemoSim_HardwareSwitch");
    };
    states.maxWaitMs = 3000;
    m_steps << states;

    Step modify;
    modify.name = QStringLiteral("modify-pin");
    modify.act = [this] { triggerMenu("DemoHost_ModifyPIN"); };
    modify.wait = Wait::Dialog;
    modify.maxWaitMs = 2500;
    m_steps << modify;

    Step second;
    second.name = QStringLiteral("second-device");
    second.act = [this] { plugPreset(m_presetB); };
    second.maxWaitMs = 6000;
    m_steps << second;

    Step choose;
    choose.name = QStringLiteral("choose-device");
    choose.act = [this] { triggerMenu("DemoHost_ShowChooseDevice"); };
    choose.wait = Wait::Dialog;
    choose.maxWaitMs = 2500;
    m_steps << choose;

    Step unplugged;
    unplugged.name = QStringLiteral("device-unplugged");
    unplugged.act = [this] {
        if (m_window)
            m_window->simulatorPanel()->unplug();
    };
    unplugged.maxWaitMs = 6000;
    m_steps << unplugged;
}

void DemoTour::plugPreset(const QString& preset)
{
    if (!m_window)
        return;
    SimulatorPanel* panel = m_window->simulatorPanel();
    if (preset.isEmpty() || !panel->selectPreset(preset)) {
        say(QStringLiteral("preset \"%1\" is not usable, plugging the built-in card").arg(preset));
        panel->selectPreset(QString());
    }
    panel->plugIn();
}

void DemoTour::clickPanel(const char* objectName)
{
    auto* control =
        m_window ? m_window->findChild<QAbstractButton*>(QString::fromLatin1(objectName)) : nullptr;
    if (!control || !control->isEnabled()) {
        say(QStringLiteral("simulator control %1 is not available").arg(QString::fromLatin1(objectName)));
        return;
    }
    QMetaObject::invokeMethod(control, "click", Qt::QueuedConnection);
}

void DemoTour::triggerMenu(const char* objectName)
{
    QAction* action = m_window ? m_window->findChild<QAction*>(QString::fromLatin1(objectName)) : nullptr;
    if (!action || !action->isEnabled()) {
        say(QStringLiteral("menu command %1 is not available").arg(QString::fromLatin1(objectName)));
        return;
    }
    // Queued: a command may run a dialog's own event loop, and the tour
    // keeps going from inside it.
    QMetaObject::invokeMethod(action, "trigger", Qt::QueuedConnection);
}

void DemoTour::nextStep()
{
    ++m_current;
    if (m_current >= m_steps.size()) {
        finish();
        return;
    }
    beginStep();
}

void DemoTour::beginStep()
{
    const Step& step = m_steps.at(m_current);
    say(QStringLiteral("step %1: %2").arg(m_current + 1).arg(step.name));
    m_phase = Phase::Waiting;
    m_phaseClock.start();
    m_quietClock.start();
    m_lastActivity = activity();
    m_activitySeen = false;
    if (step.act)
        QTimer::singleShot(0, this, step.act);
}

QString DemoTour::activity() const
{
    // Everything the host sees ends up in its log; dialogs may open or
    // close without a line.
    const auto* log =
        m_window ? m_window->findChild<QPlainTextEdit*>(QStringLiteral("DemoHost_Log")) : nullptr;
    return QStringLiteral("%1/%2/%3")
        .arg(log ? log->blockCount() : 0)
        .arg(foreignWindows().size())
        .arg(OrvaSim::deliveredEvents().size());
}

bool DemoTour::waitOver()
{
    const Step& step = m_steps.at(m_current);
    const QString now = activity();
    if (now != m_lastActivity) {
        m_lastActivity = now;
        m_activitySeen = true;
        m_quietClock.restart();
    }
    const bool ready = !step.ready || step.ready();
    bool over = false;
    if (ready) {
        switch (step.wait) {
        case Wait::Quiet:
            over = m_activitySeen && m_quietClock.elapsed() >= kQuietMs;
            break;
        case Wait::Dialog:
            over = !foreignWindows().isEmpty() && m_quietClock.elapsed() >= kSettleMs;
            break;
        }
    }
    if (!over && m_phaseClock.elapsed() >= step.maxWaitMs) {
        say(ready ? QStringLiteral("nothing more happened within %1 ms").arg(step.maxWaitMs)
                  : QStringLiteral("not ready after %1 ms").arg(step.maxWaitMs));
        over = true;
    }
    return over;
}

void DemoTour::poll()
{
    switch (m_phase) {
    case Phase::Idle:
    case Phase::Done:
        return;
    case Phase::Waiting:
        if (waitOver()) {
            m_phase = Phase::Settling;
            m_phaseClock.restart();
        }
        return;
    case Phase::Settling:
        if (m_phaseClock.elapsed() < kSettleMs)
            return;
        shoot();
        m_phase = Phase::Dismissing;
        m_phaseClock.restart();
        m_dismissClock.invalidate();
        return;
    case Phase::Dismissing: {
        const QWidgetList windows = foreignWindows();
        if (windows.isEmpty()) {
            nextStep();
            return;
        }
        if (m_phaseClock.elapsed() >= kDismissMaxMs) {
            say(QStringLiteral("%1 window(s) would not close; going on").arg(windows.size()));
            nextStep();
            return;
        }
        if (!m_dismissClock.isValid() || m_dismissClock.elapsed() >= kDismissEveryMs) {
            m_dismissClock.start();
            dismiss(windows);
        }
        return;
    }
    }
}

QWidgetList DemoTour::foreignWindows() const
{
    QWidgetList windows;
    const QWidgetList all = QApplication::topLevelWidgets();
    for (QWidget* w : all) {
        if (w == m_window || !w->isVisible() || qobject_cast<QMenu*>(w) || qobject_cast<QDockWidget*>(w))
            continue;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::ToolTip || type == Qt::Popup || type == Qt::Desktop)
            continue;
        windows << w;
    }
    return windows;
}

void DemoTour::dismiss(const QWidgetList& windows)
{
    // One window a round, the top of the modal stack first: a dialog that
    // asks before it closes must get its answer before it is asked again.
    QWidget* w = QApplication::activeModalWidget();
    if (!windows.contains(w)) {
        w = windows.first();
        for (QWidget* candidate : windows) {
            if (qobject_cast<QMessageBox*>(candidate))
                w = candidate;
        }
    }
    // Queued, as a click would be: whatever loop the answer ends or starts
    // runs from the event loop, not from inside the tour.
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        const QList<QAbstractButton*> buttons = box->buttons();
        if (!buttons.isEmpty()) {
            say(QStringLiteral("answering \"%1\" with \"%2\"").arg(box->text(), buttons.first()->text()));
            QMetaObject::invokeMethod(buttons.first(), "click", Qt::QueuedConnection);
            return;
        }
    }
    say(QStringLiteral("closing %1 \"%2\"")
            .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle()));
    if (qobject_cast<QDialog*>(w))
        QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
}

void DemoTour::shoot()
{
    if (!m_window)
        return;
    ++m_shot;
    const QString base =
        QStringLiteral("%1-%2").arg(m_shot, 2, 10, QLatin1Char('0')).arg(m_steps.at(m_current).name);
    save(m_window, base + QStringLiteral("-window"));
    const QWidgetList windows = foreignWindows();
    for (int i = 0; i < windows.size(); ++i) {
        QWidget* w = windows.at(i);
        QString name = w->objectName();
        if (name.isEmpty())
            name = QString::fromLatin1(w->metaObject()->className());
        if (windows.size() > 1)
            name = QStringLiteral("%1-%2").arg(i + 1).arg(name);
        save(w, base + QStringLiteral("-dialog-") + fileSafe(name));
    }
}

void DemoTour::shootFinal()
{
    if (!m_window || m_current < m_steps.size())
        return;
    // The event loop is over: bring the shutdown lines into view by hand.
    if (auto* log = m_window->findChild<QPlainTextEdit*>(QStringLiteral("DemoHost_Log"))) {
        log->moveCursor(QTextCursor::End);
        log->ensureCursorVisible();
    }
    ++m_shot;
    save(m_window, QStringLiteral("%1-host-stopped-window").arg(m_shot, 2, 10, QLatin1Char('0')));
    say(QStringLiteral("%1 screenshot(s) in %2").arg(m_saved).arg(m_directory));
}

void DemoTour::save(QWidget* widget, const QString& name)
{
    const QString path = QDir(m_directory).filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(path)) {
        say(QStringLiteral("could not save %1").arg(path));
        return;
    }
    ++m_saved;
    std::printf("%s\n", QFile::encodeName(path).constData());
    std::fflush(stdout);
}

void DemoTour::finish()
{
    m_phase = Phase::Done;
    m_poll->stop();
    m_watchdog->stop();
    const bool ran = m_window && m_window->hostState() == DemoWindow::HostState::Running;
    say(ran ? QStringLiteral("done; closing the host")
            : QStringLiteral("done, but the plugin never ran (see the log); closing the host"));
    if (!ran) {
        QCoreApplication::exit(3);
        return;
    }
    if (m_window)
        m_window->close();
}

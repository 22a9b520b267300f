/*
 * Drives the demo window through a fixed list of steps, photographs the result of each one and
 * reports pass or fail on stdout. start() builds the list and starts a poll timer, which moves the
 * current step from waiting for its conditions through settling and the screenshot to closing
 * leftover windows. The next step begins from there. Commands that may open a dialog are queued,
 * so polling continues inside the dialog's own event loop. Later steps rely on devices, names and
 * windows left by earlier ones, so their order matters. conclude() belongs after the event loop
 * and turns the collected failures into the exit code.
 */
#include "DemoTour.h"

#include "DemoTourSteps.h"
#include "DemoWindow.h"
#include "SimulatorPanel.h"

#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTableWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

using namespace DemoTourSteps;

namespace {

// A tour that passes takes about a minute and a half. Each step may wait at
// most its maxWaitMs, settle and then spend kDismissMaxMs closing windows;
// buildSteps() checks that the worst case of all steps together stays
// inside the watchdog, so that a tour of failing steps still ends with its
// own summary. Past the watchdog something hangs.
const int kWatchdogSeconds = 300;
// Past the watchdog, for a GUI thread that no longer runs its timers.
const int kHardGuardSeconds = 320;
// Nothing new for this long after a step's conditions hold: what the step
// caused has arrived.
const int kQuietMs = 300;
// Pause between the end of a step's wait and its screenshot, so that windows that have just opened
// can finish painting.
const int kSettleMs = 250;
// Gap between two rounds of closing windows. Requests to close are queued, so the event loop needs
// time to carry one out before the windows are counted again.
const int kDismissEveryMs = 300;
// With a round every 300 ms, about three rounds fit in this time, each closing one window. A step
// that leaves more windows than that open is reported as failed.
const int kDismissMaxMs = 800;

// Works on its own copy of the name. Each character that is not a letter, digit, hyphen or
// underscore turns into one underscore, so the length stays the same: "Foo::Bar" becomes
// "Foo__Bar".
QString fileSafe(QString name)
{
    for (QChar& c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    }
    return name;
}

// Gives the number followed by its name, for failure messages that can be read without looking the
// code up.
QString codeName(unsigned int code)
{
    return QStringLiteral("%1 %2").arg(code).arg(DemoWindow::notificationName(code));
}

// A card on which nothing asks for a code or a lock: the tour's first card.
bool isPlainCard(const OrvaSim::DeviceModel& d)
{
    return d.simStatus == SIM_STATE_VALID && !d.pinEnabled && d.pukAttempts > 0 && d.pinAttempts > 0 &&
           !d.cardLocked && !d.fpLocked && d.productType != PRODUCT_TYPE_CDMA && !d.multiMode;
}

// Sends a full left click to the widget without moving the real pointer. pos is in the widget's
// own coordinates; for an item view the widget has to be the viewport, since that is what receives
// the mouse events. sendEvent() delivers at once, so the caller can check the effect on the next
// line.
void clickAt(QWidget* widget, const QPoint& pos)
{
    const QPoint global = widget->mapToGlobal(pos);
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // The buttons argument is the state after the event, so a release of the only pressed button
    // carries NoButton, while the press above carries LeftButton.
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

} // namespace

DemoTour::DemoTour(DemoWindow* window, const QString& directory, QObject* parent)
    : QObject(parent), m_window(window), m_directory(directory)
{
    m_poll = new QTimer(this);
    // The waits in poll() are only noticed at this grain, so a 250 ms pause may last up to one
    // interval longer.
    m_poll->setInterval(50);
    connect(m_poll, &QTimer::timeout, this, &DemoTour::poll);

    m_watchdog = new QTimer(this);
    m_watchdog->setSingleShot(true);
    m_watchdog->setInterval(kWatchdogSeconds * 1000);
    // Runs on the GUI thread and so needs a working event loop; the guard thread covers the case
    // where there is none. m_current counts from 0, the printed step number from 1.
    connect(m_watchdog, &QTimer::timeout, this, [this] {
        const QString step = m_current >= 0 && m_current < m_steps.size() ? m_steps.at(m_current).name
                                                                          : QStringLiteral("(none)");
        stopEarly(QStringLiteral("the tour did not end within %1 s (at step %2 %3)")
                      .arg(kWatchdogSeconds)
                      .arg(m_current + 1)
                      .arg(step),
                  1);
    });
}

// Ends the guard thread before the members it uses go away. A std::thread that is still joinable
// when destroyed would terminate the process.
DemoTour::~DemoTour()
{
    if (m_guard.joinable()) {
        {
            // The flag is set under the mutex so that the guard cannot test it, find it false and
            // then miss the wake-up just before it goes to sleep.
            std::lock_guard<std::mutex> lock(m_guardMutex);
            m_guardDone = true;
        }
        m_guardWake.notify_all();
        m_guard.join();
    }
}

// Starts a thread that needs nothing from Qt or the GUI thread. It sleeps until the destructor
// sets m_guardDone or the time is up, so it also covers the shutdown after the last step.
void DemoTour::startGuard(int seconds)
{
    m_guard = std::thread([this, seconds] {
        std::unique_lock<std::mutex> lock(m_guardMutex);
        // wait_for() returns the predicate's value, so spurious wake-ups do not end the wait, and
        // false means the time ran out with the tour object still alive.
        if (!m_guardWake.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_guardDone; })) {
            std::printf("tour FAILED: still not finished after %d s, giving up\n", seconds);
            std::fflush(stdout);
            // _Exit() runs no destructors or exit handlers, which could block on the very thread
            // that hangs. That is why the line above is flushed by hand.
            std::_Exit(1);
        }
    });
}

void DemoTour::say(const QString& text) const
{
    qCInfo(lcDemo).noquote() << QStringLiteral("tour:") << text;
}

// Result lines go to stdout and not through the logging category that say() uses, so log filters
// cannot hide them. Each one is flushed at once, so it is already out if the guard ends the
// process.
void DemoTour::print(const QString& line) const
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Records a failure without stopping the tour. Before the first step and after the last one
// m_current is out of range, and the failure is then booked on the tour itself.
void DemoTour::fail(const QString& what)
{
    const QString step = m_current >= 0 && m_current < m_steps.size()
                             ? QStringLiteral("step %1 %2").arg(m_current + 1).arg(m_steps.at(m_current).name)
                             : QStringLiteral("tour");
    // The two-string form of arg() fills both markers in one pass, so a "%2" inside the step's
    // name is left alone.
    m_failures << QStringLiteral("%1: %2").arg(step, what);
    // A step may fail several times, for example on a missing notification and then on a window
    // that will not close. Its name is listed once, so conclude() counts steps and not messages.
    if (m_current >= 0 && m_current < m_steps.size() && !m_failedSteps.contains(m_steps.at(m_current).name))
        m_failedSteps << m_steps.at(m_current).name;
    print(QStringLiteral("%1 FAILED: %2").arg(step, what));
}

// Prepares the folder, starts both time limits and begins the first step. If the folder cannot be
// created no step runs, and the stored reason makes conclude() report the failure.
void DemoTour::start()
{
    if (!QDir().mkpath(m_directory)) {
        m_stopReason = QStringLiteral("cannot create the screenshot folder %1").arg(m_directory);
        // Posted through the event loop because exit() has no effect while no loop is running.
        // With the timer, code 2 arrives once the loop has started.
        QTimer::singleShot(0, this, [] { QCoreApplication::exit(2); });
        return;
    }
    m_directory = QDir(m_directory).absolutePath();
    // Shots of an earlier tour would pass for this one's, dialogs above all.
    QDir dir(m_directory);
    // Matches only names of the form shoot() and conclude() produce, such as
    // "07-radio-menu-window.png" or "05-choose-row-dialog-QMessageBox.png". Another picture in the
    // folder, say "notes.png", is kept. A change to the naming there has to be made here too.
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
    // A limit of 3 keeps the first three steps. Zero, or a limit not below the number of steps,
    // keeps the whole list.
    if (m_stepLimit > 0 && m_stepLimit < m_steps.size())
        m_steps.erase(m_steps.begin() + m_stepLimit, m_steps.end());
    // nextStep() increments before it looks, so -1 makes it begin with the step at index 0.
    m_current = -1;
    nextStep();
    m_poll->start();
}

// An empty string means that no device is current; the callers test for that instead of asking the
// simulator again.
QString DemoTour::currentName() const
{
    return OrvaSim::hasCurrentDevice() ? OrvaSim::currentDevice().name : QString();
}

void DemoTour::addSteps(std::initializer_list<Step> steps)
{
    for (const Step& step : steps)
        m_steps << step;
}

// Fills m_steps in the order of execution. The lambdas run much later, when their step is current,
// so they read m_first, m_chosen and the device state of that moment and not the values at build
// time.
void DemoTour::buildSteps()
{
    addSteps({Step("host-started").until([this] { return checkHostStarted(); })});
    // A true result ends the list here: none of the steps below, nor the SIM, fingerprint and
    // activation ones, is added.
    if (buildModemManagerSteps())
        return;

    // Steps that keep their windows hand them to the next one. "plug-three" leaves the chooser
    // open for "choose-row", which leaves its question open for "answer-yes". Moving or removing
    // one of these breaks those that follow. The chooser checks expect 3 rows: one card from
    // "plug-one" and two from "plug-three".
    addSteps({
        Step("presets").does([this] { return checkPresets(); }).until(nothingMore()).within(500),
        Step("plug-one")
            .does([this] { return plugPreset(QString(), QString(), -1, &m_first); })
            .waitsEvenIfActFails()
            .opens(kInfoDialog)
            .until([this]() -> QString {
                if (currentName().isEmpty() || currentName() != m_first)
                    return QStringLiteral("\"%1\" is not the current device").arg(m_first);
                return checkInfoText("IDS_DETECTE_DEVICE");
            })
            .sends({4102, 581})
            .within(3000),
        Step("device-queries")
            .does(menuCommands(
                {"DemoHost_IsDeviceAvialable", "DemoHost_IsValidSim", "DemoHost_GetLastUsedDeviceName"}))
            .sendsNone({582, 583}),
        Step("plug-three")
            .does([this] { return plugTwoMore(); })
            .waitsEvenIfActFails()
            .opens(kChooser)
            .until(all({[this] { return checkChooser(3); }, [this] { return checkPanelFits(); }}))
            .sendsNone({583})
            .keepsWindows(),
        Step("choose-row")
            .does([this] { return chooseOtherRow(); })
            .opens(kMessageBox)
            .sendsNone({583})
            .keepsWindows(),
        Step("answer-yes")
            .does(answers("IDS_YES"))
            .opens(kInfoDialog)
            .until([this]() -> QString {
                if (findWindow(QLatin1String(kChooser)))
                    return QStringLiteral("the chooser is still open");
                if (currentName() != m_chosen)
                    return QStringLiteral("the current device is \"%1\", not the chosen \"%2\"")
                        .arg(currentName(), m_chosen);
                return QString();
            })
            .sends({583, 584, 4102})
            .within(3000),
        Step("chooser-menu")
            .does(menuCommands({"DemoHost_ShowChooseDevice"}))
            .opens(kChooser)
            .until([this] { return checkChooser(3); })
            .keepsWindows(),
        Step("chooser-cancel")
            .does([this] { return pressButton(kChooser, "ChooseDevice_buttonCancel"); })
            .until([this]() -> QString {
                if (findWindow(QLatin1String(kChooser)))
                    return QStringLiteral("the chooser is still open");
                if (currentName() != m_chosen)
                    return QStringLiteral("the current device changed to \"%1\"").arg(currentName());
                return QString();
            })
            .sendsNone({583, 584}),
        Step("pull-current")
            .does([this] { return pullCurrent(); })
            .until([this] { return checkPulled(); })
            .sends({582, 583, 584})
            .within(3000),
        Step("sysmode-invalid-sim").does(systemMode(SIM_STATE_NOT_PRESENT)).sends({579, 4101}),
        Step("sysmode-valid-sim").does(systemMode(SIM_STATE_VALID)).sends({4101}).sendsNone({579}),
        Step("power-report").does([this] { return setPowerStatus(); }).sends({854}),
        // Hardware switch off and on, then the card's own radio state.
        Step("radio-switch")
            .does(panelClicks(
                {"DemoSim_HardwareSwitch", "DemoSim_HardwareSwitch", "DemoSim_RadioOn", "DemoSim_RadioOn"}))
            .until([] {
                const OrvaSim::DeviceModel d = OrvaSim::currentDevice();
                return d.rfHardwareSwitch && d.rfState ? QString()
                                                       : QStringLiteral("the radio did not come back on");
            })
            .sends({576, 580, 577}),
        Step("radio-menu")
            .does(menuCommands({"DemoHost_DisableRF", "DemoHost_EnableRF"}))
            .until([] {
                return OrvaSim::currentDevice().rfState ? QString()
                                                        : QStringLiteral("the radio is off after EnableRF");
            })
            .sends({576, 577}),
        Step("offline-detach")
            .does(menuCommands({"DemoHost_SetOffline", "DemoHost_DetatchGPRS"}))
            .until([this] { return checkOffline(); }),
        Step("reject").does([this] { return rejectCurrent(); }).opens(kInfoDialog).sends({579}),
    });

    buildSimSteps();
    buildFingerprintSteps();
    buildActivationSteps();

    // Adds up the longest time the steps can use. A step with a wait of 3000 ms counts as 3000 +
    // 250 + 800 = 4050 ms. The sum is compared with 295 s, five seconds short of the watchdog.
    // Going over is only logged; the tour still runs.
    int worstMs = 0;
    for (const Step& step : qAsConst(m_steps))
        worstMs += step.maxWaitMs + kSettleMs + kDismissMaxMs;
    if (worstMs > (kWatchdogSeconds - 5) * 1000)
        say(QStringLiteral("the steps may take %1 s, too close to the watchdog's %2 s")
                .arg(worstMs / 1000)
                .arg(kWatchdogSeconds));
}

// Condition of the first step, asked again on each poll while that step waits. Not started is an
// ordinary "not yet", whereas a failed or stopped host ends the tour with code 3 instead of
// letting the wait run out.
QString DemoTour::checkHostStarted()
{
    if (!m_window)
        return QStringLiteral("no host window");
    switch (m_window->hostState()) {
    case DemoWindow::HostState::NotStarted:
        return QStringLiteral("the host has not started");
    case DemoWindow::HostState::Failed:
    case DemoWindow::HostState::Stopped:
        // Nothing the tour does can work without the plugin.
        QTimer::singleShot(0, this, [this] {
            stopEarly(m_window && !m_window->failure().isEmpty() ? m_window->failure()
                                                                 : QStringLiteral("the plugin did not start"),
                      3);
        });
        return QStringLiteral("the plugin did not start");
    case DemoWindow::HostState::Running:
        break;
    }
    // Even a running host may have recorded a failure, and that ends the tour in the same way. The
    // text is copied into the lambda, so the reported reason is the one seen here.
    if (!m_window->failure().isEmpty()) {
        const QString why = m_window->failure();
        QTimer::singleShot(0, this, [this, why] { stopEarly(why, 3); });
        return why;
    }
    return QString();
}

// The built-in card beside the first one, then the first card's kind once
// more under a numbered name.
QString DemoTour::checkPanelFits()
{
    // The current card's line wraps once three cards are in: it must push
    // the row below it down, not run into it.
    auto* info = m_window ? m_window->findChild<QLabel*>(QStringLiteral("DemoSim_CurrentInfo")) : nullptr;
    auto* below =
        m_window ? m_window->findChild<QWidget*>(QStringLiteral("DemoSim_HardwareSwitch")) : nullptr;
    if (!info || !below)
        return QStringLiteral("no current-device line or radio switch on the panel");
    // A hidden line cannot overlap anything, so it passes.
    if (!info->isVisible())
        return QString();
    // Asks how tall the wrapped text is at the present width. If two lines need 32 px and the
    // label has 16, the text is cut off and the check fails.
    const int needed = info->heightForWidth(info->contentsRect().width());
    if (info->contentsRect().height() < needed)
        return QStringLiteral("the current-device line is %1 px high, its text needs %2")
            .arg(info->contentsRect().height())
            .arg(needed);
    // Both edges are converted to the window's coordinates, because the two widgets may have
    // different parents. A bottom at 120 and a top at 112 are reported as an overlap of 8 px;
    // equal values pass.
    const int infoBottom = info->mapTo(m_window, QPoint(0, info->height())).y();
    const int belowTop = below->mapTo(m_window, QPoint(0, 0)).y();
    if (infoBottom > belowTop)
        return QStringLiteral("the current-device line runs %1 px into the row below it")
            .arg(infoBottom - belowTop);
    return QString();
}

// Tries both cards even when the first one fails, and returns the problems joined into one text.
// An empty result means that both were plugged as wanted.
QString DemoTour::plugTwoMore()
{
    QStringList problems;
    m_window->simulatorPanel()->selectPreset(QString());
    QString name = m_window->simulatorPanel()->plugIn();
    if (name.isEmpty())
        problems << QStringLiteral("the built-in card could not be plugged");
    const QString problem = plugPreset(QString(), QString(), -1, &name);
    if (!problem.isEmpty())
        problems << problem;
    return problems.join(QStringLiteral("; "));
}

// Selects a device other than the current one with a real click, then presses the chooser's OK
// button. The name is kept in m_chosen, which "answer-yes" and "chooser-cancel" compare with the
// current device.
QString DemoTour::chooseOtherRow()
{
    QTableWidget* table = chooserTable();
    if (!table)
        return QStringLiteral("no chooser to choose in");
    const QString current = currentName();
    int target = -1;
    // Searches from the bottom up and stops at the first name that differs. With rows A, B, C and
    // A current, row 2 is taken; with C current, row 1.
    for (int r = table->rowCount() - 1; r >= 0 && target < 0; --r) {
        const QTableWidgetItem* item = table->item(r, 1);
        if (item && item->text() != current)
            target = r;
    }
    if (target < 0)
        return QStringLiteral("the chooser offers no device besides \"%1\"").arg(current);
    QTableWidgetItem* item = table->item(target, 1);
    m_chosen = item->text();
    // visualItemRect() is relative to the viewport, so the row has to be scrolled into view first,
    // or the click would land outside the visible area.
    table->scrollToItem(item);
    clickAt(table->viewport(), table->visualItemRect(item).center());
    // Confirms that the click itself selected the row. Otherwise OK would act on whichever row was
    // current before.
    if (table->currentRow() != target)
        return QStringLiteral("a click on \"%1\" did not make its row current").arg(m_chosen);
    // Queued, as a click would be: the question runs its own loop.
    return pressButton(kChooser, "ChooseDevice_buttonOk");
}

QString DemoTour::pullCurrent()
{
    // Remembered before unplugging, because afterwards another device may be current and
    // checkPulled() needs the old name.
    m_pulled = currentName();
    if (m_pulled.isEmpty())
        return QStringLiteral("no current device to pull");
    OrvaSim::unplugDevice(m_pulled);
    return QString();
}

// Passes once the pulled device is gone from the list and another one has become current. Which
// one takes its place is not checked.
QString DemoTour::checkPulled() const
{
    for (const OrvaSim::DeviceModel& d : OrvaSim::devices()) {
        if (d.name == m_pulled)
            return QStringLiteral("\"%1\" is still attached").arg(m_pulled);
    }
    if (currentName().isEmpty())
        return QStringLiteral("no device became current");
    return QString();
}

QString DemoTour::setPowerStatus()
{
    auto* status = m_window->findChild<QSpinBox*>(QStringLiteral("DemoSim_PowerStatus"));
    if (!status)
        return QStringLiteral("no DemoSim_PowerStatus");
    // The value is set at once and the click below is queued, so the button's handler finds the
    // new value in place.
    status->setValue(2);
    return clickPanel("DemoSim_PowerReport");
}

// Looks at both results separately, so a failure tells which of the two commands had no effect.
// The messages name the settings file because the commands depend on entries there.
QString DemoTour::checkOffline() const
{
    const OrvaSim::DeviceModel d = OrvaSim::currentDevice();
    QStringList problems;
    if (!d.offline)
        problems << QStringLiteral("the card is still online (is customize/imsi_detach allowed in %1?)")
                        .arg(HostStub::settingsFile());
    if (d.psAttached)
        problems << QStringLiteral("the packet service is still attached (is customize/gprs_detach "
                                   "allowed in %1?)")
                        .arg(HostStub::settingsFile());
    return problems.join(QStringLiteral("; "));
}

QString DemoTour::rejectCurrent()
{
    const QString name = currentName();
    if (name.isEmpty())
        return QStringLiteral("no current device to reject");
    if (!OrvaSim::rejectDevice(name))
        return QStringLiteral("the SDK stand-in did not reject \"%1\"").arg(name);
    return QString();
}

// Builds a task that applies one member function to several object names in order. A failing name
// does not stop the rest, and the problems are joined into one text.
DemoTour::Task DemoTour::eachOf(QString (DemoTour::*action)(const char*),
                                std::initializer_list<const char*> objectNames)
{
    // The names are copied into a list because the array behind an initializer_list does not
    // outlive the call, while the task runs much later. Only the pointers are copied, so callers
    // have to pass string literals.
    return [this, action, names = QList<const char*>(objectNames)] {
        QStringList problems;
        for (const char* name : names) {
            const QString problem = (this->*action)(name);
            if (!problem.isEmpty())
                problems << problem;
        }
        return problems.join(QStringLiteral("; "));
    };
}

DemoTour::Task DemoTour::menuCommands(std::initializer_list<const char*> objectNames)
{
    return eachOf(&DemoTour::triggerMenu, objectNames);
}

DemoTour::Task DemoTour::panelClicks(std::initializer_list<const char*> objectNames)
{
    return eachOf(&DemoTour::clickPanel, objectNames);
}

// The selection takes effect immediately and the click is queued, so the button's handler sees the
// chosen SIM state.
DemoTour::Task DemoTour::systemMode(int simState)
{
    return all({[this, simState] { return selectSimState(simState); }, panelClicks({"DemoSim_SystemMode"})});
}

// Loads each preset of the folder without plugging it. A file that cannot be loaded fails the
// step; a warning is only printed. The lines name the current step, so this must be called while
// one is running.
QString DemoTour::checkPresets()
{
    SimulatorPanel* panel = m_window->simulatorPanel();
    QStringList problems;
    if (!panel->presetFolderProblem().isEmpty())
        problems << panel->presetFolderProblem();
    const QDir dir(panel->presetDirectory());
    for (const QString& file : panel->presetFiles()) {
        OrvaSim::DeviceModel model;
        QString error;
        QStringList warnings;
        if (!OrvaSim::loadPreset(dir.absoluteFilePath(file), &model, &error, &warnings))
            problems << error;
        for (const QString& warning : qAsConst(warnings))
            print(QStringLiteral("step %1 %2: warning: %3")
                      .arg(m_current + 1)
                      .arg(m_steps.at(m_current).name, warning));
    }
    return problems.join(QStringLiteral("; "));
}

// Plugs a card and tries hard to end up with one: if the wanted preset is missing or unusable, the
// built-in card is plugged instead. A returned problem therefore does not mean that no card was
// plugged; *plugged tells that, and is empty if nothing was. This is why the plugging steps wait
// even after their action failed.
QString DemoTour::plugPreset(const QString& preset, const QString& name, int port, QString* plugged)
{
    SimulatorPanel* panel = m_window->simulatorPanel();
    QString wanted = preset;
    QString problem;
    if (wanted.isEmpty()) {
        // The shipped plain card, or the first preset of another folder
        // whose card asks for nothing.
        const QStringList files = panel->presetFiles();
        // Preferred by name when present. Otherwise the presets are loaded in the panel's order
        // until one passes isPlainCard(), and files that do not load are passed over.
        if (files.contains(QStringLiteral("plain-sim.json"))) {
            wanted = QStringLiteral("plain-sim.json");
        } else {
            const QDir dir(panel->presetDirectory());
            for (const QString& file : files) {
                OrvaSim::DeviceModel model;
                if (OrvaSim::loadPreset(dir.absoluteFilePath(file), &model, nullptr) && isPlainCard(model)) {
                    wanted = file;
                    break;
                }
            }
        }
        if (wanted.isEmpty())
            problem = panel->presetFolderProblem().isEmpty()
                          ? QStringLiteral("no preset in %1 gives a card without PIN or lock")
                                .arg(panel->presetDirectory())
                          : panel->presetFolderProblem();
    }
    if (!wanted.isEmpty() && !panel->selectPreset(wanted))
        problem = panel->presetError();
    if (!problem.isEmpty()) {
        say(QStringLiteral("%1; plugging the built-in card").arg(problem));
        // An empty name selects the built-in card. Without this the panel could still hold an
        // earlier selection.
        panel->selectPreset(QString());
    }
    const QString got = panel->plugInAs(name, port);
    if (plugged)
        *plugged = got;
    // An earlier problem is kept, since it explains more than the general text.
    if (got.isEmpty() && problem.isEmpty())
        problem = QStringLiteral("no card could be plugged");
    return problem;
}

// An empty result means that the click is queued, not that it has happened. In "radio-switch" all
// four controls are looked up and found enabled before the first click runs; the clicks then
// follow in the order given.
QString DemoTour::clickPanel(const char* objectName)
{
    auto* control =
        m_window ? m_window->findChild<QAbstractButton*>(QString::fromLatin1(objectName)) : nullptr;
    if (!control || !control->isEnabled())
        return QStringLiteral("simulator control %1 is not available").arg(QString::fromLatin1(objectName));
    QMetaObject::invokeMethod(control, "click", Qt::QueuedConnection);
    return QString();
}

QString DemoTour::selectSimState(int state)
{
    auto* combo = m_window ? m_window->findChild<QComboBox*>(QStringLiteral("DemoSim_SimState")) : nullptr;
    // A missing combo box and a state it does not offer both give -1 and so share one message.
    const int index = combo ? combo->findData(state) : -1;
    if (index < 0)
        return QStringLiteral("the simulator offers no SIM state %1").arg(state);
    combo->setCurrentIndex(index);
    return QString();
}

QString DemoTour::triggerMenu(const char* objectName)
{
    QAction* action = m_window ? m_window->findChild<QAction*>(QString::fromLatin1(objectName)) : nullptr;
    if (!action || !action->isEnabled())
        return QStringLiteral("menu command %1 is not available").arg(QString::fromLatin1(objectName));
    // Queued: a command may run a dialog's own event loop, and the tour
    // keeps going from inside it.
    QMetaObject::invokeMethod(action, "trigger", Qt::QueuedConnection);
    return QString();
}

// The spec may be an object name or a class name. inherits() also accepts base classes, so
// "QDialog" would match a message box as well. The first match is returned, or null if there is
// none.
QWidget* DemoTour::findWindow(const QString& spec) const
{
    const QByteArray className = spec.toLatin1();
    for (QWidget* w : foreignWindows()) {
        if (w->objectName() == spec || w->inherits(className.constData()))
            return w;
    }
    return nullptr;
}

QTableWidget* DemoTour::chooserTable() const
{
    QWidget* chooser = findWindow(QLatin1String(kChooser));
    return chooser ? chooser->findChild<QTableWidget*>(QStringLiteral("ChooseDevice_TableWidget")) : nullptr;
}

// Expects exactly the given number of rows, and the marker icon on one row only, which must be
// that of the current device. Column 0 holds the icon, column 1 the name.
QString DemoTour::checkChooser(int rows) const
{
    if (!findWindow(QLatin1String(kChooser)))
        return QStringLiteral("no window %1").arg(QLatin1String(kChooser));
    QTableWidget* table = chooserTable();
    if (!table)
        return QStringLiteral("the chooser has no ChooseDevice_TableWidget");
    if (table->rowCount() != rows)
        return QStringLiteral("the chooser lists %1 device(s), not %2").arg(table->rowCount()).arg(rows);
    const QString current = currentName();
    int marked = 0;
    bool currentMarked = false;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem* icon = table->item(r, 0);
        const QTableWidgetItem* name = table->item(r, 1);
        if (icon && !icon->icon().isNull()) {
            ++marked;
            currentMarked = currentMarked || (name && name->text() == current);
        }
    }
    // Two marked rows fail even if the current device is one of them, hence the count and the
    // separate remark about the current device in the message.
    if (marked != 1 || !currentMarked)
        return QStringLiteral("%1 row(s) carry the marker icon; the current device \"%2\" %3")
            .arg(marked)
            .arg(current, currentMarked ? QStringLiteral("is one") : QStringLiteral("is not marked"));
    return QString();
}

QString DemoTour::checkInfoText(const char* key) const
{
    QWidget* info = findWindow(QLatin1String(kInfoDialog));
    if (!info)
        return QStringLiteral("no window %1").arg(QLatin1String(kInfoDialog));
    auto* label = info->findChild<QLabel*>(QStringLiteral("DeviceMgrUI_labelInfoLabel"));
    // The expected text is looked up by key, so the comparison holds in whichever language the
    // plugin's texts are loaded.
    const QString expected = pluginText(key);
    if (!label || label->text() != expected)
        return QStringLiteral("the information dialog shows \"%1\", not %2 \"%3\"")
            .arg(label ? label->text() : QStringLiteral("(no label)"), QLatin1String(key), expected);
    return QString();
}

// Gives the notifications received since the current step began. With 7 recorded before and 10
// now, these are the last 3. qMin() keeps the start inside the list should it have become shorter.
QList<unsigned int> DemoTour::stepCodes() const
{
    const QList<unsigned int> all = m_window ? m_window->notificationCodes() : QList<unsigned int>();
    return all.mid(qMin(m_codesBefore, all.size()));
}

void DemoTour::nextStep()
{
    // After the last step m_current equals the number of steps, which the range checks elsewhere
    // take as "no step".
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
    // Counted before the action runs, so that notifications sent from inside it already belong to
    // this step.
    m_codesBefore = m_window ? m_window->notificationCodes().size() : 0;
    m_actFailed = false;
    // Actions run only while the window exists, and several of them use m_window without a test of
    // their own because of this.
    if (step.act && m_window) {
        const QString problem = step.act();
        if (!problem.isEmpty()) {
            m_actFailed = true;
            fail(problem);
        }
    }
    // The clocks and the activity snapshot start after the action. Time spent inside it does not
    // shorten the wait, and what changed during it does not count as activity seen.
    m_phaseClock.start();
    m_quietClock.start();
    m_lastActivity = activity();
    m_activitySeen = false;
}

QString DemoTour::activity() const
{
    // Everything the host sees ends up in its log; dialogs may open or
    // close without a line.
    const auto* log =
        m_window ? m_window->findChild<QPlainTextEdit*>(QStringLiteral("DemoHost_Log")) : nullptr;
    // Joins three counts, for example "120/1/34" for log lines, open windows and delivered events.
    // Only equality with the previous text matters, so a change in any one of them shows.
    return QStringLiteral("%1/%2/%3")
        .arg(log ? log->blockCount() : 0)
        .arg(foreignWindows().size())
        .arg(OrvaSim::deliveredEvents().size());
}

// Lists what the current step still lacks; empty means that its conditions hold. Notifications may
// arrive in any order, and extra ones do not matter here.
QStringList DemoTour::unmet() const
{
    const Step& step = m_steps.at(m_current);
    QStringList missing;
    if (!step.window.isEmpty() && !findWindow(step.window))
        missing << QStringLiteral("no window %1").arg(step.window);
    if (step.check) {
        const QString problem = step.check();
        // The window test and the step's own check may report the same missing window in the same
        // words, as with checkChooser(), so the text is added only once.
        if (!problem.isEmpty() && !missing.contains(problem))
            missing << problem;
    }
    const QList<unsigned int> codes = stepCodes();
    for (unsigned int code : step.expect) {
        if (!codes.contains(code))
            missing << QStringLiteral("no notification %1").arg(codeName(code));
    }
    return missing;
}

// Returns true when the step need not wait longer, whether it succeeded or not. Failures are
// reported here, and the step then goes on to its screenshot either way.
bool DemoTour::waitOver()
{
    const Step& step = m_steps.at(m_current);
    // The failure has already been reported by beginStep(), and its expected results would hardly
    // follow. Steps whose action may fail yet still have an effect opt out of this shortcut.
    if (m_actFailed && !step.waitAfterFailedAct)
        return true;
    const QString now = activity();
    if (now != m_lastActivity) {
        m_lastActivity = now;
        m_activitySeen = true;
        m_quietClock.restart();
    }
    const bool hasConditions = !step.window.isEmpty() || step.check || !step.expect.isEmpty();
    const QStringList missing = unmet();
    // Each change restarts the quiet clock, so a step ends 300 ms after the last one and not as
    // soon as its conditions hold. A step without conditions must have seen some activity first,
    // otherwise it would end before its effect arrived.
    if (missing.isEmpty() && (hasConditions || m_activitySeen) && m_quietClock.elapsed() >= kQuietMs)
        return true;
    if (m_phaseClock.elapsed() < step.maxWaitMs)
        return false;
    // Reached when the time is up. Missing conditions are a failure. If they hold and only the
    // quiet time was not reached, the step passes. Silence in a step without conditions is merely
    // logged.
    if (!missing.isEmpty())
        fail(QStringLiteral("after %1 ms: %2").arg(step.maxWaitMs).arg(missing.join(QStringLiteral("; "))));
    else if (!m_activitySeen)
        say(QStringLiteral("nothing happened within %1 ms").arg(step.maxWaitMs));
    return true;
}

// One tick of the state machine: Waiting, Settling, Dismissing, then the next step. Each tick does
// a little and returns, so the windows under test keep getting their events.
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
        // The windows stay open for the following step, which works in them, so the dismissing
        // phase is left out.
        if (m_steps.at(m_current).keepWindows) {
            endStep();
            return;
        }
        m_phase = Phase::Dismissing;
        m_phaseClock.restart();
        // An invalid clock makes the first round of closing start on the next tick instead of
        // after a full interval.
        m_dismissClock.invalidate();
        return;
    case Phase::Dismissing: {
        const QWidgetList windows = foreignWindows();
        if (windows.isEmpty()) {
            endStep();
            return;
        }
        // Gives up on windows that stay open, so the tour can go on. They remain visible, so later
        // steps may find them as well.
        if (m_phaseClock.elapsed() >= kDismissMaxMs) {
            fail(QStringLiteral("%1 window(s) would not close").arg(windows.size()));
            endStep();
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

// Prints the step's result line, such as "step 12 power-report: 854", with "-" when no
// notification came, and moves on.
void DemoTour::endStep()
{
    const Step& step = m_steps.at(m_current);
    const QList<unsigned int> codes = stepCodes();
    QStringList numbers;
    for (unsigned int code : codes)
        numbers << QString::number(code);
    QString line =
        QStringLiteral("step %1 %2: %3")
            .arg(m_current + 1)
            .arg(step.name, numbers.isEmpty() ? QStringLiteral("-") : numbers.join(QLatin1Char(' ')));
    if (step.detail) {
        const QString detail = step.detail();
        if (!detail.isEmpty())
            line += QStringLiteral("; ") + detail;
    }
    print(line);
    // Forbidden codes are tested only here, so that those arriving during settling and closing are
    // caught as well. An earlier test could pass too soon.
    for (unsigned int code : step.forbid) {
        if (codes.contains(code))
            fail(QStringLiteral("sent %1, which it must not").arg(codeName(code)));
    }
    // A tour that was stopped in the meantime must not begin another step.
    if (m_phase != Phase::Done)
        nextStep();
}

// Gives the visible top-level windows besides the demo window. Menus, popups and tooltips are
// passed over, and so are floating dock widgets, which count as top-level windows but must not be
// closed by dismiss().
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

// Expects a non-empty list, which poll() ensures by ending the step when no window is left.
void DemoTour::dismiss(const QWidgetList& windows)
{
    // One window a round, the top of the modal stack first: a dialog that
    // asks before it closes must get its answer before it is asked again.
    QWidget* w = QApplication::activeModalWidget();
    // Also true when there is no modal window. The first window is then taken, unless there is a
    // message box; with several boxes the last one wins.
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
            // Yes or OK where the host's record names them: the question a
            // dialog asks before it closes is answered so that it closes.
            QAbstractButton* answer = boxButton(box, "IDS_YES");
            if (!answer)
                answer = boxButton(box, "IDS_OK");
            if (!answer)
                answer = buttons.first();
            say(QStringLiteral("answering \"%1\" with \"%2\"").arg(box->text(), answer->text()));
            QMetaObject::invokeMethod(answer, "click", Qt::QueuedConnection);
            return;
        }
    }
    say(QStringLiteral("closing %1 \"%2\"")
            .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle()));
    // A dialog is rejected, which ends its exec() loop with the cancel result. Other widgets have
    // no such slot and are closed instead.
    if (qobject_cast<QDialog*>(w))
        QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
}

// Saves the demo window and each further window as separate pictures that share a running number
// and the step's name, so they sort in the order of the tour.
void DemoTour::shoot()
{
    if (!m_window)
        return;
    ++m_shot;
    const QString base =
        QStringLiteral("%1-%2").arg(m_shot, 2, 10, QLatin1Char('0')).arg(m_steps.at(m_current).name);
    // The log's last lines are what the step did.
    if (auto* log = m_window->findChild<QPlainTextEdit*>(QStringLiteral("DemoHost_Log"))) {
        log->moveCursor(QTextCursor::End);
        log->ensureCursorVisible();
    }
    save(m_window, base + QStringLiteral("-window"));
    const QWidgetList windows = foreignWindows();
    for (int i = 0; i < windows.size(); ++i) {
        QWidget* w = windows.at(i);
        QString name = w->objectName();
        if (name.isEmpty())
            name = QString::fromLatin1(w->metaObject()->className());
        // With several windows open the position goes in front, because two of them may share a
        // name or class and the second file would otherwise replace the first.
        if (windows.size() > 1)
            name = QStringLiteral("%1-%2").arg(i + 1).arg(name);
        save(w, base + QStringLiteral("-dialog-") + fileSafe(name));
    }
}

void DemoTour::save(QWidget* widget, const QString& name)
{
    const QString path = QDir(m_directory).filePath(name + QStringLiteral(".png"));
    // grab() renders the widget itself and not the screen, so windows lying on top do not appear
    // in the picture. A picture that cannot be saved fails the tour but does not stop it.
    if (!widget->grab().save(path)) {
        fail(QStringLiteral("could not save %1").arg(path));
        return;
    }
    ++m_saved;
    say(QStringLiteral("saved %1").arg(path));
}

// Ends the tour before its last step. Only the first call counts, so a later stop cannot replace
// the reason or the exit code. The callers here use 1 for the watchdog and 3 for a host that did
// not start.
void DemoTour::stopEarly(const QString& why, int code)
{
    if (m_phase == Phase::Done)
        return;
    m_phase = Phase::Done;
    m_poll->stop();
    m_watchdog->stop();
    m_stopReason = why;
    fail(why);
    // Leaves nested event loops too, so an open modal dialog does not hold the program back.
    QCoreApplication::exit(code);
}

// Reached only after the last step. The watchdog stops here, but the guard thread goes on, so a
// shutdown that hangs is still ended.
void DemoTour::finish()
{
    m_phase = Phase::Done;
    m_poll->stop();
    m_watchdog->stop();
    m_completed = true;
    say(QStringLiteral("done; closing the host"));
    if (m_window)
        m_window->close();
}

// Call this once the event loop has returned, with its result. A result other than zero is passed
// on unchanged; otherwise any recorded failure gives 1 and a tour without one gives 0.
int DemoTour::conclude(int loopResult)
{
    // A tour that was stopped early gets no closing picture, since its window was not closed by
    // finish(). The picture is taken before the result is worked out, so a failure to save it
    // still counts.
    if (m_completed && m_window) {
        // The event loop is over: bring the shutdown lines into view by hand.
        if (auto* log = m_window->findChild<QPlainTextEdit*>(QStringLiteral("DemoHost_Log"))) {
            log->moveCursor(QTextCursor::End);
            log->ensureCursorVisible();
        }
        ++m_shot;
        save(m_window, QStringLiteral("%1-host-stopped-window").arg(m_shot, 2, 10, QLatin1Char('0')));
    }
    const int result = loopResult != 0 ? loopResult : (m_failures.isEmpty() ? 0 : 1);
    const QString shots = QStringLiteral("[%1 screenshot(s) in %2]").arg(m_saved).arg(m_directory);
    // A stop reason goes first, because the count of failed steps would say little about a tour
    // that did not reach its end.
    if (!m_stopReason.isEmpty()) {
        const QString where =
            m_current >= 0 && m_current < m_steps.size()
                ? QStringLiteral("at step %1 %2").arg(m_current + 1).arg(m_steps.at(m_current).name)
                : QStringLiteral("before the first step");
        print(QStringLiteral("tour FAILED: stopped %1: %2 %3").arg(where, m_stopReason, shots));
    } else if (result != 0) {
        print(QStringLiteral("tour FAILED: %1 of %2 steps failed (%3) %4")
                  .arg(m_failedSteps.size())
                  .arg(m_steps.size())
                  .arg(m_failedSteps.join(QStringLiteral(", ")), shots));
    } else {
        print(QStringLiteral("tour passed: %1 steps %2").arg(m_steps.size()).arg(shots));
    }
    return result;
}

// Scripted walk through the demo host for machines without a display
// (`devicemgr_demo --tour DIR`), and a check of what a person would see: it
// plugs simulated cards, waits for the windows the plugin must bring up
// (the information dialog, the chooser and its question), chooses and
// cancels in the chooser as a person would, flips the radio, changes the
// system mode, sets the card offline and pulls it. After each step it saves
// screenshots of the main window and of every dialog on screen into DIR and
// prints the notifications the step sent. A step whose window, state or
// notifications never come, a preset that does not load and a missing
// presets folder fail the tour: it goes on, and exits non-zero with a
// one-line summary. A plugin that does not load stops it at once. A
// watchdog ends a tour that hangs.
#ifndef DEMOTOUR_H
#define DEMOTOUR_H

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include "DemoTourSteps.h"

#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <utility>

class DemoWindow;
class FingerprintStartUpWatch;
class QAbstractButton;
class QMessageBox;
class QTableWidget;
class QTimer;

class DemoTour : public QObject
{
    Q_OBJECT

public:
    DemoTour(DemoWindow* window, const QString& directory, QObject* parent = nullptr);
    ~DemoTour() override;

    // Ends the tour after its first <steps> steps; 0 runs them all.
    void setStepLimit(int steps) { m_stepLimit = steps; }
    void start();
    // After the event loop: the window once more (the host has shut down),
    // the summary line, and the exit code of the process given the event
    // loop's.
    int conclude(int loopResult);

private:
    enum class Phase { Idle, Waiting, Settling, Dismissing, Done };

    using Task = DemoTourSteps::Task;
    using CodeDialog = DemoTourSteps::CodeDialog;

    // One row of the tour's tables, read by the one runner (beginStep(),
    // poll(), endStep()): what to do, what to wait for, and the name its
    // screenshots carry.
    struct Step
    {
        // Also the name of the step's screenshots, after their number.
        QString name;
        // Does the step; a text saying what could not be done, or empty.
        std::function<QString()> act;
        // When the action failed: wait for the step's conditions all the
        // same (the card was plugged another way), or give up at once.
        bool waitAfterFailedAct = false;
        // A window the step must bring up: its object name, or a class it
        // inherits for boxes without a name.
        QString window;
        // What must hold before the step is over; what is still missing, or
        // empty.
        std::function<QString()> check;
        // Notifications the step must send, and ones it must not.
        QList<unsigned int> expect;
        QList<unsigned int> forbid;
        // Leave the windows open for the next step.
        bool keepWindows = false;
        int maxWaitMs = 1800;
        // More for the step's printed line (times, counts), or nothing.
        std::function<QString()> detail;

        explicit Step(const QString& stepName = QString()) : name(stepName) {}
        explicit Step(const char* stepName) : name(QLatin1String(stepName)) {}
        // Set up in a chain, so that a list of steps reads as a table.
        Step& does(Task action) { return set(&Step::act, std::move(action)); }
        Step& waitsEvenIfActFails() { return set(&Step::waitAfterFailedAct, true); }
        Step& opens(const char* spec) { return set(&Step::window, QLatin1String(spec)); }
        Step& until(Task condition) { return set(&Step::check, std::move(condition)); }
        Step& sends(QList<unsigned int> codes) { return set(&Step::expect, std::move(codes)); }
        Step& sendsNone(QList<unsigned int> codes) { return set(&Step::forbid, std::move(codes)); }
        Step& keepsWindows() { return set(&Step::keepWindows, true); }
        Step& within(int ms) { return set(&Step::maxWaitMs, ms); }
        Step& tells(Task more) { return set(&Step::detail, std::move(more)); }

    private:
        template <typename Field, typename Value> Step& set(Field Step::*field, Value&& value)
        {
            this->*field = std::forward<Value>(value);
            return *this;
        }
    };

    void addSteps(std::initializer_list<Step> steps);
    void buildSteps();
    QString checkHostStarted();
    QString plugTwoMore();
    // The panel's current-device line and the row below it do not overlap.
    QString checkPanelFits();
    QString chooseOtherRow();
    QString pullCurrent();
    QString checkPulled() const;
    QString setPowerStatus();
    QString rejectCurrent();
    QString checkOffline() const;
    // The SIM and PIN part (DemoTourSim.cpp): codes typed with key events
    // into the plugin's own entries, its boxes answered by their buttons.
    void buildSimSteps();
    // The fingerprint lock (DemoTourFingerprint.cpp): the lock window, a
    // sensor hint shown for a second, the verified finger and the held
    // start-up events released one a second, and the lock once more.
    void buildFingerprintSteps();
    QString checkFingerprintPrompt(const char* key) const;
    QString checkFingerprintRelease() const;
    QString fingerprintReleaseTimes() const;
    // CDMA activation (DemoTourActivation.cpp): the wizard the service opens
    // by itself for a card that is not activated, over the air with a held
    // call, by hand with the MSL and the numbers, and the subsidy-lock key.
    void buildActivationSteps();
    // With the ModemManager backend chosen (DemoTourModemManager.cpp), in
    // place of the simulated cards' steps: a modem of ModemManager's test
    // mode and its PIN dialog. False when the simulated cards are in use.
    bool buildModemManagerSteps();
    void beginStep();
    void poll();
    bool waitOver();
    QStringList unmet() const;
    void endStep();
    void shoot();
    void nextStep();
    void finish();
    void stopEarly(const QString& why, int code);
    void fail(const QString& what);

    QString triggerMenu(const char* objectName);
    QString clickPanel(const char* objectName);
    QString selectSimState(int state);
    QString plugPreset(const QString& preset, const QString& name, int port, QString* plugged);
    QString checkPresets();

    // Actions and checks the tables share.
    // The action for each object name in turn; what those that failed said.
    Task eachOf(QString (DemoTour::*action)(const char*), std::initializer_list<const char*> objectNames);
    Task menuCommands(std::initializer_list<const char*> objectNames);
    Task panelClicks(std::initializer_list<const char*> objectNames);
    Task systemMode(int simState);
    // Types each code into its entry, then presses the button; no press
    // after a code that could not be typed.
    Task enterCodes(const char* dialog, std::initializer_list<std::pair<const char*, QString>> entries,
                    const char* button, const char* textKey = nullptr);
    Task answers(const char* buttonKey);
    Task boxSays(const char* key) const;
    Task closed(const char* dialog) const;
    Task attemptsLeft(const CodeDialog& dialog, int count) const;
    Task enterCode(const CodeDialog& dialog, const QString& code);

    QString typeCode(const char* dialog, const char* entry, const QString& code);
    QString pressButton(const char* dialog, const char* button, const char* textKey = nullptr);
    QString answerBox(const char* buttonKey);
    QString checkAttempts(const char* dialog, const char* label, const char* key, int count) const;
    QString checkTitle(const char* dialog, const char* key) const;
    QString checkBox(const char* key) const;
    QString checkGone(const char* dialog) const;
    QString checkNoBox() const;
    QMessageBox* topBox() const;
    // The box's button the host recorded with this key, or null.
    QAbstractButton* boxButton(QMessageBox* box, const char* key) const;

    QWidgetList foreignWindows() const;
    QWidget* findWindow(const QString& spec) const;
    QTableWidget* chooserTable() const;
    QString checkChooser(int rows) const;
    QString checkInfoText(const char* key) const;
    QString currentName() const;
    QList<unsigned int> stepCodes() const;
    void dismiss(const QWidgetList& windows);
    QString activity() const;
    void save(QWidget* widget, const QString& name);
    void say(const QString& text) const;
    void print(const QString& line) const;
    void startGuard(int seconds);

    QPointer<DemoWindow> m_window;
    QString m_directory;
    QList<Step> m_steps;
    int m_stepLimit = 0;
    int m_current = -1;
    int m_shot = 0;
    int m_saved = 0;
    Phase m_phase = Phase::Idle;
    QTimer* m_poll = nullptr;
    QTimer* m_watchdog = nullptr;
    QElapsedTimer m_phaseClock;
    QElapsedTimer m_quietClock;
    QElapsedTimer m_dismissClock;
    QString m_lastActivity;
    bool m_activitySeen = false;
    bool m_actFailed = false;
    int m_codesBefore = 0;
    bool m_completed = false;

    // Failures of the whole tour, each "step name: what", and the steps
    // that failed.
    QStringList m_failures;
    QStringList m_failedSteps;
    QString m_stopReason;

    // Cards of the tour, as the panel named them.
    QString m_first;
    QString m_chosen;
    QString m_pulled;

    // The WWAN step: since when the card waits for its PIN check, and
    // whether a PIN dialog came before the WWAN service was ready.
    QElapsedTimer m_wwanClock;
    bool m_wwanEarlyDialog = false;

    // The fingerprint steps: when the sensor hint first showed, when the
    // lock prompt was first seen back, and when the finger was verified
    // (milliseconds of the steady clock).
    qint64 m_fpHintShownMs = -1;
    qint64 m_fpPromptBackMs = -1;
    qint64 m_fpVerifiedMs = -1;
    // What the host saw the plugin handle of the held start-up, and how
    // much of it since the finger is in the host's log.
    FingerprintStartUpWatch* m_fpWatch = nullptr;
    int m_fpLogged = 0;

    std::thread m_guard;
    std::mutex m_guardMutex;
    std::condition_variable m_guardWake;
    bool m_guardDone = false;
};

#endif // DEMOTOUR_H

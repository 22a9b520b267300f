// Scripted walk through the demo host for machines without a display
// (`devicemgr_demo --tour DIR`): it plugs simulated cards, flips the radio
// switch, opens a few menu commands and unplugs again, and after each step
// saves screenshots of the main window and of every dialog on screen into
// DIR. Driven by timers and conditions from main(); a watchdog ends the
// process with a failure code when a step never finishes.
#ifndef DEMOTOUR_H
#define DEMOTOUR_H

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class DemoWindow;
class QTimer;

class DemoTour : public QObject
{
    Q_OBJECT

public:
    DemoTour(DemoWindow* window, const QString& directory, QObject* parent = nullptr);
    ~DemoTour() override;

    void start();
    // The window once more, after the host has shut down.
    void shootFinal();

private:
    enum class Wait { Quiet, Dialog };
    enum class Phase { Idle, Waiting, Settling, Dismissing, Done };

    struct Step
    {
        QString name;
        std::function<void()> act;
        Wait wait = Wait::Quiet;
        int maxWaitMs = 5000;
        // Checked before anything else counts as the step's end.
        std::function<bool()> ready;
    };

    void buildSteps();
    void beginStep();
    void poll();
    bool waitOver();
    void shoot();
    void nextStep();
    void finish();
    void triggerMenu(const char* objectName);
    void clickPanel(const char* objectName);
    void plugPreset(const QString& preset);
    QWidgetList foreignWindows() const;
    void dismiss(const QWidgetList& windows);
    QString activity() const;
    void save(QWidget* widget, const QString& name);
    void say(const QString& text) const;
    void startGuard(int seconds);

    QPointer<DemoWindow> m_window;
    QString m_directory;
    QList<Step> m_steps;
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
    QString m_presetA;
    QString m_presetB;

    std::thread m_guard;
    std::mutex m_guardMutex;
    std::condition_variable m_guardWake;
    bool m_guardDone = false;
};

#endif // DEMOTOUR_H

// What the time-to-prompt benchmarks share. A child (the plugin under a host
// stand-in, or a bare Qt floor) prints one line per stage on its standard
// output, "stage <name> <us>" with CLOCK_MONOTONIC in microseconds (the same
// clock in every process), "value <name> <number>" for anything else it
// measured (its memory split, its idle CPU time), "rss <kB>" with the prompt
// up as its last line, and "ready" where it waits for something from
// outside. The parent reads the clock just before it starts the child
// (ChildRun) and takes the differences.
#ifndef DEVMGR_PROMPTPROBE_H
#define DEVMGR_PROMPTPROBE_H

#include <QtCore/QElapsedTimer>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVector>

#include <functional>
#include <memory>

class QDialog;

namespace Prompt {

qint64 monotonicUs();
// VmRSS of /proc/self/status, in kB; -1 when it cannot be read.
qint64 residentKb();
// CPU time of the whole process (every thread), user and system, in us.
qint64 processCpuUs();

// Child side. Each prints one line and flushes it.
void mark(const char* stage);
void value(const char* name, qint64 number);
void ready();

// Watches the whole application for the window named `objectName`: marks
// "built" at its Show event and "shown" at its first Paint. Once that paint
// is done it waits for the settings given to waitForSetting() to be in
// their file (marks "stored"), measures the idle CPU time when asked
// (measureIdle()), prints the memory with the prompt up and ends the
// process at once (no tear-down: what a child does after the prompt is not
// measured). armFirstEvent() marks "event" at the next queued call or
// custom event the GUI thread handles: the first event of the device
// reaching it.
class ShownWatcher : public QObject
{
public:
    explicit ShownWatcher(const QString& objectName);
    void armFirstEvent() { m_eventArmed = true; }
    // Also marks `stage` at the first paint of `window` (the host's frame)
    // and runs `then` once that paint is done.
    void watchFirstPaint(QObject* window, const char* stage, std::function<void()> then);
    // The child ends only once `key` of [group] holds the value that
    // `expected` gives as the prompt is up, read from the file itself: what
    // the host's store keeps in memory does not count.
    void waitForSetting(const QString& file, const QString& group, const QString& key,
                        std::function<QString()> expected);
    // With the prompt up (from 0.2 s after it is), the process's CPU time
    // over `ms` of idle time
    // ("value idle_up_us", "value idle_up_wall_us"); then `close` (which
    // closes the prompt as a user would and returns false when it could
    // not) and the same again from 0.2 s after it went ("idle_closed_...").
    void measureIdle(int ms, std::function<bool()> close);
    // A "value" line printed as the child ends, outside the timed stages.
    void valueAtEnd(const char* name, qint64 number) { m_atEnd.append({name, number}); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void afterShown();
    void idleUp();
    void idleClosed();
    void finish();

    QString m_name;
    bool m_eventArmed = false;
    bool m_built = false;
    bool m_shown = false;
    QObject* m_window = nullptr;
    const char* m_windowStage = nullptr;
    std::function<void()> m_then;
    QString m_settingsFile;
    QString m_settingsGroup;
    QString m_settingsKey;
    std::function<QString()> m_expected;
    QString m_expectedValue;
    bool m_expectedTaken = false;
    int m_idleMs = 0;
    std::function<bool()> m_close;
    qint64 m_cpuStartUs = 0;
    qint64 m_wallStartUs = 0;
    QVector<QPair<const char*, qint64>> m_atEnd;
};

// True when `file` holds `key`=`value` under [group], as QSettings writes an
// INI file.
bool settingInFile(const QString& file, const QString& group, const QString& key, const QString& value);

// A floor's prompt: what the verify-PIN dialog shows (a text, a digits-only
// entry, the attempts, OK and Cancel), built with plain Qt widgets.
QDialog* floorDialog();

// Parent side: one child process, its stages read from its output.
class ChildRun
{
public:
    ChildRun(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment);
    ~ChildRun();

    void addArguments(const QStringList& arguments) { m_arguments += arguments; }
    // Reads the clock, then starts the child.
    bool start();
    // Waits for the line "ready"; false when the child ends or timeoutMs passes.
    bool waitReady(int timeoutMs);
    // Waits for "rss" (the last line a child prints) and the end of the
    // child. False with error() set when it does not come.
    bool finish(int timeoutMs);
    void kill();

    qint64 startUs() const { return m_startUs; }
    qint64 pid() const;
    // Microseconds from startUs() to the stage; -1 when it was not marked.
    qint64 stageUs(const QString& stage) const { return m_stages.value(stage, -1); }
    qint64 absoluteUs(const QString& stage) const;
    qint64 rssKb() const { return m_rssKb; }
    // A "value" line of the child; -1 when it did not print one.
    qint64 value(const QString& name) const { return m_values.value(name, -1); }
    // A folder of this child's own, removed with it.
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString error() const { return m_error; }

private:
    bool readUntil(const QByteArray& key, int timeoutMs);
    void takeLines();
    QString errorTail() const;

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_program;
    QStringList m_arguments;
    qint64 m_startUs = 0;
    QMap<QString, qint64> m_stages;
    QMap<QString, qint64> m_values;
    QByteArray m_pending;
    qint64 m_rssKb = -1;
    bool m_ready = false;
    QString m_error;
};

// The environment every child runs in: the parent's (its QT_LOGGING_RULES
// included), headless.
QProcessEnvironment childEnvironment();
int repetitions();

} // namespace Prompt

#endif // DEVMGR_PROMPTPROBE_H

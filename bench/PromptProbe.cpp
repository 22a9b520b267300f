/*
 * Measures the time from starting a process to its prompt being painted, with code for both ends
 * of a pipe. In the child, free functions print clock, CPU and memory readings as text lines, and
 * an application-wide event filter turns the first matching events into stage lines. That filter
 * then runs a chain of single-shot timers (stored setting, optional idle windows, final report)
 * which ends the process. In the parent, a ChildRun is constructed, started, then read until
 * "ready" or "rss" arrives, which fills the maps its getters answer from.
 */
#include "PromptProbe.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace Prompt {

qint64 monotonicUs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole microseconds, rounded down: 12 s and 345678 ns give 12000345.
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Read in one go, because files under /proc report a size of 0 and a loop on atEnd() could
    // stop before the first line.
    for (const QByteArray& line : status.readAll().split('\n')) {
        // Dropping the six characters of the label and trimming leaves "12345 kB", whose first
        // word is the number.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 processCpuUs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The microsecond parts may add up to more than a second and simply carry over: 1.7 s user and
    // 0.6 s system give 1000000 + 1300000 = 2300000.
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

void value(const char* name, qint64 number)
{
    std::printf("value %s %lld\n", name, static_cast<long long>(number));
    // Standard output is a pipe under the parent, so it is fully buffered: without the flush the
    // line would arrive late, or be lost at _exit().
    std::fflush(stdout);
}

// The process's resident memory split: anonymous (heap, stacks, window
// backing stores) and file-backed (code and data of the libraries), and the
// part that is this build's own libraries and program.
void printMemorySplit()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("RssAnon:"))
                value("rss_anon_kb", line.mid(8).trimmed().split(' ').value(0).toLongLong());
            else if (line.startsWith("RssFile:"))
                value("rss_file_kb", line.mid(8).trimmed().split(' ').value(0).toLongLong());
        }
    }
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    // The trailing slash keeps a sibling folder whose name merely begins the same way from
    // matching.
    const QByteArray build = QByteArrayLiteral(DEVMGR_BUILD_DIR "/");
    qint64 ours = 0;
    bool inOurs = false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A mapping's header starts with an address range such as "7f10-7f20" and has a path as
        // its sixth field; the attribute lines below it start with a word ending in a colon.
        // Anonymous mappings have five fields, so they switch inOurs off.
        if (fields.size() >= 5 && fields.at(0).contains('-') && !fields.at(0).endsWith(':'))
            inOurs = fields.size() >= 6 && fields.at(5).startsWith(build);
        else if (inOurs && fields.value(0) == "Rss:")
            ours += fields.value(1).toLongLong();
    }
    value("rss_ours_kb", ours);
}

// Looks for the exact line below its group header: for Device, ProductType and 3 that is
// "ProductType=3" after "[Device]". The same line under another group does not count, and an
// unreadable file counts as not stored yet.
bool settingInFile(const QString& file, const QString& group, const QString& key, const QString& value)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = '[' + group.toUtf8() + ']';
    const QByteArray wanted = key.toUtf8() + '=' + value.toUtf8();
    bool inGroup = false;
    for (const QByteArray& raw : in.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            inGroup = line == header;
        else if (inGroup && line == wanted)
            return true;
    }
    return false;
}

// The clock is read before anything is printed, so the cost of printing falls into the following
// stage.
void mark(const char* stage)
{
    std::printf("stage %s %lld\n", stage, static_cast<long long>(monotonicUs()));
    std::fflush(stdout);
}

void ready()
{
    std::printf("ready\n");
    std::fflush(stdout);
}

// The application object must exist already, as the filter is installed on it to see the events of
// every object in the GUI thread.
ShownWatcher::ShownWatcher(const QString& objectName) : m_name(objectName)
{
    QCoreApplication::instance()->installEventFilter(this);
}

// The stage text is kept as a pointer, so it must live until the paint; a string literal does. The
// window is only compared by address.
void ShownWatcher::watchFirstPaint(QObject* window, const char* stage, std::function<void()> then)
{
    m_window = window;
    m_windowStage = stage;
    m_then = std::move(then);
}

// A filter runs before the event is delivered, so the marks give the moment a Show or Paint begins
// to be handled. It returns false throughout, so that no event is withheld from its receiver.
bool ShownWatcher::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (m_eventArmed && (type == QEvent::MetaCall || type >= QEvent::User)) {
        m_eventArmed = false;
        mark("event");
    }
    if (m_window && watched == m_window && type == QEvent::Paint) {
        // Cleared first, so that later paints of the same window neither mark the stage nor run
        // the callback again.
        m_window = nullptr;
        mark(m_windowStage);
        if (m_then)
            QTimer::singleShot(0, this, std::move(m_then));
    }
    if (!m_shown && (type == QEvent::Show || type == QEvent::Paint) && watched->isWidgetType() &&
        watched->objectName() == m_name) {
        if (type == QEvent::Show && !m_built) {
            m_built = true;
            mark("built");
        } else if (type == QEvent::Paint) {
            m_shown = true;
            mark("shown");
            // After this paint and whatever it queued: the prompt is up.
            QTimer::singleShot(0, this, &ShownWatcher::afterShown);
        }
    }
    return false;
}

namespace {
// Pause before each idle window, so that work left over from showing or closing the prompt is not
// counted as idle time.
const int kSettleMs = 200;
}

void ShownWatcher::waitForSetting(const QString& file, const QString& group, const QString& key,
                                  std::function<QString()> expected)
{
    m_expected = std::move(expected);
    m_settingsFile = file;
    m_settingsGroup = group;
    m_settingsKey = key;
}

void ShownWatcher::measureIdle(int ms, std::function<bool()> close)
{
    m_idleMs = ms;
    m_close = std::move(close);
}

// Calls itself again by timer until the setting is in the file, then goes on to the idle
// measurement or straight to the end.
void ShownWatcher::afterShown()
{
    if (!m_settingsFile.isEmpty()) {
        if (!m_expectedTaken) {
            // The expected value is taken once, on the first pass, so later changes in the host's
            // store do not move the target while polling.
            m_expectedTaken = true;
            m_expectedValue = m_expected();
        }
        if (!settingInFile(m_settingsFile, m_settingsGroup, m_settingsKey, m_expectedValue)) {
            // Polling through a timer keeps the event loop running, so a delayed write can still
            // happen. There is no limit here: the parent's timeout bounds the wait.
            QTimer::singleShot(1, Qt::PreciseTimer, this, &ShownWatcher::afterShown);
            return;
        }
        mark("stored");
    }
    if (m_idleMs <= 0) {
        finish();
        return;
    }
    // The watcher's own filter stays out of the idle time, and so does what
    // the prompt's showing queued.
    QCoreApplication::instance()->removeEventFilter(this);
    QTimer::singleShot(kSettleMs, this, [this] {
        m_cpuStartUs = processCpuUs();
        m_wallStartUs = monotonicUs();
        QTimer::singleShot(m_idleMs, Qt::PreciseTimer, this, &ShownWatcher::idleUp);
    });
}

void ShownWatcher::idleUp()
{
    value("idle_up_us", processCpuUs() - m_cpuStartUs);
    value("idle_up_wall_us", monotonicUs() - m_wallStartUs);
    // A missing callback counts as a failure too. Leaving before the "rss" line makes the parent's
    // finish() fail and report exit code 3 with the message above.
    if (!m_close || !m_close()) {
        std::fprintf(stderr, "the prompt could not be closed\n");
        std::fflush(stderr);
        _exit(3);
    }
    // Whatever the closing queued runs first.
    QTimer::singleShot(kSettleMs, this, [this] {
        // Both baselines are taken afresh, so the cost of closing the prompt stays out of the
        // second window.
        m_cpuStartUs = processCpuUs();
        m_wallStartUs = monotonicUs();
        QTimer::singleShot(m_idleMs, Qt::PreciseTimer, this, &ShownWatcher::idleClosed);
    });
}

void ShownWatcher::idleClosed()
{
    value("idle_closed_us", processCpuUs() - m_cpuStartUs);
    value("idle_closed_wall_us", monotonicUs() - m_wallStartUs);
    finish();
}

// The "rss" line has to come last, since the parent stops waiting once it has read it. _exit()
// runs no destructors and flushes no stdio buffers, hence the explicit flushes.
void ShownWatcher::finish()
{
    for (const auto& v : m_atEnd)
        value(v.first, v.second);
    printMemorySplit();
    std::printf("rss %lld\n", static_cast<long long>(residentKb()));
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

// The dialog has no parent, so the caller owns it; the widgets, the layout and the validator go
// with it.
QDialog* floorDialog()
{
    auto* dialog = new QDialog(nullptr, Qt::Dialog | Qt::WindowCloseButtonHint);
    dialog->setObjectName(QStringLiteral("FloorPrompt"));
    dialog->setWindowTitle(QStringLiteral("Verify PIN"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("Enter the PIN of the SIM card:"), dialog));
    auto* edit = new QLineEdit(dialog);
    edit->setEchoMode(QLineEdit::Password);
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,8}")), edit));
    layout->addWidget(edit);
    auto* attempts = new QLabel(QStringLiteral("Remaining attempts: 3"), dialog);
    attempts->setObjectName(QStringLiteral("FloorAttempts"));
    layout->addWidget(attempts);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(buttons);
    dialog->resize(380, 200);
    return dialog;
}

// ---------------------------------------------------------------------------

ChildRun::ChildRun(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& environment)
    : m_process(std::make_unique<QProcess>()), m_program(program), m_arguments(arguments)
{
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // The child's log goes to a file: shown when the child fails, and a
    // file costs the child what a terminal or a journal would.
    m_process->setStandardErrorFile(m_dir.filePath(QStringLiteral("stderr")));
}

// Stops a child that is still running before the folder holding its error log is removed.
ChildRun::~ChildRun()
{
    kill();
}

bool ChildRun::start()
{
    // Taken before the launch, so every stage includes creating the process and loading its
    // libraries.
    m_startUs = monotonicUs();
    m_process->start(m_program, m_arguments);
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("%1 did not start: %2").arg(m_program, m_process->errorString());
        return false;
    }
    return true;
}

qint64 ChildRun::pid() const
{
    return m_process->processId();
}

qint64 ChildRun::absoluteUs(const QString& stage) const
{
    const qint64 relative = stageUs(stage);
    // The missing-stage value must not be added to the start time. With a start of 5000000 and a
    // stage at 120000 the result is 5120000.
    return relative < 0 ? -1 : m_startUs + relative;
}

// Output arrives in arbitrary pieces: "stage app 10" stays in m_pending until "0\n" completes it.
// Lines of any other form are dropped, and a name printed twice keeps its last number.
void ChildRun::takeLines()
{
    m_pending += m_process->readAllStandardOutput();
    int end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end).trimmed();
        m_pending.remove(0, end + 1);
        const QList<QByteArray> parts = line.split(' ');
        if (parts.value(0) == "stage" && parts.size() == 3)
            m_stages.insert(QString::fromLatin1(parts.at(1)), parts.at(2).toLongLong() - m_startUs);
        else if (parts.value(0) == "value" && parts.size() == 3)
            m_values.insert(QString::fromLatin1(parts.at(1)), parts.at(2).toLongLong());
        else if (parts.value(0) == "rss" && parts.size() == 2)
            m_rssKb = parts.at(1).toLongLong();
        else if (line == "ready")
            m_ready = true;
    }
}

// Any key other than "ready" waits for the "rss" line. Lines read on the way are stored as well,
// so a later call may find its answer at once.
bool ChildRun::readUntil(const QByteArray& key, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    auto seen = [&] { return key == "ready" ? m_ready : m_rssKb >= 0; };
    takeLines();
    while (!seen()) {
        if (m_process->state() == QProcess::NotRunning) {
            // The last output and the exit can be noticed together, so the pipe is drained once
            // more before this counts as a failure.
            takeLines();
            if (seen())
                return true;
            m_error = QStringLiteral("the child ended before \"%1\" (exit %2)%3")
                          .arg(QString::fromLatin1(key))
                          .arg(m_process->exitCode())
                          .arg(errorTail());
            return false;
        }
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("no \"%1\" from the child within %2 ms%3")
                          .arg(QString::fromLatin1(key))
                          .arg(timeoutMs)
                          .arg(errorTail());
            return false;
        }
        // Waits in slices: 5000 ms left gives 200, 37 gives 37, and 0 gives 1, so the child's
        // state and the deadline are looked at again regularly.
        m_process->waitForReadyRead(int(qBound<qint64>(1, deadline.remainingTime(), 200)));
        takeLines();
    }
    return true;
}

bool ChildRun::waitReady(int timeoutMs)
{
    return readUntil("ready", timeoutMs);
}

bool ChildRun::finish(int timeoutMs)
{
    if (!readUntil("rss", timeoutMs))
        return false;
    // The measurements are complete by now, so a child slow to exit does not turn the run into a
    // failure.
    m_process->waitForFinished(5000);
    return true;
}

void ChildRun::kill()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString ChildRun::errorTail() const
{
    QFile file(m_dir.filePath(QStringLiteral("stderr")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray text = file.readAll().right(2000);
    return text.isEmpty() ? QString()
                          : QStringLiteral("; its standard error ends:\n") + QString::fromUtf8(text);
}

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // An inherited folder is kept. Otherwise one per user is created with owner-only access, which
    // Qt expects of a runtime folder.
    if (!environment.contains(QStringLiteral("XDG_RUNTIME_DIR"))) {
        const QString runtime =
            QDir::temp().filePath(QStringLiteral("devmgr-bench-runtime-%1").arg(getuid()));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    }
    return environment;
}

// Unset or not a number gives 9; a number is raised to at least 5, so 3 becomes 5 and 20 stays 20.
int repetitions()
{
    bool ok = false;
    const int reps = qEnvironmentVariableIntValue("BENCH_REPS", &ok);
    if (!ok)
        return 9;
    return qMax(5, reps);
}

} // namespace Prompt

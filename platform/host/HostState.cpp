/*
 * Keeps the call log, the message-box records, the scripted answers and the settings path in one
 * Recorder, created on first use. Each function takes the recorder's mutex for its own short
 * access and hands out copies, so callers never hold references into it. A message box passes
 * through in two steps: its record is added when it is shown and yields an id, and the result is
 * filled in later under that id. The mutex is not recursive, so no function here calls another
 * that locks it while holding it.
 */
#include "HostState.h"

#include <QtCore/QDir>
#include <QtCore/QQueue>
#include <QtCore/QTemporaryDir>

#include <mutex>

Q_LOGGING_CATEGORY(lcHost, "devicemgr.host")

namespace HostStub {

namespace {

// Everything a test may read back, behind one lock: plugin code reaches the
// host from SDK callback threads and its own workers as well as the GUI
// thread.
struct Recorder
{
    std::mutex mutex;
    QList<HostCall> calls;
    QQueue<detail::ScriptedAnswer> answers;
    // Keyed by id, not by position, because the list may be cleared while a box is still open.
    QList<QPair<quint64, MessageBoxRecord>> boxes;
    // Not set back by reset() or clearMessageBoxes(). If box 1 is open when the records are
    // cleared, the next box gets id 2, so the late result for 1 cannot land on the new record.
    quint64 nextBoxId = 1;
    QString settingsFile;
};

Q_GLOBAL_STATIC(Recorder, recorder)

// A process-private folder for the settings until the host names a file, so
// that nothing ever lands in the user's home.
Q_GLOBAL_STATIC(QTemporaryDir, defaultSettingsDir)

} // namespace

namespace detail {

void recordCall(const QString& service, const QString& operation, const QVariantList& args)
{
    Recorder* r = recorder();
    std::lock_guard<std::mutex> lock(r->mutex);
    r->calls.append(HostCall{service, operation, args});
}

bool takeMessageBoxAnswer(ScriptedAnswer* answer)
{
    Recorder* r = recorder();
    std::lock_guard<std::mutex> lock(r->mutex);
    // With an empty queue *answer is left untouched, so the caller must look at the return value
    // first.
    if (r->answers.isEmpty())
        return false;
    *answer = r->answers.dequeue();
    return true;
}

quint64 addMessageBoxRecord(const MessageBoxRecord& record)
{
    Recorder* r = recorder();
    std::lock_guard<std::mutex> lock(r->mutex);
    const quint64 id = r->nextBoxId++;
    r->boxes.append(qMakePair(id, record));
    return id;
}

void setMessageBoxResult(quint64 id, int result)
{
    Recorder* r = recorder();
    std::lock_guard<std::mutex> lock(r->mutex);
    for (auto& entry : r->boxes) {
        if (entry.first == id) {
            entry.second.result = result;
            return;
        }
    }
}

QString settingsPath()
{
    Recorder* r = recorder();
    {
        // A path named by the host wins. The lock ends with this block, before the temporary
        // folder is created on disk.
        std::lock_guard<std::mutex> lock(r->mutex);
        if (!r->settingsFile.isEmpty())
            return r->settingsFile;
    }
    QTemporaryDir* dir = defaultSettingsDir();
    if (!dir->isValid()) {
        qCWarning(lcHost) << "no temporary folder for the settings:" << dir->errorString();
        // An empty path tells the caller that there is no place for the settings.
        return QString();
    }
    return dir->filePath(QStringLiteral("host.ini"));
}

} // namespace detail

void reset()
{
    // Runs before the recorder is locked, as settingsPath() needs that same mutex.
    flushSettings();
    {
        Recorder* r = recorder();
        std::lock_guard<std::mutex> lock(r->mutex);
        r->calls.clear();
        r->answers.clear();
        r->boxes.clear();
    }
    // The flags and the container are reset outside the recorder's lock; the container has a mutex
    // of its own.
    detail::resetFlags();
    detail::resetContainer();
}

void setSettingsFile(const QString& path)
{
    // The file left behind holds every write made to it.
    flushSettings();
    Recorder* r = recorder();
    std::lock_guard<std::mutex> lock(r->mutex);
    // The path is made absolute now, so a later change of working directory does not move the
    // file: "a/../b.ini" set while in /tmp becomes /tmp/b.ini. An empty path goes back to the
    // temporary file.
    r->settingsFile = path.isEmpty() ? QString() : QDir::cleanPath(QDir(path).absolutePath());
}

QString settingsFile()
{
    return detail::settingsPath();
}

QList<HostCall> calls()
{
    Recorder* r = recorder();
    std::lock_guard<std::mutex> lock(r->mutex);
    return r->calls;
}

QList<HostCall> calls(const QString& service)
{
    Recorder* r = recorder();
    std::lock_guard<std::mutex> lock(r->mutex);
    QList<HostCall> result;
    // Iterating through a const reference keeps Qt from detaching, and so copying, a list still
    // shared with an earlier snapshot.
    for (const HostCall& call : qAsConst(r->calls)) {
        if (call.service == service)
            result.append(call);
    }
    return result;
}

void clearCalls()
{
    Recorder* r = recorder();
    std::lock_guard<std::mutex> lock(r->mutex);
    r->calls.clear();
}

void queueMessageBoxAnswer(int button, std::function<void(QMessageBox*)> whileOpen)
{
    Recorder* r = recorder();
    std::lock_guard<std::mutex> lock(r->mutex);
    r->answers.enqueue(detail::ScriptedAnswer{button, std::move(whileOpen)});
}

int pendingMessageBoxAnswers()
{
    Recorder* r = recorder();
    std::lock_guard<std::mutex> lock(r->mutex);
    return r->answers.size();
}

QList<MessageBoxRecord> messageBoxes()
{
    Recorder* r = recorder();
    std::lock_guard<std::mutex> lock(r->mutex);
    QList<MessageBoxRecord> result;
    // The ids stay internal; callers get the records in the order the boxes were added.
    for (const auto& entry : qAsConst(r->boxes))
        result.append(entry.second);
    return result;
}

void clearMessageBoxes()
{
    Recorder* r = recorder();
    std::lock_guard<std::mutex> lock(r->mutex);
    r->boxes.clear();
}

} // namespace HostStub

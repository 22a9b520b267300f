// The debug trace of the plugin and of the stand-ins ("devicemgr.*"), for the
// few checks whose point is the trace itself: what a line says, that a warning
// is written, that a code the user typed never is. A shipped plugin keeps its
// debug lines off, so whoever reads them turns them on for a scope of its own.
#ifndef TESTS_TRACECAPTURE_H
#define TESTS_TRACECAPTURE_H

#include <QtCore/QList>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QThread>

#include <atomic>
#include <mutex>

// Debug output of every "devicemgr.*" category on while it lives, whatever
// the environment's rules say; other categories keep what the rules give them.
// Nests: the rules come back when the outermost one ends.
class DebugTraceOn
{
public:
    DebugTraceOn()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (s_depth++ == 0) {
            // The filter runs on every category while it is installed, so the
            // previous one must be known before that.
            s_previous = QLoggingCategory::installFilter(nullptr);
            QLoggingCategory::installFilter(&DebugTraceOn::filter);
        }
    }
    ~DebugTraceOn()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (--s_depth == 0)
            QLoggingCategory::installFilter(s_previous.exchange(nullptr));
    }
    DebugTraceOn(const DebugTraceOn&) = delete;
    DebugTraceOn& operator=(const DebugTraceOn&) = delete;

private:
    static void filter(QLoggingCategory* category)
    {
        if (const QLoggingCategory::CategoryFilter previous = s_previous.load())
            previous(category);
        if (qstrncmp(category->categoryName(), "devicemgr.", 10) == 0)
            category->setEnabled(QtDebugMsg, true);
    }

    static inline std::mutex s_mutex;
    static inline int s_depth = 0;
    static inline std::atomic<QLoggingCategory::CategoryFilter> s_previous{nullptr};
};

struct TraceLine
{
    QtMsgType type;
    QString category;
    // The whole line as logged.
    QString text;
    // What the line says after the plugin's "time : file : function : "
    // prefix (or its "time: file: function: " form); the whole text for a
    // line without one.
    QString message;
    // The operation named in that prefix; empty without one.
    QString operation;
    QThread* thread;
};

// Collects the messages logged while it lives, with the thread each came
// from, and passes all but the debug lines on to the previous handler.
class TraceCapture
{
public:
    TraceCapture()
    {
        std::lock_guard<std::mutex> lock(s_handlerMutex);
        s_current = this;
        m_previous = qInstallMessageHandler(&TraceCapture::handler);
    }
    ~TraceCapture()
    {
        // A worker thread may be inside handler() right now: this object
        // must outlive that call.
        std::lock_guard<std::mutex> lock(s_handlerMutex);
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    QList<TraceLine> lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

    // Whether a line's message contains `text`, on `thread` if one is given.
    bool contains(const QString& text, QThread* thread = nullptr) const
    {
        const QList<TraceLine> all = lines();
        for (const TraceLine& line : all) {
            if (line.message.contains(text) && (!thread || line.thread == thread))
                return true;
        }
        return false;
    }

    // Every message joined, one a line, for searching whole runs.
    QString all() const
    {
        QString joined;
        for (const TraceLine& line : lines())
            joined += line.message + QLatin1Char('\n');
        return joined;
    }

    // The messages of the plugin's warnings, in order.
    QStringList pluginWarnings() const
    {
        QStringList warnings;
        for (const TraceLine& line : lines()) {
            if (line.type == QtWarningMsg && line.category == QLatin1String("devicemgr.plugin"))
                warnings << line.message;
        }
        return warnings;
    }

    static QString messageOf(const QString& text, QString* operation = nullptr)
    {
        static const QRegularExpression prefix(
            QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d ?: [^:]*: ([^:]*?) ?: "));
        const QRegularExpressionMatch match = prefix.match(text);
        if (!match.hasMatch())
            return text;
        if (operation)
            *operation = match.captured(1);
        return text.mid(match.capturedLength());
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        std::lock_guard<std::mutex> handlerLock(s_handlerMutex);
        TraceCapture* self = s_current;
        if (!self)
            return;
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            QString operation;
            const QString message = messageOf(text, &operation);
            self->m_lines.append({type, QString::fromLatin1(context.category), text, message, operation,
                                  QThread::currentThread()});
        }
        if (self->m_previous && type != QtDebugMsg)
            self->m_previous(type, context, text);
    }

    static inline std::mutex s_handlerMutex;
    static inline std::atomic<TraceCapture*> s_current{nullptr};
    DebugTraceOn m_traceOn;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QList<TraceLine> m_lines;
};

#endif // TESTS_TRACECAPTURE_H

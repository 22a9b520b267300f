// Collects the messages logged while it lives, with the thread each came
// from, and passes them on to the previous handler.
#ifndef TESTS_TRACECAPTURE_H
#define TESTS_TRACECAPTURE_H

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QThread>

#include <atomic>
#include <mutex>

struct TraceLine
{
    QtMsgType type;
    QString category;
    QString text;
    QThread* thread;
};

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

    QList<TraceLine> lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

    bool contains(const QString& text, QThread* thread = nullptr) const
    {
        const QList<TraceLine> all = lines();
        for (const TraceLine& line : all) {
            if (line.text.contains(text) && (!thread || line.thread == thread))
                return true;
        }
        return false;
    }

    // Every logged text joined, for searching whole runs.
    QString all() const
    {
        QString joined;
        for (const TraceLine& line : lines())
            joined += line.text + QLatin1Char('\n');
        return joined;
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
            self->m_lines.append({type, QString::fromLatin1(context.category), text, QThread::currentThread()});
        }
        if (self->m_previous && type != QtDebugMsg)
            self->m_previous(type, context, text);
    }

    static inline std::mutex s_handlerMutex;
    static inline std::atomic<TraceCapture*> s_current{nullptr};
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QList<TraceLine> m_lines;
};

#endif // TESTS_TRACECAPTURE_H

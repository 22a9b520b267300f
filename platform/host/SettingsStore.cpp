#include "SettingsStore.h"

#include "HostControl.h"
#include "HostState.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSet>
#include <QtCore/QSettings>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What GetSettings answers for a stored value. An unquoted comma in a
// hand-written file makes QSettings read a list.
QString settingText(const QVariant& value)
{
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

// The INI text is written here rather than by QSettings::sync(), which forces
// the file to the disk (a lock file and the file itself) on the caller's
// thread. It is what QSettings writes with the UTF-8 codec, so that QSettings
// reads every value back as it was.
void appendEscapedKey(const QString& key, QByteArray& out)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const QChar c : key) {
        uint ch = c.unicode();
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                   ch == '_' || ch == '-' || ch == '.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += hex[ch / 16];
            out += hex[ch % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(ch >> shift) & 0xF];
        }
    }
}

// utf8: false for the @ByteArray and @Variant forms, which keep their bytes
// as Latin-1 and escape the upper half.
void appendEscapedString(const QString& text, QByteArray& out, bool utf8)
{
    const int start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfHexDigit = false;
    for (int i = 0; i < text.size(); ++i) {
        const uint ch = text.at(i).unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        const bool hexDigit =
            (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
        if (escapeNextIfHexDigit && hexDigit) {
            out += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfHexDigit = false;
        switch (ch) {
        case '\0':
            out += "\\0";
            escapeNextIfHexDigit = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            if (ch <= 0x1F || (ch >= 0x7F && !utf8)) {
                out += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfHexDigit = true;
            } else if (ch >= 0x7F) {
                // A pair of surrogates is one character in UTF-8.
                const int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
                out += text.mid(i, length).toUtf8();
                i += length - 1;
            } else {
                out += char(ch);
            }
        }
    }
    if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.at(out.size() - 1) == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

void appendValue(const QVariant& value, QByteArray& out)
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
        out += "@Invalid()";
        return;
    case QMetaType::QString: {
        QString text = value.toString();
        if (text.contains(QChar::Null))
            text = QStringLiteral("@String(") + text + QLatin1Char(')');
        else if (text.startsWith(QLatin1Char('@')))
            text.prepend(QLatin1Char('@'));
        appendEscapedString(text, out, true);
        return;
    }
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        if (list.isEmpty())
            out += "@Invalid()";
        for (int i = 0; i < list.size(); ++i) {
            if (i != 0)
                out += ", ";
            appendValue(list.at(i), out);
        }
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        appendEscapedString(QStringLiteral("@ByteArray(") +
                                QString::fromLatin1(bytes.constData(), bytes.size()) + QLatin1Char(')'),
                            out, false);
        return;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        out += QStringLiteral("@Rect(%1 %2 %3 %4)")
                   .arg(r.x())
                   .arg(r.y())
                   .arg(r.width())
                   .arg(r.height())
                   .toLatin1();
        return;
    }
    case QMetaType::QSize: {
        const QSize size = value.toSize();
        out += QStringLiteral("@Size(%1 %2)").arg(size.width()).arg(size.height()).toLatin1();
        return;
    }
    case QMetaType::QPoint: {
        const QPoint point = value.toPoint();
        out += QStringLiteral("@Point(%1 %2)").arg(point.x()).arg(point.y()).toLatin1();
        return;
    }
    default: {
        // Whatever else someone else's file held, in the stream form QSettings
        // reads back as the same value.
        const bool dateTime = value.userType() == QMetaType::QDateTime;
        QByteArray bytes;
        {
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            stream << value;
        }
        const QString form = dateTime ? QStringLiteral("@DateTime(") : QStringLiteral("@Variant(");
        appendEscapedString(form + QString::fromLatin1(bytes.constData(), bytes.size()) + QLatin1Char(')'),
                            out, false);
        return;
    }
    }
}

QByteArray iniText(const QHash<QString, QVariant>& values)
{
    // Section, then key within it, as QSettings orders a file it writes anew.
    QMap<QString, QMap<QString, QVariant>> sections;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const int slash = it.key().indexOf(QLatin1Char('/'));
        if (slash < 0)
            sections[QString()].insert(it.key(), it.value());
        else
            sections[it.key().left(slash)].insert(it.key().mid(slash + 1), it.value());
    }
    QByteArray out;
    for (auto section = sections.constBegin(); section != sections.constEnd(); ++section) {
        if (section != sections.constBegin())
            out += '\n';
        QByteArray name;
        appendEscapedKey(section.key(), name);
        if (name.isEmpty())
            out += "[General]";
        else if (name.compare("general", Qt::CaseInsensitive) == 0)
            out += "[%General]";
        else
            out += '[' + name + ']';
        out += '\n';
        for (auto it = section->constBegin(); it != section->constEnd(); ++it) {
            appendEscapedKey(it.key(), out);
            out += '=';
            appendValue(it.value(), out);
            out += '\n';
        }
    }
    return out;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Puts the text in place of the file: a new file beside it, renamed over it,
// so that the old file stays whole whatever happens before the rename. No
// forced write: once rename returns, the file is in the page cache, which
// outlives the process; syncToDisk() takes it to the disk.
bool replaceFile(const QString& path, const QByteArray& text, QString* reason)
{
    if (path.isEmpty()) {
        *reason = QStringLiteral("no settings file");
        return false;
    }
    const QByteArray target = QFile::encodeName(path);
    struct stat existing;
    const bool exists = ::stat(target.constData(), &existing) == 0;
    if (exists && ::access(target.constData(), W_OK) != 0) {
        *reason = errnoText(errno);
        return false;
    }
    static std::atomic<unsigned> serial{0};
    QByteArray temp;
    int fd = -1;
    bool madeFolder = false;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = target + '.' + QByteArray::number(qint64(::getpid())) + '-' + QByteArray::number(serial++) +
               ".tmp";
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            break;
        if (errno == ENOENT && !madeFolder) {
            // QSettings makes the folder too; if it cannot, the next open
            // says why.
            madeFolder = true;
            QDir().mkpath(QFileInfo(path).absolutePath());
        } else if (errno != EEXIST || attempt > 100) {
            *reason = errnoText(errno);
            return false;
        }
    }
    int error = 0;
    if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0)
        error = errno;
    for (qint64 done = 0; !error && done < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            done += n;
    }
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temp.constData(), target.constData()) != 0)
        error = errno;
    if (error) {
        ::unlink(temp.constData());
        *reason = errnoText(error);
        return false;
    }
    return true;
}

void syncToDisk(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        // The page cache still holds the file: only a power loss or a kernel
        // crash can lose it now.
        if (::fdatasync(fd) != 0)
            qCWarning(lcHost, "settings file %s not forced to the disk: %s", name.constData(),
                      qUtf8Printable(errnoText(errno)));
        ::close(fd);
    }
    // The rename is a change of the folder.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

// The host's settings, one INI file each. A write is in the file when
// SetSettings returns, so that it outlives the process whatever ends it; a
// writer thread then forces the file to the disk, so that the caller never
// waits for the disk. Reads come from memory, read again from a file that
// someone else changed. A refused write stays in memory, is warned once with
// its reason and tried again at the next write or flush.
class SettingsStore
{
public:
    static SettingsStore& instance()
    {
        // Never destroyed: a worker thread may still read a setting while the
        // process exits.
        static auto* store = new SettingsStore;
        return *store;
    }

    QVariant value(const QString& path, const QString& key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        FileState& file = m_files[path];
        const auto refused = file.pending.constFind(key);
        if (refused != file.pending.constEnd())
            return *refused;
        refresh(path, file);
        return file.values.value(key);
    }

    void setValue(const QString& path, const QString& key, const QString& value)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            FileState& file = m_files[path];
            refresh(path, file);
            const auto refused = file.pending.constFind(key);
            const QVariant current =
                refused != file.pending.constEnd() ? QVariant(*refused) : file.values.value(key);
            if (current.isValid() && settingText(current) == value)
                return;
            const auto stored = file.values.constFind(key);
            if (refused != file.pending.constEnd() && stored != file.values.constEnd() &&
                settingText(*stored) == value) {
                // Set back to what the file holds.
                file.pending.remove(key);
                return;
            }
            file.pending.insert(key, value);
            write(path, file);
        }
        m_wake.notify_all();
        watchApplicationExit();
    }

    // Every write made before the call is on the disk when it returns, or
    // was refused (warned); true when nothing was refused.
    bool flush()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        bool allWritten = true;
        for (auto it = m_files.begin(); it != m_files.end(); ++it) {
            if (it->pending.isEmpty())
                continue;
            refresh(it.key(), *it);
            if (!write(it.key(), *it))
                allWritten = false;
        }
        // A sync the writer thread has begun may predate the last write.
        m_wake.wait(lock, [this] { return !m_syncing; });
        syncWritten(lock);
        return allWritten;
    }

    // Application exit: the writer stops, and what it had not forced to the
    // disk yet is forced here.
    void shutDown()
    {
        std::thread writer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopWriter = true;
            writer.swap(m_writer);
            m_watchedApp = nullptr;
            m_postRoutineAdded = false;
        }
        m_wake.notify_all();
        if (writer.joinable())
            writer.join();
        flush();
        // A write from a thread that outlives the application starts a
        // writer again.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopWriter = false;
    }

private:
    struct FileStamp
    {
        bool exists = false;
        qint64 size = 0;
        quint64 inode = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;

        static FileStamp of(const QString& path)
        {
            FileStamp stamp;
            struct stat info;
            if (::stat(QFile::encodeName(path).constData(), &info) != 0)
                return stamp;
            stamp.exists = true;
            stamp.size = info.st_size;
            stamp.inode = info.st_ino;
            stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
            stamp.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
            return stamp;
        }
        bool operator==(const FileStamp& other) const
        {
            return exists == other.exists && size == other.size && inode == other.inode &&
                   modifiedNs == other.modifiedNs && changedNs == other.changedNs;
        }
        bool operator!=(const FileStamp& other) const { return !(*this == other); }
    };

    struct FileState
    {
        QHash<QString, QVariant> values; // as in the file when last read or written
        QMap<QString, QString> pending;  // set by the process, refused by the file so far
        FileStamp stamp;
        bool loaded = false;
        bool refused = false; // the last write was refused (and warned)
    };

    // Caller holds m_mutex.
    static void refresh(const QString& path, FileState& file)
    {
        const FileStamp stamp = FileStamp::of(path);
        if (file.loaded && stamp == file.stamp)
            return;
        QSettings settings(path, QSettings::IniFormat);
        settings.setIniCodec("UTF-8");
        file.values.clear();
        const QStringList keys = settings.allKeys();
        for (const QString& key : keys)
            file.values.insert(key, settings.value(key));
        file.stamp = stamp;
        file.loaded = true;
    }

    // Caller holds m_mutex. The file with what it held and what is pending;
    // false when the file refused it.
    bool write(const QString& path, FileState& file)
    {
        // The file a link names, as QSettings writes it, not a file in place
        // of the link.
        const QFileInfo info(path);
        const QString target = info.isSymLink() ? info.symLinkTarget() : path;

        QHash<QString, QVariant> values = file.values;
        for (auto it = file.pending.constBegin(); it != file.pending.constEnd(); ++it)
            values.insert(it.key(), it.value());
        QString reason;
        if (!replaceFile(target, iniText(values), &reason)) {
            if (!file.refused)
                qCWarning(lcHost, "settings not written to %s: %s", qUtf8Printable(path),
                          qUtf8Printable(reason));
            file.refused = true;
            return false;
        }
        if (file.refused)
            qCWarning(lcHost, "settings written to %s again", qUtf8Printable(path));
        file.refused = false;
        file.values = values;
        file.pending.clear();
        file.stamp = FileStamp::of(path);
        file.loaded = true;
        m_unsynced.insert(target);
        startWriter();
        return true;
    }

    // Caller holds m_mutex through lock, and no sync is running.
    void syncWritten(std::unique_lock<std::mutex>& lock)
    {
        const QSet<QString> paths = std::move(m_unsynced);
        m_unsynced.clear();
        if (paths.isEmpty())
            return;
        m_syncing = true;
        lock.unlock();
        for (const QString& path : paths)
            syncToDisk(path);
        lock.lock();
        m_syncing = false;
        m_wake.notify_all();
    }

    // Caller holds m_mutex.
    void startWriter()
    {
        if (m_writer.joinable() || m_stopWriter)
            return;
        m_writer = std::thread([this] { runWriter(); });
        if (!m_exitHandlerAdded) {
            m_exitHandlerAdded = true;
            // For a process that ends without a QCoreApplication.
            std::atexit([] { SettingsStore::instance().shutDown(); });
        }
    }

    void runWriter()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopWriter || (!m_unsynced.isEmpty() && !m_syncing); });
            if (m_stopWriter)
                return;
            syncWritten(lock);
        }
    }

    void watchApplicationExit()
    {
        QCoreApplication* app = QCoreApplication::instance();
        bool connectQuit = false;
        bool addRoutine = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (app && app != m_watchedApp) {
                m_watchedApp = app;
                connectQuit = true;
            }
            if (!m_postRoutineAdded) {
                m_postRoutineAdded = true;
                addRoutine = true;
            }
        }
        if (connectQuit)
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { HostStub::flushSettings(); });
        if (addRoutine)
            qAddPostRoutine([] { SettingsStore::instance().shutDown(); });
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    QHash<QString, FileState> m_files;
    QSet<QString> m_unsynced; // written, not forced to the disk yet
    bool m_syncing = false;
    std::thread m_writer;
    bool m_stopWriter = false;
    bool m_exitHandlerAdded = false;
    bool m_postRoutineAdded = false;
    QCoreApplication* m_watchedApp = nullptr;
};

} // namespace

namespace HostStub {
namespace detail {

QString settingValue(const QString& path, const QString& key)
{
    return settingText(SettingsStore::instance().value(path, key));
}

void setSettingValue(const QString& path, const QString& key, const QString& value)
{
    SettingsStore::instance().setValue(path, key, value);
}

bool flushSettingsStore()
{
    return SettingsStore::instance().flush();
}

} // namespace detail
} // namespace HostStub

#include "CommonUtils.h"

#include "Change.h"
#include "HostState.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QThread>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace {

std::atomic<bool> g_shuttingDown{false};
std::atomic<int> g_threadCount{0};
std::atomic<int> g_frameStyle{0};
std::atomic<bool> g_miniMode{false};

std::mutex g_pathMutex;
QString g_pluginLibraryPath;

// Running worker threads by the source file they announced. Never destroyed:
// a thread that outlives the application may still sign off.
std::mutex g_threadFilesMutex;
QHash<QString, int>& threadFiles()
{
    static auto* files = new QHash<QString, int>;
    return *files;
}

const char* const kHostContext = "TarvexPlugin";

// A press and release in the middle of the button, so that the click goes
// through the button's own event handling (and is refused when disabled),
// as a click of the person at the screen would.
void clickLikeUser(QAbstractButton* target)
{
    QPointer<QAbstractButton> button = target;
    const QPointF local = QRectF(button->rect()).center();
    const QPointF window = button->mapTo(button->window(), local.toPoint());
    const QPointF global = button->mapToGlobal(local.toPoint());
    QMouseEvent press(QEvent::MouseButtonPress, local, window, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    if (!button)
        return;
    QMouseEvent release(QEvent::MouseButtonRelease, local, window, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(button, &release);
}

void applyAnswer(const QPointer<QMessageBox>& box, const QList<QPointer<QPushButton>>& buttons,
                 const HostStub::detail::ScriptedAnswer& answer)
{
    if (!box)
        return;
    if (answer.whileOpen)
        answer.whileOpen(box.data());
    if (!box || !box->isVisible())
        return;
    if (answer.button == -2)
        return;
    if (answer.button == -1) {
        HostStub::closeByUser(box);
        return;
    }
    if (answer.button < 0 || answer.button >= buttons.size() || !buttons.at(answer.button)) {
        // Leaving the box open would hang the caller until the test times out.
        qCWarning(lcHost) << "scripted answer" << answer.button << "does not name a button of"
                          << box->windowTitle() << "- closing it instead";
        HostStub::closeByUser(box);
        return;
    }
    clickLikeUser(buttons.at(answer.button));
}

// What GetSettings answers for a stored value. An unquoted comma in a
// hand-written file makes QSettings read a list.
QString settingText(const QVariant& value)
{
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

// The key as QSettings keeps it: no empty sections between slashes.
QString settingKey(const QString& group, const QString& key)
{
    return (group + QLatin1Char('/') + key)
        .split(QLatin1Char('/'), Qt::SkipEmptyParts)
        .join(QLatin1Char('/'));
}

// The host's settings, kept in memory per file and written out by a writer
// thread of their own: a read sees the latest write of the process at once,
// a burst of writes reaches the disk in one commit, and the GUI thread never
// waits for a flush. A file changed on disk by someone else is read again.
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
        const auto written = file.pending.constFind(key);
        if (written != file.pending.constEnd())
            return *written;
        refresh(path, file);
        return file.values.value(key);
    }

    void setValue(const QString& path, const QString& key, const QString& value)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            FileState& file = m_files[path];
            refresh(path, file);
            const auto written = file.pending.constFind(key);
            const QVariant current =
                written != file.pending.constEnd() ? QVariant(*written) : file.values.value(key);
            if (current.isValid() && settingText(current) == value)
                return;
            const auto stored = file.values.constFind(key);
            if (written != file.pending.constEnd() && !file.flushing && stored != file.values.constEnd() &&
                settingText(*stored) == value) {
                // Set back to what the file holds before it was written.
                file.pending.remove(key);
                return;
            }
            file.pending.insert(key, value);
            m_flushWanted = true;
            startWriter();
        }
        m_wake.notify_all();
        watchApplicationExit();
    }

    // Every write made before the call is on disk (or was refused, with a
    // warning) when it returns; true when nothing was refused.
    bool flush()
    {
        std::lock_guard<std::mutex> flushing(m_flushMutex);
        struct Batch
        {
            QString path;
            QMap<QString, QString> values;
        };
        QList<Batch> batches;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_files.begin(); it != m_files.end(); ++it) {
                if (it->pending.isEmpty())
                    continue;
                it->flushing = true;
                batches.append(Batch{it.key(), it->pending});
            }
        }
        bool allWritten = true;
        for (const Batch& batch : qAsConst(batches)) {
            QHash<QString, QVariant> onDisk;
            bool ok = false;
            {
                QSettings settings(batch.path, QSettings::IniFormat);
                settings.setIniCodec("UTF-8");
                for (auto it = batch.values.constBegin(); it != batch.values.constEnd(); ++it)
                    settings.setValue(it.key(), it.value());
                settings.sync();
                ok = settings.status() == QSettings::NoError;
                if (ok)
                    onDisk = readAll(settings);
            }
            const FileStamp stamp = FileStamp::of(batch.path);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                FileState& file = m_files[batch.path];
                file.flushing = false;
                if (ok) {
                    file.values = onDisk;
                    file.stamp = stamp;
                    file.loaded = true;
                    for (auto it = batch.values.constBegin(); it != batch.values.constEnd(); ++it) {
                        const auto now = file.pending.find(it.key());
                        if (now != file.pending.end() && *now == it.value())
                            file.pending.erase(now);
                    }
                }
            }
            if (!ok) {
                // Kept in memory, and tried again at the next flush.
                qCWarning(lcHost) << "settings not written to" << batch.path;
                allWritten = false;
            }
        }
        return allWritten;
    }

    // Application exit: the writer stops and whatever it had not written yet
    // is written here, on the exiting thread.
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
        {
            // A write from a thread that outlives the application starts a
            // writer again.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopWriter = false;
        }
        flush();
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
        QHash<QString, QVariant> values; // as on disk when last read or written
        QMap<QString, QString> pending;  // written by the process, not on disk yet
        FileStamp stamp;
        bool loaded = false;
        bool flushing = false;
    };

    static QHash<QString, QVariant> readAll(QSettings& settings)
    {
        QHash<QString, QVariant> values;
        const QStringList keys = settings.allKeys();
        for (const QString& key : keys)
            values.insert(key, settings.value(key));
        return values;
    }

    // Caller holds m_mutex. While a flush of the file runs, the file is ours
    // and what is in memory is newer.
    static void refresh(const QString& path, FileState& file)
    {
        if (file.flushing)
            return;
        const FileStamp stamp = FileStamp::of(path);
        if (file.loaded && stamp == file.stamp)
            return;
        QSettings settings(path, QSettings::IniFormat);
        settings.setIniCodec("UTF-8");
        file.values = readAll(settings);
        file.stamp = stamp;
        file.loaded = true;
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
            m_wake.wait(lock, [this] { return m_stopWriter || m_flushWanted; });
            if (m_stopWriter)
                return;
            // A short pause gathers the writes of one burst into one commit.
            m_wake.wait_for(lock, kCoalesce, [this] { return m_stopWriter; });
            if (m_stopWriter)
                return;
            m_flushWanted = false;
            lock.unlock();
            flush();
            lock.lock();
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

    static constexpr std::chrono::milliseconds kCoalesce{20};

    std::mutex m_mutex;
    std::condition_variable m_wake;
    QHash<QString, FileState> m_files;
    std::thread m_writer;
    bool m_flushWanted = false;
    bool m_stopWriter = false;
    bool m_exitHandlerAdded = false;
    bool m_postRoutineAdded = false;
    QCoreApplication* m_watchedApp = nullptr;
    // One flush at a time, so that a later write never reaches the disk
    // before an earlier one.
    std::mutex m_flushMutex;
};

} // namespace

namespace HostStub {

void setPluginLibraryPath(const QString& path)
{
    std::lock_guard<std::mutex> lock(g_pathMutex);
    g_pluginLibraryPath = path;
}

void setFrameStyle(int style)
{
    g_frameStyle = style;
}

void setMiniMode(bool mini)
{
    g_miniMode = mini;
}

bool flushSettings()
{
    return SettingsStore::instance().flush();
}

void clearShutDownFlag()
{
    g_shuttingDown = false;
}

int threadCount()
{
    return g_threadCount;
}

int threadCount(const QString& file)
{
    std::lock_guard<std::mutex> lock(g_threadFilesMutex);
    return threadFiles().value(file);
}

void closeByUser(QWidget* window)
{
    if (!window || !window->isWindow()) {
        qCWarning(lcHost) << "closeByUser needs a top-level widget";
        return;
    }
    QWindow* handle = window->windowHandle();
    if (!handle) {
        qCWarning(lcHost) << "closeByUser:" << window << "has no window (never shown)";
        return;
    }
    // The widget's window turns this into a spontaneous close of the widget,
    // exactly as for a close request from the window system.
    QCloseEvent event;
    QCoreApplication::sendEvent(handle, &event);
}

namespace detail {

void resetFlags()
{
    g_shuttingDown = false;
    g_frameStyle = 0;
    g_miniMode = false;
}

} // namespace detail
} // namespace HostStub

QString CommonUtils::GetSettings(const QString& group, const QString& key)
{
    return settingText(
        SettingsStore::instance().value(HostStub::detail::settingsPath(), settingKey(group, key)));
}

void CommonUtils::SetSettings(const QString& group, const QString& key, const QString& value)
{
    SettingsStore::instance().setValue(HostStub::detail::settingsPath(), settingKey(group, key), value);
}

int CommonUtils::ShowMessage(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                             const QString& text, const QString& button1, const QString& button2,
                             const QString& button3, bool modal, Qt::WindowFlags flags, QDialog** dialog,
                             const QString& objectName, bool translateButtons)
{
    const QString keys[3] = {button1, button2, button3};
    const int answers[3] = {QMessageBox::Ok, QMessageBox::No, QMessageBox::Cancel};

    QPointer<QMessageBox> box = new QMessageBox(parent);
    box->setIcon(icon);
    box->setWindowTitle(title);
    box->setText(text);
    if (!objectName.isEmpty())
        box->setObjectName(objectName);
    // Modality first: setting it afterwards puts back the default window
    // hints. The caller's flags may name a plain window; the box must stay a
    // dialog to be placed and blocked like one.
    box->setWindowModality(modal ? Qt::ApplicationModal : Qt::WindowModal);
    box->setWindowFlags((flags & ~Qt::WindowType_Mask) | Qt::Dialog);

    HostStub::MessageBoxRecord record;
    record.icon = icon;
    record.parent = parent;
    record.hadParent = parent != nullptr;
    record.title = title;
    record.text = text;
    record.flags = flags;

    QList<QPointer<QPushButton>> buttons;
    QList<int> buttonAnswers;
    auto addButton = [&](const QString& key, int answer) {
        const QString label = translateButtons ? Change::tr(key, QLatin1String(kHostContext)) : key;
        // One role for all keeps the buttons in the order given on every
        // platform's button layout.
        buttons.append(box->addButton(label, QMessageBox::ActionRole));
        buttonAnswers.append(answer);
        record.buttonKeys.append(key);
        record.buttons.append(label);
    };
    for (int i = 0; i < 3; ++i) {
        if (!keys[i].isEmpty())
            addButton(keys[i], answers[i]);
    }
    if (buttons.isEmpty())
        addButton(QStringLiteral("IDS_OK"), QMessageBox::Ok);
    box->setDefaultButton(buttons.first());
    box->setEscapeButton(buttons.last());

    qCDebug(lcHost) << "message box" << title << record.buttonKeys;
    const quint64 recordId = HostStub::detail::addMessageBoxRecord(record);

    HostStub::detail::ScriptedAnswer answer;
    if (HostStub::detail::takeMessageBoxAnswer(&answer)) {
        // Posted, so that it runs inside the box's own loop. Not posted to the
        // box itself: what the answer sets off may delete the box, which must
        // not happen while the box is still delivering the event.
        QMetaObject::invokeMethod(
            qApp, [box, buttons, answer]() { applyAnswer(box, buttons, answer); }, Qt::QueuedConnection);
    }

    if (dialog)
        *dialog = box;
    box->exec();

    if (!box) {
        // Destroyed with its parent: whoever owns *dialog may be gone too.
        HostStub::detail::setMessageBoxResult(recordId, QMessageBox::NoButton);
        return QMessageBox::NoButton;
    }

    int result = QMessageBox::NoButton;
    QAbstractButton* clicked = box->clickedButton();
    for (int i = 0; i < buttons.size(); ++i) {
        if (clicked && buttons.at(i) == clicked)
            result = buttonAnswers.at(i);
    }
    if (dialog && *dialog == box)
        *dialog = nullptr;
    delete box;

    HostStub::detail::setMessageBoxResult(recordId, result);
    return result;
}

void CommonUtils::MoveCentre(QDialog* dialog)
{
    if (!dialog)
        return;
    const QSize size = dialog->testAttribute(Qt::WA_Resized) ? dialog->size() : dialog->sizeHint();
    QRect area;
    QWidget* parent = dialog->parentWidget();
    if (parent)
        area = parent->window()->frameGeometry();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (area.isEmpty() && screen)
        area = screen->availableGeometry();
    if (area.isEmpty())
        return;
    QRect target(QPoint(0, 0), size);
    target.moveCenter(area.center());
    dialog->move(target.topLeft());
}

bool CommonUtils::IsShuttingDown()
{
    return g_shuttingDown;
}

void CommonUtils::SetShutDownFlag()
{
    g_shuttingDown = true;
}

bool CommonUtils::WaitForThreadToStop(QThread* thread, int seconds)
{
    if (!thread)
        return true;
    if (thread == QThread::currentThread()) {
        qCWarning(lcHost) << "a thread cannot wait for itself to stop";
        return false;
    }
    const unsigned long ms = static_cast<unsigned long>(qMax(0, seconds)) * 1000UL;
    return thread->wait(ms);
}

void CommonUtils::ThreadCountInc(const QString& file, const QString& function)
{
    {
        std::lock_guard<std::mutex> lock(g_threadFilesMutex);
        ++threadFiles()[file];
    }
    const int count = ++g_threadCount;
    qCDebug(lcHost) << "thread started" << file << function << "running:" << count;
}

void CommonUtils::ThreadCountDec(const QString& file, const QString& function)
{
    {
        std::lock_guard<std::mutex> lock(g_threadFilesMutex);
        if (--threadFiles()[file] <= 0)
            threadFiles().remove(file);
    }
    const int count = --g_threadCount;
    qCDebug(lcHost) << "thread ended" << file << function << "running:" << count;
}

QString CommonUtils::GetPluginLibraryPath()
{
    {
        std::lock_guard<std::mutex> lock(g_pathMutex);
        if (!g_pluginLibraryPath.isEmpty())
            return g_pluginLibraryPath;
    }
    const QString fromEnvironment = qEnvironmentVariable("DEVMGR_PLUGIN_ROOT");
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(fromEnvironment);
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

bool CommonUtils::IsMiniMode()
{
    return g_miniMode;
}

int CommonUtils::GetFrameStyle()
{
    return g_frameStyle;
}

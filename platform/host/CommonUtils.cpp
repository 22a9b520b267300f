#include "CommonUtils.h"

#include "Change.h"
#include "HostState.h"
#include "SettingsStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QHash>
#include <QtCore/QPointer>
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
#include <mutex>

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

// The key as QSettings keeps it: no empty sections between slashes.
QString settingKey(const QString& group, const QString& key)
{
    return (group + QLatin1Char('/') + key)
        .split(QLatin1Char('/'), Qt::SkipEmptyParts)
        .join(QLatin1Char('/'));
}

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
    return detail::flushSettingsStore();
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
    return HostStub::detail::settingValue(HostStub::detail::settingsPath(), settingKey(group, key));
}

void CommonUtils::SetSettings(const QString& group, const QString& key, const QString& value)
{
    HostStub::detail::setSettingValue(HostStub::detail::settingsPath(), settingKey(group, key), value);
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

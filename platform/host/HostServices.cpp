/*
 * Plays the host services the plugin calls, so that a test can see what was asked and choose the
 * reply. The overrides here first write the call to the shared log through record(), then answer
 * from a value set beforehand or emit a signal. NotifyService also keeps its own list of codes,
 * guarded by a mutex separate from the log's. The setters are for the test's side and leave no
 * trace in the log.
 */
#include "HostControl.h"

#include "HostState.h"

#include <QtCore/QMetaType>
#include <QtCore/QRect>
#include <QtWidgets/QWidget>

#include <mutex>

namespace {

// notified() carries quintptr; receivers on another thread get it queued,
// which needs the type under that name.
void registerHostTypes()
{
    qRegisterMetaType<quintptr>("quintptr");
}
Q_CONSTRUCTOR_FUNCTION(registerHostTypes)

// The plugin may notify from its worker threads while a test reads codes().
std::mutex g_codesMutex;

// The log does its own locking, so callers need hold nothing; NotifyService calls this before it
// takes g_codesMutex, and the two locks are never held together.
void record(const char* service, const char* operation, const QVariantList& args = {})
{
    HostStub::detail::recordCall(QLatin1String(service), QLatin1String(operation), args);
}

} // namespace

namespace HostStub {

MainFrameService::MainFrameService(QWidget* frame, QObject* parent) : QObject(parent), m_frame(frame) {}

void MainFrameService::setFrame(QWidget* frame)
{
    m_frame = frame;
}

QWidget* MainFrameService::GetMainFrameWidget()
{
    record("MainFrame", "GetMainFrameWidget");
    // A frame that has been destroyed reads as null here, because QPointer clears itself.
    return m_frame;
}

void NotifyService::SubscribeNotification(const QString& clsid, unsigned int msg)
{
    record("Notify", "SubscribeNotification", {clsid, msg});
}

void NotifyService::SendNotification(const QString& clsid, unsigned int msg, quintptr wParam, quintptr lParam)
{
    // The parameters are stored as qulonglong so that the log holds the same type whatever the
    // pointer width of the build.
    record("Notify", "SendNotification",
           {clsid, msg, QVariant::fromValue<qulonglong>(wParam), QVariant::fromValue<qulonglong>(lParam)});
    {
        std::lock_guard<std::mutex> lock(g_codesMutex);
        m_codes.append(msg);
    }
    // Emitted after the lock is released: a directly connected slot may call codes(), which takes
    // the same non-recursive mutex and would otherwise block forever.
    emit notified(clsid, msg, wParam, lParam);
}

void NotifyService::BroadcastNotification(unsigned int msg, quintptr wParam, quintptr lParam)
{
    record("Notify", "BroadcastNotification",
           {msg, QVariant::fromValue<qulonglong>(wParam), QVariant::fromValue<qulonglong>(lParam)});
    {
        std::lock_guard<std::mutex> lock(g_codesMutex);
        m_codes.append(msg);
    }
    // A broadcast has no single target, so receivers get a null string where SendNotification
    // passes the clsid.
    emit notified(QString(), msg, wParam, lParam);
}

QList<unsigned int> NotifyService::codes() const
{
    std::lock_guard<std::mutex> lock(g_codesMutex);
    // The copy is made under the lock, so later notifications do not change the list the caller
    // holds.
    return m_codes;
}

void MainMenuService::UpdatePINMenu()
{
    record("MainMenu", "UpdatePINMenu");
    emit menuUpdated(QStringLiteral("UpdatePINMenu"));
}

void MainMenuService::UpdateRFMenu()
{
    record("MainMenu", "UpdateRFMenu");
    emit menuUpdated(QStringLiteral("UpdateRFMenu"));
}

void MainMenuService::UpdateDeviceMenu(bool enable)
{
    record("MainMenu", "UpdateDeviceMenu", {enable});
    emit menuUpdated(QStringLiteral("UpdateDeviceMenu"));
}

QString SettingUIService::GetModuleName()
{
    record("SettingUI", "GetModuleName");
    return QStringLiteral("SettingUI");
}

ErrorHandleService::ErrorHandleService(bool accept, QObject* parent) : QObject(parent), m_accept(accept) {}

bool ErrorHandleService::HandleError(int code, const QString& text)
{
    record("ErrorHandle", "HandleError", {code, text});
    return m_accept;
}

bool ErrorHandleService::ShowWindow(QWidget* parent, QRect& rect)
{
    // Only whether there was a parent is logged, not the pointer, which could outlive the widget.
    record("ErrorHandle", "ShowWindow", {parent != nullptr, rect});
    return true;
}

void DialupService::setConnected(bool connected)
{
    m_connected = connected;
}

void DialupService::setDisconnectResult(int result)
{
    m_result = result;
}

bool DialupService::IsConnected()
{
    record("Dialup", "IsConnected");
    return m_connected;
}

int DialupService::GlobalDisconnect(int reason)
{
    record("Dialup", "GlobalDisconnect", {reason});
    // Zero means success. With a result of 5 the call returns 5 and IsConnected() goes on
    // answering as before; with 0 it answers false from then on.
    if (m_result == 0)
        m_connected = false;
    return m_result;
}

} // namespace HostStub

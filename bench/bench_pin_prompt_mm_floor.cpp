// The floor of the time to the PIN prompt on ModemManager: a bare QtDBus
// client on the daemon's bus (ORVA_MM_BUS, an address) that shows one dialog
// once the daemon has a modem that waits for its SIM PIN. Started by
// bench_pin_prompt_mm, which takes its stages (see PromptProbe.h).
//
// It starts warm as the plugin's host does: its main window is up (first
// paint) before it says "ready". It reads the lock and its count as the
// plugin must: the modem's State, UnlockRequired and UnlockRetries from the
// object manager's announcement, checked for their types, and from the
// modem's PropertiesChanged while the modem has not settled; the dialog
// shows the count.
#include "PromptProbe.h"

#include <QtCore/QMap>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>

#include <cstdio>

using InterfaceMap = QMap<QString, QVariantMap>;
using RetryMap = QMap<uint, uint>;
Q_DECLARE_METATYPE(InterfaceMap)
Q_DECLARE_METATYPE(RetryMap)

namespace {

const QString kModemIface = QStringLiteral("org.freedesktop.ModemManager1.Modem");
// ModemManager's MM_MODEM_STATE_* and MM_MODEM_LOCK_SIM_PIN.
const int kStateUnknown = 0;
const int kStateInitializing = 1;
const uint kLockSimPin = 2;

} // namespace

class ModemAnnouncement : public QObject
{
    Q_OBJECT

public slots:
    void onInterfacesAdded(const QDBusMessage& message)
    {
        if (m_dialog || !m_path.isEmpty() || message.signature() != QLatin1String("oa{sa{sv}}"))
            return;
        const QDBusArgument argument = message.arguments().value(1).value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("a{sa{sv}}"))
            return;
        const InterfaceMap interfaces = qdbus_cast<InterfaceMap>(argument);
        if (!interfaces.contains(kModemIface))
            return;
        Prompt::mark("event");
        m_path = qdbus_cast<QDBusObjectPath>(message.arguments().value(0)).path();
        apply(interfaces.value(kModemIface));
    }

    void onPropertiesChanged(const QDBusMessage& message)
    {
        if (m_dialog || message.path() != m_path || message.signature() != QLatin1String("sa{sv}as") ||
            message.arguments().value(0).toString() != kModemIface)
            return;
        const QDBusArgument argument = message.arguments().value(1).value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("a{sv}"))
            return;
        apply(qdbus_cast<QVariantMap>(argument));
    }

private:
    void apply(const QVariantMap& properties)
    {
        const QVariant state = properties.value(QStringLiteral("State"));
        if (state.userType() == QMetaType::Int)
            m_state = state.toInt();
        const QVariant lock = properties.value(QStringLiteral("UnlockRequired"));
        if (lock.userType() == QMetaType::UInt)
            m_lock = lock.toUInt();
        const QVariant retries = properties.value(QStringLiteral("UnlockRetries"));
        if (retries.canConvert<QDBusArgument>()) {
            const QDBusArgument argument = retries.value<QDBusArgument>();
            if (argument.currentSignature() == QLatin1String("a{uu}"))
                m_attempts = int(qdbus_cast<RetryMap>(argument).value(kLockSimPin, 0));
        }
        if (m_state == kStateUnknown || m_state == kStateInitializing || m_lock != kLockSimPin)
            return;
        m_dialog = Prompt::floorDialog();
        if (auto* attempts = m_dialog->findChild<QLabel*>(QStringLiteral("FloorAttempts")))
            attempts->setText(QStringLiteral("Remaining attempts: %1").arg(m_attempts));
        m_dialog->show();
    }

    QString m_path;
    int m_state = kStateUnknown;
    uint m_lock = 0;
    int m_attempts = 0;
    // Null until the first modem; also the flag that the announcement has been handled.
    QDialog* m_dialog = nullptr;
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Prompt::mark("app");
    qDBusRegisterMetaType<InterfaceMap>();
    qDBusRegisterMetaType<RetryMap>();
    QDBusConnection bus =
        QDBusConnection::connectToBus(qEnvironmentVariable("ORVA_MM_BUS"), QStringLiteral("floor"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "floor: no bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    Prompt::ShownWatcher watcher(QStringLiteral("FloorPrompt"));
    ModemAnnouncement announcement;
    const QString service = QStringLiteral("org.freedesktop.ModemManager1");
    if (!bus.connect(service, QStringLiteral("/org/freedesktop/ModemManager1"),
                     QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("InterfacesAdded"),
                     &announcement, SLOT(onInterfacesAdded(QDBusMessage))) ||
        !bus.connect(service, QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                     QStringLiteral("PropertiesChanged"), &announcement,
                     SLOT(onPropertiesChanged(QDBusMessage)))) {
        std::fprintf(stderr, "floor: cannot watch the daemon\n");
        return 1;
    }
    // The host's main window, as the plugin's child has it.
    QWidget frame;
    frame.resize(800, 600);
    watcher.watchFirstPaint(&frame, "frame", [] { Prompt::ready(); });
    frame.show();
    return app.exec();
}

#include "bench_pin_prompt_mm_floor.moc"

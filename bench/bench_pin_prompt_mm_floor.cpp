// The floor of the time to the PIN prompt on ModemManager: a bare QtDBus
// client on the daemon's bus (ORVA_MM_BUS, an address) that shows one dialog
// when the object manager announces a modem. Started by bench_pin_prompt_mm,
// which takes its stages (see PromptProbe.h).
#include "PromptProbe.h"

#include <QtCore/QMap>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <cstdio>

using InterfaceMap = QMap<QString, QVariantMap>;
Q_DECLARE_METATYPE(InterfaceMap)

class ModemAnnouncement : public QObject
{
    Q_OBJECT

public slots:
    // Filters as the benchmark's own watch does: by signature first, then by the Modem interface,
    // so that other objects do not open the dialog.
    void onInterfacesAdded(const QDBusMessage& message)
    {
        // Once the dialog exists, later announcements are ignored, so the stages describe the
        // first modem.
        if (m_dialog || message.signature() != QLatin1String("oa{sa{sv}}"))
            return;
        const QDBusArgument argument = message.arguments().value(1).value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("a{sa{sv}}"))
            return;
        const InterfaceMap interfaces = qdbus_cast<InterfaceMap>(argument);
        if (!interfaces.contains(QStringLiteral("org.freedesktop.ModemManager1.Modem")))
            return;
        // Marked before the dialog is built, so that building it counts towards the stage from
        // slot to first paint.
        Prompt::mark("event");
        m_dialog = Prompt::floorDialog();
        m_dialog->show();
    }

private:
    // Null until the first modem; also the flag that the announcement has been handled.
    QDialog* m_dialog = nullptr;
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Prompt::mark("app");
    qDBusRegisterMetaType<InterfaceMap>();
    QDBusConnection bus =
        QDBusConnection::connectToBus(qEnvironmentVariable("ORVA_MM_BUS"), QStringLiteral("floor"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "floor: no bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    // Made before the subscription, so that it is in place before any announcement can lead to a
    // dialog.
    Prompt::ShownWatcher watcher(QStringLiteral("FloorPrompt"));
    ModemAnnouncement announcement;
    if (!bus.connect(QStringLiteral("org.freedesktop.ModemManager1"),
                     QStringLiteral("/org/freedesktop/ModemManager1"),
                     QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("InterfacesAdded"),
                     &announcement, SLOT(onInterfacesAdded(QDBusMessage)))) {
        std::fprintf(stderr, "floor: cannot watch the object manager\n");
        return 1;
    }
    // Only reported once the signal is connected. The benchmark waits for this before it adds the
    // modem, and an earlier report could let the announcement pass unheard.
    Prompt::ready();
    return app.exec();
}

#include "bench_pin_prompt_mm_floor.moc"

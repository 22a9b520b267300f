// The harness against the real daemon, before any SDK is involved: the
// daemon in test mode probes the AT responder and exports the modem and its
// SIM as a real one, PIN-locked with the SIM's retry counts.
#include "ModemManagerHarness.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>
#include <QtTest/QtTest>

namespace {

using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

// The well-known bus name of the daemon. The calls below reach it over the harness's own bus
// connection, m_harness.bus().
const QString kService = QStringLiteral("org.freedesktop.ModemManager1");
const QString kModemIface = QStringLiteral("org.freedesktop.ModemManager1.Modem");

} // namespace

// These stand outside the unnamed namespace because the macro specialises a Qt template at global
// scope. The aliases are needed too: the comma in a spelled-out QMap type would split the macro's
// argument.
Q_DECLARE_METATYPE(InterfaceMap)
Q_DECLARE_METATYPE(ManagedObjects)

class tst_ModemManagerDaemon : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void probedResponderBecomesAPinLockedModemWithItsSim();

private:
    QVariantMap modemProperties();

    // Owns the one bus and the one daemon that serve the whole run, from initTestCase to
    // cleanupTestCase.
    ModemManagerHarness m_harness;
};

void tst_ModemManagerDaemon::initTestCase()
{
    const QString missing = ModemManagerHarness::missingTools();
    // A skip here skips the test functions as well, so a machine without the tools reports a skip
    // and not a failure.
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("ModemManager tests skipped: ") + missing));
    qDBusRegisterMetaType<InterfaceMap>();
    qDBusRegisterMetaType<ManagedObjects>();
    QString error;
    QVERIFY2(m_harness.startBus(&error), qPrintable(error));
    QVERIFY2(m_harness.startDaemon(&error), qPrintable(error));
}

void tst_ModemManagerDaemon::cleanupTestCase()
{
    m_harness.stop();
}

// Asks the daemon for its whole object tree and returns the Modem properties of the first object
// that has that interface. The map is empty while no modem is exported and also when the call
// fails or times out, so callers can poll it.
QVariantMap tst_ModemManagerDaemon::modemProperties()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/freedesktop/ModemManager1"),
        QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply = m_harness.bus().call(call, QDBus::Block, 5000);
    const ManagedObjects objects = qdbus_cast<ManagedObjects>(reply.arguments().value(0));
    for (const InterfaceMap& interfaces : objects) {
        if (interfaces.contains(kModemIface))
            return interfaces.value(kModemIface);
    }
    return QVariantMap();
}

void tst_ModemManagerDaemon::probedResponderBecomesAPinLockedModemWithItsSim()
{
    QString error;
    QVERIFY2(m_harness.addModem(QStringLiteral("modem0"), {QStringLiteral("--pin"), QStringLiteral("2468")},
                                &error),
             qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(!modemProperties().isEmpty(), 30000);
    QVariantMap modem = modemProperties();
    // The assignment inside the condition keeps the snapshot that met it, so the checks below read
    // the same properties the wait accepted.
    QTRY_VERIFY_WITH_TIMEOUT((modem = modemProperties()).value(QStringLiteral("State")).toInt() == 2, 30000);
    QCOMPARE(modem.value(QStringLiteral("UnlockRequired")).toUInt(), 2u); // SIM PIN
    QCOMPARE(modem.value(QStringLiteral("Model")).toString(), QStringLiteral("Responder 3G"));

    QMap<uint, uint> retries;
    // QtDBus hands over the nested map still marshalled, so it is streamed out by hand. A lock
    // missing from it would read as 0 and fail the comparisons.
    const QDBusArgument argument = modem.value(QStringLiteral("UnlockRetries")).value<QDBusArgument>();
    argument >> retries;
    QCOMPARE(retries.value(2), 3u);  // SIM PIN
    QCOMPARE(retries.value(4), 10u); // SIM PUK

    const QString sim = modem.value(QStringLiteral("Sim")).value<QDBusObjectPath>().path();
    QVERIFY(sim.startsWith(QLatin1String("/org/freedesktop/ModemManager1/SIM/")));
    const QDBusMessage call = QDBusMessage::createMethodCall(
        kService, sim, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    QDBusMessage get = call;
    get.setArguments({QStringLiteral("org.freedesktop.ModemManager1.Sim"), QStringLiteral("Active")});
    // Only the kind of reply counts: an error or a timeout fails, whatever value Active has.
    const QDBusMessage reply = m_harness.bus().call(get, QDBus::Block, 5000);
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
}

QTEST_GUILESS_MAIN(tst_ModemManagerDaemon)
#include "tst_ModemManagerDaemon.moc"

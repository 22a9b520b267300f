// A peer on the bus that owns ModemManager's name and sends values of other
// types than ModemManager's API gives (python-dbusmock in its place on a
// private bus): the backend reads none of them, traces each at warning level
// and goes on with what it could read, as if the value were unknown. Every
// property the backend reads, whichever way it comes in (GetManagedObjects
// at start, InterfacesAdded, PropertiesChanged, the read after an action),
// and signals and replies of the wrong signature.
#include "ModemManagerHarness.h"
#include "SdkSnapshot.h"

#include "OrvaSdk.h"

#include <QtTest/QtTest>

#include <mutex>

namespace {

std::mutex g_mutex;
QStringList g_warnings;
int g_listed = -1; // the device count of the last list update
QtMessageHandler g_previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && context.category &&
        qstrcmp(context.category, "devicemgr.sdk.modemmanager") == 0) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_warnings << message;
    }
    g_previousHandler(type, context, message);
}

bool warned(const QString& about)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const QString& warning : g_warnings) {
        if (warning.contains(about))
            return true;
    }
    return false;
}

QString warnings()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_warnings.join(QLatin1Char('\n'));
}

int onMultiDevice(int code, void* data)
{
    if (code == ORVA_EVENT_DEV_LIST_UPDATE && data) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_listed = static_cast<const ORVA_ST_MULTI_DEVICE_INFO*>(data)->nDevNum;
    }
    return 1;
}

int listed()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_listed;
}

constexpr int kWaitMs = 30000;

// The well-typed modem of mock_modem.py: enabled, its PIN protection on and
// satisfied with 3 attempts left, a CDMA identity beside its 3GPP one.
const QStringList kModem = {QStringLiteral("listed=1"),
                            QStringLiteral("name=Mock 3G"),
                            QStringLiteral("pin=2/1/3"),
                            QStringLiteral("sim=1"),
                            QStringLiteral("imsi=001011234567890"),
                            QStringLiteral("gid=AB01/CD"),
                            QStringLiteral("product=0"),
                            QStringLiteral("rf=1"),
                            QStringLiteral("ota=1"),
                            QStringLiteral("esn=8A1B2C3D/A0000012345678")};

// kModem with the given lines in place of those of the same key.
QStringList changed(QStringList lines, const QStringList& changes)
{
    for (const QString& change : changes) {
        const QString key = change.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
        for (QString& line : lines) {
            if (line.startsWith(key))
                line = change;
        }
    }
    return lines;
}

const QStringList kNoDevice = {QStringLiteral("listed=0"),   QStringLiteral("name=-1"),
                               QStringLiteral("pin=-1"),     QStringLiteral("sim=-1"),
                               QStringLiteral("imsi=-1"),    QStringLiteral("gid=-1"),
                               QStringLiteral("product=-1"), QStringLiteral("rf=-1"),
                               QStringLiteral("ota=-1"),     QStringLiteral("esn=-1")};

// Before anything else the mock is asked: the backend has read its (empty)
// object list, so that what follows reaches the backend the way the test says.
const QString kScanned = QStringLiteral("wait_scanned(); ");

} // namespace

class tst_ModemManagerWrongTypes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void wellTypedModemIsReadInFull();
    void unlockRetriesOfAnotherTypeCountAsNoneWhicheverWayTheyCome_data();
    void unlockRetriesOfAnotherTypeCountAsNoneWhicheverWayTheyCome();
    void propertyOfAnotherTypeIsReadAsUnknown_data();
    void propertyOfAnotherTypeIsReadAsUnknown();
    void pinIsNotCheckedWhileTheProtectionIsUnknown();
    void countsOutOfRangeAreUnknownAndAPinWithNoneLeftIsThePuksTurn_data();
    void countsOutOfRangeAreUnknownAndAPinWithNoneLeftIsThePuksTurn();
    void signalOfAnotherSignatureIsIgnored_data();
    void signalOfAnotherSignatureIsIgnored();
    void replyOfAnotherSignatureIsNotRead_data();
    void replyOfAnotherSignatureIsNotRead();

private:
    bool mock(const QString& statements);
    bool waitListed(int count);

    ModemManagerHarness m_harness;
};

void tst_ModemManagerWrongTypes::initTestCase()
{
    const QString missing = ModemManagerHarness::missingMock();
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("tests with a hostile peer skipped: ") + missing));
    QString error;
    QVERIFY2(m_harness.startBus(&error), qPrintable(error));
    qputenv("ORVA_SDK_BACKEND", "modemmanager");
    qputenv("ORVA_MM_BUS", m_harness.busAddress().toUtf8());
    g_previousHandler = qInstallMessageHandler(collectWarnings);
    // The list updates tell when a modem is in; with no start-up callbacks
    // registered its start-up is held, which the queries do not mind.
    QCOMPARE(ORVA_DevSrv_RegisterMultiDeviceEventCallback(onMultiDevice), 0);
}

void tst_ModemManagerWrongTypes::init()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_warnings.clear();
    }
    QString error;
    QVERIFY2(m_harness.startMock(&error), qPrintable(error));
}

void tst_ModemManagerWrongTypes::cleanup()
{
    m_harness.stopMock();
    QTRY_COMPARE_WITH_TIMEOUT(sdkDeviceCount(), 0, kWaitMs);
    // The removal's list update delivered, so that none reaches the next test.
    if (listed() > 0)
        QTRY_COMPARE_WITH_TIMEOUT(listed(), 0, kWaitMs);
}

void tst_ModemManagerWrongTypes::cleanupTestCase()
{
    if (!g_previousHandler)
        return; // skipped: the SDK was never pointed at a bus
    ORVA_DevSrv_UnRegisterMultiDeviceEventCallback(onMultiDevice);
    m_harness.stop();
    qInstallMessageHandler(g_previousHandler);
}

bool tst_ModemManagerWrongTypes::mock(const QString& statements)
{
    QString error;
    if (!m_harness.mock(statements, &error)) {
        qWarning() << error;
        return false;
    }
    return true;
}

bool tst_ModemManagerWrongTypes::waitListed(int count)
{
    QDeadlineTimer deadline(kWaitMs);
    while (listed() != count && !deadline.hasExpired())
        QTest::qWait(10);
    return listed() == count;
}

void tst_ModemManagerWrongTypes::wellTypedModemIsReadInFull()
{
    QVERIFY(mock(kScanned + QStringLiteral("add_modem()")));
    QVERIFY(waitListed(1));
    QCOMPARE(sdkSnapshot(), kModem);
    QVERIFY2(warnings().isEmpty(), qPrintable(warnings()));
}

void tst_ModemManagerWrongTypes::unlockRetriesOfAnotherTypeCountAsNoneWhicheverWayTheyCome_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("value");
    const QList<QPair<const char*, const char*>> values = {
        {"au", "dbus.Array([u(3)], signature='u')"},
        {"(uu)", "dbus.Struct((u(2), u(3)), signature='uu')"},
        {"a{u(u)}", "dbus.Dictionary({u(2): dbus.Struct((u(3),), signature='u')}, signature='u(u)')"},
        {"aau", "dbus.Array([dbus.Array([u(2), u(3)], signature='u')], signature='au')"},
        {"a{sv}", "dbus.Dictionary({'sim-pin': u(3)}, signature='sv')"},
        {"a{uv}", "dbus.Dictionary({u(2): u(3)}, signature='uv')"},
    };
    for (const char* way : {"GetManagedObjects", "InterfacesAdded", "PropertiesChanged", "refresh"}) {
        for (const auto& value : values)
            QTest::addRow("%s %s", way, value.first)
                << QString::fromLatin1(way) << QString::fromLatin1(value.second);
    }
}

// The counts are unknown (the SDK's 255), the PIN state is still told; the
// modem is still listed and everything else is read as before.
void tst_ModemManagerWrongTypes::unlockRetriesOfAnotherTypeCountAsNoneWhicheverWayTheyCome()
{
    QFETCH(QString, way);
    QFETCH(QString, value);
    const QStringList expected = changed(kModem, {QStringLiteral("pin=2/1/255")});
    const QString wrong = QStringLiteral("{MODEM: {'UnlockRetries': %1}}").arg(value);

    if (way == QLatin1String("GetManagedObjects")) {
        // A process whose backend starts with the modem there.
        QVERIFY(mock(kScanned + QStringLiteral("add_modem(modem=%1, announce=False)").arg(wrong)));
        const ModemManagerHarness::Probe probe =
            m_harness.runProbe({QStringLiteral("snapshot"), QString::number(kWaitMs)}, 2 * kWaitMs);
        QVERIFY2(probe.ended, qPrintable(probe.errors));
        QCOMPARE(probe.lines, expected);
        QVERIFY2(probe.warnings.join(QLatin1Char('\n')).contains(QLatin1String("UnlockRetries")),
                 qPrintable(probe.errors));
        return;
    }
    if (way == QLatin1String("InterfacesAdded")) {
        QVERIFY(mock(kScanned + QStringLiteral("add_modem(modem=%1)").arg(wrong)));
        QVERIFY(waitListed(1));
        QCOMPARE(sdkSnapshot(), expected);
    } else {
        QVERIFY(mock(kScanned + QStringLiteral("add_modem()")));
        QVERIFY(waitListed(1));
        QCOMPARE(sdkSnapshot(), kModem);
        if (way == QLatin1String("PropertiesChanged")) {
            QVERIFY(mock(QStringLiteral("properties_changed(modem_path(0), MODEM, {'UnlockRetries': %1})")
                             .arg(value)));
            QTRY_COMPARE_WITH_TIMEOUT(sdkSnapshot(), expected, kWaitMs);
        } else {
            // Read again after the radio action.
            QVERIFY(mock(QStringLiteral("set_on_enable(0, MODEM, 'UnlockRetries', \"%1\")").arg(value)));
            QCOMPARE(ORVA_DevSrv_SetRFSwitch(1), 0);
            QCOMPARE(sdkSnapshot(), expected);
        }
    }
    QVERIFY2(warned(QStringLiteral("UnlockRetries")), qPrintable(warnings()));
}

void tst_ModemManagerWrongTypes::propertyOfAnotherTypeIsReadAsUnknown_data()
{
    QTest::addColumn<QString>("modem"); // the modem's properties changed, by interface
    QTest::addColumn<QString>("sim");   // the SIM's properties changed
    QTest::addColumn<QString>("property");
    QTest::addColumn<QStringList>("changes"); // what the queries answer other than for kModem

    const QString none = QStringLiteral("None");
    // State: unknown is not settled, so not on.
    QTest::newRow("State as a string")
        << "{MODEM: {'State': dbus.String('6')}}" << none << "State" << QStringList{"rf=0"};
    QTest::newRow("State unsigned") << "{MODEM: {'State': u(6)}}" << none << "State" << QStringList{"rf=0"};
    QTest::newRow("State in a variant")
        << "{MODEM: {'State': dbus.Int32(6, variant_level=2)}}" << none << "State" << QStringList{"rf=0"};
    // A failed modem for an unknown reason: its SIM is in error, not missing.
    QTest::newRow("StateFailedReason as a string")
        << "{MODEM: {'State': dbus.Int32(-1), 'StateFailedReason': dbus.String('2')}}" << none
        << "StateFailedReason" << QStringList{"pin=4/0/0", "sim=0", "rf=0"};
    QTest::newRow("UnlockRequired as a string") << "{MODEM: {'UnlockRequired': dbus.String('none')}}" << none
                                                << "UnlockRequired" << QStringList{"pin=-1", "sim=0"};
    QTest::newRow("UnlockRequired signed") << "{MODEM: {'UnlockRequired': dbus.Int32(1)}}" << none
                                           << "UnlockRequired" << QStringList{"pin=-1", "sim=0"};
    QTest::newRow("UnlockRetries unsigned")
        << "{MODEM: {'UnlockRetries': u(3)}}" << none << "UnlockRetries" << QStringList{"pin=2/1/255"};
    QTest::newRow("UnlockRetries a{ui}")
        << "{MODEM: {'UnlockRetries': dbus.Dictionary({u(2): dbus.Int32(3)}, signature='ui')}}" << none
        << "UnlockRetries" << QStringList{"pin=2/1/255"};
    // An unknown SIM is not read and not taken for a missing one.
    QTest::newRow("Sim as a string") << "{MODEM: {'Sim': dbus.String(sim_path(0))}}" << none << "Sim"
                                     << QStringList{"sim=0", "imsi=-1", "gid=-1"};
    QTest::newRow("Sim as a number") << "{MODEM: {'Sim': u(0)}}" << none << "Sim"
                                     << QStringList{"sim=0", "imsi=-1", "gid=-1"};
    QTest::newRow("Model as a number")
        << "{MODEM: {'Model': dbus.Int32(3)}}" << none << "Model" << QStringList{"name=Mockery"};
    QTest::newRow("Manufacturer as bytes")
        << "{MODEM: {'Model': dbus.String(''), 'Manufacturer': dbus.Array([dbus.Byte(77)], signature='y')}}"
        << none << "Manufacturer" << QStringList{"name=Modem 0"};
    QTest::newRow("Device as a path")
        << "{MODEM: {'Device': dbus.ObjectPath('/sys/devices/mock/0')}}" << none << "Device" << QStringList{};
    QTest::newRow("CurrentCapabilities signed") << "{MODEM: {'CurrentCapabilities': dbus.Int32(4)}}" << none
                                                << "CurrentCapabilities" << QStringList{"product=3"};
    QTest::newRow("CurrentCapabilities as strings")
        << "{MODEM: {'CurrentCapabilities': dbus.Array(['gsm-umts'], signature='s')}}" << none
        << "CurrentCapabilities" << QStringList{"product=3"};
    // Whether the PIN protection is on is unknown: so is the PIN state.
    QTest::newRow("EnabledFacilityLocks signed") << "{MODEM_3GPP: {'EnabledFacilityLocks': dbus.Int32(1)}}"
                                                 << none << "EnabledFacilityLocks" << QStringList{"pin=-1"};
    QTest::newRow("EnabledFacilityLocks as an array")
        << "{MODEM_3GPP: {'EnabledFacilityLocks': dbus.Array([u(1)], signature='u')}}" << none
        << "EnabledFacilityLocks" << QStringList{"pin=-1"};
    QTest::newRow("PacketServiceState as a string")
        << "{MODEM_3GPP: {'PacketServiceState': dbus.String('attached')}}" << none << "PacketServiceState"
        << QStringList{};
    QTest::newRow("ActivationState signed") << "{MODEM_CDMA: {'ActivationState': dbus.Int32(4)}}" << none
                                            << "ActivationState" << QStringList{"ota=0"};
    QTest::newRow("Esn as a number") << "{MODEM_CDMA: {'Esn': u(1)}}" << none << "Esn"
                                     << QStringList{"esn=/A0000012345678"};
    QTest::newRow("Meid as bytes") << "{MODEM_CDMA: {'Meid': dbus.Array([dbus.Byte(0xA0)], signature='y')}}"
                                   << none << "Meid" << QStringList{"esn=8A1B2C3D/"};
    // The SIM's properties come with the SIM's GetAll.
    QTest::newRow("Imsi as bytes") << none << "{'Imsi': dbus.Array([dbus.Byte(0x30)], signature='y')}"
                                   << "Imsi" << QStringList{"imsi=-1"};
    QTest::newRow("Imsi as a number") << none << "{'Imsi': dbus.UInt64(1010123)}"
                                      << "Imsi" << QStringList{"imsi=-1"};
    QTest::newRow("Gid1 as a string") << none << "{'Gid1': dbus.String('AB01')}"
                                      << "Gid1" << QStringList{"gid=/CD"};
    QTest::newRow("Gid2 as words") << none << "{'Gid2': dbus.Array([u(0xCD)], signature='u')}"
                                   << "Gid2" << QStringList{"gid=AB01/"};
}

// The modem appears with one value of the wrong type.
void tst_ModemManagerWrongTypes::propertyOfAnotherTypeIsReadAsUnknown()
{
    QFETCH(QString, modem);
    QFETCH(QString, sim);
    QFETCH(QString, property);
    QFETCH(QStringList, changes);
    QVERIFY(mock(kScanned + QStringLiteral("add_modem(modem=%1, sim=%2)").arg(modem, sim)));
    QVERIFY(waitListed(1));
    QCOMPARE(sdkSnapshot(), changed(kModem, changes));
    QVERIFY2(warned(property), qPrintable(warnings()));
}

// Checking the PIN of a SIM that asks for none sets the protection as it is;
// were it taken for off, the check would switch it off.
void tst_ModemManagerWrongTypes::pinIsNotCheckedWhileTheProtectionIsUnknown()
{
    QVERIFY(
        mock(kScanned +
             QStringLiteral("add_modem(modem={MODEM_3GPP: {'EnabledFacilityLocks': dbus.String('sim')}})")));
    QVERIFY(waitListed(1));
    unsigned char remaining = 0xEE;
    QCOMPARE(ORVA_DevSrv_VerifyPin(0, "1234", &remaining), ORVA_ERROR_FAILED);
    QCOMPARE(remaining, 3);
    QVERIFY(mock(QStringLiteral("assert not mock(sim_path(0)).GetCalls(), 'the SIM was called'")));
}

void tst_ModemManagerWrongTypes::countsOutOfRangeAreUnknownAndAPinWithNoneLeftIsThePuksTurn_data()
{
    QTest::addColumn<int>("lock"); // UnlockRequired: 2 SIM-PIN, 4 SIM-PUK
    QTest::addColumn<QString>("retries");
    QTest::addColumn<QString>("pin"); // status/satisfied/remaining
    QTest::addColumn<bool>("usedUp"); // no PIN may be sent

    QTest::newRow("PIN count 2^32-1") << 2 << "{2: 0xFFFFFFFF, 4: 10}"
                                      << "2/0/255" << false;
    QTest::newRow("PIN count 2^31") << 2 << "{2: 0x80000000, 4: 10}"
                                    << "2/0/255" << false;
    QTest::newRow("PIN count 300") << 2 << "{2: 300, 4: 10}" << "2/0/255" << false;
    QTest::newRow("PIN count 255") << 2 << "{2: 255, 4: 10}"
                                   << "2/0/255" << false;
    QTest::newRow("PIN count 254") << 2 << "{2: 254, 4: 10}"
                                   << "2/0/254" << false;
    QTest::newRow("PUK count 2^32-1") << 4 << "{2: 0, 4: 0xFFFFFFFF}"
                                      << "3/0/255" << true;
    // The daemon has not caught up with the SIM yet: a card reports the
    // PUK as asked for then.
    QTest::newRow("PIN asked, none left") << 2 << "{2: 0, 4: 10}"
                                          << "3/0/10" << true;
    QTest::newRow("PIN asked, none left, no PUK count") << 2 << "{2: 0}"
                                                        << "3/0/255" << true;
}

// Numbers the daemon could send that no SIM counts, and a SIM-PIN lock with
// no attempts left.
void tst_ModemManagerWrongTypes::countsOutOfRangeAreUnknownAndAPinWithNoneLeftIsThePuksTurn()
{
    QFETCH(int, lock);
    QFETCH(QString, retries);
    QFETCH(QString, pin);
    QFETCH(bool, usedUp);
    QVERIFY(
        mock(kScanned + QStringLiteral("add_modem(modem={MODEM: {'UnlockRequired': u(%1), 'UnlockRetries': "
                                       "dbus.Dictionary({u(k): u(v) for k, v in %2.items()}, "
                                       "signature='uu')}})")
                            .arg(lock)
                            .arg(retries)));
    QVERIFY(waitListed(1));
    QCOMPARE(sdkSnapshot(), changed(kModem, {QStringLiteral("pin=") + pin}));
    if (usedUp) {
        unsigned char remaining = 0xEE;
        QCOMPARE(ORVA_DevSrv_VerifyPin(0, "1234", &remaining), ORVA_ERROR_FAILED);
        QCOMPARE(remaining, 0);
        QVERIFY(mock(QStringLiteral("assert not mock(sim_path(0)).GetCalls(), 'the SIM was called'")));
    }
    QVERIFY2(warnings().isEmpty(), qPrintable(warnings()));
}

void tst_ModemManagerWrongTypes::signalOfAnotherSignatureIsIgnored_data()
{
    QTest::addColumn<QString>("before"); // a signal of the wrong signature before the modem appears
    QTest::addColumn<QString>("after");  // ... or once it is there
    QTest::addColumn<QString>("signal");

    QTest::newRow("InterfacesAdded with a{sv}")
        << "interfaces_added(modem_path(0), dbus.Dictionary({'State': dbus.Int32(6)}, signature='sv'), "
           "signature='oa{sv}')"
        << QString() << "InterfacesAdded";
    QTest::newRow("InterfacesAdded with a{sa{ss}}")
        << "interfaces_added(modem_path(0), dbus.Dictionary({MODEM: dbus.Dictionary({'Model': 'x'}, "
           "signature='ss')}, signature='sa{ss}'), signature='oa{sa{ss}}')"
        << QString() << "InterfacesAdded";
    QTest::newRow("PropertiesChanged with a{uv}")
        << QString()
        << "properties_changed(modem_path(0), MODEM, dbus.Dictionary({u(1): u(3)}, signature='uv'), "
           "signature='sa{uv}as', invalidated=dbus.Array([], signature='s'))"
        << "PropertiesChanged";
    QTest::newRow("PropertiesChanged with a{ss}")
        << QString()
        << "properties_changed(modem_path(0), MODEM, dbus.Dictionary({'State': '3'}, signature='ss'), "
           "signature='sa{ss}as', invalidated=dbus.Array([], signature='s'))"
        << "PropertiesChanged";
    QTest::newRow("PropertiesChanged without its lists")
        << QString() << "properties_changed(modem_path(0), MODEM, dbus.String('State'), signature='ss')"
        << "PropertiesChanged";
    QTest::newRow("InterfacesRemoved with a{sv}") << QString()
                                                  << "mock().EmitSignal(OBJECT_MANAGER, 'InterfacesRemoved', "
                                                     "'oa{sv}', [dbus.ObjectPath(modem_path(0)), "
                                                     "dbus.Dictionary({MODEM: u(1)}, signature='sv')])"
                                                  << "InterfacesRemoved";
}

// The signal changes nothing; the modem is read in full.
void tst_ModemManagerWrongTypes::signalOfAnotherSignatureIsIgnored()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, signal);
    QVERIFY(mock(kScanned + (before.isEmpty() ? QString() : before + QStringLiteral("; ")) +
                 QStringLiteral("add_modem()")));
    QVERIFY(waitListed(1));
    if (!after.isEmpty()) {
        QCOMPARE(sdkSnapshot(), kModem);
        QVERIFY(mock(after));
    }
    QTRY_VERIFY2_WITH_TIMEOUT(warned(signal), qPrintable(warnings()), kWaitMs);
    QCOMPARE(sdkSnapshot(), kModem);
}

void tst_ModemManagerWrongTypes::replyOfAnotherSignatureIsNotRead_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("statements");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("expected");

    // A backend that starts knows of no modem.
    QTest::newRow("GetManagedObjects at start")
        << "GetManagedObjects"
        << "mock().AddMethod(OBJECT_MANAGER, 'GetManagedObjects', '', 'a{sv}', "
           "'ret = {\"State\": dbus.Int32(6, variant_level=1)}'); add_modem(announce=False)"
        << "GetManagedObjects" << kNoDevice;
    // The SIM is not read.
    QTest::newRow("GetAll of the SIM")
        << "InterfacesAdded"
        << "add_modem(announce=False); mock(sim_path(0)).AddMethod(PROPERTIES, 'GetAll', 's', 'a{ss}', "
           "'ret = {\"Imsi\": \"001019999999999\"}'); interfaces_added(modem_path(0), modem_properties(0))"
        << "GetAll" << changed(kModem, {QStringLiteral("imsi=-1"), QStringLiteral("gid=-1")});
    // What was known before the action stays.
    QTest::newRow("GetAll of the modem after an action")
        << "refresh"
        << "mock(modem_path(0)).AddMethod(PROPERTIES, 'GetAll', 's', 'a{ss}', 'ret = {\"State\": \"3\"}')"
        << "GetAll" << kModem;
}

void tst_ModemManagerWrongTypes::replyOfAnotherSignatureIsNotRead()
{
    QFETCH(QString, way);
    QFETCH(QString, statements);
    QFETCH(QString, method);
    QFETCH(QStringList, expected);

    if (way == QLatin1String("GetManagedObjects")) {
        QVERIFY(mock(kScanned + statements));
        // Nothing to wait for but the time a modem would take to appear.
        const ModemManagerHarness::Probe probe =
            m_harness.runProbe({QStringLiteral("snapshot"), QStringLiteral("2000")}, 2 * kWaitMs);
        QVERIFY2(probe.ended, qPrintable(probe.errors));
        QCOMPARE(probe.lines, expected);
        QVERIFY2(probe.warnings.join(QLatin1Char('\n')).contains(method), qPrintable(probe.errors));
        return;
    }
    if (way == QLatin1String("InterfacesAdded")) {
        QVERIFY(mock(kScanned + statements));
        QVERIFY(waitListed(1));
    } else {
        QVERIFY(mock(kScanned + QStringLiteral("add_modem()")));
        QVERIFY(waitListed(1));
        QVERIFY(mock(statements));
        QCOMPARE(ORVA_DevSrv_SetRFSwitch(1), 0);
    }
    QCOMPARE(sdkSnapshot(), expected);
    QVERIFY2(warned(method), qPrintable(warnings()));
}

QTEST_GUILESS_MAIN(tst_ModemManagerWrongTypes)
#include "tst_ModemManagerWrongTypes.moc"

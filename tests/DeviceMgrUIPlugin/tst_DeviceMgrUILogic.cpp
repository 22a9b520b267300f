// The device logic against the SDK stand-in: the device list and current
// device, state queries, the PIN, PUK and network-lock operations, the radio
// and offline commands, with the SDK answering as a card would or as a test
// forces it to.
#include "DeviceMgrUILogic.h"

#include "../support/TraceCapture.h"

#include "CommonUtils.h"
#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <atomic>
#include <cstring>

namespace {

// Entries are told apart by their index: entry 3 has port 103, protocol 203 and the name
// "ddddddd3". A count above MAX_DEVICE_COUNT is kept in nDevNum while the filling stops at the end
// of the array, so a list that claims 65 can be offered without writing past it.
ORVA_ST_MULTI_DEVICE_INFO makeList(int count, int nameLength = 8)
{
    ORVA_ST_MULTI_DEVICE_INFO list;
    std::memset(&list, 0, sizeof list);
    list.nDevNum = count;
    for (int i = 0; i < qMin(count, MAX_DEVICE_COUNT); ++i) {
        ORVA_ST_DEVICE_INFO& d = list.astDevice[i];
        d.nPortNo = 100 + i;
        d.nProtocol = 200 + i;
        const QByteArray name = QByteArray::number(i).rightJustified(nameLength, 'd');
        // No NUL is copied; the memset() above supplies it as long as the name is shorter than the
        // field.
        std::memcpy(d.szDeviceName, name.constData(), size_t(qMin(name.size(), int(sizeof d.szDeviceName))));
    }
    return list;
}

// strnlen() keeps the read inside the field, since a name may fill it without a NUL, as
// longNamesAreCut() arranges.
QString nameOf(const ORVA_ST_DEVICE_INFO& device)
{
    return QString::fromLatin1(device.szDeviceName,
                               int(strnlen(device.szDeviceName, sizeof device.szDeviceName)));
}

// Holds the right codes for the tests below, "2468" as PIN and "13572468" as PUK; other codes
// serve as wrong ones. pinCard(false) leaves the protection off, for tests that enable it.
OrvaSim::DeviceModel pinCard(bool pinEnabled = true)
{
    OrvaSim::DeviceModel card;
    card.pin = QStringLiteral("2468");
    card.puk = QStringLiteral("13572468");
    card.pinEnabled = pinEnabled;
    return card;
}

// Stays null until installFilter() returns. Qt already runs the new filter over the known
// categories during that call, hence the check in enableTraces().
QLoggingCategory::CategoryFilter s_previousFilter = nullptr;

// Lets the former filter decide first and then switches the debug level on for the "devicemgr."
// categories, so that codesNeverReachTheTrace() has output to search.
void enableTraces(QLoggingCategory* category)
{
    if (s_previousFilter)
        s_previousFilter(category);
    if (QByteArray(category->categoryName()).startsWith("devicemgr."))
        category->setEnabled(QtDebugMsg, true);
}

} // namespace

// Calls the logic directly, without service or dialogs. A test describes the SDK in two ways:
// plugDevice() adds a simulated card that checks codes and counts attempts itself, while
// scriptCall() forces the result and outputs of one SDK function for a number of calls.
// m_iRetryTimes and m_iPinStatus are preset and read back to see what an operation leaves in them.
class tst_DeviceMgrUILogic : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void instanceIsRenewedAfterDelete();
    void deviceListIsCopiedWithinBounds_data();
    void deviceListIsCopiedWithinBounds();
    void longNamesAreCut();
    void sdkDeviceListIsReadFreshAndBounded_data();
    void sdkDeviceListIsReadFreshAndBounded();
    void systemStatusRefreshesAvailableDeviceOnly_data();
    void systemStatusRefreshesAvailableDeviceOnly();
    void currentDeviceIsNeverSeenHalfWritten();
    void simValidity_data();
    void simValidity();
    void simTypeTextFollowsProductType_data();
    void simTypeTextFollowsProductType();
    void multiModeStatus();
    void multiModeListAskingForMoreSlotsThanModesFails();
    void multiModeListNeverReadsPastItsSlots();
    void selectDevice_data();
    void selectDevice();
    void switchEndsTheDataConnectionFirst();

    void pinStatusMapping_data();
    void pinStatusMapping();
    void retryCountsReadThreeTimesAtMost_data();
    void retryCountsReadThreeTimesAtMost();
    void codeForms_data();
    void codeForms();
    void confirmationMustMatch_data();
    void confirmationMustMatch();
    void verifyAgainstTheCard_data();
    void verifyAgainstTheCard();
    void verifyReportsUnknownAndBlockedCounts_data();
    void verifyReportsUnknownAndBlockedCounts();
    void everyAttemptByteOf255ReadsUnknown_data();
    void everyAttemptByteOf255ReadsUnknown();
    void pinAskedWithNoneLeftReadsAsThePuksTurn();
    void refusedEnableAnnouncesThePinState_data();
    void refusedEnableAnnouncesThePinState();
    void enableAndDisableSwitchProtection();
    void modifyResults_data();
    void modifyResults();
    void unlockResults_data();
    void unlockResults();
    void malformedCodesNeverReachTheSdk_data();
    void malformedCodesNeverReachTheSdk();
    void codesNeverReachTheTrace();

    void cardLockState();
    void cardRetryTimesReadThreeTimesAtMost_data();
    void cardRetryTimesReadThreeTimesAtMost();
    void verifyCardLock();
    void cardCustomization_data();
    void cardCustomization();
    void switchRFMode_data();
    void switchRFMode();
    void offlineAndDetach_data();
    void offlineAndDetach();
    void detachSettings_data();
    void detachSettings();

private:
    QTemporaryDir m_dir;
    // Owned by the test: fetched with GetInstance() in init() and deleted in cleanup(), after
    // which GetInstance() makes a new one.
    DeviceMgrUILogic* m_logic = nullptr;
};

void tst_DeviceMgrUILogic::initTestCase()
{
    QVERIFY(m_dir.isValid());
    s_previousFilter = QLoggingCategory::installFilter(&enableTraces);
    // Settings written by the tests go to the temporary directory, which is removed with m_dir.
    HostStub::setSettingsFile(m_dir.filePath(QStringLiteral("settings.ini")));
    // QSignalSpy can store the argument of PinStateChanged only if the meta-type system knows its
    // type.
    qRegisterMetaType<E_DEVMGR_PIN_STATE>("E_DEVMGR_PIN_STATE");
}

void tst_DeviceMgrUILogic::init()
{
    HostStub::reset();
    OrvaSim::reset();
    // Removes what the last test wrote, so that rows which leave a setting out really find none.
    QFile::remove(HostStub::settingsFile());
    m_logic = DeviceMgrUILogic::GetInstance();
    QVERIFY(m_logic);
    m_logic->init();
}

void tst_DeviceMgrUILogic::cleanup()
{
    delete m_logic;
    m_logic = nullptr;
    // Waits out SDK events still under way once the logic is gone, so that they do not run into
    // the next test.
    OrvaSim::waitForEvents();
}

// ---------------------------------------------------------------------------
// Device list and current device

void tst_DeviceMgrUILogic::instanceIsRenewedAfterDelete()
{
    QCOMPARE(DeviceMgrUILogic::GetInstance(), m_logic);
    // The new instance goes back into m_logic, so that cleanup() deletes that one and not the old
    // pointer. It is looked at before init() is called, to see the values it is born with: a count
    // and a port of -1.
    delete m_logic;
    m_logic = DeviceMgrUILogic::GetInstance();
    QVERIFY(m_logic);
    QCOMPARE(m_logic->m_iRetryTimes, 0);
    QCOMPARE(m_logic->cachedDeviceList().nDevNum, -1);
    QCOMPARE(m_logic->cachedCurrentDevice().nPortNo, -1);
}

void tst_DeviceMgrUILogic::deviceListIsCopiedWithinBounds_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expectedCount");
    QTest::addColumn<bool>("becomesCurrent");

    QTest::newRow("none") << 0 << 0 << false;
    QTest::newRow("one becomes current") << 1 << 1 << true;
    // A single entry is taken as the current device. With two there is a choice to be made, so the
    // current device stays cleared.
    QTest::newRow("two leave current alone") << 2 << 2 << false;
    QTest::newRow("64, the most") << 64 << 64 << false;
    // One more than the array holds: the cache ends at 0 and not at the first 64 entries.
    // GetDeviceInfo() differs, as it cuts a claim of 70 down to 64.
    QTest::newRow("65 refused whole") << 65 << 0 << false;
}

void tst_DeviceMgrUILogic::deviceListIsCopiedWithinBounds()
{
    QFETCH(int, count);
    QFETCH(int, expectedCount);
    QFETCH(bool, becomesCurrent);

    const ORVA_ST_MULTI_DEVICE_INFO list = makeList(count);
    // A fresh logic has a count of -1; cleared first, a refused list is expected to leave 0.
    m_logic->ClearDeviceInfo();
    m_logic->SetDeviceInfo(&list);

    const ORVA_ST_MULTI_DEVICE_INFO cached = m_logic->cachedDeviceList();
    QCOMPARE(cached.nDevNum, expectedCount);
    for (int i = 0; i < expectedCount; ++i) {
        QCOMPARE(cached.astDevice[i].nPortNo, 100 + i);
        QCOMPARE(cached.astDevice[i].nProtocol, 200 + i);
        QCOMPARE(nameOf(cached.astDevice[i]), nameOf(list.astDevice[i]));
    }

    const ORVA_ST_DEVICE_INFO current = m_logic->cachedCurrentDevice();
    if (becomesCurrent) {
        QCOMPARE(nameOf(current), nameOf(list.astDevice[0]));
        QCOMPARE(current.nPortNo, 100);
        QCOMPARE(current.nProtocol, 200);
        QCOMPARE(m_logic->GetCurrentDeviceProtocol(), 200);
    } else {
        // This is how a cleared current device looks: no name, port -1, protocol 0.
        QCOMPARE(nameOf(current), QString());
        QCOMPARE(current.nPortNo, -1);
        QCOMPARE(current.nProtocol, 0);
    }

    // A null list is ignored and leaves the cached one as it was.
    m_logic->SetDeviceInfo(nullptr);
    QCOMPARE(m_logic->cachedDeviceList().nDevNum, expectedCount);
}

void tst_DeviceMgrUILogic::longNamesAreCut()
{
    // The SDK's name field is full to the last byte, without a NUL.
    ORVA_ST_MULTI_DEVICE_INFO list = makeList(1);
    std::memset(list.astDevice[0].szDeviceName, 'x', sizeof list.astDevice[0].szDeviceName);
    m_logic->SetDeviceInfo(&list);
    // Both copies, in the list and in the current device, come out at 127 characters although the
    // source has no end mark.
    QCOMPARE(nameOf(m_logic->cachedDeviceList().astDevice[0]), QString(127, QLatin1Char('x')));
    QCOMPARE(nameOf(m_logic->cachedCurrentDevice()), QString(127, QLatin1Char('x')));
}

void tst_DeviceMgrUILogic::sdkDeviceListIsReadFreshAndBounded_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("claimed");
    QTest::addColumn<int>("expected");

    QTest::newRow("two devices") << 0 << 2 << 2;
    QTest::newRow("SDK fails") << -1 << 2 << 0;
    // The count is the SDK's claim and is held against the array: 70 becomes 64, and a negative
    // one reads as no devices.
    QTest::newRow("SDK claims 70") << 0 << 70 << 64;
    QTest::newRow("SDK claims -3") << 0 << -3 << 0;
}

void tst_DeviceMgrUILogic::sdkDeviceListIsReadFreshAndBounded()
{
    QFETCH(int, status);
    QFETCH(int, claimed);
    QFETCH(int, expected);

    QVariantList devices;
    // Two devices are supplied whatever count is claimed, so the rows differ in the claim and the
    // result alone.
    for (int i = 0; i < 2; ++i)
        devices << QVariantMap{{"name", QStringLiteral("card %1").arg(i)}, {"port", i}, {"protocol", 0}};
    OrvaSim::scriptCall("ORVA_DevSrv_GetAvailableDeviceList", status, 1,
                        {{"devices", devices}, {"count", claimed}});
    const ORVA_ST_MULTI_DEVICE_INFO list = m_logic->GetDeviceInfo();
    QCOMPARE(list.nDevNum, expected);
    if (expected >= 2)
        QCOMPARE(nameOf(list.astDevice[1]), QStringLiteral("card 1"));
    // GetDeviceInfo() returns the SDK's answer by value and leaves the cache unset;
    // SetDeviceInfo() is what fills it.
    QCOMPARE(m_logic->cachedDeviceList().nDevNum, -1);
}

void tst_DeviceMgrUILogic::systemStatusRefreshesAvailableDeviceOnly_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");

    QTest::newRow("available, short name") << 3 << QStringLiteral("Orva E160") << QStringLiteral("Orva E160");
    // Here 24 characters come back as 23, a shorter cut than the 127 of SetDeviceInfo().
    QTest::newRow("available, 24 characters")
        << 3 << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVW");
    // With status 2 the name and port are not taken over, though the scripts would supply them.
    QTest::newRow("initialising") << 2 << QStringLiteral("Orva E160") << QString();
}

void tst_DeviceMgrUILogic::systemStatusRefreshesAvailableDeviceOnly()
{
    QFETCH(int, status);
    QFETCH(QString, name);
    QFETCH(QString, stored);

    OrvaSim::scriptCall("ORVA_DevSrv_GetDevStatus", 0, 1, {{"status", status}});
    OrvaSim::scriptCall("ORVA_DevSrv_GetDeviceName", 0, 1, {{"name", name}});
    OrvaSim::scriptCall("ORVA_DevSrv_GetDevicePort", 0, 1, {{"port", 7}});
    QCOMPARE(m_logic->GetSystemDevStatus(), status);

    const ORVA_ST_DEVICE_INFO current = m_logic->cachedCurrentDevice();
    QCOMPARE(nameOf(current), stored);
    QCOMPARE(current.nPortNo, status == 3 ? 7 : -1);
    QCOMPARE(current.nProtocol, 0);

    // The device reports status 3, but its port cannot be read: the answer is then 0 and not 3.
    OrvaSim::scriptCall("ORVA_DevSrv_GetDevicePort", -1);
    OrvaSim::scriptCall("ORVA_DevSrv_GetDevStatus", 0, 1, {{"status", 3}});
    QCOMPARE(m_logic->GetSystemDevStatus(), 0);
}

void tst_DeviceMgrUILogic::currentDeviceIsNeverSeenHalfWritten()
{
    // The SDK thread replaces the list (and with one device the current
    // device) while the GUI thread reads the current device.
    std::atomic<bool> stop{false};
    // Port, protocol and name letter all come from the same i, so a mixture of two writes shows
    // up. For i = 27 the device has port 27, protocol 27 and a name of a hundred 'b', as 27 % 26
    // is 1.
    QThread* writer = QThread::create([&] {
        ORVA_ST_MULTI_DEVICE_INFO list = makeList(1, 100);
        for (int i = 0; !stop; ++i) {
            ORVA_ST_DEVICE_INFO& d = list.astDevice[0];
            d.nPortNo = i;
            d.nProtocol = i;
            std::memset(d.szDeviceName, 'a' + i % 26, 100);
            // Clearing before each write lets the reader meet the empty state too. That state has
            // to be whole as well: port -1, protocol 0 and no name.
            m_logic->ClearDeviceInfo();
            m_logic->SetDeviceInfo(&list);
        }
    });
    writer->start();
    int consistent = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300) {
        const ORVA_ST_DEVICE_INFO d = m_logic->cachedCurrentDevice();
        const QString name = nameOf(d);
        if (d.nPortNo == -1) {
            QCOMPARE(d.nProtocol, 0);
            QVERIFY(name.isEmpty());
            continue;
        }
        QCOMPARE(d.nProtocol, d.nPortNo);
        QCOMPARE(name, QString(100, QLatin1Char(char('a' + d.nPortNo % 26))));
        ++consistent;
    }
    stop = true;
    // The writer uses stop by reference and calls into m_logic, so it has to end before either
    // goes away. A QThread must not be deleted while it runs, either.
    QVERIFY(writer->wait(5000));
    delete writer;
    // Guards against a run that met nothing but cleared devices and so compared no written one.
    QVERIFY(consistent > 0);
}

void tst_DeviceMgrUILogic::simValidity_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("reported");

    // A failed query reads as state 0 and therefore as valid; a SIM is not called bad for want of
    // an answer.
    QTest::newRow("SDK fails") << -1 << 0 << true << 0;
    QTest::newRow("0") << 0 << 0 << true << 0;
    QTest::newRow("253") << 0 << 253 << true << 253;
    // The border lies between 253 and 254: from here on the SIM is not valid, though the state is
    // still reported as it came.
    QTest::newRow("254") << 0 << 254 << false << 254;
    QTest::newRow("255") << 0 << 255 << false << 255;
    QTest::newRow("ROM SIM") << 0 << 240 << true << 240;
}

void tst_DeviceMgrUILogic::simValidity()
{
    QFETCH(int, status);
    QFETCH(int, state);
    QFETCH(bool, valid);
    QFETCH(int, reported);

    // Scripted for two calls, as isSimValid() and GetSimStatus() each ask the SDK.
    OrvaSim::scriptCall("ORVA_DevSrv_GetSimStatus", status, 2, {{"state", state}});
    QCOMPARE(m_logic->isSimValid(), valid);
    QCOMPARE(m_logic->GetSimStatus(), reported);
}

void tst_DeviceMgrUILogic::simTypeTextFollowsProductType_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");

    QTest::newRow("UIM product") << 0 << 1 << QStringLiteral("UIM card");
    QTest::newRow("SIM product") << 0 << 0 << QStringLiteral("SIM card");
    // The type says UIM, but it does not count when the call fails, and the text falls back to the
    // SIM wording.
    QTest::newRow("query fails") << -1 << 1 << QStringLiteral("SIM card");
}

void tst_DeviceMgrUILogic::simTypeTextFollowsProductType()
{
    QFETCH(int, status);
    QFETCH(int, type);
    QFETCH(QString, text);

    // Both texts are set, so that a wrong choice shows as the other text and not as an empty one.
    CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("uimtype"),
                             QStringLiteral("UIM card"));
    CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("simtype"),
                             QStringLiteral("SIM card"));
    OrvaSim::scriptCall("ORVA_DevSrv_GetProductType", status, 1, {{"type", type}});
    QCOMPARE(m_logic->GetSimTypeText(), text);
}

void tst_DeviceMgrUILogic::multiModeStatus()
{
    OrvaSim::DeviceModel card;
    card.multiMode = true;
    card.cardModes = {CARD_MODE_GSM, CARD_MODE_CDMA};
    card.currentCardMode = CARD_MODE_CDMA;
    OrvaSim::plugDevice(card);

    bool multi = false;
    // The list goes in holding AUTO and comes back as AUTO, GSM, CDMA: the card's modes are added
    // behind what the caller already had.
    QList<EN_CARD_MODE> modes{CARD_MODE_AUTO};
    EN_CARD_MODE current = CARD_MODE_GSM;
    QCOMPARE(m_logic->GetMultiModeCardStatus(&multi, &modes, &current), int(DEVMGR_OK));
    QVERIFY(multi);
    QCOMPARE(modes, (QList<EN_CARD_MODE>{CARD_MODE_AUTO, CARD_MODE_GSM, CARD_MODE_CDMA}));
    QCOMPARE(current, CARD_MODE_CDMA);

    // Each output is optional: with three null pointers the query still answers DEVMGR_OK.
    QCOMPARE(m_logic->GetMultiModeCardStatus(nullptr, nullptr, nullptr), int(DEVMGR_OK));

    OrvaSim::scriptCall("ORVA_DevSrv_GetMultiModeCardStatus", -1);
    QCOMPARE(m_logic->GetMultiModeCardStatus(&multi, nullptr, nullptr), int(DEVMGR_FAILED));
    // The earlier queries are taken out of the count, so that the 1 below stands for the next
    // query alone.
    OrvaSim::resetCallCounts();
    // A failure that names no number of slots ends the query after a single call.
    OrvaSim::scriptCall("ORVA_DevSrv_GetMultiModeCardStatus", -1, 1, {{"count", 0}});
    QCOMPARE(m_logic->GetMultiModeCardStatus(nullptr, &modes, nullptr), int(DEVMGR_FAILED));
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetMultiModeCardStatus"), 1);
}

void tst_DeviceMgrUILogic::multiModeListAskingForMoreSlotsThanModesFails()
{
    // Ten slots hold every mode a card can have; an SDK that asks for more
    // is not given a buffer of the size it names.
    OrvaSim::DeviceModel card;
    card.multiMode = true;
    // Twelve entries, with i % 4 repeating the modes 0 to 3: two more than the ten slots.
    for (int i = 0; i < 12; ++i)
        card.cardModes << (i % 4);
    OrvaSim::plugDevice(card);

    QList<EN_CARD_MODE> modes;
    QCOMPARE(m_logic->GetMultiModeCardStatus(nullptr, &modes, nullptr), int(DEVMGR_FAILED));
    // A single call means that there was no second try with a larger buffer, and the list gets no
    // partial answer.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetMultiModeCardStatus"), 1);
    QVERIFY(modes.isEmpty());

    // The largest int as the number of slots asked for ends in the same plain failure.
    OrvaSim::scriptCall("ORVA_DevSrv_GetMultiModeCardStatus", -1, 1, {{"count", 0x7fffffff}});
    QCOMPARE(m_logic->GetMultiModeCardStatus(nullptr, &modes, nullptr), int(DEVMGR_FAILED));
    QVERIFY(modes.isEmpty());
}

void tst_DeviceMgrUILogic::multiModeListNeverReadsPastItsSlots()
{
    // An SDK that claims more modes than the slots it was given.
    OrvaSim::scriptCall("ORVA_DevSrv_GetMultiModeCardStatus", 0, 1,
                        {{"modes", QVariantList{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}, {"count", 500}});
    QList<EN_CARD_MODE> modes;
    QCOMPARE(m_logic->GetMultiModeCardStatus(nullptr, &modes, nullptr), int(DEVMGR_OK));
    // Ten modes were written and 500 claimed: the reading ends with the slots.
    QCOMPARE(modes.size(), 10);
}

void tst_DeviceMgrUILogic::selectDevice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("switchResult");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("switchCalls");

    // SelectDevice() answers true when the switch is refused. False with no SDK call, as here,
    // means that there was nothing to switch.
    QTest::newRow("same name and port") << QStringLiteral("Orva A") << 1 << 0 << false << 0;
    // A name alone does not identify a device: the twin has the same name at port 2 and takes a
    // real switch.
    QTest::newRow("same name, other port") << QStringLiteral("Orva A") << 2 << 0 << false << 1;
    QTest::newRow("other device") << QStringLiteral("Orva B") << 5 << 0 << false << 1;
    QTest::newRow("SDK refuses") << QStringLiteral("Orva B") << 5 << -1 << true << 1;
}

void tst_DeviceMgrUILogic::selectDevice()
{
    QFETCH(QString, name);
    QFETCH(int, port);
    QFETCH(int, switchResult);
    QFETCH(bool, refused);
    QFETCH(int, switchCalls);

    OrvaSim::DeviceModel a;
    a.name = QStringLiteral("Orva A");
    a.port = 1;
    OrvaSim::DeviceModel twin = a;
    twin.port = 2;
    OrvaSim::DeviceModel b;
    b.name = QStringLiteral("Orva B");
    b.port = 5;
    // The first device plugged is the SDK's current one, at port 1; the rows are chosen against
    // it.
    OrvaSim::plugDevice(a);
    OrvaSim::plugDevice(twin);
    OrvaSim::plugDevice(b);
    // Scripted in the refusing row alone. Elsewhere the simulated SDK carries the switch out,
    // which is what moves currentDevice() below.
    if (switchResult != 0)
        OrvaSim::scriptCall("ORVA_DevSrv_ManualChangeDevice", switchResult);

    ORVA_ST_DEVICE_INFO chosen;
    std::memset(&chosen, 0, sizeof chosen);
    std::memcpy(chosen.szDeviceName, name.toLatin1().constData(), size_t(name.size()));
    chosen.nPortNo = port;
    QCOMPARE(m_logic->SelectDevice(chosen), refused);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ManualChangeDevice"), switchCalls);

    const ORVA_ST_DEVICE_INFO current = m_logic->cachedCurrentDevice();
    // The cached device changes with a switch that the SDK accepted. After a refused or needless
    // one it keeps the port -1 it started with.
    if (switchCalls && !refused) {
        QCOMPARE(nameOf(current), name);
        QCOMPARE(current.nPortNo, port);
        QCOMPARE(OrvaSim::currentDevice().port, port);
    } else {
        QCOMPARE(current.nPortNo, -1);
        QCOMPARE(OrvaSim::currentDevice().port, 1);
    }
}

void tst_DeviceMgrUILogic::switchEndsTheDataConnectionFirst()
{
    HostStub::DialupService dialup;
    dialup.setConnected(true);
    dialup.setDisconnectResult(5);
    // The logic reaches the dial-up service through the host's plugins, so this object has to be
    // registered before the switch.
    HostStub::registerPlugin(QStringLiteral(CLSID_DIALUP), NUM_DIALUP, &dialup);
    OrvaSim::DeviceModel a;
    a.name = QStringLiteral("Orva A");
    OrvaSim::DeviceModel b;
    b.name = QStringLiteral("Orva B");
    OrvaSim::plugDevice(a);
    OrvaSim::plugDevice(b);

    ORVA_ST_DEVICE_INFO chosen;
    std::memset(&chosen, 0, sizeof chosen);
    std::strcpy(chosen.szDeviceName, "Orva B");
    chosen.nPortNo = b.port;
    QVERIFY(!m_logic->SelectDevice(chosen));

    const QList<HostStub::HostCall> calls = HostStub::calls(QStringLiteral("Dialup"));
    QStringList operations;
    for (const HostStub::HostCall& call : calls)
        operations << call.operation;
    // First the question whether a connection is up, then the call that ends it; the order
    // matters, since without a connection there is nothing to end.
    QCOMPARE(operations, (QStringList{QStringLiteral("IsConnected"), QStringLiteral("GlobalDisconnect")}));
    QCOMPARE(calls.last().args.value(0).toInt(), 0);
    // A failed disconnect does not stop the switch.
    QCOMPARE(OrvaSim::currentDevice().name, QStringLiteral("Orva B"));

    // No connection up: nothing to end.
    HostStub::clearCalls();
    dialup.setConnected(false);
    std::strcpy(chosen.szDeviceName, "Orva A");
    chosen.nPortNo = a.port;
    QVERIFY(!m_logic->SelectDevice(chosen));
    // One call instead of two: the question is still asked, but no disconnect follows.
    QCOMPARE(HostStub::calls(QStringLiteral("Dialup")).size(), 1);
}

// ---------------------------------------------------------------------------
// PIN and PUK

void tst_DeviceMgrUILogic::pinStatusMapping_data()
{
    QTest::addColumn<int>("sdkResult");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("satisfied");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("retries");

    QTest::newRow("1 ready") << 0 << 1 << 0 << 0 << int(DEVMGR_PIN_READY) << 3;
    QTest::newRow("8 ready") << 0 << 8 << 0 << 0 << int(DEVMGR_PIN_READY) << 3;
    // Status 2 has two readings. With satisfied 1 the PIN has been given and the card is ready;
    // with 0 it is still to be verified.
    QTest::newRow("2 satisfied") << 0 << 2 << 1 << 0 << int(DEVMGR_PIN_READY) << 3;
    QTest::newRow("2 to verify") << 0 << 2 << 0 << 0 << int(DEVMGR_PIN_VERIFY) << 3;
    QTest::newRow("3 PUK") << 0 << 3 << 0 << 0 << int(DEVMGR_UNLOCK_PIN) << 3;
    QTest::newRow("4 blocked") << 0 << 4 << 0 << 0 << int(DEVMGR_PIN_BLOCKED) << 3;
    // For 6, 0 and 9 the caller's variable keeps what it held, here the preset DEVMGR_PIN_UNKNOWN.
    // The call still answers 0 and takes over the count.
    QTest::newRow("6 keeps preset") << 0 << 6 << 0 << 0 << int(DEVMGR_PIN_UNKNOWN) << 3;
    QTest::newRow("0 keeps preset") << 0 << 0 << 0 << 0 << int(DEVMGR_PIN_UNKNOWN) << 3;
    QTest::newRow("9 keeps preset") << 0 << 9 << 0 << 0 << int(DEVMGR_PIN_UNKNOWN) << 3;
    // A failed read gives the count -1. A 0 would pass for a PIN with no attempts left.
    QTest::newRow("SDK fails") << -1 << 2 << 0 << 1 << int(DEVMGR_PIN_UNKNOWN) << -1;
}

void tst_DeviceMgrUILogic::pinStatusMapping()
{
    QFETCH(int, sdkResult);
    QFETCH(int, status);
    QFETCH(int, satisfied);
    QFETCH(int, result);
    QFETCH(int, state);
    QFETCH(int, retries);

    OrvaSim::plugDevice(pinCard());
    OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", sdkResult, 1,
                        sdkResult == 0
                            ? QVariantMap{{"status", status}, {"satisfied", satisfied}, {"remaining", 3}}
                            : QVariantMap());
    E_DEVMGR_PIN_STATE read = DEVMGR_PIN_UNKNOWN;
    QCOMPARE(m_logic->GetPinStatus(&read), result);
    QCOMPARE(int(read), state);
    QCOMPARE(m_logic->m_iRetryTimes, retries);
    // The SDK's own status number is stored too, even where it maps to no state, as with 6 and 9.
    if (sdkResult == 0)
        QCOMPARE(m_logic->m_iPinStatus, status);

    // A null target is refused with a code of its own instead of being written to.
    QCOMPARE(m_logic->GetPinStatus(nullptr), int(DEVMGR_INVALID_PARAM));
}

void tst_DeviceMgrUILogic::retryCountsReadThreeTimesAtMost_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("pinRetries");
    QTest::addColumn<int>("pukRetries");
    QTest::addColumn<int>("calls");

    // The SDK sends one number for both counts, and the status says whose it is. With status 2 it
    // is the PIN's and the PUK count reads 0; with status 3 it is the PUK's and the PIN has 0
    // left.
    QTest::newRow("PIN asked") << 0 << 2 << 2 << 0 << 1;
    QTest::newRow("PUK asked") << 0 << 3 << 0 << 7 << 1;
    QTest::newRow("two failures, then an answer") << 2 << 3 << 0 << 7 << 3;
    // A good answer waits behind the three failures, but no fourth call is made to fetch it, so
    // the count is -1.
    QTest::newRow("three failures") << 3 << 3 << -1 << -1 << 3;
}

void tst_DeviceMgrUILogic::retryCountsReadThreeTimesAtMost()
{
    QFETCH(int, failures);
    QFETCH(int, status);
    QFETCH(int, pinRetries);
    QFETCH(int, pukRetries);
    QFETCH(int, calls);

    OrvaSim::plugDevice(pinCard());
    const int remaining = status == 3 ? 7 : 2;
    for (int query = 0; query < 2; ++query) {
        OrvaSim::resetCallCounts();
        // Scripts for the same function are used up in order: first the failures, then the answer.
        if (failures)
            OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", -1, failures);
        OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", 0, 1, {{"status", status}, {"remaining", remaining}});
        const int answer = query == 0 ? m_logic->GetPINRetryTimes() : m_logic->GetPUKRetryTimes();
        QCOMPARE(answer, query == 0 ? pinRetries : pukRetries);
        QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetPinStatus"), calls);
        // After three failures the answer is left over, and the PUK query would read it first if
        // it were not dropped here.
        OrvaSim::clearScripts();
    }
}

void tst_DeviceMgrUILogic::codeForms_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("pin");
    QTest::addColumn<bool>("puk");

    QTest::newRow("3") << QStringLiteral("123") << false << false;
    QTest::newRow("4") << QStringLiteral("1234") << true << false;
    QTest::newRow("7") << QStringLiteral("1234567") << true << false;
    // Eight digits fit both forms: a PIN may have four to eight, a PUK has exactly eight.
    QTest::newRow("8") << QStringLiteral("12345678") << true << true;
    QTest::newRow("9") << QStringLiteral("123456789") << false << false;
    QTest::newRow("empty") << QString() << false << false;
}

void tst_DeviceMgrUILogic::codeForms()
{
    QFETCH(QString, code);
    QFETCH(bool, pin);
    QFETCH(bool, puk);
    QCOMPARE(m_logic->isPINValid(code), pin);
    QCOMPARE(m_logic->isPUKValid(code), puk);
}

void tst_DeviceMgrUILogic::confirmationMustMatch_data()
{
    QTest::addColumn<QString>("newPin");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<int>("result");

    QTest::newRow("same 4") << QStringLiteral("1234") << QStringLiteral("1234") << 0;
    QTest::newRow("same 8") << QStringLiteral("12345678") << QStringLiteral("12345678") << 0;
    // Two proper PINs that differ. The next two rows match but have a wrong length. All three give
    // 15, so the result does not say which rule was broken.
    QTest::newRow("4 and other 5") << QStringLiteral("1234") << QStringLiteral("12345") << 15;
    QTest::newRow("same 3") << QStringLiteral("123") << QStringLiteral("123") << 15;
    QTest::newRow("same 9") << QStringLiteral("123456789") << QStringLiteral("123456789") << 15;
}

void tst_DeviceMgrUILogic::confirmationMustMatch()
{
    QFETCH(QString, newPin);
    QFETCH(QString, confirmation);
    QFETCH(int, result);
    QCOMPARE(m_logic->ValidatePINs(newPin, confirmation), result);
}

void tst_DeviceMgrUILogic::verifyAgainstTheCard_data()
{
    QTest::addColumn<int>("pinAttempts");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("pinStatus");

    QTest::newRow("right PIN") << 3 << QStringLiteral("2468") << 0 << 3 << 0;
    QTest::newRow("wrong PIN, 2 left") << 3 << QStringLiteral("1111") << 1 << 2 << 0;
    // The last attempt is gone, so m_iPinStatus becomes 3, the status that GetPinStatus() reads as
    // the PUK's turn.
    QTest::newRow("wrong PIN, none left") << 1 << QStringLiteral("1111") << 1 << 0 << 3;
}

void tst_DeviceMgrUILogic::verifyAgainstTheCard()
{
    QFETCH(int, pinAttempts);
    QFETCH(QString, pin);
    QFETCH(int, result);
    QFETCH(int, attempts);
    QFETCH(int, pinStatus);

    OrvaSim::DeviceModel card = pinCard();
    card.pinAttempts = pinAttempts;
    OrvaSim::plugDevice(card);

    // 99 is a count that no row expects, so a count that was not written back shows.
    int left = 99;
    // ProcessPIN() turns a failure into 1, while processVerifyPIN(), called directly in the next
    // test, answers -1.
    QCOMPARE(m_logic->ProcessPIN(pin, left, DEVMGR_PIN_VERIFY), result);
    QCOMPARE(left, attempts);
    QCOMPARE(m_logic->m_iPinStatus, pinStatus);
    QCOMPARE(OrvaSim::currentDevice().pinVerified, result == 0);
}

void tst_DeviceMgrUILogic::verifyReportsUnknownAndBlockedCounts_data()
{
    QTest::addColumn<int>("remaining");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("pinStatus");

    // An unknown count must not look like a blocked PIN: it becomes -1 and m_iPinStatus stays 0,
    // whereas a reported 0 sets it to 3.
    QTest::newRow("255 is unknown") << 255 << -1 << 0;
    QTest::newRow("0 blocks") << 0 << 0 << 3;
    QTest::newRow("1 left") << 1 << 1 << 0;
}

void tst_DeviceMgrUILogic::verifyReportsUnknownAndBlockedCounts()
{
    QFETCH(int, remaining);
    QFETCH(int, attempts);
    QFETCH(int, pinStatus);

    OrvaSim::plugDevice(pinCard());
    OrvaSim::scriptCall("ORVA_DevSrv_VerifyPin", -1, 1, {{"remaining", remaining}});
    int left = 99;
    QCOMPARE(m_logic->processVerifyPIN(left, QStringLiteral("1111")), -1);
    QCOMPARE(left, attempts);
    QCOMPARE(m_logic->m_iPinStatus, pinStatus);
}

void tst_DeviceMgrUILogic::everyAttemptByteOf255ReadsUnknown_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<int>("status"); // the PIN or lock status the SDK reports
    QTest::addColumn<int>("remaining");
    QTest::addColumn<int>("attempts");

    QTest::newRow("PIN count 255") << "PIN" << 2 << 255 << -1;
    // One below the special value is an ordinary count, so the check has to be for 255 exactly and
    // not for any large number.
    QTest::newRow("PIN count 254") << "PIN" << 2 << 254 << 254;
    QTest::newRow("PUK count 255") << "PUK" << 3 << 255 << -1;
    QTest::newRow("unlock count 255") << "card lock" << 1 << 255 << -1;
    QTest::newRow("unlock count 254") << "card lock" << 1 << 254 << 254;
    // The status goes unused in this row and the next, where the count comes with the failed
    // operation itself.
    QTest::newRow("PUK count 255 after a wrong PUK") << "unblock" << 0 << 255 << -1;
    QTest::newRow("unlock count 255 after a wrong code") << "unlock" << 0 << 255 << -1;
}

// 255 is the SDK's byte for a count the card does not know, wherever it
// comes: -1, which the dialogs show as unknown.
void tst_DeviceMgrUILogic::everyAttemptByteOf255ReadsUnknown()
{
    QFETCH(QString, read);
    QFETCH(int, status);
    QFETCH(int, remaining);
    QFETCH(int, attempts);

    OrvaSim::DeviceModel card = pinCard();
    card.cardLocked = true;
    OrvaSim::plugDevice(card);
    const QVariantMap outputs{{"status", status}, {"remaining", remaining}};
    int left = 99;
    if (read == QLatin1String("PIN")) {
        OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", 0, 1, outputs);
        left = m_logic->GetPINRetryTimes();
    } else if (read == QLatin1String("PUK")) {
        OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", 0, 1, outputs);
        left = m_logic->GetPUKRetryTimes();
    } else if (read == QLatin1String("card lock")) {
        OrvaSim::scriptCall("ORVA_DevSrv_GetCardLockStatus", 0, 1, outputs);
        left = m_logic->GetCardRetryTimes();
    } else if (read == QLatin1String("unblock")) {
        // The PUK and the new PIN have the proper form; malformed ones would be refused before the
        // SDK is asked, and no count would come back.
        OrvaSim::scriptCall("ORVA_DevSrv_UnblockPin", -1, 1, {{"remaining", remaining}});
        QCOMPARE(m_logic->UnlockPIN(QStringLiteral("11111111"), QStringLiteral("1234"), left),
                 int(DEVMGR_FAILED));
    } else {
        OrvaSim::scriptCall("ORVA_DevSrv_VerifyCardLock", -1, 1, {{"remaining", remaining}});
        QString code = QStringLiteral("11111111");
        QCOMPARE(m_logic->VerifyCardLock(code, left), int(DEVMGR_FAILED));
    }
    QCOMPARE(left, attempts);
}

// As a card reports it: the PUK is asked for, its count not told.
void tst_DeviceMgrUILogic::pinAskedWithNoneLeftReadsAsThePuksTurn()
{
    OrvaSim::plugDevice(pinCard());
    // Scripted without a limit, as the three queries below each read the status anew.
    OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", 0, -1,
                        {{"status", 2}, {"satisfied", 0}, {"remaining", 0}});
    E_DEVMGR_PIN_STATE state = DEVMGR_PIN_UNKNOWN;
    QCOMPARE(m_logic->GetPinStatus(&state), int(DEVMGR_OK));
    // With attempts left, status 2 and satisfied 0 would map to DEVMGR_PIN_VERIFY; a remaining
    // count of 0 makes it the PUK's turn.
    QCOMPARE(state, DEVMGR_UNLOCK_PIN);
    QCOMPARE(m_logic->GetPINRetryTimes(), 0);
    // The 0 belongs to the PIN. Handed on as the PUK's count it would mean that no PUK attempt is
    // left, so that count reads as unknown.
    QCOMPARE(m_logic->GetPUKRetryTimes(), -1);
}

void tst_DeviceMgrUILogic::refusedEnableAnnouncesThePinState_data()
{
    QTest::addColumn<bool>("stateReadFails");
    QTest::addColumn<int>("announced");
    QTest::addColumn<int>("attempts");

    // The wrong PIN uses up the single attempt, so the state read after the refusal is already the
    // PUK's.
    QTest::newRow("PUK now required") << false << int(DEVMGR_UNLOCK_PIN) << 0;
    // The signal goes out even when the state cannot be read; it then carries DEVMGR_PIN_UNKNOWN,
    // and the count is -1.
    QTest::newRow("state unreadable") << true << int(DEVMGR_PIN_UNKNOWN) << -1;
}

void tst_DeviceMgrUILogic::refusedEnableAnnouncesThePinState()
{
    QFETCH(bool, stateReadFails);
    QFETCH(int, announced);
    QFETCH(int, attempts);

    OrvaSim::DeviceModel card = pinCard(false);
    card.pinAttempts = 1;
    OrvaSim::plugDevice(card);
    if (stateReadFails)
        OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", -1);

    QSignalSpy spy(m_logic, &DeviceMgrUILogic::PinStateChanged);
    int left = 99;
    QCOMPARE(m_logic->ProcessPIN(QStringLiteral("1111"), left, DEVMGR_PIN_ENABLE), 1);
    // One refusal gives one signal. The return value is 1 in both rows, so the new state is learnt
    // from the signal.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().value<E_DEVMGR_PIN_STATE>(), E_DEVMGR_PIN_STATE(announced));
    QCOMPARE(left, attempts);
    if (!stateReadFails)
        QCOMPARE(m_logic->m_iPinStatus, 3);
}

void tst_DeviceMgrUILogic::enableAndDisableSwitchProtection()
{
    OrvaSim::plugDevice(pinCard(false));
    int left = 99;
    QCOMPARE(m_logic->processEnablePIN(left, QStringLiteral("2468")), 0);
    QVERIFY(OrvaSim::currentDevice().pinEnabled);
    // Success leaves the caller's count alone, so 99 is still there.
    QCOMPARE(left, 99);
    QCOMPARE(m_logic->m_iRetryTimes, 0);

    // A wrong code with the protection on: the direct call answers -1, 2 attempts are left, and
    // the PIN stays enabled.
    QCOMPARE(m_logic->processDisablePIN(left, QStringLiteral("1357")), -1);
    QCOMPARE(left, 2);
    QVERIFY(OrvaSim::currentDevice().pinEnabled);
    QCOMPARE(m_logic->ProcessPIN(QStringLiteral("2468"), left, DEVMGR_PIN_DISABLE), 0);
    QVERIFY(!OrvaSim::currentDevice().pinEnabled);

    // ProcessPIN() takes a single code, while a change needs the old PIN and the new one. It
    // answers 1 for this state even with the right PIN; ModifyPIN() does that work.
    QCOMPARE(m_logic->ProcessPIN(QStringLiteral("2468"), left, DEVMGR_PIN_MODIFY), 1);
}

void tst_DeviceMgrUILogic::modifyResults_data()
{
    QTest::addColumn<int>("sdkResult");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("announcements");

    QTest::newRow("changed") << 0 << 0 << 0;
    // The SDK's 1 comes back as 23, apart from a refusal, and announces no new PIN state.
    QTest::newRow("bad parameter") << 1 << 23 << 0;
    QTest::newRow("refused") << -1 << 1 << 1;
    // A result that the logic does not know gives the same 1 as a refusal, but without the signal.
    QTest::newRow("unknown answer is a failure") << 2 << 1 << 0;
}

void tst_DeviceMgrUILogic::modifyResults()
{
    QFETCH(int, sdkResult);
    QFETCH(int, result);
    QFETCH(int, announcements);

    OrvaSim::plugDevice(pinCard());
    OrvaSim::scriptCall("ORVA_DevSrv_ChangePin", sdkResult);
    // Preset so that a failed change can be seen to hand m_iRetryTimes on through left; after a
    // successful one left is 0.
    m_logic->m_iRetryTimes = 2;
    QSignalSpy spy(m_logic, &DeviceMgrUILogic::PinStateChanged);
    int left = 99;
    QCOMPARE(m_logic->ModifyPIN(QStringLiteral("2468"), QStringLiteral("8642"), left), result);
    QCOMPARE(spy.count(), announcements);
    QCOMPARE(left, sdkResult == 0 ? 0 : m_logic->m_iRetryTimes);
}

void tst_DeviceMgrUILogic::unlockResults_data()
{
    QTest::addColumn<int>("sdkResult");
    QTest::addColumn<bool>("simValid");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("retryTimes");
    QTest::addColumn<int>("pinStatus");

    // Success clears the stored count and status, which were 5 and 3.
    QTest::newRow("unblocked") << 0 << true << 0 << 9 << 0 << 0;
    QTest::newRow("bad parameter") << 1 << true << 23 << 9 << 5 << 3;
    // 6000 comes back as 14, and it clears the stored count and status just as success does.
    QTest::newRow("no privilege") << 6000 << true << 14 << 9 << 0 << 0;
    // A wrong PUK stores the SDK's new count of 9 and keeps status 3, so the PUK is still what is
    // asked for.
    QTest::newRow("wrong PUK") << -1 << true << 1 << 9 << 9 << 3;
    // The same refusal, but the SIM state now reads 255, which is not valid. The caller gets -1
    // instead of the 9, and the stored count keeps its 5.
    QTest::newRow("wrong PUK, SIM gone bad") << -1 << false << 1 << -1 << 5 << 3;
    QTest::newRow("unknown answer is a failure") << 2 << true << 1 << 9 << 5 << 3;
}

void tst_DeviceMgrUILogic::unlockResults()
{
    QFETCH(int, sdkResult);
    QFETCH(bool, simValid);
    QFETCH(int, result);
    QFETCH(int, attempts);
    QFETCH(int, retryTimes);
    QFETCH(int, pinStatus);

    OrvaSim::plugDevice(pinCard());
    OrvaSim::scriptCall("ORVA_DevSrv_UnblockPin", sdkResult, 1, {{"remaining", 9}});
    if (!simValid)
        OrvaSim::scriptCall("ORVA_DevSrv_GetSimStatus", 0, 1, {{"state", 255}});
    // The two presets make the outcomes tell apart: a count of 5 was kept, 0 was cleared and 9
    // came from the SDK.
    m_logic->m_iRetryTimes = 5;
    m_logic->m_iPinStatus = 3;
    int left = 99;
    QCOMPARE(m_logic->UnlockPIN(QStringLiteral("13572468"), QStringLiteral("8642"), left), result);
    QCOMPARE(left, attempts);
    QCOMPARE(m_logic->m_iRetryTimes, retryTimes);
    QCOMPARE(m_logic->m_iPinStatus, pinStatus);
}

void tst_DeviceMgrUILogic::malformedCodesNeverReachTheSdk_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("result");

    // ProcessPIN() reports a malformed code as 1, the same as a wrong one, while ModifyPIN() and
    // UnlockPIN() answer 23.
    QTest::newRow("verify, 3") << "verify"
                               << "123"
                               << "" << 1;
    QTest::newRow("verify, 9") << "verify"
                               << "123456789"
                               << "" << 1;
    QTest::newRow("enable, 3") << "enable"
                               << "123"
                               << "" << 1;
    QTest::newRow("disable, 9") << "disable"
                                << "123456789"
                                << "" << 1;
    QTest::newRow("card code, 3") << "card"
                                  << "123"
                                  << "" << 1;
    QTest::newRow("change, old 3") << "change"
                                   << "123"
                                   << "1234" << 23;
    QTest::newRow("change, new 9") << "change"
                                   << "1234"
                                   << "123456789" << 23;
    // Seven digits would do for a PIN, but a PUK needs eight.
    QTest::newRow("unblock, PUK 7") << "unblock"
                                    << "1234567"
                                    << "1234" << 23;
    QTest::newRow("unblock, PIN 3") << "unblock"
                                    << "12345678"
                                    << "123" << 23;
}

void tst_DeviceMgrUILogic::malformedCodesNeverReachTheSdk()
{
    QFETCH(QString, operation);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, result);

    OrvaSim::DeviceModel card = pinCard();
    // On a locked card a code of the proper form would be sent, so a count of 0 for the lock call
    // is due to the form alone.
    card.cardLocked = true;
    OrvaSim::plugDevice(card);
    OrvaSim::resetCallCounts();

    // The argument and the member both start at 42, so left reads 42 whether it was not touched or
    // was filled from m_iRetryTimes. Another value would mean that a count was made up.
    int left = 42;
    m_logic->m_iRetryTimes = 42;
    // No row expects -100, so a row whose operation name fits no branch fails.
    int got = -100;
    if (operation == QLatin1String("verify"))
        got = m_logic->ProcessPIN(first, left, DEVMGR_PIN_VERIFY);
    else if (operation == QLatin1String("enable"))
        got = m_logic->ProcessPIN(first, left, DEVMGR_PIN_ENABLE);
    else if (operation == QLatin1String("disable"))
        got = m_logic->ProcessPIN(first, left, DEVMGR_PIN_DISABLE);
    else if (operation == QLatin1String("card"))
        got = m_logic->ProcessPIN(first, left, DEVMGR_CARD_VERIFY);
    else if (operation == QLatin1String("change"))
        got = m_logic->ModifyPIN(first, second, left);
    else if (operation == QLatin1String("unblock"))
        got = m_logic->UnlockPIN(first, second, left);
    QCOMPARE(got, result);
    QCOMPARE(left, 42);

    // All six functions are checked for each row, so a code sent through the wrong one is caught
    // too.
    for (const char* function :
         {"ORVA_DevSrv_VerifyPin", "ORVA_DevSrv_EnablePin", "ORVA_DevSrv_DisablePin", "ORVA_DevSrv_ChangePin",
          "ORVA_DevSrv_UnblockPin", "ORVA_DevSrv_VerifyCardLock"})
        QCOMPARE(OrvaSim::callCount(function), 0);
}

void tst_DeviceMgrUILogic::codesNeverReachTheTrace()
{
    OrvaSim::DeviceModel card = pinCard();
    card.cardLocked = true;
    card.cardLockCode = QStringLiteral("75319864");
    OrvaSim::plugDevice(card);
    // Lets the card's arrival run its course before the capture starts.
    OrvaSim::waitForEvents();

    TraceCapture trace;
    int left = 0;
    // In order: a wrong PIN, the right PIN, a well-formed code that is wrong as PUK and as lock
    // code, the right PUK, the right lock code, and one too short to be sent.
    const QStringList codes{QStringLiteral("9731"),     QStringLiteral("2468"),
                            QStringLiteral("86420975"), QStringLiteral("13572468"),
                            QStringLiteral("75319864"), QStringLiteral("642")};
    // Right and wrong codes go through the same operations, because the refused and the accepted
    // path may each write traces. ModifyPIN() with codes[5] adds the path where the form check
    // turns the code down.
    m_logic->ProcessPIN(codes[0], left, DEVMGR_PIN_VERIFY);
    m_logic->ProcessPIN(codes[1], left, DEVMGR_PIN_VERIFY);
    m_logic->ProcessPIN(codes[0], left, DEVMGR_PIN_ENABLE);
    m_logic->ProcessPIN(codes[1], left, DEVMGR_PIN_DISABLE);
    m_logic->ModifyPIN(codes[0], codes[2], left);
    m_logic->ModifyPIN(codes[5], codes[2], left);
    m_logic->UnlockPIN(codes[2], codes[0], left);
    m_logic->UnlockPIN(codes[3], codes[0], left);
    m_logic->ProcessPIN(codes[2], left, DEVMGR_CARD_VERIFY);
    m_logic->ProcessPIN(codes[4], left, DEVMGR_CARD_VERIFY);
    m_logic->ValidatePINs(codes[0], codes[1]);
    // Events that the calls set off may be traced as well, so they are awaited before the text is
    // read.
    OrvaSim::waitForEvents();

    const QString all = trace.all();
    // An empty trace would pass the search below without proving anything.
    QVERIFY(!all.isEmpty());
    for (const QString& code : codes)
        QVERIFY2(!all.contains(code), qPrintable(code));
}

// ---------------------------------------------------------------------------
// Network lock, radio, offline, packet service

void tst_DeviceMgrUILogic::cardLockState()
{
    OrvaSim::DeviceModel card;
    card.cardLocked = true;
    card.cardLockAttempts = 4;
    OrvaSim::plugDevice(card);
    QCOMPARE(m_logic->GetCardLockedState(), int(CARDLOCK_LOCKED));
    QCOMPARE(m_logic->GetCardRetryTimes(), 4);

    // Locked with no attempt left is a state of its own, CARDLOCK_DEADLOCK and not
    // CARDLOCK_LOCKED.
    OrvaSim::updateDevice([](OrvaSim::DeviceModel& d) { d.cardLockAttempts = 0; });
    QCOMPARE(m_logic->GetCardLockedState(), int(CARDLOCK_DEADLOCK));
    // The attempts are still 0 here, so it is the lock itself that decides first; the count
    // matters while the card is locked.
    OrvaSim::updateDevice([](OrvaSim::DeviceModel& d) { d.cardLocked = false; });
    QCOMPARE(m_logic->GetCardLockedState(), int(CARDLOCK_NOT_LOCKED));

    // A failed read must not pass for an unlocked card, so it has its own answer.
    OrvaSim::scriptCall("ORVA_DevSrv_GetCardLockStatus", -1);
    QCOMPARE(m_logic->GetCardLockedState(), int(CARDLOCK_UNKNOWN));
}

void tst_DeviceMgrUILogic::cardRetryTimesReadThreeTimesAtMost_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("calls");

    QTest::newRow("first read") << 0 << 4 << 1;
    QTest::newRow("third read") << 2 << 4 << 3;
    // As with the PIN count, three failed reads end in -1 and not in 0, which would mean a dead
    // lock.
    QTest::newRow("never") << 3 << -1 << 3;
}

void tst_DeviceMgrUILogic::cardRetryTimesReadThreeTimesAtMost()
{
    QFETCH(int, failures);
    QFETCH(int, expected);
    QFETCH(int, calls);

    OrvaSim::DeviceModel card;
    card.cardLocked = true;
    card.cardLockAttempts = 4;
    OrvaSim::plugDevice(card);
    if (failures)
        OrvaSim::scriptCall("ORVA_DevSrv_GetCardLockStatus", -1, failures);
    QCOMPARE(m_logic->GetCardRetryTimes(), expected);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetCardLockStatus"), calls);
}

void tst_DeviceMgrUILogic::verifyCardLock()
{
    OrvaSim::DeviceModel card;
    card.cardLocked = true;
    card.cardLockCode = QStringLiteral("87654321");
    card.cardLockAttempts = 5;
    OrvaSim::plugDevice(card);

    int left = 42;
    QString code = QStringLiteral("123");
    // The form check comes first: no SDK call is made and the 42 stays. Called directly, the
    // method answers DEVMGR_INVALID_PARAM, where ProcessPIN() gives 1 for the same code.
    QCOMPARE(m_logic->VerifyCardLock(code, left), int(DEVMGR_INVALID_PARAM));
    QCOMPARE(left, 42);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_VerifyCardLock"), 0);

    // Eight digits pass the form check, so this time the card itself refuses, and its count goes
    // from 5 to 4.
    code = QStringLiteral("11111111");
    QCOMPARE(m_logic->VerifyCardLock(code, left), int(DEVMGR_FAILED));
    QCOMPARE(left, 4);
    code = QStringLiteral("87654321");
    QCOMPARE(m_logic->ProcessPIN(code, left, DEVMGR_CARD_VERIFY), 0);
    QVERIFY(!OrvaSim::currentDevice().cardLocked);
}

void tst_DeviceMgrUILogic::cardCustomization_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("customization");

    QTest::newRow("0") << QStringLiteral("0") << 0;
    QTest::newRow("1") << QStringLiteral("1") << 1;
    QTest::newRow("2") << QStringLiteral("2") << 2;
    QTest::newRow("3") << QStringLiteral("3") << 3;
    // The setting is compared as text: "0", "1" and "2" count as they stand, and what does not
    // match gives 3. A blank or an extra zero, as in " 1" and "00", is therefore not read as a
    // number.
    QTest::newRow("4") << QStringLiteral("4") << 3;
    QTest::newRow("space 1") << QStringLiteral(" 1") << 3;
    QTest::newRow("00") << QStringLiteral("00") << 3;
    QTest::newRow("empty") << QString() << 3;
}

void tst_DeviceMgrUILogic::cardCustomization()
{
    QFETCH(QString, setting);
    QFETCH(int, customization);
    // The null string of the last row leaves the setting out, so a missing one is seen to give 3.
    if (!setting.isNull())
        CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), setting);
    QCOMPARE(m_logic->GetCardCustomization(), customization);
}

void tst_DeviceMgrUILogic::switchRFMode_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("softwareSwitch");
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("getResult");
    QTest::addColumn<int>("setResult");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("setCalls");

    // The radio is already in the wanted state, which counts as success without a set call.
    QTest::newRow("on when on") << 1 << true << true << 0 << 0 << 0 << 0;
    QTest::newRow("off when off") << 0 << true << false << 0 << 0 << 0 << 0;
    QTest::newRow("on when off") << 0 << true << true << 0 << 0 << 0 << 1;
    QTest::newRow("off when on") << 1 << true << false << 0 << 0 << 0 << 1;
    // Without the software switch the answer is 15, and no set command is sent.
    QTest::newRow("no switch, on") << 0 << false << true << 0 << 0 << 15 << 0;
    QTest::newRow("no switch, off") << 1 << false << false << 0 << 0 << 15 << 0;
    // When the present state cannot be read, nothing is switched on a guess: the result is 1, with
    // no set call.
    QTest::newRow("state unreadable") << 1 << true << false << -1 << 0 << 1 << 0;
    QTest::newRow("switch refused") << 1 << true << false << 0 << -1 << 1 << 1;
}

void tst_DeviceMgrUILogic::switchRFMode()
{
    QFETCH(int, state);
    QFETCH(bool, softwareSwitch);
    QFETCH(bool, on);
    QFETCH(int, getResult);
    QFETCH(int, setResult);
    QFETCH(int, result);
    QFETCH(int, setCalls);

    OrvaSim::DeviceModel card;
    card.rfState = state;
    card.rfSoftwareSwitch = softwareSwitch;
    OrvaSim::plugDevice(card);
    if (getResult)
        OrvaSim::scriptCall("ORVA_DevSrv_GetRFSwitch", getResult);
    if (setResult)
        OrvaSim::scriptCall("ORVA_DevSrv_SetRFSwitch", setResult);

    QCOMPARE(m_logic->SwitchRFMode(on), result);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_SetRFSwitch"), setCalls);
    // The card's state is compared where a command was sent and accepted; in the other rows there
    // is no change to look for.
    if (setCalls && !setResult)
        QCOMPARE(OrvaSim::currentDevice().rfState, on ? 1 : 0);
}

void tst_DeviceMgrUILogic::offlineAndDetach_data()
{
    QTest::addColumn<int>("sdkResult");
    QTest::addColumn<int>("result");
    QTest::newRow("done") << 0 << 0;
    // Both commands turn the SDK's refusal into 15, unlike SwitchRFMode(), which gives 1 for a
    // refused switch.
    QTest::newRow("refused") << -1 << 15;
}

void tst_DeviceMgrUILogic::offlineAndDetach()
{
    QFETCH(int, sdkResult);
    QFETCH(int, result);

    OrvaSim::plugDevice(OrvaSim::DeviceModel());
    // SetOffline() and DetachGPRS() go to different SDK functions, so both need the refusal.
    if (sdkResult) {
        OrvaSim::scriptCall("ORVA_DevSrv_SetOffline", sdkResult);
        OrvaSim::scriptCall("ORVA_NetSrv_SetPSState", sdkResult);
    }
    QCOMPARE(m_logic->SetOffline(), result);
    QCOMPARE(m_logic->DetachGPRS(), result);
    QCOMPARE(OrvaSim::currentDevice().offline, sdkResult == 0);
    // Runs opposite to the offline flag: a detach that works clears it, a refused one leaves the
    // card attached as it was plugged.
    QCOMPARE(OrvaSim::currentDevice().psAttached, sdkResult != 0);
}

void tst_DeviceMgrUILogic::detachSettings_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("Yes") << QStringLiteral("Yes") << true;
    QTest::newRow("YES") << QStringLiteral("YES") << true;
    // Case does not matter, and the first letter is enough; a setting that is missing means
    // disabled.
    QTest::newRow("y") << QStringLiteral("y") << true;
    QTest::newRow("no") << QStringLiteral("no") << false;
    QTest::newRow("n") << QStringLiteral("n") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_DeviceMgrUILogic::detachSettings()
{
    QFETCH(QString, setting);
    QFETCH(bool, enabled);

    if (!setting.isNull())
        CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("gprs_detach"), setting);
    QCOMPARE(m_logic->IsGPRSDetachEnabled(), enabled);
    // The IMSI detach has a key of its own, so it still reads as disabled after gprs_detach was
    // set to "Yes".
    QVERIFY(!m_logic->IsIMSIDetachEnabled());

    // Written for the null row too, so that an empty value is seen to read as disabled just like a
    // missing one.
    CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("imsi_detach"), setting);
    QCOMPARE(m_logic->IsIMSIDetachEnabled(), enabled);
}

// Gives this test program its own main(). The moc output has to follow, since the class with
// Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(tst_DeviceMgrUILogic)
#include "tst_DeviceMgrUILogic.moc"

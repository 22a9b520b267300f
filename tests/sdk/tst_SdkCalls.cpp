// The calls of the device SDK stand-in: answers without a card, scripted
// answers and call counts, buffer bounds, the platform checks, the CDMA
// activation calls, the list data and model changes beside SDK calls.
#include "SdkControl.h"

#include <QtCore/QDir>
#include <QtCore/QScopeGuard>
#include <QtTest/QtTest>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using SdkCall = std::function<int()>;

// Returns the directory and passes the SDK's result code out separately, because the two are
// independent: a failing call may still hand over a buffer. A null string means that no buffer
// came back.
QString userDataDirectory(int* result)
{
    // Starts as null so that a call which leaves the output alone can be told from one that
    // supplies a buffer.
    char16_t* text = nullptr;
    *result = ORVA_GetUserDataDirectory(&text);
    if (!text)
        return QString();
    const QString directory = QString::fromUtf16(text);
    // The caller owns the buffer and has to free it with delete[]. fromUtf16 has already copied
    // the text, so the returned string does not depend on it.
    delete[] text;
    return directory;
}

} // namespace

// Lets QVariant hold the std::function, which the SdkCall data column needs. The macro specialises
// a Qt template and so has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(SdkCall)

class tst_SdkCalls : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void withoutACardDeviceCallsFail_data();
    void withoutACardDeviceCallsFail();
    void withoutACardStatusAndListStillAnswer();
    void scriptedAnswersComeFirstAndAreCounted();
    void scriptedSuccessTakesOtherValuesFromTheModel();
    void scriptedCallLeavesTheModelAlone();
    void scriptedListAndDirectoryOutputs();
    void textBuffersAreBounded();
    void multiModeCountIsInAndOut_data();
    void multiModeCountIsInAndOut();
    void gidComesAsHexTextWithByteCounts();
    void userDataDirectoryEndsInASeparator();
    void platformWwanChecks_data();
    void platformWwanChecks();
    void subsidyLockAndManualActivation();
    void esnAndMeidMayComeWithoutTheirNul_data();
    void esnAndMeidMayComeWithoutTheirNul();
    void radioOfflineAndPacketServiceChangeTheModel();
    void listDataIsTheSdksListRecord();
    void updateDeviceLosesNoCallMadeMeanwhile();
};

// Qt Test calls this before each test and each data row, so cards, scripts and call counts from
// one row cannot reach the next.
void tst_SdkCalls::init()
{
    OrvaSim::reset();
}

// Also runs after a failed test, so nothing that an aborted test left behind stays in place.
void tst_SdkCalls::cleanup()
{
    QLoggingCategory::setFilterRules(QString());
    OrvaSim::reset();
    // Put back by its own call because userDataDirectoryEndsInASeparator leaves "/else/where/" set
    // when it ends.
    OrvaSim::setUserDataDirectory(QString());
}

void tst_SdkCalls::withoutACardDeviceCallsFail_data()
{
    QTest::addColumn<SdkCall>("call");

    // The explicit SdkCall conversion is required: operator<< takes the type of its argument, and
    // a bare lambda would not match the type of the column.
    QTest::newRow("device name") << SdkCall([] {
        char name[ORVA_DEVICE_NAME_BUFFER];
        return ORVA_DevSrv_GetDeviceName(name);
    });
    QTest::newRow("port") << SdkCall([] {
        int32_t port = 0;
        return ORVA_DevSrv_GetDevicePort(&port);
    });
    QTest::newRow("SIM status") << SdkCall([] {
        int32_t state = 0;
        return ORVA_DevSrv_GetSimStatus(&state);
    });
    QTest::newRow("PIN status") << SdkCall([] {
        int32_t status = 0;
        unsigned char a = 0, b = 0, c = 0;
        return ORVA_DevSrv_GetPinStatus(0, &status, &a, &b, &c);
    });
    QTest::newRow("verify PIN") << SdkCall([] {
        unsigned char remaining = 0;
        return ORVA_DevSrv_VerifyPin(0, "1234", &remaining);
    });
    // Null pointers alone are not an error for this call, as the "flag and mode only" row of
    // multiModeCountIsInAndOut shows for two of them. Here the failure has to come from the
    // missing card.
    QTest::newRow("multi-mode, no pointers")
        << SdkCall([] { return ORVA_DevSrv_GetMultiModeCardStatus(nullptr, nullptr, nullptr, nullptr); });
    QTest::newRow("radio") << SdkCall([] { return ORVA_DevSrv_SetRFSwitch(1); });
    QTest::newRow("detect") << SdkCall([] { return ORVA_DevSrv_DetectDevice(); });
    QTest::newRow("manual change") << SdkCall(
        [] { return ORVA_DevSrv_ManualChangeDevice("Orva E160", "", 3); });
    QTest::newRow("reset") << SdkCall([] { return ORVA_DevSrv_ResetMs(); });
    QTest::newRow("activation") << SdkCall([] { return ORVA_DevSrv_AutoCHKOTKSLActive("*228"); });
}

void tst_SdkCalls::withoutACardDeviceCallsFail()
{
    QFETCH(SdkCall, call);
    // Only success is ruled out, since the rows cover different calls and the exact error code is
    // not what is tested.
    QVERIFY(call() != ORVA_ERROR_SUCCESS);
}

void tst_SdkCalls::withoutACardStatusAndListStillAnswer()
{
    // Starts at the opposite answer, so DEVICE_STATUS_NONE below must have been written by the
    // call. The list is filled with 0x55 for the same reason: a count left alone would not read 0.
    ORVA_EN_DEVICE_STATUS status = DEVICE_STATUS_AVAILABLE;
    QCOMPARE(ORVA_DevSrv_GetDevStatus(&status), ORVA_ERROR_SUCCESS);
    QCOMPARE(status, DEVICE_STATUS_NONE);

    ORVA_ST_MULTI_DEVICE_INFO list;
    std::memset(&list, 0x55, sizeof list);
    QCOMPARE(ORVA_DevSrv_GetAvailableDeviceList(&list), ORVA_ERROR_SUCCESS);
    QCOMPARE(list.nDevNum, 0);
}

void tst_SdkCalls::scriptedAnswersComeFirstAndAreCounted()
{
    OrvaSim::DeviceModel card;
    card.pinEnabled = true;
    OrvaSim::plugDevice(card);

    // Two failures that leave only "remaining" behind, then the model again.
    OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", ORVA_ERROR_FAILED, 2, {{QStringLiteral("remaining"), 7}});
    for (int i = 0; i < 2; ++i) {
        // 99 marks the outputs the call must not touch. The script names only "remaining", so on a
        // scripted failure that one becomes 7 while the others keep their 99.
        int32_t status = 99;
        unsigned char satisfied = 99, reserved = 99, remaining = 99;
        QCOMPARE(ORVA_DevSrv_GetPinStatus(0, &status, &satisfied, &reserved, &remaining), ORVA_ERROR_FAILED);
        QCOMPARE(status, 99);
        QCOMPARE(int(satisfied), 99);
        QCOMPARE(int(remaining), 7);
    }
    int32_t status = 99;
    unsigned char satisfied = 99, reserved = 99, remaining = 99;
    QCOMPARE(ORVA_DevSrv_GetPinStatus(0, &status, &satisfied, &reserved, &remaining), ORVA_ERROR_SUCCESS);
    QCOMPARE(status, PIN_STATUS_PIN_ENABLED);
    // The two scripted answers are used up, so this 3 is the model's own attempt count.
    QCOMPARE(int(remaining), 3);
    // Scripted calls count like any other: two scripted failures and one answer from the model.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetPinStatus"), 3);

    // Scripts queue up; a negative count holds until cleared.
    OrvaSim::scriptCall("ORVA_DevSrv_IsWWanReady", 5);
    // The answer 5 is queued first with the default count and serves one call; the answer 6 then
    // holds for all four calls of the loop.
    OrvaSim::scriptCall("ORVA_DevSrv_IsWWanReady", 6, -1);
    QCOMPARE(ORVA_DevSrv_IsWWanReady(), 5);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(ORVA_DevSrv_IsWWanReady(), 6);
    OrvaSim::clearScripts();
    QCOMPARE(ORVA_DevSrv_IsWWanReady(), ORVA_ERROR_SUCCESS);
    // One answer of 5, four of 6 and one from the model make six calls. Clearing the scripts has
    // therefore left the counts alone.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_IsWWanReady"), 6);

    OrvaSim::resetCallCounts();
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetPinStatus"), 0);
    // This script would hold for ever, so the success further down shows that reset() drops
    // scripts. The count of 1 shows that it clears the counts too.
    OrvaSim::scriptCall("ORVA_DevSrv_GetDevStatus", ORVA_ERROR_FAILED, -1);
    OrvaSim::reset();
    ORVA_EN_DEVICE_STATUS deviceStatus = DEVICE_STATUS_AVAILABLE;
    QCOMPARE(ORVA_DevSrv_GetDevStatus(&deviceStatus), ORVA_ERROR_SUCCESS);
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetDevStatus"), 1);
}

void tst_SdkCalls::scriptedSuccessTakesOtherValuesFromTheModel()
{
    OrvaSim::DeviceModel card;
    card.pinEnabled = true;
    card.pinAttempts = 2;
    OrvaSim::plugDevice(card);

    // Only the status is scripted. After a scripted success the model fills the remaining outputs,
    // so the attempts read 2 and not 99; after a scripted failure they would have stayed as they
    // were.
    OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", ORVA_ERROR_SUCCESS, 1,
                        {{QStringLiteral("status"), PIN_STATUS_PUK_REQUIRED}});
    int32_t status = 0;
    unsigned char satisfied = 99, reserved = 99, remaining = 99;
    QCOMPARE(ORVA_DevSrv_GetPinStatus(0, &status, &satisfied, &reserved, &remaining), ORVA_ERROR_SUCCESS);
    QCOMPARE(status, PIN_STATUS_PUK_REQUIRED);
    QCOMPARE(int(satisfied), 0);
    QCOMPARE(int(remaining), 2);

    OrvaSim::scriptCall("ORVA_DevSrv_GetRFSwitch", ORVA_ERROR_SUCCESS, 1,
                        {{QStringLiteral("softwareSwitch"), 0}});
    // The nines stand out from real answers. The radio state of 1 comes from the model and the
    // software switch of 0 from the script, both in the same record.
    ORVA_ST_RF_SWITCH_INFO info = {9, 9, 9, 9};
    QCOMPARE(ORVA_DevSrv_GetRFSwitch(&info), ORVA_ERROR_SUCCESS);
    QCOMPARE(info.nRFState, 1);
    QCOMPARE(info.nSoftwareSwitch, 0);
}

void tst_SdkCalls::scriptedCallLeavesTheModelAlone()
{
    OrvaSim::DeviceModel card;
    card.pinEnabled = true;
    OrvaSim::plugDevice(card);

    // A scripted success for a wrong PIN: the card neither counts the
    // attempt nor takes the PIN as given, and its start-up goes on waiting.
    OrvaSim::scriptCall("ORVA_DevSrv_VerifyPin", ORVA_ERROR_SUCCESS);
    unsigned char remaining = 0;
    QCOMPARE(ORVA_DevSrv_VerifyPin(0, "0000", &remaining), ORVA_ERROR_SUCCESS);
    QCOMPARE(int(remaining), 3);
    // Events are delivered on another thread, so the list of delivered events is only complete
    // after this wait. Had the PIN been accepted, the PIN request would not be the last event.
    OrvaSim::waitForEvents();
    QCOMPARE(OrvaSim::deliveredEvents().last().second, ORVA_EVENT_DEV_DEVICE_CHECK_PIN);
    QCOMPARE(OrvaSim::currentDevice().pinAttempts, 3);
    QVERIFY(!OrvaSim::currentDevice().pinVerified);

    OrvaSim::scriptCall("ORVA_DevSrv_RegisterDevMgrCallback", ORVA_ERROR_BAD_PARAM);
    // A lambda without captures converts to the plain function pointer that the SDK takes. The
    // scripted refusal must keep it from being registered, which the count of 0 confirms.
    QCOMPARE(ORVA_DevSrv_RegisterDevMgrCallback([](int, void*) { return 1; }), ORVA_ERROR_BAD_PARAM);
    QCOMPARE(OrvaSim::registeredCallbacks(OrvaSim::Channel::DevMgr), 0);
}

void tst_SdkCalls::scriptedListAndDirectoryOutputs()
{
    const QString longName(200, QLatin1Char('n'));
    // A scripted list is given as one map per device. No count is scripted, so nDevNum follows
    // from the single entry.
    OrvaSim::scriptCall(
        "ORVA_DevSrv_GetAvailableDeviceList", ORVA_ERROR_SUCCESS, 1,
        {{QStringLiteral("devices"),
          QVariantList{QVariantMap{{QStringLiteral("name"), longName}, {QStringLiteral("port"), 9}}}}});
    ORVA_ST_MULTI_DEVICE_INFO list;
    QCOMPARE(ORVA_DevSrv_GetAvailableDeviceList(&list), ORVA_ERROR_SUCCESS);
    QCOMPARE(list.nDevNum, 1);
    QCOMPARE(list.astDevice[0].nPortNo, 9);
    QCOMPARE(QString::fromLatin1(list.astDevice[0].szDeviceName), longName.left(127));

    // One more than the 64 entries the record can hold, and it is passed on as written. A caller
    // under test thus meets a count that must not be used as an index limit unchecked.
    OrvaSim::scriptCall("ORVA_DevSrv_GetAvailableDeviceList", ORVA_ERROR_SUCCESS, 1,
                        {{QStringLiteral("count"), 65}});
    QCOMPARE(ORVA_DevSrv_GetAvailableDeviceList(&list), ORVA_ERROR_SUCCESS);
    QCOMPARE(list.nDevNum, 65);

    // A failing SDK that still hands back a buffer: the caller must free it.
    OrvaSim::scriptCall("ORVA_GetUserDataDirectory", ORVA_ERROR_FAILED, 1,
                        {{QStringLiteral("directory"), QStringLiteral("/left/over/")}});
    int result = 0;
    QCOMPARE(userDataDirectory(&result), QStringLiteral("/left/over/"));
    QCOMPARE(result, ORVA_ERROR_FAILED);
    OrvaSim::scriptCall("ORVA_GetUserDataDirectory", ORVA_ERROR_FAILED);
    // isNull, not isEmpty, because only a null string shows that no buffer was handed over.
    QVERIFY(userDataDirectory(&result).isNull());
}

void tst_SdkCalls::textBuffersAreBounded()
{
    OrvaSim::DeviceModel card;
    card.name = QStringLiteral("Orva Card With A Name Far Longer Than Twenty-Four");
    card.imsi = QStringLiteral("262011234567890123456789012345");
    OrvaSim::plugDevice(card);
    OrvaSim::DeviceModel second;
    second.name = QString(200, QLatin1Char('x'));
    second.port = 4;
    OrvaSim::plugDevice(second);

    // Eight guard bytes follow the size the SDK may fill, and the loop below checks that they
    // still hold 0x7F. That value is positive whether char is signed or not, so the comparison as
    // int holds on either kind of platform.
    char name[ORVA_DEVICE_NAME_BUFFER + 8];
    std::memset(name, 0x7F, sizeof name);
    QCOMPARE(ORVA_DevSrv_GetDeviceName(name), ORVA_ERROR_SUCCESS);
    QCOMPARE(QByteArray(name), card.name.toLatin1().left(24));
    for (size_t i = ORVA_DEVICE_NAME_BUFFER; i < sizeof name; ++i)
        QCOMPARE(int(name[i]), 0x7F);

    char imsi[ORVA_IMSI_BUFFER + 8];
    std::memset(imsi, 0x7F, sizeof imsi);
    QCOMPARE(ORVA_DevSrv_GetImsiInfo(imsi), ORVA_ERROR_SUCCESS);
    // Of the 30 digits 23 arrive, which leaves the last place of the buffer for the NUL.
    QCOMPARE(QByteArray(imsi), card.imsi.toLatin1().left(23));
    for (size_t i = ORVA_IMSI_BUFFER; i < sizeof imsi; ++i)
        QCOMPARE(int(imsi[i]), 0x7F);

    ORVA_ST_MULTI_DEVICE_INFO list;
    QCOMPARE(ORVA_DevSrv_GetAvailableDeviceList(&list), ORVA_ERROR_SUCCESS);
    QCOMPARE(list.nDevNum, 2);
    QCOMPARE(QByteArray(list.astDevice[1].szDeviceName), QByteArray(127, 'x'));
    QCOMPARE(list.astDevice[1].nPortNo, 4);

    // The list is all a caller knows the card by: its 127 characters select it.
    QCOMPARE(ORVA_DevSrv_ManualChangeDevice(list.astDevice[1].szDeviceName, "", 4), ORVA_ERROR_SUCCESS);
    // The card itself keeps its 200 characters; only the copy in the list record was cut.
    QCOMPARE(OrvaSim::currentDevice().name, second.name);
}

void tst_SdkCalls::multiModeCountIsInAndOut_data()
{
    QTest::addColumn<int>("slotCount"); // -1: no mode buffer
    QTest::addColumn<bool>("withCount");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("countAfter");
    QTest::addColumn<bool>("filled");

    QTest::newRow("enough slots") << 10 << true << 0 << 4 << true;
    QTest::newRow("exactly enough") << 4 << true << 0 << 4 << true;
    // The call fails but still reports the 4 modes it needs, so a caller can come back with a
    // buffer that is large enough.
    QTest::newRow("one slot short") << 3 << true << -1 << 4 << false;
    QTest::newRow("no slots") << 0 << true << -1 << 4 << false;
    // Without a mode buffer the count is output only, so the -1 it holds on entry does no harm and
    // the call succeeds.
    QTest::newRow("only the count") << -1 << true << 0 << 4 << false;
    // A buffer without its size cannot be filled within bounds, so the call is refused and nothing
    // is written.
    QTest::newRow("modes without count") << 10 << false << 1 << -7 << false;
    QTest::newRow("flag and mode only") << -1 << false << 0 << -7 << false;
}

void tst_SdkCalls::multiModeCountIsInAndOut()
{
    QFETCH(int, slotCount);
    QFETCH(bool, withCount);
    QFETCH(int, result);
    QFETCH(int, countAfter);
    QFETCH(bool, filled);

    OrvaSim::DeviceModel card;
    card.multiMode = true;
    card.cardModes = {CARD_MODE_GSM, CARD_MODE_WCDMA, CARD_MODE_CDMA, CARD_MODE_AUTO};
    card.currentCardMode = CARD_MODE_CDMA;
    OrvaSim::plugDevice(card);

    // WCDMA stands at none of the places the card fills in below.
    const EN_CARD_MODE untouched = CARD_MODE_WCDMA;
    // Larger than the largest slot count in the rows, which is 10, so a write past the card's four
    // modes would land inside the array and be noticed.
    EN_CARD_MODE modes[12];
    for (EN_CARD_MODE& mode : modes)
        mode = untouched;
    // When no count pointer is passed, the variable must still be -7 afterwards.
    int32_t count = withCount ? slotCount : -7;
    unsigned char multiMode = 9;
    EN_CARD_MODE current = untouched;

    QCOMPARE(ORVA_DevSrv_GetMultiModeCardStatus(&multiMode, slotCount >= 0 ? modes : nullptr,
                                                withCount ? &count : nullptr, &current),
             result);
    QCOMPARE(int(count), countAfter);
    QCOMPARE(modes[0], filled ? CARD_MODE_GSM : untouched);
    QCOMPARE(modes[3], filled ? CARD_MODE_AUTO : untouched);
    // The first slot after the card's four modes stays as it was, even when ten slots were
    // offered.
    QCOMPARE(modes[4], untouched);
    // The flag and the current mode are filled in only on success. With one slot short, for
    // example, multiMode keeps its 9 although the count is updated.
    QCOMPARE(int(multiMode), result == 0 ? 1 : 9);
    QCOMPARE(current, result == 0 ? CARD_MODE_CDMA : untouched);
}

void tst_SdkCalls::gidComesAsHexTextWithByteCounts()
{
    OrvaSim::DeviceModel card;
    card.gid1 = QByteArray::fromHex("f30a");
    // 200 bytes would need 400 hex digits, more than the field can take.
    card.gid2 = QByteArray(200, '\xAB');
    OrvaSim::plugDevice(card);

    ORVA_ST_GID_INFO gid;
    std::memset(&gid, 0x55, sizeof gid);
    QCOMPARE(ORVA_DevSrv_GetGID(&gid), ORVA_ERROR_SUCCESS);
    QCOMPARE(QByteArray(gid.szGID1), QByteArray("F30A"));
    // The length counts bytes and not characters: "F30A" has four characters but stands for 2
    // bytes.
    QCOMPARE(gid.nGID1Len, 2);
    // Only as many bytes as fit the field with its NUL.
    QCOMPARE(gid.nGID2Len, 127);
    // Builds the expected text, 254 characters in all, by turning each of the 127 pairs "AA" into
    // "AB".
    QCOMPARE(QByteArray(gid.szGID2), QByteArray(254, 'A').replace("AA", "AB"));
}

void tst_SdkCalls::userDataDirectoryEndsInASeparator()
{
    int result = -1;
    const QString byDefault = userDataDirectory(&result);
    QCOMPARE(result, ORVA_ERROR_SUCCESS);
    QVERIFY(byDefault.endsWith(QLatin1Char('/')));
    QVERIFY(QDir(byDefault).exists());
    // The default lies under the temporary directory and is not the home directory, so a program
    // under test does not write among the user's real files.
    QVERIFY2(byDefault.startsWith(QDir::tempPath()), qPrintable(byDefault));
    QVERIFY(QDir(byDefault) != QDir::home());

    // The separator is added where it is missing and, as the next case shows, not doubled where it
    // is already there.
    OrvaSim::setUserDataDirectory(QStringLiteral("/some/where"));
    QCOMPARE(userDataDirectory(&result), QStringLiteral("/some/where/"));
    OrvaSim::setUserDataDirectory(QStringLiteral("/else/where/"));
    QCOMPARE(userDataDirectory(&result), QStringLiteral("/else/where/"));
    QCOMPARE(ORVA_GetUserDataDirectory(nullptr), ORVA_ERROR_BAD_PARAM);
}

void tst_SdkCalls::platformWwanChecks_data()
{
    QTest::addColumn<bool>("setPlatform");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("isWin7");
    QTest::addColumn<int>("isReady");
    QTest::addColumn<int>("isActive");

    // This row leaves the platform unset, so it covers the state after reset(). The two WWAN
    // checks succeed with 0 here although there is no service.
    QTest::newRow("default: no WWAN service") << false << false << false << false << -1 << 0 << 0;
    QTest::newRow("service ready") << true << true << true << true << 0 << 0 << 0;
    // Active but not yet ready: the activity check passes with 0 while the readiness check still
    // fails with -1, so the two must not be treated as one.
    QTest::newRow("service starting") << true << true << false << true << 0 << -1 << 0;
    QTest::newRow("service inactive") << true << true << false << false << 0 << -1 << -1;
}

void tst_SdkCalls::platformWwanChecks()
{
    QFETCH(bool, setPlatform);
    QFETCH(bool, present);
    QFETCH(bool, ready);
    QFETCH(bool, active);
    QFETCH(int, isWin7);
    QFETCH(int, isReady);
    QFETCH(int, isActive);

    if (setPlatform)
        OrvaSim::setPlatformWwan(present, ready, active);
    QCOMPARE(ORVA_DevSrv_IsWin7(), isWin7);
    QCOMPARE(ORVA_DevSrv_IsWWanReady(), isReady);
    QCOMPARE(ORVA_DevSrv_IsWWanServiceActive(), isActive);
}

void tst_SdkCalls::subsidyLockAndManualActivation()
{
    OrvaSim::DeviceModel card;
    card.productType = PRODUCT_TYPE_CDMA;
    card.otaActStatus = OTA_ACT_STATUS_NOT_ACTIVATED;
    card.otkslStatus = OTKSL_STATUS_LOCKED;
    card.otkslAttempts = 2;
    OrvaSim::plugDevice(card);

    ORVA_ST_MANUAL_ACT_INFO numbers;
    // Zeroing the whole record leaves defined bytes behind the short strings that are copied in
    // next.
    std::memset(&numbers, 0, sizeof numbers);
    std::strcpy(numbers.szMDN, "5550100");
    std::strcpy(numbers.szMIN, "5550101");
    std::strcpy(numbers.szSID, "4145");
    // Activation is refused while the subsidy lock is closed. The same call with the same numbers
    // succeeds further down, once the code has been accepted.
    QCOMPARE(ORVA_DevSrv_ManualCHKOTKSLActive(&numbers), ORVA_ERROR_FAILED);

    int32_t status = -1;
    unsigned char remaining = 0;
    QCOMPARE(ORVA_DevSrv_GetOTKSLStatus(&status, &remaining), ORVA_ERROR_SUCCESS);
    QCOMPARE(status, OTKSL_STATUS_LOCKED);
    QCOMPARE(int(remaining), 2);
    QCOMPARE(ORVA_DevSrv_VerifyOTKSL("000000", &remaining), ORVA_ERROR_FAILED);
    // The wrong code takes the count from 2 to 1. The right code after it opens the lock and
    // leaves the count at 1.
    QCOMPARE(int(remaining), 1);
    QCOMPARE(ORVA_DevSrv_VerifyOTKSL("654321", &remaining), ORVA_ERROR_SUCCESS);
    QCOMPARE(int(remaining), 1);
    QCOMPARE(ORVA_DevSrv_GetOTKSLStatus(&status, &remaining), ORVA_ERROR_SUCCESS);
    QCOMPARE(status, OTKSL_STATUS_PROGRAMMABLE);

    // The zero in the middle shows that the length argument decides how much is stored; a copy
    // that stopped at a NUL would keep one byte of the three.
    const char prl[] = {'\x01', '\x00', '\x7F'};
    QCOMPARE(ORVA_DevSrv_UpdatePRL(prl, 3), ORVA_ERROR_SUCCESS);
    QCOMPARE(ORVA_DevSrv_UpdatePRL(nullptr, 5), ORVA_ERROR_BAD_PARAM);
    QCOMPARE(ORVA_DevSrv_ManualCHKOTKSLActive(&numbers), ORVA_ERROR_SUCCESS);
    const OrvaSim::DeviceModel after = OrvaSim::currentDevice();
    QCOMPARE(after.prl, QByteArray(prl, 3));
    QCOMPARE(after.mdn, QStringLiteral("5550100"));
    QCOMPARE(after.min, QStringLiteral("5550101"));
    QCOMPARE(after.sid, QStringLiteral("4145"));
    // Besides storing the numbers, the manual activation has moved the card from not activated to
    // activated.
    QCOMPARE(ORVA_DevSrv_GetOTAActStatus(&status), ORVA_ERROR_SUCCESS);
    QCOMPARE(status, OTA_ACT_STATUS_ACTIVATED);

    // The MSL opens a card that asks for it; it has no attempt count.
    OrvaSim::updateDevice([](OrvaSim::DeviceModel& model) { model.otkslStatus = OTKSL_STATUS_MSL_REQUIRED; });
    QCOMPARE(ORVA_DevSrv_VerifyMSL("000000"), ORVA_ERROR_FAILED);
    QCOMPARE(ORVA_DevSrv_VerifyMSL("123456"), ORVA_ERROR_SUCCESS);
    QCOMPARE(ORVA_DevSrv_GetOTKSLStatus(&status, &remaining), ORVA_ERROR_SUCCESS);
    QCOMPARE(status, OTKSL_STATUS_PROGRAMMABLE);

    ORVA_ST_ESN_INFO esn;
    QCOMPARE(ORVA_DevSrv_GetESN(&esn), ORVA_ERROR_SUCCESS);
    // No ESN or MEID was set above, so these are the values a new DeviceModel starts with.
    QCOMPARE(QByteArray(esn.szESN), QByteArray("80A1B2C3"));
    QCOMPARE(QByteArray(esn.szMEID), QByteArray("A0000012345678"));
}

void tst_SdkCalls::esnAndMeidMayComeWithoutTheirNul_data()
{
    // The type inside the variant selects the form: a QByteArray is delivered as raw bytes and
    // zero-filled, while a QString is treated as text and cut to 31 characters and a NUL.
    QTest::addColumn<QVariant>("scripted");
    QTest::addColumn<QByteArray>("field"); // all 32 bytes as delivered

    const QByteArray full(32, 'A');
    QTest::newRow("32 raw bytes, no NUL") << QVariant(full) << full;
    QTest::newRow("short raw bytes, zero-filled")
        << QVariant(QByteArray("80AB")) << QByteArray("80AB") + QByteArray(28, '\0');
    QTest::newRow("long text, cut with its NUL")
        << QVariant(QString(40, QLatin1Char('9'))) << QByteArray(31, '9') + QByteArray(1, '\0');
}

void tst_SdkCalls::esnAndMeidMayComeWithoutTheirNul()
{
    QFETCH(QVariant, scripted);
    QFETCH(QByteArray, field);

    OrvaSim::plugDevice(OrvaSim::DeviceModel());
    // A script serves one call, so each pass sets up its own, and the loop variable doubles as the
    // name of the scripted output.
    for (const char* name : {"esn", "meid"}) {
        OrvaSim::scriptCall("ORVA_DevSrv_GetESN", ORVA_ERROR_SUCCESS, 1,
                            {{QLatin1String(name), scripted}});
        ORVA_ST_ESN_INFO info;
        std::memset(&info, 0x55, sizeof info);
        QCOMPARE(ORVA_DevSrv_GetESN(&info), ORVA_ERROR_SUCCESS);
        const bool esn = QByteArray(name) == "esn";
        // The length is given because the field may have no NUL. Building the array from the
        // pointer alone would read on past the 32 bytes in the first row.
        QCOMPARE(QByteArray(esn ? info.szESN : info.szMEID, 32), field);
        // The other field comes from the model, terminated as ever.
        QCOMPARE(QByteArray(esn ? info.szMEID : info.szESN),
                 esn ? QByteArray("A0000012345678") : QByteArray("80A1B2C3"));
    }
}

void tst_SdkCalls::radioOfflineAndPacketServiceChangeTheModel()
{
    OrvaSim::plugDevice(OrvaSim::DeviceModel());
    // The calls follow one another on the same card, so going offline must not keep the next two
    // from succeeding or from changing the model.
    QCOMPARE(ORVA_DevSrv_SetOffline(), ORVA_ERROR_SUCCESS);
    QCOMPARE(ORVA_NetSrv_SetPSState(0), ORVA_ERROR_SUCCESS);
    QCOMPARE(ORVA_DevSrv_SetRFSwitch(0), ORVA_ERROR_SUCCESS);
    const OrvaSim::DeviceModel card = OrvaSim::currentDevice();
    QVERIFY(card.offline);
    QVERIFY(!card.psAttached);
    QCOMPARE(card.rfState, 0);
}

void tst_SdkCalls::listDataIsTheSdksListRecord()
{
    ORVA_ST_MULTI_DEVICE_INFO list;
    // With no cards the whole record is zero, not just its count.
    QCOMPARE(OrvaSim::deviceListData(QList<OrvaSim::DeviceModel>()), QByteArray(int(sizeof list), '\0'));

    OrvaSim::DeviceModel first;
    first.name = QStringLiteral("Orva First");
    first.port = 3;
    first.protocol = 1;
    OrvaSim::DeviceModel second;
    second.name = QString(200, QLatin1Char('n'));
    // Too large for 16 bits, so the port must pass through the record without being narrowed.
    second.port = 70000;
    second.protocol = 2;
    const QByteArray data = OrvaSim::deviceListData({first, second});
    QCOMPARE(data.size(), int(sizeof list));
    // Copied into a real record rather than read through a cast pointer, since the byte array
    // promises nothing about the alignment of the struct.
    std::memcpy(&list, data.constData(), sizeof list);
    QCOMPARE(list.nDevNum, 2);
    QCOMPARE(QString::fromLatin1(list.astDevice[0].szDeviceName), first.name);
    QCOMPARE(list.astDevice[0].nPortNo, 3);
    QCOMPARE(list.astDevice[0].nProtocol, 1);
    // Cut to the record's 127 characters and a NUL.
    QCOMPARE(QString::fromLatin1(list.astDevice[1].szDeviceName), second.name.left(127));
    QCOMPARE(list.astDevice[1].nPortNo, 70000);
    QCOMPARE(list.astDevice[1].nProtocol, 2);
    // The unused entries are zero.
    const char* unused = reinterpret_cast<const char*>(&list.astDevice[2]);
    // Covers the entries from index 2 to the end of the array.
    const size_t unusedSize = sizeof list.astDevice - 2 * sizeof list.astDevice[0];
    QCOMPARE(QByteArray(unused, int(unusedSize)), QByteArray(int(unusedSize), '\0'));

    // More cards than the record holds: the first 64.
    QList<OrvaSim::DeviceModel> many;
    // Makes 65 cards, "Orva 0" to "Orva 64". The last is dropped, so the final entry, at index 63,
    // reads "Orva 63".
    for (int i = 0; i < MAX_DEVICE_COUNT + 1; ++i) {
        OrvaSim::DeviceModel card;
        card.name = QStringLiteral("Orva %1").arg(i);
        many << card;
    }
    std::memcpy(&list, OrvaSim::deviceListData(many).constData(), sizeof list);
    QCOMPARE(list.nDevNum, MAX_DEVICE_COUNT);
    QCOMPARE(QString::fromLatin1(list.astDevice[MAX_DEVICE_COUNT - 1].szDeviceName),
             QStringLiteral("Orva %1").arg(MAX_DEVICE_COUNT - 1));

    // Of the attached cards: what the SDK answers for its list.
    QCOMPARE(OrvaSim::deviceListData(), OrvaSim::deviceListData(QList<OrvaSim::DeviceModel>()));
    OrvaSim::plugDevice(first);
    OrvaSim::plugDevice(second);
    // With 0x55 in place beforehand, bytes that the SDK call failed to write would show up in the
    // comparison of the full record below.
    std::memset(&list, 0x55, sizeof list);
    QCOMPARE(ORVA_DevSrv_GetAvailableDeviceList(&list), ORVA_ERROR_SUCCESS);
    QCOMPARE(OrvaSim::deviceListData(), QByteArray(reinterpret_cast<const char*>(&list), sizeof list));
    QCOMPARE(OrvaSim::deviceListData(), data);
}

namespace {

// Thousands of refused codes, each traced otherwise. A filter, not a rule:
// rules from the environment (QT_LOGGING_RULES) would win over
// setFilterRules.
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

void quietStandIn(QLoggingCategory* category)
{
    // installFilter runs the new filter over the existing categories before it returns, when this
    // pointer has not been assigned yet, so the null check is needed.
    if (g_previousFilter)
        g_previousFilter(category);
    // Comes after the previous filter so that its decision stands. Only debug output of this one
    // category is switched off; its warnings still appear.
    if (qstrcmp(category->categoryName(), "devicemgr.sdk") == 0)
        category->setEnabled(QtDebugMsg, false);
}

} // namespace

void tst_SdkCalls::updateDeviceLosesNoCallMadeMeanwhile()
{
    g_previousFilter = QLoggingCategory::installFilter(quietStandIn);
    // Restores the filter on every way out, including the early return of a failed QCOMPARE.
    const auto restoreFilter = qScopeGuard([] { QLoggingCategory::installFilter(g_previousFilter); });

    // Another thread gives a wrong unlock code a fixed number of times, each
    // costing an attempt, all while the test changes the port of the same
    // card: it starts after the first change and the changes go on until it
    // is done, however the threads are scheduled.
    constexpr int kWrongCodes = 2000;
    OrvaSim::DeviceModel card;
    card.cardLocked = true;
    // Five more than will be used, so the card does not run out of attempts and the count can be
    // checked exactly: 2005 - 2000 leaves 5.
    card.cardLockAttempts = kWrongCodes + 5;
    OrvaSim::plugDevice(card);

    std::atomic<bool> changing{false};
    std::atomic<bool> done{false};
    std::atomic<int> refused{0};
    // From here to the join nothing may leave the function: destroying a std::thread that has not
    // been joined ends the program. The checks therefore wait until after the join.
    std::thread caller([&] {
        while (!changing)
            std::this_thread::yield();
        unsigned char remaining = 0;
        for (int i = 0; i < kWrongCodes; ++i) {
            if (ORVA_DevSrv_VerifyCardLock("00000000", &remaining) == ORVA_ERROR_FAILED)
                ++refused;
        }
        // Set only after the last code was tried, because the main thread takes it as leave to
        // stop changing the card.
        done = true;
    });

    int changes = 0;
    const auto change = [&changes] {
        ++changes;
        // The edit is made through a callback on the model itself. If it worked on a copy taken
        // earlier and wrote that back, it would undo attempts counted in the meantime, which the
        // last check would catch.
        OrvaSim::updateDevice([](OrvaSim::DeviceModel& model) {
            ++model.port;
            // A change that takes a moment, as a person's edit in the demo
            // might; SDK calls made meanwhile must survive it.
            QElapsedTimer busy;
            busy.start();
            // Spins for 20 microseconds to widen the window in which the other thread's calls meet
            // a change under way.
            while (busy.nsecsElapsed() < 20000) {
            }
        });
        // Gives the calling thread a chance to run between two changes.
        std::this_thread::yield();
    };
    change();
    changing = true;
    // Goes on until the other thread has finished and at least 300 changes were made, so a fast
    // caller cannot reduce the test to a handful of changes.
    while (!done || changes < 300)
        change();
    caller.join();

    QCOMPARE(refused.load(), kWrongCodes);
    const OrvaSim::DeviceModel after = OrvaSim::currentDevice();
    // No change was lost either: card is the local copy from before plugDevice, so its port plus
    // the number of changes is what the model must hold.
    QCOMPARE(after.port, card.port + changes);
    QCOMPARE(after.cardLockAttempts, card.cardLockAttempts - kWrongCodes);
}

QTEST_GUILESS_MAIN(tst_SdkCalls)
#include "tst_SdkCalls.moc"

// The SDK's ModemManager backend against the real daemon, through the ORVA_
// functions as the plugin calls them: a modem's start-up events in the data
// card's order, PIN, PUK, protection and change with ModemManager's retry
// counts (and a modem that gives none), codes refused before they cost an
// attempt, the model name in the list and as the current device's, the
// network lock, IMSI and GIDs, the radio, and the daemon going away and
// coming back.
#include "ModemManagerHarness.h"

#include "OrvaSdk.h"
#include "SdkControl.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>
#include <QtTest/QtTest>

#include <cstring>
#include <mutex>

namespace {

// Holds one event as an SDK callback delivered it. The callbacks registered in initTestCase()
// append to g_events under g_mutex, and the tests compare the whole list of codes, in order, with
// the one they expect. The backend lives as long as the process, so each test must begin and end
// with no modem: init() empties the list and starts a daemon, startModem() adds a responder and
// waits for its events, and cleanup() stops the daemon and waits until the SDK lists nothing.
struct Record
{
    // Which registration delivered it, the number given to record<>; -1 in the answer of last()
    // when there is no such event.
    int channel;
    int code;
    QByteArray data;
};

std::mutex g_mutex;
QList<Record> g_events;

// The callback gets no context argument, so each registration has its own instance of the
// template, and the number tells them apart.
template <int Channel> int record(int code, void* data)
{
    QByteArray bytes;
    // The size copied depends on the event: one word for the SIM state, two for the radio, and the
    // device list for every other event with data. An event with a smaller payload needs a branch
    // of its own, or the copy would read past it.
    if (data && code == ORVA_EVENT_DEV_SIM_STATE_CHANGE)
        bytes = QByteArray(static_cast<const char*>(data), 4);
    else if (data && code == ORVA_EVENT_DEV_RF_SWITCH)
        bytes = QByteArray(static_cast<const char*>(data), 8);
    else if (data)
        bytes = QByteArray(static_cast<const char*>(data), sizeof(ORVA_ST_MULTI_DEVICE_INFO));
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.append({Channel, code, bytes});
    return 1;
}

QList<int> codes()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    QList<int> list;
    for (const Record& r : g_events)
        list << r.code;
    return list;
}

// Searches from the end, so the newest event with the code is found. The data is empty when there
// is none, so a caller that copies a structure out of it must know that the event came.
Record last(int code)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (int i = g_events.size() - 1; i >= 0; --i) {
        if (g_events.at(i).code == code)
            return g_events.at(i);
    }
    return {-1, 0, QByteArray()};
}

void clearEvents()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.clear();
}

// Reads the payload as 32-bit words in the machine's own byte order, copied because the bytes need
// not be aligned. Eight bytes give two words, and a rest shorter than four is left out.
QList<quint32> words(const QByteArray& data)
{
    QList<quint32> list;
    for (int i = 0; i + 4 <= data.size(); i += 4) {
        quint32 value;
        memcpy(&value, data.constData() + i, 4);
        list << value;
    }
    return list;
}

int deviceCount()
{
    ORVA_ST_MULTI_DEVICE_INFO list;
    // A failed call gives -1, so that waiting for zero devices is not satisfied by an error.
    return ORVA_DevSrv_GetAvailableDeviceList(&list) == 0 ? list.nDevNum : -1;
}

struct PinStatus
{
    int result;
    int status;
    int satisfied;
    int remaining;
};

PinStatus pinStatus()
{
    int32_t status = -1;
    // A filler unlike the values the tests expect, so an output the call did not write shows up in
    // the comparison.
    unsigned char satisfied = 0xEE;
    unsigned char reserved = 0;
    unsigned char remaining = 0xEE;
    const int result = ORVA_DevSrv_GetPinStatus(0, &status, &satisfied, &reserved, &remaining);
    return {result, status, satisfied, remaining};
}

// The longest wait for the daemon to probe a modem and for the events that follow; the loops end
// earlier once the events are there.
constexpr int kProbeMs = 30000;
// The start-up stops at the PIN question. kCodeAccepted is the rest, which comes after the code,
// and the two joined are the whole list, since codes() keeps everything from the start.
const QList<int> kStartWithPin = {ORVA_EVENT_DEV_DETECTED, ORVA_EVENT_DEV_LIST_UPDATE, ORVA_EVENT_DEV_ACTIVE,
                                  ORVA_EVENT_DEV_INIT_START, ORVA_EVENT_DEV_DEVICE_CHECK_PIN};
const QList<int> kCodeAccepted = {ORVA_EVENT_DEV_SIM_STATE_CHANGE, ORVA_EVENT_DEV_INIT_SUCCESS,
                                  ORVA_EVENT_DEV_DEVICE_INIT_FINISH};

} // namespace

// One private bus and one registration of the callbacks serve the whole run, while Qt Test calls
// init() and cleanup() around each test, and around each row of those with a _data table.
class tst_ModemManagerBackend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void pinLockedModemStartsAsACardAskingForItsPin();
    void wrongPinCostsAnAttemptAndTheRightOneEndsTheStartup();
    void modemThatCountsNoAttemptsAsksForItsPinWithAnUnknownCount();
    void modelNameIsTheSameInTheListAndAsTheCurrentDevice_data();
    void modelNameIsTheSameInTheListAndAsTheCurrentDevice();
    void lastWrongPinAsksForThePukWhichSetsANewPin();
    void protectionSwitchesAndChangeUseThePin();
    void pinVerifiedOnASimThatAsksForNothingKeepsItsProtection_data();
    void pinVerifiedOnASimThatAsksForNothingKeepsItsProtection();
    void malformedCodesAreRefusedWithoutCost_data();
    void malformedCodesAreRefusedWithoutCost();
    void networkLockedModemReportsTheLockItCannotLift_data();
    void networkLockedModemReportsTheLockItCannotLift();
    void imsiAndGidsComeFromTheSim();
    void radioSwitchesEnableAndDisableTheModem();
    void daemonGoingAwayIsRemovalAndItsReturnBringsTheModemBack();
    void secondModemIsListedAndTheSwitchStartsIt();
    void packetServiceAndOfflineGoToTheModem();
    void hungDaemonLeavesQueriesInstantAndBoundsAnAction();
    void cdmaActivationIsNotSupportedOnA3gppModem();

private:
    bool startModem(const QStringList& options, const QList<int>& expected);
    int daemonPinRetries();

    ModemManagerHarness m_harness;
    QTemporaryDir m_userData;
    // Counts on over all tests, so every responder gets a name of its own and no socket is used
    // twice.
    int m_modems = 0;
};

void tst_ModemManagerBackend::initTestCase()
{
    const QString missing = ModemManagerHarness::missingTools();
    // A skip in initTestCase() skips every test of the class.
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("ModemManager tests skipped: ") + missing));
    QString error;
    QVERIFY2(m_harness.startBus(&error), qPrintable(error));
    // Before the first SDK call, which reads them: also when run by hand.
    qputenv("ORVA_SDK_BACKEND", "modemmanager");
    qputenv("ORVA_MM_BUS", m_harness.busAddress().toUtf8());
    qputenv("ORVA_SDK_USER_DATA_DIR", m_userData.path().toUtf8());
    QCOMPARE(ORVA_DevSrv_RegisterDevInitEventCallback(record<0>), 0);
    QCOMPARE(ORVA_DevSrv_RegisterDevMgrCallback(record<1>), 0);
    QCOMPARE(ORVA_DevSrv_RegisterMultiDeviceEventCallback(record<2>), 0);
}

void tst_ModemManagerBackend::init()
{
    // Emptied before the daemon starts, so that nothing the new one causes is lost.
    clearEvents();
    QString error;
    QVERIFY2(m_harness.startDaemon(&error), qPrintable(error));
}

void tst_ModemManagerBackend::cleanup()
{
    ORVA_EN_DEVICE_STATUS status = DEVICE_STATUS_NONE;
    QCOMPARE(ORVA_DevSrv_GetDevStatus(&status), 0);
    // Asked before the daemon stops, because afterwards the status is NONE in either case. Only a
    // test that had a current modem gets the removal event awaited at the end.
    const bool hadModem = status != DEVICE_STATUS_NONE;
    m_harness.stopDaemon();
    // The SDK learns of the daemon's end from the bus, some time after the process is gone, so
    // this waits instead of asking once.
    QTRY_COMPARE_WITH_TIMEOUT(deviceCount(), 0, 10000);
    QCOMPARE(ORVA_DevSrv_GetDevStatus(&status), 0);
    QCOMPARE(status, DEVICE_STATUS_NONE);
    // The removal's last event delivered, so that none reaches the next test.
    if (hadModem)
        QTRY_VERIFY_WITH_TIMEOUT(codes().contains(ORVA_EVENT_DEV_DEVICE_INVALID), 10000);
}

void tst_ModemManagerBackend::cleanupTestCase()
{
    // The callbacks go first, so nothing is recorded while the bus is taken down.
    ORVA_DevSrv_UnRegisterDevInitEventCallback(record<0>);
    ORVA_DevSrv_UnRegisterDevMgrCallback(record<1>);
    ORVA_DevSrv_UnRegisterMultiDeviceEventCallback(record<2>);
    m_harness.stop();
}

// A modem on a new responder, once its start-up sent `expected`.
bool tst_ModemManagerBackend::startModem(const QStringList& options, const QList<int>& expected)
{
    QString error;
    if (!m_harness.addModem(QStringLiteral("modem%1").arg(m_modems++), options, &error)) {
        qWarning() << error;
        return false;
    }
    QDeadlineTimer deadline(kProbeMs);
    // Compares the whole list, so a surplus event or another order runs into the time limit. A
    // test that already has events must clear them before it calls this. qWait() keeps the event
    // loop running meanwhile, and the loop ends at the first match, so a later event is not
    // noticed here.
    while (codes() != expected && !deadline.hasExpired())
        QTest::qWait(20);
    // The codes and the daemon's log go into the output, since the caller's QVERIFY would only say
    // false.
    if (codes() != expected)
        qWarning() << "events" << codes() << "expected" << expected << m_harness.daemonLog();
    return codes() == expected;
}

void tst_ModemManagerBackend::pinLockedModemStartsAsACardAskingForItsPin()
{
    QVERIFY(startModem({}, kStartWithPin));
    ORVA_EN_DEVICE_STATUS status = DEVICE_STATUS_NONE;
    QCOMPARE(ORVA_DevSrv_GetDevStatus(&status), 0);
    // The modem is current but not yet usable: it stays in this state until the PIN is accepted.
    QCOMPARE(status, DEVICE_STATUS_INITIALIZING);
    const PinStatus pin = pinStatus();
    QCOMPARE(pin.result, 0);
    QCOMPARE(pin.status, PIN_STATUS_PIN_ENABLED);
    QCOMPARE(pin.satisfied, 0);
    // The count comes from the modem, whose responder begins with three attempts and tells them
    // over AT+CSIM.
    QCOMPARE(pin.remaining, 3);
    char name[ORVA_DEVICE_NAME_BUFFER];
    QCOMPARE(ORVA_DevSrv_GetDeviceName(name), 0);
    QCOMPARE(QByteArray(name), QByteArray("Responder 3G"));
    ORVA_ST_MULTI_DEVICE_INFO list;
    // The event carries the list itself, which must agree with what the queries answer.
    memcpy(&list, last(ORVA_EVENT_DEV_DETECTED).data.constData(), sizeof list);
    QCOMPARE(list.nDevNum, 1);
    QCOMPARE(QByteArray(list.astDevice[0].szDeviceName), QByteArray("Responder 3G"));
    int32_t port = -1;
    QCOMPARE(ORVA_DevSrv_GetDevicePort(&port), 0);
    QCOMPARE(port, list.astDevice[0].nPortNo);
    int32_t sim = -1;
    QCOMPARE(ORVA_DevSrv_GetSimStatus(&sim), 0);
    // A SIM that waits for its PIN is still reported as valid.
    QCOMPARE(sim, SIM_STATE_VALID);
    ORVA_EN_PRODUCT_TYPE type = PRODUCT_TYPE_UNKNOWN;
    QCOMPARE(ORVA_DevSrv_GetProductType(&type), 0);
    QCOMPARE(type, PRODUCT_TYPE_WCDMA);
}

void tst_ModemManagerBackend::wrongPinCostsAnAttemptAndTheRightOneEndsTheStartup()
{
    QVERIFY(startModem({}, kStartWithPin));
    unsigned char remaining = 0xEE;
    // A well-formed but wrong PIN reaches the SIM and takes the count from 3 to 2. The call fails
    // and still fills in what is left.
    QCOMPARE(ORVA_DevSrv_VerifyPin(0, "9999", &remaining), ORVA_ERROR_FAILED);
    QCOMPARE(remaining, 2);
    QCOMPARE(pinStatus().remaining, 2);

    QCOMPARE(ORVA_DevSrv_VerifyPin(0, "1234", &remaining), 0);
    // An accepted PIN restores the full count.
    QCOMPARE(remaining, 3);
    // Compared with the complete list, so this also shows that the wrong PIN before it sent no
    // event.
    QTRY_COMPARE_WITH_TIMEOUT(codes(), kStartWithPin + kCodeAccepted, kProbeMs);
    QCOMPARE(words(last(ORVA_EVENT_DEV_SIM_STATE_CHANGE).data), QList<quint32>{SIM_STATE_VALID});
    ORVA_EN_DEVICE_STATUS status = DEVICE_STATUS_NONE;
    QCOMPARE(ORVA_DevSrv_GetDevStatus(&status), 0);
    QCOMPARE(status, DEVICE_STATUS_AVAILABLE);
    const PinStatus pin = pinStatus();
    // The status says that the protection is on, not that a PIN is due. What changes after the PIN
    // is `satisfied`.
    QCOMPARE(pin.status, PIN_STATUS_PIN_ENABLED);
    QCOMPARE(pin.satisfied, 1);
}

// Many AT modems refuse AT+CSIM: the daemon gives no UnlockRetries at all.
// The lock is reported with the SDK's unknown count (255) so that the PIN is
// still asked for, and each answer says "unknown" too.
void tst_ModemManagerBackend::modemThatCountsNoAttemptsAsksForItsPinWithAnUnknownCount()
{
    // The option makes the responder refuse AT+CSIM while it goes on counting inside.
    QVERIFY(startModem({QStringLiteral("--no-attempt-counts")}, kStartWithPin));
    PinStatus pin = pinStatus();
    QCOMPARE(pin.result, 0);
    QCOMPARE(pin.status, PIN_STATUS_PIN_ENABLED);
    QCOMPARE(pin.satisfied, 0);
    QCOMPARE(pin.remaining, 255);

    unsigned char remaining = 0xEE;
    QCOMPARE(ORVA_DevSrv_VerifyPin(0, "9999", &remaining), ORVA_ERROR_FAILED);
    // The SIM has gone from 3 to 2 here, but the modem tells nobody, so the answer stays at
    // unknown.
    QCOMPARE(remaining, 255);
    QCOMPARE(ORVA_DevSrv_VerifyPin(0, "1234", &remaining), 0);
    QTRY_COMPARE_WITH_TIMEOUT(codes(), kStartWithPin + kCodeAccepted, kProbeMs);
    pin = pinStatus();
    QCOMPARE(pin.result, 0);
    QCOMPARE(pin.status, PIN_STATUS_PIN_ENABLED);
    QCOMPARE(pin.satisfied, 1);
    QCOMPARE(pin.remaining, 255);
}

void tst_ModemManagerBackend::modelNameIsTheSameInTheListAndAsTheCurrentDevice_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("name");
    // GetDeviceName's buffer holds 24 bytes: the list gives the same name.
    QTest::newRow("short") << QStringLiteral("Responder 3G") << QByteArray("Responder 3G");
    // Exactly 24 bytes pass whole; the row after it shows the cut behind the 24th, the "P".
    QTest::newRow("24 bytes") << QStringLiteral("Responder LTE-A Cat 6 X1")
                              << QByteArray("Responder LTE-A Cat 6 X1");
    QTest::newRow("longer") << QStringLiteral("Responder LTE-Advanced Pro 2000")
                            << QByteArray("Responder LTE-Advanced P");
    // Eight characters, but ten bytes in UTF-8: the limit counts bytes, and this name stays below
    // it.
    QTest::newRow("umlauts") << QStringLiteral("Gerät Ü1") << QStringLiteral("Gerät Ü1").toUtf8();
    // Byte 24 is the first half of the "ä": the whole character goes.
    QTest::newRow("cut inside a character")
        << QStringLiteral("Responder Modem 4Gs Gerät") << QStringLiteral("Responder Modem 4Gs Ger").toUtf8();
    // Three bytes a character: 7 of them after the "X" leave 22 bytes.
    QTest::newRow("chinese") << QStringLiteral("X移动宽带调制解调器")
                             << QStringLiteral("X移动宽带调制解").toUtf8();
}

void tst_ModemManagerBackend::modelNameIsTheSameInTheListAndAsTheCurrentDevice()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, name);
    QVERIFY(startModem({QStringLiteral("--model"), model}, kStartWithPin));
    char current[ORVA_DEVICE_NAME_BUFFER];
    // Filled beforehand, so that a missing terminating zero would show as extra letters in the
    // comparison.
    memset(current, 'x', sizeof current);
    QCOMPARE(ORVA_DevSrv_GetDeviceName(current), 0);
    QCOMPARE(QByteArray(current), name);
    ORVA_ST_MULTI_DEVICE_INFO list;
    QCOMPARE(ORVA_DevSrv_GetAvailableDeviceList(&list), 0);
    QCOMPARE(list.nDevNum, 1);
    QCOMPARE(QByteArray(list.astDevice[0].szDeviceName), name);
    // The name must be the same in the event's copy of the list, not only in the one asked for.
    memcpy(&list, last(ORVA_EVENT_DEV_DETECTED).data.constData(), sizeof list);
    QCOMPARE(QByteArray(list.astDevice[0].szDeviceName), name);
    // The listed name chooses the modem.
    QCOMPARE(ORVA_DevSrv_ManualChangeDevice(list.astDevice[0].szDeviceName, "", list.astDevice[0].nPortNo),
             0);
}

void tst_ModemManagerBackend::lastWrongPinAsksForThePukWhichSetsANewPin()
{
    // With one attempt left, a single wrong PIN brings the SIM to the PUK.
    QVERIFY(startModem({QStringLiteral("--pin-attempts"), QStringLiteral("1")}, kStartWithPin));
    QCOMPARE(pinStatus().remaining, 1);
    unsigned char remaining = 0xEE;
    QCOMPARE(ORVA_DevSrv_VerifyPin(0, "9999", &remaining), ORVA_ERROR_FAILED);
    QCOMPARE(remaining, 0);
    PinStatus pin = pinStatus();
    QCOMPARE(pin.status, PIN_STATUS_PUK_REQUIRED);
    // From here on `remaining` counts the attempts for the PUK, no longer those for the PIN, so it
    // goes from 0 to 10 without any code being accepted.
    QCOMPARE(pin.remaining, 10);

    // A wrong PUK costs one of the ten and leaves the PIN blocked.
    QCOMPARE(ORVA_DevSrv_UnblockPin(0, "11111111", "4321", &remaining), ORVA_ERROR_FAILED);
    QCOMPARE(remaining, 9);
    QCOMPARE(ORVA_DevSrv_UnblockPin(0, "12345678", "4321", &remaining), 0);
    // The right PUK ends the start-up with the same events as a right PIN.
    QTRY_COMPARE_WITH_TIMEOUT(codes(), kStartWithPin + kCodeAccepted, kProbeMs);
    pin = pinStatus();
    QCOMPARE(pin.status, PIN_STATUS_PIN_ENABLED);
    QCOMPARE(pin.remaining, 3);
    // The new PIN is the PIN now.
    QCOMPARE(ORVA_DevSrv_ChangePin(0, "1234", "5555"), ORVA_ERROR_FAILED);
    // The refused change just before cost the SIM an attempt, so this also shows that a wrong old
    // PIN does not block the right one.
    QCOMPARE(ORVA_DevSrv_ChangePin(0, "4321", "5555"), 0);
}

void tst_ModemManagerBackend::protectionSwitchesAndChangeUseThePin()
{
    // With no PIN to ask for, the start-up runs through to its end without a pause.
    const QList<int> started = {
        ORVA_EVENT_DEV_DETECTED,          ORVA_EVENT_DEV_LIST_UPDATE,   ORVA_EVENT_DEV_ACTIVE,
        ORVA_EVENT_DEV_INIT_START,        ORVA_EVENT_DEV_DEVICE_NO_PIN, ORVA_EVENT_DEV_INIT_SUCCESS,
        ORVA_EVENT_DEV_DEVICE_INIT_FINISH};
    QVERIFY(startModem({QStringLiteral("--pin-disabled")}, started));
    PinStatus pin = pinStatus();
    QCOMPARE(pin.status, PIN_STATUS_READY);
    QCOMPARE(pin.remaining, 3);

    // Switching the protection needs the PIN, and a wrong one costs an attempt as in a
    // verification.
    QCOMPARE(ORVA_DevSrv_EnablePin(0, "0000"), ORVA_ERROR_FAILED);
    QCOMPARE(pinStatus().remaining, 2);
    QCOMPARE(ORVA_DevSrv_EnablePin(0, "1234"), 0);
    pin = pinStatus();
    QCOMPARE(pin.status, PIN_STATUS_PIN_ENABLED);
    // The PIN was given with the switch itself, so it counts as satisfied at once and is not asked
    // for.
    QCOMPARE(pin.satisfied, 1);
    QCOMPARE(pin.remaining, 3);

    QCOMPARE(ORVA_DevSrv_ChangePin(0, "1234", "8642"), 0);
    // The PIN from before the change must fail now. It takes the count to 2, and the right one in
    // the next call brings it back to 3.
    QCOMPARE(ORVA_DevSrv_DisablePin(0, "1234"), ORVA_ERROR_FAILED);
    QCOMPARE(ORVA_DevSrv_DisablePin(0, "8642"), 0);
    pin = pinStatus();
    QCOMPARE(pin.status, PIN_STATUS_READY);
    QCOMPARE(pin.remaining, 3);
    // The list is still that of the start-up: none of these switches and changes has added an
    // event.
    QCOMPARE(codes(), started);
}

void tst_ModemManagerBackend::pinVerifiedOnASimThatAsksForNothingKeepsItsProtection_data()
{
    QTest::addColumn<bool>("protection");
    QTest::newRow("protection off") << false;
    QTest::newRow("protection on, PIN given") << true;
}

// The menu's verify on a SIM that asks for no PIN: the PIN is checked, a
// wrong one costs an attempt, and the protection stays as it was.
void tst_ModemManagerBackend::pinVerifiedOnASimThatAsksForNothingKeepsItsProtection()
{
    QFETCH(bool, protection);
    if (protection) {
        // This row comes to the same point by another way: the protection is on, but the PIN has
        // been given, so the SIM asks for nothing either.
        QVERIFY(startModem({}, kStartWithPin));
        unsigned char left = 0;
        QCOMPARE(ORVA_DevSrv_VerifyPin(0, "1234", &left), 0);
        QTRY_COMPARE_WITH_TIMEOUT(codes(), kStartWithPin + kCodeAccepted, kProbeMs);
    } else {
        QVERIFY(startModem({QStringLiteral("--pin-disabled")},
                           {ORVA_EVENT_DEV_DETECTED, ORVA_EVENT_DEV_LIST_UPDATE, ORVA_EVENT_DEV_ACTIVE,
                            ORVA_EVENT_DEV_INIT_START, ORVA_EVENT_DEV_DEVICE_NO_PIN,
                            ORVA_EVENT_DEV_INIT_SUCCESS, ORVA_EVENT_DEV_DEVICE_INIT_FINISH}));
    }
    const int expected = protection ? PIN_STATUS_PIN_ENABLED : PIN_STATUS_READY;
    QCOMPARE(pinStatus().status, expected);

    unsigned char remaining = 0xEE;
    // The responder answers AT+CPIN= with "not allowed", at no cost, once nothing is asked. A
    // count of 2 therefore shows that the PIN really was presented by another command.
    QCOMPARE(ORVA_DevSrv_VerifyPin(0, "0000", &remaining), ORVA_ERROR_FAILED);
    QCOMPARE(remaining, 2);
    QCOMPARE(ORVA_DevSrv_VerifyPin(0, "1234", &remaining), 0);
    QCOMPARE(remaining, 3);
    const PinStatus pin = pinStatus();
    // Both rows end with the status they began with, whatever command was used to check the PIN.
    QCOMPARE(pin.status, expected);
    QCOMPARE(pin.remaining, 3);
}

void tst_ModemManagerBackend::malformedCodesAreRefusedWithoutCost_data()
{
    QTest::addColumn<QByteArray>("code");
    // A column of its own, because constData() of a null QByteArray still points to an empty
    // string and would repeat the row before it.
    QTest::addColumn<bool>("nullCode");
    // The two lengths lie just outside the four to eight digits a PIN may have.
    QTest::newRow("three digits") << QByteArray("123") << false;
    QTest::newRow("nine digits") << QByteArray("123456789") << false;
    QTest::newRow("letters") << QByteArray("12a4") << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("null") << QByteArray() << true;
}

void tst_ModemManagerBackend::malformedCodesAreRefusedWithoutCost()
{
    QFETCH(QByteArray, code);
    QFETCH(bool, nullCode);
    QVERIFY(startModem({}, kStartWithPin));
    const char* text = nullCode ? nullptr : code.constData();
    unsigned char remaining = 0xEE;
    // A malformed code gives BAD_PARAM where a wrong one gives FAILED, so a caller can tell that
    // no attempt was made.
    QCOMPARE(ORVA_DevSrv_VerifyPin(0, text, &remaining), ORVA_ERROR_BAD_PARAM);
    // The count is left untouched as well: the filler is still there.
    QCOMPARE(remaining, 0xEE);
    QCOMPARE(ORVA_DevSrv_EnablePin(0, text), ORVA_ERROR_BAD_PARAM);
    QCOMPARE(ORVA_DevSrv_ChangePin(0, text, "1234"), ORVA_ERROR_BAD_PARAM);
    // The PUK is right here and only the new PIN is malformed, so the refusal must come before the
    // PUK is used.
    QCOMPARE(ORVA_DevSrv_UnblockPin(0, "12345678", text, &remaining), ORVA_ERROR_BAD_PARAM);
    // The code is good this time; it is the first argument that is refused.
    QCOMPARE(ORVA_DevSrv_VerifyPin(1, "1234", &remaining), ORVA_ERROR_BAD_PARAM);
    // After all these calls the SIM still has its three attempts.
    QCOMPARE(pinStatus().remaining, 3);
}

void tst_ModemManagerBackend::networkLockedModemReportsTheLockItCannotLift_data()
{
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("remaining");
    // The generic AT plugin counts no unlock attempts: the most a byte holds.
    QTest::newRow("locked") << 5 << CARD_LOCK_STATUS_LOCKED << 255;
    // Here zero is a real statement, which is why an unknown count is given as 255 and not as 0.
    QTest::newRow("dead-locked (its PUK asked)") << 0 << CARD_LOCK_STATUS_DEADLOCK << 0;
}

// The generic AT plugin of ModemManager 1.20 reports the lock but cannot
// lift it (DisableFacilityLock is unsupported there): the attempt fails
// without a count that would read as a dead lock.
void tst_ModemManagerBackend::networkLockedModemReportsTheLockItCannotLift()
{
    QFETCH(int, attempts);
    QFETCH(int, status);
    QFETCH(int, remaining);
    // The lock is reported between the SIM check and the end of the start-up, and does not keep
    // the start-up from finishing.
    const QList<int> started = {ORVA_EVENT_DEV_DETECTED,      ORVA_EVENT_DEV_LIST_UPDATE,
                                ORVA_EVENT_DEV_ACTIVE,        ORVA_EVENT_DEV_INIT_START,
                                ORVA_EVENT_DEV_DEVICE_NO_PIN, ORVA_EVENT_DEV_DEVICE_CARDLOCK,
                                ORVA_EVENT_DEV_INIT_SUCCESS,  ORVA_EVENT_DEV_DEVICE_INIT_FINISH};
    // The PIN protection must be off, since a pending PIN would hide the network lock in the
    // responder's answer to AT+CPIN?.
    QVERIFY(startModem({QStringLiteral("--pin-disabled"), QStringLiteral("--network-lock"),
                        QStringLiteral("87654321"), QStringLiteral("--network-lock-attempts"),
                        QString::number(attempts)},
                       started));
    unsigned char lock = 0;
    unsigned char left = 0xEE;
    unsigned char reserved = 0;
    QCOMPARE(ORVA_DevSrv_GetCardLockStatus(&lock, &left, &reserved), 0);
    QCOMPARE(int(lock), status);
    QCOMPARE(int(left), remaining);

    left = 0xEE;
    // This is the code the responder would accept, and the call fails all the same. The count must
    // then be the one from before, not 0.
    QCOMPARE(ORVA_DevSrv_VerifyCardLock("87654321", &left), ORVA_ERROR_FAILED);
    QCOMPARE(int(left), remaining);
    QCOMPARE(ORVA_DevSrv_GetCardLockStatus(&lock, &left, &reserved), 0);
    QCOMPARE(int(lock), status);
    // The form is checked before anything else: too short gives BAD_PARAM, not the FAILED of an
    // unsuccessful attempt.
    QCOMPARE(ORVA_DevSrv_VerifyCardLock("123", &left), ORVA_ERROR_BAD_PARAM);
}

void tst_ModemManagerBackend::imsiAndGidsComeFromTheSim()
{
    QVERIFY(startModem({QStringLiteral("--imsi"), QStringLiteral("262011234567890"), QStringLiteral("--gid1"),
                        QStringLiteral("a1b2"), QStringLiteral("--gid2"), QStringLiteral("FF")},
                       kStartWithPin));
    unsigned char remaining = 0;
    // The responder refuses to give out the IMSI and the GID files while the PIN is pending, so
    // the values can only be read after this.
    QCOMPARE(ORVA_DevSrv_VerifyPin(0, "1234", &remaining), 0);
    QTRY_COMPARE_WITH_TIMEOUT(codes(), kStartWithPin + kCodeAccepted, kProbeMs);
    char imsi[ORVA_IMSI_BUFFER];
    QCOMPARE(ORVA_DevSrv_GetImsiInfo(imsi), 0);
    QCOMPARE(QByteArray(imsi), QByteArray("262011234567890"));
    ORVA_ST_GID_INFO gid;
    QCOMPARE(ORVA_DevSrv_GetGID(&gid), 0);
    // Given in small letters and returned in capitals.
    QCOMPARE(QByteArray(gid.szGID1), QByteArray("A1B2"));
    // The length counts bytes, not digits: the four digits A1B2 are 2, and FF is 1.
    QCOMPARE(gid.nGID1Len, 2);
    QCOMPARE(QByteArray(gid.szGID2), QByteArray("FF"));
    QCOMPARE(gid.nGID2Len, 1);
}

void tst_ModemManagerBackend::radioSwitchesEnableAndDisableTheModem()
{
    QVERIFY(startModem({QStringLiteral("--pin-disabled")},
                       {ORVA_EVENT_DEV_DETECTED, ORVA_EVENT_DEV_LIST_UPDATE, ORVA_EVENT_DEV_ACTIVE,
                        ORVA_EVENT_DEV_INIT_START, ORVA_EVENT_DEV_DEVICE_NO_PIN, ORVA_EVENT_DEV_INIT_SUCCESS,
                        ORVA_EVENT_DEV_DEVICE_INIT_FINISH}));
    ORVA_ST_RF_SWITCH_INFO rf;
    QCOMPARE(ORVA_DevSrv_GetRFSwitch(&rf), 0);
    QCOMPARE(rf.nRFState, 0); // ModemManager leaves a modem disabled until asked
    QCOMPARE(rf.nSoftwareSwitch, 1);
    // From here the list holds only what the switches below cause.
    clearEvents();

    QCOMPARE(ORVA_DevSrv_SetRFSwitch(1), 0);
    QCOMPARE(ORVA_DevSrv_GetRFSwitch(&rf), 0);
    QCOMPARE(rf.nRFState, 1);
    QTRY_COMPARE(codes(), QList<int>{ORVA_EVENT_DEV_RF_SWITCH});
    // The first word follows the radio's state. The second stays 1 in both directions, as
    // nSoftwareSwitch did above.
    QCOMPARE(words(last(ORVA_EVENT_DEV_RF_SWITCH).data), (QList<quint32>{1, 1}));

    QCOMPARE(ORVA_DevSrv_SetRFSwitch(0), 0);
    QCOMPARE(ORVA_DevSrv_GetRFSwitch(&rf), 0);
    QCOMPARE(rf.nRFState, 0);
    // The list was not cleared in between, so the event of switching on is still the first of the
    // two.
    QTRY_COMPARE(codes(), (QList<int>{ORVA_EVENT_DEV_RF_SWITCH, ORVA_EVENT_DEV_RF_SWITCH}));
    QCOMPARE(words(last(ORVA_EVENT_DEV_RF_SWITCH).data), (QList<quint32>{0, 1}));
}

void tst_ModemManagerBackend::daemonGoingAwayIsRemovalAndItsReturnBringsTheModemBack()
{
    QVERIFY(startModem({}, kStartWithPin));
    clearEvents();
    m_harness.stopDaemon();
    // The list is updated before the modem is declared invalid, and a host may rely on that order.
    QTRY_COMPARE_WITH_TIMEOUT(codes(),
                              (QList<int>{ORVA_EVENT_DEV_LIST_UPDATE, ORVA_EVENT_DEV_DEVICE_INVALID}), 10000);
    ORVA_ST_MULTI_DEVICE_INFO list;
    memcpy(&list, last(ORVA_EVENT_DEV_LIST_UPDATE).data.constData(), sizeof list);
    QCOMPARE(list.nDevNum, 0);
    ORVA_EN_DEVICE_STATUS status = DEVICE_STATUS_AVAILABLE;
    QCOMPARE(ORVA_DevSrv_GetDevStatus(&status), 0);
    QCOMPARE(status, DEVICE_STATUS_NONE);
    unsigned char remaining = 0;
    // The code is well formed, so without a modem this is a failure and not a bad parameter.
    QCOMPARE(ORVA_DevSrv_VerifyPin(0, "1234", &remaining), ORVA_ERROR_FAILED);

    // startModem() compares the whole list, so the removal's events must go first.
    clearEvents();
    QString error;
    QVERIFY2(m_harness.startDaemon(&error), qPrintable(error));
    // stopDaemon() ended the old responder too, so this is a new one on a new name. The SDK meets
    // the new daemon without a new registration.
    QVERIFY(startModem({}, kStartWithPin));
}

void tst_ModemManagerBackend::secondModemIsListedAndTheSwitchStartsIt()
{
    const QList<int> plain = {
        ORVA_EVENT_DEV_DETECTED,          ORVA_EVENT_DEV_LIST_UPDATE,   ORVA_EVENT_DEV_ACTIVE,
        ORVA_EVENT_DEV_INIT_START,        ORVA_EVENT_DEV_DEVICE_NO_PIN, ORVA_EVENT_DEV_INIT_SUCCESS,
        ORVA_EVENT_DEV_DEVICE_INIT_FINISH};
    QVERIFY(startModem({QStringLiteral("--pin-disabled")}, plain));
    int32_t firstPort = -1;
    QCOMPARE(ORVA_DevSrv_GetDevicePort(&firstPort), 0);

    // Only listed: the first modem stays the current one.
    clearEvents();
    // This modem waits for its PIN, yet no PIN question is sent: that belongs to the start-up,
    // which only the current modem goes through.
    QVERIFY(startModem({}, {ORVA_EVENT_DEV_DETECTED, ORVA_EVENT_DEV_LIST_UPDATE}));
    ORVA_ST_MULTI_DEVICE_INFO list;
    QCOMPARE(ORVA_DevSrv_GetAvailableDeviceList(&list), 0);
    QCOMPARE(list.nDevNum, 2);
    QCOMPARE(list.astDevice[0].nPortNo, firstPort);
    // Both modems have the same model name, so the port is what tells them apart in the switches
    // below.
    const int secondPort = list.astDevice[1].nPortNo;
    QVERIFY(secondPort != firstPort);
    int32_t port = -1;
    QCOMPARE(ORVA_DevSrv_GetDevicePort(&port), 0);
    QCOMPARE(port, firstPort);

    // The name fits but no modem has this port, so a switch needs both to match.
    QCOMPARE(ORVA_DevSrv_ManualChangeDevice("Responder 3G", "", 999), ORVA_ERROR_FAILED);
    QCOMPARE(ORVA_DevSrv_ManualChangeDevice("Responder 3G", "", firstPort), 0);
    // Gives an unwanted event time to arrive. Switching to the modem that is current already
    // succeeds and must send nothing.
    QTest::qWait(200);
    QCOMPARE(codes(), (QList<int>{ORVA_EVENT_DEV_DETECTED, ORVA_EVENT_DEV_LIST_UPDATE}));

    clearEvents();
    // The second argument may be null as well as empty.
    QCOMPARE(ORVA_DevSrv_ManualChangeDevice("Responder 3G", nullptr, secondPort), 0);
    // The start-up of the new modem lies inside the switch: CHANGE_END comes only after its PIN
    // question.
    QTRY_COMPARE_WITH_TIMEOUT(
        codes(),
        (QList<int>{ORVA_EVENT_DEV_CHANGE_BEGIN, ORVA_EVENT_DEV_SWITCH, ORVA_EVENT_DEV_ACTIVE,
                    ORVA_EVENT_DEV_INIT_START, ORVA_EVENT_DEV_DEVICE_CHECK_PIN, ORVA_EVENT_DEV_CHANGE_END}),
        kProbeMs);
    QCOMPARE(ORVA_DevSrv_GetDevicePort(&port), 0);
    QCOMPARE(port, secondPort);
    QCOMPARE(pinStatus().status, PIN_STATUS_PIN_ENABLED);
}

void tst_ModemManagerBackend::packetServiceAndOfflineGoToTheModem()
{
    QVERIFY(startModem({QStringLiteral("--pin-disabled")},
                       {ORVA_EVENT_DEV_DETECTED, ORVA_EVENT_DEV_LIST_UPDATE, ORVA_EVENT_DEV_ACTIVE,
                        ORVA_EVENT_DEV_INIT_START, ORVA_EVENT_DEV_DEVICE_NO_PIN, ORVA_EVENT_DEV_INIT_SUCCESS,
                        ORVA_EVENT_DEV_DEVICE_INIT_FINISH}));
    // Switched on first, so that the 0 read at the end is the work of SetOffline() and not the
    // state a modem starts in.
    QCOMPARE(ORVA_DevSrv_SetRFSwitch(1), 0);
    QCOMPARE(ORVA_NetSrv_SetPSState(0), 0);
    QCOMPARE(ORVA_NetSrv_SetPSState(1), 0);
    QCOMPARE(ORVA_DevSrv_SetOffline(), 0);
    ORVA_ST_RF_SWITCH_INFO rf;
    QCOMPARE(ORVA_DevSrv_GetRFSwitch(&rf), 0);
    QCOMPARE(rf.nRFState, 0);
}

// The host's GUI thread calls the SDK: a daemon that hangs must not hang it.
// What the cache knows answers at once; an action fails after its bounded
// wait. A code the daemon had already received is still taken once it
// resumes: the count shows it.
// The SIM-PIN attempts that the daemon itself reports for its one modem
// (UnlockRetries, lock 2), read straight from the bus; -1 while it does not
// answer or has no such count.
int tst_ModemManagerBackend::daemonPinRetries()
{
    const QString service = QStringLiteral("org.freedesktop.ModemManager1");
    const QString modems = QStringLiteral("/org/freedesktop/ModemManager1/Modem");
    // The daemon numbers its modems itself, so the object's path is found by listing the nodes
    // below this one.
    QDBusMessage introspect = QDBusMessage::createMethodCall(
        service, modems, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    // Bounded to two seconds, so a daemon that does not answer gives -1 and does not block the
    // test.
    const QDBusMessage nodes = m_harness.bus().call(introspect, QDBus::Block, 2000);
    if (nodes.type() != QDBusMessage::ReplyMessage || nodes.arguments().isEmpty())
        return -1;
    // Takes the first node with a number for a name, which is enough while the test has a single
    // modem.
    const QRegularExpressionMatch node = QRegularExpression(QStringLiteral("<node name=\"([0-9]+)\""))
                                             .match(nodes.arguments().first().toString());
    if (!node.hasMatch())
        return -1;
    QDBusMessage get = QDBusMessage::createMethodCall(service, modems + QLatin1Char('/') + node.captured(1),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.ModemManager1.Modem") << QStringLiteral("UnlockRetries");
    const QDBusMessage reply = m_harness.bus().call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return -1;
    const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
    if (!value.canConvert<QDBusArgument>())
        return -1;
    const QDBusArgument argument = value.value<QDBusArgument>();
    // The types are checked before the map is read, because the loop below takes every entry as
    // two unsigned numbers.
    if (argument.currentSignature() != QLatin1String("a{uu}"))
        return -1;
    // Stays -1 when the map has no entry for the PIN, so a missing count is not mistaken for zero
    // attempts.
    int retries = -1;
    argument.beginMap();
    while (!argument.atEnd()) {
        uint lock = 0;
        uint count = 0;
        argument.beginMapEntry();
        argument >> lock >> count;
        argument.endMapEntry();
        if (lock == 2)
            retries = int(count);
    }
    argument.endMap();
    return retries;
}

void tst_ModemManagerBackend::hungDaemonLeavesQueriesInstantAndBoundsAnAction()
{
    QVERIFY(startModem({}, kStartWithPin));
    m_harness.freezeDaemon(true);
    QElapsedTimer clock;
    clock.start();
    // A hundred queries within a second cannot each wait for a stopped daemon, so the answers must
    // come from what the backend already knows.
    for (int i = 0; i < 100; ++i)
        QCOMPARE(pinStatus().remaining, 3);
    ORVA_EN_DEVICE_STATUS status = DEVICE_STATUS_NONE;
    QCOMPARE(ORVA_DevSrv_GetDevStatus(&status), 0);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));

    clock.restart();
    unsigned char remaining = 0xEE;
    QCOMPARE(ORVA_DevSrv_VerifyPin(0, "9999", &remaining), ORVA_ERROR_FAILED);
    const qint64 waited = clock.elapsed();
    // Below the lower bound the call would have given up without waiting for the daemon; the upper
    // bound shows that the wait ends by itself.
    QVERIFY2(waited >= 10000 && waited < 20000, qPrintable(QString::number(waited)));

    // Whether the daemon still takes a code it read before it stopped is
    // its own affair (on a busy machine it sometimes drops it); the backend
    // must come to agree with what the daemon says, whatever that is, and
    // stay so: a second of steady agreement, read straight from the bus.
    m_harness.freezeDaemon(false);
    QElapsedTimer settling;
    settling.start();
    int agreeing = 0;
    int daemonSays = -1;
    int backendSays = -1;
    // Twenty rounds of 50 ms make the second of agreement. A single difference, or a daemon that
    // does not answer, starts the count again, and the whole wait is limited to kProbeMs.
    while (agreeing < 20 && !settling.hasExpired(kProbeMs)) {
        QTest::qWait(50);
        daemonSays = daemonPinRetries();
        backendSays = pinStatus().remaining;
        agreeing = daemonSays >= 0 && daemonSays == backendSays ? agreeing + 1 : 0;
    }
    QVERIFY2(agreeing >= 20,
             qPrintable(QStringLiteral("daemon %1, backend %2").arg(daemonSays).arg(backendSays)));
    // 2 when the daemon took the wrong code after all, 3 when it dropped it. Anything else would
    // mean that the code was counted more than once or the count was lost.
    QVERIFY2(backendSays == 2 || backendSays == 3, qPrintable(QString::number(backendSays)));
    // At least two attempts are left in either case, so the right PIN must still work.
    QCOMPARE(ORVA_DevSrv_VerifyPin(0, "1234", &remaining), 0);
}

// The simulated card plugged beside it would answer these if the calls
// reached it: they must reach the modem, which has no CDMA interface.
void tst_ModemManagerBackend::cdmaActivationIsNotSupportedOnA3gppModem()
{
    OrvaSim::DeviceModel card;
    card.productType = PRODUCT_TYPE_CDMA;
    OrvaSim::plugDevice(card);
    QVERIFY(startModem({QStringLiteral("--pin-disabled")},
                       {ORVA_EVENT_DEV_DETECTED, ORVA_EVENT_DEV_LIST_UPDATE, ORVA_EVENT_DEV_ACTIVE,
                        ORVA_EVENT_DEV_INIT_START, ORVA_EVENT_DEV_DEVICE_NO_PIN, ORVA_EVENT_DEV_INIT_SUCCESS,
                        ORVA_EVENT_DEV_DEVICE_INIT_FINISH}));
    // Fillers again: the failing calls must leave the status and the count as they are, which is
    // compared below.
    int32_t status = -7;
    unsigned char remaining = 0xEE;
    ORVA_ST_ESN_INFO esn;
    ORVA_ST_MANUAL_ACT_INFO manual{};
    QCOMPARE(ORVA_DevSrv_GetOTAActStatus(&status), ORVA_ERROR_FAILED);
    QCOMPARE(ORVA_DevSrv_GetOTKSLStatus(&status, &remaining), ORVA_ERROR_FAILED);
    QCOMPARE(status, -7);
    QCOMPARE(ORVA_DevSrv_VerifyMSL("123456"), ORVA_ERROR_FAILED);
    QCOMPARE(ORVA_DevSrv_VerifyOTKSL("654321", &remaining), ORVA_ERROR_FAILED);
    QCOMPARE(remaining, 0xEE);
    QCOMPARE(ORVA_DevSrv_GetESN(&esn), ORVA_ERROR_FAILED);
    // No data with length 0 passes the argument check and fails at the modem, while no data with
    // length 4 is refused as a bad parameter.
    QCOMPARE(ORVA_DevSrv_UpdatePRL(nullptr, 0), ORVA_ERROR_FAILED);
    QCOMPARE(ORVA_DevSrv_UpdatePRL(nullptr, 4), ORVA_ERROR_BAD_PARAM);
    QCOMPARE(ORVA_DevSrv_ManualCHKOTKSLActive(&manual), ORVA_ERROR_FAILED);
    QCOMPARE(ORVA_DevSrv_AutoCHKOTKSLActive("*22899"), ORVA_ERROR_FAILED);
    // The simulated card counts its calls, so zero shows that the failure above did not come from
    // there.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetOTAActStatus"), 0);
    // Takes the simulated card away again, so that it is not there for whatever runs after this
    // test.
    OrvaSim::reset();
}

// Runs on a QCoreApplication: the tests need an event loop but no display.
QTEST_GUILESS_MAIN(tst_ModemManagerBackend)
#include "tst_ModemManagerBackend.moc"

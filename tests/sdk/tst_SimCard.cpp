// The card rules of the device SDK stand-in: PIN, PUK and network-lock codes
// with their attempt counts, and the promise that no code reaches a trace.
#include "SdkControl.h"

#include "../support/TraceCapture.h"

#include <QtTest/QtTest>

#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Value loaded into output bytes before a call. It is 238, far above the counts in the tables (0
// to 10), so a byte still holding it was not written by the call.
constexpr unsigned char kUntouched = 0xEE;

// Snapshot of the PIN state, held as ints so that -1 can mean "not read". The tables expect no
// negative status or count, so a failed query shows up as a mismatch.
struct PinState
{
    int status = -1;
    int satisfied = -1;
    int remaining = -1;
};

// Asks for the status of code type 0 and copies the answer only when the call succeeds; otherwise
// each field stays at -1. The reserved byte is passed because the call takes it, but it is not
// reported.
PinState pinState()
{
    int32_t status = -1;
    unsigned char satisfied = kUntouched;
    unsigned char reserved = kUntouched;
    unsigned char remaining = kUntouched;
    PinState state;
    if (ORVA_DevSrv_GetPinStatus(0, &status, &satisfied, &reserved, &remaining) == ORVA_ERROR_SUCCESS) {
        state.status = status;
        state.satisfied = satisfied;
        state.remaining = remaining;
    }
    return state;
}

// Guards g_messages, since Qt runs a message handler on whichever thread logs.
std::mutex g_messagesMutex;
QStringList g_messages;

// Stores the message instead of printing it. The category goes in front, so the later search for
// codes covers it too; a null category becomes an empty string.
void captureMessage(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    g_messages << QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + message;
}

} // namespace

// QtTest pairs each slot with the one of the same name plus "_data" and runs it once per row, with
// init() and cleanup() around each row. Renaming one of a pair breaks that link.
class tst_SimCard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pinCodes_data();
    void pinCodes();
    void unblockWithPuk_data();
    void unblockWithPuk();
    void networkUnlock_data();
    void networkUnlock();
    void codesAreReadAtMostNineBytesFar();
    void pinStatusAskedForAnotherCodeTypeIsRefused();
    void noCodeReachesTheTrace();
};

void tst_SimCard::init()
{
    OrvaSim::reset();
}

// Also runs when a QCOMPARE has failed and left the test early, so a device plugged in by one row
// does not carry over to the next.
void tst_SimCard::cleanup()
{
    OrvaSim::reset();
}

// Each row gives the card's starting state, the call and what must hold afterwards. Status is 1
// with protection off, 2 with it on and 3 once the PIN attempts are used up. In state 3 the
// remaining count is that of the PUK, which is why those rows expect 10 and not 0.
void tst_SimCard::pinCodes_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("newPin");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("outByte"); // VerifyPin's remaining byte
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("remaining");

    const QString verify = QStringLiteral("verify");
    const QString enable = QStringLiteral("enable");
    const QString disable = QStringLiteral("disable");
    const QString change = QStringLiteral("change");
    const QByteArray right("1234");
    const QByteArray wrong("9999");
    const QByteArray fresh("5678");
    // The column is declared as int and QtTest insists on the exact type, so the unsigned char
    // constant cannot be streamed in directly.
    const int untouched = kUntouched;

    QTest::newRow("verify right") << verify << true << 3 << right << fresh << 0 << 3 << 2 << 3;
    // A right PIN restores the full count: the card starts with 1 attempt and ends with 3.
    QTest::newRow("verify right resets attempts")
        << verify << true << 1 << right << fresh << 0 << 3 << 2 << 3;
    QTest::newRow("verify wrong") << verify << true << 3 << wrong << fresh << -1 << 2 << 2 << 2;
    QTest::newRow("verify wrong, last attempt")
        << verify << true << 1 << wrong << fresh << -1 << 0 << 3 << 10;
    QTest::newRow("verify right while PUK required")
        << verify << true << 0 << right << fresh << -1 << 0 << 3 << 10;
    // A code of the wrong form gives 1 rather than -1, leaves the output byte alone and costs no
    // attempt: the count stays at 3.
    QTest::newRow("verify 3 digits") << verify << true << 3 << QByteArray("123") << fresh << 1 << untouched
                                     << 2 << 3;
    // Eight digits is still a valid length, so this counts as a real wrong guess and takes the
    // count from 3 to 2.
    QTest::newRow("verify 8 digits, wrong")
        << verify << true << 3 << QByteArray("12345678") << fresh << -1 << 2 << 2 << 2;
    QTest::newRow("verify 9 digits") << verify << true << 3 << QByteArray("123456789") << fresh << 1
                                     << untouched << 2 << 3;
    QTest::newRow("verify letters") << verify << true << 3 << QByteArray("12a4") << fresh << 1 << untouched
                                    << 2 << 3;
    QTest::newRow("verify with protection off") << verify << false << 3 << right << fresh << 0 << 3 << 1 << 3;

    QTest::newRow("enable right") << enable << false << 3 << right << fresh << 0 << untouched << 2 << 3;
    // Enabling with a wrong PIN also spends an attempt, 3 to 2, and protection stays off. Only
    // VerifyPin is handed the output byte, so the rows for the other operations expect it
    // untouched.
    QTest::newRow("enable wrong") << enable << false << 3 << wrong << fresh << -1 << untouched << 1 << 2;
    QTest::newRow("disable right") << disable << true << 2 << right << fresh << 0 << untouched << 1 << 3;
    QTest::newRow("disable wrong, last attempt")
        << disable << true << 1 << wrong << fresh << -1 << untouched << 3 << 10;
    QTest::newRow("disable while PUK required")
        << disable << true << 0 << right << fresh << -1 << untouched << 3 << 10;

    QTest::newRow("change right") << change << true << 3 << right << fresh << 0 << untouched << 2 << 3;
    QTest::newRow("change to 8 digits")
        << change << true << 3 << right << QByteArray("87654321") << 0 << untouched << 2 << 3;
    QTest::newRow("change, wrong old PIN")
        << change << true << 3 << wrong << fresh << -1 << untouched << 2 << 2;
    QTest::newRow("change to 3 digits")
        << change << true << 3 << right << QByteArray("567") << 1 << untouched << 2 << 3;
    QTest::newRow("change to 9 digits")
        << change << true << 3 << right << QByteArray("567890123") << 1 << untouched << 2 << 3;
    // The form of the new PIN is checked before the old PIN is tried: the result is 1 and the
    // count stays at 3, although the old PIN is wrong too.
    QTest::newRow("change, wrong old PIN, bad new")
        << change << true << 3 << wrong << QByteArray("56") << 1 << untouched << 2 << 3;
}

void tst_SimCard::pinCodes()
{
    QFETCH(QString, operation);
    QFETCH(bool, enabled);
    QFETCH(int, attempts);
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, newPin);
    QFETCH(int, result);
    QFETCH(int, outByte);
    QFETCH(int, status);
    QFETCH(int, remaining);

    OrvaSim::DeviceModel card;
    card.pin = QStringLiteral("1234");
    card.pinEnabled = enabled;
    card.pinAttempts = attempts;
    OrvaSim::plugDevice(card);

    unsigned char out = kUntouched;
    int actual = 0;
    // Only the change branch uses newPin; the other rows carry it because a row must fill every
    // column.
    if (operation == QLatin1String("verify"))
        actual = ORVA_DevSrv_VerifyPin(0, code.constData(), &out);
    else if (operation == QLatin1String("enable"))
        actual = ORVA_DevSrv_EnablePin(0, code.constData());
    else if (operation == QLatin1String("disable"))
        actual = ORVA_DevSrv_DisablePin(0, code.constData());
    else
        actual = ORVA_DevSrv_ChangePin(0, code.constData(), newPin.constData());
    QCOMPARE(actual, result);
    QCOMPARE(int(out), outByte);

    // Asks the device again after the operation, so the stored state is checked and not just the
    // return value.
    const PinState after = pinState();
    QCOMPARE(after.status, status);
    QCOMPARE(after.remaining, remaining);
    // The satisfied flag is compared only while protection is on. There it must be 1 after a
    // successful call and 0 after a refused one, malformed codes included.
    if (status == PIN_STATUS_PIN_ENABLED)
        QCOMPARE(after.satisfied, result == 0 ? 1 : 0);

    // Only a successful change may alter the stored PIN; after anything else it must still be
    // 1234.
    const QString expectedPin = operation == QLatin1String("change") && result == 0
                                    ? QString::fromLatin1(newPin)
                                    : QStringLiteral("1234");
    QCOMPARE(OrvaSim::currentDevice().pin, expectedPin);
}

// A PUK has exactly eight digits, while the new PIN may have four to eight. Status 3 means the PUK
// is asked for, and 4 that its attempts are used up as well.
void tst_SimCard::unblockWithPuk_data()
{
    QTest::addColumn<int>("pukAttempts");
    QTest::addColumn<QByteArray>("puk");
    QTest::addColumn<QByteArray>("newPin");
    QTest::addColumn<bool>("needsPrivilege");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("outByte");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("remaining");

    const QByteArray right("12345678");
    const QByteArray wrong("87654321");
    const QByteArray pin("4321");
    const int untouched = kUntouched;

    // On success the output byte reports the PUK count, 10, while the status query is back to
    // counting PIN attempts, 3.
    QTest::newRow("right PUK") << 10 << right << pin << false << 0 << 10 << 2 << 3;
    QTest::newRow("right PUK, last attempt") << 1 << right << pin << false << 0 << 10 << 2 << 3;
    QTest::newRow("right PUK, 8-digit PIN")
        << 10 << right << QByteArray("11223344") << false << 0 << 10 << 2 << 3;
    QTest::newRow("wrong PUK") << 10 << wrong << pin << false << -1 << 9 << 3 << 9;
    QTest::newRow("wrong PUK, last attempt") << 1 << wrong << pin << false << -1 << 0 << 4 << 0;
    QTest::newRow("blocked for good") << 0 << right << pin << false << -1 << 0 << 4 << 0;
    QTest::newRow("PUK 7 digits") << 10 << QByteArray("1234567") << pin << false << 1 << untouched << 3 << 10;
    // The first eight digits are the right PUK, so a reader that cut the code short would wrongly
    // accept it.
    QTest::newRow("PUK 9 digits") << 10 << QByteArray("123456789") << pin << false << 1 << untouched << 3
                                  << 10;
    QTest::newRow("new PIN 3 digits")
        << 10 << right << QByteArray("432") << false << 1 << untouched << 3 << 10;
    QTest::newRow("new PIN 9 digits")
        << 10 << right << QByteArray("432143214") << false << 1 << untouched << 3 << 10;
    // The refusal comes before the PUK is tried, so the right code changes nothing: still status 3
    // with 10 attempts.
    QTest::newRow("needs privilege") << 10 << right << pin << true << 6000 << untouched << 3 << 10;
}

void tst_SimCard::unblockWithPuk()
{
    QFETCH(int, pukAttempts);
    QFETCH(QByteArray, puk);
    QFETCH(QByteArray, newPin);
    QFETCH(bool, needsPrivilege);
    QFETCH(int, result);
    QFETCH(int, outByte);
    QFETCH(int, status);
    QFETCH(int, remaining);

    OrvaSim::DeviceModel card;
    card.pinEnabled = true;
    // No PIN attempts left puts the card in the state that asks for the PUK. The PUK itself is not
    // set here, so the table relies on the model's default.
    card.pinAttempts = 0;
    card.pukAttempts = pukAttempts;
    card.unblockNeedsPrivilege = needsPrivilege;
    OrvaSim::plugDevice(card);

    unsigned char out = kUntouched;
    QCOMPARE(ORVA_DevSrv_UnblockPin(0, puk.constData(), newPin.constData(), &out), result);
    QCOMPARE(int(out), outByte);
    const PinState after = pinState();
    QCOMPARE(after.status, status);
    QCOMPARE(after.remaining, remaining);

    // Success must refill the PUK count even when it started at 1, and the new PIN must then pass
    // verification, which shows it was really stored.
    if (result == 0) {
        QCOMPARE(after.satisfied, 1);
        QCOMPARE(OrvaSim::currentDevice().pukAttempts, 10);
        QCOMPARE(ORVA_DevSrv_VerifyPin(0, newPin.constData(), &out), ORVA_ERROR_SUCCESS);
    } else if (status == PIN_STATUS_BLOCKED) {
        // Blocked for good: not even the right PUK helps any more.
        QCOMPARE(ORVA_DevSrv_UnblockPin(0, "12345678", "4321", &out), ORVA_ERROR_FAILED);
        QCOMPARE(pinState().status, PIN_STATUS_BLOCKED);
    }
}

// Lock status is 1 while locked, 2 when unlocked and 3 when locked with no attempts left.
void tst_SimCard::networkUnlock_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<int>("statusBefore");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("outByte");
    QTest::addColumn<int>("statusAfter");

    const QByteArray right("87654321");
    const QByteArray wrong("11111111");
    const int untouched = kUntouched;

    QTest::newRow("right code") << true << 5 << right << 1 << 0 << 5 << 2;
    // Unlike a right PIN, a right unlock code does not refill the count: it starts at 1 and stays
    // at 1.
    QTest::newRow("right code, last attempt") << true << 1 << right << 1 << 0 << 1 << 2;
    QTest::newRow("wrong code") << true << 5 << wrong << 1 << -1 << 4 << 1;
    QTest::newRow("wrong code, last attempt") << true << 1 << wrong << 1 << -1 << 0 << 3;
    QTest::newRow("dead-locked") << true << 0 << right << 3 << -1 << 0 << 3;
    // On a card without a lock even a wrong code succeeds and costs no attempt.
    QTest::newRow("not locked") << false << 5 << wrong << 2 << 0 << 5 << 2;
    QTest::newRow("3 digits") << true << 5 << QByteArray("876") << 1 << 1 << untouched << 1;
    // The first eight digits are the right code, so the ninth must be noticed for the code to be
    // refused.
    QTest::newRow("9 digits") << true << 5 << QByteArray("876543210") << 1 << 1 << untouched << 1;
}

void tst_SimCard::networkUnlock()
{
    QFETCH(bool, locked);
    QFETCH(int, attempts);
    QFETCH(QByteArray, code);
    QFETCH(int, statusBefore);
    QFETCH(int, result);
    QFETCH(int, outByte);
    QFETCH(int, statusAfter);

    OrvaSim::DeviceModel card;
    card.cardLocked = locked;
    card.cardLockAttempts = attempts;
    OrvaSim::plugDevice(card);

    unsigned char status = 0;
    unsigned char remaining = 0;
    unsigned char reserved = 0;
    // The count comes before the reserved byte here, the reverse of GetPinStatus. All three are
    // bytes, so the compiler would not catch a swap.
    QCOMPARE(ORVA_DevSrv_GetCardLockStatus(&status, &remaining, &reserved), ORVA_ERROR_SUCCESS);
    QCOMPARE(int(status), statusBefore);
    QCOMPARE(int(remaining), attempts);

    unsigned char out = kUntouched;
    QCOMPARE(ORVA_DevSrv_VerifyCardLock(code.constData(), &out), result);
    QCOMPARE(int(out), outByte);
    QCOMPARE(ORVA_DevSrv_GetCardLockStatus(&status, &remaining, &reserved), ORVA_ERROR_SUCCESS);
    QCOMPARE(int(status), statusAfter);
    // A malformed code leaves the output byte at 238, which is no count to compare with; otherwise
    // the byte and the status query must agree.
    if (outByte != kUntouched)
        QCOMPARE(int(remaining), outByte);
}

void tst_SimCard::codesAreReadAtMostNineBytesFar()
{
    OrvaSim::DeviceModel card;
    card.pinEnabled = true;
    card.cardLocked = true;
    OrvaSim::plugDevice(card);

    // Nine digits and no NUL in a buffer of exactly nine bytes: a reader that
    // goes further runs off the allocation (and trips the address sanitizer).
    std::unique_ptr<char[]> code(new char[ORVA_CODE_BUFFER]);
    std::memset(code.get(), '1', ORVA_CODE_BUFFER);
    unsigned char out = kUntouched;
    QCOMPARE(ORVA_DevSrv_VerifyPin(0, code.get(), &out), ORVA_ERROR_BAD_PARAM);
    QCOMPARE(ORVA_DevSrv_EnablePin(0, code.get()), ORVA_ERROR_BAD_PARAM);
    QCOMPARE(ORVA_DevSrv_ChangePin(0, "1234", code.get()), ORVA_ERROR_BAD_PARAM);
    QCOMPARE(ORVA_DevSrv_UnblockPin(0, code.get(), "1234", &out), ORVA_ERROR_BAD_PARAM);
    QCOMPARE(ORVA_DevSrv_VerifyCardLock(code.get(), &out), ORVA_ERROR_BAD_PARAM);
    QCOMPARE(ORVA_DevSrv_VerifyPin(0, nullptr, &out), ORVA_ERROR_BAD_PARAM);
    // The same byte went to four of the calls above, so this one check shows that none of them
    // wrote to it.
    QCOMPARE(int(out), int(kUntouched));
    // The counts are the model's defaults, as the card above does not set them; refused codes must
    // not have spent any.
    QCOMPARE(OrvaSim::currentDevice().pinAttempts, 3);
    QCOMPARE(OrvaSim::currentDevice().cardLockAttempts, 5);
}

// The other tests use code type 0; types 1 and 2 must be refused. The last call has a valid type
// but a null output pointer, which is refused as well.
void tst_SimCard::pinStatusAskedForAnotherCodeTypeIsRefused()
{
    OrvaSim::plugDevice(OrvaSim::DeviceModel());
    int32_t status = 0;
    unsigned char satisfied = 0, reserved = 0, remaining = 0;
    QCOMPARE(ORVA_DevSrv_GetPinStatus(1, &status, &satisfied, &reserved, &remaining), ORVA_ERROR_BAD_PARAM);
    QCOMPARE(ORVA_DevSrv_VerifyPin(2, "1234", &remaining), ORVA_ERROR_BAD_PARAM);
    QCOMPARE(ORVA_DevSrv_GetPinStatus(0, &status, nullptr, &reserved, &remaining), ORVA_ERROR_BAD_PARAM);
}

void tst_SimCard::noCodeReachesTheTrace()
{
    OrvaSim::DeviceModel card;
    card.pin = QStringLiteral("48151623");
    card.puk = QStringLiteral("42424242");
    card.pinEnabled = true;
    card.cardLocked = true;
    card.cardLockCode = QStringLiteral("31415926");
    card.msl = QStringLiteral("271828");
    card.otksl = QStringLiteral("161803");
    card.otkslStatus = OTKSL_STATUS_LOCKED;
    // Holds the codes stored on the card as well as those typed below, wrong guesses and the new
    // PIN included. A code added to the calls must be added here, or a leak of it goes unnoticed.
    QStringList codes = {card.pin, card.puk, card.cardLockCode, card.msl, card.otksl};
    for (const char* typed : {"97531864", "86420975", "13572468", "24681357", "909090", "808080"})
        codes << QLatin1String(typed);

    // The stand-in's debug lines on, whatever the environment's rules say.
    std::unique_ptr<DebugTraceOn> traceOn(new DebugTraceOn);
    g_messages.clear();
    // Installed before the device is plugged in, so messages from that step are captured too.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);

    OrvaSim::plugDevice(card);
    unsigned char out = 0;
    // Wrong and right codes are both sent, since success and failure may be traced differently.
    // Results are ignored: only the logged text matters here.
    ORVA_DevSrv_VerifyPin(0, "97531864", &out);
    ORVA_DevSrv_VerifyPin(0, "48151623", &out);
    ORVA_DevSrv_DisablePin(0, "48151623");
    ORVA_DevSrv_EnablePin(0, "48151623");
    ORVA_DevSrv_ChangePin(0, "48151623", "24681357");
    ORVA_DevSrv_UnblockPin(0, "86420975", "24681357", &out);
    ORVA_DevSrv_UnblockPin(0, "42424242", "24681357", &out);
    ORVA_DevSrv_VerifyCardLock("13572468", &out);
    ORVA_DevSrv_VerifyCardLock("31415926", &out);
    ORVA_DevSrv_VerifyOTKSL("909090", &out);
    ORVA_DevSrv_VerifyOTKSL("161803", &out);
    ORVA_DevSrv_VerifyMSL("808080");
    ORVA_DevSrv_VerifyMSL("271828");
    // Waits while the capture is still installed, so messages logged during the wait are searched
    // as well.
    OrvaSim::waitForEvents();

    // Restored before the first check, because a failing QVERIFY returns at once and would leave
    // the capture in place.
    qInstallMessageHandler(previous);
    traceOn.reset();
    // Taken only after the old handler is back: captureMessage locks the same non-recursive mutex,
    // so a message logged by this thread meanwhile would deadlock.
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    // The operations are traced, so an empty capture would prove nothing.
    QVERIFY(g_messages.size() >= 10);
    for (const QString& message : qAsConst(g_messages)) {
        for (const QString& code : codes)
            QVERIFY2(!message.contains(code), qPrintable(message));
    }
}

QTEST_GUILESS_MAIN(tst_SimCard)
#include "tst_SimCard.moc"

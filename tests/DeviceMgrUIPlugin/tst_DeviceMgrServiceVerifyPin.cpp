// The verify-PIN dialog as a user meets it: the attempts label, a wrong PIN
// down to the PUK dialog, a right one, OK during a call, SDK failures that
// carry no count, a card that counts no attempts, the card removed while a box is open, and the language
// change. Codes are typed into the real entries and boxes answered once open.
#include "DeviceMgrService.h"
#include "LineEdit.h"

#include "../support/HostFixture.h"
#include "../support/ServiceFixture.h"

#include "CommonUtils.h"
#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

using Codes = QList<unsigned int>;

// The removal tests unplug the card by this same name, so plugging and unplugging must keep to one
// string.
const QString kCard = QStringLiteral("Card A");

using HostFixture::boxTexts;
using HostFixture::translationsFile;

} // namespace

// Each test brings up service, card and dialog through startWithPinRequired() and then works the
// real widgets. Answers to boxes are queued before the click, because a modal box raised by the
// click keeps mouseClick() from returning until it is answered.
class tst_DeviceMgrServiceVerifyPin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void attemptsLabelShowsTheCardsCount_data();
    void attemptsLabelShowsTheCardsCount();
    void wrongPinsCountDownToThePukDialog();
    void rightPinReportsTheSimReady_data();
    void rightPinReportsTheSimReady();
    void okDuringACallSendsNoPin();
    void sdkFailureWithoutACountIsNotReadAsBlocked_data();
    void sdkFailureWithoutACountIsNotReadAsBlocked();
    void wrongPinOnACardThatCountsNoAttemptsKeepsTheDialog();
    void cardRemovedInsideTheFailureBoxOpensNoPukDialog();
    void cardRemovedWhileTheRightPinIsAcceptedIsNotReportedReady();
    void pinStateRewrittenWhileOpenStillVerifies();
    void entryIsClearedWhenTheDialogCloses();
    void languageChangeKeepsTheAttemptsLabel();

private:
    // Null when the service did not start; callers check that with QVERIFY before they touch a
    // widget.
    CDeviceMgrService* startWithPinRequired(int attempts);
    // Returns the codes the host has recorded, old ones included. Tests note its size first and
    // take mid(before) for what their own action sent.
    QList<unsigned int> settle();
    template <typename T> T* widget(const char* name) const;
    LineEdit* entry() const;
    QPushButton* okButton() const;
    QLabel* attemptsLabel() const;
    QDialog* visibleDialog(const char* name) const;
    void typeAndConfirm(const QString& pin);

    QTemporaryDir m_dir;
    HostFixture::RecordingServices m_host;
    // Set by startWithPinRequired() and handed to the cleanup macro; null before that, which
    // widget() allows for.
    CDeviceMgrService* m_service = nullptr;
};

void tst_DeviceMgrServiceVerifyPin::initTestCase()
{
    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
}

void tst_DeviceMgrServiceVerifyPin::init()
{
    HostFixture::resetHostAndSdk();
    // With "0" the logic's GetCardCustomization() gives 0; a missing setting would give 3, as
    // cardCustomization() in tst_DeviceMgrUILogic.cpp shows.
    CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QStringLiteral("0"));
    m_host.create(QSize(640, 480));
}

void tst_DeviceMgrServiceVerifyPin::cleanup()
{
    // Qt Test runs cleanup() after every data row and after a failed test as well, so frame and
    // service are handed back however the row ended.
    SERVICEFIXTURE_CLEANUP(m_host, m_service);
}

// A started card whose SIM then asks for its PIN with `attempts` left, and
// the dialog the host opens for it.
CDeviceMgrService* tst_DeviceMgrServiceVerifyPin::startWithPinRequired(int attempts)
{
    m_service = HostFixture::startService(m_host.frame);
    if (!m_service)
        return nullptr;
    // The card's arrival is settled before the PIN is demanded, so the service has taken the card
    // in by then.
    OrvaSim::plugDevice(HostFixture::card(kCard, 3));
    settle();
    OrvaSim::updateDevice([attempts](OrvaSim::DeviceModel& card) {
        card.pinEnabled = true;
        card.pinVerified = false;
        card.pinAttempts = attempts;
    });
    // Drops boxes from the start-up, so that boxTexts() in a test begins with what the dialog
    // raises.
    HostStub::clearMessageBoxes();
    // Comes back with the dialog still open, which is what lets a test type into it next.
    m_service->VerifyPIN();
    return m_service;
}

QList<unsigned int> tst_DeviceMgrServiceVerifyPin::settle()
{
    HostFixture::settle();
    return m_host.notify->codes();
}

// Widgets of the dialog the service holds now, by their object names.
template <typename T> T* tst_DeviceMgrServiceVerifyPin::widget(const char* name) const
{
    // Goes by the dialog the service holds, shown or not. A test can therefore still read the
    // label or the entry after the dialog has closed.
    QDialog* dialog = m_service ? m_service->m_pdialogVerifyPINDlg.data() : nullptr;
    return dialog ? dialog->findChild<T*>(QLatin1String(name)) : nullptr;
}

LineEdit* tst_DeviceMgrServiceVerifyPin::entry() const
{
    return widget<LineEdit>("DeviceMgrUI_VerifyeditPINText");
}

QPushButton* tst_DeviceMgrServiceVerifyPin::okButton() const
{
    return widget<QPushButton>("DeviceMgrUI_VerifyPINO");
}

QLabel* tst_DeviceMgrServiceVerifyPin::attemptsLabel() const
{
    return widget<QLabel>("DeviceMgrUI_VerifyPINTimes");
}

// Null when no such dialog is showing, which tests use to prove a close. Unlike widget(), it
// passes over a dialog that is held but hidden.
QDialog* tst_DeviceMgrServiceVerifyPin::visibleDialog(const char* name) const
{
    return HostFixture::visibleDialog(m_host.frame, name);
}

// Takes a code long enough to enable OK. The answer to a box that the click raises has to be
// queued beforehand.
void tst_DeviceMgrServiceVerifyPin::typeAndConfirm(const QString& pin)
{
    QTest::keyClicks(entry(), pin);
    QVERIFY(okButton()->isEnabled());
    QTest::mouseClick(okButton(), Qt::LeftButton);
}

void tst_DeviceMgrServiceVerifyPin::attemptsLabelShowsTheCardsCount_data()
{
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("label");
    QTest::newRow("three") << 3 << true << QStringLiteral("Remaining attempts: 3");
    QTest::newRow("one") << 1 << true << QStringLiteral("Remaining attempts: 1");
    QTest::newRow("none") << 0 << true << QStringLiteral("Remaining attempts: 0");
    // The card has 3 attempts here as well, but its status cannot be read, so the label must not
    // show the 3.
    QTest::newRow("unknown") << 3 << false << QStringLiteral("Remaining attempts: Unknown");
}

void tst_DeviceMgrServiceVerifyPin::attemptsLabelShowsTheCardsCount()
{
    QFETCH(int, attempts);
    QFETCH(bool, readable);
    QFETCH(QString, label);
    QVERIFY(HostStub::installTranslations(translationsFile()));
    // Scripted before the card is plugged, so that no status read on the way to the dialog gets an
    // answer; -1 as the number of calls sets no limit.
    if (!readable)
        OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", -1, -1);
    CDeviceMgrService* service = startWithPinRequired(attempts);
    QVERIFY(service);

    QDialog* dialog = visibleDialog("DeviceMgrUI_VerifyPINDlg");
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Verify PIN"));
    // The design's size, or more where the test's font needs it.
    QVERIFY(dialog->width() >= 320 && dialog->height() >= 170);
    QCOMPARE(attemptsLabel()->text(), label);
    QVERIFY(!okButton()->isEnabled());
    QVERIFY(okButton()->isDefault());
    QVERIFY(okButton()->width() >= 75 && okButton()->height() >= 22);
    QCOMPARE(entry()->echoMode(), QLineEdit::Password);
    // Eight is the longest PIN that isPINValid() accepts.
    QCOMPARE(entry()->maxLength(), 8);
    QCOMPARE(service->m_enPinState, DEVMGR_PIN_VERIFY);
}

void tst_DeviceMgrServiceVerifyPin::wrongPinsCountDownToThePukDialog()
{
    CDeviceMgrService* service = startWithPinRequired(3);
    QVERIFY(service);

    // From 3 attempts the two rounds leave 2 and then 1. The dialog stays up with its entry
    // emptied and OK disabled for the next try.
    for (int left = 2; left >= 1; --left) {
        HostStub::queueMessageBoxAnswer(0);
        typeAndConfirm(QStringLiteral("9999"));
        // takeLast() works on a returned copy, so the host's record keeps growing and the check
        // after the loop finds three boxes.
        QCOMPARE(boxTexts().takeLast(), QStringLiteral("IDS_PIN_CHECK_FAILED"));
        QCOMPARE(OrvaSim::currentDevice().pinAttempts, left);
        QVERIFY(visibleDialog("DeviceMgrUI_VerifyPINDlg"));
        QCOMPARE(attemptsLabel()->text(), QString::number(left));
        QVERIFY(entry()->text().isEmpty());
        QVERIFY(!okButton()->isEnabled());
    }

    // The third wrong PIN takes the count from 1 to 0, and the PUK dialog replaces this one once
    // the box is answered.
    HostStub::queueMessageBoxAnswer(0);
    typeAndConfirm(QStringLiteral("9999"));
    QCOMPARE(boxTexts(), QStringList() << QStringLiteral("IDS_PIN_CHECK_FAILED")
                                       << QStringLiteral("IDS_PIN_CHECK_FAILED")
                                       << QStringLiteral("IDS_PIN_CHECK_FAILED"));
    QCOMPARE(OrvaSim::currentDevice().pinAttempts, 0);
    QTRY_VERIFY(!visibleDialog("DeviceMgrUI_VerifyPINDlg"));
    QDialog* puk = visibleDialog("DeviceMgrUI_dialogPUKDlg");
    QVERIFY(puk);
    QCOMPARE(puk->windowTitle(), QStringLiteral("IDS_MAINFRM_PIN_UNLOCK_WINDOWSTXT"));
    QCOMPARE(puk->findChild<QLabel*>(QStringLiteral("DeviceMgrUI_labelPUKTimes"))->text(),
             QStringLiteral("10"));
    QCOMPARE(service->m_enPinState, DEVMGR_UNLOCK_PIN);
    // Running out of PIN attempts costs no PUK attempt.
    QCOMPARE(OrvaSim::currentDevice().pukAttempts, 10);
}

void tst_DeviceMgrServiceVerifyPin::rightPinReportsTheSimReady_data()
{
    QTest::addColumn<bool>("networkLocked");
    QTest::addColumn<unsigned int>("notification");
    // The host gets 578 for a SIM that is ready and 579 for one still locked to a network. The
    // removal tests look for 578 to prove that no ready SIM was announced.
    QTest::newRow("not locked") << false << 578u;
    QTest::newRow("locked to a network") << true << 579u;
}

void tst_DeviceMgrServiceVerifyPin::rightPinReportsTheSimReady()
{
    QFETCH(bool, networkLocked);
    QFETCH(unsigned int, notification);
    // Begins with 2 left, so that the 3 read back below proves that the right PIN restored the
    // count.
    CDeviceMgrService* service = startWithPinRequired(2);
    QVERIFY(service);
    OrvaSim::updateDevice([networkLocked](OrvaSim::DeviceModel& card) { card.cardLocked = networkLocked; });
    // Settled after the lock has changed, so that mid(before) holds just what the right PIN sends.
    const int before = settle().size();
    HostStub::clearCalls();

    typeAndConfirm(QStringLiteral("1234"));
    QTRY_VERIFY(!visibleDialog("DeviceMgrUI_VerifyPINDlg"));
    QCOMPARE(settle().mid(before), Codes({notification}));
    QVERIFY(HostStub::messageBoxes().isEmpty());
    QVERIFY(OrvaSim::currentDevice().pinVerified);
    QCOMPARE(OrvaSim::currentDevice().pinAttempts, 3);
    QVERIFY(service->m_bValidPinState);
    if (!networkLocked)
        QCOMPARE(service->m_enCardState, 2);
    // value(0) gives an empty call if the menu was not called, so the comparison fails instead of
    // reading past the list.
    QCOMPARE(HostStub::calls(QStringLiteral("MainMenu")).value(0).operation, QStringLiteral("UpdatePINMenu"));
}

void tst_DeviceMgrServiceVerifyPin::okDuringACallSendsNoPin()
{
    CDeviceMgrService* service = startWithPinRequired(3);
    QVERIFY(service);
    // After 784 the service counts as in a call, and OK warns and closes the dialog instead of
    // verifying.
    service->Notify(784, 0, 0);
    // Zeroed once the dialog is open, so that the count below covers the click alone.
    OrvaSim::resetCallCounts();

    HostStub::queueMessageBoxAnswer(0);
    typeAndConfirm(QStringLiteral("1234"));
    QCOMPARE(boxTexts(), QStringList(QStringLiteral("IDS_PROMPT_CALLING_DISABLE")));
    QCOMPARE(HostStub::messageBoxes().first().icon, QMessageBox::Warning);
    QTRY_VERIFY(!visibleDialog("DeviceMgrUI_VerifyPINDlg"));
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_VerifyPin"), 0);
    QCOMPARE(OrvaSim::currentDevice().pinAttempts, 3);
    QVERIFY(!OrvaSim::currentDevice().pinVerified);
}

void tst_DeviceMgrServiceVerifyPin::sdkFailureWithoutACountIsNotReadAsBlocked_data()
{
    QTest::addColumn<bool>("countReadable");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("dialogStays");
    // With the status readable, the true count of 3 comes from asking again, and the user gets the
    // failure box. With it unreadable, the dialog closes without a box and its label turns to
    // unknown.
    QTest::newRow("count read again") << true << QStringList(QStringLiteral("IDS_PIN_CHECK_FAILED")) << true;
    QTest::newRow("count unreadable") << false << QStringList() << false;
}

// The SDK's answer fails without writing the attempts byte, which the
// logic preset to 0: that is no news of a blocked PIN.
void tst_DeviceMgrServiceVerifyPin::sdkFailureWithoutACountIsNotReadAsBlocked()
{
    QFETCH(bool, countReadable);
    QFETCH(QStringList, boxes);
    QFETCH(bool, dialogStays);
    CDeviceMgrService* service = startWithPinRequired(3);
    QVERIFY(service);
    OrvaSim::scriptCall("ORVA_DevSrv_VerifyPin", -1);
    // Three failures use up the three tries that a count query of the logic makes before it gives
    // -1. They are set after the opening, so the dialog itself began with a good count.
    if (!countReadable)
        OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", -1, 3);

    // Answered whether or not a box comes, so that a wrong box cannot hang.
    HostStub::queueMessageBoxAnswer(0);
    typeAndConfirm(QStringLiteral("1234"));
    settle();
    QCOMPARE(boxTexts(), boxes);
    QVERIFY(!visibleDialog("DeviceMgrUI_dialogPUKDlg"));
    QVERIFY(!service->m_pdialogPUKDlg);
    QCOMPARE(bool(visibleDialog("DeviceMgrUI_VerifyPINDlg")), dialogStays);
    QCOMPARE(attemptsLabel()->text(),
             dialogStays ? QStringLiteral("3") : QStringLiteral("IDS_MAINFRM_UNKNOWN"));
    QVERIFY(entry()->text().isEmpty());
    // The scripted answer replaced the card's own, so the simulated card lost no attempt.
    QCOMPARE(OrvaSim::currentDevice().pinAttempts, 3);
    QCOMPARE(service->m_enPinState, DEVMGR_PIN_VERIFY);
}

// The card answers a wrong PIN with the SDK's unknown count (255) and still
// asks for its PIN: the user is told and may try again.
void tst_DeviceMgrServiceVerifyPin::wrongPinOnACardThatCountsNoAttemptsKeepsTheDialog()
{
    QVERIFY(HostStub::installTranslations(translationsFile()));
    // Status 2 with satisfied 0 means that the PIN is still asked for. The script has no limit, so
    // the count stays unknown until clearScripts().
    OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", 0, -1,
                        {{"status", 2}, {"satisfied", 0}, {"remaining", 255}});
    CDeviceMgrService* service = startWithPinRequired(3);
    QVERIFY(service);
    QCOMPARE(attemptsLabel()->text(), QStringLiteral("Remaining attempts: Unknown"));
    OrvaSim::scriptCall("ORVA_DevSrv_VerifyPin", -1, 1, {{"remaining", 255}});

    HostStub::queueMessageBoxAnswer(0);
    typeAndConfirm(QStringLiteral("9999"));
    settle();
    QCOMPARE(boxTexts(), QStringList(service->tr(QStringLiteral("IDS_PIN_CHECK_FAILED"))));
    QVERIFY(visibleDialog("DeviceMgrUI_VerifyPINDlg"));
    QVERIFY(!visibleDialog("DeviceMgrUI_dialogPUKDlg"));
    QCOMPARE(attemptsLabel()->text(), service->tr(QStringLiteral("IDS_MAINFRM_UNKNOWN")));
    QVERIFY(entry()->text().isEmpty());
    QCOMPARE(service->m_enPinState, DEVMGR_PIN_VERIFY);

    // From here the simulated card answers for itself, and the dialog that stayed open takes the
    // right PIN.
    OrvaSim::clearScripts();
    typeAndConfirm(QStringLiteral("1234"));
    QTRY_VERIFY(!visibleDialog("DeviceMgrUI_VerifyPINDlg"));
    QVERIFY(OrvaSim::currentDevice().pinVerified);
}

void tst_DeviceMgrServiceVerifyPin::cardRemovedInsideTheFailureBoxOpensNoPukDialog()
{
    // With one attempt left this wrong PIN is the last, so the PUK dialog would follow if the card
    // were still there.
    CDeviceMgrService* service = startWithPinRequired(1);
    QVERIFY(service);
    const int before = settle().size();

    // Runs while the box is open: unplug, wait for the SDK's news, then process it. The service
    // has thus dealt with the removal before the code that raised the box resumes.
    HostStub::queueMessageBoxAnswer(0, [](QMessageBox*) {
        OrvaSim::unplugDevice(kCard);
        OrvaSim::waitForEvents();
        QCoreApplication::processEvents();
    });
    typeAndConfirm(QStringLiteral("9999"));
    QCOMPARE(boxTexts(), QStringList(QStringLiteral("IDS_PIN_CHECK_FAILED")));
    QVERIFY(!settle().mid(before).contains(578u));
    QVERIFY(!visibleDialog("DeviceMgrUI_dialogPUKDlg"));
    QVERIFY(!service->m_pdialogPUKDlg);
    QVERIFY(!visibleDialog("DeviceMgrUI_VerifyPINDlg"));
    QCOMPARE(service->m_enPinState, DEVMGR_PIN_UNKNOWN);
}

// The removal is waiting in the queue when the PIN is accepted; the events
// the dialog's close lets through bring it in.
void tst_DeviceMgrServiceVerifyPin::cardRemovedWhileTheRightPinIsAcceptedIsNotReportedReady()
{
    CDeviceMgrService* service = startWithPinRequired(3);
    QVERIFY(service);
    const int before = settle().size();
    // The SDK still answers for the card that is going.
    OrvaSim::scriptCall("ORVA_DevSrv_VerifyPin", 0);
    QVariantMap notLocked;
    notLocked.insert(QStringLiteral("status"), 2);
    // For a card that is not locked the code due would be 578, so a report sent in error cannot
    // pass as 579.
    OrvaSim::scriptCall("ORVA_DevSrv_GetCardLockStatus", 0, -1, notLocked);
    QTest::keyClicks(entry(), QStringLiteral("1234"));
    // Unplugged after the typing and without processEvents(), so that the removal is still queued
    // when OK is clicked.
    OrvaSim::unplugDevice(kCard);
    OrvaSim::waitForEvents();

    QTest::mouseClick(okButton(), Qt::LeftButton);
    const Codes sent = settle().mid(before);
    QVERIFY2(!sent.contains(578u), qPrintable(QString::number(sent.size())));
    QVERIFY(!service->m_bValidPinState);
    QVERIFY(!visibleDialog("DeviceMgrUI_VerifyPINDlg"));
}

// The SIM's state news (6012) rewrites the shared PIN state while the
// dialog is open; the dialog still does what it shows.
void tst_DeviceMgrServiceVerifyPin::pinStateRewrittenWhileOpenStillVerifies()
{
    CDeviceMgrService* service = startWithPinRequired(3);
    QVERIFY(service);
    QVariantMap ready;
    ready.insert(QStringLiteral("status"), 1);
    // Good for one read: status 1 maps to ready, while the card itself still waits for its PIN.
    OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", 0, 1, ready);
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_NO_PIN);
    const int before = settle().size();
    // Makes sure that the shared state has changed before OK is pressed; otherwise the test would
    // prove nothing.
    QCOMPARE(service->m_enPinState, DEVMGR_PIN_READY);

    typeAndConfirm(QStringLiteral("1234"));
    QTRY_VERIFY(!visibleDialog("DeviceMgrUI_VerifyPINDlg"));
    QVERIFY(OrvaSim::currentDevice().pinVerified);
    QCOMPARE(settle().mid(before), Codes({578}));
}

void tst_DeviceMgrServiceVerifyPin::entryIsClearedWhenTheDialogCloses()
{
    CDeviceMgrService* service = startWithPinRequired(3);
    QVERIFY(service);
    QTest::keyClicks(entry(), QStringLiteral("12"));
    QCOMPARE(entry()->text(), QStringLiteral("12"));

    // Cancel asks before it closes, and answer 0 lets the close go ahead.
    HostStub::queueMessageBoxAnswer(0);
    QTest::mouseClick(widget<QPushButton>("DeviceMgrUI_VerifyPINCancel"), Qt::LeftButton);
    QCOMPARE(boxTexts(), QStringList(QStringLiteral("IDS_MAINFRM_PIN_CANCELPROMPT")));
    QTRY_VERIFY(!visibleDialog("DeviceMgrUI_VerifyPINDlg"));
    QVERIFY(entry()->text().isEmpty());
}

void tst_DeviceMgrServiceVerifyPin::languageChangeKeepsTheAttemptsLabel()
{
    CDeviceMgrService* service = startWithPinRequired(3);
    QVERIFY(service);
    QDialog* dialog = visibleDialog("DeviceMgrUI_VerifyPINDlg");
    QVERIFY(dialog);
    QCOMPARE(attemptsLabel()->text(), QStringLiteral("3"));
    // Changed without telling the service: a label that asked the card again would show 1, one
    // that keeps its own count still shows 3.
    OrvaSim::updateDevice([](OrvaSim::DeviceModel& card) { card.pinAttempts = 1; });

    QVERIFY(HostStub::installTranslations(translationsFile()));
    service->Notify(320, 0, 0);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Verify PIN"));
    QCOMPARE(widget<QLabel>("DeviceMgrUI_VerifyPIN")->text(),
             QStringLiteral("Enter the PIN (4 to 8 digits):"));
    QCOMPARE(okButton()->text(), QStringLiteral("OK"));
    QCOMPARE(widget<QPushButton>("DeviceMgrUI_VerifyPINCancel")->text(), QStringLiteral("Cancel"));
    QCOMPARE(attemptsLabel()->text(), QStringLiteral("3"));
}

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included below
// for the program to link.
QTEST_MAIN(tst_DeviceMgrServiceVerifyPin)
#include "tst_DeviceMgrServiceVerifyPin.moc"

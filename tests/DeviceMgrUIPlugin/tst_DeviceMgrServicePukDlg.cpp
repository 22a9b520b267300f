// The PUK dialog as a user meets it: the attempts label, a mismatched new
// PIN, a wrong, a right and a last PUK, the SDK's privilege refusal, SDK
// failures that carry no count, the card removed while a box is open, OK
// during a call, a missing main menu and the language change. Codes are
// typed into the real entries and boxes answered once open.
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

// Plugging and unplugging both go by this name, so the tests that remove the card must use the
// same constant.
const QString kCard = QStringLiteral("Card A");
// The PUK the simulated card accepts. It has the full eight digits, because OK stays disabled for
// a shorter one.
const QString kPuk = QStringLiteral("12345678");
// Wrong but also eight digits long, so that OK is enabled and the code really reaches the SDK.
const QString kWrongPuk = QStringLiteral("87654321");

using HostFixture::boxTexts;
using HostFixture::translationsFile;

} // namespace

// Most tests take the same path: startWithPukRequired opens the dialog, typeAndConfirm drives it,
// and settle lets events arrive before boxes, codes and the card model are compared. Answers to
// boxes have to be queued before the click that opens them.
class tst_DeviceMgrServicePukDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void attemptsLabelShowsTheCardsCount_data();
    void attemptsLabelShowsTheCardsCount();
    void menuUnblockOfAFinePinShowsNoPukCount();
    void okWaitsForAFullPukAndBothPins();
    void differingNewPinsSendNoPuk();
    void wrongPukCostsOneAttempt();
    void rightPukSetsTheNewPin();
    void lastWrongPukTellsTheSimIsBlocked_data();
    void lastWrongPukTellsTheSimIsBlocked();
    void missingPrivilegeClosesTheDialog();
    void sdkFailureWithoutACountIsNotReadAsBlocked_data();
    void sdkFailureWithoutACountIsNotReadAsBlocked();
    void cardRemovedInsideTheFailureBoxLeavesNoDialog();
    void dialogClosedInsideItsBoxStaysClosed_data();
    void dialogClosedInsideItsBoxStaysClosed();
    void cardRemovedWhileTheRightPukIsAcceptedIsNotReportedReady();
    void okDuringACallSendsNoPuk();
    void missingMainMenuStillUnblocks();
    void missingMainMenuStillSwitchesFromThePinDialog();
    void pinStateRewrittenWhileOpenStillUnblocks();
    void cancelAsksWithOkAndCancelAndClearsTheEntries();
    void languageChangeKeepsTheAttemptsLabel();

private:
    // Returns null when the service does not start. QVERIFY cannot be used inside a function that
    // returns a value, so the callers check the result.
    CDeviceMgrService* startWithPukRequired(int pukAttempts, bool withMenu = true);
    QList<unsigned int> settle();
    // Gives null when there is no service, no PUK dialog, or no child with both that name and that
    // type. Callers that use the result directly need the dialog to exist.
    template <typename T> T* widget(const char* name) const;
    LineEdit* entry(const char* name) const;
    QPushButton* okButton() const;
    QLabel* attemptsLabel() const;
    bool pukDialogShown() const;
    void typeCodes(const QString& puk, const QString& pin, const QString& confirmation);
    void typeAndConfirm(const QString& puk, const QString& pin, const QString& confirmation);

    QTemporaryDir m_dir;
    HostFixture::RecordingServices m_host;
    // Stays null until a test starts the service. The widget lookups read through it, so a test
    // that starts the service by hand must set it too.
    CDeviceMgrService* m_service = nullptr;
};

void tst_DeviceMgrServicePukDlg::initTestCase()
{
    // A failure here makes QtTest skip all the test functions, so none of them runs without its
    // directory.
    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
}

void tst_DeviceMgrServicePukDlg::init()
{
    // QtTest calls init before each data row as well as before each plain test, so no row sees the
    // scripted calls or boxes of the one before.
    HostFixture::resetHostAndSdk();
    CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QStringLiteral("0"));
    m_host.create(QSize(640, 480));
}

void tst_DeviceMgrServicePukDlg::cleanup()
{
    // This runs after a failed test too, so it has to cope with a service that was not started.
    SERVICEFIXTURE_CLEANUP(m_host, m_service);
}

// A started card whose PIN is then used up, and the dialog the host opens
// for it.
CDeviceMgrService* tst_DeviceMgrServicePukDlg::startWithPukRequired(int pukAttempts, bool withMenu)
{
    // Done before the service starts, so that the service finds no menu at any point of its life.
    if (!withMenu)
        HostStub::unregisterPlugin(QStringLiteral(CLSID_MAINMENU), NUM_MAINMENU);
    m_service = HostFixture::startService(m_host.frame);
    if (!m_service)
        return nullptr;
    OrvaSim::plugDevice(HostFixture::card(kCard, 3));
    // The service takes in the new card while its PIN is still fine. The model is changed after
    // that.
    settle();
    // An enabled, unverified PIN with no attempts left is what makes the card ask for the PUK. The
    // PUK count is the caller's, for instance 1 for a test that uses up the last attempt.
    OrvaSim::updateDevice([pukAttempts](OrvaSim::DeviceModel& card) {
        card.pinEnabled = true;
        card.pinVerified = false;
        card.pinAttempts = 0;
        card.pukAttempts = pukAttempts;
    });
    // Boxes from the start are dropped, so that a test compares just the ones its own steps cause.
    HostStub::clearMessageBoxes();
    // Nothing is reported back about the dialog. A test that depends on it being open checks
    // pukDialogShown.
    m_service->UnlockPIN();
    return m_service;
}

// Returns all codes recorded so far, not just the new ones. Tests keep the size from before their
// action and compare mid(before), which leaves the codes that the action caused.
QList<unsigned int> tst_DeviceMgrServicePukDlg::settle()
{
    HostFixture::settle();
    return m_host.notify->codes();
}

template <typename T> T* tst_DeviceMgrServicePukDlg::widget(const char* name) const
{
    // The service's pointer is read anew on each call, so a dialog that has been replaced or has
    // gone is not used by mistake.
    QDialog* dialog = m_service ? m_service->m_pdialogPUKDlg.data() : nullptr;
    return dialog ? dialog->findChild<T*>(QLatin1String(name)) : nullptr;
}

LineEdit* tst_DeviceMgrServicePukDlg::entry(const char* name) const
{
    return widget<LineEdit>(name);
}

QPushButton* tst_DeviceMgrServicePukDlg::okButton() const
{
    return widget<QPushButton>("DeviceMgrUI_buttonPUKOK");
}

QLabel* tst_DeviceMgrServicePukDlg::attemptsLabel() const
{
    return widget<QLabel>("DeviceMgrUI_labelPUKTimes");
}

// Searches the host frame by object name rather than through the service's pointer, so a visible
// dialog that the service no longer points to would be found as well.
bool tst_DeviceMgrServicePukDlg::pukDialogShown() const
{
    for (QDialog* dialog : m_host.frame->findChildren<QDialog*>(QStringLiteral("DeviceMgrUI_dialogPUKDlg"))) {
        if (dialog->isVisible())
            return true;
    }
    return false;
}

// Sends real key events, so the entries' length limit and the enabling of OK work as they do for a
// user. The keys are added to whatever the entries already hold.
void tst_DeviceMgrServicePukDlg::typeCodes(const QString& puk, const QString& pin,
                                           const QString& confirmation)
{
    QTest::keyClicks(entry("DeviceMgrUI_editPUKText"), puk);
    QTest::keyClicks(entry("DeviceMgrUI_editPUKPINText"), pin);
    QTest::keyClicks(entry("DeviceMgrUI_editConfirmPUKPINText"), confirmation);
}

// A failed QVERIFY leaves this helper but not the test that called it. The click returns after the
// handler has finished, including any box it opens, so an expected box needs its answer queued
// before this call.
void tst_DeviceMgrServicePukDlg::typeAndConfirm(const QString& puk, const QString& pin,
                                                const QString& confirmation)
{
    typeCodes(puk, pin, confirmation);
    QVERIFY(okButton()->isEnabled());
    QTest::mouseClick(okButton(), Qt::LeftButton);
}

void tst_DeviceMgrServicePukDlg::attemptsLabelShowsTheCardsCount_data()
{
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("label");
    QTest::newRow("ten") << 10 << true << QStringLiteral("Remaining PUK attempts: 10");
    QTest::newRow("one") << 1 << true << QStringLiteral("Remaining PUK attempts: 1");
    QTest::newRow("none") << 0 << true << QStringLiteral("Remaining PUK attempts: 0");
    // Has the same count as the first row, so the difference in the label comes from the failed
    // read alone.
    QTest::newRow("unknown") << 10 << false << QStringLiteral("Remaining PUK attempts: Unknown");
}

void tst_DeviceMgrServicePukDlg::attemptsLabelShowsTheCardsCount()
{
    QFETCH(int, attempts);
    QFETCH(bool, readable);
    QFETCH(QString, label);
    // Installed before the dialog is built, so that the label has its full English wording. Tests
    // without translations see the bare count or the text's key.
    QVERIFY(HostStub::installTranslations(translationsFile()));
    // Scripted before the start, so that the dialog already opens without a readable count.
    if (!readable)
        OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", -1, -1);
    CDeviceMgrService* service = startWithPukRequired(attempts);
    QVERIFY(service);

    QVERIFY(pukDialogShown());
    QDialog* dialog = service->m_pdialogPUKDlg;
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Unblock PIN"));
    // The design's size, or more where the test's font needs it.
    QVERIFY(dialog->width() >= 300 && dialog->height() >= 200);
    QCOMPARE(attemptsLabel()->text(), label);
    QVERIFY(!okButton()->isEnabled());
    // Enter in an entry has to confirm the codes. With Cancel as the default button it would ask
    // about closing instead.
    QVERIFY(okButton()->isDefault());
    QVERIFY(!widget<QPushButton>("DeviceMgrUI_buttonPUKCancel")->isDefault());
    for (const char* name :
         {"DeviceMgrUI_editPUKText", "DeviceMgrUI_editPUKPINText", "DeviceMgrUI_editConfirmPUKPINText"}) {
        QCOMPARE(entry(name)->echoMode(), QLineEdit::Password);
        QCOMPARE(entry(name)->maxLength(), 8);
        QVERIFY(entry(name)->width() >= 105 && entry(name)->height() >= 20);
    }
    // The dialog's own focusWidget is asked, which also works when the test's window is not the
    // active one.
    QCOMPARE(dialog->focusWidget(), entry("DeviceMgrUI_editPUKText"));
    QCOMPARE(service->m_enPinState, DEVMGR_UNLOCK_PIN);
}

void tst_DeviceMgrServicePukDlg::menuUnblockOfAFinePinShowsNoPukCount()
{
    // The card tells its PUK count only while it asks for the PUK: opened
    // from the menu for a PIN that is fine, the dialog must not say 0.
    QVERIFY(HostStub::installTranslations(translationsFile()));
    // startWithPukRequired would use up the PIN first, so the service is started by hand here and
    // the card keeps its working PIN.
    m_service = CDeviceMgrService::instance();
    QVERIFY(m_service && m_service->Init());
    QRect rect;
    m_service->ShowWindow(m_host.frame, rect);
    m_service->Notify(258, 0, 0);
    OrvaSim::plugDevice(HostFixture::card(kCard, 3));
    settle();
    m_service->UnlockPIN();
    QVERIFY(pukDialogShown());
    QCOMPARE(attemptsLabel()->text(), QStringLiteral("Remaining PUK attempts: Unknown"));
}

void tst_DeviceMgrServicePukDlg::okWaitsForAFullPukAndBothPins()
{
    QVERIFY(startWithPukRequired(10));
    // Both PINs are complete and equal, so the missing eighth digit of the PUK is all that holds
    // OK back.
    typeCodes(QStringLiteral("1234567"), QStringLiteral("4321"), QStringLiteral("4321"));
    QVERIFY(!okButton()->isEnabled());
    QTest::keyClicks(entry("DeviceMgrUI_editPUKText"), QStringLiteral("8"));
    QVERIFY(okButton()->isEnabled());
    // This leaves 432 against 4321. The length is what disables OK, not the difference:
    // differingNewPinsSendNoPuk can press OK with 4321 and 4322.
    QTest::keyClick(entry("DeviceMgrUI_editConfirmPUKPINText"), Qt::Key_Backspace);
    QVERIFY(!okButton()->isEnabled());
}

void tst_DeviceMgrServicePukDlg::differingNewPinsSendNoPuk()
{
    QVERIFY(startWithPukRequired(10));
    // The start may have called the SDK already. From here on the counts belong to this test.
    OrvaSim::resetCallCounts();
    HostStub::queueMessageBoxAnswer(0);
    typeAndConfirm(kPuk, QStringLiteral("4321"), QStringLiteral("4322"));

    QCOMPARE(boxTexts(), QStringList(QStringLiteral("IDS_PIN_MSG_PIN_DIFFER")));
    // The box belongs to the dialog, unlike the message for a blocked SIM, which has no parent.
    QCOMPARE(HostStub::messageBoxes().first().parent.data(), m_service->m_pdialogPUKDlg.data());
    // The call count is the real proof. The PUK typed is the right one, and accepting it would set
    // the card's count to 10 too, so the unchanged 10 below could not show alone that nothing was
    // sent.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_UnblockPin"), 0);
    QCOMPARE(OrvaSim::currentDevice().pukAttempts, 10);
    QVERIFY(pukDialogShown());
    for (const char* name :
         {"DeviceMgrUI_editPUKText", "DeviceMgrUI_editPUKPINText", "DeviceMgrUI_editConfirmPUKPINText"})
        QVERIFY(entry(name)->text().isEmpty());
    QVERIFY(!okButton()->isEnabled());
}

void tst_DeviceMgrServicePukDlg::wrongPukCostsOneAttempt()
{
    QVERIFY(startWithPukRequired(10));
    HostStub::queueMessageBoxAnswer(0);
    typeAndConfirm(kWrongPuk, QStringLiteral("4321"), QStringLiteral("4321"));

    QCOMPARE(boxTexts(), QStringList(QStringLiteral("IDS_PIN_PUK_FAILED")));
    QCOMPARE(OrvaSim::currentDevice().pukAttempts, 9);
    QVERIFY(pukDialogShown());
    // No translation is installed, so the label is the bare number: 10 attempts less the one just
    // used.
    QCOMPARE(attemptsLabel()->text(), QStringLiteral("9"));
    QVERIFY(entry("DeviceMgrUI_editPUKText")->text().isEmpty());
    QVERIFY(!okButton()->isEnabled());
    QCOMPARE(m_service->m_enPinState, DEVMGR_UNLOCK_PIN);
}

void tst_DeviceMgrServicePukDlg::rightPukSetsTheNewPin()
{
    // Starts at 4 rather than 10, so that the return to 10 after the right PUK can be seen.
    CDeviceMgrService* service = startWithPukRequired(4);
    QVERIFY(service);
    int before = settle().size();

    typeAndConfirm(kPuk, QStringLiteral("4321"), QStringLiteral("4321"));
    // The dialog may close a little after the click has returned, so this keeps running the event
    // loop until it is gone or the time is up.
    QTRY_VERIFY(!pukDialogShown());
    QVERIFY(HostStub::messageBoxes().isEmpty());
    // Compares the whole list, so a second 578 or any other new code would fail the test as well.
    QCOMPARE(settle().mid(before), Codes({578}));
    QVERIFY(service->m_bValidPinState);
    QCOMPARE(OrvaSim::currentDevice().pukAttempts, 10);
    QCOMPARE(OrvaSim::currentDevice().pinAttempts, 3);

    // The card asks again after a restart: the new PIN is the one it takes.
    OrvaSim::updateDevice([](OrvaSim::DeviceModel& card) { card.pinVerified = false; });
    before = settle().size();
    service->VerifyPIN();
    // widget() looks in the PUK dialog alone, so the children of the PIN dialog are looked up
    // directly.
    LineEdit* pin =
        service->m_pdialogVerifyPINDlg->findChild<LineEdit*>(QStringLiteral("DeviceMgrUI_VerifyeditPINText"));
    QTest::keyClicks(pin, QStringLiteral("4321"));
    QTest::mouseClick(
        service->m_pdialogVerifyPINDlg->findChild<QPushButton*>(QStringLiteral("DeviceMgrUI_VerifyPINO")),
        Qt::LeftButton);
    QCOMPARE(settle().mid(before), Codes({578}));
    QVERIFY(OrvaSim::currentDevice().pinVerified);
    // Still 3, since a PIN the card refused would have cost one attempt.
    QCOMPARE(OrvaSim::currentDevice().pinAttempts, 3);
}

void tst_DeviceMgrServicePukDlg::lastWrongPukTellsTheSimIsBlocked_data()
{
    QTest::addColumn<bool>("typeReadable");
    QTest::addColumn<int>("simType");
    QTest::addColumn<QString>("cardName");
    QTest::newRow("SIM") << true << 1 << QStringLiteral("SIM/USIM");
    // Type 3 takes its name from the "uimtype" setting, type 1 from "simtype". The next row keeps
    // type 3 but makes it unreadable, so a wrong use of the model's type would show as UIM.
    QTest::newRow("UIM") << true << 3 << QStringLiteral("UIM");
    // The logic's text for a WCDMA card: the "simtype" setting.
    QTest::newRow("type unreadable") << false << 3 << QStringLiteral("SIM/USIM");
}

void tst_DeviceMgrServicePukDlg::lastWrongPukTellsTheSimIsBlocked()
{
    QFETCH(bool, typeReadable);
    QFETCH(int, simType);
    QFETCH(QString, cardName);
    // The expected text has the card's name in place of %1, and that wording comes from the
    // translation.
    QVERIFY(HostStub::installTranslations(translationsFile()));
    CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("simtype"),
                             QStringLiteral("SIM/USIM"));
    CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("uimtype"), QStringLiteral("UIM"));
    QVERIFY(startWithPukRequired(1));
    // startWithPukRequired plugs a card of its own, so the type can be set only after it.
    OrvaSim::updateDevice([simType](OrvaSim::DeviceModel& card) { card.simType = simType; });
    if (!typeReadable)
        OrvaSim::scriptCall("ORVA_DevSrv_GetSimType", -1);
    const int before = settle().size();

    HostStub::queueMessageBoxAnswer(0);
    typeAndConfirm(kWrongPuk, QStringLiteral("4321"), QStringLiteral("4321"));
    QCOMPARE(boxTexts(), QStringList(QStringLiteral("The %1 card is permanently blocked. Please contact your "
                                                    "service provider.")
                                         .arg(cardName)));
    // The dialog is closed along with this message, and the box does not hang on it as the
    // ordinary failure box does.
    QVERIFY(!HostStub::messageBoxes().first().hadParent);
    QCOMPARE(OrvaSim::currentDevice().pukAttempts, 0);
    QTRY_VERIFY(!pukDialogShown());
    QVERIFY(!settle().mid(before).contains(578u));
}

void tst_DeviceMgrServicePukDlg::missingPrivilegeClosesTheDialog()
{
    QVERIFY(startWithPukRequired(10));
    const int before = settle().size();
    // The PUK typed below is right, so the refusal can come from this scripted result alone. The
    // simulated card is not touched by it and keeps its 10 attempts.
    OrvaSim::scriptCall("ORVA_DevSrv_UnblockPin", 6000);

    HostStub::queueMessageBoxAnswer(0);
    typeAndConfirm(kPuk, QStringLiteral("4321"), QStringLiteral("4321"));
    // No translation here: the built-in English text.
    QCOMPARE(boxTexts(),
             QStringList(QStringLiteral("This method is not allowed for calling process privileges. "
                                        "Please use system's WWAN UI to unblock the PIN")));
    // After a wrong PUK the dialog stays open for another try. Here another try could not help, so
    // it closes.
    QTRY_VERIFY(!pukDialogShown());
    QVERIFY(!settle().mid(before).contains(578u));
    QCOMPARE(OrvaSim::currentDevice().pukAttempts, 10);
}

void tst_DeviceMgrServicePukDlg::sdkFailureWithoutACountIsNotReadAsBlocked_data()
{
    QTest::addColumn<bool>("countReadable");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("label");
    // If the count can be read again, the failure is told like a wrong PUK and the label shows the
    // card's 10. If not, no box comes and the label says unknown. Neither row may show the message
    // for a blocked SIM.
    QTest::newRow("count read again")
        << true << QStringList(QStringLiteral("IDS_PIN_PUK_FAILED")) << QStringLiteral("10");
    QTest::newRow("count unreadable") << false << QStringList() << QStringLiteral("IDS_MAINFRM_UNKNOWN");
}

// The SDK's answer fails without writing the attempts byte, which the
// logic preset to 0: that is no news of a dead SIM.
void tst_DeviceMgrServicePukDlg::sdkFailureWithoutACountIsNotReadAsBlocked()
{
    QFETCH(bool, countReadable);
    QFETCH(QStringList, boxes);
    QFETCH(QString, label);
    QVERIFY(startWithPukRequired(10));
    OrvaSim::scriptCall("ORVA_DevSrv_UnblockPin", -1);
    // Scripted once the dialog is open, so the count was readable at opening and fails just when
    // it is read again.
    if (!countReadable)
        OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", -1, 3);

    // Answered whether or not a box comes, so that a wrong box cannot hang.
    HostStub::queueMessageBoxAnswer(0);
    typeAndConfirm(kPuk, QStringLiteral("4321"), QStringLiteral("4321"));
    // Lets late events arrive first, so that a box opened after the click is counted too.
    settle();
    QCOMPARE(boxTexts(), boxes);
    QVERIFY(pukDialogShown());
    QCOMPARE(attemptsLabel()->text(), label);
    QVERIFY(entry("DeviceMgrUI_editPUKText")->text().isEmpty());
    QCOMPARE(OrvaSim::currentDevice().pukAttempts, 10);
}

void tst_DeviceMgrServicePukDlg::cardRemovedInsideTheFailureBoxLeavesNoDialog()
{
    CDeviceMgrService* service = startWithPukRequired(10);
    QVERIFY(service);
    const int before = settle().size();

    // The callback runs while the box is still open. Waiting and then processing events makes the
    // service handle the removal inside the box, before the PUK handler goes on.
    HostStub::queueMessageBoxAnswer(0, [](QMessageBox*) {
        OrvaSim::unplugDevice(kCard);
        OrvaSim::waitForEvents();
        QCoreApplication::processEvents();
    });
    typeAndConfirm(kWrongPuk, QStringLiteral("4321"), QStringLiteral("4321"));
    QCOMPARE(boxTexts(), QStringList(QStringLiteral("IDS_PIN_PUK_FAILED")));
    settle();
    QVERIFY(!pukDialogShown());
    QVERIFY(!settle().mid(before).contains(578u));
    // The removal has set this state. The handler must not put back DEVMGR_UNLOCK_PIN when its box
    // returns.
    QCOMPARE(service->m_enPinState, DEVMGR_PIN_UNKNOWN);
}

void tst_DeviceMgrServicePukDlg::dialogClosedInsideItsBoxStaysClosed_data()
{
    QTest::addColumn<QString>("puk");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("box");
    // Equal PINs get as far as the SDK and its failure box, while 4322 stops at the comparison.
    // Both boxes are opened by the OK handler, so both ways back from a box are covered.
    QTest::newRow("wrong PUK") << kWrongPuk << "4321"
                               << "IDS_PIN_PUK_FAILED";
    QTest::newRow("differing new PINs") << kPuk << "4322"
                                        << "IDS_PIN_MSG_PIN_DIFFER";
}

// The card reports its SIM unusable while the user reads the PUK dialog's
// box: the service closes its popups and says so, and the dialog it closed
// does not come back when the box returns.
void tst_DeviceMgrServicePukDlg::dialogClosedInsideItsBoxStaysClosed()
{
    QFETCH(QString, puk);
    QFETCH(QString, confirmation);
    QFETCH(QString, box);
    CDeviceMgrService* service = startWithPukRequired(10);
    QVERIFY(service);
    settle();

    // The second box opens while the events below are processed, inside the first one. Its answer
    // must therefore be queued here, before the event is sent, or the test would hang.
    HostStub::queueMessageBoxAnswer(0, [](QMessageBox*) {
        HostStub::queueMessageBoxAnswer(0);
        OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_SIM_INVALID);
        OrvaSim::waitForEvents();
        QCoreApplication::processEvents();
    });
    typeAndConfirm(puk, QStringLiteral("4321"), confirmation);
    settle();
    // The box, then the invalid-SIM message.
    QCOMPARE(boxTexts().size(), 2);
    QCOMPARE(boxTexts().first(), box);
    QVERIFY(!pukDialogShown());
    // Two answers were queued and two boxes came, so none may be left over.
    QCOMPARE(HostStub::pendingMessageBoxAnswers(), 0);
}

// The removal is waiting in the queue when the PUK is accepted; the events
// the handler lets through bring it in.
void tst_DeviceMgrServicePukDlg::cardRemovedWhileTheRightPukIsAcceptedIsNotReportedReady()
{
    CDeviceMgrService* service = startWithPukRequired(10);
    QVERIFY(service);
    const int before = settle().size();
    // The SDK still answers for the card that is going.
    OrvaSim::scriptCall("ORVA_DevSrv_UnblockPin", 0);
    QVariantMap notLocked;
    notLocked.insert(QStringLiteral("status"), 2);
    OrvaSim::scriptCall("ORVA_DevSrv_GetCardLockStatus", 0, -1, notLocked);
    // Typed while the card is still there. The click comes separately below, because the removal
    // has to be queued between the two.
    typeCodes(kPuk, QStringLiteral("4321"), QStringLiteral("4321"));
    OrvaSim::unplugDevice(kCard);
    // No processEvents here, unlike in the box callbacks: it would deliver the removal before OK
    // is pressed.
    OrvaSim::waitForEvents();

    QTest::mouseClick(okButton(), Qt::LeftButton);
    QVERIFY(!settle().mid(before).contains(578u));
    QVERIFY(!service->m_bValidPinState);
    QVERIFY(!pukDialogShown());
}

void tst_DeviceMgrServicePukDlg::okDuringACallSendsNoPuk()
{
    CDeviceMgrService* service = startWithPukRequired(10);
    QVERIFY(service);
    // Sent after the dialog has opened, so it is OK itself that has to notice the call.
    service->Notify(785, 0, 0);
    OrvaSim::resetCallCounts();

    HostStub::queueMessageBoxAnswer(0);
    typeAndConfirm(kPuk, QStringLiteral("4321"), QStringLiteral("4321"));
    QCOMPARE(boxTexts(), QStringList(QStringLiteral("IDS_PROMPT_CALLING_DISABLE")));
    QCOMPARE(HostStub::messageBoxes().first().icon, QMessageBox::Warning);
    QTRY_VERIFY(!pukDialogShown());
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_UnblockPin"), 0);
    // An accepted PUK would have brought the PIN attempts back to 3, so 0 shows that the card is
    // still locked.
    QCOMPARE(OrvaSim::currentDevice().pinAttempts, 0);
}

void tst_DeviceMgrServicePukDlg::missingMainMenuStillUnblocks()
{
    CDeviceMgrService* service = startWithPukRequired(10, false);
    QVERIFY(service);
    const int before = settle().size();

    typeAndConfirm(kPuk, QStringLiteral("4321"), QStringLiteral("4321"));
    QTRY_VERIFY(!pukDialogShown());
    QCOMPARE(settle().mid(before), Codes({578}));
    QCOMPARE(OrvaSim::currentDevice().pinAttempts, 3);
    QVERIFY(HostStub::calls(QStringLiteral("MainMenu")).isEmpty());
}

// The PIN dialog's last wrong PIN hands over to this dialog; the main menu
// is only told about it.
void tst_DeviceMgrServicePukDlg::missingMainMenuStillSwitchesFromThePinDialog()
{
    CDeviceMgrService* service = startWithPukRequired(10, false);
    QVERIFY(service);
    // Closed by code: no question.
    service->m_pdialogPUKDlg->m_bShowErrPopup = false;
    service->m_pdialogPUKDlg->close();
    // One attempt left and the PIN switched off: EnablePIN opens the PIN dialog, and a single
    // wrong entry brings the count to 0. The PUK count is still the 10 from the start.
    OrvaSim::updateDevice([](OrvaSim::DeviceModel& card) {
        card.pinEnabled = false;
        card.pinAttempts = 1;
    });
    service->EnablePIN();
    QDialog* pinDialog = service->m_pdialogPINDlg;
    QVERIFY(pinDialog && pinDialog->isVisible());
    QPushButton* ok = nullptr;
    // The button is found by its text, which is the bare key because no translation is installed
    // here.
    for (QPushButton* button : pinDialog->findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String("IDS_MAINFRM_OK_PROMPT"))
            ok = button;
    }
    QVERIFY(ok);
    const int before = settle().size();

    // Keeps a box from blocking the click. The test does not check whether one came.
    HostStub::queueMessageBoxAnswer(0);
    QTest::keyClicks(pinDialog->findChild<LineEdit*>(), QStringLiteral("9999"));
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(OrvaSim::currentDevice().pinAttempts, 0);
    QTRY_VERIFY(pukDialogShown());
    QVERIFY(!pinDialog->isVisible());
    QCOMPARE(service->m_enPinState, DEVMGR_UNLOCK_PIN);
    QCOMPARE(attemptsLabel()->text(), QStringLiteral("10"));
    // The handover is announced with 579 alone. The 578 that follows an accepted code must not
    // appear.
    QCOMPARE(settle().mid(before), Codes({579}));
    QVERIFY(HostStub::calls(QStringLiteral("MainMenu")).isEmpty());
}

// The SIM's state news (6012) rewrites the shared PIN state while the
// dialog is open; typing and OK still belong to this dialog.
void tst_DeviceMgrServicePukDlg::pinStateRewrittenWhileOpenStillUnblocks()
{
    CDeviceMgrService* service = startWithPukRequired(10);
    QVERIFY(service);
    QVariantMap ready;
    ready.insert(QStringLiteral("status"), 2);
    ready.insert(QStringLiteral("satisfied"), 0);
    OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", 0, 1, ready);
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_NO_PIN);
    // Also delivers the event sent above, so the state checked next is the rewritten one.
    const int before = settle().size();
    // Makes sure the rewrite has happened. Without it the rest would pass for the ordinary
    // unblocking and prove nothing new.
    QCOMPARE(service->m_enPinState, DEVMGR_PIN_VERIFY);

    typeAndConfirm(kPuk, QStringLiteral("4321"), QStringLiteral("4321"));
    QTRY_VERIFY(!pukDialogShown());
    QCOMPARE(settle().mid(before), Codes({578}));
    QCOMPARE(OrvaSim::currentDevice().pinAttempts, 3);
}

void tst_DeviceMgrServicePukDlg::cancelAsksWithOkAndCancelAndClearsTheEntries()
{
    QVERIFY(startWithPukRequired(10));
    typeCodes(QStringLiteral("1234"), QStringLiteral("56"), QStringLiteral("7"));

    // The answer is the button's index: 1 is Cancel, which keeps the dialog and the typed codes,
    // and 0 further down is OK, which closes it.
    HostStub::queueMessageBoxAnswer(1);
    QTest::mouseClick(widget<QPushButton>("DeviceMgrUI_buttonPUKCancel"), Qt::LeftButton);
    // value(0) gives an empty record when no box came, so the comparison fails instead of reading
    // past the end of the list.
    QCOMPARE(HostStub::messageBoxes().value(0).buttonKeys,
             QStringList({QStringLiteral("IDS_OK"), QStringLiteral("IDS_CANCEL")}));
    QVERIFY(pukDialogShown());
    QCOMPARE(entry("DeviceMgrUI_editPUKText")->text(), QStringLiteral("1234"));

    HostStub::queueMessageBoxAnswer(0);
    QTest::mouseClick(widget<QPushButton>("DeviceMgrUI_buttonPUKCancel"), Qt::LeftButton);
    QTRY_VERIFY(!pukDialogShown());
    // The entries can still be looked up because the closed dialog is hidden, not destroyed. A
    // later opening must not show the old codes.
    for (const char* name :
         {"DeviceMgrUI_editPUKText", "DeviceMgrUI_editPUKPINText", "DeviceMgrUI_editConfirmPUKPINText"})
        QVERIFY(entry(name)->text().isEmpty());
    // Closing the dialog does not change what the card asks for.
    QCOMPARE(m_service->m_enPinState, DEVMGR_UNLOCK_PIN);
}

void tst_DeviceMgrServicePukDlg::languageChangeKeepsTheAttemptsLabel()
{
    CDeviceMgrService* service = startWithPukRequired(10);
    QVERIFY(service);
    QCOMPARE(attemptsLabel()->text(), QStringLiteral("10"));
    // Makes the card's count differ from the label's, so that a fresh read during the language
    // change would show as 7.
    OrvaSim::updateDevice([](OrvaSim::DeviceModel& card) { card.pukAttempts = 7; });

    QVERIFY(HostStub::installTranslations(translationsFile()));
    service->Notify(320, 0, 0);
    QCOMPARE(service->m_pdialogPUKDlg->windowTitle(), QStringLiteral("Unblock PIN"));
    QCOMPARE(widget<QLabel>("DeviceMgrUI_labelPUK")->text(), QStringLiteral("PUK:"));
    QCOMPARE(widget<QLabel>("DeviceMgrUI_labelNewPIN")->text(), QStringLiteral("New PIN:"));
    QCOMPARE(widget<QLabel>("DeviceMgrUI_labelConfirmPIN")->text(), QStringLiteral("Confirm new PIN:"));
    QCOMPARE(okButton()->text(), QStringLiteral("OK"));
    QCOMPARE(widget<QPushButton>("DeviceMgrUI_buttonPUKCancel")->text(), QStringLiteral("Cancel"));
    // The label keeps the text it got at opening, before the translation: neither the card's 7 nor
    // the English wording around the number.
    QCOMPARE(attemptsLabel()->text(), QStringLiteral("10"));
}

// Supplies main with a QApplication, which the widgets need. The moc file has to be included
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_DeviceMgrServicePukDlg)
#include "tst_DeviceMgrServicePukDlg.moc"

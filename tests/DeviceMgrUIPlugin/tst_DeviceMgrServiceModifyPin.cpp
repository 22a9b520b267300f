// Changing the PIN through the service's change-PIN dialog, as the host's
// menu opens it: entry lengths and OK, a mismatched confirmation, the right
// change (the new PIN then works on the SDK stand-in's card), wrong current
// PINs down to the PUK dialog, a count the card never gave, and the dialog
// without a main menu.
#include "DeviceMgrService.h"
#include "DeviceMgrUILogic.h"
#include "LineEdit.h"

#include "../support/HostFixture.h"
#include "../support/ServiceFixture.h"

#include "CommonUtils.h"
#include "HostControl.h"
#include "SdkControl.h"

#include <QtGui/QClipboard>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

using HostFixture::boxTexts;
using HostFixture::settle;

} // namespace

// Each test starts its own service through openDialog, which plugs a simulated card and opens the
// change-PIN dialog. Input goes in as key and mouse events; results are read from the widgets, the
// recorded message boxes and the simulated card.
class tst_DeviceMgrServiceModifyPin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void okNeedsFourDigitsInEachEntry_data();
    void okNeedsFourDigitsInEachEntry();
    void mismatchSendsNothing_data();
    void mismatchSendsNothing();
    void rightChangeMakesTheNewPinTheCardsPin();
    void wrongCurrentPinDownToThePukDialog();
    void staleCountIsCheckedWithTheCard();
    void unreadableCountReadsUnknown();
    void removalDuringTheFailureBoxOpensNoPukDialog();
    void languageChangeRetranslatesTheLabels();
    void withoutAMainMenuThePinStillChanges();
    void cancelClosesWithoutAQuestion();
    void shiftDeleteInTheEntriesCopiesNothing();

private:
    // With countReadable false every PIN-status read fails from the opening on.
    bool openDialog(int attempts = 3, bool countReadable = true);
    // Null before the service is started and whenever it has no change-PIN dialog. The helpers
    // below pass that null on, and openDialog returns false if a part is missing, so a test may
    // use ok() and entry() unchecked once openDialog has succeeded.
    ExtendDialog* dialog() const { return m_service ? m_service->m_pdialogModifyDlg.data() : nullptr; }
    LineEdit* entry(const char* name) const
    {
        return dialog() ? dialog()->findChild<LineEdit*>(QLatin1String(name)) : nullptr;
    }
    QPushButton* ok() const
    {
        return dialog() ? dialog()->findChild<QPushButton*>(QStringLiteral("DeviceMgrUI_buttonModOK"))
                        : nullptr;
    }
    // An absent label reads as an empty text, so a comparison fails with a message instead of
    // crashing.
    QString attemptsLabel() const
    {
        QLabel* label =
            dialog() ? dialog()->findChild<QLabel*>(QStringLiteral("DeviceMgrUI_labelModTimes")) : nullptr;
        return label ? label->text() : QString();
    }
    void type(const QString& current, const QString& newPin, const QString& confirmation);

    QTemporaryDir m_dir;
    HostFixture::RecordingServices m_host;
    CDeviceMgrService* m_service = nullptr;
};

void tst_DeviceMgrServiceModifyPin::initTestCase()
{
    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
}

void tst_DeviceMgrServiceModifyPin::init()
{
    HostFixture::resetHostAndSdk();
    CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QStringLiteral("0"));
    m_host.create(QSize(640, 480));
    QVERIFY(HostStub::installTranslations(HostFixture::translationsFile()));
    // The service is not started here, so that a test can change the host's set-up first, as the
    // one without a main menu does.
    m_service = nullptr;
}

void tst_DeviceMgrServiceModifyPin::cleanup()
{
    SERVICEFIXTURE_CLEANUP(m_host, m_service);
}

bool tst_DeviceMgrServiceModifyPin::openDialog(int attempts, bool countReadable)
{
    m_service = HostFixture::startService(m_host.frame);
    if (!m_service)
        return false;
    OrvaSim::DeviceModel model = HostFixture::card(QStringLiteral("Orva E160"), 3);
    model.pinEnabled = true;
    model.pinVerified = true;
    OrvaSim::plugDevice(model);
    settle();
    // The count is set after the service has dealt with the plugged card. A low count is thus
    // first met by the dialog and not by the handling of the insertion.
    OrvaSim::updateDevice([attempts](OrvaSim::DeviceModel& card) { card.pinAttempts = attempts; });
    // Forgets what starting and plugging caused, so the tests see just the calls and boxes from
    // the dialog's opening on.
    HostStub::clearCalls();
    HostStub::clearMessageBoxes();
    // Has to be scripted before ModifyPIN, which reads the count for the label while it opens the
    // dialog.
    if (!countReadable)
        OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", -1, -1);
    m_service->ModifyPIN();
    return dialog() && dialog()->isVisible() && ok() && entry("DeviceMgrUI_editCurrPINText") &&
           entry("DeviceMgrUI_editNewPINText") && entry("DeviceMgrUI_editConfirmNewPINText");
}

void tst_DeviceMgrServiceModifyPin::type(const QString& current, const QString& newPin,
                                         const QString& confirmation)
{
    // Key events pass through the entry's validator and length limit, which setText would not do
    // for the validator. Digits are added to what the entry already holds.
    QTest::keyClicks(entry("DeviceMgrUI_editCurrPINText"), current);
    QTest::keyClicks(entry("DeviceMgrUI_editNewPINText"), newPin);
    QTest::keyClicks(entry("DeviceMgrUI_editConfirmNewPINText"), confirmation);
}

void tst_DeviceMgrServiceModifyPin::okNeedsFourDigitsInEachEntry_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("newPin");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("confirmationLength");

    // OK depends on the shortest of the three entries: here the confirmation has three digits, in
    // the next row the current PIN has.
    QTest::newRow("4, 4, 3") << "1234"
                             << "5678"
                             << "567" << false << 3;
    QTest::newRow("3, 4, 4") << "123"
                             << "5678"
                             << "5678" << false << 4;
    QTest::newRow("4, 4, 4") << "1234"
                             << "5678"
                             << "5678" << true << 4;
    QTest::newRow("8, 8, 8") << "12345678"
                             << "87654321"
                             << "87654321" << true << 8;
    // The ninth digit is refused, so the confirmation becomes 56789012. It no longer equals the
    // new PIN, yet OK is enabled: it looks at lengths alone, and the comparison waits for the
    // click.
    QTest::newRow("9 typed, 8 kept") << "1234"
                                     << "5678"
                                     << "567890123" << true << 8;
    // The letters are refused one by one and 567 remains, three digits and so one too few.
    QTest::newRow("letters dropped") << "1234"
                                     << "5678"
                                     << "5a6b7c" << false << 3;
}

void tst_DeviceMgrServiceModifyPin::okNeedsFourDigitsInEachEntry()
{
    QFETCH(QString, current);
    QFETCH(QString, newPin);
    QFETCH(QString, confirmation);
    QFETCH(bool, enabled);
    QFETCH(int, confirmationLength);

    QVERIFY(openDialog());
    QCOMPARE(dialog()->windowTitle(), m_service->tr(QStringLiteral("IDS_MAINFRM_PIN_CHANGE_WINDOWSTXT")));
    QVERIFY(!ok()->isEnabled());
    type(current, newPin, confirmation);
    QCOMPARE(ok()->isEnabled(), enabled);
    QCOMPARE(entry("DeviceMgrUI_editConfirmNewPINText")->text().length(), confirmationLength);
}

void tst_DeviceMgrServiceModifyPin::mismatchSendsNothing_data()
{
    QTest::addColumn<QString>("newPin");
    QTest::addColumn<QString>("confirmation");
    QTest::newRow("different digits") << "5678"
                                      << "5679";
    // Both entries have at least four digits, so OK is enabled and the click gets as far as the
    // comparison.
    QTest::newRow("different lengths") << "5678"
                                       << "56789";
}

void tst_DeviceMgrServiceModifyPin::mismatchSendsNothing()
{
    QFETCH(QString, newPin);
    QFETCH(QString, confirmation);
    QVERIFY(openDialog());
    OrvaSim::resetCallCounts();
    // Queued before the click, because the box opens and is answered inside it.
    HostStub::queueMessageBoxAnswer(0);
    type(QStringLiteral("1234"), newPin, confirmation);
    QTest::mouseClick(ok(), Qt::LeftButton);
    settle();

    QCOMPARE(boxTexts(), QStringList{m_service->tr(QStringLiteral("IDS_PIN_MSG_PIN_DIFFER"))});
    // The two new PINs are compared before the card is involved, so a typing mistake costs no
    // attempt.
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_ChangePin"), 0);
    QVERIFY(dialog()->isVisible());
    // The dialog stays open but starts over: the entries are emptied, which in turn disables OK.
    QVERIFY(entry("DeviceMgrUI_editCurrPINText")->text().isEmpty());
    QVERIFY(entry("DeviceMgrUI_editConfirmNewPINText")->text().isEmpty());
    QVERIFY(!ok()->isEnabled());
    QCOMPARE(OrvaSim::currentDevice().pin, QStringLiteral("1234"));
}

void tst_DeviceMgrServiceModifyPin::rightChangeMakesTheNewPinTheCardsPin()
{
    QVERIFY(openDialog());
    HostStub::queueMessageBoxAnswer(0);
    type(QStringLiteral("1234"), QStringLiteral("24682468"), QStringLiteral("24682468"));
    QTest::mouseClick(ok(), Qt::LeftButton);
    settle();

    QCOMPARE(boxTexts(), QStringList{m_service->tr(QStringLiteral("IDS_MAINFRM_CHANGEPIN_SUCCESS"))});
    QVERIFY(!dialog()->isVisible());
    QCOMPARE(HostStub::calls(QStringLiteral("MainMenu")).size(), 0);

    // The card now takes the new PIN and refuses the old one.
    DeviceMgrUILogic* logic = m_service->m_pUILogic.load();
    int attempts = 0;
    // ProcessPIN gives 1 for a refused PIN and 0 for an accepted one. The old PIN is tried first
    // because the accepted call switches the card's PIN off, as the last check shows.
    QCOMPARE(logic->ProcessPIN(QStringLiteral("1234"), attempts, DEVMGR_PIN_DISABLE), 1);
    QCOMPARE(logic->ProcessPIN(QStringLiteral("24682468"), attempts, DEVMGR_PIN_DISABLE), 0);
    QVERIFY(!OrvaSim::currentDevice().pinEnabled);
}

void tst_DeviceMgrServiceModifyPin::wrongCurrentPinDownToThePukDialog()
{
    // Two attempts walk through both outcomes: the first wrong PIN takes the count from 2 to 1 and
    // the dialog stays, the second takes it to 0 and the PUK dialog takes over.
    QVERIFY(openDialog(2));
    // Just the end is compared, as the text before the number comes from the translation.
    QVERIFY2(attemptsLabel().endsWith(QLatin1String("2")), qPrintable(attemptsLabel()));

    HostStub::queueMessageBoxAnswer(0);
    type(QStringLiteral("9999"), QStringLiteral("5678"), QStringLiteral("5678"));
    QTest::mouseClick(ok(), Qt::LeftButton);
    settle();
    QCOMPARE(boxTexts(), QStringList{m_service->tr(QStringLiteral("IDS_PIN_CHANGE_FAILED"))});
    QCOMPARE(OrvaSim::currentDevice().pinAttempts, 1);
    QVERIFY(dialog()->isVisible());
    QVERIFY(entry("DeviceMgrUI_editCurrPINText")->text().isEmpty());
    QVERIFY2(attemptsLabel().endsWith(QLatin1String("1")), qPrintable(attemptsLabel()));
    QVERIFY(!m_service->m_pdialogPUKDlg);

    // Drops the first box from the record, so the next comparison again expects exactly one.
    HostStub::clearMessageBoxes();
    HostStub::queueMessageBoxAnswer(0);
    type(QStringLiteral("9999"), QStringLiteral("5678"), QStringLiteral("5678"));
    QTest::mouseClick(ok(), Qt::LeftButton);
    settle();
    QCOMPARE(boxTexts(), QStringList{m_service->tr(QStringLiteral("IDS_PIN_CHANGE_FAILED"))});
    QCOMPARE(OrvaSim::currentDevice().pinAttempts, 0);
    QVERIFY(!dialog()->isVisible());
    QVERIFY(m_service->m_pdialogPUKDlg && m_service->m_pdialogPUKDlg->isVisible());
    // The state moves on together with the dialogs; handling that goes by the state now works for
    // the PUK.
    QCOMPARE(m_service->m_enPinState, DEVMGR_UNLOCK_PIN);
    QCOMPARE(OrvaSim::currentDevice().pin, QStringLiteral("1234"));
}

void tst_DeviceMgrServiceModifyPin::staleCountIsCheckedWithTheCard()
{
    QVERIFY(openDialog());
    // Left by an earlier operation that succeeded; the refusal below does
    // not read the card again.
    m_service->m_pUILogic.load()->m_iRetryTimes = 0;
    // The scripted refusal leaves the simulated card's count at 3. A service that trusted its
    // remembered 0 would open the PUK dialog, although the card still takes a PIN.
    OrvaSim::scriptCall("ORVA_DevSrv_ChangePin", 1);
    HostStub::queueMessageBoxAnswer(0);
    type(QStringLiteral("1234"), QStringLiteral("5678"), QStringLiteral("5678"));
    QTest::mouseClick(ok(), Qt::LeftButton);
    settle();

    QCOMPARE(boxTexts(), QStringList{m_service->tr(QStringLiteral("IDS_PIN_CHANGE_FAILED"))});
    QVERIFY(dialog()->isVisible());
    QVERIFY(!m_service->m_pdialogPUKDlg);
    QCOMPARE(m_service->m_enPinState, DEVMGR_PIN_MODIFY);
    // The 3 comes from the card, not from the stored value set above.
    QVERIFY2(attemptsLabel().endsWith(QLatin1String("3")), qPrintable(attemptsLabel()));
}

void tst_DeviceMgrServiceModifyPin::unreadableCountReadsUnknown()
{
    QVERIFY(openDialog(3, false));
    const QString unknown = m_service->tr(QStringLiteral("IDS_MAINFRM_UNKNOWN"));
    // On opening, the label has the translated prefix followed by the word for unknown. After a
    // reset it has that word alone, as the last check of this test expects.
    QCOMPARE(attemptsLabel(),
             m_service->remainingAttemptsPrefix(QStringLiteral("IDS_MAINFRM_PIN_REMAIN_PROMPT")) + unknown);
    // A failed read must not reach the user as a number.
    QVERIFY(!attemptsLabel().contains(QLatin1String("-1")));

    // A mismatch resets the dialog, which reads the count again.
    HostStub::queueMessageBoxAnswer(0);
    type(QStringLiteral("1234"), QStringLiteral("5678"), QStringLiteral("5679"));
    QTest::mouseClick(ok(), Qt::LeftButton);
    settle();
    QCOMPARE(boxTexts(), QStringList{m_service->tr(QStringLiteral("IDS_PIN_MSG_PIN_DIFFER"))});
    QVERIFY(dialog()->isVisible());
    QCOMPARE(attemptsLabel(), unknown);
}

void tst_DeviceMgrServiceModifyPin::removalDuringTheFailureBoxOpensNoPukDialog()
{
    // With one attempt left, a wrong PIN would normally lead to the PUK dialog, as in the test
    // that counts down from 2.
    QVERIFY(openDialog(1));
    // Runs while the failure box is open. settle() lets the service handle the removal inside the
    // box's loop, so the card is gone by the time the click handler goes on.
    HostStub::queueMessageBoxAnswer(0, [](QMessageBox*) {
        OrvaSim::unplugDevice(QStringLiteral("Orva E160"));
        settle();
    });
    type(QStringLiteral("9999"), QStringLiteral("5678"), QStringLiteral("5678"));
    QTest::mouseClick(ok(), Qt::LeftButton);
    settle();

    QCOMPARE(boxTexts(), QStringList{m_service->tr(QStringLiteral("IDS_PIN_CHANGE_FAILED"))});
    QVERIFY(!m_service->m_pdialogPUKDlg);
    // Either outcome will do: the dialog may have been deleted with the card or just hidden.
    QVERIFY(!dialog() || !dialog()->isVisible());
}

void tst_DeviceMgrServiceModifyPin::languageChangeRetranslatesTheLabels()
{
    QVERIFY(openDialog());
    QLabel* label = dialog()->findChild<QLabel*>(QStringLiteral("DeviceMgrUI_labelNewPIN"));
    QLabel* times = dialog()->findChild<QLabel*>(QStringLiteral("DeviceMgrUI_labelModTimes"));
    QVERIFY(label && times);
    // Marker texts: the language itself stays the same, so without them a label that was not set
    // again would look right.
    label->setText(QStringLiteral("old"));
    times->setText(QStringLiteral("old count"));
    dialog()->setWindowTitle(QString());

    m_service->Notify(320, 0, 0);

    QCOMPARE(label->text(), m_service->tr(QStringLiteral("IDS_MAINFRM_INPUT_NEW_PIN_PROMPT")));
    QCOMPARE(dialog()->windowTitle(), m_service->tr(QStringLiteral("IDS_MAINFRM_PIN_CHANGE_WINDOWSTXT")));
    // The count is left alone by the notification; it keeps its marker while the title and the
    // prompt are renewed.
    QCOMPARE(times->text(), QStringLiteral("old count"));
}

void tst_DeviceMgrServiceModifyPin::withoutAMainMenuThePinStillChanges()
{
    // Unregistered before openDialog starts the service, and the stored pointer is cleared
    // afterwards, so neither a lookup nor an earlier result can supply a main menu.
    HostStub::unregisterPlugin(QStringLiteral(CLSID_MAINMENU), NUM_MAINMENU);
    QVERIFY(openDialog());
    m_service->m_pMainMenu = nullptr;
    HostStub::queueMessageBoxAnswer(0);
    type(QStringLiteral("1234"), QStringLiteral("5678"), QStringLiteral("5678"));
    QTest::mouseClick(ok(), Qt::LeftButton);
    settle();

    QCOMPARE(OrvaSim::currentDevice().pin, QStringLiteral("5678"));
    QCOMPARE(boxTexts(), QStringList{m_service->tr(QStringLiteral("IDS_MAINFRM_CHANGEPIN_SUCCESS"))});
}

void tst_DeviceMgrServiceModifyPin::cancelClosesWithoutAQuestion()
{
    QVERIFY(openDialog());
    // Three valid entries make OK available, so the unchanged PIN below shows that Cancel sends
    // nothing even when a change was ready.
    type(QStringLiteral("1234"), QStringLiteral("5678"), QStringLiteral("5678"));
    QTest::mouseClick(dialog()->findChild<QPushButton*>(QStringLiteral("DeviceMgrUI_buttonModCancel")),
                      Qt::LeftButton);
    settle();
    QVERIFY(!dialog()->isVisible());
    QVERIFY(HostStub::messageBoxes().isEmpty());
    QCOMPARE(OrvaSim::currentDevice().pin, QStringLiteral("1234"));
}

void tst_DeviceMgrServiceModifyPin::shiftDeleteInTheEntriesCopiesNothing()
{
    QVERIFY(openDialog());
    type(QStringLiteral("1234"), QStringLiteral("5678"), QStringLiteral("5678"));
    QApplication::clipboard()->setText(QStringLiteral("clipboard"));
    for (const char* name :
         {"DeviceMgrUI_editCurrPINText", "DeviceMgrUI_editNewPINText", "DeviceMgrUI_editConfirmNewPINText"}) {
        LineEdit* edit = entry(name);
        // Copying and cutting act on the selection; without one the keys below would have nothing
        // to take and the test would prove nothing.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete, Qt::ShiftModifier);
        QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        // Four digits left means that neither cut shortcut removed the text, just as the clipboard
        // check after the loop shows that nothing was copied.
        QCOMPARE(edit->text().length(), 4);
    }
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("clipboard"));
}

QTEST_MAIN(tst_DeviceMgrServiceModifyPin)
#include "tst_DeviceMgrServiceModifyPin.moc"

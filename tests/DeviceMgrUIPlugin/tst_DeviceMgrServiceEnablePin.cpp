// Switching PIN protection on and off through the service's PIN dialog, as
// the host's menu opens it: the right and the wrong PIN (with the count in
// the SDK stand-in's card), the last attempt that hands over to the PUK
// dialog, the dialog while the PUK is already needed, Cancel, the language
// change, and the entry's refusal to copy.
#include "DeviceMgrService.h"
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

// Each comparison adds 0 or 1. openDialog clears the recorded calls just before the menu command,
// so the result counts updates from that command onwards, not those of the start.
int menuUpdates()
{
    int count = 0;
    for (const HostStub::HostCall& call : HostStub::calls(QStringLiteral("MainMenu")))
        count += call.operation == QLatin1String("UpdatePINMenu");
    return count;
}

} // namespace

class tst_DeviceMgrServiceEnablePin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rightAndWrongPin_data();
    void rightAndWrongPin();
    void lastWrongPinOpensThePukDialog_data();
    void lastWrongPinOpensThePukDialog();
    void whileThePukIsNeededNoAttemptIsSpent();
    void removalDuringTheFailureBoxOpensNoPukDialog();
    void unknownCountClosesTheDialogSilently();
    void unreadableCountReadsUnknown();
    void cancelClosesWithoutAQuestion();
    void languageChangeRetitlesOnlyTheTitleAndButtons();
    void shiftDeleteInTheEntryCopiesNothing();

private:
    // A card with the given protection plugged and started, then the menu
    // command given; false when the dialog did not open.
    // With countReadable false every PIN-status read fails from the opening on.
    bool openDialog(bool enable, int attempts = 3, bool countReadable = true);
    ExtendDialog* dialog() const { return m_service ? m_service->m_pdialogPINDlg.data() : nullptr; }
    LineEdit* entry() const;
    // The key is a translation key, not the button's text. Null means that no button bears that
    // translation at the moment, which the language test relies on.
    QPushButton* button(const char* key) const;
    QString attemptsLabel() const;

    QTemporaryDir m_dir;
    HostFixture::RecordingServices m_host;
    CDeviceMgrService* m_service = nullptr;
};

void tst_DeviceMgrServiceEnablePin::initTestCase()
{
    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
}

void tst_DeviceMgrServiceEnablePin::init()
{
    // The reset precedes the setting and the translations, which would otherwise be at its mercy.
    HostFixture::resetHostAndSdk();
    CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QStringLiteral("0"));
    m_host.create(QSize(640, 480));
    QVERIFY(HostStub::installTranslations(HostFixture::translationsFile()));
    m_service = nullptr;
}

void tst_DeviceMgrServiceEnablePin::cleanup()
{
    SERVICEFIXTURE_CLEANUP(m_host, m_service);
}

bool tst_DeviceMgrServiceEnablePin::openDialog(bool enable, int attempts, bool countReadable)
{
    m_service = HostFixture::startService(m_host.frame);
    if (!m_service)
        return false;
    OrvaSim::DeviceModel model = HostFixture::card(QStringLiteral("Orva E160"), 3);
    // To disable, protection is on and the PIN was given at start.
    model.pinEnabled = !enable;
    model.pinVerified = !enable;
    OrvaSim::plugDevice(model);
    settle();
    // The count is changed only after the start has settled, so even a test with 0 or 1 attempts
    // starts with the card's usual count.
    OrvaSim::updateDevice([attempts](OrvaSim::DeviceModel& card) { card.pinAttempts = attempts; });
    // Calls and boxes from the start are dropped, so the tests can compare full lists and exact
    // counts.
    HostStub::clearCalls();
    HostStub::clearMessageBoxes();
    // Scripted after the start, so the service reads the PIN status normally there and first meets
    // the failure when the dialog opens.
    if (!countReadable)
        OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", -1, -1);
    if (enable)
        m_service->EnablePIN();
    else
        m_service->DisablePIN();
    return dialog() && dialog()->isVisible();
}

LineEdit* tst_DeviceMgrServiceEnablePin::entry() const
{
    return dialog() ? dialog()->findChild<LineEdit*>(QStringLiteral("DeviceMgrUI_dialogInfoDlg")) : nullptr;
}

QPushButton* tst_DeviceMgrServiceEnablePin::button(const char* key) const
{
    if (!dialog())
        return nullptr;
    const QString text = m_service->tr(QLatin1String(key));
    // All buttons of the dialog share one object name, so the translated text decides.
    for (QPushButton* b : dialog()->findChildren<QPushButton*>(QStringLiteral("DeviceMgrUI_dialogInfoDlg"))) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

QString tst_DeviceMgrServiceEnablePin::attemptsLabel() const
{
    QLabel* label =
        dialog() ? dialog()->findChild<QLabel*>(QStringLiteral("DeviceMgrUI_m_plabelPINTimes")) : nullptr;
    return label ? label->text() : QString();
}

// A right PIN reverses the protection and leaves 3 attempts. A wrong one leaves the protection as
// it was and 2 attempts.
void tst_DeviceMgrServiceEnablePin::rightAndWrongPin_data()
{
    QTest::addColumn<bool>("enable");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("messageKey");
    QTest::addColumn<bool>("protectionAfter");
    QTest::addColumn<int>("attemptsAfter");

    QTest::newRow("enable, right") << true << "1234"
                                   << "IDS_MAINFRM_ENABLEPIN_SUCCESS" << true << 3;
    QTest::newRow("enable, wrong") << true << "4321"
                                   << "IDS_PIN_ENABLE_FAILED" << false << 2;
    // Eight digits are typed to show that a PIN longer than four is accepted by the entry, sent,
    // and charged as one attempt.
    QTest::newRow("enable, wrong of 8") << true << "12345678"
                                        << "IDS_PIN_ENABLE_FAILED" << false << 2;
    QTest::newRow("disable, right") << false << "1234"
                                    << "IDS_MAINFRM_DISABLEPIN_SUCCESS" << false << 3;
    QTest::newRow("disable, wrong") << false << "0000"
                                    << "IDS_PIN_DISABLE_FAILED" << true << 2;
}

void tst_DeviceMgrServiceEnablePin::rightAndWrongPin()
{
    QFETCH(bool, enable);
    QFETCH(QString, pin);
    QFETCH(QString, messageKey);
    QFETCH(bool, protectionAfter);
    QFETCH(int, attemptsAfter);

    QVERIFY(openDialog(enable));
    QCOMPARE(dialog()->objectName(), QStringLiteral("DeviceMgrUI_m_pdialogPINDlg"));
    QCOMPARE(dialog()->windowTitle(),
             m_service->tr(
                 QLatin1String(enable ? "IDS_MAINFRM_ENABLE_WINDOWSTXT" : "IDS_MAINFRM_DISABLE_WINDOWSTXT")));
    QVERIFY2(attemptsLabel().endsWith(QLatin1String("3")), qPrintable(attemptsLabel()));
    QPushButton* ok = button("IDS_MAINFRM_OK_PROMPT");
    QVERIFY(ok && entry());
    // The PIN is typed in two parts to find the limit: "1234" gives "123", with OK still disabled,
    // then "4", which enables it. For "12345678" the second part is "45678".
    QTest::keyClicks(entry(), pin.left(3));
    QVERIFY(!ok->isEnabled());
    QTest::keyClicks(entry(), pin.mid(3));
    QVERIFY(ok->isEnabled());

    // The data has no column for success, so it is derived: only the rows with the right PIN keep
    // all 3 attempts. A new row has to respect that.
    const bool success = attemptsAfter == 3;
    HostStub::queueMessageBoxAnswer(0);
    QTest::mouseClick(ok, Qt::LeftButton);
    settle();

    QCOMPARE(boxTexts(), QStringList{m_service->tr(messageKey)});
    const HostStub::MessageBoxRecord box = HostStub::messageBoxes().first();
    // The success box stands alone; the failure box belongs to the dialog.
    QCOMPARE(box.hadParent, !success);
    QCOMPARE(OrvaSim::currentDevice().pinEnabled, protectionAfter);
    QCOMPARE(OrvaSim::currentDevice().pinAttempts, attemptsAfter);
    QCOMPARE(dialog()->isVisible(), !success);
    if (success) {
        // The menu entry depends on the protection, so a successful switch must update it, and
        // just once.
        QCOMPARE(menuUpdates(), 1);
    } else {
        QVERIFY(entry()->text().isEmpty());
        QVERIFY(!ok->isEnabled());
        QVERIFY2(attemptsLabel().endsWith(QString::number(attemptsAfter)), qPrintable(attemptsLabel()));
        // The mode has to survive the failure, since the next click on OK uses the same dialog for
        // another try.
        QCOMPARE(m_service->m_enPinState, enable ? DEVMGR_PIN_ENABLE : DEVMGR_PIN_DISABLE);
    }
}

void tst_DeviceMgrServiceEnablePin::lastWrongPinOpensThePukDialog_data()
{
    QTest::addColumn<bool>("enable");
    QTest::newRow("enable") << true;
    QTest::newRow("disable") << false;
}

void tst_DeviceMgrServiceEnablePin::lastWrongPinOpensThePukDialog()
{
    QFETCH(bool, enable);
    // With one attempt left, "9999" takes the count to 0. The box must then name the locked PIN in
    // place of the usual failure text.
    QVERIFY(openDialog(enable, 1));
    HostStub::queueMessageBoxAnswer(0);
    QTest::keyClicks(entry(), QStringLiteral("9999"));
    QTest::mouseClick(button("IDS_MAINFRM_OK_PROMPT"), Qt::LeftButton);
    settle();

    QCOMPARE(boxTexts(), QStringList{m_service->tr(QStringLiteral("IDS_PIN_PIN_LOCKED"))});
    QCOMPARE(OrvaSim::currentDevice().pinAttempts, 0);
    QVERIFY(!dialog()->isVisible());
    QVERIFY(m_service->m_pdialogPUKDlg && m_service->m_pdialogPUKDlg->isVisible());
    QCOMPARE(m_service->m_pdialogPUKDlg->windowTitle(),
             m_service->tr(QStringLiteral("IDS_MAINFRM_PIN_UNLOCK_WINDOWSTXT")));
    // The mode moves on together with the dialogs, from enabling or disabling to unlocking.
    QCOMPARE(m_service->m_enPinState, DEVMGR_UNLOCK_PIN);
    QVERIFY(m_host.notify->codes().contains(579));
}

void tst_DeviceMgrServiceEnablePin::whileThePukIsNeededNoAttemptIsSpent()
{
    // The dialog opens even with 0 attempts left and shows that count; the way to the PUK dialog
    // goes through OK.
    QVERIFY(openDialog(true, 0));
    QVERIFY2(attemptsLabel().endsWith(QLatin1String("0")), qPrintable(attemptsLabel()));
    const int pukAttempts = OrvaSim::currentDevice().pukAttempts;
    HostStub::queueMessageBoxAnswer(0);
    // This is the right PIN, so the refusal can only come from the exhausted count. The PUK count
    // must stay as it was, since no PUK was entered.
    QTest::keyClicks(entry(), QStringLiteral("1234"));
    QTest::mouseClick(button("IDS_MAINFRM_OK_PROMPT"), Qt::LeftButton);
    settle();

    QCOMPARE(boxTexts(), QStringList{m_service->tr(QStringLiteral("IDS_PIN_PIN_LOCKED"))});
    QCOMPARE(OrvaSim::currentDevice().pukAttempts, pukAttempts);
    QVERIFY(!OrvaSim::currentDevice().pinEnabled);
    QVERIFY(m_service->m_pdialogPUKDlg && m_service->m_pdialogPUKDlg->isVisible());
}

void tst_DeviceMgrServiceEnablePin::removalDuringTheFailureBoxOpensNoPukDialog()
{
    QVERIFY(openDialog(true, 1));
    // Code 579 accompanies the hand-over to the PUK dialog. The count is taken beforehand so that
    // only a new one is noticed.
    const int notSentBefore = m_host.notify->codes().count(579);
    // The card is pulled while the failure box is open, so the service has to find out after the
    // box returns that no card is left to unlock.
    HostStub::queueMessageBoxAnswer(0, [](QMessageBox*) {
        OrvaSim::unplugDevice(QStringLiteral("Orva E160"));
        settle();
    });
    QTest::keyClicks(entry(), QStringLiteral("9999"));
    QTest::mouseClick(button("IDS_MAINFRM_OK_PROMPT"), Qt::LeftButton);
    settle();

    QCOMPARE(boxTexts(), QStringList{m_service->tr(QStringLiteral("IDS_PIN_PIN_LOCKED"))});
    QVERIFY(!m_service->m_pdialogPUKDlg);
    QVERIFY(!dialog() || !dialog()->isVisible());
    QCOMPARE(m_host.notify->codes().count(579), notSentBefore);
}

void tst_DeviceMgrServiceEnablePin::unknownCountClosesTheDialogSilently()
{
    QVERIFY(openDialog(true));
    // The card refuses and then cannot say how many attempts are left.
    OrvaSim::scriptCall("ORVA_DevSrv_EnablePin", -1);
    OrvaSim::scriptCall("ORVA_DevSrv_GetPinStatus", -1, -1);
    QTest::keyClicks(entry(), QStringLiteral("1234"));
    QTest::mouseClick(button("IDS_MAINFRM_OK_PROMPT"), Qt::LeftButton);
    settle();

    QVERIFY(boxTexts().isEmpty());
    QVERIFY(!dialog()->isVisible());
    // The closed dialog still exists and has been reset, so its entry and label can be checked
    // after it is hidden.
    QVERIFY(entry()->text().isEmpty());
    QCOMPARE(attemptsLabel(), m_service->tr(QStringLiteral("IDS_MAINFRM_UNKNOWN")));
    QCOMPARE(menuUpdates(), 1);
    QVERIFY(!m_service->m_pdialogPUKDlg);
}

void tst_DeviceMgrServiceEnablePin::unreadableCountReadsUnknown()
{
    // The dialog opens reset: an unknown count stands alone.
    QVERIFY(openDialog(true, 3, false));
    const QString unknown = m_service->tr(QStringLiteral("IDS_MAINFRM_UNKNOWN"));
    QCOMPARE(attemptsLabel(), unknown);

    // As built, before any reset, it follows the prefix; never "-1".
    QCOMPARE(m_service->rebuildPinDlg(m_service->m_pdialogPINDlg, &CDeviceMgrService::createPINDlg), 0);
    QCOMPARE(attemptsLabel(),
             m_service->remainingAttemptsPrefix(QStringLiteral("IDS_MAINFRM_PIN_REMAIN_PROMPT")) + unknown);
}

void tst_DeviceMgrServiceEnablePin::cancelClosesWithoutAQuestion()
{
    // The disabling dialog is used so that the card begins protected; protection still on
    // afterwards shows that the complete PIN was not sent.
    QVERIFY(openDialog(false));
    QTest::keyClicks(entry(), QStringLiteral("1234"));
    QTest::mouseClick(button("IDS_MAINFRM_CANCEL_PROMPT"), Qt::LeftButton);
    settle();

    QVERIFY(!dialog()->isVisible());
    QVERIFY(HostStub::messageBoxes().isEmpty());
    QVERIFY(OrvaSim::currentDevice().pinEnabled);
    QCOMPARE(OrvaSim::currentDevice().pinAttempts, 3);
}

void tst_DeviceMgrServiceEnablePin::languageChangeRetitlesOnlyTheTitleAndButtons()
{
    QVERIFY(openDialog(false));
    QLabel* prompt = dialog()->findChild<QLabel*>(QStringLiteral("DeviceMgrUI_dialogInfoDlg"));
    QVERIFY(prompt);
    // Title, prompt and OK are overwritten with markers, so whatever reads correctly afterwards
    // was set again by the service. With its marker the OK button cannot be found by its key until
    // it is retitled.
    dialog()->setWindowTitle(QString());
    prompt->setText(QStringLiteral("old"));
    button("IDS_MAINFRM_OK_PROMPT")->setText(QStringLiteral("old ok"));

    m_service->Notify(320, 0, 0);

    QCOMPARE(dialog()->windowTitle(), m_service->tr(QStringLiteral("IDS_MAINFRM_DISABLE_WINDOWSTXT")));
    QVERIFY(button("IDS_MAINFRM_OK_PROMPT"));
    // The prompt keeps its marker, which shows that the change reaches the title and the buttons
    // but does not rebuild the dialog.
    QCOMPARE(prompt->text(), QStringLiteral("old"));
}

void tst_DeviceMgrServiceEnablePin::shiftDeleteInTheEntryCopiesNothing()
{
    QVERIFY(openDialog(true));
    // A known text is put in place first, so any copy, even of masked characters, would be
    // noticed.
    QApplication::clipboard()->setText(QStringLiteral("clipboard"));
    QTest::keyClicks(entry(), QStringLiteral("1234"));
    // Copy and cut do nothing without a selection, so the whole entry is selected to make the
    // three key presses count.
    entry()->selectAll();
    QTest::keyClick(entry(), Qt::Key_Delete, Qt::ShiftModifier);
    QTest::keyClick(entry(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(entry(), Qt::Key_X, Qt::ControlModifier);

    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("clipboard"));
    // The length shows that cutting did not remove the text either.
    QCOMPARE(entry()->text().length(), 4);
}

// The stock main is enough here, since no test starts the program again as a child.
QTEST_MAIN(tst_DeviceMgrServiceEnablePin)
#include "tst_DeviceMgrServiceEnablePin.moc"

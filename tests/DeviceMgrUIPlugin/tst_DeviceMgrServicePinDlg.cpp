// What the PIN dialogs share, through dialogs built the way every PIN
// dialog builds its entries: OK following the code's length, Cancel and
// the close question, closing from outside while questions and boxes are
// open, the service's own boxes, the attempts text, and each handler
// acting on the dialog it came from.
#include "DeviceMgrService.h"

#include "../support/FixedTranslator.h"
#include "../support/HostFixture.h"
#include "../support/ServiceFixture.h"
#include "../support/TraceCapture.h"

#include "CommonUtils.h"
#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTranslator>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QRegExpValidator>
#include <QtTest/QtTest>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// A PIN dialog as the service's dialogs build one: a code entry set up by
// the service, OK and Cancel.
struct TestDlg
{
    // QPointers, since some tests destroy the dialog halfway: the pointers to it and to its child
    // widgets then read as null instead of dangling.
    QPointer<ExtendDialog> dialog;
    QPointer<LineEdit> edit;
    QPointer<QPushButton> ok;
    QPointer<QPushButton> cancel;
};

// Builds a dialog and stores its parts in the service members that belong to the mode, which is
// how the service's slots find them. Calling it twice with one mode overwrites those members,
// while the first dialog stays on the screen with its connections.
TestDlg buildDlg(CDeviceMgrService* service, E_DEVMGR_PIN_STATE mode)
{
    TestDlg built;
    // Verify and PUK are the two modes that ask before closing and need a SimDlg. The static_casts
    // in the switch rely on this condition: a mode added there with such a cast has to be added
    // here too.
    const bool asks = mode == DEVMGR_PIN_VERIFY || mode == DEVMGR_UNLOCK_PIN;
    ExtendDialog* dialog =
        asks ? new SimDlg(service->m_pParentWidget, Qt::Dialog | Qt::WindowCloseButtonHint, 1)
             : new ExtendDialog(service->m_pParentWidget, Qt::Dialog | Qt::WindowCloseButtonHint, 1);
    auto* content = new QWidget;
    auto* box = new QVBoxLayout(content);
    auto* row = new QHBoxLayout;
    built.dialog = dialog;
    built.edit = new LineEdit;
    built.ok = new QPushButton(QStringLiteral("OK"));
    built.cancel = new QPushButton(QStringLiteral("Cancel"));
    built.ok->setObjectName(QStringLiteral("TestOK"));
    built.cancel->setObjectName(QStringLiteral("TestCancel"));
    // Starts disabled, so an enabled OK in a test is the work of the service's text handler.
    built.ok->setEnabled(false);
    box->addWidget(built.edit);
    row->addWidget(built.ok);
    row->addWidget(built.cancel);
    box->addLayout(row);
    // The widgets were created without a parent. From here on they belong to the dialog and are
    // deleted with it.
    dialog->AddMainWidget(content);

    switch (mode) {
    case DEVMGR_PIN_VERIFY:
        service->m_pdialogVerifyPINDlg = static_cast<SimDlg*>(dialog);
        service->m_pVerifyeditPINText = built.edit;
        service->m_pbuttonVerifyOK = built.ok;
        service->setUpCodeEntry(built.edit, &CDeviceMgrService::showVerifyPinContextMenu);
        break;
    case DEVMGR_UNLOCK_PIN:
        // Gives the closing question OK and Cancel as its buttons in place of Yes and No.
        static_cast<SimDlg*>(dialog)->m_bOkCancelPopup = true;
        service->m_pdialogPUKDlg = static_cast<SimDlg*>(dialog);
        service->m_peditPUKText = built.edit;
        service->setUpCodeEntry(built.edit, &CDeviceMgrService::showPUKContextMenu);
        break;
    case DEVMGR_PIN_MODIFY:
        // As for the PUK, no OK button is handed to the service here, so tests of OK use the
        // verify mode or one of the default modes.
        service->m_pdialogModifyDlg = dialog;
        service->m_peditCurrPINText = built.edit;
        service->setUpCodeEntry(built.edit, &CDeviceMgrService::showCurrPinContextMenu);
        break;
    // Enable, disable and card lock share one set of members; setPinDlgMode tells the service
    // which of them the dialog stands for.
    default:
        service->m_pdialogPINDlg = dialog;
        service->m_peditPINText = built.edit;
        service->m_pbuttonPINOK = built.ok;
        service->setPinDlgMode(mode);
        service->setUpCodeEntry(built.edit, &CDeviceMgrService::showPinContextMenu);
        break;
    }
    // These connections are resolved by name at run time, so a misspelt signal or slot shows up as
    // a warning and a dead button, not as a build error.
    QObject::connect(built.cancel, SIGNAL(clicked()), service, SLOT(onCancelButtonClicked()));
    QObject::connect(dialog, SIGNAL(closeEvent(QCloseEvent*)), service, SLOT(onCloseDialog(QCloseEvent*)));
    // The state is set as a real command would leave it. Tests change it afterwards to show which
    // handlers depend on it.
    service->m_enPinState = mode;
    dialog->show();
    built.edit->setFocus();
    return built;
}

// Runs `inside` once a context menu is open, then closes it if it is still
// there.
void whileMenuOpen(std::function<void()> inside)
{
    // The call that opens a menu blocks in the menu's own event loop, so the work has to come from
    // a timer firing inside that loop. It polls until a menu is up: call this right before the
    // code that opens one.
    auto* poll = new QTimer(qApp);
    poll->setInterval(2);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inside]() {
        if (!qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            return;
        // Stopped before the work starts, as the work may run events itself and the timer would
        // then fire into it again.
        poll->stop();
        poll->deleteLater();
        inside();
        // Closing the menu ends its loop and lets the blocked call return. It is asked for again
        // because the work may already have closed it.
        if (QWidget* still = QApplication::activePopupWidget())
            still->close();
    });
    poll->start();
}

} // namespace

// Dialogs from buildDlg are driven by key and mouse events. Message boxes are answered from a
// queue filled beforehand, and an answer may carry a function that runs while its box is open; the
// tests use it to change things under a waiting handler.
class tst_DeviceMgrServicePinDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void okFollowsTheCodeLength_data();
    void okFollowsTheCodeLength();
    void entriesShareOneDigitValidator();
    void handlersFollowTheDialogNotTheLatestState();
    void cancelAsksTheQuestion_data();
    void cancelAsksTheQuestion();
    void escapeAsksOnceAndYesCloses();
    void closeButton_data();
    void closeButton();
    void closePinDlgDuringTheCloseQuestionAsksNothingMore_data();
    void closePinDlgDuringTheCloseQuestionAsksNothingMore();
    void closePinDlgClosesTheServiceBoxesOnly();
    void msgBoxShownStaysSetWhileAnOuterBoxIsOpen();
    void boxTakenAlongByItsParentLeavesNothingDangling();
    void survivalCheckSeesRebuildAndCardChange();
    void replacedDialogNoLongerDrivesTheHandlers();
    void rebuiltDialogLeavesTheScreenAtOnce();
    void networkLockReportReplacesTheOpenCodeDialog_data();
    void networkLockReportReplacesTheOpenCodeDialog();
    void closeAllPopupsDuringThePukQuestionAsksNothingMore();
    void closeAllPopupsLeavesTheHostsBoxAlone();
    void attemptsText_data();
    void attemptsText();
    void setDlgToInitialStateInStateZeroChangesNoDialog();
    void dialogRebuiltInsideTheContextMenu();
    void typedCodesGoNowhereElse();

private:
    CDeviceMgrService* m_service = nullptr;
    QTemporaryDir m_dir;
    HostFixture::RecordingServices m_host;
};

void tst_DeviceMgrServicePinDlg::initTestCase()
{
    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
}

void tst_DeviceMgrServicePinDlg::init()
{
    HostFixture::resetHostAndSdk();
    CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("support"), QStringLiteral("0"));
    CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("type"), QStringLiteral("0"));
    m_host.create(QSize(640, 480));
    m_service = CDeviceMgrService::instance();
    QVERIFY(m_service);
    QVERIFY(m_service->Init());
    QRect rect;
    m_service->ShowWindow(m_host.frame, rect);
}

void tst_DeviceMgrServicePinDlg::cleanup()
{
    // An answer left in the queue means that an expected box did not open.
    QCOMPARE(HostStub::pendingMessageBoxAnswers(), 0);
    CDeviceMgrService::Destroy();
    m_service = nullptr;
    OrvaSim::reset();
    // Simulated device events still under way are let through before the frame is released.
    OrvaSim::waitForEvents();
    m_host.release();
    HostStub::reset();
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_DeviceMgrServicePinDlg::okFollowsTheCodeLength_data()
{
    // The mode travels as an int, because a column's type must be known to Qt's meta-type system;
    // the test casts it back.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("verify, 3 digits") << int(DEVMGR_PIN_VERIFY) << "123" << false;
    QTest::newRow("verify, 4 digits") << int(DEVMGR_PIN_VERIFY) << "1234" << true;
    QTest::newRow("verify, 8 digits") << int(DEVMGR_PIN_VERIFY) << "12345678" << true;
    QTest::newRow("enable, 3 digits") << int(DEVMGR_PIN_ENABLE) << "123" << false;
    QTest::newRow("enable, 4 digits") << int(DEVMGR_PIN_ENABLE) << "1234" << true;
    QTest::newRow("disable, 4 digits") << int(DEVMGR_PIN_DISABLE) << "1234" << true;
    QTest::newRow("card lock, 7 digits") << int(DEVMGR_CARD_VERIFY) << "1234567" << false;
    QTest::newRow("card lock, 8 digits") << int(DEVMGR_CARD_VERIFY) << "12345678" << true;
    // The validator refuses the x, which leaves seven digits, one short of the eight a card lock
    // code needs.
    QTest::newRow("card lock, letters do not count") << int(DEVMGR_CARD_VERIFY) << "1234567x" << false;
}

void tst_DeviceMgrServicePinDlg::okFollowsTheCodeLength()
{
    QFETCH(int, mode);
    QFETCH(QString, typed);
    QFETCH(bool, enabled);
    TraceCapture trace;
    TestDlg dlg = buildDlg(m_service, E_DEVMGR_PIN_STATE(mode));
    QTest::keyClicks(dlg.edit, typed);
    QCOMPARE(dlg.ok->isEnabled(), enabled);
    // OK also becomes the default button, so Enter confirms exactly when a click would.
    QCOMPARE(dlg.ok->isDefault(), enabled);
    if (mode == DEVMGR_CARD_VERIFY)
        QCOMPARE(m_service->m_enCardState, int(CARDLOCK_LOCKED));
    // Applies to rows that sit right on the limit: 4 digits go to 3, or 8 to 7 for the card lock,
    // and OK has to go off. The verify row with 8 digits is left out, since 7 are still enough
    // there.
    if (enabled && typed.size() == (mode == DEVMGR_CARD_VERIFY ? 8 : 4)) {
        QTest::keyClick(dlg.edit, Qt::Key_Backspace);
        QVERIFY(!dlg.ok->isEnabled());
        QVERIFY(!dlg.ok->isDefault());
    }
    // The typed rows begin with 123, so a trace that contained a code would match.
    QVERIFY(!trace.all().contains(QStringLiteral("123")));
}

void tst_DeviceMgrServicePinDlg::entriesShareOneDigitValidator()
{
    TestDlg verify = buildDlg(m_service, DEVMGR_PIN_VERIFY);
    TestDlg modify = buildDlg(m_service, DEVMGR_PIN_MODIFY);
    QVERIFY(m_service->m_pPINValidator);
    QCOMPARE(verify.edit->validator(), modify.edit->validator());
    // The cast gives both sides one type, which QCOMPARE requires.
    QCOMPARE(verify.edit->validator(), static_cast<const QValidator*>(m_service->m_pPINValidator));
    QCOMPARE(verify.edit->echoMode(), QLineEdit::Password);
    QCOMPARE(verify.edit->maxLength(), 8);
    QCOMPARE(verify.edit->contextMenuPolicy(), Qt::CustomContextMenu);
    QVERIFY(verify.edit->m_pActionUndo && !verify.edit->m_pActionCut->isEnabled());
    verify.edit->setFocus();
    // Without the plus, the letter, the minus, the space and the point, 123456789 is left; the
    // limit of 8 then drops the 9.
    QTest::keyClicks(verify.edit, QStringLiteral("1+2a-3 4.56789"));
    QCOMPARE(verify.edit->text(), QStringLiteral("12345678"));
}

void tst_DeviceMgrServicePinDlg::handlersFollowTheDialogNotTheLatestState()
{
    TestDlg verify = buildDlg(m_service, DEVMGR_PIN_VERIFY);
    // A device event moved the service's state on while the dialog is open.
    m_service->m_enPinState = DEVMGR_PIN_READY;
    QTest::keyClicks(verify.edit, QStringLiteral("1234"));
    QVERIFY(verify.ok->isEnabled());

    // The enable mode closes without a question. The question that follows therefore shows that
    // Cancel went by the dialog it was clicked in, not by the state.
    m_service->m_enPinState = DEVMGR_PIN_ENABLE;
    HostStub::queueMessageBoxAnswer(0);
    QTest::mouseClick(verify.cancel, Qt::LeftButton);
    QCOMPARE(HostStub::messageBoxes().size(), 1);
    QCOMPARE(HostStub::messageBoxes().at(0).text, QStringLiteral("IDS_MAINFRM_PIN_CANCELPROMPT"));
    QVERIFY(!verify.dialog->isVisible());
    // The entry does not keep the code once its dialog is closed.
    QCOMPARE(verify.edit->text(), QString());
    // Closing the verify dialog leaves alone a state that belongs to something else by now.
    QCOMPARE(int(m_service->m_enPinState), int(DEVMGR_PIN_ENABLE));
}

void tst_DeviceMgrServicePinDlg::cancelAsksTheQuestion_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("stays");
    const QStringList yesNo{"IDS_YES", "IDS_NO"};
    const QStringList okCancel{"IDS_OK", "IDS_CANCEL"};
    // The answer is the position of the button, 0 for the first and 1 for the second; -9 marks
    // rows in which no box is expected.
    QTest::newRow("verify, Yes") << int(DEVMGR_PIN_VERIFY) << 0 << yesNo << false;
    QTest::newRow("verify, No") << int(DEVMGR_PIN_VERIFY) << 1 << yesNo << true;
    QTest::newRow("PUK, OK") << int(DEVMGR_UNLOCK_PIN) << 0 << okCancel << false;
    QTest::newRow("PUK, Cancel") << int(DEVMGR_UNLOCK_PIN) << 1 << okCancel << true;
    QTest::newRow("enable, no question") << int(DEVMGR_PIN_ENABLE) << -9 << QStringList() << false;
    QTest::newRow("change PIN, no question") << int(DEVMGR_PIN_MODIFY) << -9 << QStringList() << false;
}

void tst_DeviceMgrServicePinDlg::cancelAsksTheQuestion()
{
    QFETCH(int, mode);
    QFETCH(int, answer);
    QFETCH(QStringList, buttons);
    QFETCH(bool, stays);
    TestDlg dlg = buildDlg(m_service, E_DEVMGR_PIN_STATE(mode));
    // Two digits make it visible whether the entry was emptied: they stay with a dialog that stays
    // and go with one that closes.
    QTest::keyClicks(dlg.edit, QStringLiteral("12"));
    // Queued just where a box will open, as cleanup fails on an answer that was not used.
    if (answer != -9)
        HostStub::queueMessageBoxAnswer(answer);
    QTest::mouseClick(dlg.cancel, Qt::LeftButton);
    const QList<HostStub::MessageBoxRecord> boxes = HostStub::messageBoxes();
    QCOMPARE(boxes.size(), buttons.isEmpty() ? 0 : 1);
    if (!buttons.isEmpty()) {
        QCOMPARE(boxes.at(0).title, QStringLiteral("IDS_MAINFRM_PROMPT"));
        QCOMPARE(boxes.at(0).text, QStringLiteral("IDS_MAINFRM_PIN_CANCELPROMPT"));
        QCOMPARE(boxes.at(0).buttonKeys, buttons);
    }
    QCOMPARE(dlg.dialog->isVisible(), stays);
    QCOMPARE(dlg.edit->text(), stays ? QStringLiteral("12") : QString());
}

void tst_DeviceMgrServicePinDlg::escapeAsksOnceAndYesCloses()
{
    TestDlg dlg = buildDlg(m_service, DEVMGR_PIN_VERIFY);
    HostStub::queueMessageBoxAnswer(0);
    QTest::keyClick(dlg.edit, Qt::Key_Escape);
    // One box, although Yes makes the dialog close in earnest: that second step must not ask
    // again.
    QCOMPARE(HostStub::messageBoxes().size(), 1);
    QVERIFY(!dlg.dialog->isVisible());
}

void tst_DeviceMgrServicePinDlg::closeButton_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("stays");
    QTest::newRow("verify, No keeps it") << int(DEVMGR_PIN_VERIFY) << 1 << true;
    QTest::newRow("verify, Yes hides it") << int(DEVMGR_PIN_VERIFY) << 0 << false;
    QTest::newRow("PUK, Cancel keeps it") << int(DEVMGR_UNLOCK_PIN) << 1 << true;
    QTest::newRow("enable closes at once") << int(DEVMGR_PIN_ENABLE) << -9 << false;
}

void tst_DeviceMgrServicePinDlg::closeButton()
{
    QFETCH(int, mode);
    QFETCH(int, answer);
    QFETCH(bool, stays);
    TestDlg dlg = buildDlg(m_service, E_DEVMGR_PIN_STATE(mode));
    if (answer != -9)
        HostStub::queueMessageBoxAnswer(answer);
    HostStub::closeByUser(dlg.dialog);
    // Exactly one question where one is due, and the dialog is still there if the user declined.
    QCOMPARE(HostStub::messageBoxes().size(), answer == -9 ? 0 : 1);
    QCOMPARE(dlg.dialog->isVisible(), stays);
}

void tst_DeviceMgrServicePinDlg::closePinDlgDuringTheCloseQuestionAsksNothingMore_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close button") << "user";
}

void tst_DeviceMgrServicePinDlg::closePinDlgDuringTheCloseQuestionAsksNothingMore()
{
    QFETCH(QString, how);
    TestDlg dlg = buildDlg(m_service, DEVMGR_PIN_VERIFY);
    // Both closePinDlg and the handler waiting for the answer may want to close the dialog; the
    // spy checks that it reports its closing once.
    QSignalSpy closed(dlg.dialog.data(), &ExtendDialog::dlgCloseEvent);
    // Off the screen at once, not only once the question's loop has ended:
    // more may run inside it first.
    bool hiddenAtOnce = false;
    // The function runs while the question is open and stands for an outside event. closePinDlg
    // has to end the question as well as hide the dialog, or the click below would not return.
    HostStub::queueMessageBoxAnswer(-2, [&](QMessageBox*) {
        m_service->closePinDlg();
        hiddenAtOnce = !dlg.dialog->isVisible();
    });
    if (how == QLatin1String("cancel"))
        QTest::mouseClick(dlg.cancel, Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(dlg.edit, Qt::Key_Escape);
    else
        HostStub::closeByUser(dlg.dialog);
    QCOMPARE(HostStub::messageBoxes().size(), 1);
    QVERIFY(hiddenAtOnce);
    QVERIFY(!dlg.dialog->isVisible());
    QCOMPARE(closed.count(), 1);
    auto* sim = static_cast<SimDlg*>(dlg.dialog.data());
    // The dialog is back in its starting state: the question is armed for the next closing and not
    // marked as open.
    QVERIFY(sim->m_bShowErrPopup);
    QVERIFY(!sim->m_bErrPopupShown);
    QVERIFY(!m_service->m_bMsgBoxShown);
}

void tst_DeviceMgrServicePinDlg::closePinDlgClosesTheServiceBoxesOnly()
{
    // A window of the host's, active while the service's boxes are open.
    auto foreign = std::make_unique<QDialog>();
    foreign->setObjectName(QStringLiteral("HostDialog"));
    foreign->show();
    foreign->activateWindow();
    TestDlg dlg = buildDlg(m_service, DEVMGR_PIN_VERIFY);

    int inner = -1;
    bool shownInside = false;
    HostStub::queueMessageBoxAnswer(-2, [&](QMessageBox*) {
        // Answers are used in the order in which boxes open. This one is queued from inside the
        // outer box and so goes to the inner box opened right after it.
        HostStub::queueMessageBoxAnswer(-2, [&](QMessageBox*) {
            shownInside = m_service->m_bMsgBoxShown && m_service->serviceMessageOpen();
            // With the host's window active, a service that closed whatever window is active would
            // hit this one instead of its own boxes.
            QApplication::setActiveWindow(foreign.get());
            m_service->closePinDlg();
        });
        // The inner call returns first, back into the outer box's function; the outer call can
        // return after that.
        inner = m_service->showServiceMessage(QMessageBox::Information, nullptr,
                                              QStringLiteral("IDS_PIN_CHECK_FAILED"));
    });
    const int outer = m_service->showServiceMessage(QMessageBox::Information, dlg.dialog,
                                                    QStringLiteral("IDS_PIN_CHECK_FAILED"));
    QVERIFY(shownInside);
    // A box closed from outside answers as its close button does.
    QCOMPARE(inner, int(QMessageBox::Ok));
    QCOMPARE(outer, int(QMessageBox::Ok));
    QCOMPARE(HostStub::messageBoxes().size(), 2);
    QCOMPARE(HostStub::messageBoxes().at(0).title, QStringLiteral("IDS_MAINFRM_PROMPT"));
    QVERIFY(!dlg.dialog->isVisible());
    // The host's window is untouched, while both boxes and the dialog are gone.
    QVERIFY(foreign->isVisible());
    QVERIFY(!m_service->m_bMsgBoxShown);
    QVERIFY(!m_service->serviceMessageOpen());
}

void tst_DeviceMgrServicePinDlg::msgBoxShownStaysSetWhileAnOuterBoxIsOpen()
{
    bool afterInner = false;
    HostStub::queueMessageBoxAnswer(0, [&](QMessageBox*) {
        HostStub::queueMessageBoxAnswer(0);
        m_service->showServiceMessage(QMessageBox::Information, nullptr,
                                      QStringLiteral("IDS_PIN_CHECK_FAILED"));
        // Read after the inner box has closed but with the outer one still open. A plain flag
        // cleared by the inner box would already be false here.
        afterInner = m_service->m_bMsgBoxShown;
    });
    const int answer = m_service->showServiceMessage(QMessageBox::Question, nullptr,
                                                     QStringLiteral("IDS_MAINFRM_PIN_CANCELPROMPT"),
                                                     QStringLiteral("IDS_YES"), QStringLiteral("IDS_NO"));
    // The first button is reported as QMessageBox::Ok even when it is labelled Yes, so callers
    // compare with Ok and not with Yes.
    QCOMPARE(answer, int(QMessageBox::Ok));
    QVERIFY(afterInner);
    QVERIFY(!m_service->m_bMsgBoxShown);
    QCOMPARE(HostStub::messageBoxes().at(0).buttonKeys, QStringList({"IDS_YES", "IDS_NO"}));
}

void tst_DeviceMgrServicePinDlg::boxTakenAlongByItsParentLeavesNothingDangling()
{
    TestDlg dlg = buildDlg(m_service, DEVMGR_PIN_ENABLE);
    bool stillOpen = true;
    HostStub::queueMessageBoxAnswer(-2, [&](QMessageBox*) {
        // The outer box is a child of the dialog, so deleting the dialog destroys the box while
        // the call that showed it is still on the stack. That call must not touch its box when it
        // resumes.
        HostStub::queueMessageBoxAnswer(-2, [&](QMessageBox*) {
            // The outer box goes with its dialog while this one is open.
            delete dlg.dialog.data();
            m_service->closeServiceMessages();
            // Closing the inner box does not end its bookkeeping at once: it counts as open until
            // the call that showed it has returned, hence true here and false at the end.
            stillOpen = m_service->serviceMessageOpen();
        });
        m_service->showServiceMessage(QMessageBox::Information, nullptr,
                                      QStringLiteral("IDS_PIN_CHECK_FAILED"));
    });
    m_service->showServiceMessage(QMessageBox::Information, dlg.dialog,
                                  QStringLiteral("IDS_PIN_ENABLE_FAILED"));
    QVERIFY(stillOpen);
    QVERIFY(dlg.dialog.isNull());
    QVERIFY(!m_service->serviceMessageOpen());
    QVERIFY(!m_service->m_bMsgBoxShown);
    QCOMPARE(HostStub::messageBoxes().size(), 2);
}

void tst_DeviceMgrServicePinDlg::survivalCheckSeesRebuildAndCardChange()
{
    TestDlg dlg = buildDlg(m_service, DEVMGR_PIN_VERIFY);
    QPointer<SimDlg> dialog = m_service->m_pdialogVerifyPINDlg;
    const quint64 epoch = m_service->m_uDeviceEpoch;
    // A handler notes the dialog and the epoch before it shows a box and asks with both
    // afterwards. The answer is yes if the service still has that dialog and the card has not
    // changed meanwhile.
    QVERIFY(m_service->pinDlgSurvived(dialog, epoch));
    // With nullptr there is no dialog to look for, and the epoch decides alone.
    QVERIFY(m_service->pinDlgSurvived(nullptr, epoch));

    // Stands for a card change. The dialog is the same as before, yet the check must fail, as its
    // code was meant for the earlier card.
    ++m_service->m_uDeviceEpoch;
    QVERIFY(!m_service->pinDlgSurvived(dialog, epoch));
    QVERIFY(!m_service->pinDlgSurvived(nullptr, epoch));

    // Rebuilt: the old one is still there until its deletion runs.
    const quint64 now = m_service->m_uDeviceEpoch;
    dialog->deleteLater();
    m_service->m_pdialogVerifyPINDlg = nullptr;
    QVERIFY(dialog);
    // The old object still exists, so a test for a null pointer would pass it; the check has to
    // compare it with what the service holds now.
    QVERIFY(!m_service->pinDlgSurvived(dialog, now));
    QTRY_VERIFY(dialog.isNull());
    // After the deletion the answer remains no, though the epoch still matches.
    QVERIFY(!m_service->pinDlgSurvived(dialog, now));
}

void tst_DeviceMgrServicePinDlg::replacedDialogNoLongerDrivesTheHandlers()
{
    TestDlg old = buildDlg(m_service, DEVMGR_PIN_VERIFY);
    // Takes over the service's members for this mode. The first dialog remains visible and
    // connected, so its signals still arrive at the service's slots.
    TestDlg current = buildDlg(m_service, DEVMGR_PIN_VERIFY);
    old.dialog->activateWindow();
    old.edit->setFocus();
    // Typing into the one that was replaced neither enables the new OK nor
    // asks anything on Cancel.
    QTest::keyClicks(old.edit, QStringLiteral("1234"));
    QVERIFY(!current.ok->isEnabled());
    // A signal from the replaced dialog is ignored as a whole: no question appears and the current
    // dialog stays.
    QTest::mouseClick(old.cancel, Qt::LeftButton);
    QVERIFY(HostStub::messageBoxes().isEmpty());
    QVERIFY(current.dialog->isVisible());
    // The service's members point to the second dialog by now, so the test disposes of the first
    // one itself.
    delete old.dialog.data();
}

// The previous instance is deleted later, once the event loop runs again;
// until then it must not stay on the screen beside the new one.
void tst_DeviceMgrServicePinDlg::rebuiltDialogLeavesTheScreenAtOnce()
{
    // Enable and disable use the same member, so the second command has to replace the first one's
    // dialog.
    m_service->EnablePIN();
    QPointer<ExtendDialog> enable = m_service->m_pdialogPINDlg;
    QVERIFY(enable && enable->isVisible());
    m_service->DisablePIN();
    QVERIFY(m_service->m_pdialogPINDlg && m_service->m_pdialogPINDlg->isVisible());
    // Checks that the deletion is still pending, which makes the visibility check below
    // meaningful.
    QVERIFY(enable);
    QVERIFY(!enable->isVisible());
    QTRY_VERIFY(enable.isNull());
}

void tst_DeviceMgrServicePinDlg::networkLockReportReplacesTheOpenCodeDialog_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("verify PIN") << "VerifyPIN";
    QTest::newRow("enable PIN") << "EnablePIN";
    QTest::newRow("change PIN") << "ModifyPIN";
    QTest::newRow("PUK") << "UnlockPIN";
}

// The card takes one code at a time: when it reports its network lock while
// the user has another code dialog open, the unlock-code dialog takes its
// place instead of opening beside it.
void tst_DeviceMgrServicePinDlg::networkLockReportReplacesTheOpenCodeDialog()
{
    QFETCH(QString, command);
    CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QStringLiteral("0"));
    m_service->Notify(258, 0, 0);
    OrvaSim::plugDevice(HostFixture::card(QStringLiteral("Card A"), 3));
    HostFixture::settle();

    // The keys must match the names in the data rows: value() gives an empty function for an
    // unknown name, and calling that throws.
    const QHash<QString, std::function<void()>> commands = {
        {QStringLiteral("VerifyPIN"), [this] { m_service->VerifyPIN(); }},
        {QStringLiteral("EnablePIN"), [this] { m_service->EnablePIN(); }},
        {QStringLiteral("ModifyPIN"), [this] { m_service->ModifyPIN(); }},
        {QStringLiteral("UnlockPIN"), [this] { m_service->UnlockPIN(); }},
    };
    commands.value(command)();
    // Collects the titles of the code dialogs on the screen. Titles are needed because the enable
    // dialog and the unlock-code dialog use the same member, so finding one would not tell which
    // of the two it is.
    const auto codeDialogs = [] {
        QStringList shown;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            const QString name = window->objectName();
            if (window->isVisible() && (name == QLatin1String("DeviceMgrUI_VerifyPINDlg") ||
                                        name == QLatin1String("DeviceMgrUI_m_pdialogPINDlg") ||
                                        name == QLatin1String("DeviceMgrUI_dialogModifyDlg") ||
                                        name == QLatin1String("DeviceMgrUI_dialogPUKDlg")))
                shown << window->windowTitle();
        }
        return shown;
    };
    QCOMPARE(codeDialogs().size(), 1);

    // The simulated card is locked before the event is sent, so a status read set off by the event
    // already sees the lock.
    OrvaSim::updateDevice([](OrvaSim::DeviceModel& card) { card.cardLocked = true; });
    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, ORVA_EVENT_DEV_DEVICE_CARDLOCK);
    HostFixture::settle();
    // Exactly one dialog, known by its title, which reads as its key because no translation
    // applies here.
    QCOMPARE(codeDialogs(), QStringList(QStringLiteral("IDS_MAINFRM_CARDLOCKDLG_CAPTION")));
    // The verify and PUK dialogs ask when the user closes them; being replaced must not raise that
    // question.
    QVERIFY(HostStub::messageBoxes().isEmpty());
}

void tst_DeviceMgrServicePinDlg::closeAllPopupsDuringThePukQuestionAsksNothingMore()
{
    TestDlg puk = buildDlg(m_service, DEVMGR_UNLOCK_PIN);
    TestDlg verify = buildDlg(m_service, DEVMGR_PIN_VERIFY);
    // The verify dialog was built last, so the state says verify while the PUK dialog is the one
    // in use. Closing by the state alone would pass over the PUK dialog.
    verify.dialog->hide();
    QTest::keyClicks(puk.edit, QStringLiteral("1234"));
    // The card goes while the user is asked whether to give up the PUK.
    bool hiddenAtOnce = false;
    HostStub::queueMessageBoxAnswer(-2, [&](QMessageBox*) {
        m_service->closeAllPopups(false);
        // Read inside the question's function: the dialog has to be off the screen before the
        // question's loop ends.
        hiddenAtOnce = !puk.dialog->isVisible();
    });
    QTest::mouseClick(puk.cancel, Qt::LeftButton);
    QCOMPARE(HostStub::messageBoxes().size(), 1);
    QVERIFY(hiddenAtOnce);
    QVERIFY(!puk.dialog->isVisible());
    // The digits typed before Cancel do not outlive the dialog's closing.
    QCOMPARE(puk.edit->text(), QString());
    auto* sim = static_cast<SimDlg*>(puk.dialog.data());
    QVERIFY(sim->m_bShowErrPopup);
    QVERIFY(!sim->m_bErrPopupShown);
}

void tst_DeviceMgrServicePinDlg::closeAllPopupsLeavesTheHostsBoxAlone()
{
    TestDlg modify = buildDlg(m_service, DEVMGR_PIN_MODIFY);
    bool hostBoxStayed = false;
    int hostAnswer = -1;
    // Nests two boxes: the service's own, opened at the end of the test, and on top of it one that
    // goes straight through CommonUtils and is unknown to the service.
    HostStub::queueMessageBoxAnswer(-2, [&](QMessageBox*) {
        // The host opens a box of its own on top of the service's.
        HostStub::queueMessageBoxAnswer(0, [&](QMessageBox* hostBox) {
            m_service->closeAllPopups(false);
            // Read right after closeAllPopups, before the queued answer closes the host's box in
            // the ordinary way.
            hostBoxStayed = hostBox->isVisible();
        });
        hostAnswer = CommonUtils::ShowMessage(QMessageBox::Information, nullptr, QStringLiteral("Host"),
                                              QStringLiteral("host text"), QStringLiteral("IDS_OK"),
                                              QString(), QString());
    });
    const int answer = m_service->showServiceMessage(QMessageBox::Information, modify.dialog,
                                                     QStringLiteral("IDS_PIN_CHANGE_FAILED"));
    QVERIFY(hostBoxStayed);
    QCOMPARE(hostAnswer, int(QMessageBox::Ok));
    QCOMPARE(answer, int(QMessageBox::Ok));
    QVERIFY(!modify.dialog->isVisible());
    QVERIFY(!m_service->m_bMsgBoxShown);
}

void tst_DeviceMgrServicePinDlg::attemptsText_data()
{
    // What a dialog shows when it is built, and after a reset.
    QTest::addColumn<QString>("translation");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("reset");
    QTest::newRow("prefix and count") << "Attempts left: %d" << 3 << "Attempts left: 3"
                                      << "Attempts left: 3";
    // The text is cut at the placeholder: what stands before it is kept, the count is put in its
    // place, and the word after it is dropped.
    QTest::newRow("text after the count dropped") << "You have %d tries" << 2 << "You have 2"
                                                  << "You have 2";
    // Without a placeholder there is nowhere to cut, and the number stands alone.
    QTest::newRow("no %d: bare count") << "Attempts left" << 3 << "3"
                                       << "3";
    // The cut comes at the first placeholder, so the second one goes with the rest of the text.
    QTest::newRow("only the first %d") << "a %d b %d" << 1 << "a 1"
                                       << "a 1";
    QTest::newRow("%D is not %d") << "Left %D: %d" << 5 << "Left %D: 5"
                                  << "Left %D: 5";
    // A count of -1 means that it could not be read. This is the one row where the two texts
    // differ: the building text keeps the prefix, the reset text is the bare word.
    QTest::newRow("unknown") << "Left: %d" << -1 << "Left: not known"
                             << "not known";
    // Zero is a real count and is shown as a number, not taken for unknown.
    QTest::newRow("zero") << "Left: %d" << 0 << "Left: 0"
                          << "Left: 0";
}

void tst_DeviceMgrServicePinDlg::attemptsText()
{
    QFETCH(QString, translation);
    QFETCH(int, count);
    QFETCH(QString, built);
    QFETCH(QString, reset);
    FixedTranslator translator;
    translator.texts.insert(QStringLiteral("IDS_MAINFRM_PIN_REMAIN_PROMPT"), translation);
    translator.texts.insert(QStringLiteral("IDS_MAINFRM_UNKNOWN"), QStringLiteral("not known"));
    QCoreApplication::installTranslator(&translator);
    const QString key = QStringLiteral("IDS_MAINFRM_PIN_REMAIN_PROMPT");
    const QString builtText = m_service->attemptsText(key, count);
    const QString resetText = m_service->resetAttemptsText(key, count);
    // Removed before the comparisons, because a failing QCOMPARE leaves the function at once.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(builtText, built);
    QCOMPARE(resetText, reset);
}

void tst_DeviceMgrServicePinDlg::setDlgToInitialStateInStateZeroChangesNoDialog()
{
    TestDlg verify = buildDlg(m_service, DEVMGR_PIN_VERIFY);
    QTest::keyClicks(verify.edit, QStringLiteral("1234"));
    // No code dialog belongs to this state, so the reset has nothing to clear: the digits, the
    // enabled OK and the visible dialog remain.
    m_service->m_enPinState = DEVMGR_PIN_READY;
    m_service->setDlgToInitialState();
    QCOMPARE(verify.edit->text(), QStringLiteral("1234"));
    QVERIFY(verify.ok->isEnabled());
    QVERIFY(verify.dialog->isVisible());
}

void tst_DeviceMgrServicePinDlg::dialogRebuiltInsideTheContextMenu()
{
    TestDlg dlg = buildDlg(m_service, DEVMGR_PIN_VERIFY);
    QPointer<LineEdit> edit = dlg.edit;
    bool menuOpened = false;
    // Set up first, since sending the event below blocks until the menu has closed. The function
    // then runs under the slot that opened the menu.
    whileMenuOpen([&]() {
        menuOpened = true;
        // What a second PIN request does: the old dialog goes, a new one comes.
        m_service->m_pdialogVerifyPINDlg->deleteLater();
        m_service->m_pdialogVerifyPINDlg = nullptr;
    });
    // Carries the same point twice, relative to the entry and on the screen. The entry has the
    // custom menu policy, so the event becomes the signal that the service's slot answers.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3), dlg.edit->mapToGlobal(QPoint(3, 3)));
    QCoreApplication::sendEvent(dlg.edit, &event);
    QVERIFY(menuOpened);
    // The dialog's deletion was asked for while the menu was open and is carried out here at the
    // latest. The slot had to finish without relying on its entry.
    QTRY_VERIFY(edit.isNull());
    QVERIFY(dlg.dialog.isNull());
    QVERIFY(!QApplication::activePopupWidget());
    // The slot of a dialog that is gone does nothing.
    m_service->showVerifyPinContextMenu(QPoint(1, 1));
}

void tst_DeviceMgrServicePinDlg::typedCodesGoNowhereElse()
{
    // Eight digits fill the entry exactly, so the text can be compared with the whole code after
    // each attempt to take it.
    const QString code = QStringLiteral("73915862");
    TraceCapture trace;
    // A known text in the clipboard makes any copy visible at the end.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    for (E_DEVMGR_PIN_STATE mode :
         {DEVMGR_PIN_VERIFY, DEVMGR_PIN_ENABLE, DEVMGR_PIN_MODIFY, DEVMGR_UNLOCK_PIN}) {
        TestDlg dlg = buildDlg(m_service, mode);
        QTest::keyClicks(dlg.edit, code);
        QCOMPARE(dlg.edit->text(), code);
        // Triggers the menu's own copy and select-all actions while the menu is open, as a click
        // on them would.
        whileMenuOpen([&]() {
            if (QAction* copy = dlg.edit->m_pActionCopy)
                copy->trigger();
            if (QAction* all = dlg.edit->m_pActionSelectAll)
                all->trigger();
        });
        dlg.edit->ShowContextMenu(QPoint(2, 2));
        // Two shortcuts for copying and two for cutting follow. The comparison after them shows
        // that the cuts removed nothing; the clipboard is checked once after the loop.
        QTest::keyClick(dlg.edit, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(dlg.edit, Qt::Key_Insert, Qt::ControlModifier);
        QTest::keyClick(dlg.edit, Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(dlg.edit, Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(dlg.edit->text(), code);
        // These two modes would ask before closing, and no answer is queued. Switching the
        // question off lets close() go straight through.
        if (mode == DEVMGR_PIN_VERIFY || mode == DEVMGR_UNLOCK_PIN)
            static_cast<SimDlg*>(dlg.dialog.data())->m_bShowErrPopup = false;
        dlg.dialog->close();
        QCOMPARE(dlg.edit->text(), QString());
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // The first four digits are searched for, so a trace holding just a part of the code is found
    // as well.
    QVERIFY(!trace.all().contains(code.left(4)));
    // The host keeps its settings in memory for a moment: what it holds must
    // be on disk before the file is searched.
    QVERIFY(HostStub::flushSettings());
    QFile settings(HostStub::settingsFile());
    // A settings file that cannot be opened holds nothing to search, so the check is skipped.
    if (settings.open(QIODevice::ReadOnly))
        QVERIFY(!settings.readAll().contains(code.left(4).toLatin1()));
    QGuiApplication::clipboard()->clear();
}

QTEST_MAIN(tst_DeviceMgrServicePinDlg)
#include "tst_DeviceMgrServicePinDlg.moc"

// The dialog that asks before it closes: the question on Cancel, the close
// button and Escape, its two flavours of buttons, a close by code, and the
// dialog going away while its question is open.
#include "SimDlg.h"

#include "HostControl.h"

#include <QtGui/QCloseEvent>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>

#include <memory>

// Message boxes are answered by the host stub: a test queues an answer, optionally with a callback
// that runs while the question is open, then closes the dialog and looks at the recorded boxes,
// the dialog's flags and its dlgCloseEvent signal.
class tst_SimDlg : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void closeAsksAndFollowsTheAnswer_data();
    void closeAsksAndFollowsTheAnswer();
    void escapeAsksOnceAndYesCloses_data();
    void escapeAsksOnceAndYesCloses();
    void closeByCodeAsksNothing();
    void codeClosesTheDialogWhileTheQuestionIsOpen_data();
    void codeClosesTheDialogWhileTheQuestionIsOpen();
    void dialogDeletedWhileItsQuestionIsOpen();

private:
    std::unique_ptr<SimDlg> makeDialog(bool okCancel);
};

std::unique_ptr<SimDlg> tst_SimDlg::makeDialog(bool okCancel)
{
    auto dialog = std::make_unique<SimDlg>(nullptr, Qt::Dialog | Qt::WindowCloseButtonHint, 1);
    dialog->AddMainWidget(new QLabel(QStringLiteral("code")));
    // Chooses the pair of buttons in the question: IDS_OK and IDS_CANCEL when true, IDS_YES and
    // IDS_NO when false.
    dialog->m_bOkCancelPopup = okCancel;
    dialog->show();
    return dialog;
}

void tst_SimDlg::init()
{
    // Drops boxes recorded by an earlier test, since the tests count them from zero.
    HostStub::reset();
}

void tst_SimDlg::cleanup()
{
    // An answer still queued means a question the test expected was never asked.
    QCOMPARE(HostStub::pendingMessageBoxAnswers(), 0);
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_SimDlg::closeAsksAndFollowsTheAnswer_data()
{
    // An answer is the index of the button to press, with -1 for a box closed without pressing
    // one. Only index 0 lets the dialog go; -1 must count as a refusal.
    QTest::addColumn<bool>("okCancel");
    QTest::addColumn<bool>("byUser");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("stays");
    const QStringList yesNo{"IDS_YES", "IDS_NO"};
    const QStringList okCancel{"IDS_OK", "IDS_CANCEL"};
    QTest::newRow("Cancel, Yes hides") << false << false << 0 << yesNo << false;
    QTest::newRow("Cancel, No keeps") << false << false << 1 << yesNo << true;
    QTest::newRow("Cancel, box closed keeps") << false << false << -1 << yesNo << true;
    QTest::newRow("PUK flavour, OK hides") << true << false << 0 << okCancel << false;
    QTest::newRow("PUK flavour, Cancel keeps") << true << false << 1 << okCancel << true;
    QTest::newRow("close button, Yes hides") << false << true << 0 << yesNo << false;
    QTest::newRow("close button, No keeps") << false << true << 1 << yesNo << true;
}

void tst_SimDlg::closeAsksAndFollowsTheAnswer()
{
    QFETCH(bool, okCancel);
    QFETCH(bool, byUser);
    QFETCH(int, answer);
    QFETCH(QStringList, buttons);
    QFETCH(bool, stays);
    auto dialog = makeDialog(okCancel);
    bool shownWhileAsked = false;
    QSignalSpy closed(dialog.get(), &ExtendDialog::dlgCloseEvent);
    // The flag and the pointer are set only while the question is open, so they have to be looked
    // at from inside it; after close() returns both are checked to be cleared again.
    HostStub::queueMessageBoxAnswer(
        answer, [&](QMessageBox*) { shownWhileAsked = dialog->m_bErrPopupShown && dialog->m_pErrPopup; });
    if (byUser)
        HostStub::closeByUser(dialog.get());
    else
        dialog->close();

    const QList<HostStub::MessageBoxRecord> boxes = HostStub::messageBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).icon, QMessageBox::Question);
    QCOMPARE(boxes.at(0).parent.data(), static_cast<QWidget*>(dialog.get()));
    QCOMPARE(boxes.at(0).title, QStringLiteral("IDS_MAINFRM_PROMPT"));
    QCOMPARE(boxes.at(0).text, QStringLiteral("IDS_MAINFRM_PIN_CANCELPROMPT"));
    QCOMPARE(boxes.at(0).buttonKeys, buttons);
    QVERIFY(shownWhileAsked);
    QCOMPARE(dialog->isVisible(), stays);
    // The signal tells of a real close, so a refused one must not send it.
    QCOMPARE(closed.count(), stays ? 0 : 1);
    QVERIFY(!dialog->m_bErrPopupShown);
    QVERIFY(!dialog->m_pErrPopup);
    // Has to be true after either answer, or the next close would go through without a question.
    QVERIFY(dialog->m_bShowErrPopup);
}

void tst_SimDlg::escapeAsksOnceAndYesCloses_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("stays");
    QTest::newRow("Yes closes") << 0 << false;
    QTest::newRow("No keeps") << 1 << true;
}

void tst_SimDlg::escapeAsksOnceAndYesCloses()
{
    QFETCH(int, answer);
    QFETCH(bool, stays);
    auto dialog = makeDialog(false);
    QSignalSpy closed(dialog.get(), &ExtendDialog::dlgCloseEvent);
    HostStub::queueMessageBoxAnswer(answer);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    // Escape reaches a dialog by reject() and not by close(), so a question asked on both paths
    // would appear twice. One queued answer and one recorded box rule that out.
    QCOMPARE(HostStub::messageBoxes().size(), 1);
    QCOMPARE(dialog->isVisible(), stays);
    QCOMPARE(closed.count(), stays ? 0 : 1);
    QVERIFY(dialog->m_bShowErrPopup);
    // Zero is QDialog::Rejected; Escape must not leave the dialog looking accepted, whichever
    // answer was given.
    QCOMPARE(dialog->result(), 0);
}

void tst_SimDlg::closeByCodeAsksNothing()
{
    auto dialog = makeDialog(false);
    // Clearing this flag makes the next close silent, and that close sets it back. The second
    // close below therefore asks again, and with answer 1 the dialog stays.
    dialog->m_bShowErrPopup = false;
    QVERIFY(dialog->close());
    QVERIFY(!dialog->isVisible());
    QVERIFY(HostStub::messageBoxes().isEmpty());
    // Only the one close goes by without a question.
    QVERIFY(dialog->m_bShowErrPopup);
    dialog->show();
    HostStub::queueMessageBoxAnswer(1);
    dialog->close();
    QCOMPARE(HostStub::messageBoxes().size(), 1);
    QVERIFY(dialog->isVisible());
}

void tst_SimDlg::codeClosesTheDialogWhileTheQuestionIsOpen_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "close";
    QTest::newRow("close button") << "user";
    QTest::newRow("Escape") << "escape";
}

// Two closes overlap here: the outer one waits for its question while the callback runs an inner
// one to its end. When the outer one resumes, the dialog is already hidden and it must not report
// the close a second time.
void tst_SimDlg::codeClosesTheDialogWhileTheQuestionIsOpen()
{
    QFETCH(QString, how);
    auto dialog = makeDialog(false);
    QSignalSpy closed(dialog.get(), &ExtendDialog::dlgCloseEvent);
    // What the service does when the card goes while the user is asked.
    HostStub::queueMessageBoxAnswer(-2, [&](QMessageBox*) {
        // The question is closed first, and only then is the flag cleared that lets the inner
        // close() pass without asking. The pointer is tested because it is set only while a
        // question is up.
        if (dialog->m_pErrPopup)
            dialog->m_pErrPopup->close();
        dialog->m_bErrPopupShown = false;
        dialog->m_bShowErrPopup = false;
        dialog->close();
    });
    if (how == QLatin1String("close"))
        dialog->close();
    else if (how == QLatin1String("user"))
        HostStub::closeByUser(dialog.get());
    else
        QTest::keyClick(dialog.get(), Qt::Key_Escape);

    QCOMPARE(HostStub::messageBoxes().size(), 1);
    QVERIFY(!dialog->isVisible());
    // One signal for two closes: the inner one sends it and the outer one adds none.
    QCOMPARE(closed.count(), 1);
    // The callback cleared this flag, yet it must be true at the end so that the dialog asks again
    // the next time it is shown.
    QVERIFY(dialog->m_bShowErrPopup);
    QVERIFY(!dialog->m_bErrPopupShown);
}

void tst_SimDlg::dialogDeletedWhileItsQuestionIsOpen()
{
    // The dialog leaves its unique_ptr because deleteLater() destroys it. The guarded pointer is
    // copied into the callback and turns null when the dialog is gone.
    QPointer<SimDlg> dialog = makeDialog(false).release();
    // A rebuild from an event inside the question's loop.
    HostStub::queueMessageBoxAnswer(-2, [dialog](QMessageBox*) { dialog->deleteLater(); });
    // The dialog may be destroyed before this call has unwound, so nothing after it touches the
    // dialog except through the guarded pointer.
    dialog->close();
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(HostStub::messageBoxes().size(), 1);
    // The box ended with no button pressed, so its result must not pass for a Yes.
    QCOMPARE(HostStub::messageBoxes().at(0).result, int(QMessageBox::NoButton));
}

QTEST_MAIN(tst_SimDlg)
#include "tst_SimDlg.moc"

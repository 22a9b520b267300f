// The host dialog's close rule as the plugin's dialogs depend on it: a
// receiver of closeEvent(QCloseEvent*) can refuse only the user's close, a
// subclass can refuse any close, and dlgCloseEvent() follows each accepted
// close.
#include "CommonUtils.h"
#include "ExtendDialog.h"
#include "HostControl.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

// Like the plugin's "ask before closing" dialog: it may turn down a close
// itself before handing the event to the host's handler.
class AskingDialog : public ExtendDialog
{
public:
    using ExtendDialog::ExtendDialog;
    bool refuse = false;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The event still goes to the base handler after the refusal, which must leave it refused
        // and must not tell the receiver: closeRule() expects 0 calls.
        if (refuse)
            event->ignore();
        ExtendDialog::closeEvent(event);
    }
};

// Like the plugin's PIN dialog that asks before it lets itself be closed,
// unless code cleared showErrPopup to close it without a question.
class QuestionDialog : public ExtendDialog
{
public:
    using ExtendDialog::ExtendDialog;
    // False lets one close through without a question; closeEvent() then sets it back to true.
    bool showErrPopup = true;
    // ShowMessage() gets the address of this pointer, which names the question while it is open
    // and is null again afterwards.
    QDialog* errPopup = nullptr;

    // What the plugin does when the device goes away under the dialog.
    void closeFromOutside()
    {
        // The question is closed first, but the closeEvent() waiting on it goes on only after this
        // method has returned. By then showErrPopup is false, and that is how it learns that the
        // close came from code.
        if (errPopup)
            errPopup->close();
        showErrPopup = false;
        close();
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (!showErrPopup) {
            // Set back before the event is handed on, so the next close asks again.
            showErrPopup = true;
            ExtendDialog::closeEvent(event);
            return;
        }
        // Waits for the answer while events keep running, so closeFromOutside() can be called
        // before it returns. The flag must therefore be read again afterwards.
        const int answer =
            CommonUtils::ShowMessage(QMessageBox::Question, this, "Prompt", "Cancel?", "IDS_YES", "IDS_NO",
                                     "", true, Qt::WindowCloseButtonHint, &errPopup);
        if (answer == QMessageBox::Ok) {
            setVisible(false);
            ExtendDialog::closeEvent(event);
        } else if (showErrPopup) {
            // Nobody cleared the flag during the question, so any answer but Ok keeps the dialog
            // open.
            event->ignore();
        } else {
            // The flag was cleared while the question was open: the close goes through whatever
            // the answer was.
            showErrPopup = true;
            ExtendDialog::closeEvent(event);
        }
    }
};

// Connected by name, as the plugin's service connects to its dialogs.
class CloseReceiver : public QObject
{
    Q_OBJECT
public:
    bool refuse = false;
    int calls = 0;
public slots:
    void onCloseDialog(QCloseEvent* event)
    {
        // Counts refused closes too, so the tests can tell a receiver that was overruled from one
        // that was not asked.
        ++calls;
        if (refuse)
            event->ignore();
        else
            event->accept();
    }
};

// Each test connects a CloseReceiver by signature and counts dlgCloseEvent() with a spy, then
// closes the dialog as the user (HostStub::closeByUser) or as code (close()). Visibility, receiver
// calls and spy count together show who could refuse.
class tst_ExtendDialog : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void closeRule_data();
    void closeRule();
    void execEndsOnlyForAcceptedClose();
    void codeCloseDuringCloseQuestionGoesThrough_data();
    void codeCloseDuringCloseQuestionGoesThrough();
    void mainWidgetIsOwnedAndFramed();
};

void tst_ExtendDialog::cleanup()
{
    HostStub::reset();
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_ExtendDialog::closeRule_data()
{
    QTest::addColumn<bool>("receiverRefuses");
    QTest::addColumn<bool>("subclassRefuses");
    QTest::addColumn<bool>("byUser");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("receiverCalls");

    QTest::newRow("plain close by user") << false << false << true << true << 1;
    QTest::newRow("plain close by code") << false << false << false << true << 1;
    QTest::newRow("receiver refuses user") << true << false << true << false << 1;
    // The receiver is asked and refuses, yet the dialog closes: its answer has no force against
    // code.
    QTest::newRow("receiver cannot refuse code") << true << false << false << true << 1;
    // The subclass refuses before the signal goes out, hence 0 receiver calls here and in the next
    // row.
    QTest::newRow("subclass refuses user") << false << true << true << false << 0;
    QTest::newRow("subclass refuses code") << false << true << false << false << 0;
}

void tst_ExtendDialog::closeRule()
{
    QFETCH(bool, receiverRefuses);
    QFETCH(bool, subclassRefuses);
    QFETCH(bool, byUser);
    QFETCH(bool, closes);
    QFETCH(int, receiverCalls);

    AskingDialog dialog(nullptr, Qt::Dialog | Qt::WindowCloseButtonHint, 1);
    dialog.refuse = subclassRefuses;
    CloseReceiver receiver;
    receiver.refuse = receiverRefuses;
    // A connection by signature is matched only at run time, so a wrong signature shows as a false
    // result here.
    QVERIFY(connect(&dialog, SIGNAL(closeEvent(QCloseEvent*)), &receiver, SLOT(onCloseDialog(QCloseEvent*))));
    QSignalSpy closed(&dialog, &ExtendDialogBase::dlgCloseEvent);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    if (byUser)
        HostStub::closeByUser(&dialog);
    else
        dialog.close();

    QCOMPARE(dialog.isVisible(), !closes);
    QCOMPARE(receiver.calls, receiverCalls);
    // Lets a dlgCloseEvent() that is delivered late arrive before it is counted; a refused close
    // must still show 0.
    QCoreApplication::processEvents();
    QCOMPARE(closed.count(), closes ? 1 : 0);
}

void tst_ExtendDialog::execEndsOnlyForAcceptedClose()
{
    ExtendDialog dialog(nullptr, Qt::Dialog | Qt::WindowCloseButtonHint, 1);
    CloseReceiver receiver;
    receiver.refuse = true;
    connect(&dialog, SIGNAL(closeEvent(QCloseEvent*)), &receiver, SLOT(onCloseDialog(QCloseEvent*)));
    QSignalSpy closed(&dialog, &ExtendDialogBase::dlgCloseEvent);

    bool keptAfterUserClose = false;
    // The timer fires only once exec() runs its event loop, so both closes happen while the dialog
    // is modal.
    QTimer::singleShot(0, &dialog, [&] {
        HostStub::closeByUser(&dialog);
        keptAfterUserClose = dialog.isVisible();
        dialog.close();
    });
    dialog.exec();

    QVERIFY(keptAfterUserClose);
    QVERIFY(!dialog.isVisible());
    // Both closes reached the receiver and both were refused, but only the one from code was
    // accepted, hence one dlgCloseEvent().
    QCOMPARE(receiver.calls, 2);
    QCOMPARE(closed.count(), 1);
}

void tst_ExtendDialog::codeCloseDuringCloseQuestionGoesThrough_data()
{
    QTest::addColumn<bool>("questionByUser");
    QTest::newRow("question from the close button") << true;
    QTest::newRow("question from code") << false;
}

void tst_ExtendDialog::codeCloseDuringCloseQuestionGoesThrough()
{
    QFETCH(bool, questionByUser);

    QuestionDialog dialog(nullptr, Qt::Dialog | Qt::WindowCloseButtonHint, 1);
    CloseReceiver receiver;
    // The receiver would refuse a user's close, so the row that starts from the close button
    // passes only if the later close by code decides.
    receiver.refuse = true;
    connect(&dialog, SIGNAL(closeEvent(QCloseEvent*)), &receiver, SLOT(onCloseDialog(QCloseEvent*)));
    QSignalSpy closed(&dialog, &ExtendDialogBase::dlgCloseEvent);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    bool questionStored = false;
    // The callback runs with the question still open, inside the dialog's closeEvent(), and there
    // plays the device going away.
    HostStub::queueMessageBoxAnswer(-2, [&](QMessageBox* box) {
        // Stays false if the callback never runs or if errPopup was not filled in before it.
        questionStored = dialog.errPopup == box;
        dialog.closeFromOutside();
    });
    if (questionByUser)
        HostStub::closeByUser(&dialog);
    else
        dialog.close();

    QVERIFY(questionStored);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.errPopup, nullptr);
    QCOMPARE(HostStub::messageBoxes().size(), 1);
    // Two closes overlap, the one that asked and the one from outside, but the dialog may report
    // only one.
    QCOMPARE(closed.count(), 1);
    QVERIFY(dialog.showErrPopup);
}

void tst_ExtendDialog::mainWidgetIsOwnedAndFramed()
{
    // A QPointer turns null when its object is destroyed, so it shows who deleted the label
    // without touching freed memory.
    QPointer<QLabel> content;
    {
        ExtendDialog dialog(nullptr, Qt::Dialog | Qt::WindowCloseButtonHint, 1);
        content = new QLabel(QStringLiteral("content"));
        dialog.AddMainWidget(content);
        dialog.setWindowTitle(QStringLiteral("Title"));

        QCOMPARE(dialog.mainWidget(), content.data());
        QCOMPARE(dialog.widgetType(), 1);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Title"));
        // The label was made without a parent; being inside the dialog's window shows that
        // AddMainWidget() took it in.
        QCOMPARE(content->window(), &dialog);

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(content->isVisible());
        QVERIFY(dialog.layout()->indexOf(content) >= 0);

        // A replaced content goes; one the caller deleted is not deleted again.
        QPointer<QLabel> second = new QLabel;
        dialog.AddMainWidget(second);
        // The old content must be gone as soon as the call returns, with no event loop run in
        // between.
        QVERIFY(!content);
        delete second;
        // The dialog must notice that its content was deleted by the caller and keep no stale
        // pointer, or the next AddMainWidget() would delete it twice.
        QCOMPARE(dialog.mainWidget(), nullptr);
        content = new QLabel;
        dialog.AddMainWidget(content);
        // Qt keeps a child added to a visible parent hidden until it is shown, so AddMainWidget()
        // has to show it.
        QVERIFY(content->isVisible());
    }
    // The dialog went out of scope and took its last content with it.
    QVERIFY(!content);
}

QTEST_MAIN(tst_ExtendDialog)
#include "tst_extenddialog.moc"

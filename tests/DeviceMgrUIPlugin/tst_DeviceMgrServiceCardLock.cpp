// A data card locked to one operator's SIM cards, as the service meets it:
// the product's customization (unlock, reminder, nothing, forced exit) for
// each lock status, the unlock-code dialog typed into and answered, its
// cancel question, and device events that arrive while it is open. The
// forced exit runs in a child process, since QCoreApplication::exit spoils
// every later event loop of the process.
#include "DeviceMgrService.h"
#include "LineEdit.h"

#include "../support/HostFixture.h"
#include "../support/ServiceFixture.h"

#include "CommonUtils.h"
#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

// The parent passes this word as argv[1] when it starts its own executable again, and main looks
// for it before creating any Qt object, so one binary serves as both test and child.
const char kForceExitChild[] = "--force-exit-child";

// The count picks the lock status: lockedCard(5) is read as locked and lockedCard(0) as
// dead-locked. A caller that wants a card without a lock clears cardLocked on the returned model
// before plugging it.
OrvaSim::DeviceModel lockedCard(int attempts)
{
    OrvaSim::DeviceModel model = HostFixture::card(QStringLiteral("Orva E160"), 3);
    model.cardLocked = true;
    model.cardLockAttempts = attempts;
    return model;
}

// The value is text: "0" offers the unlock dialog, "1" a reminder, "2" nothing, and "3", "4" or no
// value at all lead to the forced exit. Write it before plugging the card, because the lock report
// is judged by it.
void setCustomization(const QString& type)
{
    CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), type);
}

// The product's name for the card, which the lock messages name.
void setCardTypeText()
{
    CommonUtils::SetSettings(QStringLiteral("customize"), QStringLiteral("simtype"),
                             QStringLiteral("SIM/USIM"));
}

using HostFixture::boxTexts;
using HostFixture::settle;
using HostFixture::startService;

// The child's part of the forced-exit test: a locked card under the given
// customization; prints what the user was shown and returns what the
// application's event loop returned (7 when nothing ended it).
int runForceExitChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    HostFixture::useDirectory(dir);
    HostStub::reset();
    OrvaSim::reset();
    setCardTypeText();
    // The word "unset" skips the write, so the case of a missing setting is tested as such and not
    // as some special value.
    if (argc > 2 && qstrcmp(argv[2], "unset") != 0)
        setCustomization(QString::fromLatin1(argv[2]));
    // A missing third argument leaves the status empty, which matches neither "dead-locked" nor
    // "free" and so gives a locked card with 5 attempts.
    const QByteArray status = argc > 3 ? QByteArray(argv[3]) : QByteArray();

    HostFixture::RecordingServices host;
    host.create(QSize(640, 480));
    CDeviceMgrService* service = startService(host.frame);
    // The code 2 differs from both 0 and 7, so a service that does not start fails the parent's
    // check whichever outcome it expects.
    if (!service)
        return 2;
    // The answer has to be waiting before the card is plugged, since nobody is there to press a
    // button once the box opens. With a free card no box is expected and the answer is left over.
    HostStub::queueMessageBoxAnswer(0);
    OrvaSim::DeviceModel model = lockedCard(status == "dead-locked" ? 0 : 5);
    model.cardLocked = status != "free";
    OrvaSim::plugDevice(model);
    // Nothing else ends the loop: a card that is not locked lets it run on.
    QTimer::singleShot(3000, &app, []() { QCoreApplication::exit(7); });
    // Qt ignores an exit requested while no event loop runs, so the plug's events are left for
    // this loop to handle instead of being settled beforehand. The forced exit is expected to make
    // it return 0.
    const int result = app.exec();

    // Each box gets its own prefix, which the parent counts to learn how many were shown.
    for (const QString& text : boxTexts())
        std::printf("box: %s\n", qPrintable(text));
    // The child prints the expected message itself, so the parent can compare without a service of
    // its own. This must stay the last output, because the parent takes everything after the label
    // as the message.
    std::printf("force exit text: %s\n",
                qPrintable(service->tr(QStringLiteral("IDS_CARDLOCKDLG_FORCE_EXIT"))
                               .replace(QLatin1String("%s"), QStringLiteral("SIM/USIM"))));
    // Output to a pipe is buffered, so it is pushed out before the teardown; a crash further down
    // would otherwise take the evidence with it.
    std::fflush(stdout);
    CDeviceMgrService::Destroy();
    OrvaSim::reset();
    OrvaSim::waitForEvents();
    host.release();
    HostStub::reset();
    return result;
}

} // namespace

class tst_DeviceMgrServiceCardLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void customizationDecidesForEachLockStatus_data();
    void customizationDecidesForEachLockStatus();
    void forcedExitEndsTheApplication_data();
    void forcedExitEndsTheApplication();
    void beforeTheFrameIsShownNothingIsRead();
    void lockedCardKeepsItsDialogThroughInitSuccess();
    void okNeedsEightDigits();
    void rightCodeUnlocksTheCard();
    void wrongCodeWithAttemptsLeftResetsTheDialog();
    void wrongCodeKeepsTheUnlockModeWhateverThePinStateSaid();
    void lastWrongCodeSaysTheCardIsBlocked();
    void refusalWithoutACountFromTheCardIsNotABlock();
    void resetWithAnUnreadableCountReadsUnknownAlone();
    void cancelAsksFirst_data();
    void cancelAsksFirst();
    void escapeClosesWithoutTheQuestionAndSendsNoCode();
    void secondLockReportKeepsTheTypedCode();
    void lockReportDuringTheCancelQuestionRebuildsNothing();
    void removalDuringTheCancelQuestionLeavesTheDialogClosed();
    void secondReminderWhileTheFirstIsOpenShowsNothing();
    void lockMessageOutlivesTheInitialisationSuccess_data();
    void lockMessageOutlivesTheInitialisationSuccess();

private:
    // A locked card plugged under customization 0, its dialog open.
    bool openUnlockDialog(int attempts = 5);
    // These helpers search again at every call, because handling an event may replace or drop the
    // dialog. Null means that there is no dialog or no matching widget, so do not keep their
    // results across settle() unless a QPointer guards them.
    ExtendDialog* dialog() const;
    LineEdit* entry() const;
    QPushButton* okButton() const;
    QPushButton* cancelButton() const;
    QString attemptsLabel() const;

    // Held by the test object, so the directory outlasts every single test.
    QTemporaryDir m_dir;
    HostFixture::RecordingServices m_host;
    // Not owned: the service is a singleton reached through instance() and ended by Destroy().
    // Each test sets the pointer itself.
    CDeviceMgrService* m_service = nullptr;
};

void tst_DeviceMgrServiceCardLock::initTestCase()
{
    // A failure here makes Qt Test skip all test functions, so none of them runs without its
    // directory.
    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
}

void tst_DeviceMgrServiceCardLock::init()
{
    // The reset comes before the settings, the frame and the translations, so it cannot undo any
    // of them.
    HostFixture::resetHostAndSdk();
    setCustomization(QStringLiteral("0"));
    setCardTypeText();
    m_host.create(QSize(640, 480));
    // The OK and Cancel buttons are told apart by their translated text, so the texts are loaded
    // before any dialog is built.
    QVERIFY(HostStub::installTranslations(HostFixture::translationsFile()));
    m_service = nullptr;
}

void tst_DeviceMgrServiceCardLock::cleanup()
{
    SERVICEFIXTURE_CLEANUP(m_host, m_service);
}

bool tst_DeviceMgrServiceCardLock::openUnlockDialog(int attempts)
{
    // The service is started before the card is plugged, so that the lock report finds it running.
    // Once the events have settled, a dialog that exists but is hidden counts as a failure too.
    m_service = startService(m_host.frame);
    if (!m_service)
        return false;
    OrvaSim::plugDevice(lockedCard(attempts));
    settle();
    return dialog() && dialog()->isVisible();
}

ExtendDialog* tst_DeviceMgrServiceCardLock::dialog() const
{
    // The unlock dialog lives in the same pointer as the ordinary PIN dialog. Only m_enPinState
    // tells them apart, and it is DEVMGR_CARD_VERIFY for the card lock.
    return m_service ? m_service->m_pdialogPINDlg.data() : nullptr;
}

LineEdit* tst_DeviceMgrServiceCardLock::entry() const
{
    // The entry and both buttons carry the same object name, so the widget type in the search is
    // what separates them.
    return dialog() ? dialog()->findChild<LineEdit*>(QStringLiteral("DeviceMgrUI_dialogInfoDlg")) : nullptr;
}

QPushButton* tst_DeviceMgrServiceCardLock::okButton() const
{
    // The shared name yields both buttons, and the translated text then picks the right one.
    // Without a dialog the list is empty and the result is null.
    const QList<QPushButton*> buttons =
        dialog() ? dialog()->findChildren<QPushButton*>(QStringLiteral("DeviceMgrUI_dialogInfoDlg"))
                 : QList<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->text() == m_service->tr(QStringLiteral("IDS_MAINFRM_OK_PROMPT")))
            return button;
    }
    return nullptr;
}

QPushButton* tst_DeviceMgrServiceCardLock::cancelButton() const
{
    const QList<QPushButton*> buttons =
        dialog() ? dialog()->findChildren<QPushButton*>(QStringLiteral("DeviceMgrUI_dialogInfoDlg"))
                 : QList<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->text() == m_service->tr(QStringLiteral("IDS_MAINFRM_CANCEL_PROMPT")))
            return button;
    }
    return nullptr;
}

QString tst_DeviceMgrServiceCardLock::attemptsLabel() const
{
    QLabel* label =
        dialog() ? dialog()->findChild<QLabel*>(QStringLiteral("DeviceMgrUI_m_plabelPINTimes")) : nullptr;
    // A missing label gives an empty string, so a check on its ending fails with a message instead
    // of reading through a null pointer.
    return label ? label->text() : QString();
}

// The rows pair three customizations with three lock statuses; the forced exit has its own test.
// An empty messageKey means that no box may appear.
void tst_DeviceMgrServiceCardLock::customizationDecidesForEachLockStatus_data()
{
    QTest::addColumn<QString>("customization");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("dialogShown");
    QTest::addColumn<QString>("messageKey");
    QTest::addColumn<bool>("activation");

    QTest::newRow("unlock, locked") << "0" << true << 5 << true << QString() << false;
    QTest::newRow("unlock, not locked") << "0" << false << 5 << false << QString() << false;
    QTest::newRow("unlock, dead-locked") << "0" << true << 0 << false << "IDS_CARDLOCKDLG_DEADLOCK" << false;
    // With the reminder, a card that still has attempts gets the same message as a dead-locked
    // one. In this row one answer is queued, one box is expected, activation is launched and the
    // card state ends at 1.
    QTest::newRow("reminder, locked") << "1" << true << 5 << false << "IDS_CARDLOCKDLG_DEADLOCK" << true;
    QTest::newRow("reminder, not locked") << "1" << false << 5 << false << QString() << false;
    QTest::newRow("reminder, dead-locked") << "1" << true << 0 << false << "IDS_CARDLOCKDLG_DEADLOCK" << true;
    QTest::newRow("no reminder, locked") << "2" << true << 5 << false << QString() << true;
    QTest::newRow("no reminder, not locked") << "2" << false << 5 << false << QString() << false;
    QTest::newRow("no reminder, dead-locked") << "2" << true << 0 << false << QString() << true;
}

void tst_DeviceMgrServiceCardLock::customizationDecidesForEachLockStatus()
{
    QFETCH(QString, customization);
    QFETCH(bool, locked);
    QFETCH(int, attempts);
    QFETCH(bool, dialogShown);
    QFETCH(QString, messageKey);
    QFETCH(bool, activation);

    setCustomization(customization);
    m_service = startService(m_host.frame);
    QVERIFY(m_service);
    // An answer is queued only where a box is expected. The later check that none is pending then
    // proves that the box really opened and took it.
    if (!messageKey.isEmpty())
        HostStub::queueMessageBoxAnswer(0);
    OrvaSim::DeviceModel model = lockedCard(attempts);
    model.cardLocked = locked;
    OrvaSim::plugDevice(model);
    settle();

    QCOMPARE(dialog() && dialog()->isVisible(), dialogShown);
    if (dialogShown) {
        QCOMPARE(dialog()->windowTitle(), m_service->tr(QStringLiteral("IDS_MAINFRM_CARDLOCKDLG_CAPTION")));
        // Only the end of the label is compared, since the words before the number depend on the
        // translation.
        QVERIFY2(attemptsLabel().endsWith(QString::number(attempts)), qPrintable(attemptsLabel()));
    }
    QStringList expected;
    if (!messageKey.isEmpty())
        expected << m_service->tr(messageKey).replace(QLatin1String("%s"), QStringLiteral("SIM/USIM"));
    // The comparison is retried because a box may be recorded after settle() returns. An empty
    // expectation is met at the first look, so it only says that no box has appeared so far.
    QTRY_COMPARE(boxTexts(), expected);
    QCOMPARE(HostStub::pendingMessageBoxAnswers(), 0);
    // Offered once the card is usable; a WCDMA card then has nothing to
    // activate.
    QCOMPARE(m_service->m_bActivationLaunched, activation);
    // Locked with 5 attempts gives 1, locked with 0 gives 3, and a card without a lock gives 2
    // whatever its count.
    QCOMPARE(m_service->m_enCardState, locked ? (attempts ? 1 : 3) : 2);
}

// Values "4" and "unset" show that the exit is not tied to "3" but also applies to a value outside
// 0 to 2 and to no value. The last row shows that a card without a lock is left alone even then.
void tst_DeviceMgrServiceCardLock::forcedExitEndsTheApplication_data()
{
    QTest::addColumn<QString>("customization");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("exits");

    QTest::newRow("setting 3, locked") << "3"
                                       << "locked" << true;
    QTest::newRow("setting 3, dead-locked") << "3"
                                            << "dead-locked" << true;
    QTest::newRow("setting missing, locked") << "unset"
                                             << "locked" << true;
    QTest::newRow("setting 4, locked") << "4"
                                       << "locked" << true;
    QTest::newRow("setting missing, not locked") << "unset"
                                                 << "free" << false;
}

void tst_DeviceMgrServiceCardLock::forcedExitEndsTheApplication()
{
    QFETCH(QString, customization);
    QFETCH(QString, status);
    QFETCH(bool, exits);

    QProcess child;
    // The two words arrive as argv[2] and argv[3], which is the order runForceExitChild reads them
    // in.
    child.start(QCoreApplication::applicationFilePath(),
                {QLatin1String(kForceExitChild), customization, status});
    // The limit has to exceed the child's own 3 second timer plus its start and teardown, or the
    // row that expects no exit would fail here.
    QVERIFY(child.waitForFinished(20000));
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    // The exit code means something only after a normal end, so a crash is ruled out first.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), exits ? 0 : 7);
    // From "box: X" followed by "force exit text: X" this takes the final X without its line
    // break. An empty text must be refused, because the bare prefix "box: " would then match any
    // box at all.
    const QString exitText = output.section(QStringLiteral("force exit text: "), 1).trimmed();
    QVERIFY(!exitText.isEmpty());
    QCOMPARE(output.contains(QStringLiteral("box: ") + exitText), exits);
    QCOMPARE(output.count(QStringLiteral("box: ")), exits ? 1 : 0);
}

void tst_DeviceMgrServiceCardLock::beforeTheFrameIsShownNothingIsRead()
{
    // The service is created and initialised directly, without startService and so without a
    // frame. That is the condition under which the lock must not be read.
    CDeviceMgrService* service = CDeviceMgrService::instance();
    QVERIFY(service && service->Init());
    m_service = service;
    OrvaSim::plugDevice(lockedCard(5));
    settle();
    // The state is taken and the call counts are cleared after the plug has settled, so the checks
    // below measure only the direct call to handleCardLockState.
    const int stateBefore = service->m_enCardState;
    OrvaSim::resetCallCounts();

    service->handleCardLockState();

    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_GetCardLockStatus"), 0);
    QCOMPARE(service->m_enCardState, stateBefore);
    QVERIFY(!service->m_pdialogPINDlg);
}

void tst_DeviceMgrServiceCardLock::lockedCardKeepsItsDialogThroughInitSuccess()
{
    // The card reports its lock before it reports initialisation success,
    // which closes every popup.
    QVERIFY(openUnlockDialog());
    const QList<QPair<OrvaSim::Channel, int>> events = OrvaSim::deliveredEvents();
    QVERIFY(events.indexOf({OrvaSim::Channel::DevInit, 6013}) <
            events.indexOf({OrvaSim::Channel::DevInit, 6008}));
    QCOMPARE(m_service->m_enPinState, DEVMGR_CARD_VERIFY);
    QCOMPARE(m_service->m_enCardState, 1);
    QVERIFY(entry() && okButton() && cancelButton());
    QVERIFY(!okButton()->isEnabled());
    // focusWidget() names the child that would take the keys even when the window is not active,
    // so the check does not depend on the window system giving it focus.
    QCOMPARE(dialog()->focusWidget(), static_cast<QWidget*>(entry()));
}

void tst_DeviceMgrServiceCardLock::okNeedsEightDigits()
{
    QVERIFY(openUnlockDialog());
    // Seven digits leave OK disabled and the eighth enables it. The ninth is dropped by the entry,
    // so the length stays 8.
    QTest::keyClicks(entry(), QStringLiteral("1234567"));
    QVERIFY(!okButton()->isEnabled());
    QTest::keyClicks(entry(), QStringLiteral("8"));
    QVERIFY(okButton()->isEnabled());
    QTest::keyClicks(entry(), QStringLiteral("9"));
    QCOMPARE(entry()->text().length(), 8);
}

void tst_DeviceMgrServiceCardLock::rightCodeUnlocksTheCard()
{
    QVERIFY(openUnlockDialog());
    QVERIFY(!m_service->m_bActivationLaunched);
    // Code 578 may already have been sent while the service started, so the test looks for exactly
    // one more.
    const int notifiedBefore = m_host.notify->codes().count(578);
    QTest::keyClicks(entry(), QStringLiteral("87654321"));
    QTest::mouseClick(okButton(), Qt::LeftButton);
    settle();

    QVERIFY(!dialog()->isVisible());
    // The card itself is asked as well, so a service that merely closed its dialog would not pass.
    QVERIFY(!OrvaSim::currentDevice().cardLocked);
    QCOMPARE(m_service->m_enCardState, 2);
    QCOMPARE(m_host.notify->codes().count(578), notifiedBefore + 1);
    QVERIFY(boxTexts().isEmpty());
    // Activation was held back while the lock stood, as checked before typing, and is launched by
    // the unlocking.
    QVERIFY(m_service->m_bActivationLaunched);
}

void tst_DeviceMgrServiceCardLock::wrongCodeWithAttemptsLeftResetsTheDialog()
{
    QVERIFY(openUnlockDialog(5));
    QTest::keyClicks(entry(), QStringLiteral("11112222"));
    QTest::mouseClick(okButton(), Qt::LeftButton);
    settle();

    QVERIFY(dialog()->isVisible());
    QVERIFY(boxTexts().isEmpty());
    // One refused code costs one attempt, from 5 to 4. The label must show the new count, and the
    // entry is emptied so that the next code starts afresh.
    QCOMPARE(OrvaSim::currentDevice().cardLockAttempts, 4);
    QVERIFY2(attemptsLabel().endsWith(QLatin1String("4")), qPrintable(attemptsLabel()));
    QVERIFY(entry()->text().isEmpty());
    QVERIFY(!okButton()->isEnabled());
    QCOMPARE(m_service->m_enCardState, 1);
    QCOMPARE(m_service->m_enPinState, DEVMGR_CARD_VERIFY);
}

void tst_DeviceMgrServiceCardLock::wrongCodeKeepsTheUnlockModeWhateverThePinStateSaid()
{
    QVERIFY(openUnlockDialog(5));
    // Left by an earlier PIN operation whose state read failed.
    m_service->m_enChangedPinState = DEVMGR_PIN_UNKNOWN;
    QTest::keyClicks(entry(), QStringLiteral("11112222"));
    QTest::mouseClick(okButton(), Qt::LeftButton);
    settle();

    QCOMPARE(m_service->m_enPinState, DEVMGR_CARD_VERIFY);
    QVERIFY(dialog()->isVisible());
    QVERIFY(entry()->text().isEmpty());
    QVERIFY2(attemptsLabel().endsWith(QLatin1String("4")), qPrintable(attemptsLabel()));

    // The dialog still answers its own buttons.
    QTest::keyClicks(entry(), QStringLiteral("87654321"));
    QVERIFY(okButton()->isEnabled());
    QTest::mouseClick(okButton(), Qt::LeftButton);
    settle();
    QVERIFY(!OrvaSim::currentDevice().cardLocked);
    QVERIFY(!dialog()->isVisible());
}

void tst_DeviceMgrServiceCardLock::lastWrongCodeSaysTheCardIsBlocked()
{
    // With a single attempt left, one wrong code takes the count from 1 to 0, which must end the
    // dialog and not reset it.
    QVERIFY(openUnlockDialog(1));
    HostStub::queueMessageBoxAnswer(0);
    QTest::keyClicks(entry(), QStringLiteral("11112222"));
    QTest::mouseClick(okButton(), Qt::LeftButton);
    settle();

    QCOMPARE(OrvaSim::currentDevice().cardLockAttempts, 0);
    QVERIFY(!dialog() || !dialog()->isVisible());
    QCOMPARE(boxTexts(), QStringList{m_service->tr(QStringLiteral("IDS_MSG_CARD_BLOCKED"))});
    // The state stays 1 here, although a card plugged with no attempts left is read as 3. It does
    // not tell whether attempts remain after a failed code.
    QCOMPARE(m_service->m_enCardState, 1);
    // An exhausted PIN leads on to the PUK dialog, but an exhausted card lock must not, even
    // though both start from the same dialog pointer.
    QVERIFY(!m_service->m_pdialogPUKDlg || !m_service->m_pdialogPUKDlg->isVisible());
}

void tst_DeviceMgrServiceCardLock::refusalWithoutACountFromTheCardIsNotABlock()
{
    QVERIFY(openUnlockDialog(5));
    // The card does not answer: the attempts byte is never written.
    OrvaSim::scriptCall("ORVA_DevSrv_VerifyCardLock", -1);
    // Answers a "blocked" box should one wrongly open.
    HostStub::queueMessageBoxAnswer(0);
    QTest::keyClicks(entry(), QStringLiteral("11112222"));
    QTest::mouseClick(okButton(), Qt::LeftButton);
    settle();

    QVERIFY(boxTexts().isEmpty());
    QVERIFY(dialog()->isVisible());
    QCOMPARE(OrvaSim::currentDevice().cardLockAttempts, 5);
    QVERIFY2(attemptsLabel().endsWith(QLatin1String("5")), qPrintable(attemptsLabel()));
}

void tst_DeviceMgrServiceCardLock::resetWithAnUnreadableCountReadsUnknownAlone()
{
    QVERIFY(openUnlockDialog(5));
    // The card refuses the code and then cannot say how many tries are left.
    OrvaSim::scriptCall("ORVA_DevSrv_GetCardLockStatus", -1, -1);
    QTest::keyClicks(entry(), QStringLiteral("11112222"));
    QTest::mouseClick(okButton(), Qt::LeftButton);
    settle();

    QVERIFY(dialog()->isVisible());
    // The whole label is compared, since the unknown text must stand without the usual words
    // before it.
    QCOMPARE(attemptsLabel(), m_service->tr(QStringLiteral("IDS_MAINFRM_UNKNOWN")));
    QVERIFY(entry()->text().isEmpty());
}

void tst_DeviceMgrServiceCardLock::cancelAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("stays");
    // The answer is the position among the box's buttons, 0 for IDS_YES and 1 for IDS_NO, while -1
    // closes the box without a button. Closing it counts as "No", so the dialog stays.
    QTest::newRow("yes closes") << 0 << false;
    QTest::newRow("no keeps") << 1 << true;
    QTest::newRow("close button keeps") << -1 << true;
}

void tst_DeviceMgrServiceCardLock::cancelAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, stays);
    QVERIFY(openUnlockDialog());
    // A full code enables OK first. That OK is disabled after "No" therefore shows that the dialog
    // came back reset and not as it was left.
    QTest::keyClicks(entry(), QStringLiteral("12345678"));
    QVERIFY(okButton()->isEnabled());

    HostStub::queueMessageBoxAnswer(answer);
    QTest::mouseClick(cancelButton(), Qt::LeftButton);
    settle();

    const QList<HostStub::MessageBoxRecord> boxes = HostStub::messageBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().icon, QMessageBox::Question);
    QCOMPARE(boxes.first().text, m_service->tr(QStringLiteral("IDS_MAINFRM_CARDLOCKDLG_CANCELPROMPT")));
    QCOMPARE(boxes.first().buttonKeys, (QStringList{QStringLiteral("IDS_YES"), QStringLiteral("IDS_NO")}));
    QCOMPARE(dialog()->isVisible(), stays);
    // Neither answer touches the lock: even after "Yes" the card is still locked and the state
    // still says so.
    QCOMPARE(m_service->m_enCardState, 1);
    QVERIFY(OrvaSim::currentDevice().cardLocked);
    if (stays) {
        QVERIFY(!okButton()->isEnabled());
        QCOMPARE(dialog()->focusWidget(), static_cast<QWidget*>(entry()));
    }
}

void tst_DeviceMgrServiceCardLock::escapeClosesWithoutTheQuestionAndSendsNoCode()
{
    // The network-unlock dialog is a plain host dialog: Escape closes it as
    // such, with no question, and the card stays locked.
    QVERIFY(openUnlockDialog());
    // The right code is typed on purpose: if Escape sent it, the card would be unlocked and the
    // last check would catch it.
    QTest::keyClicks(entry(), QStringLiteral("87654321"));
    OrvaSim::resetCallCounts();
    QTest::keyClick(entry(), Qt::Key_Escape);
    settle();
    QVERIFY(!dialog() || !dialog()->isVisible());
    QVERIFY(HostStub::messageBoxes().isEmpty());
    QCOMPARE(OrvaSim::callCount("ORVA_DevSrv_VerifyCardLock"), 0);
    QVERIFY(OrvaSim::currentDevice().cardLocked);
}

void tst_DeviceMgrServiceCardLock::secondLockReportKeepsTheTypedCode()
{
    QVERIFY(openUnlockDialog());
    // The QPointer turns null if the dialog is deleted, so a new dialog cannot pass for the old
    // one. Two null pointers would compare equal, which is why the test also demands that it is
    // visible.
    QPointer<ExtendDialog> first = dialog();
    // Four digits are an unfinished code, and a rebuild or reset of the dialog would lose them.
    QTest::keyClicks(entry(), QStringLiteral("8765"));

    OrvaSim::emitEvent(OrvaSim::Channel::DevInit, 6013);
    settle();

    QCOMPARE(dialog(), first.data());
    QVERIFY(first && first->isVisible());
    QCOMPARE(entry()->text().length(), 4);
}

void tst_DeviceMgrServiceCardLock::lockReportDuringTheCancelQuestionRebuildsNothing()
{
    QVERIFY(openUnlockDialog());
    QPointer<ExtendDialog> first = dialog();
    // The callback runs while the question is open, so the lock report is handled in the middle of
    // the Cancel click. The answer 1, "No", is given only afterwards and must find the same
    // dialog.
    HostStub::queueMessageBoxAnswer(1, [](QMessageBox*) {
        OrvaSim::emitEvent(OrvaSim::Channel::DevInit, 6013);
        settle();
    });
    QTest::mouseClick(cancelButton(), Qt::LeftButton);
    settle();

    QCOMPARE(HostStub::messageBoxes().size(), 1);
    QCOMPARE(dialog(), first.data());
    QVERIFY(first && first->isVisible());
}

void tst_DeviceMgrServiceCardLock::removalDuringTheCancelQuestionLeavesTheDialogClosed()
{
    QVERIFY(openUnlockDialog());
    // The card goes while the question is open; the answer "No" that comes
    // after it must not bring back the dialog of a card that is gone.
    HostStub::queueMessageBoxAnswer(1, [](QMessageBox*) {
        OrvaSim::unplugDevice(QStringLiteral("Orva E160"));
        settle();
    });
    QTest::mouseClick(cancelButton(), Qt::LeftButton);
    settle();

    QCOMPARE(HostStub::messageBoxes().size(), 1);
    QVERIFY(!dialog() || !dialog()->isVisible());
    // State 4 is what the removal leaves; the late answer must not turn it back into that of a
    // locked card.
    QCOMPARE(m_service->m_enCardState, 4);
    QVERIFY(!m_service->m_pdialogPUKDlg);
}

void tst_DeviceMgrServiceCardLock::secondReminderWhileTheFirstIsOpenShowsNothing()
{
    setCustomization(QStringLiteral("1"));
    m_service = startService(m_host.frame);
    QVERIFY(m_service);
    CDeviceMgrService* service = m_service;
    // The handler is entered again from inside its own message box. Just one answer is queued and
    // one box expected, so the inner call has to return without showing anything.
    HostStub::queueMessageBoxAnswer(0, [service](QMessageBox*) { service->handleCardLockState(); });
    OrvaSim::plugDevice(lockedCard(5));
    settle();

    QTRY_COMPARE(HostStub::messageBoxes().size(), 1);
    // The skipped second reminder must not cost the step that follows the first one.
    QVERIFY(m_service->m_bActivationLaunched);
}

void tst_DeviceMgrServiceCardLock::lockMessageOutlivesTheInitialisationSuccess_data()
{
    // Both rows lead to a message box and not to the unlock dialog, one through the exhausted
    // count and the other through the reminder setting.
    QTest::addColumn<QString>("customization");
    QTest::addColumn<int>("attempts");
    QTest::newRow("unlock, dead-locked") << "0" << 0;
    QTest::newRow("reminder, locked") << "1" << 5;
}

void tst_DeviceMgrServiceCardLock::lockMessageOutlivesTheInitialisationSuccess()
{
    // The card sends its lock report, then its initialisation success; the
    // message the report opened must wait for the user, not flash past.
    QFETCH(QString, customization);
    QFETCH(int, attempts);
    setCustomization(customization);
    m_service = startService(m_host.frame);
    QVERIFY(m_service);
    bool openAfterInitSuccess = false;
    HostStub::queueMessageBoxAnswer(0, [&openAfterInitSuccess](QMessageBox* box) {
        QPointer<QMessageBox> guard(box);
        OrvaSim::waitForEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        openAfterInitSuccess = guard && guard->isVisible();
    });
    OrvaSim::plugDevice(lockedCard(attempts));
    settle();
    QCOMPARE(HostStub::messageBoxes().size(), 1);
    QVERIFY(openAfterInitSuccess);
    // The result Ok shows that the queued answer ended the box; a box closed from outside would
    // not report that button.
    QCOMPARE(HostStub::messageBoxes().first().result, int(QMessageBox::Ok));
}

// Written out in place of QTEST_MAIN because of the child branch. That branch comes first, since
// runForceExitChild creates its own QApplication and a process may hold only one at a time.
int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], kForceExitChild) == 0)
        return runForceExitChild(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_DeviceMgrServiceCardLock test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DeviceMgrServiceCardLock.moc"

// The code dialogs as a screen reader and a keyboard user meet them: the
// names, roles and descriptions their accessible tree reports, the
// description following the attempts, the names following a new language,
// the order Tab walks, Enter on OK and Escape, and flows walked with the
// keyboard alone.
#include "DeviceMgrService.h"
#include "DeviceMgrServiceCodes.h"
#include "LineEdit.h"

#include "../support/HostFixture.h"
#include "../support/ServiceFixture.h"

#include "CommonUtils.h"
#include "HostControl.h"
#include "SdkControl.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAccessible>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

namespace {

// An object without an accessible interface gives an empty string, the same as an interface with
// nothing to say. So a comparison with a real text fails in both cases, and an isEmpty() check
// catches both.
QString accessibleText(QObject* object, QAccessible::Text which)
{
    // Qt keeps the interface in its own cache and owns it; it must not be deleted here.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(which) : QString();
}

// NoRole stands in for a missing interface. The tests compare with EditableText and Button, so a
// control that a screen reader cannot see at all fails there as well.
QAccessible::Role accessibleRole(QObject* object)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->role() : QAccessible::NoRole;
}

using Dialog = HostFixture::CodeDialog;

// A label's text as the name of what it labels: no trailing colon.
QString withoutColon(QString text)
{
    // Trimmed before the loop so that a space after the colon does not hide it, and once more at
    // the end for a space before it: "PIN : " becomes "PIN :", then "PIN ", then "PIN".
    text = text.trimmed();
    // U+FF1A is the fullwidth colon that East Asian texts use in place of the ASCII one.
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A)))
        text.chop(1);
    return text.trimmed();
}

// What the focus chain of `dialog` says, one accessible name a Tab.
QString focusName()
{
    // The focus widget belongs to the whole application and is null while none of its windows is
    // active, so callers activate the dialog first. The text for "no focus" is a readable marker,
    // to show in a failed comparison.
    QWidget* focus = QApplication::focusWidget();
    return focus ? accessibleText(focus, QAccessible::Name) : QStringLiteral("<no focus>");
}

} // namespace

// Each data row runs between its own init() and cleanup(): a reset host and simulator, a new
// frame, and a service that is started only when the row opens its dialog. The settings directory
// and the accessibility switch are set up once, in initTestCase(), and shared by all the rows.
class tst_DialogAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void codeDialogsNameEveryControl_data();
    void codeDialogsNameEveryControl();
    void wrongPinUpdatesTheEntrysDescription();
    void keyboardAloneVerifiesThePin();

    void everyCodeDialogByKeyboard_data();
    void everyCodeDialogByKeyboard();
    void escapeAsksWhereClosingAsks_data();
    void escapeAsksWhereClosingAsks();
    void escapeClosesTheOthersAndForgetsTheCode_data();
    void escapeClosesTheOthersAndForgetsTheCode();
    void namesFollowANewLanguage_data();
    void namesFollowANewLanguage();

private:
    // Gives null when the service does not start, so each caller checks the result before using
    // it. The dialog belongs to the service, not to the caller.
    QDialog* openVerifyPin(int attempts);
    QDialog* open(Dialog which);
    void addDialogRows();

    // Lives as long as the test object; the directory is removed with it, after the last
    // cleanup().
    QTemporaryDir m_dir;
    HostFixture::RecordingServices m_host;
    // Null until a row opens a dialog. openVerifyPin() sets it directly, and open() hands it to
    // the fixture, after which namesFollowANewLanguage() notifies the service through it.
    CDeviceMgrService* m_service = nullptr;
};

void tst_DialogAccessibility::initTestCase()
{
    QVERIFY(m_dir.isValid());
    HostFixture::useDirectory(m_dir);
    // Makes Qt behave as if a screen reader were attached, so that code which asks
    // QAccessible::isActive() takes that path without one.
    QAccessible::setActive(true);
}

// The reset comes first, so the setting, the frame and the translations written after it are what
// the row starts with. The rows compare exact texts, so the translations must be in place before a
// dialog is built.
void tst_DialogAccessibility::init()
{
    HostFixture::resetHostAndSdk();
    CommonUtils::SetSettings(QStringLiteral("support"), QStringLiteral("type"), QStringLiteral("0"));
    m_host.create(QSize(640, 480));
    QVERIFY(HostStub::installTranslations(HostFixture::translationsFile()));
}

void tst_DialogAccessibility::cleanup()
{
    SERVICEFIXTURE_CLEANUP(m_host, m_service);
    HostStub::installTranslations(QString());
}

// The card is plugged and its events are handled before its PIN state is changed; VerifyPIN() then
// works from the changed model. With `attempts` 0 the call only prepares the PUK case, which goes
// on to open a dialog of its own.
QDialog* tst_DialogAccessibility::openVerifyPin(int attempts)
{
    m_service = HostFixture::startService(m_host.frame);
    if (!m_service)
        return nullptr;
    OrvaSim::plugDevice(HostFixture::card(QStringLiteral("Card A"), 3));
    HostFixture::settle();
    OrvaSim::updateDevice([attempts](OrvaSim::DeviceModel& card) {
        card.pinEnabled = true;
        card.pinVerified = false;
        card.pinAttempts = attempts;
    });
    // Drops the boxes recorded while the service started and the card came in, so what is recorded
    // afterwards belongs to the dialog.
    HostStub::clearMessageBoxes();
    // The call must return with the dialog still open: the callers wait for it to become visible
    // and type into it afterwards.
    m_service->VerifyPIN();
    return m_service->m_pdialogVerifyPINDlg;
}

void tst_DialogAccessibility::codeDialogsNameEveryControl_data()
{
    // `puk` picks the way to the dialog, and the number in `description` is the count the test
    // gives the card: 3 goes through openVerifyPin(), 10 is set as pukAttempts.
    QTest::addColumn<bool>("puk");
    QTest::addColumn<QString>("description");
    QTest::newRow("verify PIN") << false << QStringLiteral("Remaining attempts: 3");
    QTest::newRow("PUK") << true << QStringLiteral("Remaining PUK attempts: 10");
}

void tst_DialogAccessibility::codeDialogsNameEveryControl()
{
    QFETCH(bool, puk);
    QFETCH(QString, description);
    // For the PUK row the PIN attempts are used up (0), the state in which a card asks for its
    // PUK.
    QDialog* dialog = openVerifyPin(puk ? 0 : 3);
    if (puk) {
        // Set before UnlockPIN(), so that the dialog already finds 10 when it builds its
        // description.
        OrvaSim::updateDevice([](OrvaSim::DeviceModel& card) { card.pukAttempts = 10; });
        m_service->UnlockPIN();
        // Replaces the pointer from openVerifyPin(), so the null check below applies to the dialog
        // under test in either row.
        dialog = m_service->m_pdialogPUKDlg;
    }
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());

    // findChildren() follows the order of the children in the object tree, and entries.first()
    // below depends on that: a new entry created ahead of the PIN or the PUK would take its place
    // there.
    const QList<LineEdit*> entries = dialog->findChildren<LineEdit*>();
    // Without this a dialog with no entries would pass the loop untested.
    QVERIFY(!entries.isEmpty());
    for (LineEdit* entry : entries) {
        QCOMPARE(accessibleRole(entry), QAccessible::EditableText);
        // Here a name only has to exist; its exact wording is compared in
        // everyCodeDialogByKeyboard().
        QVERIFY2(!accessibleText(entry, QAccessible::Name).isEmpty(), qPrintable(entry->objectName()));
    }
    // The first entry is the code the attempts count for.
    QCOMPARE(accessibleText(entries.first(), QAccessible::Description), description);
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        QCOMPARE(accessibleRole(button), QAccessible::Button);
        QVERIFY2(!accessibleText(button, QAccessible::Name).isEmpty(), qPrintable(button->objectName()));
    }
    // Labels without text are left out, since they have nothing to say. The others are expected by
    // their text without the colon, so "PUK:" on the screen is read as "PUK".
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            QCOMPARE(accessibleText(label, QAccessible::Name), withoutColon(label->text()));
    }
}

void tst_DialogAccessibility::wrongPinUpdatesTheEntrysDescription()
{
    QDialog* dialog = openVerifyPin(3);
    QVERIFY(dialog);
    auto* entry = dialog->findChild<LineEdit*>(QStringLiteral("DeviceMgrUI_VerifyeditPINText"));
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("DeviceMgrUI_VerifyPINO"));
    QVERIFY(entry && ok);
    // Four digits are enough to enable OK, but they are not the card's PIN, so the card counts one
    // attempt down from 3.
    QTest::keyClicks(entry, QStringLiteral("9999"));
    // Queued before the click, so that the answer is there when the refusal puts up its message
    // box.
    HostStub::queueMessageBoxAnswer(0);
    QTest::mouseClick(ok, Qt::LeftButton);
    // The same entry object is read again: the dialog stays in use after a refusal and its
    // description is rewritten from 3 to 2. It is polled because the card's answer arrives through
    // events.
    QTRY_COMPARE(accessibleText(entry, QAccessible::Description), QStringLiteral("Remaining attempts: 2"));
}

void tst_DialogAccessibility::keyboardAloneVerifiesThePin()
{
    QDialog* dialog = openVerifyPin(3);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    dialog->activateWindow();
    // Without an active window QApplication::focusWidget() is null, and the key events below would
    // have no receiver.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    auto* entry = dialog->findChild<LineEdit*>(QStringLiteral("DeviceMgrUI_VerifyeditPINText"));
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("DeviceMgrUI_VerifyPINO"));
    QVERIFY(entry && ok);
    // Focus is placed by hand, because this test is about typing and Enter; where the focus starts
    // by itself is checked in everyCodeDialogByKeyboard().
    entry->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(entry->hasFocus());

    // Sent to whatever has the focus instead of to `entry`, as a real keyboard does, so a focus
    // that wandered off makes the test fail.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1234"));
    QVERIFY(ok->isEnabled());
    // Enter in the entry presses the dialog's default button, OK.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!dialog->isVisible());
    // A closed dialog alone would not prove success; the card itself must have accepted the PIN.
    QVERIFY(OrvaSim::currentDevice().pinVerified);
}

// Gives no count of attempts, so the numbers the rows expect (3, 5 or 10) are those the fixture
// uses by itself.
QDialog* tst_DialogAccessibility::open(Dialog which)
{
    return HostFixture::openCodeDialog(m_service, m_host.frame, which, QStringLiteral("Card A"));
}

// `codes` and `names` run in parallel: the code at position i is typed into the entry whose name
// is at position i, in Tab order. Both lists therefore need the same length. A row for a new kind
// of dialog also needs a case in the switch of everyCodeDialogByKeyboard(), or its effect on the
// card goes unchecked.
void tst_DialogAccessibility::addDialogRows()
{
    QTest::addColumn<Dialog>("which");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("description");
    const QString pin = QStringLiteral("Enter the PIN (4 to 8 digits)");
    QTest::newRow("verify PIN") << Dialog::VerifyPin << QStringList{QStringLiteral("1234")}
                                << QStringList{pin} << QStringLiteral("Remaining attempts: 3");
    // The new PIN is typed twice, and both times the same, because the third entry confirms the
    // second.
    QTest::newRow("PUK") << Dialog::Puk
                         << QStringList{QStringLiteral("12345678"), QStringLiteral("4321"),
                                        QStringLiteral("4321")}
                         << QStringList{QStringLiteral("PUK"), QStringLiteral("New PIN"),
                                        QStringLiteral("Confirm new PIN")}
                         << QStringLiteral("Remaining PUK attempts: 10");
    QTest::newRow("enable PIN") << Dialog::EnablePin << QStringList{QStringLiteral("1234")}
                                << QStringList{pin} << QStringLiteral("Remaining attempts: 3");
    QTest::newRow("disable PIN") << Dialog::DisablePin << QStringList{QStringLiteral("1234")}
                                 << QStringList{pin} << QStringLiteral("Remaining attempts: 3");
    QTest::newRow("network unlock")
        << Dialog::NetworkUnlock << QStringList{QStringLiteral("87654321")}
        << QStringList{QStringLiteral("This data card is locked to a network. Enter the 8-digit unlock code")}
        << QStringLiteral("Remaining attempts: 5");
    QTest::newRow("change PIN") << Dialog::ChangePin
                                << QStringList{QStringLiteral("1234"), QStringLiteral("4321"),
                                               QStringLiteral("4321")}
                                << QStringList{QStringLiteral("Current PIN"), QStringLiteral("New PIN"),
                                               QStringLiteral("Confirm new PIN")}
                                << QStringLiteral("Remaining attempts: 3");
}

void tst_DialogAccessibility::everyCodeDialogByKeyboard_data()
{
    addDialogRows();
}

// Focus starts in the first entry; Tab walks the entries in reading order,
// then OK, then Cancel, and back; each stop has its name and role, the first
// entry reads with its attempts; Enter on the enabled OK submits the codes.
void tst_DialogAccessibility::everyCodeDialogByKeyboard()
{
    QFETCH(Dialog, which);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, names);
    QFETCH(QString, description);
    // A dialog may be deleted when it closes. The QPointer then turns null, and the wait after
    // Enter accepts that as closed.
    QPointer<QDialog> dialog = open(which);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    // Nothing sets the focus here: the dialog has to put it into an entry on its own. On a timeout
    // the message says where it went.
    QTRY_VERIFY2(qobject_cast<LineEdit*>(QApplication::focusWidget()), qPrintable(focusName()));
    auto* first = qobject_cast<LineEdit*>(QApplication::focusWidget());
    // The focus widget is looked up for the whole application, so this makes sure that it lies in
    // this dialog and not in another window.
    QCOMPARE(first->window(), dialog.data());
    QCOMPARE(accessibleText(first, QAccessible::Description), description);

    // Labels without a buddy add null pointers to the list. They cannot match, because each focus
    // widget is proved to be an entry before it is looked up.
    QList<QWidget*> buddies;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        buddies << label->buddy();

    QStringList walked;
    // The name is noted before Tab moves on. The codes must be typed along the way: Tab skips a
    // disabled button, so OK is a stop only once the entries are filled.
    for (const QString& code : codes) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(qobject_cast<LineEdit*>(focus));
        // Its prompt is its buddy: Alt and the prompt's mnemonic reach it.
        QVERIFY2(buddies.contains(focus), qPrintable(focus->objectName()));
        QCOMPARE(accessibleRole(focus), QAccessible::EditableText);
        walked << focusName();
        QTest::keyClicks(focus, code);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    // After the entries exactly two stops remain, OK and Cancel; the Tab from Cancel wraps round
    // to the first entry.
    for (int button = 0; button < 2; ++button) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(qobject_cast<QPushButton*>(focus));
        QCOMPARE(accessibleRole(focus), QAccessible::Button);
        walked << focusName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    // For "change PIN" that makes three entries and two buttons, five stops, and the fifth Tab is
    // back at the start.
    const QStringList expected = names + QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")};
    QCOMPARE(walked, expected);
    QCOMPARE(QApplication::focusWidget(), first);
    // No code in any name or description.
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        // Done while the entries still hold the codes, when a name or description built from the
        // content would give them away.
        for (const QString& code : codes) {
            QVERIFY(!accessibleText(widget, QAccessible::Name).contains(code));
            QVERIFY(!accessibleText(widget, QAccessible::Description).contains(code));
        }
    }

    // Enter in an entry presses OK, the default button.
    HostStub::queueMessageBoxAnswer(0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    // Read after the dialog has closed, so it shows what the submitted codes did to the card.
    const OrvaSim::DeviceModel card = OrvaSim::currentDevice();
    switch (which) {
    case Dialog::VerifyPin:
        QVERIFY(card.pinVerified);
        break;
    // Both dialogs end with the new PIN, typed as "4321", stored on the card.
    case Dialog::Puk:
    case Dialog::ChangePin:
        QCOMPARE(card.pin, QStringLiteral("4321"));
        break;
    case Dialog::EnablePin:
        QVERIFY(card.pinEnabled);
        break;
    case Dialog::DisablePin:
        QVERIFY(!card.pinEnabled);
        break;
    case Dialog::NetworkUnlock:
        QVERIFY(!card.cardLocked);
        break;
    }
}

void tst_DialogAccessibility::escapeAsksWhereClosingAsks_data()
{
    QTest::addColumn<Dialog>("which");
    QTest::addColumn<QString>("question");
    const QString code =
        QStringLiteral("Without the code the card cannot be used. Close this window anyway?");
    QTest::newRow("verify PIN") << Dialog::VerifyPin << code;
    QTest::newRow("PUK") << Dialog::Puk << code;
}

// Escape puts the question that the close button and Cancel put; "no" keeps
// the dialog with its code, "yes" closes it.
void tst_DialogAccessibility::escapeAsksWhereClosingAsks()
{
    QFETCH(Dialog, which);
    QFETCH(QString, question);
    QPointer<QDialog> dialog = open(which);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QTRY_VERIFY(qobject_cast<LineEdit*>(QApplication::focusWidget()));
    // Guarded like the dialog, since the entry is deleted together with it and is looked at again
    // after the close.
    QPointer<LineEdit> entry = qobject_cast<LineEdit*>(QApplication::focusWidget());
    HostStub::clearMessageBoxes();
    // An unfinished code: enough to see later whether it was cleared, too short to be submitted.
    QTest::keyClicks(entry, QStringLiteral("12"));

    // Answer 1 is the "no" of this question and 0 the "yes". Each is queued before its Escape, so
    // that the box finds it waiting.
    HostStub::queueMessageBoxAnswer(1);
    QTest::keyClick(entry, Qt::Key_Escape);
    QTRY_COMPARE(HostStub::messageBoxes().size(), 1);
    QCOMPARE(HostStub::messageBoxes().first().text, question);
    // The box is recorded before its answer is used. Waiting until no answer is pending makes the
    // next line look at the dialog after the "no", not while the question is still open.
    QTRY_COMPARE(HostStub::pendingMessageBoxAnswers(), 0);
    QVERIFY(dialog && dialog->isVisible());

    QVERIFY(entry);
    HostStub::queueMessageBoxAnswer(0);
    QTest::keyClick(entry, Qt::Key_Escape);
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    // The list was not cleared in between, so 2 means one question for each Escape.
    QCOMPARE(HostStub::messageBoxes().size(), 2);
    // The code does not stay in the hidden dialog.
    if (entry)
        QVERIFY(entry->text().isEmpty());
}

void tst_DialogAccessibility::escapeClosesTheOthersAndForgetsTheCode_data()
{
    // Together with the two rows of escapeAsksWhereClosingAsks_data() these cover all six dialogs
    // that addDialogRows() lists.
    QTest::addColumn<Dialog>("which");
    QTest::newRow("enable PIN") << Dialog::EnablePin;
    QTest::newRow("disable PIN") << Dialog::DisablePin;
    QTest::newRow("network unlock") << Dialog::NetworkUnlock;
    QTest::newRow("change PIN") << Dialog::ChangePin;
}

// Escape closes without a question, and the code typed does not stay in the
// hidden dialog.
void tst_DialogAccessibility::escapeClosesTheOthersAndForgetsTheCode()
{
    QFETCH(Dialog, which);
    QPointer<QDialog> dialog = open(which);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QTRY_VERIFY(qobject_cast<LineEdit*>(QApplication::focusWidget()));
    QPointer<LineEdit> entry = qobject_cast<LineEdit*>(QApplication::focusWidget());
    // Boxes from opening the dialog are dropped, so the empty list below speaks of Escape alone.
    HostStub::clearMessageBoxes();
    QTest::keyClicks(entry, QStringLiteral("12"));
    QTest::keyClick(entry, Qt::Key_Escape);
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    QVERIFY(HostStub::messageBoxes().isEmpty());
    if (entry)
        QVERIFY(entry->text().isEmpty());
}

void tst_DialogAccessibility::namesFollowANewLanguage_data()
{
    QTest::addColumn<Dialog>("which");
    QTest::newRow("verify PIN") << Dialog::VerifyPin;
    QTest::newRow("PUK") << Dialog::Puk;
    QTest::newRow("enable PIN") << Dialog::EnablePin;
    QTest::newRow("network unlock") << Dialog::NetworkUnlock;
    QTest::newRow("change PIN") << Dialog::ChangePin;
}

// The host changes its language while the dialog is open: every name is the
// new text, and each button still shows all of its new text.
void tst_DialogAccessibility::namesFollowANewLanguage()
{
    QFETCH(Dialog, which);
    QPointer<QDialog> dialog = open(which);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    const QString german = QStringLiteral(DEVMGR_BUILD_DIR "/translations/DeviceMgrUIPlugin_de.qm");
    QVERIFY(HostStub::installTranslations(QString()));
    QVERIFY(HostStub::installTranslations(german));
    // Sent after the German file is installed, because the service fetches its texts anew on this
    // notice.
    m_service->Notify(DeviceMgr::NTF_LANGUAGE_CHANGED, 0, 0);
    // The open dialog has to be translated in place; one that was closed and deleted would leave
    // the pointer null.
    QVERIFY(dialog);

    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        // One text serves twice: as the label's own name and as the name of the entry it labels,
        // so the two cannot drift apart in the new language.
        const QString name = withoutColon(label->text());
        QCOMPARE(accessibleText(label, QAccessible::Name), name);
        if (label->buddy())
            QCOMPARE(accessibleText(label->buddy(), QAccessible::Name), name);
    }
    const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    // Keeps the loop from passing on a missing button, as each text is measured only for the
    // buttons found.
    QCOMPARE(buttons.size(), 2);
    QStringList texts;
    for (QPushButton* button : buttons) {
        texts << button->text();
        QCOMPARE(accessibleText(button, QAccessible::Name), button->text());
        // The text needs its own width plus the style's margin: with a margin of 6, a text 60
        // pixels wide needs a button of at least 66.
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) + margin <= button->width(),
                 qPrintable(QStringLiteral("%1 in %2 px").arg(button->text()).arg(button->width())));
        // The dialog grows to it once its layout has taken the new sizes.
        QTRY_VERIFY2(dialog->rect().contains(QRect(button->mapTo(dialog, QPoint()), button->size())),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                                    .arg(button->text())
                                    .arg(button->mapTo(dialog, QPoint()).x())
                                    .arg(button->mapTo(dialog, QPoint()).y())
                                    .arg(button->width())
                                    .arg(button->height())
                                    .arg(dialog->width())
                                    .arg(dialog->height())));
    }
    // The checks above compare each text only with itself and would also pass if nothing had been
    // translated. The German "Cancel" proves that the change took place.
    QVERIFY2(texts.contains(QStringLiteral("Abbrechen")), qPrintable(texts.join(QLatin1Char(','))));
}

// Makes a QApplication, which the widgets need. The .moc file is included below because the class
// with Q_OBJECT stands in this source file and not in a header.
QTEST_MAIN(tst_DialogAccessibility)
#include "tst_DialogAccessibility.moc"

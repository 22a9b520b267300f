// The code entry: what can be typed, the keys that would cut or copy a code
// out of it, its own context menu, and the right-to-left handling.
#include "LineEdit.h"

#include <QtCore/QRegExp>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QRegExpValidator>
#include <QtTest/QtTest>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

namespace {

// Runs `inside` once the entry's context menu is open, then closes the menu.
void whileMenuOpen(std::function<void(QMenu*)> inside)
{
    // The tests arm this before they call ShowContextMenu and read what was gathered straight
    // after it returns, so the poll has to tick from the menu's own event loop. Captures by
    // reference in `inside` hold good for the same reason.
    auto* poll = new QTimer(qApp);
    poll->setInterval(2);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inside]() {
        // The cast yields null while no popup is open and also for a popup that is not a menu; in
        // both cases the timer just tries again 2 ms later.
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stopped before `inside` runs, so that events handled in there cannot start a second
        // round. The timer is in the middle of its own signal, hence deleteLater() and not delete.
        poll->stop();
        poll->deleteLater();
        inside(menu);
        // Asks for the popup afresh instead of using `menu`, because `inside` may already have
        // closed it. Closing whatever is left is what lets the blocked ShowContextMenu call
        // return.
        if (QWidget* still = QApplication::activePopupWidget())
            still->close();
    });
    poll->start();
}

} // namespace

// Each test works on its own entry, driven by key events or by the menu. Clipboard and layout
// direction belong to the whole application, so cleanup() puts them back between tests and data
// rows.
class tst_LineEdit : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void onlyUpToEightDigitsCanBeTyped_data();
    void onlyUpToEightDigitsCanBeTyped();
    void cutAndCopyKeysChangeNothing_data();
    void cutAndCopyKeysChangeNothing();
    void otherEditingKeysStillWork();
    void menuHasSixNamedActionsWithCutAndCopyDisabled();
    void menuEnablesItemsByEntryAndClipboard_data();
    void menuEnablesItemsByEntryAndClipboard();
    void menuPasteGoesThroughTheValidator();
    void entryDeletedWhileItsMenuIsOpen();
    void newEntryTakesRightToLeftDirection();
    void closingTheWindowClearsTheEntryForGood();

private:
    // The window owns the entry as its child, so `edit` is good only as long as `window` lives.
    // Moving an Entry moves the pointer and not the widget, which keeps `edit` valid.
    struct Entry
    {
        std::unique_ptr<QWidget> window;
        LineEdit* edit = nullptr;
    };
    Entry makeEntry(QLineEdit::EchoMode mode = QLineEdit::Password);
    // setValidator() takes no ownership, so one validator held by the test object serves the
    // entries and outlives them. An empty text does not match the pattern but counts as
    // intermediate, which is why the entry can still be emptied.
    QRegExpValidator m_validator{QRegExp(QStringLiteral("[0-9]{1,8}"))};
};

tst_LineEdit::Entry tst_LineEdit::makeEntry(QLineEdit::EchoMode mode)
{
    Entry entry;
    entry.window = std::make_unique<QWidget>();
    entry.edit = new LineEdit();
    // Parented before the window is shown: show() then brings the child up with it, while a child
    // added to a visible window would stay hidden until shown by itself.
    entry.edit->setParent(entry.window.get());
    entry.edit->setEchoMode(mode);
    entry.edit->setMaxLength(8);
    entry.edit->setValidator(&m_validator);
    // Under this policy a right click opens none of Qt's own menus, which would offer Cut and
    // Copy; the widget only emits customContextMenuRequested.
    entry.edit->setContextMenuPolicy(Qt::CustomContextMenu);
    entry.edit->RightClickActions();
    entry.window->show();
    entry.edit->setFocus();
    return entry;
}

void tst_LineEdit::cleanup()
{
    QGuiApplication::clipboard()->clear();
    QApplication::setLayoutDirection(Qt::LeftToRight);
    // Deletions put off with deleteLater() need the event loop, so this keeps it turning for a
    // while. A top-level widget that is still there afterwards fails the test that left it.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_LineEdit::onlyUpToEightDigitsCanBeTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("four digits") << "1234"
                                 << "1234";
    QTest::newRow("letters and signs dropped") << "1a2+3-4 .x"
                                               << "1234";
    QTest::newRow("eight digits") << "12345678"
                                  << "12345678";
    QTest::newRow("ninth digit refused") << "123456789"
                                         << "12345678";
    // Of 12ab34567890 the letters fall away first, leaving 1234567890, and the length limit then
    // keeps 12345678.
    QTest::newRow("mixed past eight") << "12ab34567890"
                                      << "12345678";
    QTest::newRow("only letters") << "abc"
                                  << "";
}

void tst_LineEdit::onlyUpToEightDigitsCanBeTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    Entry entry = makeEntry();
    // keyClicks() sends one character at a time, so a refused character is dropped alone and the
    // ones after it still get their chance.
    QTest::keyClicks(entry.edit, typed);
    QCOMPARE(entry.edit->text(), kept);
}

void tst_LineEdit::cutAndCopyKeysChangeNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("echo");
    const int password = QLineEdit::Password;
    const int normal = QLineEdit::Normal;
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    // QLineEdit::copy() puts text on the clipboard only in Normal echo mode, so the plain rows are
    // the ones where a copy key that got through would show there. In password mode a cut would
    // still be seen by the missing text.
    for (int echo : {password, normal}) {
        const char* mode = echo == password ? "password" : "plain";
        QTest::addRow("%s: Ctrl+X with x", mode) << int(Qt::Key_X) << ctrl << "x" << echo;
        // The same chord can arrive carrying either the letter or the control character as its
        // text, so both forms have a row.
        QTest::addRow("%s: Ctrl+X with 0x18", mode) << int(Qt::Key_X) << ctrl << QString(QChar(0x18)) << echo;
        QTest::addRow("%s: Ctrl+C with c", mode) << int(Qt::Key_C) << ctrl << "c" << echo;
        QTest::addRow("%s: Ctrl+C with 0x03", mode) << int(Qt::Key_C) << ctrl << QString(QChar(0x03)) << echo;
        QTest::addRow("%s: Shift+Delete", mode) << int(Qt::Key_Delete) << shift << QString() << echo;
        QTest::addRow("%s: Ctrl+Insert", mode) << int(Qt::Key_Insert) << ctrl << QString() << echo;
        QTest::addRow("%s: Ctrl+Shift+X", mode) << int(Qt::Key_X) << (ctrl | shift) << "X" << echo;
    }
}

void tst_LineEdit::cutAndCopyKeysChangeNothing()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(int, echo);
    Entry entry = makeEntry(QLineEdit::EchoMode(echo));
    QTest::keyClicks(entry.edit, QStringLiteral("1234"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A known text on the clipboard shows up both a copy, which would replace it with 1234, and a
    // clearing, which would leave nothing.
    clipboard->setText(QStringLiteral("was here"));
    // Without a selection cut and copy have nothing to work on, and the test would pass whatever
    // the keys did.
    entry.edit->selectAll();

    QTest::sendKeyEvent(QTest::Press, entry.edit, Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
    QTest::sendKeyEvent(QTest::Release, entry.edit, Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
    // Through the whole route a real key takes: shortcut override first.
    QTest::keyClick(entry.edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(entry.edit->text(), QStringLiteral("1234"));
    QCOMPARE(clipboard->text(), QStringLiteral("was here"));
    // Dragging the selection to another window would take the code out with no key pressed at all.
    QVERIFY(!entry.edit->dragEnabled());
}

// Guards against a key filter that blocks too much: Delete without Shift and Ctrl+V must keep
// working. The text goes from 1234 to 123, then to empty, then to the pasted 5678.
void tst_LineEdit::otherEditingKeysStillWork()
{
    Entry entry = makeEntry();
    QTest::keyClicks(entry.edit, QStringLiteral("1234"));
    QTest::keyClick(entry.edit, Qt::Key_Backspace);
    QCOMPARE(entry.edit->text(), QStringLiteral("123"));
    QTest::keyClick(entry.edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(entry.edit, Qt::Key_Delete);
    QCOMPARE(entry.edit->text(), QString());
    QGuiApplication::clipboard()->setText(QStringLiteral("5678"));
    QTest::keyClick(entry.edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(entry.edit->text(), QStringLiteral("5678"));
}

void tst_LineEdit::menuHasSixNamedActionsWithCutAndCopyDisabled()
{
    Entry entry = makeEntry();
    QStringList names;
    QStringList texts;
    whileMenuOpen([&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            // Separators are marked with a dash to keep their place in the order, which gives
            // eight entries for six actions.
            names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
            texts << action->text();
        }
    });
    // Returns only once the menu has closed, so both lists are filled by the next line. They hold
    // copied strings because the actions need not outlive the menu.
    entry.edit->ShowContextMenu(QPoint(2, 2));
    QCOMPARE(names, QStringList({"DeviceMgrUI_VerifyUndo", "-", "DeviceMgrUI_VerifyCut",
                                 "DeviceMgrUI_VerifyCopy", "DeviceMgrUI_VerifyPaste",
                                 "DeviceMgrUI_VerifyDelete", "-", "DeviceMgrUI_VerifySelectAll"}));
    QCOMPARE(texts.at(0), QStringLiteral("Undo"));
    // The index counts separators too: Select All is the sixth action but the eighth entry.
    QCOMPARE(texts.at(7), QStringLiteral("Select All"));
    // A menu left behind as a child would pile up with each right click.
    QVERIFY(!entry.edit->findChild<QMenu*>());
}

void tst_LineEdit::menuEnablesItemsByEntryAndClipboard_data()
{
    QTest::addColumn<QString>("entryText");
    QTest::addColumn<QString>("clipboardText");
    // Enabled, in menu order: Undo, Cut, Copy, Paste, Delete, Select All.
    QTest::addColumn<QString>("enabled");
    QTest::newRow("empty entry, empty clipboard") << ""
                                                  << ""
                                                  << "000000";
    // Typed text gives something to undo, delete and select, so 100011 reads Undo on, Cut, Copy
    // and Paste off, Delete and Select All on. Cut and Copy stay 0 in all four rows.
    QTest::newRow("text, empty clipboard") << "1234"
                                           << ""
                                           << "100011";
    QTest::newRow("empty entry, clipboard text") << ""
                                                 << "42"
                                                 << "000100";
    QTest::newRow("text and clipboard text") << "1234"
                                             << "42"
                                             << "100111";
}

void tst_LineEdit::menuEnablesItemsByEntryAndClipboard()
{
    QFETCH(QString, entryText);
    QFETCH(QString, clipboardText);
    QFETCH(QString, enabled);
    Entry entry = makeEntry();
    // Typed and not set with setText(), which would wipe the undo history and leave Undo disabled
    // in the rows with text.
    QTest::keyClicks(entry.edit, entryText);
    // An empty string in the row means a clipboard with nothing on it, which is not the same as
    // one holding an empty text.
    if (clipboardText.isEmpty())
        QGuiApplication::clipboard()->clear();
    else
        QGuiApplication::clipboard()->setText(clipboardText);

    QString seen;
    whileMenuOpen([&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                seen += action->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        }
    });
    entry.edit->ShowContextMenu(QPoint(2, 2));
    QCOMPARE(seen, enabled);
}

void tst_LineEdit::menuPasteGoesThroughTheValidator()
{
    Entry entry = makeEntry();
    QGuiApplication::clipboard()->setText(QStringLiteral("9876"));
    whileMenuOpen([](QMenu* menu) {
        QAction* paste = menu->findChild<QAction*>(QStringLiteral("DeviceMgrUI_VerifyPaste"));
        // findChild() sees only actions that are children of the menu; an action owned by another
        // object but added to the menu is found through actions() instead.
        if (!paste) {
            for (QAction* action : menu->actions())
                if (action->objectName() == QLatin1String("DeviceMgrUI_VerifyPaste"))
                    paste = action;
        }
        // If neither search finds the action, nothing is pasted and the comparison with 9876 below
        // reports it.
        if (paste)
            paste->trigger();
    });
    entry.edit->ShowContextMenu(QPoint(2, 2));
    QCOMPARE(entry.edit->text(), QStringLiteral("9876"));

    QGuiApplication::clipboard()->setText(QStringLiteral("12ab"));
    // A paste is judged as a whole, unlike typing: for 12ab not even the leading 12 gets in, and
    // the earlier 9876 stays untouched.
    entry.edit->pasteVerify();
    QCOMPARE(entry.edit->text(), QStringLiteral("9876"));
}

void tst_LineEdit::entryDeletedWhileItsMenuIsOpen()
{
    Entry entry = makeEntry();
    QTest::keyClicks(entry.edit, QStringLiteral("12"));
    QPointer<LineEdit> edit = entry.edit;
    // Ownership leaves the unique_ptr here because deleteLater() will destroy the window; keeping
    // both would delete it twice.
    QWidget* window = entry.window.release();
    // A dialog rebuilt from an event inside the menu's loop.
    whileMenuOpen([window](QMenu*) { window->deleteLater(); });
    edit->ShowContextMenu(QPoint(2, 2));
    // The window may go while the menu is open or only after the call has returned, so the guarded
    // pointer is polled and not read once.
    QTRY_VERIFY(edit.isNull());
    QVERIFY(!QApplication::activePopupWidget());
}

void tst_LineEdit::newEntryTakesRightToLeftDirection()
{
    // Set before the widgets are made, since the test is about the direction a new entry starts
    // with. The plain widget next to it and the application's own direction show that making the
    // entry changes neither.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QWidget other;
    LineEdit edit;
    QCOMPARE(QApplication::layoutDirection(), Qt::RightToLeft);
    QCOMPARE(edit.layoutDirection(), Qt::RightToLeft);
    QCOMPARE(other.layoutDirection(), Qt::RightToLeft);
}

void tst_LineEdit::closingTheWindowClearsTheEntryForGood()
{
    Entry entry = makeEntry();
    QTest::keyClicks(entry.edit, QStringLiteral("1234"));
    // Closing only hides this window, so the same entry can be shown again below and tried with
    // Ctrl+Z. An empty text alone would not do: if clearing were an undoable edit, undo would
    // bring 1234 back.
    entry.window->close();
    QCOMPARE(entry.edit->text(), QString());
    entry.window->show();
    entry.edit->setFocus();
    QTest::keyClick(entry.edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(entry.edit->text(), QString());
    QVERIFY(!entry.edit->isUndoAvailable());
}

QTEST_MAIN(tst_LineEdit)
#include "tst_LineEdit.moc"

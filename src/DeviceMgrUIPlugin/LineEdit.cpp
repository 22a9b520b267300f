#include "LineEdit.h"

#include "CodeEntryAccessibility.h"
#include "DeviceMgrTrace.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

LineEdit::LineEdit() : QLineEdit(nullptr)
{
    installEventFilter(this);
    // Dragging the selection out would carry the code along.
    setDragEnabled(false);
    // And so would the text-changed events a screen reader hears.
    DeviceMgr::maskCodeInAccessibilityEvents(this);
    if (QApplication::layoutDirection() == Qt::RightToLeft) {
        // Setting the direction again makes every widget, this new one
        // included, receive it once more.
        QApplication::setLayoutDirection(Qt::LeftToRight);
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
}

LineEdit::~LineEdit()
{
    // The menu's loop returns once the menu is gone; it must not outlive
    // the entry it acts on.
    delete m_pMenu.data();
    QAction* const actions[] = {m_pActionUndo,  m_pActionCut,    m_pActionCopy,
                                m_pActionPaste, m_pActionDelete, m_pActionSelectAll};
    for (QAction* action : actions)
        delete action;
}

bool LineEdit::isCutOrCopy(const QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Copy))
        return true;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Delete && mods == Qt::ShiftModifier)
        return true;
    if (event->key() == Qt::Key_Insert && mods == Qt::ControlModifier)
        return true;
    // Ctrl+X and Ctrl+C arrive with the control character or with the plain
    // letter, depending on the platform.
    const QString text = event->text();
    if (text == QChar(0x18) || text == QChar(0x03))
        return true;
    if ((mods & Qt::ControlModifier) && (text.compare(QLatin1String("x"), Qt::CaseInsensitive) == 0 ||
                                         text.compare(QLatin1String("c"), Qt::CaseInsensitive) == 0 ||
                                         event->key() == Qt::Key_X || event->key() == Qt::Key_C))
        return true;
    return false;
}

bool LineEdit::eventFilter(QObject* object, QEvent* event)
{
    if (object != this)
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (isCutOrCopy(static_cast<QKeyEvent*>(event))) {
            // Accepting the override claims the key for the entry, so that
            // no window shortcut acts on it; the press itself goes nowhere.
            if (event->type() == QEvent::ShortcutOverride)
                event->accept();
            else
                event->ignore();
            return true;
        }
        return false;
    case QEvent::Hide:
        // The dialog closed: the code goes, and with its undo history.
        if (!event->spontaneous() && !text().isEmpty())
            setText(QString());
        return false;
    case QEvent::MouseButtonPress:
        if (QWidget* w = window())
            w->activateWindow();
        return false;
    default:
        return false;
    }
}

void LineEdit::RightClickActions()
{
    if (m_pActionUndo) {
        DEVMGR_TRACE("actions already created");
        return;
    }
    m_pActionUndo = new QAction(QStringLiteral("Undo"), this);
    m_pActionCut = new QAction(QStringLiteral("Cut"), this);
    m_pActionCopy = new QAction(QStringLiteral("Copy"), this);
    m_pActionPaste = new QAction(QStringLiteral("Paste"), this);
    m_pActionDelete = new QAction(QStringLiteral("Delete"), this);
    m_pActionSelectAll = new QAction(QStringLiteral("Select All"), this);
    m_pActionUndo->setObjectName(QStringLiteral("DeviceMgrUI_VerifyUndo"));
    m_pActionCut->setObjectName(QStringLiteral("DeviceMgrUI_VerifyCut"));
    m_pActionCopy->setObjectName(QStringLiteral("DeviceMgrUI_VerifyCopy"));
    m_pActionPaste->setObjectName(QStringLiteral("DeviceMgrUI_VerifyPaste"));
    m_pActionDelete->setObjectName(QStringLiteral("DeviceMgrUI_VerifyDelete"));
    m_pActionSelectAll->setObjectName(QStringLiteral("DeviceMgrUI_VerifySelectAll"));

    connect(m_pActionUndo, &QAction::triggered, this, &LineEdit::undoVerify);
    connect(m_pActionPaste, &QAction::triggered, this, &LineEdit::pasteVerify);
    connect(m_pActionDelete, &QAction::triggered, this, &LineEdit::deleteVerify);
    connect(m_pActionSelectAll, &QAction::triggered, this, &LineEdit::selectAllVerify);

    // Nothing enables them again: a code is never cut or copied out.
    m_pActionCut->setEnabled(false);
    m_pActionCopy->setEnabled(false);
}

void LineEdit::ShowContextMenu(const QPoint& pos)
{
    if (!m_pActionUndo || !m_pActionCut || !m_pActionCopy || !m_pActionPaste || !m_pActionDelete ||
        !m_pActionSelectAll) {
        qCDebug(lcDeviceMgr, "%s: %s: %s: Invalid Args", DEVMGR_TRACE_TIME, DEVMGR_TRACE_FILE, __func__);
        return;
    }
    if (m_pMenu) {
        DEVMGR_TRACE("context menu already open");
        return;
    }
    const QClipboard* clipboard = QGuiApplication::clipboard();
    m_pActionPaste->setEnabled(clipboard && !clipboard->text(QClipboard::Clipboard).isEmpty());
    const bool hasText = !text().isEmpty();
    m_pActionUndo->setEnabled(hasText);
    m_pActionDelete->setEnabled(hasText);
    m_pActionSelectAll->setEnabled(hasText);
    m_pActionCut->setEnabled(false);
    m_pActionCopy->setEnabled(false);

    // On the heap and guarded: the dialog, and this entry with it, may be
    // rebuilt while the menu runs its loop.
    QPointer<LineEdit> self = this;
    QMenu* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("DeviceMgrUI_VerifyContextMenu"));
    m_pMenu = menu;
    menu->addAction(m_pActionUndo);
    menu->addSeparator();
    menu->addAction(m_pActionCut);
    menu->addAction(m_pActionCopy);
    menu->addAction(m_pActionPaste);
    menu->addAction(m_pActionDelete);
    menu->addSeparator();
    menu->addAction(m_pActionSelectAll);
    QPointer<QMenu> guard = menu;
    menu->exec(mapToGlobal(pos));
    if (!self)
        return;
    delete guard.data();
}

void LineEdit::undoVerify()
{
    undo();
}

void LineEdit::pasteVerify()
{
    paste();
}

void LineEdit::deleteVerify()
{
    del();
}

void LineEdit::selectAllVerify()
{
    selectAll();
}

// Code entry of the PIN dialogs: digits only (through the dialog's
// validator), hidden echo, no cut and no copy, and a context menu of its
// own in which Cut and Copy are always disabled. Created by the service's
// dialogs on the GUI thread.
#ifndef LINEEDIT_H
#define LINEEDIT_H

#include <QtCore/QPointer>
#include <QtWidgets/QLineEdit>

class QAction;
class QKeyEvent;
class QMenu;

class LineEdit : public QLineEdit
{
    Q_OBJECT

public:
    LineEdit();
    ~LineEdit() override;

    bool eventFilter(QObject* object, QEvent* event) override;
    void RightClickActions();
    void ShowContextMenu(const QPoint& pos);

    QAction* m_pActionUndo = nullptr;
    QAction* m_pActionCut = nullptr;
    QAction* m_pActionCopy = nullptr;
    QAction* m_pActionPaste = nullptr;
    QAction* m_pActionDelete = nullptr;
    QAction* m_pActionSelectAll = nullptr;

public slots:
    void undoVerify();
    void pasteVerify();
    void deleteVerify();
    void selectAllVerify();

private:
    // Whether the key, in any of its spellings, asks to cut or copy.
    static bool isCutOrCopy(const QKeyEvent* event);

    // The open context menu, if any: the entry may be deleted while the
    // menu runs its loop.
    QPointer<QMenu> m_pMenu;
};

#endif // LINEEDIT_H

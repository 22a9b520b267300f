#include "LineEdit.h"

LineEdit::LineEdit() : QLineEdit(nullptr) {}

LineEdit::~LineEdit() = default;

bool LineEdit::eventFilter(QObject* /*object*/, QEvent* /*event*/)
{
    return false;
}

void LineEdit::RightClickActions() {}

void LineEdit::ShowContextMenu(const QPoint& /*pos*/) {}

void LineEdit::undoVerify() {}

void LineEdit::pasteVerify() {}

void LineEdit::deleteVerify() {}

void LineEdit::selectAllVerify() {}

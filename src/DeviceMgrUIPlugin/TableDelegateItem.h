// Item delegate of the choose-device table: draws no focus frame.
#ifndef TABLEDELEGATEITEM_H
#define TABLEDELEGATEITEM_H

#include <QtWidgets/QItemDelegate>

class TableDelegateItem : public QItemDelegate
{
    Q_OBJECT

public:
    using QItemDelegate::QItemDelegate;

protected:
    void drawFocus(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect) const override;
};

#endif // TABLEDELEGATEITEM_H

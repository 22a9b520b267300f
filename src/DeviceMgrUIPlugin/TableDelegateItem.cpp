/*
 * Leaves a white cosmetic pen on the painter for a focused cell and draws nothing itself.
 */
#include "TableDelegateItem.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>

void TableDelegateItem::drawFocus(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QRect& /*rect*/) const
{
    if (option.state & QStyle::State_HasFocus)
        painter->setPen(QPen(Qt::white, 0));
}

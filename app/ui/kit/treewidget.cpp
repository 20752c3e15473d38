/*
 * Draws the expand arrow in place of the style's branch drawing, because the override never calls
 * the base class. Rows without children, and arrows that fail to load, leave the area empty.
 */
#include "ui/kit/treewidget.h"

#include "ui/kit/label.h"

#include <QPainter>

TreeWidget::TreeWidget(QWidget* parent)
    : QTreeWidget(parent)
{}

void TreeWidget::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    const QTreeWidgetItem* item = itemFromIndex(index);
    if (!item || item->childCount() == 0)
        return;
    const QString path = item->isExpanded()
                             ? QStringLiteral(":/icons/default/arrows/up_small.png")
                             : QStringLiteral(":/icons/default/arrows/down_small.png");
    const QPixmap arrow = recolorPixmap(path, palette().color(QPalette::Text));
    if (arrow.isNull())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // QRect::right() is the last pixel inside, so a 20-pixel-wide rect starting at 0 puts an
    // 8-pixel arrow at x 9.
    const int x = rect.right() - arrow.width() - 2;
    const int y = rect.top() + (rect.height() - arrow.height()) / 2;
    painter->drawPixmap(x, y, arrow);
    painter->restore();
}

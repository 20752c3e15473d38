#include "ui/kit/tableview.h"

#include "ui/kit/styleditemdelegate.h"

TableView::TableView(QWidget* parent)
    : QTableView(parent)
{
    setItemDelegate(new StyledItemDelegate(this));
}

void TableView::setColor(const QColor& color)
{
    m_color = color;
    viewport()->update();
}

void TableView::setBackground(const QColor& background)
{
    m_background = background;
    viewport()->update();
}

void TableView::setColumnTinted(int column, bool tinted)
{
    if (auto* delegate = qobject_cast<StyledItemDelegate*>(itemDelegate()))
        delegate->setColumnTinted(column, tinted);
}

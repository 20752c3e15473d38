/*
 * Places the shown items in a row or a column, whichever the given width allows. setGeometry()
 * compares that width with what measure() asks for a row, stores the outcome in m_stacked and
 * hands each shown item its rectangle. sizeHint() and minimumSize() read m_stacked for their
 * heights, so they describe a row until a geometry pass decides otherwise.
 */
#include "ui/kit/sidebysidelayout.h"

#include <QWidget>

#include <algorithm>

SideBySideLayout::SideBySideLayout(QWidget* parent)
    : QLayout(parent)
{}

// The layout owns its items; the loop ends when takeAt(0) returns null.
SideBySideLayout::~SideBySideLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void SideBySideLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

int SideBySideLayout::count() const
{
    return m_items.size();
}

QLayoutItem* SideBySideLayout::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem* SideBySideLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations SideBySideLayout::expandingDirections() const
{
    Qt::Orientations directions;
    for (const QLayoutItem* item : shownItems())
        directions |= item->expandingDirections();
    return directions;
}

QList<QLayoutItem*> SideBySideLayout::shownItems() const
{
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : m_items) {
        // The item of a hidden widget counts as empty, so it gets neither a share nor a gap.
        if (!item->isEmpty())
            shown.append(item);
    }
    return shown;
}

// Minimum widths of 200 and 300 with a spacing of 10 measure 2 * 300 + 10 = 610 in a row and 300
// stacked, before margins.
QSize SideBySideLayout::measure(bool stacked, bool minimum) const
{
    const QList<QLayoutItem*> items = shownItems();
    int widest = 0;
    int along = 0;
    int across = 0;
    for (const QLayoutItem* item : items) {
        const QSize size = minimum ? item->minimumSize() : item->sizeHint();
        widest = std::max(widest, size.width());
        along += stacked ? size.height() : size.width();
        across = std::max(across, stacked ? size.width() : size.height());
    }
    // spacing() can be -1, which must not shrink the total.
    const int gaps = items.size() > 1 ? int(items.size() - 1) * std::max(0, spacing()) : 0;
    const QMargins margins = contentsMargins();
    const QSize extra(margins.left() + margins.right(), margins.top() + margins.bottom());
    if (stacked)
        return QSize(across, along + gaps) + extra;
    // Side by side every share is as wide as the widest minimum asks.
    if (minimum)
        return QSize(widest * int(items.size()) + gaps, across) + extra;
    return QSize(along + gaps, across) + extra;
}

QSize SideBySideLayout::minimumSize() const
{
    // The width never depends on the arrangement: stacking is what a narrower width gets.
    return QSize(measure(true, true).width(), measure(m_stacked, true).height());
}

QSize SideBySideLayout::sizeHint() const
{
    const QSize hint = measure(m_stacked, false);
    return hint.expandedTo(minimumSize());
}

bool SideBySideLayout::fitsSideBySide(int width) const
{
    return width >= measure(false, true).width();
}

void SideBySideLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const bool stacked = !fitsSideBySide(rect.width());
    // Only a switch asks the parent for a new pass; asking on each call could keep the layouts
    // running in circles.
    if (stacked != m_stacked) {
        m_stacked = stacked;
        // The height asked for changes with the arrangement; the parent lays out again.
        QLayout::invalidate();
        if (QWidget* owner = parentWidget())
            owner->updateGeometry();
    }
    const QMargins margins = contentsMargins();
    const QRect area =
        rect.adjusted(margins.left(), margins.top(), -margins.right(), -margins.bottom());
    const QList<QLayoutItem*> items = shownItems();
    if (items.isEmpty())
        return;
    const int gap = std::max(0, spacing());
    const int count = int(items.size());
    if (m_stacked) {
        // Each its minimum height and an equal share of what is left over.
        int needed = (count - 1) * gap;
        for (const QLayoutItem* item : items)
            needed += item->minimumSize().height();
        // With 41 spare pixels for two items each gets 20 and one pixel stays empty. Too little
        // height gives no extra, and the column runs past the area.
        const int extra = std::max(0, area.height() - needed) / count;
        int y = area.y();
        for (QLayoutItem* item : items) {
            const int height = item->minimumSize().height() + extra;
            item->setGeometry(QRect(area.x(), y, area.width(), height));
            y += height + gap;
        }
        return;
    }
    // The fit test has made sure that a share holds the widest minimum. At 615 pixels with a gap
    // of 10, two items get 302 and 303.
    const int share = (area.width() - (count - 1) * gap) / count;
    int x = area.x();
    for (int i = 0; i < count; ++i) {
        // The last one takes what rounding left over.
        const int width = i == count - 1 ? area.right() + 1 - x : share;
        items.at(i)->setGeometry(QRect(x, area.y(), width, area.height()));
        x += width + gap;
    }
}

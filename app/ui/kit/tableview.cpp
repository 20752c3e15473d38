/*
 * Sets up a table with the kit's delegate and, on request, its header, a small font and rows of a
 * given number of lines. Column settings are handed to the delegate, which reads the table's
 * colour back when it paints. The line count is kept, so that the row height can be worked out
 * again when the font or style changes.
 */
#include "ui/kit/tableview.h"

#include "ui/kit/headerview.h"
#include "ui/kit/label.h"
#include "ui/kit/styleditemdelegate.h"

#include <QEvent>
#include <QHeaderView>
#include <QStyle>

TableView::TableView(QWidget* parent)
    : QTableView(parent)
{
    // The table must be the delegate's parent: that is where the delegate looks for the tint
    // colour.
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

HeaderView* TableView::header() const
{
    return qobject_cast<HeaderView*>(horizontalHeader());
}

void TableView::setColumnTwoLines(int column, bool twoLines)
{
    if (auto* delegate = qobject_cast<StyledItemDelegate*>(itemDelegate()))
        delegate->setColumnTwoLines(column, twoLines);
}

HeaderView* TableView::kitHeader()
{
    HeaderView* kit = header();
    if (!kit) {
        kit = new HeaderView(Qt::Horizontal, this);
        // Carried over while the old header is still in place, as a plain QHeaderView starts with
        // both off.
        kit->setHighlightSections(horizontalHeader()->highlightSections());
        kit->setSectionsClickable(horizontalHeader()->sectionsClickable());
        setHorizontalHeader(kit);
    }
    return kit;
}

HeaderView* TableView::setCompactHeader()
{
    HeaderView* compact = kitHeader();
    compact->setCompact(true);
    return compact;
}

void TableView::setDense()
{
    // The header is put in first so that it takes the small font with the table.
    HeaderView* compact = kitHeader();
    setSmallFont(this);
    compact->setCompact(true);
    setRowLines(2);
}

void TableView::setRowLines(int lines)
{
    m_rowLines = qMax(0, lines);
    setWordWrap(m_rowLines > 1);
    applyRowLines();
}

void TableView::applyRowLines()
{
    if (m_rowLines == 0)
        return;
    // The font the style sheet gives; the item's own margins above and below the text, and the
    // grid line.
    ensurePolished();
    // With a focus margin of 1 and 16 pixel lines, two lines take 2 * 16 + 2 * (1 + 1) + 2 = 38
    // pixels.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, this) + 1);
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setDefaultSectionSize(m_rowLines * fontMetrics().lineSpacing() + margins + 2);
}

void TableView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        applyRowLines();
}

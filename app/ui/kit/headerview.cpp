/*
 * Measures and paints table header sections that QHeaderView alone would show on one line: compact
 * ones broken over two lines, upright ones turned by a quarter. A change of mode, model or, in
 * these modes, sort order ends in sizesChanged(), which makes the base class ask
 * sectionSizeFromContents() again. Painting does not reuse what was measured: shownText() decides
 * from the section's current size whether one line is enough. Both paths build their style option
 * in sectionOption(), so that the margins and arrow the style reckons with are the same. Plain
 * sections go to the base class untouched.
 */
#include "ui/kit/headerview.h"

#include <QPainter>
#include <QStyleOptionHeader>

#include <algorithm>

HeaderView::HeaderView(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
{
    // sectionOption() puts the arrow on the sorted section alone, so a new sort column makes one
    // section wider and another narrower. A plain header needs no extra pass, since its sizes come
    // from QHeaderView.
    connect(this, &QHeaderView::sortIndicatorChanged, this, [this] {
        if (m_compact || !m_upright.isEmpty())
            sizesChanged();
    });
}

void HeaderView::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    sizesChanged();
}

void HeaderView::setUprightSections(const QSet<int>& logicalIndexes)
{
    if (logicalIndexes == m_upright)
        return;
    m_upright = logicalIndexes;
    sizesChanged();
}

void HeaderView::setModel(QAbstractItemModel* model)
{
    // The base class takes the model first, because sizesChanged() reads the section count and the
    // texts from it.
    QHeaderView::setModel(model);
    if (m_compact || !m_upright.isEmpty())
        sizesChanged();
}

void HeaderView::sizesChanged()
{
    // As for changed texts: the header forgets its cached size, sizes its sections again and
    // repaints.
    if (count() > 0)
        headerDataChanged(orientation(), 0, count() - 1);
    // The call above drops the cached sizes, and this one applies the resize modes with the newly
    // measured ones. An empty header skips the first, as its last index would be -1.
    resizeSections();
}

// Tries each blank as the break and keeps the one whose wider half is narrowest. With every
// character one unit wide, "Mean flow rate" starts at 14; the first blank gives max(4, 9) = 9 and
// the second max(9, 4) = 9, so the result is "Mean", then "flow rate".
QString HeaderView::twoLines(const QString& text, const QFontMetrics& metrics)
{
    // A text that brings its own line break keeps it and is not broken again.
    if (text.contains(QLatin1Char('\n')))
        return text;
    QString best = text;
    int bestWidth = metrics.horizontalAdvance(text);
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char(' '))
            continue;
        const int width = std::max(metrics.horizontalAdvance(text.left(i)),
                                   metrics.horizontalAdvance(text.mid(i + 1)));
        // Strictly less: on a tie the earlier blank wins, and a break that gains no width is not
        // made.
        if (width < bestWidth) {
            bestWidth = width;
            best = text.left(i) + QLatin1Char('\n') + text.mid(i + 1);
        }
    }
    return best;
}

QString HeaderView::sectionText(int logicalIndex) const
{
    return model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                   : QString();
}

// Fills in everything about a section except its text, which callers add when they measure. An
// empty rect will do for measuring; painting needs the real one.
QStyleOptionHeader HeaderView::sectionOption(int logicalIndex, const QRect& rect) const
{
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    if (isEnabled())
        option.state |= QStyle::State_Enabled;
    if (window()->isActiveWindow())
        option.state |= QStyle::State_Active;
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
        option.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder
                                   ? QStyleOptionHeader::SortDown
                                   : QStyleOptionHeader::SortUp;
    const int visual = visualIndex(logicalIndex);
    // The beginning is the section at viewport position 0, so in a scrolled header it need not be
    // the one with visual index 0.
    const int first = visualIndex(logicalIndexAt(0));
    // Tested first, because a lone section would also match the beginning.
    if (count() == 1)
        option.position = QStyleOptionHeader::OnlyOneSection;
    else if (visual == first)
        option.position = QStyleOptionHeader::Beginning;
    else if (visual == count() - 1)
        option.position = QStyleOptionHeader::End;
    else
        option.position = QStyleOptionHeader::Middle;
    if (model()) {
        const QVariant alignment =
            model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole);
        if (alignment.isValid())
            option.textAlignment = Qt::Alignment(alignment.toInt());
        option.icon = qvariant_cast<QIcon>(
            model()->headerData(logicalIndex, orientation(), Qt::DecorationRole));
    }
    return option;
}

// With a margin of 4 and an arrow of 12, a section 100 wide leaves 92 for the label, and 76 when
// it is sorted: the arrow takes its own width and one more margin.
QRect HeaderView::labelRect(const QStyleOptionHeader& option) const
{
    // The section less the style's margins and, on the sorted section, its arrow.
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, &option, this);
    QRect label = option.rect.adjusted(margin, margin, -margin, -margin);
    if (option.sortIndicator != QStyleOptionHeader::None)
        label.setRight(label.right() -
                       style()->pixelMetric(QStyle::PM_HeaderMarkSize, &option, this) - margin);
    return label;
}

QString HeaderView::shownText(int logicalIndex) const
{
    const QString text = sectionText(logicalIndex);
    if (isUpright(logicalIndex) || !m_compact)
        return text;
    // Measures the text on one line with the style's margins and, on the sorted section, its
    // arrow. A column can therefore change to two lines when it is sorted or dragged narrower, and
    // back again when there is room.
    QStyleOptionHeader option =
        sectionOption(logicalIndex, QRect(0, 0, sectionSize(logicalIndex), height()));
    option.fontMetrics = fontMetrics();
    option.text = text;
    const QSize oneLine =
        style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    if (oneLine.width() <= sectionSize(logicalIndex))
        return text;
    return twoLines(text, fontMetrics());
}

QSize HeaderView::sectionSizeFromContents(int logicalIndex) const
{
    const bool upright = isUpright(logicalIndex);
    // The base class measures plain sections, so they keep their usual size.
    if (!m_compact && !upright)
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    const QString text = sectionText(logicalIndex);
    // Room for a sort arrow only where it is shown; a sort by another column sizes again.
    QStyleOptionHeader option = sectionOption(logicalIndex, QRect());
    option.fontMetrics = fontMetrics();
    if (!upright) {
        option.text = twoLines(text, fontMetrics());
        return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    }
    // The frame around one letter, and the text turned: as wide as a line is high.
    option.sortIndicator = QStyleOptionHeader::None;
    option.text = QStringLiteral("X");
    const QSize letter =
        style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    const QSize frame = letter - fontMetrics().size(0, option.text);
    return QSize(frame.width() + fontMetrics().height(),
                 frame.height() + fontMetrics().horizontalAdvance(text));
}

void HeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    const bool upright = isUpright(logicalIndex);
    const QString text = sectionText(logicalIndex);
    const QString shown = shownText(logicalIndex);
    // A compact text that fits on one line, or has no blank to break at, is painted by the base
    // class like any other header.
    if (!upright && shown == text) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The option's text stays empty, so the style draws no text of its own under the one drawn
    // below.
    QStyleOptionHeader option = sectionOption(logicalIndex, rect);
    painter->save();
    // The style puts back the clip it found when it has drawn the section: without one set,
    // that would be an empty clip, and the text drawn next would not show.
    painter->setClipRect(rect);
    // The section, its frame and its sort arrow as the style draws them; the text on top.
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    const QRect label = labelRect(option);
    painter->setFont(font());
    if (upright) {
        // The origin moves to the label's lower left corner; one is added because QRect::bottom()
        // is the last row inside. After the turn x runs up the screen and y to the right, which is
        // why the label's height and width change places in the rectangle below.
        painter->translate(label.left(), label.bottom() + 1);
        painter->rotate(-90);
        style()->drawItemText(painter, QRect(0, 0, label.height(), label.width()), Qt::AlignCenter,
                              option.palette, isEnabled(), text, QPalette::ButtonText);
    } else {
        style()->drawItemText(painter, label, Qt::AlignCenter, option.palette, isEnabled(), shown,
                              QPalette::ButtonText);
    }
    // Takes back the clip, the font and the turn, so the next section starts with the painter as
    // it was.
    painter->restore();
}

/*
 * Paints a check box over the first header section and toggles it when that section is pressed.
 * Presses and setSelectAll() change one flag, emit selectAllChanged() and repaint section 0, while
 * paintSection() only reads the flag. Disabling the box blocks both ways of changing it.
 */
#include "ui/kit/selectallheaderview.h"

#include "ui/kit/label.h"

#include <QPainter>

SelectAllHeaderView::SelectAllHeaderView(Qt::Orientation orientation, QWidget* parent)
    : HeaderView(orientation, parent)
{
    // sectionPressed is emitted only by a clickable header.
    setSectionsClickable(true);
    connect(this, &QHeaderView::sectionPressed, this, &SelectAllHeaderView::onSectionClicked);
}

void SelectAllHeaderView::setSelectAll(bool selectAll)
{
    if (selectAll == m_selectAll || !m_selectAllEnabled)
        return;
    m_selectAll = selectAll;
    emit selectAllChanged(m_selectAll);
    updateBox();
}

void SelectAllHeaderView::onSectionClicked(int section)
{
    if (section != 0 || !m_selectAllEnabled)
        return;
    m_selectAll = !m_selectAll;
    emit selectAllChanged(m_selectAll);
    updateBox();
}

void SelectAllHeaderView::setSelectAllEnabled(bool enabled)
{
    if (enabled == m_selectAllEnabled)
        return;
    m_selectAllEnabled = enabled;
    // m_selectAll stays untouched here, so listeners see false while selectAll() still returns the
    // remembered state.
    if (!enabled)
        emit selectAllChanged(false);
    updateBox();
}

void SelectAllHeaderView::updateBox()
{
    updateSection(0);
}

// The shorter side less 20 pixels, held within 16 to 32: a section of 120 by 44 gives 24, one of
// 120 by 30 gives 16.
int SelectAllHeaderView::boxSide(const QSize& section)
{
    return qBound(16, qMin(section.width(), section.height()) - 20, 32);
}

void SelectAllHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    HeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != 0 || !m_selectAllEnabled)
        return;
    const int side = boxSide(rect.size());
    const QString path = m_selectAll
                             ? QStringLiteral(":/icons/default/misc/checkbox_checked.png")
                             : QStringLiteral(":/icons/default/misc/checkbox_unchecked.png");
    const QPixmap box = recolorPixmap(path, palette().color(QPalette::ButtonText));
    QRect target(0, 0, side, side);
    target.moveCenter(rect.center());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(target, box);
    painter->restore();
}

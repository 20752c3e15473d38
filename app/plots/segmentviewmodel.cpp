/*
 * Feeds a scene element with its geometry, selection and evaluation. Each setter stores a value
 * and emits its signal only when that value differs, so repeating a call with equal numbers causes
 * no rebinding.
 */
#include "plots/segmentviewmodel.h"

#include <QtGlobal>

#include <cmath>

namespace PlotComponents {

namespace {

qreal clampedFraction(qreal value)
{
    // NaN fails every comparison, so it gets a defined result here before the clamp.
    if (std::isnan(value))
        return 0.0;
    return qBound<qreal>(0.0, value, 1.0);
}

} // namespace

SegmentViewModel::SegmentViewModel(qreal length, const QString& label, const QColor& color,
                                   const QUuid& id, QObject* parent)
    : QObject(parent)
    , m_color(color)
    , m_labelColor(color.lightnessF() <= 0.6 ? QColor(QStringLiteral("white"))
                                             : QColor(QStringLiteral("black")))
    , m_length(length)
    , m_label(label)
    , m_id(id)
{}

// Derives all five values before storing any. For -0.2 to 0.5, x is -0.2 and width 0.7, while
// textX is 0 and textWidth 0.5. Signals go out one by one, so a directly connected slot of
// xChanged still reads the old width.
void SegmentViewModel::setDisplayRange(qreal start, qreal end)
{
    const qreal width = qMax<qreal>(end - start, 0.0);
    const qreal textX = clampedFraction(start);
    const qreal textWidth = qMax<qreal>(clampedFraction(end) - textX, 0.0);
    // Only a range wholly outside 0..1 counts as clipped; one that touches an edge does not.
    const bool clipped = end < 0.0 || start > 1.0;

    if (m_x != start) {
        m_x = start;
        emit xChanged(m_x);
    }
    if (m_width != width) {
        m_width = width;
        emit widthChanged(m_width);
    }
    if (m_textX != textX) {
        m_textX = textX;
        emit textXChanged(m_textX);
    }
    if (m_textWidth != textWidth) {
        m_textWidth = textWidth;
        emit textWidthChanged(m_textWidth);
    }
    if (m_textClipped != clipped) {
        m_textClipped = clipped;
        emit textClippedChanged(m_textClipped);
    }
}

void SegmentViewModel::setSelected(bool selected)
{
    if (m_isSelected == selected)
        return;
    m_isSelected = selected;
    emit selectionChanged(m_isSelected);
}

void SegmentViewModel::setEvaluation(qreal evaluation)
{
    if (m_evaluation == evaluation)
        return;
    m_evaluation = evaluation;
    emit evaluationChanged(m_evaluation);
}

} // namespace PlotComponents

#include "ui/kit/tutorialarrow.h"

#include "ui/kit/tutorialcontent.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

TutorialArrow::TutorialArrow(TutorialContent* parent, const QPoint& start, const QPoint& end)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setPoints(start, end);
}

QColor TutorialArrow::color()
{
    return QColor(0xe1, 0xe1, 0xe1);
}

void TutorialArrow::setPoints(const QPoint& start, const QPoint& end)
{
    if (end.y() < start.y()) {
        qWarning().noquote() << "[TutorialArrow]"
                             << "Arrows that point from bottom to top are currently not supported!";
        return;
    }
    // A vertical arrow gets room on both sides, so its shaft runs down the middle.
    const int left =
        start.x() == end.x() ? start.x() - 2 * Margin : qMin(start.x(), end.x()) - Margin;
    const QPoint topLeft(left, start.y());
    // The local start alone does not tell whether the arrow has moved (it is the same for every
    // arrow running to the right), so the position itself is compared.
    if (pos() != topLeft)
        move(topLeft);
    const QSize size(qAbs(start.x() - end.x()) + 4 * Margin,
                     qAbs(start.y() - end.y()) + 2 * Margin);
    if (this->size() != size)
        resize(size);
    const QPoint localStart = start - topLeft;
    const QPoint localEnd = end - topLeft;
    if (localStart != m_start || localEnd != m_end) {
        m_start = localStart;
        m_end = localEnd;
        update();
    }
}

void TutorialArrow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color(), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));

    const qreal sx = m_start.x();
    const qreal sy = m_start.y();
    const qreal ex = m_end.x();
    const qreal ey = m_end.y();
    const qreal bottom = ey - HeadLength;
    const qreal dx = std::trunc(std::abs(sx - ex));
    const qreal minX = qMin(sx, ex);
    const qreal y1 = qBound(0.0, 0.8 * bottom, qMax(0.0, bottom));
    const qreal y2 = qBound(0.0, 0.2 * bottom, qMax(0.0, bottom));
    // The first control point lies near the start and low, the second near the end and high,
    // which makes the shaft a flowing S.
    const bool endLeftOfStart = ex < sx;
    const QPointF c1(minX + (endLeftOfStart ? 0.8 : 0.2) * dx, y1);
    const QPointF c2(minX + (endLeftOfStart ? 0.2 : 0.8) * dx, y2);
    QPainterPath shaft(QPointF(sx, sy));
    shaft.cubicTo(c1, c2, QPointF(ex, bottom));
    painter.drawPath(shaft);

    QPainterPath head;
    head.moveTo(ex, ey);
    head.lineTo(ex - HeadHalfWidth, ey - HeadLength);
    head.lineTo(ex + HeadHalfWidth, ey - HeadLength);
    head.closeSubpath();
    painter.setBrush(color());
    painter.drawPath(head);
}

/*
 * Paints progress as the standard bar, a flat bar or a ring, and animates the last two while the
 * range is empty. The setters for minimum and maximum emit rangeChanged, whose slot starts or
 * stops the timer; each tick moves two animation values and asks for a repaint, which reads them.
 * A running timer is what counts as busy. The slot ignores the standard style, and changing the
 * style starts nothing, so set the style before the range.
 */
#include "ui/kit/progressbar.h"

#include <QPainter>

ProgressBar::ProgressBar(QWidget* parent)
    : QProgressBar(parent)
{
    m_animationTimer.setInterval(AnimationInterval);
    connect(this, &ProgressBar::rangeChanged, this, &ProgressBar::onRangeChanged);
    connect(&m_animationTimer, &QTimer::timeout, this, &ProgressBar::onAnimation);
}

void ProgressBar::setPaintStyle(int style)
{
    m_paintStyle = style;
    update();
}

void ProgressBar::setChunkColor(const QColor& color)
{
    if (color == m_chunkColor)
        return;
    m_chunkColor = color;
    emit chunkColorChanged();
    update();
}

void ProgressBar::setMaximum(int maximum)
{
    if (maximum == QProgressBar::maximum())
        return;
    QProgressBar::setMaximum(maximum);
    // Both bounds are read back, since the base may move the other one: with a minimum of 10,
    // setMaximum(5) gives the range 5 to 5, which is empty and starts the animation.
    emit rangeChanged(QProgressBar::minimum(), QProgressBar::maximum());
}

void ProgressBar::setMinimum(int minimum)
{
    if (minimum == QProgressBar::minimum())
        return;
    QProgressBar::setMinimum(minimum);
    emit rangeChanged(QProgressBar::minimum(), QProgressBar::maximum());
}

void ProgressBar::onRangeChanged(int minimum, int maximum)
{
    if (m_paintStyle == Standard)
        return;
    // A real range has a share to show, so the busy animation ends and the next paint uses
    // fraction().
    if (minimum != maximum) {
        m_animationTimer.stop();
        update();
        return;
    }
    // Already busy: the segment carries on from where it is instead of jumping back to the start.
    if (m_animationTimer.isActive())
        return;
    m_animationStart = 0;
    m_animationEnd = 0;
    m_animationTimer.start();
    // The ring's arc starts growing, so it swings between nothing and the full circle.
    m_animationPhase = m_paintStyle == Circle;
}

void ProgressBar::onAnimation()
{
    if (m_paintStyle == Bar) {
        // Values are percent of the bar's length. The segment is 40 long and enters from -40, so
        // it slides in from outside; its end is capped at 100, so it shrinks away at the far side.
        // The phase flag lets it advance on every second tick, one percent per 20 ms.
        if (m_animationStart >= 100)
            m_animationStart = -40;
        if (m_animationPhase)
            ++m_animationStart;
        m_animationEnd = qMin(m_animationStart + 40, 100);
        m_animationPhase = !m_animationPhase;
    } else if (m_paintStyle == Circle) {
        // Here the start is an angle in degrees and the end is the arc's length, not a position.
        // While growing, the tail moves 1 degree and the length gains 1; while shrinking, the tail
        // moves 2 and the length loses 1, so the arc keeps turning the same way. Beginning at
        // length 0 in the shrinking phase would leave it flipping between -1 and 0.
        m_animationStart = (m_animationStart + (m_animationPhase ? 1 : 2)) % 360;
        m_animationEnd += m_animationPhase ? 1 : -1;
        if (m_animationEnd >= 360 || m_animationEnd <= 0)
            m_animationPhase = !m_animationPhase;
    }
    update();
}

double ProgressBar::fraction() const
{
    // An empty range has no share to show, whatever its bounds (also one set through the base).
    const int span = maximum() - minimum();
    if (maximum() == 0 || span == 0)
        return 0.0;
    // The cast avoids integer division: value 45 in the range 20 to 70 gives 25 / 50 = 0.5.
    return (static_cast<double>(value()) - minimum()) / span;
}

void ProgressBar::paintEvent(QPaintEvent* event)
{
    switch (m_paintStyle) {
    case Bar:
        paintBar();
        break;
    case Circle:
        paintCircle();
        break;
    default:
        QProgressBar::paintEvent(event);
        break;
    }
}

void ProgressBar::paintBar()
{
    const QMargins margins = contentsMargins();
    // One pixel less each way, because the outline drawn along this rectangle would otherwise fall
    // outside at the right and bottom.
    const QRectF frame(margins.left(), margins.top(),
                       width() - margins.right() - margins.left() - 1,
                       height() - margins.bottom() - margins.top() - 1);
    const bool busy = isBusy();
    const double f = fraction();
    // Clamping cuts off the part of the busy segment still outside: -20 to 20 is drawn as 0 to
    // 0.2.
    const double start = qBound(0.0, busy ? m_animationStart / 100.0 : 0.0, 1.0);
    const double end = qBound(0.0, busy ? m_animationEnd / 100.0 : f, 1.0);
    QRectF filled;
    // A vertical bar fills from the top downwards.
    if (orientation() == Qt::Horizontal)
        filled = QRectF(frame.left() + frame.width() * start, frame.top(),
                        frame.width() * (end - start), frame.height());
    else
        filled = QRectF(frame.left(), frame.top() + frame.height() * start, frame.width(),
                        frame.height() * (end - start));

    QPainter painter(this);
    painter.fillRect(frame, palette().color(QPalette::Button));
    if (filled.width() > 0 && filled.height() > 0)
        painter.fillRect(filled, m_chunkColor);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    // While busy there is no share, so no percentage is written.
    if (isTextVisible() && !busy)
        painter.drawText(frame, Qt::AlignCenter, QString::number(f * 100, 'f', 0) + " %");
}

void ProgressBar::paintCircle()
{
    const int side = qMin(width(), height());
    // The ring is thinner when a number has to fit inside it.
    int pen = isTextVisible() ? side / 10 : side / 5;
    if (pen < 2)
        pen = 1;
    // The pen straddles the circle's line, so its width is taken off the diameter. Side 100
    // without text gives pen 20 and diameter 78, 98 across in all. The lower bound keeps tiny
    // widgets drawable: side 4 gives pen 1 and diameter 2.
    const int diameter = qMax(side - pen - 2, 2 * pen);
    QRectF square(0, 0, diameter, diameter);
    square.moveCenter(QRectF(rect()).center());

    const bool busy = isBusy();
    const double f = fraction();
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
    const int startAngle = busy ? m_animationStart * 16 : 90 * 16;
    // A negative span runs clockwise: a quarter done is -1440 sixteenths, 90 degrees on from
    // twelve o'clock. The busy arc has a positive span and runs counter-clockwise.
    const int spanAngle = busy ? m_animationEnd * 16 : qRound(-360.0 * 16 * f);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette().color(QPalette::Button), pen));
    painter.drawEllipse(square);
    painter.setPen(QPen(m_chunkColor, pen));
    painter.drawArc(square, startAngle, spanAngle);
    if (isTextVisible() && !busy) {
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(square, Qt::AlignCenter, QString::number(f * 100, 'f', 0));
    }
}

/*
 * Draws a ring of fading capsules and turns it with a widget timer. The timer id doubles as the
 * running state, with -1 for stopped, so starting, stopping and changing the delay must keep it in
 * step with the real timer. Each tick changes the angle and requests a repaint.
 */
#include "ui/kit/qprogressindicator.h"

#include <QPainter>
#include <QTimerEvent>

QProgressIndicator::QProgressIndicator(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

QSize QProgressIndicator::sizeHint() const
{
    return QSize(20, 20);
}

int QProgressIndicator::heightForWidth(int w) const
{
    return w;
}

void QProgressIndicator::startAnimation()
{
    m_angle = 0;
    // A second start restarts the angle and emits the signal again, but must not create a second
    // timer, whose id would replace the first.
    if (m_timerId == -1)
        m_timerId = startTimer(m_delay);
    emit animationStarted();
}

void QProgressIndicator::stopAnimation()
{
    if (m_timerId != -1)
        killTimer(m_timerId);
    m_timerId = -1;
    update();
    emit animationStoped();
}

void QProgressIndicator::setAnimationDelay(int delay)
{
    m_delay = delay;
    // A running timer keeps the interval it was started with, so it is replaced.
    if (m_timerId != -1) {
        killTimer(m_timerId);
        m_timerId = startTimer(m_delay);
    }
}

void QProgressIndicator::setDisplayedWhenStopped(bool state)
{
    m_displayedWhenStopped = state;
    update();
}

void QProgressIndicator::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        QWidget::timerEvent(event);
        return;
    }
    // One step is the spacing of the twelve capsules, so at the default 40 ms a turn takes 480 ms.
    m_angle = (m_angle + 30) % 360;
    update();
}

void QProgressIndicator::paintEvent(QPaintEvent*)
{
    if (!isAnimated() && !m_displayedWhenStopped)
        return;

    // At the hinted size of 20 the radii are 9 and 3, giving capsules 6 long and 2 wide.
    const int side = qMin(width(), height());
    const int outerRadius = int((side - 1) * 0.5);
    const int innerRadius = int((side - 1) * 0.5 * 0.38);
    const int capsuleHeight = outerRadius - innerRadius;
    const int capsuleWidth = int(side > 32 ? capsuleHeight * 0.23 : capsuleHeight * 0.35);
    const int capsuleRadius = capsuleWidth / 2;

    // The window-text colour, so that a style sheet's "color:" sets it.
    QColor color = palette().color(QPalette::WindowText);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        // Capsule 0 is opaque and each one behind it fainter, down to 1/12, which forms the tail.
        color.setAlphaF(1.0 - i / 12.0);
        painter.setBrush(color);
        painter.save();
        painter.translate(rect().center());
        painter.rotate(m_angle - 30.0 * i);
        painter.drawRoundedRect(int(-capsuleWidth * 0.5), -outerRadius, capsuleWidth, capsuleHeight,
                                capsuleRadius, capsuleRadius);
        painter.restore();
    }
}

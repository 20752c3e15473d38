/*
 * Squares both the size hint and each size received.
 */
#include "ui/kit/squarepushbutton.h"

#include <QResizeEvent>

SquarePushButton::SquarePushButton(QWidget* parent)
    : PushButton(parent)
{}

QSize SquarePushButton::sizeHint() const
{
    const QSize hint = PushButton::sizeHint();
    const int side = qMin(hint.width(), hint.height());
    return QSize(side, side);
}

void SquarePushButton::resizeEvent(QResizeEvent* event)
{
    const int side = qMin(event->size().width(), event->size().height());
    // A resize to 80 x 50 fixes 50 x 50, and repeating that changes nothing.
    setFixedSize(side, side);
    PushButton::resizeEvent(event);
}

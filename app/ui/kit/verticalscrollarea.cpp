/*
 * Follows size changes of the content and the showing or hiding of the vertical bar, and sets the
 * area's minimum width to fit both. QScrollArea already filters its content's events, so only the
 * bar needs a filter of its own.
 */
#include "ui/kit/verticalscrollarea.h"

#include <QEvent>
#include <QScrollBar>

VerticalScrollArea::VerticalScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->installEventFilter(this);
}

bool VerticalScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    const bool barChanged = watched == verticalScrollBar() &&
                            (event->type() == QEvent::Show || event->type() == QEvent::Hide);
    const bool contentResized = watched == widget() && event->type() == QEvent::Resize;
    if ((barChanged || contentResized) && widget()) {
        int width = qMax(0, widget()->minimumSizeHint().width());
        // Content needing 200 pixels beside a 16-pixel bar gives 216.
        if (verticalScrollBar()->isVisible())
            width += verticalScrollBar()->width();
        setMinimumWidth(width);
    }
    return QScrollArea::eventFilter(watched, event);
}

/*
 * Draws a splitter grip from an image recoloured for the pointer and the palette. Enter and Leave
 * set the hover flag and ask for a repaint, and painting picks the colour from that flag.
 */
#include "ui/kit/splitterhandle.h"

#include "ui/kit/label.h"

#include <QEvent>
#include <QPainter>
#include <QSplitter>

SplitterHandle::SplitterHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent)
{
    setMouseTracking(true);
}

bool SplitterHandle::event(QEvent* event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        m_hovered = event->type() == QEvent::Enter;
        update();
    }
    return QSplitterHandle::event(event);
}

void SplitterHandle::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        update();
    QSplitterHandle::changeEvent(event);
}

void SplitterHandle::paintEvent(QPaintEvent*)
{
    const QPalette& colors = splitter() ? splitter()->palette() : palette();
    const QColor color = colors.color(m_hovered ? QPalette::Highlight : QPalette::Text);
    // A vertical splitter stacks its widgets, so its grip is a horizontal line.
    const QString path = orientation() == Qt::Vertical
                             ? QStringLiteral(":/icons/default/splitter/splitter-horizontal.png")
                             : QStringLiteral(":/icons/default/splitter/splitter-vertical.png");
    const QPixmap grip = recolorPixmap(path, color);
    // The base painting is not called, so without an image the handle draws nothing.
    if (grip.isNull())
        return;
    QPainter painter(this);
    const QRect target(QPoint(0, 0), grip.size());
    // Centres the grip: in a 5 x 101 handle with centre (2, 50), a 3 x 21 image with centre (1,
    // 10) moves by (1, 40).
    painter.drawPixmap(target.translated(rect().center() - target.center()), grip);
}

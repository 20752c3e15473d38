/*
 * Draws a frame's own window icon in its top-right corner and widens the layout's right margin to
 * make room for it. The icon change arrives as an event, which reserves the margin and requests a
 * repaint; painting then recolours the icon.
 */
#include "ui/kit/baseframe.h"

#include "ui/kit/label.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>

namespace {

constexpr int IconGap = 4;

} // namespace

BaseFrame::BaseFrame(QWidget* parent)
    : QFrame(parent)
{}

QRect BaseFrame::ownIconRect() const
{
    const QRect area = contentsRect();
    // QRect::right() is the last pixel inside, hence the + 1: with right at 99 the icon covers 72
    // to 95 and leaves 4 pixels free.
    return QRect(area.right() - OwnIconSize - IconGap + 1, area.top() + IconGap, OwnIconSize,
                 OwnIconSize);
}

bool BaseFrame::event(QEvent* event)
{
    const bool handled = QFrame::event(event);
    // The attribute is set only by an icon given to this widget itself, so an inherited one
    // reserves no corner.
    if (event->type() != QEvent::WindowIconChange || !testAttribute(Qt::WA_SetWindowIcon))
        return handled;
    // The corner of the icon stays clear of the frame's own content.
    if (QLayout* frameLayout = layout()) {
        QMargins margins = frameLayout->contentsMargins();
        if (margins.right() < OwnIconSize + 2 * IconGap) {
            margins.setRight(OwnIconSize + 2 * IconGap);
            frameLayout->setContentsMargins(margins);
        }
    }
    update();
    return handled;
}

void BaseFrame::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (!testAttribute(Qt::WA_SetWindowIcon))
        return;
    const QPixmap icon = windowIcon().pixmap(OwnIconSize, OwnIconSize);
    if (icon.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(ownIconRect(), recolorPixmap(icon, palette().color(QPalette::Highlight)));
}

/*
 * Paints a check box's indicator from recoloured pixmaps over the style's hidden one. refreshIcons
 * rebuilds the icon and both indicator pixmaps from the current palette; it runs at construction,
 * for a new icon or recolour setting, and when the palette or enabled state changes. paintEvent
 * then only picks the pixmap for the checked state.
 */
#include "ui/kit/checkbox.h"

#include "ui/kit/label.h"

#include <QEvent>
#include <QPainter>

CheckBox::CheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
{
    init();
}

CheckBox::CheckBox(QWidget* parent)
    : QCheckBox(parent)
{
    init();
}

void CheckBox::init()
{
    // The style's indicator keeps its place but is not seen; paintEvent draws ours over it.
    setStyleSheet(QStringLiteral("QCheckBox::indicator { background-color: transparent; }"));
    refreshIcons();
}

void CheckBox::setIcon(const QIcon& icon)
{
    m_icon = icon;
    refreshIcons();
}

void CheckBox::setRecolorIcon(bool recolor)
{
    if (recolor == m_recolorIcon)
        return;
    m_recolorIcon = recolor;
    refreshIcons();
}

void CheckBox::refreshIcons()
{
    const QColor color = palette().color(QPalette::ButtonText);
    // m_icon keeps the icon as it was given, so each recolouring starts from the original and
    // switching recolouring off brings it back.
    QCheckBox::setIcon(!m_icon.isNull() && m_recolorIcon ? recolorIcon(m_icon, color) : m_icon);
    // The checked picture is filed under the Selected mode with state Off, and paintEvent has to
    // ask for it the same way.
    m_indicatorIcon.addPixmap(
        recolorPixmap(QStringLiteral(":/icons/default/misc/checkbox_checked.png"), color),
        QIcon::Selected, QIcon::Off);
    m_indicatorIcon.addPixmap(
        recolorPixmap(QStringLiteral(":/icons/default/misc/checkbox_unchecked.png"), color),
        QIcon::Normal, QIcon::Off);
    update();
}

QRect CheckBox::indicatorRect() const
{
    // A height of 30 gives a side of 28 at y = 2; from 34 up the side stays at 32. A height of 2
    // or less gives no positive side, and paintEvent then draws nothing.
    const int side = qMin(height() - 2, 32);
    const int x = layoutDirection() == Qt::RightToLeft ? width() - side - 2 : 2;
    const int y = (height() - side) / 2 + 1;
    return QRect(qMax(0, x), qMax(0, y), side, side);
}

void CheckBox::paintEvent(QPaintEvent* event)
{
    QCheckBox::paintEvent(event);
    const QRect target = indicatorRect();
    if (target.width() <= 0)
        return;
    const QPixmap pixmap = m_indicatorIcon.pixmap(
        target.size(), isChecked() ? QIcon::Selected : QIcon::Normal, QIcon::Off);
    QPainter painter(this);
    painter.drawPixmap(target, pixmap, QRect(QPoint(0, 0), target.size()));
}

void CheckBox::changeEvent(QEvent* event)
{
    QCheckBox::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        refreshIcons();
}

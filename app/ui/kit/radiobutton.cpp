/*
 * Lets the base class paint the radio button and then draws its own indicator image on top. Both
 * the button's icon and the indicator are prepared in updateIcons(), which has to run again
 * whenever the icon, the tinting or the text colour changes.
 */
#include "ui/kit/radiobutton.h"

#include "ui/kit/label.h"

#include <QEvent>
#include <QPainter>

RadioButton::RadioButton(QWidget* parent)
    : QRadioButton(parent)
{
    // The style's indicator stays in the layout but is not seen; ours is painted over it.
    setStyleSheet(QStringLiteral("QRadioButton::indicator { background-color: transparent; }"));
    updateIcons();
}

void RadioButton::setIcon(const QIcon& icon)
{
    // The icon is stored as given, so each recolouring starts from the original and not from an
    // already tinted copy.
    m_icon = icon;
    updateIcons();
}

void RadioButton::setIconTinted(bool tinted)
{
    if (m_iconTinted == tinted)
        return;
    m_iconTinted = tinted;
    updateIcons();
}

void RadioButton::updateIcons()
{
    const QColor color = palette().color(QPalette::ButtonText);
    QAbstractButton::setIcon(m_iconTinted && !m_icon.isNull() ? recolorIcon(m_icon, color)
                                                              : m_icon);
    QIcon indicator;
    // The icon's mode stands for the checked state here: Selected holds the checked image and
    // Normal the unchecked one. paintEvent() asks with the same pairs, so change both together.
    indicator.addPixmap(
        recolorPixmap(QStringLiteral(":/icons/default/misc/checkbox_checked.png"), color),
        QIcon::Selected, QIcon::Off);
    indicator.addPixmap(
        recolorPixmap(QStringLiteral(":/icons/default/misc/checkbox_unchecked.png"), color),
        QIcon::Normal, QIcon::Off);
    m_indicatorIcon = indicator;
}

void RadioButton::changeEvent(QEvent* event)
{
    // Enabling or disabling switches the palette's colour group, so the text colour may differ
    // afterwards.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        updateIcons();
    QRadioButton::changeEvent(event);
}

void RadioButton::paintEvent(QPaintEvent* event)
{
    QRadioButton::paintEvent(event);
    // A height of 20 gives an indicator of 18; at a height of 2 or less nothing is left to draw.
    const int side = qMin(height() - 2, MaximumIndicatorSize);
    if (side <= 0)
        return;
    const QPixmap indicator = m_indicatorIcon.pixmap(
        QSize(side, side), isChecked() ? QIcon::Selected : QIcon::Normal, QIcon::Off);
    QPainter painter(this);
    painter.drawPixmap(QRect(2, 2, side, side), indicator);
}

/*
 * Keeps the icon as it was given and shows a copy recoloured for the button's state, and rebuilds
 * the tooltip when the text, shortcut or help text is set. The colour is settled at each paint,
 * where the checked state is read; the other callers apply the unchecked look until then.
 */
#include "ui/kit/toolbutton.h"

#include "ui/kit/label.h"

#include <QEvent>
#include <QVariant>

ToolButton::ToolButton(QWidget* parent)
    : QToolButton(parent)
{}

void ToolButton::setActivecolor(const QColor& color)
{
    m_activeColor = color;
}

void ToolButton::setIcon(const QIcon& icon)
{
    m_icon = icon;
    applyIcon(false);
}

void ToolButton::setRecolorIcon(bool recolor)
{
    if (recolor == m_recolorIcon)
        return;
    m_recolorIcon = recolor;
    applyIcon(false);
}

void ToolButton::applyIcon(bool checked)
{
    const bool recolor = !m_icon.isNull() && m_recolorIcon;
    const QColor color = !recolor  ? QColor()
                         : checked ? m_activeColor
                                   : palette().color(QPalette::ButtonText);
    // QToolButton::setIcon asks for a repaint and painting calls this method, so without this test
    // the button would keep repainting itself.
    if (m_icon.cacheKey() == m_appliedKey && recolor == m_appliedRecolor && color == m_appliedColor)
        return;
    m_appliedKey = m_icon.cacheKey();
    m_appliedRecolor = recolor;
    m_appliedColor = color;
    QToolButton::setIcon(recolor ? recolorIcon(m_icon, color) : m_icon);
}

void ToolButton::setGroupPosition(int position)
{
    static const char* const names[] = {"LeftToolButton", "MiddleToolButton", "RightToolButton"};
    // An invalid QVariant removes a dynamic property, so at most one of the names stays set; a
    // position outside 0 to 2 leaves none.
    for (const char* name : names)
        setProperty(name, QVariant());
    if (position >= 0 && position < 3)
        setProperty(names[position], true);
}

void ToolButton::setText(const QString& text)
{
    // QToolButton::setText replaces the shortcut by the one that '&' in the text gives: with
    // Ctrl+O set, "&Open" would turn it into Alt+O.
    const QKeySequence kept = shortcut();
    QToolButton::setText(text);
    QToolButton::setShortcut(kept);
    refreshToolTip();
}

void ToolButton::setShortcut(const QKeySequence& shortcut)
{
    QToolButton::setShortcut(shortcut);
    refreshToolTip();
}

void ToolButton::setWhatsThis(const QString& whatsThis)
{
    QToolButton::setWhatsThis(whatsThis);
    refreshToolTip();
}

void ToolButton::refreshToolTip()
{
    setToolTip(toolTipText(shortcut(), text(), whatsThis()));
}

void ToolButton::paintEvent(QPaintEvent* event)
{
    applyIcon(isChecked());
    QToolButton::paintEvent(event);
}

void ToolButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        applyIcon(false);
    QToolButton::changeEvent(event);
}

/*
 * Reports selection for one icon button of the menu: gaining the focus or the pointer entering
 * emits selected, the pointer leaving emits deselected, and losing the focus emits neither. Each
 * signal goes out before the event reaches QWidget.
 */
#include "ui/kit/startmenuitem.h"

StartMenuItem::StartMenuItem(Index index, const QString& iconPath, const QSize& iconSize,
                             QWidget* parent)
    : PushButton(QIcon(iconPath), QString(), parent)
    , m_index(index)
{
    setFocusPolicy(Qt::StrongFocus);
    setIcon(QIcon(iconPath));
    setIconSize(iconSize);
    // Return or Enter on the focused item clicks it, which presses it like the pointer does.
    setAutoDefault(true);
    setDefault(true);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
}

void StartMenuItem::setTitle(const QString& title)
{
    // Only stored: the button's own text is not touched.
    m_title = title;
}

void StartMenuItem::focusInEvent(QFocusEvent* event)
{
    emit selected();
    QWidget::focusInEvent(event);
}

void StartMenuItem::enterEvent(QEvent* event)
{
    emit selected();
    QWidget::enterEvent(event);
}

void StartMenuItem::leaveEvent(QEvent* event)
{
    emit deselected();
    QWidget::leaveEvent(event);
}

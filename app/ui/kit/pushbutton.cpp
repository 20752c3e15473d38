#include "ui/kit/pushbutton.h"

#include "ui/kit/label.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>

PushButton::PushButton(QWidget* parent)
    : QPushButton(parent)
{
    init();
}

PushButton::PushButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    init();
}

PushButton::PushButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent)
    , m_icon(icon)
{
    init();
    // Kept as the button's own icon, so that a disabled state or a theme change recolours it
    // instead of clearing it.
    applyIcon();
}

void PushButton::init()
{
    connect(this, &QAbstractButton::toggled, this, &PushButton::onToggled);
    m_currentAction = nullptr;
    m_recolorIcon = true;
}

void PushButton::setIcon(const QIcon& icon)
{
    m_icon = icon;
    applyIcon();
}

void PushButton::setIcon(const QString& path)
{
    setIcon(QIcon(path));
}

void PushButton::setRecolorIcon(bool recolor)
{
    if (recolor == m_recolorIcon)
        return;
    m_recolorIcon = recolor;
    applyIcon();
}

void PushButton::applyIcon()
{
    QIcon shown = m_icon;
    if (!shown.isNull() && m_recolorIcon &&
        !shown.availableSizes(QIcon::Normal, QIcon::Off).isEmpty())
        shown = recolorIcon(shown, palette().color(QPalette::ButtonText));
    QPushButton::setIcon(shown);
}

void PushButton::setText(const QString& text)
{
    const QKeySequence kept = shortcut();
    QPushButton::setText(text);
    QPushButton::setShortcut(kept);
    refreshToolTip();
}

void PushButton::setShortcut(const QKeySequence& shortcut)
{
    QPushButton::setShortcut(shortcut);
    refreshToolTip();
}

void PushButton::setWhatsThis(const QString& whatsThis)
{
    QPushButton::setWhatsThis(whatsThis);
    refreshToolTip();
}

void PushButton::setTextVisible(bool visible)
{
    if (!visible && !text().isEmpty()) {
        m_hiddenText = text();
        setText(QString());
    } else if (visible && !m_hiddenText.isEmpty()) {
        const QString restored = m_hiddenText;
        m_hiddenText.clear();
        setText(restored);
    }
}

void PushButton::refreshToolTip()
{
    const QString title = text().isEmpty() ? m_hiddenText : text();
    setToolTip(toolTipText(shortcut(), title, whatsThis()));
}

QSize PushButton::sizeHint() const
{
    QSize hint = QPushButton::sizeHint();
    if (menu())
        hint.rwidth() += 16;
    return hint;
}

void PushButton::enable()
{
    setEnabled(true);
}

void PushButton::disable()
{
    setDisabled(true);
}

void PushButton::onActionTriggered(QAction* action)
{
    if (!menu() || !action)
        return;
    setIcon(action->icon());
    setText(action->text());
    m_currentAction = action;
    emit menuActionTriggered(action);
}

void PushButton::onToggled(bool checked)
{
    if (!menu())
        return;
    emit menuActionTriggered(checked ? m_currentAction : nullptr);
}

void PushButton::mousePressEvent(QMouseEvent* event)
{
    // With a menu only the arrow area at the right edge opens it; the rest acts as a button.
    if (menu() && event->x() < width() - fontMetrics().height()) {
        if (isCheckable()) {
            toggle();
        } else {
            // A click presses the button, and a pressed button with a menu pops it up; the
            // menu stands aside for this one click.
            QMenu* attached = menu();
            setMenu(nullptr);
            click();
            setMenu(attached);
        }
        event->ignore();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void PushButton::contextMenuEvent(QContextMenuEvent* event)
{
    // The screen behind the button offers the context menu.
    event->ignore();
}

void PushButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        applyIcon();
    QPushButton::changeEvent(event);
}

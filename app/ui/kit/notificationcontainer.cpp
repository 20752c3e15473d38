/*
 * Stacks message pop-ups in a column over the parent window. newNotification creates a pop-up,
 * appends it to the list and has the column laid out; the pop-up's finished signal leads to
 * removeNotificationWidget, which drops it and closes the gap. Every layout runs through
 * refreshNotificationPosition, which works out all positions afresh from the parent's geometry,
 * the offsets, the widget to keep clear of and the list order. Time-outs come from
 * GlobalConfiguration, where the constructor first replaces negative ones.
 */
#include "ui/kit/notificationcontainer.h"

#include "core/globalconfiguration.h"
#include "ui/kit/notificationwidget.h"

#include <QEvent>
#include <QPropertyAnimation>
#include <QWidget>

#include <algorithm>

namespace {
// The name is how stopPositionAnimation finds the animations again, so it must be set on each one
// started.
const char* const positionAnimationName = "notificationPositionAnimation";
// Between the widget the pop-ups keep clear of and the first of them.
constexpr int KeepClearGap = 4;

// A running animation would go on writing the position and pull the pop-up away from a newer
// target. Stopping leaves the pop-up where it is, so the next animation can start from there.
void stopPositionAnimation(QWidget* widget)
{
    const auto animations = widget->findChildren<QPropertyAnimation*>(
        QLatin1String(positionAnimationName), Qt::FindDirectChildrenOnly);
    for (QPropertyAnimation* animation : animations) {
        animation->stop();
        animation->deleteLater();
    }
}
} // namespace

// A parent that is not a widget gives a null m_parentWidget, and then no pop-ups are made or
// placed.
NotificationContainer::NotificationContainer(QObject* parent)
    : QObject(parent)
    , m_parentWidget(qobject_cast<QWidget*>(parent))
{
    // Walks the enum by number, with both ends included, so it relies on the types lying between
    // Info and NoType.
    for (int type = Message::Info; type <= Message::NoType; ++type)
        reinitalizeInvalidTimeout(Message::MessageType(type));
}

int NotificationContainer::defaultNotificationTimeout(Message::MessageType type)
{
    return (type == Message::Warning || type == Message::Error) ? 8000 : 4000;
}

void NotificationContainer::reinitalizeInvalidTimeout(Message::MessageType type)
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    // The fallback of -1 makes an unset time-out look like a stored negative one, and both are
    // replaced. A stored 0 is kept.
    if (config->notificationTimeout(type, -1) < 0)
        config->setNotificationTimeout(type, defaultNotificationTimeout(type));
}

void NotificationContainer::setTopOffset(int offset)
{
    m_topOffset = offset;
    refreshNotificationPosition(true);
}

void NotificationContainer::setLeftOffset(int offset)
{
    m_leftOffset = offset;
    refreshNotificationPosition(true);
}

void NotificationContainer::setKeepClear(QWidget* widget)
{
    // m_keepClear is a QPointer, so a widget deleted in the meantime reads as null here.
    if (m_keepClear)
        m_keepClear->removeEventFilter(this);
    m_keepClear = widget;
    if (!widget)
        return;
    widget->installEventFilter(this);
    refreshNotificationPosition(false);
}

bool NotificationContainer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_keepClear) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Resize:
        case QEvent::Move:
            refreshNotificationPosition(false);
            break;
        default:
            break;
        }
    }
    // The filter only watches; the event still reaches the widget.
    return QObject::eventFilter(watched, event);
}

void NotificationContainer::newNotification(Message message)
{
    // Nobody would see it; the message stays in the messenger's list and the log.
    if (!m_parentWidget || !m_parentWidget->isVisible() || m_parentWidget->isMinimized())
        return;

    const auto type = Message::MessageType(message.type());
    const int timeout = GlobalConfiguration::instance()->notificationTimeout(
        type, defaultNotificationTimeout(type));
    auto* widget = new NotificationWidget(m_parentWidget, message, timeout);
    widget->updateGeometry();
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setWindowFlag(Qt::WindowStaysOnTopHint);
    // The size must be set before the layout below, which stacks the pop-ups by their height.
    widget->resize(widget->sizeHint());

    m_notifications.append(widget);
    refreshNotificationPosition(false);
    connect(widget, &NotificationWidget::finished, this,
            &NotificationContainer::removeNotificationWidget);

    widget->show();
    // While the container is hidden, a new pop-up ends up hidden too and appears with the others
    // at setVisible(true).
    widget->setVisible(m_visible);
}

void NotificationContainer::refreshNotificationPosition(bool animated)
{
    if (!m_parentWidget)
        return;
    // For a top-level window geometry() is in screen coordinates, as is mapToGlobal() below, so
    // the two can be compared.
    const QRect frame = m_parentWidget->geometry();
    const int x = frame.x() + m_leftOffset;
    int y = frame.y() + m_topOffset;
    // A widget shown on a page that is hidden counts as hidden.
    if (m_keepClear && m_keepClear->isVisible()) {
        const int below = m_keepClear->mapToGlobal(QPoint(0, m_keepClear->height())).y();
        // The lower start wins: with a normal start at 150, a widget ending at 200 moves the
        // column to 204, while one ending at 120 leaves it at 150.
        y = std::max(y, below + KeepClearGap);
    }
    for (NotificationWidget* widget : qAsConst(m_notifications)) {
        const QPoint target(x, y);
        stopPositionAnimation(widget);
        if (animated) {
            auto* animation = new QPropertyAnimation(widget, "pos", widget);
            animation->setObjectName(QLatin1String(positionAnimationName));
            animation->setDuration(200);
            animation->setStartValue(widget->pos());
            animation->setEndValue(target);
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            widget->move(target);
        }
        // Uses the height, not the current position, so the targets are right even while pop-ups
        // are still sliding: from 150, heights of 60 and 40 put the first two at 150 and 210 and a
        // third at 250.
        y += widget->height();
    }
}

void NotificationContainer::refreshNotificationPosition()
{
    refreshNotificationPosition(false);
}

void NotificationContainer::showNotifiactions(bool show)
{
    m_showNotifications = show;
}

void NotificationContainer::setVisible(bool visible)
{
    // Elsewhere than on Windows the pop-ups are tool windows that the window system already
    // hides with the program.
    if (visible == m_visible || !GlobalConfiguration::instance()->isWindows())
        return;
    m_visible = visible;
    for (NotificationWidget* widget : qAsConst(m_notifications)) {
        if (widget->isVisible() != visible)
            widget->setVisible(visible);
    }
}

void NotificationContainer::removeNotificationWidget()
{
    // sender() is set only during a signal call, so calling this slot directly does nothing.
    auto* widget = qobject_cast<NotificationWidget*>(sender());
    if (!widget)
        return;
    m_notifications.removeAll(widget);
    // The widget is still emitting its finished signal, so it must not be deleted at once.
    widget->deleteLater();
    refreshNotificationPosition(true);
}

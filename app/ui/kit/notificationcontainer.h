#pragma once

#include "core/message.h"

#include <QList>
#include <QObject>
#include <QPointer>

class NotificationWidget;
class QWidget;

// Owns the pop-up messages over the main window and keeps them in a column at its left edge
// below the top bar, the oldest on top.
class NotificationContainer : public QObject
{
    Q_OBJECT
public:
    // The parent is the main window; the pop-ups are its children.
    explicit NotificationContainer(QObject* parent);

    void setTopOffset(int offset);
    void setLeftOffset(int offset);
    // While this widget is shown (the start screen's task band), the column begins below it, so
    // that the pop-ups do not cover what it says. None by default.
    void setKeepClear(QWidget* widget);
    int topOffset() const { return m_topOffset; }
    int leftOffset() const { return m_leftOffset; }

    QList<NotificationWidget*> notifications() const { return m_notifications; }
    bool isVisible() const { return m_visible; }

signals:
    void notificationCountChanged(int count);

public slots:
    int defaultNotificationTimeout(Message::MessageType type);
    void reinitalizeInvalidTimeout(Message::MessageType type);
    void newNotification(Message message);
    void refreshNotificationPosition(bool animated);
    void refreshNotificationPosition();
    void showNotifiactions(bool show);
    void setVisible(bool visible);
    void removeNotificationWidget();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_parentWidget = nullptr;
    QPointer<QWidget> m_keepClear;
    QList<NotificationWidget*> m_notifications;
    int m_topOffset = 0;
    int m_leftOffset = 0;
    bool m_showNotifications = true;
    bool m_visible = true;
};

#pragma once

#include "core/message.h"

#include <QEasingCurve>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class Label;
class PushButton;
class QFrame;
class QPropertyAnimation;

// One pop-up message: a frameless window over the main window that fades in, stays for its
// timeout and fades out. Its colours come from the notification style sheet by message type.
class NotificationWidget : public QWidget
{
    Q_OBJECT
public:
    NotificationWidget(QWidget* parent, const Message& message, int timeout);

    int messageId() const { return m_messageId; }

signals:
    void finished(int messageId, qint32 result);

public slots:
    void show();
    void hideNotification();
    void closeNotification();
    void on_acceptButton_clicked();
    void on_rejectButton_clicked();
    void retranslateUi();

protected:
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    void fade(qreal from, qreal to, QEasingCurve::Type curve);

    QFrame* m_contentFrame = nullptr;
    Label* m_titleLabel = nullptr;
    QFrame* m_messageFrame = nullptr;
    Label* m_textLabel = nullptr;
    QWidget* m_buttonWidget = nullptr;
    PushButton* m_acceptButton = nullptr;
    PushButton* m_rejectButton = nullptr;
    Label* m_sideLabel = nullptr;

    QTimer* m_timer = nullptr;
    int m_messageId = 0;
    QPropertyAnimation* m_fadeAnimation = nullptr;
    bool m_hiding = false;
    // The window that was active when the pop-up came, given the activation back where the
    // window system hands it to the pop-up anyway.
    QPointer<QWidget> m_handBackTo;
};

/*
 * Builds and runs one pop-up for one message. The constructor creates the child widgets, fills
 * them from the message and starts the timer, so the timeout counts from construction and not from
 * show(). Showing fades the window in. hideNotification() fades it out, and the end of that fade
 * leads to closeNotification(), which hides the window and reports the message id. Both fades
 * share one animation object, and a flag lets the way out start a single time.
 */
#include "ui/kit/notificationwidget.h"

#include "core/globalconfiguration.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QPixmapCache>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {
// Types without a case of their own get the Info icon, so a new message type still shows an image.
QString iconPath(int type)
{
    switch (type) {
    case Message::Warning:
        return QStringLiteral("://icons/Warning-26.png");
    case Message::Error:
        return QStringLiteral("://icons/Error-26.png");
    case Message::Debug:
        return QStringLiteral("://icons/Debug-26.png");
    default:
        return QStringLiteral("://icons/Info-26.png");
    }
}

// Looks the scaled icon up in the application-wide pixmap cache under its resource path and loads
// it on a miss. The cached copy is already scaled to fit 16 x 16, so later pop-ups of the same
// type skip both loading and scaling.
QPixmap typeIcon(int type)
{
    const QString path = iconPath(type);
    QPixmap pixmap;
    if (!QPixmapCache::find(path, &pixmap)) {
        pixmap = QPixmap(path);
        // An image that failed to load stays null; scaling it would merely draw a warning from Qt.
        if (!pixmap.isNull())
            pixmap = pixmap.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPixmapCache::insert(path, pixmap);
    }
    return pixmap;
}
} // namespace

NotificationWidget::NotificationWidget(QWidget* parent, const Message& message, int timeout)
    : QWidget(parent)
    , m_timer(new QTimer(this))
    , m_messageId(message.id())
{
    // Must run first: the lines below use the labels and the button row it creates.
    setupUi();

    // The type decides the colours, so it is known before the sheet is applied.
    setProperty("Type", message.type());
    // If the sheet cannot be opened, the pop-up still works and keeps the style it inherits.
    QFile sheet(QStringLiteral(":/NotificationStylesheet.qss"));
    if (sheet.open(QIODevice::ReadOnly | QIODevice::Text))
        setStyleSheet(QString::fromUtf8(sheet.readAll()));
    setAttribute(Qt::WA_TranslucentBackground);
    // A pop-up never takes the activation from the window the operator works in: a wizard
    // enables its buttons only while it is the active window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt::Tool makes this a window of its own although it has a parent. Without a window type it
    // would be embedded in the parent, and the fade would do nothing, because opacity applies to
    // top-level windows.
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);

    // Titles and texts come from devices, log entries and the remote peer; they are shown as
    // they are, never interpreted as markup.
    m_titleLabel->setText(message.title());
    m_textLabel->setText(message.text());
    // A message with a title alone takes no room for an empty text line.
    m_textLabel->setVisible(!message.text().isEmpty());
    m_sideLabel->setPixmap(typeIcon(message.type()));
    m_buttonWidget->hide();

    connect(m_timer, &QTimer::timeout, this, &NotificationWidget::hideNotification);
    m_timer->setSingleShot(true);
    m_timer->start(timeout);

    // A language change renews the button texts; title and text stay as the message delivered
    // them.
    connect(GlobalConfiguration::instance(), &GlobalConfiguration::languageChanged, this,
            &NotificationWidget::retranslateUi);
}

// Builds the widget tree by hand: a frame holding a column of title, text and buttons, with the
// icon label to its right. The object names matter, since style sheet selectors and the connection
// by name at the end go by them.
void NotificationWidget::setupUi()
{
    setObjectName(QStringLiteral("NotificationWidget"));
    resize(356, 125);
    setMinimumSize(300, 0);

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(2, 2, 2, 2);

    m_contentFrame = new QFrame(this);
    m_contentFrame->setObjectName(QStringLiteral("contentFrame"));
    verticalLayout->addWidget(m_contentFrame);
    auto* horizontalLayout = new QHBoxLayout(m_contentFrame);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    auto* widget = new QWidget(m_contentFrame);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    horizontalLayout->addWidget(widget);
    auto* verticalLayout2 = new QVBoxLayout(widget);
    verticalLayout2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout2->setSpacing(0);
    verticalLayout2->setContentsMargins(0, 0, 0, 0);

    m_titleLabel = new Label(widget);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setMinimumHeight(30);
    QFont titleFont = m_titleLabel->font();
    titleFont.setPointSize(10);
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setWordWrap(true);
    m_titleLabel->setTextFormat(Qt::PlainText);
    // A placeholder; the constructor puts the message's title in its place.
    m_titleLabel->setText(QCoreApplication::translate("NotificationWidget", "TextLabel"));
    verticalLayout2->addWidget(m_titleLabel);

    m_messageFrame = new QFrame(widget);
    m_messageFrame->setObjectName(QStringLiteral("messageFrame"));
    verticalLayout2->addWidget(m_messageFrame);
    auto* verticalLayout3 = new QVBoxLayout(m_messageFrame);
    verticalLayout3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout3->setSpacing(0);
    verticalLayout3->setContentsMargins(0, 0, 0, 0);
    m_textLabel = new Label(m_messageFrame);
    m_textLabel->setObjectName(QStringLiteral("textLabel"));
    m_textLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setWordWrap(true);
    verticalLayout3->addWidget(m_textLabel);

    m_buttonWidget = new QWidget(widget);
    m_buttonWidget->setObjectName(QStringLiteral("buttonWidget"));
    verticalLayout2->addWidget(m_buttonWidget);
    auto* horizontalLayout2 = new QHBoxLayout(m_buttonWidget);
    horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_acceptButton = new PushButton(m_buttonWidget);
    m_acceptButton->setObjectName(QStringLiteral("acceptButton"));
    m_acceptButton->setFocusPolicy(Qt::TabFocus);
    horizontalLayout2->addWidget(m_acceptButton);
    m_rejectButton = new PushButton(m_buttonWidget);
    m_rejectButton->setObjectName(QStringLiteral("rejectButton"));
    horizontalLayout2->addWidget(m_rejectButton);

    m_sideLabel = new Label(m_contentFrame);
    m_sideLabel->setObjectName(QStringLiteral("sideLabel"));
    m_sideLabel->setMinimumWidth(20);
    m_sideLabel->setAlignment(Qt::AlignCenter);
    horizontalLayout->addWidget(m_sideLabel);

    // Needs both buttons, so it comes after they are created.
    retranslateUi();
    // Connects slots by their names: on_acceptButton_clicked is tied to the clicked signal of the
    // child named "acceptButton". The children must therefore exist and be named by now, and
    // renaming a button or its slot breaks the link without a compile error.
    QMetaObject::connectSlotsByName(this);
}

void NotificationWidget::retranslateUi()
{
    m_acceptButton->setText(QCoreApplication::translate("NotificationWidget", "OK"));
    m_rejectButton->setText(QCoreApplication::translate("NotificationWidget", "Cancel"));
}

// Runs a half-second opacity change. The animation is created on first use, owned by the widget
// and reused, so a new fade replaces one still running instead of competing with it.
void NotificationWidget::fade(qreal from, qreal to, QEasingCurve::Type curve)
{
    if (m_fadeAnimation)
        m_fadeAnimation->stop();
    else
        m_fadeAnimation = new QPropertyAnimation(this, "windowOpacity", this);
    m_fadeAnimation->setDuration(500);
    m_fadeAnimation->setStartValue(from);
    m_fadeAnimation->setEndValue(to);
    m_fadeAnimation->setEasingCurve(curve);
    m_fadeAnimation->start();
}

// Hides QWidget::show(), which is not virtual: a call through a QWidget pointer would skip both
// the fade and the remembered window.
void NotificationWidget::show()
{
    QWidget* active = QApplication::activeWindow();
    // If another pop-up is active, its remembered window is taken over. With pop-up A active and
    // remembering the main window, B remembers the main window too and not A, which will soon be
    // gone.
    if (auto* other = qobject_cast<NotificationWidget*>(active))
        active = other->m_handBackTo;
    // When this pop-up is itself active, the window remembered earlier is kept.
    if (active != this)
        m_handBackTo = active;
    // Started before the window is shown, so that opacity is already 0 when it appears and it does
    // not flash up at full strength.
    fade(0.0, 1.0, QEasingCurve::InQuart);
    QWidget::show();
}

void NotificationWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The event comes for gaining and for losing the activation; isActiveWindow() picks the gain.
    // The remembered pointer turns null when its window is deleted, and a hidden window is not
    // activated.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_handBackTo &&
        m_handBackTo->isVisible())
        m_handBackTo->activateWindow();
}

void NotificationWidget::hideNotification()
{
    // The timer and a button may both ask; the pop-up leaves once.
    if (m_hiding)
        return;
    m_hiding = true;
    m_timer->stop();
    fade(1.0, 0.0, QEasingCurve::OutQuart);
    // Connected here and not when the animation is created, because the fade-in uses the same
    // object and its end would otherwise close the pop-up. fade() has just run, so the pointer is
    // set.
    connect(m_fadeAnimation, &QPropertyAnimation::finished, this,
            &NotificationWidget::closeNotification);
}

// Hides the window without deleting it; the id in the signal tells the receiver which message is
// done.
void NotificationWidget::closeNotification()
{
    hide();
    emit finished(m_messageId, 0);
}

void NotificationWidget::on_acceptButton_clicked()
{
    hideNotification();
}

void NotificationWidget::on_rejectButton_clicked()
{
    hideNotification();
}

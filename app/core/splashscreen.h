/*
 * Status text goes through showStatusMessage() and is painted by drawContents(), bypassing the
 * message handling of QSplashScreen.
 */
#pragma once

#include <QColor>
#include <QRect>
#include <QSplashScreen>

// Splash screen that draws the start-up status into a fixed rectangle of its image.
class SplashScreen : public QSplashScreen
{
    Q_OBJECT
public:
    explicit SplashScreen(const QPixmap& pixmap = QPixmap());

    void setMessageRect(const QRect& rect, Qt::Alignment alignment = Qt::AlignLeft);
    // Hides QSplashScreen::message(), which knows only the texts passed to showMessage().
    QString message() const { return m_message; }

signals:
    void closed();

public slots:
    void showStatusMessage(const QString& message, const QColor& color);
    void showStatusMessage(const QString& message);

protected:
    void closeEvent(QCloseEvent* event) override;
    void drawContents(QPainter* painter) override;

private:
    QString m_message;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QColor m_color;
    // Null until setMessageRect() is called, so set it before the first status message.
    QRect m_rect;
};

/*
 * Keeps the latest status text and colour and draws them over the splash image. The setters
 * repaint at once instead of waiting for the event loop, so progress shows while start-up work
 * blocks it.
 */
#include "core/splashscreen.h"

#include <QPainter>

SplashScreen::SplashScreen(const QPixmap& pixmap)
    : QSplashScreen(pixmap)
{}

void SplashScreen::setMessageRect(const QRect& rect, Qt::Alignment alignment)
{
    m_rect = rect;
    m_alignment = alignment;
    repaint();
}

void SplashScreen::showStatusMessage(const QString& message, const QColor& color)
{
    m_message = message;
    m_color = color;
    repaint();
}

void SplashScreen::showStatusMessage(const QString& message)
{
    showStatusMessage(message, Qt::black);
}

void SplashScreen::closeEvent(QCloseEvent* event)
{
    // Emitted before the base class handles the event, so directly connected receivers run while
    // the window still exists.
    emit closed();
    QSplashScreen::closeEvent(event);
}

void SplashScreen::drawContents(QPainter* painter)
{
    painter->setPen(m_color);
    painter->drawText(m_rect, static_cast<int>(m_alignment), m_message);
}

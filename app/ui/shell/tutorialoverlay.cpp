#include "ui/shell/tutorialoverlay.h"

#include "ui/kit/tutorialcontent.h"

#include <QGraphicsOpacityEffect>
#include <QPalette>
#include <QResizeEvent>

TutorialOverlay::TutorialOverlay(const QSize& size, StartMenu* menu, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TutorialOverlay"));
    // Created first, so the content lies above it.
    m_backdrop = new QWidget(this);
    m_backdrop->setObjectName(QStringLiteral("tutorialBackdrop"));
    m_content = new TutorialContent(size, menu, this);

    resize(size);
    m_backdrop->resize(size);

    // Its own sheet, since the program's sheet gives every widget the window's light colour.
    m_backdrop->setStyleSheet(QStringLiteral("background-color: black;"));
    m_backdrop->setAutoFillBackground(true);
    m_backdrop->setBackgroundRole(QPalette::Window);
    QPalette palette = m_backdrop->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(0, 0, 0, 255)));
    m_backdrop->setPalette(palette);
    auto* effect = new QGraphicsOpacityEffect(m_backdrop);
    effect->setOpacity(0.7);
    m_backdrop->setGraphicsEffect(effect);

    connect(m_content, &TutorialContent::closeTutorial, this, &TutorialOverlay::closeTutorial);
}

void TutorialOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_backdrop->resize(event->size());
    m_content->resize(event->size());
}

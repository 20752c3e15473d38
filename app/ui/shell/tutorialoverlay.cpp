#include "ui/shell/tutorialoverlay.h"

#include "ui/kit/tutorialcontent.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

namespace {

// Black at 70 % opacity, painted as a translucent fill. An opacity effect on the layer gives the
// same picture on a full repaint, but a partial repaint of the content above it (a step text,
// the button) draws the effect's layer over what was painted there, so the texts came out dark
// grey on black.
class Backdrop : public QWidget
{
public:
    explicit Backdrop(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("tutorialBackdrop"));
    }

    static QColor color() { return QColor(0, 0, 0, qRound(0.7 * 255)); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), color());
    }
};

} // namespace

TutorialOverlay::TutorialOverlay(const QSize& size, StartMenu* menu, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TutorialOverlay"));
    // Created first, so the content lies above it.
    m_backdrop = new Backdrop(this);
    m_content = new TutorialContent(size, menu, this);

    resize(size);
    m_backdrop->resize(size);

    connect(m_content, &TutorialContent::closeTutorial, this, &TutorialOverlay::closeTutorial);
}

QColor TutorialOverlay::backdropColor()
{
    return Backdrop::color();
}

void TutorialOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_backdrop->resize(event->size());
    m_content->resize(event->size());
}

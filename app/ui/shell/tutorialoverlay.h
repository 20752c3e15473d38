#pragma once

#include <QColor>
#include <QSize>
#include <QWidget>

class StartMenu;
class TutorialContent;

// Lays the first-start tutorial over the whole start screen: a black backdrop at 70 % opacity,
// through which the screen stays faintly visible, and the tutorial's content above it.
class TutorialOverlay : public QWidget
{
    Q_OBJECT
public:
    TutorialOverlay(const QSize& size, StartMenu* menu, QWidget* parent = nullptr);

    QWidget* backdrop() const { return m_backdrop; }
    // The backdrop's colour: black at 70 % opacity.
    static QColor backdropColor();
    TutorialContent* content() const { return m_content; }

signals:
    void closeTutorial();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_backdrop = nullptr;
    TutorialContent* m_content = nullptr;
};

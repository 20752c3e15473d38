/*
 * Declares a busy indicator that owns at most one timer; its delay and its look when stopped are
 * Qt properties, so a style sheet can set them too.
 */
#pragma once

#include <QWidget>

// The small spinning busy indicator: twelve capsules in the palette's window-text colour.
class QProgressIndicator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int delay READ animationDelay WRITE setAnimationDelay)
    Q_PROPERTY(bool displayedWhenStopped READ isDisplayedWhenStopped WRITE setDisplayedWhenStopped)

public:
    explicit QProgressIndicator(QWidget* parent = nullptr);

    int animationDelay() const { return m_delay; }
    bool isAnimated() const { return m_timerId != -1; }
    bool isDisplayedWhenStopped() const { return m_displayedWhenStopped; }

    QSize sizeHint() const override;
    int heightForWidth(int w) const override;

signals:
    void animationStarted();
    void animationStoped();

public slots:
    void startAnimation();
    void stopAnimation();
    void setAnimationDelay(int delay);
    void setDisplayedWhenStopped(bool state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // Rotation of the leading capsule in degrees, a multiple of 30 below 360.
    int m_angle = 0;
    // -1 means no timer is running; isAnimated() relies on it.
    int m_timerId = -1;
    // Milliseconds between two steps.
    int m_delay = 40;
    bool m_displayedWhenStopped = false;
};

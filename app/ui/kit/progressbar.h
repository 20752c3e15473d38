#pragma once

#include <QColor>
#include <QProgressBar>
#include <QTimer>

// The kit's progress indicator: the standard look, a flat bar or a ring in a colour from the
// style sheet. Bar and ring animate a busy segment while the range is empty.
class ProgressBar : public QProgressBar
{
    Q_OBJECT
    Q_PROPERTY(QColor chunkColor READ chunkColor WRITE setChunkColor NOTIFY chunkColorChanged)

public:
    enum PaintStyle
    {
        Standard = 0,
        Bar = 1,
        Circle = 2,
    };

    explicit ProgressBar(QWidget* parent = nullptr);

    int paintStyle() const { return m_paintStyle; }
    void setPaintStyle(int style);

    QColor chunkColor() const { return m_chunkColor; }
    void setChunkColor(const QColor& color);

    // Only these two report range changes; the base's own setters start or stop no animation.
    void setMaximum(int maximum);
    void setMinimum(int minimum);

    bool isBusy() const { return m_animationTimer.isActive(); }
    int animationStart() const { return m_animationStart; }
    int animationEnd() const { return m_animationEnd; }
    bool animationPhase() const { return m_animationPhase; }
    // The filled share of the range, 0 for an empty range.
    double fraction() const;

    static constexpr int AnimationInterval = 10;

signals:
    void chunkColorChanged();
    void rangeChanged(int minimum, int maximum);

public slots:
    void onRangeChanged(int minimum, int maximum);
    void onAnimation();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintBar();
    void paintCircle();

    int m_paintStyle = Standard;
    QColor m_chunkColor;
    QTimer m_animationTimer;
    int m_animationStart = 0;
    int m_animationEnd = 0;
    bool m_animationPhase = false;
};

#pragma once

#include <QColor>
#include <QPointer>
#include <QSlider>
#include <QStyle>
#include <QWidget>

class QStyleOptionSlider;

// A slider with two handles selecting a sub-range of an integer range. Each handle's value,
// steps and clamping live in an invisible QSlider that serves as its model, so the style's own
// slider metrics place the handles and decide where a click hits.
class SpanSlider : public QWidget
{
    Q_OBJECT

public:
    explicit SpanSlider(QWidget* parent = nullptr);
    SpanSlider(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~SpanSlider() override;

    int lowerValue() const;
    int upperValue() const;
    int minimum() const;
    int maximum() const;

    void setLowerValue(int value);
    void setUpperValue(int value);
    void setMinimum(int value);
    void setMaximum(int value);
    void setRange(int minimum, int maximum);
    void setOrientation(Qt::Orientation orientation);
    void setPageStep(int step);
    void setSingleStep(int step);
    void setTickInterval(int interval);
    void setTickPosition(QSlider::TickPosition position);
    void setTracking(bool tracking);

    int pageStep() const;
    int singleStep() const;
    int tickInterval() const;
    bool hasTracking() const;

    void setLeftColor(const QColor& color);
    void setSpanColor(const QColor& color);
    void setRightColor(const QColor& color);

    // The handle that takes the keyboard steps: -1 none, 0 lower, 1 upper.
    int keyboardHandle() const;
    // The bar between the handle centres, in widget coordinates.
    QRect spanRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void lowerPositionChanged(int position);
    void upperPositionChanged(int position);
    void spanChanged(int lower, int upper);
    void beginEdit();
    void finishEdit();
    void sizeChanged();

public slots:
    void onLowerValueChanged(int value);
    void onUpperValueChanged(int value);
    void onLowerPositionChanged(int value);
    void onUpperPositionChanged(int value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void init(Qt::Orientation orientation);
    QStyleOptionSlider baseOption() const;
    QStyleOptionSlider handleOption(bool upper) const;
    QStyleOptionSlider backgroundOption() const;

    QSlider* m_lowerModel = nullptr;
    QSlider* m_upperModel = nullptr;
    QPointer<QSlider> m_activeModel;
    int m_lowerState = 0;
    int m_upperState = 0;
    QColor m_leftColor;
    QColor m_spanColor;
    QColor m_rightColor;
};

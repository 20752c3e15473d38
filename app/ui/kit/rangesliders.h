#pragma once

#include <QColor>
#include <QWidget>

class Label;
class SpanSlider;

// PD-level filter: a span slider with one position per 10 pC (at most 2000) and the two end
// levels as labels, either at the ends or following the handles.
class PdRangeSlider : public QWidget
{
    Q_OBJECT

public:
    explicit PdRangeSlider(QWidget* parent = nullptr);
    ~PdRangeSlider() override;

    void setMaxPdLevel(double level);
    void setPdLevelRange(double lower, double upper);
    double lowerPdLevel() const;
    double upperPdLevel() const;
    double maxPdLevel() const { return m_maxPdLevel; }
    void setLabelsFollowHandles(bool follow);
    bool labelsFollowHandles() const { return m_labelsFollowHandles; }
    void setColors(const QColor& left, const QColor& span, const QColor& right);

    SpanSlider* slider() const { return m_slider; }
    Label* minLabel() const { return m_minLabel; }
    Label* maxLabel() const { return m_maxLabel; }

    static int pdLevelToPosition(double level);
    static constexpr int MaxPositions = 2000;

signals:
    void pdLevelRangeChanged(double minimum, double maximum);
    void beginEdit();
    void finishEdit();

public slots:
    void onLowerPdPositionChanged(int);
    void onUpperPdPositionChanged(int);
    void onSliderRangeChanged(int minPos, int maxPos);
    void updateLabelPositions();

protected:
    bool event(QEvent* event) override;

private:
    // The level of one position; 0 while the slider has no positions.
    double positionLevel() const;
    QString formatPdLevel(double level) const;

    SpanSlider* m_slider = nullptr;
    Label* m_minLabel = nullptr;
    Label* m_maxLabel = nullptr;
    double m_maxPdLevel = 1.0;
    bool m_labelsFollowHandles = true;
};

// Test-voltage filter in multiples of the cable's U0, one position per tenth of U0.
class U0RangeSlider : public QWidget
{
    Q_OBJECT

public:
    explicit U0RangeSlider(QWidget* parent = nullptr);
    ~U0RangeSlider() override;

    void setU0(double volts);
    void setMaxVoltage(double volts);
    double maxU0() const { return m_maxU0; }

    SpanSlider* slider() const { return m_slider; }
    Label* minLabel() const { return m_minLabel; }
    Label* maxLabel() const { return m_maxLabel; }

signals:
    void voltageRangeChanged(double minimum, double maximum);
    void beginEdit();
    void finishEdit();

public slots:
    void onLowerVoltagePositionChanged(int);
    void onUpperVoltagePositionChanged(int);
    void onSliderRangeChanged(int minPos, int maxPos);

private:
    QString formatU0(double x) const;

    SpanSlider* m_slider = nullptr;
    Label* m_minLabel = nullptr;
    Label* m_maxLabel = nullptr;
    double m_u0Value = 1.0;
    double m_maxU0 = 1.0;
};

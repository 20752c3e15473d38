#pragma once

#include <QColor>
#include <QString>
#include <qwt_scale_draw.h>

#include <memory>

// The scale draw of every plot axis: tick labels with the SI prefix chosen for the visible range
// and the axis unit appended (10kV, 250mV), or, on time scales, clock times and seconds (1:30h,
// 12:05min, 250ms).
class QwtSiScaleDraw : public QwtScaleDraw
{
public:
    QwtSiScaleDraw();
    ~QwtSiScaleDraw() override;

    QwtText label(double value) const override;

    static constexpr double NoTimeOrigin = 1e-18;
    // The offset that makes a time scale count from its first point. A first point at 0 s would
    // read as "no origin", so it becomes the smallest power of two above NoTimeOrigin instead:
    // that shifts no label of 0 s or of a tick from 1/16 s on. A series that starts before 0 s
    // keeps its own first point and so shows no labels.
    static double timeOrigin(double firstTime);

    // A unit equal to the current one changes nothing, not even the prefix range.
    void setBaseUnit(const QString& unit, int prefixRangeBegin, int prefixRangeEnd);
    QString baseUnit() const;
    // Values beyond 0.95 x the largest double stand for "no offset". On a time scale an offset
    // at or below NoTimeOrigin means the axis has no time origin yet: its labels stay unseen.
    void setOffset(double offset);
    double offset() const;
    void setTimeScale(bool on);
    bool isTimeScale() const;
    void setNegativeLabelsVisible(bool visible);
    void setLabelColor(const QColor& color);
    QColor labelColor() const;

    double factor() const;
    // Prefix symbol and base unit.
    QString unit() const;
    QString formatValue(double value, int precision) const;

    // Chooses the prefix for the current scale division; true when it changed the labels.
    bool updatePrefix();
    // Drops the cached label texts so that they are built again at the next paint.
    void invalidateLabels();

    // The prefix chosen last and the range it was chosen for. The scale widget lays out from the
    // labels of the prefix it finds then (the room of its title among them), so a widget that
    // should draw as a new one does takes the new one's prefix over.
    struct PrefixState
    {
        double lastRange = 0.0;
        double factor = 1.0;
        QString unit;
    };
    PrefixState prefixState() const;
    void setPrefixState(const PrefixState& state);

private:
    QString timeLabel(double v, QColor& color) const;

    struct PrivateData;
    std::unique_ptr<PrivateData> d;
};

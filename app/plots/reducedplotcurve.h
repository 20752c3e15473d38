#pragma once

#include <QVector>
#include <qwt_plot_curve.h>
#include <qwt_series_data.h>

#include <vector>

// Samples taken at a fixed rate: x = start + i * step, y = the i-th value. Holds the values
// shared, so a chunk's samples are drawn without a copy of their points.
class UniformSeriesData : public QwtSeriesData<QPointF>
{
public:
    UniformSeriesData(const QVector<float>& values, double start, double step);

    size_t size() const override { return size_t(m_values.size()); }
    QPointF sample(size_t i) const override
    {
        return QPointF(m_start + double(i) * m_step, double(m_values.at(int(i))));
    }
    QRectF boundingRect() const override { return d_boundingRect; }

    const QVector<float>& values() const { return m_values; }
    double start() const { return m_start; }
    double step() const { return m_step; }

private:
    QVector<float> m_values;
    double m_start;
    double m_step;
};

// Per pixel column the first, smallest, largest and last value of the samples that fall in it.
struct CurveColumn
{
    // The column's place on the x axis: its middle, or the sample's own x for the samples just
    // outside the range shown, which join the curve to the canvas edge.
    double x;
    float first;
    float minimum;
    float maximum;
    float last;
};

namespace CurveReduction {
// Smallest and largest of n floats in one pass; n must be positive.
void minMax(const float* values, int n, float* minimum, float* maximum);
// The columns of samples [from, to) of a uniform series for the x range [x1, x2] shown on
// `columns` pixel columns; columns without samples are left out.
std::vector<CurveColumn> reduceUniform(const float* values, int from, int to, double start,
                                       double step, double x1, double x2, int columns);
} // namespace CurveReduction

// A curve that draws large series reduced to the pixels shown: per pixel column a vertical
// line over the range of the samples in it, joined from column to column, so a million samples
// cost a few thousand line points and a single-sample pulse still reaches its full height.
// The reduction runs from the full data for every new x range or canvas width and is kept
// until one of them or the data change; the same samples given again (the very shared vector,
// at the same start and step) keep it. Series whose x values are not ascending, and series
// with fewer samples than twice the pixel columns, are drawn as plain curves.
class ReducedPlotCurve : public QwtPlotCurve
{
public:
    explicit ReducedPlotCurve(const QString& title = QString());

    // Called after samples are set: the kept reduction is dropped unless they are the samples it
    // was made from.
    void dataChanged();
    // How many times the samples were reduced; for tests and benchmarks.
    int reductionCount() const { return m_reductions; }

protected:
    void drawCurve(QPainter* painter, int style, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                   const QRectF& canvasRect, int from, int to) const override;

private:
    // The samples a reduction was made from. It holds them shared: while it does, no other holder
    // can change them in place or free them, so the same buffer means the same samples.
    struct Source
    {
        QVector<float> values;
        QVector<QPointF> points;
        double start = 0.0;
        double step = 0.0;
    };
    bool reduce(const QwtScaleMap& xMap, int from, int to) const;
    bool isSource(const QwtSeriesData<QPointF>* series) const;
    void setSource(const QwtSeriesData<QPointF>* series) const;

    mutable std::vector<CurveColumn> m_columns;
    mutable double m_reducedX1 = 0.0;
    mutable double m_reducedX2 = 0.0;
    mutable int m_reducedWidth = -1;
    mutable int m_reducedFrom = -1;
    mutable int m_reducedTo = -1;
    mutable int m_reductions = 0;
    mutable Source m_source;
    mutable int m_ascending = -1; // unknown, 0 no, 1 yes
};

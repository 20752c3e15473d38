/*
 * Draws curves with many samples per pixel from a few values per pixel column: the first, lowest,
 * highest and last sample. drawCurve asks reduce for the columns and leaves the drawing to
 * QwtPlotCurve when reduction does not apply. The columns are kept between draws and built again
 * only when the samples, the visible x range, the pixel width or the sample range differ. This
 * cache is written from const drawing methods, so one curve must not be drawn from two threads at
 * once.
 */
#include "plots/reducedplotcurve.h"

#include <QPainter>
#include <qwt_painter.h>
#include <qwt_scale_map.h>

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

UniformSeriesData::UniformSeriesData(const QVector<float>& values, double start, double step)
    : m_values(values)
    , m_start(start)
    , m_step(step)
{
    if (m_values.isEmpty()) {
        // Negative width and height mark the rectangle as invalid, Qwt's sign for no data.
        d_boundingRect = QRectF(0.0, 0.0, -1.0, -1.0);
        return;
    }
    float minimum = 0.0f;
    float maximum = 0.0f;
    CurveReduction::minMax(m_values.constData(), m_values.size(), &minimum, &maximum);
    const double end = m_start + double(m_values.size() - 1) * m_step;
    // A negative step puts the end left of the start: five values from 10 with step -2 span 2 to
    // 10.
    d_boundingRect = QRectF(std::min(m_start, end), double(minimum), std::fabs(end - m_start),
                            double(maximum) - double(minimum));
}

namespace CurveReduction {

// Needs at least one value, since the first seeds both results.
void minMax(const float* values, int n, float* minimum, float* maximum)
{
    int i = 0;
    float low = values[0];
    float high = values[0];
#ifdef __SSE2__
    if (n >= 16) {
        // Four accumulators apart, so the comparisons of one block do not wait for each other.
        __m128 low0 = _mm_loadu_ps(values);
        __m128 low1 = low0, low2 = low0, low3 = low0;
        __m128 high0 = low0, high1 = low0, high2 = low0, high3 = low0;
        // Whole blocks of 16 only; with n = 35 two blocks cover 32 values and the plain loop below
        // takes the last three. Without SSE2 that loop does all the work.
        for (; i + 16 <= n; i += 16) {
            const __m128 a = _mm_loadu_ps(values + i);
            const __m128 b = _mm_loadu_ps(values + i + 4);
            const __m128 c = _mm_loadu_ps(values + i + 8);
            const __m128 d = _mm_loadu_ps(values + i + 12);
            low0 = _mm_min_ps(low0, a);
            low1 = _mm_min_ps(low1, b);
            low2 = _mm_min_ps(low2, c);
            low3 = _mm_min_ps(low3, d);
            high0 = _mm_max_ps(high0, a);
            high1 = _mm_max_ps(high1, b);
            high2 = _mm_max_ps(high2, c);
            high3 = _mm_max_ps(high3, d);
        }
        // _mm_store_ps needs 16-byte aligned memory.
        alignas(16) float lows[4];
        alignas(16) float highs[4];
        _mm_store_ps(lows, _mm_min_ps(_mm_min_ps(low0, low1), _mm_min_ps(low2, low3)));
        _mm_store_ps(highs, _mm_max_ps(_mm_max_ps(high0, high1), _mm_max_ps(high2, high3)));
        for (int k = 0; k < 4; ++k) {
            low = std::min(low, lows[k]);
            high = std::max(high, highs[k]);
        }
    }
#endif
    for (; i < n; ++i) {
        low = std::min(low, values[i]);
        high = std::max(high, values[i]);
    }
    *minimum = low;
    *maximum = high;
}

// Works on the half-open range [from, to). With start 0, step 1, x1 = 2, x2 = 10 and two columns,
// sample 1 leads in, samples 2 to 5 form the column at x = 4, 6 to 10 the one at x = 8, and sample
// 11 leads out.
std::vector<CurveColumn> reduceUniform(const float* values, int from, int to, double start,
                                       double step, double x1, double x2, int columns)
{
    std::vector<CurveColumn> result;
    // The negated comparisons also turn away NaN.
    if (to <= from || columns <= 0 || !(step > 0.0) || !(x2 > x1))
        return result;
    const double width = (x2 - x1) / columns;
    // First sample index at or after x, within [from, to].
    auto indexAt = [&](double x) {
        const double position = std::ceil((x - start) / step);
        // Clamped while still a double, because an x far outside the data could exceed the range
        // of int.
        return int(std::min<double>(std::max<double>(position, from), to));
    };
    const int first = indexAt(x1);
    // The last sample before the visible range is kept so that the line enters from the edge
    // instead of starting at the first visible sample.
    if (first > from) {
        const float v = values[first - 1];
        result.push_back({start + (first - 1) * step, v, v, v, v});
    }
    result.reserve(size_t(columns) + 2);
    int begin = first;
    for (int c = 0; c < columns; ++c) {
        // indexAt gives an exclusive end, so the last column looks just past x2 to take in a
        // sample lying exactly on it: for x2 = 10 and step 1 the end becomes 11.
        const int end = c + 1 == columns ? indexAt(std::nextafter(x2, HUGE_VAL))
                                         : indexAt(x1 + (c + 1) * width);
        // A column without samples adds nothing, and the line runs straight across it.
        if (end > begin) {
            CurveColumn column{x1 + (c + 0.5) * width, values[begin], 0.0f, 0.0f, values[end - 1]};
            minMax(values + begin, end - begin, &column.minimum, &column.maximum);
            result.push_back(column);
        }
        begin = std::max(begin, end);
    }
    // Likewise one sample beyond the range lets the line leave at the right edge.
    if (begin < to) {
        const float v = values[begin];
        result.push_back({start + begin * step, v, v, v, v});
    }
    return result;
}

} // namespace CurveReduction

namespace {

// The same for points with ascending x.
std::vector<CurveColumn> reducePoints(const QVector<QPointF>& points, int from, int to, double x1,
                                      double x2, int columns)
{
    std::vector<CurveColumn> result;
    if (to <= from || columns <= 0 || !(x2 > x1))
        return result;
    const QPointF* data = points.constData();
    auto indexAt = [&](double x) {
        return int(std::lower_bound(data + from, data + to, x,
                                    [](const QPointF& p, double v) { return p.x() < v; }) -
                   data);
    };
    // Used for the last column, so that several points sharing x2 all fall into it.
    auto indexAfter = [&](double x) {
        return int(std::upper_bound(data + from, data + to, x,
                                    [](double v, const QPointF& p) { return v < p.x(); }) -
                   data);
    };
    const double width = (x2 - x1) / columns;
    const int first = indexAt(x1);
    if (first > from) {
        const QPointF& p = data[first - 1];
        const float v = float(p.y());
        result.push_back({p.x(), v, v, v, v});
    }
    result.reserve(size_t(columns) + 2);
    int begin = first;
    for (int c = 0; c < columns; ++c) {
        const int end = c + 1 == columns ? indexAfter(x2) : indexAt(x1 + (c + 1) * width);
        if (end > begin) {
            // Compared as doubles and narrowed to float only when stored.
            double low = data[begin].y();
            double high = low;
            for (int i = begin + 1; i < end; ++i) {
                low = std::min(low, data[i].y());
                high = std::max(high, data[i].y());
            }
            result.push_back({x1 + (c + 0.5) * width, float(data[begin].y()), float(low),
                              float(high), float(data[end - 1].y())});
        }
        begin = std::max(begin, end);
    }
    if (begin < to) {
        const QPointF& p = data[begin];
        const float v = float(p.y());
        result.push_back({p.x(), v, v, v, v});
    }
    return result;
}

} // namespace

ReducedPlotCurve::ReducedPlotCurve(const QString& title)
    : QwtPlotCurve(title)
{}

void ReducedPlotCurve::dataChanged()
{
    // A new series object over the same shared samples keeps the columns already computed.
    if (isSource(data()))
        return;
    m_source = Source();
    m_reducedWidth = -1;
    m_ascending = -1;
    m_columns.clear();
}

// Compares buffer addresses instead of samples, which costs the same for any length. This works
// because m_source holds an implicitly shared copy: the buffer stays alive, so its address cannot
// be reused, and writing through another copy detaches to a new one. Empty series and other series
// types never match.
bool ReducedPlotCurve::isSource(const QwtSeriesData<QPointF>* series) const
{
    if (const auto* uniform = dynamic_cast<const UniformSeriesData*>(series)) {
        const QVector<float>& values = uniform->values();
        return !values.isEmpty() && values.constData() == m_source.values.constData() &&
               values.size() == m_source.values.size() && uniform->start() == m_source.start &&
               uniform->step() == m_source.step;
    }
    if (const auto* array = dynamic_cast<const QwtArraySeriesData<QPointF>*>(series)) {
        const QVector<QPointF>& points = array->samples();
        return !points.isEmpty() && points.constData() == m_source.points.constData() &&
               points.size() == m_source.points.size();
    }
    return false;
}

void ReducedPlotCurve::setSource(const QwtSeriesData<QPointF>* series) const
{
    // Cleared first so that samples of the other kind do not linger when the series type changes.
    m_source = Source();
    if (const auto* uniform = dynamic_cast<const UniformSeriesData*>(series)) {
        m_source.values = uniform->values();
        m_source.start = uniform->start();
        m_source.step = uniform->step();
    } else if (const auto* array = dynamic_cast<const QwtArraySeriesData<QPointF>*>(series)) {
        m_source.points = array->samples();
    }
}

bool ReducedPlotCurve::reduce(const QwtScaleMap& xMap, int from, int to) const
{
    // On a transformed scale, such as a logarithmic one, columns of equal x width would not be
    // equally wide in pixels.
    if (xMap.transformation())
        return false;
    // An inverted axis has s1 above s2, while the reduction needs x1 below x2.
    const double x1 = std::min(xMap.s1(), xMap.s2());
    const double x2 = std::max(xMap.s1(), xMap.s2());
    // One more than the pixel width: 800 pixels give 801 columns, each slightly narrower than a
    // pixel.
    const int columns = int(std::ceil(std::fabs(xMap.p2() - xMap.p1()))) + 1;
    const QwtSeriesData<QPointF>* series = data();
    const bool sameSource = isSource(series);
    // A reset width of -1 never equals a column count, so emptied columns are not taken for a hit.
    if (sameSource && x1 == m_reducedX1 && x2 == m_reducedX2 && columns == m_reducedWidth &&
        from == m_reducedFrom && to == m_reducedTo)
        return true;
    if (!sameSource) {
        // What is known of the samples (their order, their reduction) belongs to the new ones.
        setSource(series);
        m_reducedWidth = -1;
        m_ascending = -1;
        m_columns.clear();
    }

    const auto* uniform = dynamic_cast<const UniformSeriesData*>(series);
    const auto* points = dynamic_cast<const QwtArraySeriesData<QPointF>*>(series);
    if (!uniform && !points)
        return false;
    int shown = 0;
    if (uniform) {
        if (!(uniform->step() > 0.0))
            return false;
        // Estimates how many samples the visible range holds, as zooming in can leave few of a
        // long series; the minimum is taken before the conversion to int.
        shown = int(std::min<double>(to - from + 1, (x2 - x1) / uniform->step() + 1.0));
    } else {
        // -1 means not checked yet. The check reads every point, so its answer is kept for as long
        // as the source stays.
        if (m_ascending < 0) {
            const QVector<QPointF>& p = points->samples();
            m_ascending =
                std::is_sorted(p.cbegin(), p.cend(),
                               [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); })
                    ? 1
                    : 0;
        }
        if (m_ascending == 0)
            return false;
        shown = to - from + 1;
    }
    // Few samples per column draw as they are.
    if (shown <= 2 * columns)
        return false;

    // Qwt's last index is inclusive, the reductions take an exclusive end.
    m_columns =
        uniform ? CurveReduction::reduceUniform(uniform->values().constData(), from, to + 1,
                                                uniform->start(), uniform->step(), x1, x2, columns)
                : reducePoints(points->samples(), from, to + 1, x1, x2, columns);
    // Counts the reductions made, not the draws served from kept columns.
    ++m_reductions;
    m_reducedX1 = x1;
    m_reducedX2 = x2;
    m_reducedWidth = columns;
    m_reducedFrom = from;
    m_reducedTo = to;
    return true;
}

void ReducedPlotCurve::drawCurve(QPainter* painter, int style, const QwtScaleMap& xMap,
                                 const QwtScaleMap& yMap, const QRectF& canvasRect, int from,
                                 int to) const
{
    // These styles can be drawn from column extremes; the others need their single samples.
    const bool reducible = style == Lines || style == Steps || style == Sticks;
    if (!reducible || !reduce(xMap, from, to)) {
        QwtPlotCurve::drawCurve(painter, style, xMap, yMap, canvasRect, from, to);
        return;
    }
    painter->setPen(pen());
    if (style == Sticks) {
        const double base = yMap.transform(baseline());
        for (const CurveColumn& c : m_columns) {
            const double x = xMap.transform(c.x);
            const double low = yMap.transform(double(c.minimum));
            const double high = yMap.transform(double(c.maximum));
            // One line stands for all sticks of the column, reaching from the baseline over both
            // extremes: baseline at pixel 200 and values between 150 and 180 give a line from 150
            // to 200. Taking pixel extremes covers columns above, below or across the baseline.
            QwtPainter::drawLine(painter, x, std::max({base, low, high}), x,
                                 std::min({base, low, high}));
        }
        return;
    }
    // Down to the column's range and back: first, the extreme met first, the other, last.
    QPolygonF line;
    line.reserve(int(m_columns.size()) * 4);
    for (const CurveColumn& c : m_columns) {
        const double x = xMap.transform(c.x);
        line << QPointF(x, yMap.transform(double(c.first)));
        // The minimum goes in before the maximum whatever their order in the samples; all points
        // of a column share one x, so the same stretch is covered. A flat column needs only its
        // first and last point.
        if (c.minimum != c.maximum) {
            line << QPointF(x, yMap.transform(double(c.minimum)))
                 << QPointF(x, yMap.transform(double(c.maximum)));
        }
        line << QPointF(x, yMap.transform(double(c.last)));
    }
    if (brush().style() != Qt::NoBrush && brush().color().alpha() > 0) {
        // fillCurve closes the polygon it is given down to the baseline, so it gets a copy and the
        // outline stays open. Filling first leaves the line on top.
        QPolygonF area = line;
        fillCurve(painter, xMap, yMap, canvasRect, area);
    }
    painter->setBrush(Qt::NoBrush);
    QwtPainter::drawPolyline(painter, line);
}

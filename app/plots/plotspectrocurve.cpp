/*
 * Draws samples as half-transparent discs whose colour comes from the curve's colour map.
 * setSamples wraps the points in a new series, keeps a pointer to it and hands it to Qwt; drawDots
 * reads that series in stored order, so later samples cover earlier ones.
 */
#include "plots/plotspectrocurve.h"

#include <QPainter>
#include <qwt_color_map.h>
#include <qwt_painter.h>
#include <qwt_scale_map.h>

#include <cmath>

PlotSpectroCurve::PlotSpectroCurve(const QString& title)
    : QwtPlotSpectroCurve(title)
{}

PlotSpectroCurve::~PlotSpectroCurve() = default;

void PlotSpectroCurve::setSamples(const QVector<QwtPoint3D>& samples)
{
    m_series = new QwtPoint3DSeriesData(samples);
    QwtPlotSpectroCurve::setSamples(m_series);
}

void PlotSpectroCurve::drawDots(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                                const QRectF& canvasRect, int from, int to) const
{
    const QwtInterval range = colorRange();
    if (!range.isValid() || !painter || !m_series || !colorMap())
        return;
    const bool doAlign = QwtPainter::roundingAlignment(painter);
    const bool clip = testPaintAttribute(QwtPlotSpectroCurve::ClipPoints);
    // Radii below 1 are drawn as 1; the default 2.0 gives side 4, a box from x - 2 to x + 2.
    const double r = m_dotRadius > 1.0 ? m_dotRadius : 1.0;
    const int side = int(2.0 * r);
    const QwtColorMap* map = colorMap();
    // An empty series gives -1 here, so the loop does not run.
    const int last = qMin(to, int(m_series->size()) - 1);

    painter->setPen(Qt::NoPen);
    for (int i = from; i <= last; ++i) {
        const QwtPoint3D sample = m_series->sample(size_t(i));
        double x = xMap.transform(sample.x());
        double y = yMap.transform(sample.y());
        if (doAlign) {
            x = std::round(x);
            y = std::round(y);
        }
        if (clip && !canvasRect.contains(x, y))
            continue;
        QColor color = QColor::fromRgba(map->rgb(range, sample.z()));
        // Replaces the alpha of the map's colour, so overlapping discs show through.
        color.setAlphaF(0.5);
        painter->setBrush(QBrush(color, Qt::SolidPattern));
        QwtPainter::drawEllipse(painter, QRectF(x - r, y - r, side, side));
    }
}

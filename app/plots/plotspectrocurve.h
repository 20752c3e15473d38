#pragma once

#include <qwt_plot_spectrocurve.h>
#include <qwt_point_3d.h>
#include <qwt_series_data.h>

// A spectrogram curve that draws each cell as a semi-transparent disc coloured by its count.
class PlotSpectroCurve : public QwtPlotSpectroCurve
{
public:
    explicit PlotSpectroCurve(const QString& title = QString());
    ~PlotSpectroCurve() override;

    void setDotRadius(double radius) { m_dotRadius = radius; }
    double dotRadius() const { return m_dotRadius; }
    void setSamples(const QVector<QwtPoint3D>& samples);
    // The cells last handed over, in drawing order; null before the first.
    const QwtPoint3DSeriesData* series() const { return m_series; }

protected:
    void drawDots(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                  const QRectF& canvasRect, int from, int to) const override;

private:
    // Owned by Qwt's series store; remembered for fast access while drawing.
    QwtPoint3DSeriesData* m_series = nullptr;
    double m_dotRadius = 2.0;
};

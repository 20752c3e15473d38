#include "reports/plotdocumentdrawing.h"

#include <QElapsedTimer>
#include <qwt_plot.h>
#include <qwt_plot_renderer.h>
#include <qwt_scale_map.h>

#include <array>

// The library's renderer with each part taken down instead of drawn; a part draws it later
// through the library's own code with the arguments the layout gave it.
class PlotDocumentDrawing::Renderer : public QwtPlotRenderer
{
public:
    explicit Renderer(PlotDocumentDrawing* drawing)
        : m_drawing(drawing)
    {}

    void renderTitle(const QwtPlot*, QPainter* painter, const QRectF& rect) const override
    {
        take(painter, [this, rect](const QwtPlot* plot, QPainter* p) {
            QwtPlotRenderer::renderTitle(plot, p, rect);
        });
    }

    void renderFooter(const QwtPlot*, QPainter* painter, const QRectF& rect) const override
    {
        take(painter, [this, rect](const QwtPlot* plot, QPainter* p) {
            QwtPlotRenderer::renderFooter(plot, p, rect);
        });
    }

    void renderLegend(const QwtPlot*, QPainter* painter, const QRectF& rect) const override
    {
        take(painter, [this, rect](const QwtPlot* plot, QPainter* p) {
            QwtPlotRenderer::renderLegend(plot, p, rect);
        });
    }

    void renderScale(const QwtPlot*, QPainter* painter, int axisId, int startDist, int endDist,
                     int baseDist, const QRectF& rect) const override
    {
        take(painter,
             [this, axisId, startDist, endDist, baseDist, rect](const QwtPlot* plot, QPainter* p) {
                 QwtPlotRenderer::renderScale(plot, p, axisId, startDist, endDist, baseDist, rect);
             });
    }

    void renderCanvas(const QwtPlot*, QPainter* painter, const QRectF& rect,
                      const QwtScaleMap* maps) const override
    {
        std::array<QwtScaleMap, QwtPlot::axisCnt> copies;
        for (int axis = 0; axis < QwtPlot::axisCnt; ++axis)
            copies[size_t(axis)] = maps[axis];
        take(painter, [this, rect, copies](const QwtPlot* plot, QPainter* p) {
            QwtPlotRenderer::renderCanvas(plot, p, rect, copies.data());
        });
    }

private:
    // The renderer draws every part under one world transform, set after the background.
    void take(QPainter* painter, const Part& part) const
    {
        if (m_drawing->m_parts.isEmpty())
            m_drawing->m_transform = painter->worldTransform();
        m_drawing->m_parts.append(part);
    }

    PlotDocumentDrawing* m_drawing;
};

PlotDocumentDrawing::PlotDocumentDrawing(const QSizeF& sizeMm, int resolution)
    : m_renderer(std::make_unique<Renderer>(this))
{
    if (sizeMm.isEmpty() || resolution <= 0)
        return;
    // The sizes the library's document renderer takes for a raster format.
    constexpr double MmToInch = 1.0 / 25.4;
    const QSizeF size = sizeMm * MmToInch * resolution;
    const QRect imageRect = QRectF(0.0, 0.0, size.width(), size.height()).toRect();
    const int dotsPerMeter = qRound(resolution * MmToInch * 1000.0);
    // Drawn premultiplied, the raster engine's own format (blending straight alpha converts
    // every span there and back); on the opaque white page both hold the same pixels.
    m_image = QImage(imageRect.size(), QImage::Format_ARGB32_Premultiplied);
    m_image.setDotsPerMeterX(dotsPerMeter);
    m_image.setDotsPerMeterY(dotsPerMeter);
    m_image.fill(QColor(Qt::white).rgb());
}

PlotDocumentDrawing::~PlotDocumentDrawing() = default;

void PlotDocumentDrawing::layOut(QwtPlot* plot)
{
    if (isNull() || !plot || m_painter.isActive())
        return;
    m_painter.begin(&m_image);
    m_renderer->render(plot, &m_painter, QRectF(m_image.rect()));
    if (m_parts.isEmpty())
        m_painter.end();
}

bool PlotDocumentDrawing::drawSome(const QwtPlot* plot, int budgetMs)
{
    if (isDrawn() || !plot || !m_painter.isActive())
        return true;
    QElapsedTimer clock;
    clock.start();
    if (m_next == 0) {
        m_painter.save();
        m_painter.setWorldTransform(m_transform);
    }
    do {
        m_parts.at(m_next++)(plot, &m_painter);
    } while (!isDrawn() && clock.elapsed() < budgetMs);
    if (!isDrawn())
        return false;
    m_painter.restore();
    m_painter.end();
    return true;
}

QImage PlotDocumentDrawing::picture()
{
    if (m_painter.isActive())
        m_painter.end();
    return m_image.convertToFormat(QImage::Format_ARGB32);
}

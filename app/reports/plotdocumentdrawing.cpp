#include "reports/plotdocumentdrawing.h"

#include "plots/qwtplotmultisymbolchart.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPaintEngine>
#include <QRegion>
#include <QVector>
#include <qwt_plot.h>
#include <qwt_plot_renderer.h>
#include <qwt_scale_map.h>
#include <qwt_symbol.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The picture a painter draws on, where the outcome of every blit is known and the same on a
// copy of its pixels: the raster engine on a premultiplied image, moved by whole pixels only,
// plain source-over, clipped to one rectangle at most. `area` receives the device pixels the
// painter can change (a little more).
QImage* plainPicture(QPainter* painter, QRect* area)
{
    QPaintDevice* device = painter ? painter->device() : nullptr;
    if (!device || device->devType() != QInternal::Image || !painter->paintEngine() ||
        painter->paintEngine()->type() != QPaintEngine::Raster)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QTransform transform = painter->transform();
    if (image->format() != QImage::Format_ARGB32_Premultiplied ||
        image->devicePixelRatioF() != 1.0 || transform.type() > QTransform::TxTranslate ||
        transform.dx() != std::floor(transform.dx()) ||
        transform.dy() != std::floor(transform.dy()) ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter->opacity() != 1.0 || painter->testRenderHint(QPainter::SmoothPixmapTransform))
        return nullptr;
    QRect reach = image->rect();
    if (painter->hasClipping()) {
        const QRegion clip = painter->clipRegion();
        if (clip.rectCount() != 1)
            return nullptr;
        // The region rounds the clip's edges; what lies just beyond it is copied unchanged.
        reach = clip.boundingRect()
                    .translated(int(transform.dx()), int(transform.dy()))
                    .adjusted(-2, -2, 2, 2) &
                image->rect();
    }
    *area = reach;
    return image;
}

bool samePixels(const QImage& image, const QRect& area, const QImage& pixels)
{
    if (pixels.size() != area.size() || pixels.format() != image.format())
        return false;
    const size_t bytes = size_t(area.width()) * 4;
    for (int y = 0; y < area.height(); ++y) {
        const uchar* line = image.constScanLine(area.top() + y) + size_t(area.left()) * 4;
        if (std::memcmp(line, pixels.constScanLine(y), bytes) != 0)
            return false;
    }
    return true;
}

} // namespace

// The symbol blits of a canvas's event charts: taken while the canvas is drawn a first time,
// together with the pixels below them, made on a copy of those pixels aside, and put in place
// while the canvas is drawn again, where the pixels below are found the same. The symbols are
// blitted as the library blits them (its cached picture of the symbol at the rounded point), so
// the copy holds what the blits would have made there.
class PlotDocumentDrawing::SymbolBlits : public QwtPlotMultiSymbolChart::BlitSink
{
public:
    enum class Mode
    {
        Taking,
        Placing
    };

    // Set while the canvas is drawn.
    class Use
    {
    public:
        Use(SymbolBlits& blits, Mode mode)
        {
            blits.m_mode = mode;
            QwtPlotMultiSymbolChart::setBlitSink(&blits);
        }
        ~Use() { QwtPlotMultiSymbolChart::setBlitSink(nullptr); }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
    };

    bool taken() const { return !m_charts.isEmpty(); }
    // Once placed, the pixels go.
    void release()
    {
        m_below = QImage();
        m_made = QImage();
        m_blits.clear();
        m_symbols.clear();
    }

    void make()
    {
        m_made = m_below;
        QPainter painter(&m_made);
        painter.setRenderHints(m_hints);
        for (const Blit& blit : qAsConst(m_blits)) {
            for (const QPoint& at : blit.at)
                painter.drawImage(at, blit.image);
        }
    }

    bool drawChart(QPainter* painter, const QwtPlotMultiSymbolChart* chart) override
    {
        if (m_mode != Mode::Placing)
            return false;
        const int index = m_charts.indexOf(chart);
        if (index < 0)
            return false;
        if (index > 0)
            return m_placed;
        QRect area;
        const QImage* image = plainPicture(painter, &area);
        if (!image || area != m_area || painter->transform() != m_transform || m_made.isNull() ||
            !samePixels(*image, area, m_below))
            return false;
        painter->save();
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        painter->drawImage(area.topLeft() - QPoint(int(m_transform.dx()), int(m_transform.dy())),
                           m_made);
        painter->restore();
        m_placed = true;
        return true;
    }

    bool takeBlits(QPainter* painter, const QwtPlotMultiSymbolChart* chart,
                   const QVector<Run>& runs) override
    {
        if (m_mode != Mode::Taking || m_closed)
            return false;
        QRect area;
        const QImage* image = plainPicture(painter, &area);
        bool cached = image != nullptr;
        for (const Run& run : runs) {
            cached = cached && run.symbol->style() < QwtSymbol::UserStyle &&
                     run.symbol->cachePolicy() != QwtSymbol::NoCache;
        }
        // Only charts drawn one right after the other, under one painter state, share the
        // pixels below.
        if (!cached || (taken() && (!follows(m_charts.last(), chart) || area != m_area ||
                                    painter->transform() != m_transform ||
                                    painter->renderHints() != m_hints))) {
            m_closed = true;
            return false;
        }
        if (!taken()) {
            m_area = area;
            m_transform = painter->transform();
            m_hints = painter->renderHints();
            m_below = image->copy(area);
        }
        const QPoint shift =
            QPoint(int(m_transform.dx()), int(m_transform.dy())) - m_area.topLeft();
        for (const Run& run : runs) {
            const QRect bounds = run.symbol->boundingRect();
            Blit blit{symbolPicture(run.symbol, bounds), {}};
            blit.at.reserve(run.points.size());
            for (const QPointF& point : run.points)
                blit.at.append(QPoint(qRound(point.x()), qRound(point.y())) + bounds.topLeft() +
                               shift);
            m_blits.append(blit);
        }
        m_charts.append(chart);
        return true;
    }

private:
    struct Blit
    {
        QImage image;
        QVector<QPoint> at;
    };

    // The picture the library blits for the symbol, made as it makes it when it has none yet.
    QImage symbolPicture(const QwtSymbol* symbol, const QRect& bounds)
    {
        QImage& picture = m_symbols[symbol];
        if (picture.isNull() && !bounds.isEmpty()) {
            picture = QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            painter.setRenderHints(m_hints);
            symbol->drawSymbols(&painter, QPolygonF(QVector<QPointF>{QPointF(-bounds.topLeft())}));
        }
        return picture;
    }

    // Whether the plot draws `next` right after `previous`.
    static bool follows(const QwtPlotMultiSymbolChart* previous,
                        const QwtPlotMultiSymbolChart* next)
    {
        const QwtPlot* plot = next->plot();
        if (!plot || previous->plot() != plot)
            return false;
        const QwtPlotItemList& items = plot->itemList();
        const int at = items.indexOf(const_cast<QwtPlotMultiSymbolChart*>(previous));
        for (int i = at + 1; at >= 0 && i < items.size(); ++i) {
            const QwtPlotItem* item = items.at(i);
            if (item == next)
                return true;
            // A chart without events draws nothing.
            if (item->isVisible() &&
                (item->rtti() != QwtPlotMultiSymbolChart::Rtti ||
                 static_cast<const QwtPlotMultiSymbolChart*>(item)->eventData()->size() > 0))
                return false;
        }
        return false;
    }

    Mode m_mode = Mode::Taking;
    QList<const QwtPlotMultiSymbolChart*> m_charts;
    QRect m_area;
    QTransform m_transform;
    QPainter::RenderHints m_hints;
    QImage m_below;
    QImage m_made;
    QVector<Blit> m_blits;
    QHash<const QwtSymbol*, QImage> m_symbols;
    bool m_closed = false;
    bool m_placed = false;
};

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
        const auto blits = std::make_shared<SymbolBlits>();
        take(painter, [this, rect, copies, blits](const QwtPlot* plot, QPainter* p) {
            if (plot->itemList(QwtPlotMultiSymbolChart::Rtti).isEmpty()) {
                QwtPlotRenderer::renderCanvas(plot, p, rect, copies.data());
                return;
            }
            const QRect reach =
                p->worldTransform().mapRect(rect).toAlignedRect().adjusted(-4, -4, 4, 4) &
                m_drawing->m_image.rect();
            const QImage before = m_drawing->m_image.copy(reach);
            {
                const SymbolBlits::Use use(*blits, SymbolBlits::Mode::Taking);
                QwtPlotRenderer::renderCanvas(plot, p, rect, copies.data());
            }
            if (!blits->taken())
                return;
            // Drawn again once the blits are made.
            p->save();
            p->resetTransform();
            p->setClipping(false);
            p->setCompositionMode(QPainter::CompositionMode_Source);
            p->drawImage(reach.topLeft(), before);
            p->restore();
            m_drawing->m_aside = [blits] { blits->make(); };
        });
        take(painter, [this, rect, copies, blits](const QwtPlot* plot, QPainter* p) {
            if (!blits->taken())
                return;
            {
                const SymbolBlits::Use use(*blits, SymbolBlits::Mode::Placing);
                QwtPlotRenderer::renderCanvas(plot, p, rect, copies.data());
            }
            blits->release();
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
    if (m_aside)
        doWorkAside();
    QElapsedTimer clock;
    clock.start();
    if (m_next == 0) {
        m_painter.save();
        m_painter.setWorldTransform(m_transform);
    }
    do {
        m_parts.at(m_next++)(plot, &m_painter);
    } while (!isDrawn() && !m_aside && clock.elapsed() < budgetMs);
    if (!isDrawn())
        return false;
    m_painter.restore();
    m_painter.end();
    return true;
}

void PlotDocumentDrawing::doWorkAside()
{
    const std::function<void()> work = std::move(m_aside);
    m_aside = nullptr;
    if (work)
        work();
}

QImage PlotDocumentDrawing::picture()
{
    if (m_painter.isActive())
        m_painter.end();
    return m_image.convertToFormat(QImage::Format_ARGB32);
}

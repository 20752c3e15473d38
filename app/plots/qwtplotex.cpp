#include "plots/qwtplotex.h"

#include "plots/qwtplotcursor.h"
#include "plots/qwtplotmultisymbolchart.h"
#include "plots/qwtsiscaledraw.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>

#include <array>
#include <optional>

namespace {

// The grey of a disabled plot: the plot in shades of grey screened with Qt::gray, its alpha
// kept, as QGraphicsColorizeEffect draws it at full strength. That effect makes several passes
// over the plot's picture (grey copy, screen fill, alpha mask) with two painters; a disabled
// screen greys all its plots in one paint, so this does the same in one pass through a table.
class GreyingEffect : public QGraphicsEffect
{
public:
    explicit GreyingEffect(QObject* parent)
        : QGraphicsEffect(parent)
    {
        // The screen of each grey level with the colour, as the raster engine computes it.
        QImage ramp(256, 1, QImage::Format_ARGB32_Premultiplied);
        for (int level = 0; level < 256; ++level)
            ramp.setPixel(level, 0, qRgb(level, level, level));
        QPainter painter(&ramp);
        painter.setCompositionMode(QPainter::CompositionMode_Screen);
        painter.fillRect(ramp.rect(), QColor(Qt::gray));
        painter.end();
        for (int level = 0; level < 256; ++level)
            m_screened[static_cast<size_t>(level)] = ramp.pixel(level, 0) | 0xff000000u;
    }

protected:
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, NoPad);
        if (source.isNull())
            return;
        QImage picture = source.toImage();
        if (picture.format() != QImage::Format_ARGB32_Premultiplied)
            picture = std::move(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Written into an image of its own (the picture still shares its pixels with the pixmap),
        // kept for the next paint: a fresh one would cost a page fault per 4 KiB.
        if (m_greyed.size() != picture.size())
            m_greyed = QImage(picture.size(), QImage::Format_ARGB32_Premultiplied);
        m_greyed.setDevicePixelRatio(picture.devicePixelRatio());
        QImage& image = m_greyed;
        const int width = image.width();
        const int height = image.height();
        for (int y = 0; y < height; ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                to[x] = greyed(from[x]);
        }
        const QTransform transform = painter->worldTransform();
        painter->setWorldTransform(QTransform());
        painter->drawImage(offset, image);
        painter->setWorldTransform(transform);
    }

private:
    QRgb greyed(QRgb pixel) const
    {
        const uint alpha = qAlpha(pixel);
        if (alpha == 0)
            return 0;
        const QRgb screened = m_screened[static_cast<size_t>(qGray(pixel))];
        if (alpha == 255)
            return screened;
        // Premultiplied by the source's alpha, rounded as the raster engine does.
        const auto scaled = [alpha](uint channel) {
            const uint t = channel * alpha + 0x80;
            return (t + (t >> 8)) >> 8;
        };
        return qRgba(static_cast<int>(scaled(qRed(screened))),
                     static_cast<int>(scaled(qGreen(screened))),
                     static_cast<int>(scaled(qBlue(screened))), static_cast<int>(alpha));
    }

    std::array<QRgb, 256> m_screened{};
    QImage m_greyed;
};

} // namespace

QwtPlotEx::Canvas::Canvas(QwtPlot* plot)
    : QwtPlotCanvas(plot)
{}

void QwtPlotEx::Canvas::updateRegion(const QRegion& region)
{
    if (region.isEmpty())
        return;
    // One rectangle around all that changed: a clip of several rectangles takes the paint
    // engine off its fast paths (a curve's line costs three times as much under it), which
    // costs more than the pixels it spares.
    if (paintsInParts() && keepsValidBackingStore())
        m_pending |= region.boundingRect();
    else
        invalidateBackingStore();
    update(region);
}

bool QwtPlotEx::Canvas::paintsInParts() const
{
    // What Qwt fills the backing store with before the items, reproduced below: the widget's
    // plain background colours, the lowest of them opaque. Other fillings are left to Qwt's
    // whole redraw; a translucent one would blend again over the kept picture at each repaint.
    if (!testPaintAttribute(BackingStore) || testAttribute(Qt::WA_StyledBackground) ||
        borderRadius() > 0.0)
        return false;
    const QBrush autoFill = palette().brush(backgroundRole());
    const QBrush window = palette().brush(QPalette::Window);
    const auto plain = [](const QBrush& brush) { return brush.style() == Qt::SolidPattern; };
    if (autoFillBackground() && !plain(autoFill))
        return false;
    return (autoFillBackground() && autoFill.isOpaque()) || (plain(window) && window.isOpaque());
}

bool QwtPlotEx::Canvas::keepsValidBackingStore() const
{
    // Qwt redraws a backing store of another size whole, and invalidating it empties it.
    const QPixmap* store = backingStore();
    return store && !store->isNull() && store->size() == size() * store->devicePixelRatio();
}

void QwtPlotEx::Canvas::paintEvent(QPaintEvent* event)
{
    if (!m_pending.isEmpty()) {
        const QRect pending = m_pending & rect();
        m_pending = QRect();
        if (!paintsInParts()) {
            invalidateBackingStore();
        } else if (keepsValidBackingStore() && !pending.isEmpty()) {
            // As Qwt draws the whole store (background, items in the contents, border), with
            // the painter clipped to what changed. The store is Qwt's: it is drawn into in
            // place, where Qwt would draw it anew.
            auto& store = const_cast<QPixmap&>(*backingStore());
            QPainter painter(&store);
            painter.setClipRect(pending);
            const QBrush autoFill = palette().brush(backgroundRole());
            if (!(autoFillBackground() && autoFill.isOpaque()))
                painter.fillRect(rect(), palette().brush(QPalette::Window));
            if (autoFillBackground())
                painter.fillRect(rect(), autoFill);
            painter.save();
            painter.setClipRect(contentsRect(), Qt::IntersectClip);
            plot()->drawCanvas(&painter);
            painter.restore();
            if (frameWidth() > 0)
                drawBorder(&painter);
            ++m_partialRepaints;
        }
    }
    QwtPlotCanvas::paintEvent(event);
}

QwtPlotEx::QwtPlotEx(QWidget* parent)
    : QwtPlot(parent)
{
    setCanvas(new Canvas(this));
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis)
        setAxisScaleDraw(axis, new QwtSiScaleDraw);
}

bool QwtPlotEx::event(QEvent* event)
{
    const bool result = QwtPlot::event(event);
    if (event->type() == QEvent::EnabledChange) {
        if (isEnabled()) {
            setGraphicsEffect(nullptr);
        } else {
            setGraphicsEffect(new GreyingEffect(this));
        }
    }
    return result;
}

void QwtPlotEx::replot()
{
    QwtPlot::replot();
    const bool autoReplotWas = autoReplot();
    setAutoReplot(false);
    updateAxes();
    setAutoReplot(autoReplotWas);
    updatePrefixes();
    emit replotted();
}

void QwtPlotEx::drawItems(QPainter* painter, const QRectF& canvasRect,
                          const QwtScaleMap maps[axisCnt]) const
{
    QList<QwtPlotMultiSymbolChart::Drawing> charts;
    for (QwtPlotItem* item : itemList(QwtPlotMultiSymbolChart::Rtti)) {
        if (item->isVisible())
            charts.append({static_cast<const QwtPlotMultiSymbolChart*>(item), &maps[item->xAxis()],
                           &maps[item->yAxis()]});
    }
    QwtPlotMultiSymbolChart::planDrawing(painter, charts, canvasRect);
    // Qwt's own loop, leaving out the cursors whose drawing changes no pixel, and the lines that
    // later ones paint over: thousands of event cursors would cost a painter state each.
    const QwtPlotItemList& items = itemList();
    const QVector<QwtPlotCursor::DrawingStep> plan =
        QwtPlotCursor::drawingPlan(painter, items, maps, canvasRect);
    // Cursors drawn one after another share one kept state: each sets the pen of its line and
    // the hint itself, so what the one before left of them changes nothing.
    std::optional<QwtPlotCursor::KeptLabelState> kept;
    for (int i = 0; i < items.size(); ++i) {
        QwtPlotItem* item = items.at(i);
        const QwtPlotCursor::DrawingStep step = plan.at(i);
        if (!item || !item->isVisible() || step == QwtPlotCursor::SkipItem)
            continue;
        if (item->rtti() == QwtPlotCursor::Rtti) {
            const auto* cursor = static_cast<const QwtPlotCursor*>(item);
            if (!cursor->symbol() || cursor->symbol()->style() == QwtSymbol::NoSymbol) {
                // Of the painter's state a cursor's line changes only the pen, and its label the
                // font and pen: those and the hint are put back by hand after the last cursor,
                // where a saved state costs a copy of the whole, clip included, for each of
                // thousands.
                if (!kept)
                    kept.emplace(painter);
                painter->setRenderHint(QPainter::Antialiasing,
                                       item->testRenderHint(QwtPlotItem::RenderAntialiased));
                if (step == QwtPlotCursor::DrawLabelOnly)
                    cursor->drawLabelOnly(painter, maps[item->xAxis()], maps[item->yAxis()],
                                          canvasRect);
                else
                    item->draw(painter, maps[item->xAxis()], maps[item->yAxis()], canvasRect);
                continue;
            }
        }
        kept.reset();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing,
                               item->testRenderHint(QwtPlotItem::RenderAntialiased));
        item->draw(painter, maps[item->xAxis()], maps[item->yAxis()], canvasRect);
        painter->restore();
    }
    kept.reset();
    QwtPlotMultiSymbolChart::endDrawing(charts);
}

void QwtPlotEx::updatePrefixes()
{
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis) {
        auto* draw = dynamic_cast<QwtSiScaleDraw*>(axisScaleDraw(axis));
        if (draw && draw->updatePrefix() && axisWidget(axis))
            axisWidget(axis)->update();
    }
}

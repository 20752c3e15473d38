#include "plots/qwtplotmultisymbolchart.h"

#include "plots/plotsymbol.h"
#include "plots/qwteventseriesdata.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QtAlgorithms>
#include <algorithm>
#include <climits>
#include <cmath>
#include <qwt_graphic.h>
#include <qwt_plot.h>
#include <qwt_scale_map.h>
#include <vector>

namespace {

constexpr int BatchSize = 500;

// Charts are made and used in the GUI thread only.
quint64 serials = 0;
QwtPlotMultiSymbolChart::BlitSink* blitSink = nullptr;

} // namespace

// The pixels one cached symbol blit touches, relative to the blit's top-left corner: per row the
// span of pixels it changes at all and the runs it paints fully opaque.
struct QwtPlotMultiSymbolChart::SymbolMask
{
    QRect bounds;
    QVector<QPair<int, int>> touched;
    QVector<QVector<QPair<int, int>>> opaque;
    // The pixels of the blit; `binary` when each is either fully opaque or left alone, so that
    // a blit replaces the pixels it touches whatever lies below.
    QImage image;
    bool binary = true;
    // The opaque runs of all rows in one list, for the composition that walks them per symbol.
    struct Run
    {
        int row;
        int begin;
        int end;
    };
    QVector<Run> runs;
    // Per row of a blit at most 64 pixels wide, bit x set where it paints pixel x (empty for
    // wider blits): a row of the composition then takes one test against what is covered.
    QVector<quint64> rowBits;
};

struct QwtPlotMultiSymbolChart::LayerCache
{
    // One chart as the picture shows it.
    struct Source
    {
        // The chart by its serial: a chart made later may take the address of a deleted one.
        quint64 chart = 0;
        quint64 revision = 0;
        quint64 rewrites = 0;
        // The rows of the chart's table the picture holds.
        int rows = 0;
        quint64 symbols = 0;
        QPainter::RenderHints hints;
        double x[4] = {};
        double y[4] = {};
    };
    QVector<Source> sources;
    QRectF canvasRect;
    QRect region;
    QPoint offset;
    QRect written;
    // Per pixel of the region: 1 + the index in `keys` of the symbol the pixel shows, 0 for
    // none; empty where the last composition did not keep it.
    QVector<quint32> owners;
    std::vector<quint64> keys;
    bool valid = false;
};

namespace {

using SymbolMask = QwtPlotMultiSymbolChart::SymbolMask;

// Qwt draws a symbol of a built-in style on the raster engine by blitting a pixmap of the symbol
// rendered once; the same rendering into an image gives the pixels of that pixmap.
SymbolMask maskOf(const QwtSymbol& symbol, QPainter::RenderHints hints)
{
    SymbolMask mask;
    mask.bounds = symbol.boundingRect();
    // A symbol without extent touches no pixel.
    if (mask.bounds.isEmpty())
        return mask;
    QImage image(mask.bounds.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(hints);
        painter.translate(-mask.bounds.topLeft());
        symbol.drawSymbol(&painter, QPointF(0.0, 0.0));
    }
    mask.touched.resize(image.height());
    mask.opaque.resize(image.height());
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = -1;
        int last = -1;
        int run = -1;
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            if (alpha > 0 && alpha < 255)
                mask.binary = false;
            if (alpha > 0) {
                if (first < 0)
                    first = x;
                last = x;
            }
            if (alpha == 255 && run < 0)
                run = x;
            if (alpha != 255 && run >= 0) {
                mask.opaque[y].append(qMakePair(run, x));
                run = -1;
            }
        }
        if (run >= 0)
            mask.opaque[y].append(qMakePair(run, image.width()));
        mask.touched[y] = first < 0 ? qMakePair(0, 0) : qMakePair(first, last + 1);
    }
    mask.image = image;
    for (int y = 0; y < mask.opaque.size(); ++y) {
        for (const QPair<int, int>& run : qAsConst(mask.opaque.at(y)))
            mask.runs.append({y, run.first, run.second});
    }
    if (image.width() <= 64) {
        mask.rowBits.fill(0, image.height());
        for (const SymbolMask::Run& run : qAsConst(mask.runs)) {
            for (int x = run.begin; x < run.end; ++x)
                mask.rowBits[run.row] |= quint64(1) << x;
        }
    }
    return mask;
}

// One bit per device pixel: painted fully opaque by a symbol drawn later.
class Coverage
{
public:
    Coverage(int width, int height)
        : m_width(width)
        , m_height(height)
        // One spare word per row, so that a span starting in the last word can be read whole.
        , m_stride((width + 63) / 64 + 1)
        , m_bits(size_t(m_stride) * size_t(qMax(height, 0)), 0)
    {}

    // Pixels outside the device are never drawn, so they count as covered.
    bool covered(int y, int x0, int x1) const
    {
        if (y < 0 || y >= m_height)
            return true;
        const quint64* row = m_bits.data() + size_t(y) * size_t(m_stride);
        if (x0 >= 0 && x1 <= m_width && x1 - x0 <= 64 && x0 < x1) {
            const int bit = x0 & 63;
            const int word = x0 >> 6;
            const quint64 bits =
                bit == 0 ? row[word] : (row[word] >> bit) | (row[word + 1] << (64 - bit));
            const quint64 wanted = lowBits(x1 - x0);
            return (bits & wanted) == wanted;
        }
        x0 = qMax(x0, 0);
        x1 = qMin(x1, m_width);
        for (int x = x0; x < x1;) {
            const int bit = x & 63;
            const int count = qMin(64 - bit, x1 - x);
            const quint64 wanted = lowBits(count) << bit;
            if ((row[x >> 6] & wanted) != wanted)
                return false;
            x += count;
        }
        return true;
    }

    // Bit i set where pixel x0 + i of the row is not covered yet, for 0 < x1 - x0 <= 64 inside
    // the device.
    quint64 uncovered(int y, int x0, int x1) const
    {
        const quint64* row = m_bits.data() + size_t(y) * size_t(m_stride);
        const int bit = x0 & 63;
        const int word = x0 >> 6;
        const quint64 bits =
            bit == 0 ? row[word] : (row[word] >> bit) | (row[word + 1] << (64 - bit));
        return ~bits & lowBits(x1 - x0);
    }

    // The words of a row, and the words from one row to the next.
    quint64* row(int y) { return m_bits.data() + size_t(y) * size_t(m_stride); }
    int stride() const { return m_stride; }

    void cover(int y, int x0, int x1)
    {
        if (y < 0 || y >= m_height)
            return;
        x0 = qMax(x0, 0);
        x1 = qMin(x1, m_width);
        quint64* row = m_bits.data() + size_t(y) * size_t(m_stride);
        for (int x = x0; x < x1;) {
            const int bit = x & 63;
            const int count = qMin(64 - bit, x1 - x);
            row[x >> 6] |= lowBits(count) << bit;
            x += count;
        }
    }

private:
    static quint64 lowBits(int count)
    {
        return count >= 64 ? ~quint64(0) : (quint64(1) << count) - 1;
    }

    int m_width;
    int m_height;
    int m_stride;
    std::vector<quint64> m_bits;
};

// The first row of a narrow blit (rowBits, `rows` of them) that paints a pixel not covered yet,
// or -1 when every pixel it paints is covered; `covered` is the coverage word of its first row
// that holds its left pixel, at bit `bit`. Most symbols of a crowded plot end here, hidden, so
// the loop is kept apart, with nothing else to keep in registers.
Q_NEVER_INLINE int firstOpenRow(const quint64* covered, int stride, int bit, const quint64* rowBits,
                                int rows)
{
    const int high = 63 - bit;
    for (int r = 0; r < rows; ++r, covered += stride) {
        const quint64 seen = (covered[0] >> bit) | ((covered[1] << 1) << high);
        if (rowBits[r] & ~seen)
            return r;
    }
    return -1;
}

bool isWhole(double value)
{
    return value == std::floor(value);
}

} // namespace

QwtPlotMultiSymbolChart::QwtPlotMultiSymbolChart(const QString& title)
    : QwtPlotSeriesItem(QwtText(title))
    , m_serial(++serials)
{
    setItemAttribute(QwtPlotItem::Legend, true);
    setItemAttribute(QwtPlotItem::AutoScale, true);
    setData(new QwtEventSeriesData);
    setZ(20.0);
}

QwtPlotMultiSymbolChart::~QwtPlotMultiSymbolChart()
{
    delete m_symbol;
    for (auto it = m_symbolUses.cbegin(); it != m_symbolUses.cend(); ++it)
        delete it.key();
}

int QwtPlotMultiSymbolChart::rtti() const
{
    return Rtti;
}

QwtEventSeriesData* QwtPlotMultiSymbolChart::eventData() const
{
    return static_cast<QwtEventSeriesData*>(const_cast<QwtPlotMultiSymbolChart*>(this)->data());
}

void QwtPlotMultiSymbolChart::addEvent(int id, int flags, const QPointF& point, int tag)
{
    eventData()->setEvent(id, flags, point, tag);
    itemChanged();
}

void QwtPlotMultiSymbolChart::setEvents(const QVector<QwtEventSeriesData::Event>& events)
{
    if (eventData()->setEvents(events))
        itemChanged();
}

void QwtPlotMultiSymbolChart::setEventFlags(int id, int flags)
{
    eventData()->setFlags(id, flags);
    itemChanged();
}

void QwtPlotMultiSymbolChart::removeEvents(const QList<int>& ids)
{
    eventData()->removeEvents(ids.toVector());
    itemChanged();
}

void QwtPlotMultiSymbolChart::clearEvents()
{
    eventData()->clear();
    itemChanged();
}

QList<int> QwtPlotMultiSymbolChart::eventIds() const
{
    return eventData()->ids();
}

bool QwtPlotMultiSymbolChart::updateLegendIconSize()
{
    if (!(m_legendAttributes & LegendShowSymbol) || !m_symbol)
        return false;
    const QSize size = m_symbol->boundingRect().size() + QSize(2, 2);
    if (size == legendIconSize())
        return false;
    // Qwt reports the new size as a legend change of its own.
    setLegendIconSize(size);
    return true;
}

void QwtPlotMultiSymbolChart::setSymbol(QwtSymbol* symbol)
{
    if (symbol == m_symbol)
        return;
    delete m_symbol;
    m_symbol = symbol;
    if (!updateLegendIconSize())
        legendChanged();
    itemChanged();
}

void QwtPlotMultiSymbolChart::setClassSymbol(int flags, QwtSymbol* symbol)
{
    if (QwtSymbol* old = m_classSymbols.take(flags)) {
        auto uses = m_symbolUses.find(old);
        if (uses != m_symbolUses.end() && --uses.value() <= 0) {
            m_symbolUses.erase(uses);
            delete old;
        }
    }
    if (symbol) {
        ++m_symbolUses[symbol];
        m_classSymbols.insert(flags, symbol);
    }
    // A new symbol may take the address of one just deleted.
    m_masks.clear();
    ++m_symbolRevision;
    itemChanged();
}

void QwtPlotMultiSymbolChart::setLegendAttribute(int attribute, bool on)
{
    if (bool(m_legendAttributes & attribute) == on)
        return;
    if (on)
        m_legendAttributes |= attribute;
    else
        m_legendAttributes &= ~attribute;
    if (!updateLegendIconSize())
        legendChanged();
}

QwtGraphic QwtPlotMultiSymbolChart::legendIcon(int, const QSizeF& size) const
{
    if (size.isEmpty())
        return QwtGraphic();
    QwtGraphic graphic;
    graphic.setDefaultSize(size);
    graphic.setRenderHint(QwtGraphic::RenderPensUnscaled, true);
    QPainter painter(&graphic);
    painter.setRenderHint(QPainter::Antialiasing, testRenderHint(QwtPlotItem::RenderAntialiased));
    if ((m_legendAttributes & LegendShowSymbol) && m_symbol)
        PlotSymbol::drawSymbol(*m_symbol, &painter, QRectF(0.0, 0.0, size.width(), size.height()));
    return graphic;
}

namespace {

// Where the outcome of each blit is known: plain source-over blits at whole device pixels on the
// raster engine.
bool coverageKnown(QPainter* painter)
{
    QPaintDevice* device = painter->device();
    const QTransform transform = painter->transform();
    return painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster &&
           device && device->devicePixelRatioF() == 1.0 &&
           transform.type() <= QTransform::TxTranslate && isWhole(transform.dx()) &&
           isWhole(transform.dy()) &&
           painter->compositionMode() == QPainter::CompositionMode_SourceOver &&
           painter->opacity() == 1.0;
}

// The render hints QwtPlot::drawItems gives an item.
QPainter::RenderHints hintsFor(const QwtPlotItem& item, QPainter::RenderHints hints)
{
    const bool antialiased = item.testRenderHint(QwtPlotItem::RenderAntialiased);
    hints.setFlag(QPainter::Antialiasing, antialiased);
    return hints;
}

} // namespace

void QwtPlotMultiSymbolChart::collectPoints(const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                                            const QRectF& canvasRect, Plan& plan) const
{
    // As Qwt's point mapper maps them: events outside the canvas are left out.
    const QVector<QPointF>& samples = eventData()->samples();
    const int count = samples.size();
    // Sized, not cleared: what the last plan left in them is overwritten, not filled first.
    plan.hidden.clear();
    plan.points.resize(count);
    plan.rows.resize(count);
    QPointF* points = plan.points.data();
    int* rows = plan.rows.data();
    // QRectF::contains, unrolled: edges inclusive, nothing inside an empty rectangle, and a
    // coordinate that compares false with both edges (not a number) counts as inside.
    const QRectF area = canvasRect.normalized();
    const double left = area.left();
    const double right = area.right();
    const double top = area.top();
    const double bottom = area.bottom();
    int kept = 0;
    if (!area.isEmpty()) {
        for (int i = 0; i < count; ++i) {
            const double x = xMap.transform(samples.at(i).x());
            const double y = yMap.transform(samples.at(i).y());
            if (x < left || x > right || y < top || y > bottom)
                continue;
            points[kept] = QPointF(x, y);
            rows[kept] = i;
            ++kept;
        }
    }
    plan.points.resize(kept);
    plan.rows.resize(kept);
}

const SymbolMask* QwtPlotMultiSymbolChart::maskFor(const QwtSymbol* symbol,
                                                   QPainter::RenderHints hints) const
{
    if (!symbol || symbol->style() >= QwtSymbol::UserStyle ||
        symbol->cachePolicy() == QwtSymbol::NoCache)
        return nullptr;
    // The mask reads the pixmap Qwt keeps for the symbol, which stays as it was first rendered
    // until the symbol changes; symbols are only ever replaced, which forgets the masks.
    std::shared_ptr<SymbolMask>& mask = m_masks[symbol];
    if (!mask)
        mask = std::make_shared<SymbolMask>(maskOf(*symbol, hints));
    return mask.get();
}

void QwtPlotMultiSymbolChart::hideCovered(QPainter::RenderHints hints, int dx, int dy,
                                          void* coverageData, Plan& plan) const
{
    Coverage& coverage = *static_cast<Coverage*>(coverageData);
    const QwtEventSeriesData* series = eventData();
    const QList<QPair<int, int>> groups = series->flagGroups();
    QVector<const SymbolMask*> groupMasks;
    for (const QPair<int, int>& group : groups)
        groupMasks.append(maskFor(m_classSymbols.value(group.first), hints));

    const QPolygonF& points = plan.points;
    const QVector<int>& rows = plan.rows;
    plan.hidden.fill(0, points.size());
    int end = int(series->size());
    int i = points.size() - 1;
    // Backwards: a symbol is hidden when every pixel it would touch is painted over, fully
    // opaque, by symbols drawn after it.
    for (int g = groups.size() - 1; g >= 0; --g) {
        const int start = end - groups.at(g).second;
        const SymbolMask* mask = groupMasks.at(g);
        for (; i >= 0 && rows.at(i) >= start; --i) {
            if (!mask)
                continue;
            const QPointF& point = points.at(i);
            if (!(std::abs(point.x()) < 1e8 && std::abs(point.y()) < 1e8))
                continue;
            const int left = qRound(point.x()) + mask->bounds.left() + dx;
            const int top = qRound(point.y()) + mask->bounds.top() + dy;
            bool covered = true;
            for (int r = 0; covered && r < mask->touched.size(); ++r) {
                const QPair<int, int>& span = mask->touched.at(r);
                if (span.first < span.second)
                    covered = coverage.covered(top + r, left + span.first, left + span.second);
            }
            if (covered) {
                plan.hidden[i] = 1;
                continue;
            }
            for (int r = 0; r < mask->opaque.size(); ++r) {
                for (const QPair<int, int>& run : mask->opaque.at(r))
                    coverage.cover(top + r, left + run.first, left + run.second);
            }
        }
        end = start;
    }
}

namespace {

void mapState(const QwtScaleMap& map, double (&state)[4])
{
    state[0] = map.s1();
    state[1] = map.s2();
    state[2] = map.p1();
    state[3] = map.p2();
}

bool sameMap(const QwtScaleMap& map, const double (&state)[4])
{
    return map.s1() == state[0] && map.s2() == state[1] && map.p1() == state[2] &&
           map.p2() == state[3];
}

// The place of a symbol in the drawing order of the composed charts: chart, then flags, then id,
// as the charts are drawn one after the other, each in its flag order. Flags must lie in
// 0..0xffffff, which the caller checks.
quint64 drawKey(int chart, int flags, int id)
{
    return (quint64(chart) << 56) | (quint64(flags) << 32) | quint64(quint32(id) ^ 0x80000000u);
}

constexpr int MaxKeyedFlags = 0xffffff;
constexpr int MaxDirtyRects = 16;
constexpr int MaxDirtyParts = 4;
constexpr int MaxKeyedCharts = 255;
// Shapes told apart by a composition; symbols of further shapes are tested pixel by pixel.
constexpr int MaxShapes = 8;

} // namespace

bool QwtPlotMultiSymbolChart::composeLayer(QPainter* painter, const QList<Drawing>& charts,
                                           const QRectF& canvasRect)
{
    // Every symbol to draw must replace the pixels it touches: then the picture is, pixel by
    // pixel, the last symbol that touches it, whatever the order of the others.
    QVector<QVector<const SymbolMask*>> masks(charts.size());
    QVector<QList<QPair<int, int>>> groups(charts.size());
    // Of every symbol a chart has, used or not, so that the picture's extent stays the same when
    // events take other flags.
    QRect extent;
    bool keyed = charts.size() <= MaxKeyedCharts;
    for (int c = 0; c < charts.size(); ++c) {
        const QwtPlotMultiSymbolChart* chart = charts.at(c).chart;
        const QPainter::RenderHints hints = hintsFor(*chart, painter->renderHints());
        for (const QwtSymbol* symbol : chart->m_classSymbols)
            extent |= symbol->boundingRect();
        groups[c] = chart->eventData()->flagGroups();
        for (const QPair<int, int>& group : qAsConst(groups.at(c))) {
            const QwtSymbol* symbol = chart->m_classSymbols.value(group.first);
            const SymbolMask* mask = symbol ? chart->maskFor(symbol, hints) : nullptr;
            if (symbol && (!mask || !mask->binary))
                return false;
            keyed = keyed && group.first >= 0 && group.first <= MaxKeyedFlags;
            masks[c].append(mask);
        }
    }
    // Narrow blits that touch the same pixels around their point, whatever their colours, share
    // a shape: one of them placed where another of its shape was met before is covered whole.
    QVector<const SymbolMask*> shapes;
    QVector<QVector<int>> shapeOf(charts.size());
    for (int c = 0; c < charts.size(); ++c) {
        for (const SymbolMask* mask : qAsConst(masks.at(c))) {
            int shape = -1;
            if (mask && !mask->rowBits.isEmpty()) {
                for (int s = 0; shape < 0 && s < shapes.size(); ++s) {
                    if (shapes.at(s)->bounds == mask->bounds &&
                        shapes.at(s)->rowBits == mask->rowBits)
                        shape = s;
                }
                if (shape < 0 && shapes.size() < MaxShapes) {
                    shape = shapes.size();
                    shapes.append(mask);
                }
            }
            shapeOf[c].append(shape);
        }
    }
    const QTransform transform = painter->transform();
    const QPoint offset(int(transform.dx()), int(transform.dy()));
    const QRect device(0, 0, painter->device()->width(), painter->device()->height());
    // Device pixels the symbols of points inside the canvas can reach.
    const QRect region =
        canvasRect.toAlignedRect().translated(offset).adjusted(
            extent.left() - 2, extent.top() - 2, extent.right() + 2, extent.bottom() + 2) &
        device;
    const QwtPlotMultiSymbolChart* first = charts.first().chart;
    if (!first->m_cache)
        first->m_cache = std::make_unique<LayerCache>();
    LayerCache& cache = *first->m_cache;
    const auto finish = [&charts, first, &cache, &offset]() {
        for (const Drawing& drawing : charts)
            drawing.chart->m_planned = Planned::Nothing;
        if (cache.written.isEmpty())
            return;
        first->m_planned = Planned::Layer;
        first->m_layerSource = cache.written;
        first->m_layerTarget = cache.written.topLeft() + cache.region.topLeft() - offset;
    };
    const auto record = [&charts, &cache, painter] {
        cache.sources.resize(charts.size());
        for (int c = 0; c < charts.size(); ++c) {
            const Drawing& drawing = charts.at(c);
            LayerCache::Source& source = cache.sources[c];
            const QwtEventSeriesData* series = drawing.chart->eventData();
            source.chart = drawing.chart->m_serial;
            source.revision = series->revision();
            source.rewrites = series->rewrites();
            source.rows = series->count();
            source.symbols = drawing.chart->m_symbolRevision;
            source.hints = hintsFor(*drawing.chart, painter->renderHints());
            mapState(*drawing.xMap, source.x);
            mapState(*drawing.yMap, source.y);
        }
    };

    // Composes the part `area` (region coordinates) of the picture anew: back to front over all
    // charts, as the drawing goes front to back, a pixel takes the colour of the first symbol met
    // that touches it. False where a symbol reaches pixels of the device beyond the region.
    QImage& layer = first->m_layer;
    const auto compose = [&](const QRect& area, bool withOwners) {
        QRgb* layerBits = reinterpret_cast<QRgb*>(layer.bits());
        const int layerStride = layer.bytesPerLine() / int(sizeof(QRgb));
        quint32* owners = withOwners ? cache.owners.data() : nullptr;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            std::fill_n(layerBits + size_t(y) * size_t(layerStride) + size_t(area.left()),
                        area.width(), QRgb(0));
            if (owners)
                std::fill_n(owners + size_t(y) * size_t(region.width()) + size_t(area.left()),
                            area.width(), 0u);
        }
        Coverage coverage(area.width(), area.height());
        // Per shape a bit per pixel of the part: a narrow blit of that shape wholly inside the
        // part, placed with its top-left corner there, was met already. The blit then covers
        // only what is covered: every pixel it touches is painted over by that one or was before.
        const int anchorStride = (area.width() + 63) / 64;
        std::vector<std::vector<quint64>> anchors(size_t(shapes.size()));
        // What lies beyond the device in region coordinates is never drawn.
        const int deviceLeft = device.left() - region.left();
        const int deviceRight = device.right() + 1 - region.left();
        const int deviceTop = device.top() - region.top();
        const int deviceBottom = device.bottom() + 1 - region.top();
        const bool whole = area == QRect(0, 0, region.width(), region.height());
        const int clipLeft = qMax(area.left(), deviceLeft);
        const int clipRight = qMin(area.right() + 1, deviceRight);
        const int clipTop = qMax(area.top(), deviceTop);
        const int clipBottom = qMin(area.bottom() + 1, deviceBottom);
        int writtenLeft = INT_MAX;
        int writtenRight = INT_MIN;
        int writtenTop = INT_MAX;
        int writtenBottom = INT_MIN;
        for (int c = charts.size() - 1; c >= 0; --c) {
            const Drawing& drawing = charts.at(c);
            const QwtPlotMultiSymbolChart* chart = drawing.chart;
            const QwtEventSeriesData* series = chart->eventData();
            Plan& plan = chart->m_plan;
            chart->collectPoints(*drawing.xMap, *drawing.yMap, canvasRect, plan);
            const QPointF* points = plan.points.constData();
            const int* rows = plan.rows.constData();
            int end = int(series->size());
            int i = plan.points.size() - 1;
            for (int g = groups.at(c).size() - 1; g >= 0; --g) {
                const int start = end - groups.at(c).at(g).second;
                end = start;
                const SymbolMask* mask = masks.at(c).at(g);
                if (!mask) {
                    while (i >= 0 && rows[i] >= start)
                        --i;
                    continue;
                }
                const int flags = groups.at(c).at(g).first;
                const SymbolMask::Run* runs = mask->runs.constData();
                const int runCount = mask->runs.size();
                const QRgb* pixels = reinterpret_cast<const QRgb*>(mask->image.constBits());
                const int pixelStride = mask->image.bytesPerLine() / int(sizeof(QRgb));
                const QRect bounds = mask->bounds;
                const quint64* rowBits = mask->rowBits.constData();
                const int bitRows = mask->rowBits.size();
                const int shape = shapeOf.at(c).at(g);
                quint64* anchored = nullptr;
                if (shape >= 0) {
                    std::vector<quint64>& bits = anchors[size_t(shape)];
                    if (bits.empty())
                        bits.assign(size_t(anchorStride) * size_t(area.height()), 0);
                    anchored = bits.data();
                }
                for (; i >= 0 && rows[i] >= start; --i) {
                    const int left =
                        qRound(points[i].x()) + bounds.left() + offset.x() - region.left();
                    const int top =
                        qRound(points[i].y()) + bounds.top() + offset.y() - region.top();
                    // Symbols wholly beside the part composed anew change nothing in it.
                    if (!whole && (left + bounds.width() <= area.left() || left > area.right() ||
                                   top + bounds.height() <= area.top() || top > area.bottom()))
                        continue;
                    quint32 owner = 0;
                    // A narrow blit wholly inside the part: each row one test and one update of
                    // the coverage, whose spare word per row takes what passes the last word.
                    if (bitRows > 0 && left >= clipLeft && left + bounds.width() <= clipRight &&
                        top >= clipTop && top + bitRows <= clipBottom) {
                        const int cx = left - area.left();
                        if (anchored) {
                            quint64& word =
                                anchored[size_t(top - area.top()) * size_t(anchorStride) +
                                         size_t(cx >> 6)];
                            const quint64 at = quint64(1) << (cx & 63);
                            if (word & at)
                                continue;
                            word |= at;
                        }
                        const int bit = cx & 63;
                        const int coverageStride = coverage.stride();
                        quint64* covered = coverage.row(top - area.top()) + (cx >> 6);
                        const int open =
                            firstOpenRow(covered, coverageStride, bit, rowBits, bitRows);
                        if (open < 0)
                            continue;
                        covered += size_t(open) * size_t(coverageStride);
                        QRgb* target =
                            layerBits + size_t(top + open) * size_t(layerStride) + size_t(left);
                        const QRgb* source = pixels + size_t(open) * size_t(pixelStride);
                        quint32* ownerRow =
                            owners ? owners + size_t(top + open) * size_t(region.width()) +
                                         size_t(left)
                                   : nullptr;
                        int firstRow = -1;
                        int lastRow = -1;
                        quint64 columns = 0;
                        for (int r = open; r < bitRows; ++r) {
                            const quint64 wanted = rowBits[r];
                            const quint64 seen =
                                (covered[0] >> bit) | ((covered[1] << 1) << (63 - bit));
                            quint64 open = wanted & ~seen;
                            if (open) {
                                if (owners && owner == 0) {
                                    cache.keys.push_back(drawKey(c, flags, series->idAt(rows[i])));
                                    owner = quint32(cache.keys.size());
                                }
                                for (; open; open &= open - 1) {
                                    const int n = qCountTrailingZeroBits(open);
                                    target[n] = source[n];
                                    if (ownerRow)
                                        ownerRow[n] = owner;
                                }
                                covered[0] |= wanted << bit;
                                covered[1] |= (wanted >> 1) >> (63 - bit);
                                if (firstRow < 0)
                                    firstRow = r;
                                lastRow = r;
                                columns |= wanted;
                            }
                            covered += coverageStride;
                            target += layerStride;
                            source += pixelStride;
                            if (ownerRow)
                                ownerRow += region.width();
                        }
                        if (firstRow >= 0) {
                            writtenLeft =
                                qMin(writtenLeft, left + int(qCountTrailingZeroBits(columns)));
                            writtenRight =
                                qMax(writtenRight, left + 64 - int(qCountLeadingZeroBits(columns)));
                            writtenTop = qMin(writtenTop, top + firstRow);
                            writtenBottom = qMax(writtenBottom, top + lastRow + 1);
                        }
                        continue;
                    }
                    for (int k = 0; k < runCount; ++k) {
                        const SymbolMask::Run& run = runs[k];
                        const int y = top + run.row;
                        if (y < deviceTop || y >= deviceBottom)
                            continue;
                        const int shownLeft = qMax(left + run.begin, deviceLeft);
                        const int shownRight = qMin(left + run.end, deviceRight);
                        if (shownLeft >= shownRight)
                            continue;
                        // Cannot happen for points inside the canvas; drawn as ever if it does.
                        if (y < 0 || y >= region.height() || shownLeft < 0 ||
                            shownRight > region.width())
                            return false;
                        if (y < clipTop || y >= clipBottom)
                            continue;
                        const int x0 = qMax(left + run.begin, clipLeft);
                        const int x1 = qMin(left + run.end, clipRight);
                        if (x0 >= x1)
                            continue;
                        const int cy = y - area.top();
                        const int cx0 = x0 - area.left();
                        const int cx1 = x1 - area.left();
                        if (owners && owner == 0) {
                            if (coverage.covered(cy, cx0, cx1))
                                continue;
                            cache.keys.push_back(drawKey(c, flags, series->idAt(rows[i])));
                            owner = quint32(cache.keys.size());
                        }
                        QRgb* target = layerBits + size_t(y) * size_t(layerStride) + size_t(x0);
                        const QRgb* source =
                            pixels + size_t(run.row) * size_t(pixelStride) + (x0 - left);
                        quint32* ownerRow =
                            owners ? owners + size_t(y) * size_t(region.width()) + size_t(x0)
                                   : nullptr;
                        if (cx1 - cx0 <= 64) {
                            quint64 open = coverage.uncovered(cy, cx0, cx1);
                            if (!open)
                                continue;
                            for (; open; open &= open - 1) {
                                const int n = qCountTrailingZeroBits(open);
                                target[n] = source[n];
                                if (ownerRow)
                                    ownerRow[n] = owner;
                            }
                        } else {
                            if (coverage.covered(cy, cx0, cx1))
                                continue;
                            for (int n = 0; n < x1 - x0; ++n) {
                                if (!coverage.covered(cy, cx0 + n, cx0 + n + 1)) {
                                    target[n] = source[n];
                                    if (ownerRow)
                                        ownerRow[n] = owner;
                                }
                            }
                        }
                        coverage.cover(cy, cx0, cx1);
                        writtenLeft = qMin(writtenLeft, x0);
                        writtenRight = qMax(writtenRight, x1);
                        writtenTop = qMin(writtenTop, y);
                        writtenBottom = qMax(writtenBottom, y + 1);
                    }
                }
            }
        }
        if (writtenLeft < writtenRight)
            cache.written |=
                QRect(QPoint(writtenLeft, writtenTop), QPoint(writtenRight - 1, writtenBottom - 1));
        return true;
    };

    // The picture of the last frame serves again as it is where nothing changed, with the events
    // added since painted into it where only events were added, and with the part composed anew
    // that the changes touch where few changed.
    bool same = cache.valid && cache.sources.size() == charts.size() &&
                cache.canvasRect == canvasRect && cache.region == region &&
                cache.offset == offset && layer.size() == region.size();
    bool unchanged = same;
    bool appended = same;
    for (int c = 0; same && c < charts.size(); ++c) {
        const Drawing& drawing = charts.at(c);
        const LayerCache::Source& source = cache.sources.at(c);
        const QwtEventSeriesData* series = drawing.chart->eventData();
        same = source.chart == drawing.chart->m_serial &&
               source.symbols == drawing.chart->m_symbolRevision &&
               source.hints == hintsFor(*drawing.chart, painter->renderHints()) &&
               sameMap(*drawing.xMap, source.x) && sameMap(*drawing.yMap, source.y);
        appended = appended && same && source.rewrites == series->rewrites() &&
                   series->count() >= source.rows;
        unchanged = unchanged && appended && source.revision == series->revision();
    }
    appended = appended && same;
    unchanged = unchanged && same;
    if (unchanged) {
        finish();
        return true;
    }
    if (appended && keyed && !cache.owners.isEmpty() && addToLayer(painter, charts, canvasRect)) {
        finish();
        return true;
    }
    if (same) {
        // Where the symbols that went lie; with what each pixel shows kept, the symbols that
        // appeared and are still there are painted in by their place in the drawing order once
        // the parts where symbols went are composed anew, so that events a filter step gives
        // back cost what their own symbols cover.
        const bool inserting = keyed && !cache.owners.isEmpty();
        QVector<QVector<QwtEventSeriesData::Event>> appeared(charts.size());
        QRect dirty;
        QVector<QRect> rects;
        bool known = true;
        std::vector<QwtEventSeriesData::Footprint> footprints;
        const QRect inside(0, 0, region.width(), region.height());
        const QRect shown = device.translated(-region.topLeft());
        for (int c = 0; known && c < charts.size(); ++c) {
            const Drawing& drawing = charts.at(c);
            const QwtPlotMultiSymbolChart* chart = drawing.chart;
            const QwtEventSeriesData* series = chart->eventData();
            known = series->footprintsSince(cache.sources.at(c).revision, footprints);
            const QPainter::RenderHints hints = hintsFor(*chart, painter->renderHints());
            for (size_t f = 0; known && f < footprints.size(); ++f) {
                const QwtEventSeriesData::Footprint& footprint = footprints[f];
                const QwtSymbol* symbol = chart->m_classSymbols.value(footprint.flags);
                if (!symbol)
                    continue;
                if (inserting && footprint.appeared) {
                    // One that changed or went again since has later footprints of its own.
                    const int row = series->rowOf(footprint.id, -1);
                    if (row < 0)
                        continue;
                    const QwtEventSeriesData::Event& event = series->events().at(row);
                    if (event.flags == footprint.flags && event.point.x() == footprint.point.x() &&
                        event.point.y() == footprint.point.y())
                        appeared[c].append(event);
                    continue;
                }
                const double x = drawing.xMap->transform(footprint.point.x());
                const double y = drawing.yMap->transform(footprint.point.y());
                if (!canvasRect.contains(x, y))
                    continue;
                const SymbolMask* mask = chart->maskFor(symbol, hints);
                known = mask && mask->binary;
                if (!known)
                    break;
                // What lies beyond the device is never drawn.
                const QRect rect = mask->bounds.translated(QPoint(qRound(x), qRound(y)) + offset -
                                                           region.topLeft()) &
                                   shown;
                known = inside.contains(rect);
                dirty |= rect;
                if (rects.size() <= MaxDirtyRects)
                    rects.append(rect);
            }
        }
        // A few changes far apart (one event deselected, another selected) are composed part by
        // part, each part a pass over the events; many are composed in one part around them all.
        QVector<QRect> areas;
        if (rects.size() <= MaxDirtyRects) {
            for (const QRect& rect : qAsConst(rects)) {
                if (rect.isEmpty())
                    continue;
                QRect merged = rect;
                for (int a = 0; a < areas.size();) {
                    if (areas.at(a).intersects(merged.adjusted(-1, -1, 1, 1))) {
                        merged |= areas.takeAt(a);
                        a = 0;
                    } else {
                        ++a;
                    }
                }
                areas.append(merged);
            }
        }
        if ((rects.size() > MaxDirtyRects || areas.size() > MaxDirtyParts) && !dirty.isEmpty())
            areas = {dirty};
        qint64 dirtyArea = 0;
        for (const QRect& area : qAsConst(areas))
            dirtyArea += qint64(area.width()) * area.height();
        // Past a quarter of the picture, composing the whole costs little more; so it does where
        // a third of the events came back, each of which costs a test per pixel of its symbol
        // where the composition passes hidden ones a row at a time.
        qint64 held = 0;
        qint64 back = 0;
        for (int c = 0; c < charts.size(); ++c) {
            held += charts.at(c).chart->eventData()->count();
            back += appeared.at(c).size();
        }
        if (known && dirtyArea * 4 <= qint64(region.width()) * region.height() &&
            back * 3 <= held) {
            const bool withOwners = keyed && !cache.owners.isEmpty();
            bool composed = true;
            for (int a = 0; composed && a < areas.size(); ++a)
                composed = compose(areas.at(a), withOwners);
            if (composed && inserting)
                composed = insertIntoLayer(painter, charts, canvasRect, appeared);
            if (composed) {
                record();
                finish();
                return true;
            }
        }
    }
    // Owners are kept by every composition: they cost only where a symbol shows, and the next
    // frame of a live measurement then paints its new events in instead of composing anew.
    const bool keepOwners = keyed;

    cache.valid = false;
    cache.written = QRect();
    cache.keys.clear();
    // The composition clears what it composes, owners included.
    if (!keepOwners || region.isEmpty())
        cache.owners.clear();
    if (region.isEmpty()) {
        finish();
        return true;
    }
    if (layer.size() != region.size() || layer.format() != QImage::Format_ARGB32_Premultiplied)
        layer = QImage(region.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) {
        cache.owners.clear();
        return false;
    }
    if (keepOwners)
        cache.owners.resize(region.width() * region.height());
    cache.canvasRect = canvasRect;
    cache.region = region;
    cache.offset = offset;
    if (!compose(QRect(0, 0, region.width(), region.height()), keepOwners)) {
        cache.owners.clear();
        return false;
    }
    record();
    cache.valid = true;
    finish();
    return true;
}

bool QwtPlotMultiSymbolChart::addToLayer(QPainter* painter, const QList<Drawing>& charts,
                                         const QRectF& canvasRect)
{
    const QwtPlotMultiSymbolChart* first = charts.first().chart;
    LayerCache& cache = *first->m_cache;
    QVector<QVector<QwtEventSeriesData::Event>> added(charts.size());
    for (int c = 0; c < charts.size(); ++c) {
        const QVector<QwtEventSeriesData::Event>& events =
            charts.at(c).chart->eventData()->events();
        added[c] = events.mid(cache.sources.at(c).rows);
    }
    if (!insertIntoLayer(painter, charts, canvasRect, added))
        return false;
    for (int c = 0; c < charts.size(); ++c) {
        LayerCache::Source& source = cache.sources[c];
        source.rows = charts.at(c).chart->eventData()->count();
        source.revision = charts.at(c).chart->eventData()->revision();
    }
    return true;
}

bool QwtPlotMultiSymbolChart::insertIntoLayer(
    QPainter* painter, const QList<Drawing>& charts, const QRectF& canvasRect,
    const QVector<QVector<QwtEventSeriesData::Event>>& events)
{
    const QwtPlotMultiSymbolChart* first = charts.first().chart;
    LayerCache& cache = *first->m_cache;
    QImage& layer = first->m_layer;
    const QRect& region = cache.region;
    // The keys grow with every symbol added; a full composition starts them anew.
    const size_t keyBound = size_t(region.width()) * size_t(region.height()) * 4 + 65536;
    if (layer.size() != region.size() || cache.keys.size() > keyBound)
        return false;
    const QRect device(0, 0, painter->device()->width(), painter->device()->height());
    const int deviceLeft = device.left() - region.left();
    const int deviceRight = device.right() + 1 - region.left();
    const int deviceTop = device.top() - region.top();
    const int deviceBottom = device.bottom() + 1 - region.top();
    QRgb* layerBits = reinterpret_cast<QRgb*>(layer.bits());
    const int layerStride = layer.bytesPerLine() / int(sizeof(QRgb));
    quint32* owners = cache.owners.data();
    QRect written = cache.written;

    // What each symbol to put in is drawn with, in the drawing order.
    struct Insert
    {
        quint64 key;
        const SymbolMask* mask;
        int left;
        int top;
    };
    std::vector<Insert> inserts;
    for (int c = 0; c < charts.size() && c < events.size(); ++c) {
        const Drawing& drawing = charts.at(c);
        const QwtPlotMultiSymbolChart* chart = drawing.chart;
        const QPainter::RenderHints hints = hintsFor(*chart, painter->renderHints());
        for (const QwtEventSeriesData::Event& event : events.at(c)) {
            if (event.flags < 0 || event.flags > MaxKeyedFlags)
                return false;
            const QwtSymbol* symbol = chart->m_classSymbols.value(event.flags);
            if (!symbol)
                continue;
            const SymbolMask* mask = chart->maskFor(symbol, hints);
            if (!mask || !mask->binary)
                return false;
            const double x = drawing.xMap->transform(event.point.x());
            const double y = drawing.yMap->transform(event.point.y());
            if (!canvasRect.contains(x, y))
                continue;
            inserts.push_back({drawKey(c, event.flags, event.id), mask,
                               qRound(x) + mask->bounds.left() + cache.offset.x() - region.left(),
                               qRound(y) + mask->bounds.top() + cache.offset.y() - region.top()});
        }
    }
    // An event put in lies above every symbol drawn before it and below every one drawn after:
    // it shows where the symbol a pixel shows comes before it in the drawing order, whatever the
    // order they are put in. Many are put in from the top of the picture down, so that what
    // each pixel shows is read from memory close to the last.
    if (inserts.size() > 64) {
        std::vector<int> starts(size_t(region.height()) + 2, 0);
        const auto rowOf = [&region](const Insert& insert) {
            return size_t(qBound(0, insert.top + 1, region.height() + 1));
        };
        for (const Insert& insert : inserts)
            ++starts[rowOf(insert)];
        int sum = 0;
        for (int& start : starts) {
            const int count = start;
            start = sum;
            sum += count;
        }
        std::vector<Insert> sorted(inserts.size());
        for (const Insert& insert : inserts)
            sorted[size_t(starts[rowOf(insert)]++)] = insert;
        inserts.swap(sorted);
    }
    int writtenLeft = INT_MAX;
    int writtenRight = INT_MIN;
    int writtenTop = INT_MAX;
    int writtenBottom = INT_MIN;
    for (const Insert& insert : inserts) {
        const SymbolMask* mask = insert.mask;
        const quint64 key = insert.key;
        quint32 owner = 0;
        const int left = insert.left;
        const int top = insert.top;
        const QRgb* pixels = reinterpret_cast<const QRgb*>(mask->image.constBits());
        const int pixelStride = mask->image.bytesPerLine() / int(sizeof(QRgb));
        for (const SymbolMask::Run& run : mask->runs) {
            const int py = top + run.row;
            if (py < deviceTop || py >= deviceBottom)
                continue;
            const int x0 = qMax(left + run.begin, deviceLeft);
            const int x1 = qMin(left + run.end, deviceRight);
            if (x0 >= x1)
                continue;
            if (py < 0 || py >= region.height() || x0 < 0 || x1 > region.width())
                return false;
            QRgb* target = layerBits + size_t(py) * size_t(layerStride);
            quint32* ownerRow = owners + size_t(py) * size_t(region.width());
            const QRgb* sourceRow = pixels + size_t(run.row) * size_t(pixelStride);
            for (int px = x0; px < x1; ++px) {
                const quint32 shown = ownerRow[px];
                if (shown != 0 && cache.keys[shown - 1] > key)
                    continue;
                if (owner == 0) {
                    cache.keys.push_back(key);
                    owner = quint32(cache.keys.size());
                }
                target[px] = sourceRow[px - left];
                ownerRow[px] = owner;
            }
            writtenLeft = qMin(writtenLeft, x0);
            writtenRight = qMax(writtenRight, x1);
            writtenTop = qMin(writtenTop, py);
            writtenBottom = qMax(writtenBottom, py + 1);
        }
    }
    if (writtenLeft < writtenRight)
        written |=
            QRect(QPoint(writtenLeft, writtenTop), QPoint(writtenRight - 1, writtenBottom - 1));
    cache.written = written;
    if (!inserts.empty())
        ++first->m_framesByInsertion;
    return true;
}

void QwtPlotMultiSymbolChart::endDrawing(const QList<Drawing>& charts)
{
    for (const Drawing& drawing : charts)
        drawing.chart->m_planned = Planned::No;
}

void QwtPlotMultiSymbolChart::planDrawing(QPainter* painter, const QList<Drawing>& charts,
                                          const QRectF& canvasRect)
{
    endDrawing(charts);
    // Blits handed to a sink cost the GUI thread nothing; a composition or finding the hidden
    // symbols would.
    if (!painter || charts.isEmpty() || !coverageKnown(painter) || blitSink)
        return;
    // One picture for all charts stands for their drawing only where nothing else is drawn
    // between them.
    double lowest = charts.first().chart->z();
    double highest = lowest;
    for (const Drawing& drawing : charts) {
        lowest = qMin(lowest, drawing.chart->z());
        highest = qMax(highest, drawing.chart->z());
    }
    bool alone = true;
    if (const QwtPlot* plot = charts.first().chart->plot()) {
        for (const QwtPlotItem* item : plot->itemList()) {
            if (item->rtti() != Rtti && item->isVisible() && item->z() >= lowest &&
                item->z() <= highest)
                alone = false;
        }
    }
    if (alone && composeLayer(painter, charts, canvasRect))
        return;
    endDrawing(charts);
    if (charts.size() < 2)
        return;
    const QTransform transform = painter->transform();
    Coverage coverage(painter->device()->width(), painter->device()->height());
    // Back to front over all charts: a symbol is hidden by later symbols of its own chart and
    // of the charts drawn after it.
    for (int c = charts.size() - 1; c >= 0; --c) {
        const Drawing& drawing = charts.at(c);
        const QwtPlotMultiSymbolChart* chart = drawing.chart;
        chart->collectPoints(*drawing.xMap, *drawing.yMap, canvasRect, chart->m_plan);
        chart->hideCovered(hintsFor(*chart, painter->renderHints()), int(transform.dx()),
                           int(transform.dy()), &coverage, chart->m_plan);
        chart->m_planned = Planned::Hidden;
    }
}

void QwtPlotMultiSymbolChart::setBlitSink(BlitSink* sink)
{
    blitSink = sink;
}

void QwtPlotMultiSymbolChart::drawSeries(QPainter* painter, const QwtScaleMap& xMap,
                                         const QwtScaleMap& yMap, const QRectF& canvasRect, int,
                                         int) const
{
    const QwtEventSeriesData* series = eventData();
    Planned planned = m_planned;
    m_planned = Planned::No;
    if (!painter || planned == Planned::Nothing)
        return;
    if (blitSink && blitSink->drawChart(painter, this))
        return;
    if (planned == Planned::No && series->size() > 0 && coverageKnown(painter) && !blitSink) {
        const QList<Drawing> alone{{this, &xMap, &yMap}};
        if (composeLayer(painter, alone, canvasRect)) {
            planned = m_planned;
            m_planned = Planned::No;
            if (planned != Planned::Layer)
                return;
        }
    }
    if (planned == Planned::Layer) {
        painter->drawImage(m_layerTarget, m_layer, m_layerSource);
        return;
    }
    if (series->size() == 0)
        return;
    if (planned == Planned::No) {
        collectPoints(xMap, yMap, canvasRect, m_plan);
        // With many events most symbols end up under later ones; those are not drawn at all.
        if (coverageKnown(painter) && !blitSink) {
            Coverage coverage(painter->device()->width(), painter->device()->height());
            hideCovered(painter->renderHints(), int(painter->transform().dx()),
                        int(painter->transform().dy()), &coverage, m_plan);
        }
    }
    const QPolygonF& points = m_plan.points;
    const QVector<int>& rows = m_plan.rows;
    const QVector<char>& hidden = m_plan.hidden;
    painter->save();
    QPolygonF batch;
    batch.reserve(BatchSize);
    QVector<BlitSink::Run> runs;
    const auto flush = [painter, &batch, &runs](const QwtSymbol* symbol) {
        if (blitSink) {
            runs.append({symbol, batch});
        } else if (symbol->style() < QwtSymbol::UserStyle) {
            symbol->drawSymbols(painter, batch);
        } else {
            for (const QPointF& point : qAsConst(batch))
                PlotSymbol::drawSymbol(*symbol, painter, point);
        }
        batch.clear();
    };
    int end = 0;
    int next = 0;
    for (const QPair<int, int>& group : series->flagGroups()) {
        end += group.second;
        const QwtSymbol* symbol = m_classSymbols.value(group.first);
        for (; next < points.size() && rows.at(next) < end; ++next) {
            if (!symbol || (!hidden.isEmpty() && hidden.at(next)))
                continue;
            batch.append(points.at(next));
            if (batch.size() == BatchSize)
                flush(symbol);
        }
        if (symbol && !batch.isEmpty())
            flush(symbol);
    }
    if (blitSink && !blitSink->takeBlits(painter, this, runs)) {
        for (const BlitSink::Run& run : qAsConst(runs)) {
            if (run.symbol->style() < QwtSymbol::UserStyle) {
                run.symbol->drawSymbols(painter, run.points);
            } else {
                for (const QPointF& point : run.points)
                    PlotSymbol::drawSymbol(*run.symbol, painter, point);
            }
        }
    }
    painter->restore();
}

QList<int> QwtPlotMultiSymbolChart::eventsIn(const QRectF& pixelRect) const
{
    QList<int> ids;
    const QwtEventSeriesData* series = eventData();
    const QwtPlot* plot = this->plot();
    if (!plot || series->size() == 0)
        return ids;
    // Edge by edge: Qwt's rectangle mapping treats the right and bottom edges as inclusive
    // pixels and would make the hit area lopsided by one pixel.
    const QwtScaleMap xMap = plot->canvasMap(xAxis());
    const QwtScaleMap yMap = plot->canvasMap(yAxis());
    const QRectF rect =
        QRectF(QPointF(xMap.invTransform(pixelRect.left()), yMap.invTransform(pixelRect.top())),
               QPointF(xMap.invTransform(pixelRect.right()), yMap.invTransform(pixelRect.bottom())))
            .normalized();
    int start = 0;
    for (const QPair<int, int>& group : series->flagGroups()) {
        const int end = start + group.second;
        if (m_classSymbols.contains(group.first)) {
            for (int i = start; i < end; ++i) {
                if (rect.contains(series->sample(size_t(i))))
                    ids.append(series->idAt(i));
            }
        }
        start = end;
    }
    return ids;
}

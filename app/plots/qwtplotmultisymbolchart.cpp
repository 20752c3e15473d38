#include "plots/qwtplotmultisymbolchart.h"

#include "plots/plotsymbol.h"
#include "plots/qwteventseriesdata.h"

#include <QPainter>
#include <qwt_graphic.h>
#include <qwt_plot.h>
#include <qwt_point_mapper.h>
#include <qwt_scale_map.h>

namespace {

constexpr int BatchSize = 500;

} // namespace

QwtPlotMultiSymbolChart::QwtPlotMultiSymbolChart(const QString& title)
    : QwtPlotSeriesItem(QwtText(title))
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

void QwtPlotMultiSymbolChart::drawSeries(QPainter* painter, const QwtScaleMap& xMap,
                                         const QwtScaleMap& yMap, const QRectF& canvasRect, int,
                                         int) const
{
    const QwtEventSeriesData* series = eventData();
    if (!painter || series->size() == 0)
        return;
    QwtPointMapper mapper;
    mapper.setBoundingRect(canvasRect);
    painter->save();
    int start = 0;
    for (const QPair<int, int>& group : series->flagGroups()) {
        const int end = start + group.second;
        const QwtSymbol* symbol = m_classSymbols.value(group.first);
        for (int from = start; symbol && from < end; from += BatchSize) {
            const int to = qMin(from + BatchSize, end) - 1;
            const QPolygonF points = mapper.toPointsF(xMap, yMap, series, from, to);
            if (symbol->style() < QwtSymbol::UserStyle) {
                symbol->drawSymbols(painter, points);
            } else {
                for (const QPointF& point : points)
                    PlotSymbol::drawSymbol(*symbol, painter, point);
            }
        }
        start = end;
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

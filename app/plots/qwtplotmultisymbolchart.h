#pragma once

#include "plots/qwteventseriesdata.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPolygonF>
#include <QString>
#include <QVector>
#include <qwt_plot_seriesitem.h>
#include <qwt_series_store.h>

#include <memory>

class QwtScaleMap;
class QwtSymbol;

// A cloud of events in which each group of equal flags is drawn with the symbol registered for
// those flags; flags without a symbol are neither drawn nor hit. The legend shows the base symbol.
class QwtPlotMultiSymbolChart : public QwtPlotSeriesItem, public QwtSeriesStore<QPointF>
{
public:
    enum LegendAttribute
    {
        LegendShowSymbol = 0x1
    };

    static constexpr int Rtti = QwtPlotItem::Rtti_PlotUserItem + 1;

    explicit QwtPlotMultiSymbolChart(const QString& title = QString());
    ~QwtPlotMultiSymbolChart() override;

    int rtti() const override;

    void addEvent(int id, int flags, const QPointF& point, int tag = 0);
    // Replaces every event at once; events given again unchanged keep their place.
    void setEvents(const QVector<QwtEventSeriesData::Event>& events);
    void setEventFlags(int id, int flags);
    void removeEvents(const QList<int>& ids);
    void clearEvents();
    QList<int> eventIds() const;
    QList<int> eventsIn(const QRectF& pixelRect) const;

    // Takes ownership.
    void setSymbol(QwtSymbol* symbol);
    const QwtSymbol* symbol() const { return m_symbol; }
    // Takes ownership; one symbol may serve several flags and lives until its last entry goes.
    void setClassSymbol(int flags, QwtSymbol* symbol);
    const QwtSymbol* classSymbol(int flags) const { return m_classSymbols.value(flags); }

    void setLegendAttribute(int attribute, bool on);
    bool testLegendAttribute(int attribute) const { return m_legendAttributes & attribute; }
    QwtGraphic legendIcon(int index, const QSizeF& size) const override;

    QwtEventSeriesData* eventData() const;

    // The charts of one plot, in the order it draws them (each with its own scale maps), about
    // to be drawn with `painter`: finds once for all of them which symbols later symbols of any
    // chart paint over fully opaque, so that each chart's next draw skips them too (what else
    // is drawn between them does not matter: it is painted over as well). endDrawing after the
    // drawing forgets what was found.
    struct Drawing
    {
        const QwtPlotMultiSymbolChart* chart;
        const QwtScaleMap* xMap;
        const QwtScaleMap* yMap;
    };
    static void planDrawing(QPainter* painter, const QList<Drawing>& charts,
                            const QRectF& canvasRect);
    static void endDrawing(const QList<Drawing>& charts);

    struct SymbolMask;

    // A picture drawn in several steps (a report's) may take the symbol blits of the charts it
    // draws, to make them elsewhere and put the result in place in a later step. Set only while
    // such a picture draws a plot's canvas, in the GUI thread; the chart draws as before where
    // the sink declines.
    class BlitSink
    {
    public:
        struct Run
        {
            const QwtSymbol* symbol;
            QPolygonF points;
        };
        virtual ~BlitSink() = default;
        // Before the chart draws: true when the sink has drawn it already.
        virtual bool drawChart(QPainter* painter, const QwtPlotMultiSymbolChart* chart) = 0;
        // The symbols the chart is about to draw, in their order: true when the sink takes them
        // instead.
        virtual bool takeBlits(QPainter* painter, const QwtPlotMultiSymbolChart* chart,
                               const QVector<Run>& runs) = 0;
    };
    static void setBlitSink(BlitSink* sink);

    // The frames whose picture this chart, drawn first of its plot's charts, made by painting
    // events into the picture of the frame before instead of composing it anew.
    int framesByInsertion() const { return m_framesByInsertion; }

protected:
    void drawSeries(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                    const QRectF& canvasRect, int from, int to) const override;

private:
    // What one draw paints: the points inside the canvas, each one's index in the series, and
    // per point 1 where later symbols paint over every pixel its symbol would touch (empty
    // where that cannot be told for the painter).
    struct Plan
    {
        QPolygonF points;
        QVector<int> rows;
        QVector<char> hidden;
    };
    void collectPoints(const QwtScaleMap& xMap, const QwtScaleMap& yMap, const QRectF& canvasRect,
                       Plan& plan) const;
    // Marks in the plan the points whose symbols are covered already, back to front, and adds
    // the opaque pixels of the others to the coverage (a Coverage of the plot's canvas).
    void hideCovered(QPainter::RenderHints hints, int dx, int dy, void* coverage, Plan& plan) const;
    // Where every symbol to draw paints its pixels fully opaque or not at all: composes the
    // charts' symbols into one picture that the first chart draws in place of all their blits
    // (the others draw nothing). False where that picture would not be the same, which leaves
    // the charts unplanned.
    static bool composeLayer(QPainter* painter, const QList<Drawing>& charts,
                             const QRectF& canvasRect);
    // Paints the events added since the last composition into its picture; false where that
    // cannot be done, which leaves a full composition to do.
    static bool addToLayer(QPainter* painter, const QList<Drawing>& charts,
                           const QRectF& canvasRect);
    // Paints the given events of each chart into the picture by their place in the drawing
    // order, where the picture shows every other event the charts hold; false where that
    // cannot be done, which leaves a full composition to do.
    static bool insertIntoLayer(QPainter* painter, const QList<Drawing>& charts,
                                const QRectF& canvasRect,
                                const QVector<QVector<QwtEventSeriesData::Event>>& events);
    struct LayerCache;
    // Kept by the first chart of a composition.
    mutable std::unique_ptr<LayerCache> m_cache;
    mutable int m_framesByInsertion = 0;
    quint64 m_symbolRevision = 0;
    const quint64 m_serial;
    // The pixels of a symbol's blit; null for symbols Qwt does not draw from a pixmap.
    const SymbolMask* maskFor(const QwtSymbol* symbol, QPainter::RenderHints hints) const;
    mutable Plan m_plan;
    // What planDrawing found for the next draw.
    enum class Planned
    {
        No,
        Hidden,
        Layer,
        Nothing
    };
    mutable Planned m_planned = Planned::No;
    mutable QImage m_layer;
    mutable QRect m_layerSource;
    mutable QPoint m_layerTarget;
    mutable QHash<const QwtSymbol*, std::shared_ptr<SymbolMask>> m_masks;
    // True when the size changed, which Qwt already reported as a legend change.
    bool updateLegendIconSize();

    QwtSymbol* m_symbol = nullptr;
    QHash<int, QwtSymbol*> m_classSymbols;
    QHash<QwtSymbol*, int> m_symbolUses;
    int m_legendAttributes = 0;
};

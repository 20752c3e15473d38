#pragma once

#include "plots/qwteventseriesdata.h"

#include <QHash>
#include <QList>
#include <QPolygonF>
#include <QString>
#include <QVector>
#include <qwt_plot_seriesitem.h>
#include <qwt_series_store.h>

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

protected:
    void drawSeries(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                    const QRectF& canvasRect, int from, int to) const override;

private:
    // Per drawn point (`rows` gives each one's index in the series): 1 where later symbols paint
    // over every pixel the point's symbol would touch. Empty where that cannot be told for the
    // painter.
    QVector<char> hiddenByLaterSymbols(QPainter* painter, const QPolygonF& points,
                                       const QVector<int>& rows) const;
    // True when the size changed, which Qwt already reported as a legend change.
    bool updateLegendIconSize();

    QwtSymbol* m_symbol = nullptr;
    QHash<int, QwtSymbol*> m_classSymbols;
    QHash<QwtSymbol*, int> m_symbolUses;
    int m_legendAttributes = 0;
};

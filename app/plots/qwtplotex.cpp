#include "plots/qwtplotex.h"

#include "plots/qwtplotmultisymbolchart.h"
#include "plots/qwtsiscaledraw.h"

#include <QEvent>
#include <QGraphicsColorizeEffect>
#include <qwt_scale_widget.h>

QwtPlotEx::QwtPlotEx(QWidget* parent)
    : QwtPlot(parent)
{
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
            auto* effect = new QGraphicsColorizeEffect(this);
            effect->setColor(Qt::gray);
            setGraphicsEffect(effect);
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
    QwtPlot::drawItems(painter, canvasRect, maps);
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

#include "plots/qwtplotex.h"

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

void QwtPlotEx::updatePrefixes()
{
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis) {
        auto* draw = dynamic_cast<QwtSiScaleDraw*>(axisScaleDraw(axis));
        if (draw && draw->updatePrefix() && axisWidget(axis))
            axisWidget(axis)->update();
    }
}

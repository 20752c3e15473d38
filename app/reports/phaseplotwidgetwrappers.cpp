/*
 * Supplies three plot widget wrappers that differ only in the widget they create and the data they
 * set. Each constructor first calls createDestroy(false), then sends one job through
 * callInGuiThread that fills the current widget; createWidget gives the base class the concrete
 * widget type. No method here changes the data afterwards.
 */
#include "reports/phaseplotwidgetwrappers.h"

#include "plots/leakcurrentplotwidget.h"
#include "plots/prpdplotwidget.h"
#include "plots/vwdplotwidget.h"

PrPdPlotWidgetWrapper::PrPdPlotWidgetWrapper(const QVector<QVector3D>& points, int phase,
                                             QObject* parent)
    : AbstractPlotWidgetWrapper(parent)
{
    createDestroy(false);
    // The points are captured by value, so the job holds its own reference to the shared vector
    // data and does not depend on the caller's arguments staying alive.
    callInGuiThread(
        [this, points, phase] {
            // The cast gives null both for no widget and for one of another class; the data are
            // then dropped without a message.
            if (auto* widget = qobject_cast<PrPdPlotWidget*>(currentWidget())) {
                widget->setPhase(phase);
                widget->setData(points, phase);
            }
        },
        "PrPdPlotWidgetWrapper");
}

PrPdPlotWidgetWrapper::~PrPdPlotWidgetWrapper() = default;

AbstractPlotWidget* PrPdPlotWidgetWrapper::createWidget()
{
    // Made without a parent, so Qt's object tree will not delete it.
    return new PrPdPlotWidget();
}

VwdPlotWidgetWrapper::VwdPlotWidgetWrapper(int phase, const QVector<QPointF>& chargeValues,
                                           const QVector<QPointF>& voltageValues, QObject* parent)
    : AbstractPlotWidgetWrapper(parent)
{
    createDestroy(false);
    callInGuiThread(
        [this, phase, chargeValues, voltageValues] {
            if (auto* widget = qobject_cast<VwdPlotWidget*>(currentWidget())) {
                widget->setPhaseId(phase);
                widget->setVoltageData(voltageValues, phase);
                widget->setChargeData(chargeValues, phase);
            }
        },
        "VwdPlotWidgetWrapper");
}

VwdPlotWidgetWrapper::~VwdPlotWidgetWrapper() = default;

AbstractPlotWidget* VwdPlotWidgetWrapper::createWidget()
{
    return new VwdPlotWidget();
}

LeakCurrentPlotWidgetWrapper::LeakCurrentPlotWidgetWrapper(int phase,
                                                           const QVector<QPointF>& currentValues,
                                                           const QVector<QPointF>& voltageValues,
                                                           QObject* parent)
    : AbstractPlotWidgetWrapper(parent)
{
    createDestroy(false);
    callInGuiThread(
        [this, phase, currentValues, voltageValues] {
            // Asked for inside the job, so this is the widget current when the job runs, not when
            // it was handed over.
            if (auto* widget = qobject_cast<LeakCurrentPlotWidget*>(currentWidget())) {
                widget->setPhaseId(phase);
                widget->setCurrentData(currentValues, phase, false);
                widget->setVoltageData(voltageValues, phase, true);
            }
        },
        "LeakCurrentPlotWidgetWrapper");
}

LeakCurrentPlotWidgetWrapper::~LeakCurrentPlotWidgetWrapper() = default;

AbstractPlotWidget* LeakCurrentPlotWidgetWrapper::createWidget()
{
    return new LeakCurrentPlotWidget();
}

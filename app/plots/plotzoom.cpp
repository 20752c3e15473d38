/*
 * Zooms by overwriting axis intervals in the widget and restores them from m_savedAxes. On the
 * first zoom zoomTo saves the bounds and autoscaling of the axes it is given, then fixes them to
 * the rectangle; resetZoom writes the saved values back. m_busy marks the writes made here, during
 * which storeAxisSettings saves nothing and zoomedAxisSettings returns its input unchanged.
 */
#include "plots/plotzoom.h"

#include "plots/abstractplotwidget.h"

#include <qwt_plot.h>

PlotZoom::PlotZoom(AbstractPlotWidget* widget)
    : m_widget(widget)
{}

void PlotZoom::zoomTo(const QRectF& rect, const QList<int>& axisIds)
{
    const bool wasBusy = m_busy;
    m_busy = true;
    for (int axisId : axisIds) {
        if (!m_enabled || !m_widget)
            continue;
        AxisSettings settings = m_widget->axisSettings(axisId);
        // A zoom within a zoom keeps the saved values, so one reset returns to the view before the
        // first.
        if (!m_zoomed)
            m_savedAxes.insert(
                axisId, {settings.lowerBound(), settings.upperBound(), settings.isAutoScaling()});
        settings.setAutoScaling(false);
        // Vertical axes take the rectangle's top as lower bound: top 2 and height 3 give 2 to 5.
        if (axisId == QwtPlot::yLeft || axisId == QwtPlot::yRight)
            settings.setInterval(rect.top(), rect.bottom(), 0.0);
        else
            settings.setInterval(rect.left(), rect.right(), 0.0);
        m_widget->setAxisSettings(axisId, settings);
    }
    m_zoomed = true;
    m_busy = wasBusy;
}

void PlotZoom::resetZoom()
{
    if (!m_zoomed || !m_enabled || !m_widget)
        return;
    m_busy = true;
    for (auto it = m_savedAxes.cbegin(); it != m_savedAxes.cend(); ++it) {
        AxisSettings settings = m_widget->axisSettings(it.key());
        settings.setAutoScaling(it->autoScaling);
        settings.setInterval(it->lower, it->upper, 0.0);
        m_widget->setAxisSettings(it.key(), settings);
    }
    m_zoomed = false;
    m_busy = false;
}

void PlotZoom::storeAxisSettings(const AxisSettings& settings, int axisId)
{
    if (m_busy)
        return;
    m_savedAxes.insert(axisId,
                       {settings.lowerBound(), settings.upperBound(), settings.isAutoScaling()});
}

AxisSettings PlotZoom::zoomedAxisSettings(const AxisSettings& settings, int axisId) const
{
    AxisSettings copy = settings;
    if (m_zoomed && !m_busy && m_widget) {
        // Everything but interval, step and autoscaling comes from the argument.
        const AxisSettings& current = m_widget->axisSettings(axisId);
        copy.setInterval(current.lowerBound(), current.upperBound(), current.stepSize());
        copy.setAutoScaling(current.isAutoScaling());
    }
    return copy;
}

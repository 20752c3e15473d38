#pragma once

#include <QHash>
#include <QList>
#include <QRectF>

class AbstractPlotWidget;
class AxisSettings;

// Zoom state of a plot widget: zooms chosen axes to a rectangle through the widget's axis
// settings and remembers what to restore, so a zoomed axis looks like a fixed interval to the rest
// of the program.
class PlotZoom
{
public:
    explicit PlotZoom(AbstractPlotWidget* widget);

    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    bool isZoomed() const { return m_zoomed; }

    void zoomTo(const QRectF& rect, const QList<int>& axisIds);
    void resetZoom();
    // Settings arriving from outside become what a reset restores.
    void storeAxisSettings(const AxisSettings& settings, int axisId);
    // While zoomed, new settings keep the zoomed interval.
    AxisSettings zoomedAxisSettings(const AxisSettings& settings, int axisId) const;

private:
    struct SavedAxis
    {
        double lower = 0.0;
        double upper = 0.0;
        bool autoScaling = true;
    };

    QHash<int, SavedAxis> m_savedAxes;
    bool m_enabled = true;
    bool m_zoomed = false;
    bool m_busy = false;
    AbstractPlotWidget* m_widget = nullptr;
};

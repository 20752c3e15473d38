#pragma once

#include <QPointer>
#include <QRegion>
#include <qwt_plot.h>

class QPainter;
class QPointF;
class QwtPlotShapeItem;

// Owns one shaded shape item on a plot (the highlighted window of the scope and overview plots)
// and can draw it, hit-test it and report its screen area.
class PlotOverlay
{
public:
    explicit PlotOverlay(QwtPlot* plot);
    virtual ~PlotOverlay();

    bool hasShape() const;
    // Null when the plot is gone.
    QwtPlotShapeItem* createShape();
    QwtPlotShapeItem* shape() const;
    void removeShape();

    bool isDragging() const;
    void setDragging(bool dragging);

    bool contains(const QPointF& canvasPos) const;
    void draw(QPainter* painter) const;
    QRegion region() const;

private:
    QPointer<QwtPlot> m_plot;
    QwtPlotShapeItem* m_shape = nullptr;
    bool m_dragging = false;
};

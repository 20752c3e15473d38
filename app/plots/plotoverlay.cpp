/*
 * Keeps at most one shape item on a plot, made on demand by createShape and dropped by
 * removeShape. Drawing, hit-testing and the screen area go through the plot's bottom and left axis
 * maps, so they follow the current scales. Without a shape or a plot, contains gives false, region
 * is empty and draw does nothing.
 */
#include "plots/plotoverlay.h"

#include <QPainter>
#include <qwt_plot_canvas.h>
#include <qwt_plot_shapeitem.h>
#include <qwt_scale_map.h>

PlotOverlay::PlotOverlay(QwtPlot* plot)
    : m_plot(plot)
{}

PlotOverlay::~PlotOverlay()
{
    removeShape();
}

bool PlotOverlay::hasShape() const
{
    return m_shape != nullptr;
}

QwtPlotShapeItem* PlotOverlay::createShape()
{
    // A repeated call returns the existing item, so there is one shape to own.
    if (m_shape)
        return m_shape;
    if (!m_plot)
        return nullptr;
    m_shape = new QwtPlotShapeItem(QString());
    m_shape->setZ(21);
    // Keeps the shape's extent out of the autoscaling of the axes.
    m_shape->setItemAttribute(QwtPlotItem::AutoScale, false);
    m_shape->attach(m_plot);
    return m_shape;
}

QwtPlotShapeItem* PlotOverlay::shape() const
{
    return m_shape;
}

void PlotOverlay::removeShape()
{
    if (!m_shape)
        return;
    m_shape->detach();
    delete m_shape;
    m_shape = nullptr;
}

bool PlotOverlay::isDragging() const
{
    return m_dragging;
}

void PlotOverlay::setDragging(bool dragging)
{
    m_dragging = dragging;
}

bool PlotOverlay::contains(const QPointF& canvasPos) const
{
    if (!m_shape || !m_plot)
        return false;
    const QwtScaleMap xMap = m_plot->canvasMap(QwtPlot::xBottom);
    const QwtScaleMap yMap = m_plot->canvasMap(QwtPlot::yLeft);
    // Pixels go back to axis values, the unit of the shape's rectangle; a point inside that
    // rectangle but off the shape's outline counts as a hit.
    const QPointF point(xMap.invTransform(canvasPos.x()), yMap.invTransform(canvasPos.y()));
    return m_shape->boundingRect().contains(point);
}

void PlotOverlay::draw(QPainter* painter) const
{
    if (!m_shape || !m_plot || !painter)
        return;
    m_shape->draw(painter, m_plot->canvasMap(QwtPlot::xBottom), m_plot->canvasMap(QwtPlot::yLeft),
                  QRectF(m_plot->canvas()->contentsRect()));
}

QRegion PlotOverlay::region() const
{
    if (!m_shape || !m_plot)
        return QRegion();
    const QRectF rect =
        QwtScaleMap::transform(m_plot->canvasMap(QwtPlot::xBottom),
                               m_plot->canvasMap(QwtPlot::yLeft), m_shape->boundingRect());
    return QRegion(rect.normalized().toRect());
}

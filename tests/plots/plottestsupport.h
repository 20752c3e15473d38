#pragma once

#include "plots/abstractplotwidget.h"
#include "plots/qwtplotex.h"

#include <QVector>
#include <qwt_plot_curve.h>

// A plot widget with one curve of the given points; shown widgets are sized to 600 x 400.
class CurvePlot : public AbstractPlotWidget
{
public:
    explicit CurvePlot(QWidget* parent = nullptr)
        : AbstractPlotWidget(parent)
    {
        QObject::connect(plot(), &QwtPlotEx::replotted, this, [this] { ++replots; });
    }

    QwtPlotCurve* addCurve(const QVector<QPointF>& points)
    {
        auto* curve = new QwtPlotCurve;
        curve->setSamples(points);
        curve->attach(plot());
        return curve;
    }

    using AbstractPlotWidget::autoscaledInterval;
    using AbstractPlotWidget::onAxisSettingsChanged;
    using AbstractPlotWidget::updateCursorLabelPosition;

    int replots = 0;
};

inline QVector<QPointF> line(double x0, double y0, double x1, double y1)
{
    return {QPointF(x0, y0), QPointF(x1, y1)};
}

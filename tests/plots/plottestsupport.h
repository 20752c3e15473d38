#pragma once

#include "plots/abstractplotwidget.h"
#include "plots/qwtplotex.h"

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QPalette>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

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

// Pixels in the text colour between an axis's ticks and its title, in an offscreen grab of the
// shown plot: how much of the axis's tick labels is drawn.
inline int axisLabelPixels(const AbstractPlotWidget& widget, int axis)
{
    QwtScaleWidget* scale = widget.plot()->axisWidget(axis);
    const QImage image = scale->grab().toImage();
    const QColor text = widget.palette().color(QPalette::Text);
    const int ticks = scale->scaleDraw()->maxTickLength() + 2;
    const int title = scale->titleHeightForWidth(scale->width()) + 2;
    int pixels = 0;
    for (int y = ticks; y < image.height() - title; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - text.red()) + qAbs(c.green() - text.green()) +
                    qAbs(c.blue() - text.blue()) <
                96)
                ++pixels;
        }
    }
    return pixels;
}

// The texts of the labels the axis draws: those of its major ticks inside the scale, not
// transparent.
inline QStringList visibleTickLabels(const AbstractPlotWidget& widget, int axis)
{
    QStringList labels;
    const QwtScaleDraw* draw = widget.plot()->axisScaleDraw(axis);
    const QwtScaleDiv div = widget.plot()->axisScaleDiv(axis);
    for (double tick : div.ticks(QwtScaleDiv::MajorTick)) {
        if (!div.contains(tick))
            continue;
        const QwtText text = draw->label(tick);
        if (text.color().alpha() == 0)
            continue;
        labels.append(text.text());
    }
    return labels;
}

// The labels of the axis's major ticks that would not show whole. A scale widget clips what it
// paints to itself, and the label size Qwt computes fits digits: glyphs with a descender (the p of
// pC, the µ of µA) reach below it by up to the font's descent. So each label, with that room below
// where it needs it, must fit inside its widget and the plot.
inline QStringList cutTickLabels(const AbstractPlotWidget& widget, int axis)
{
    QStringList cut;
    const QwtPlot* plot = widget.plot();
    const QwtScaleWidget* scale = plot->axisWidget(axis);
    if (!scale->isVisibleTo(plot))
        return cut;
    const QwtScaleDraw* draw = scale->scaleDraw();
    const QwtScaleDiv& div = draw->scaleDiv();
    const int descent = QFontMetrics(scale->font()).descent();
    for (double tick : div.ticks(QwtScaleDiv::MajorTick)) {
        if (!div.contains(tick))
            continue;
        const QwtText text = draw->label(tick);
        if (text.isEmpty() || text.color().alpha() == 0)
            continue;
        const bool descender = text.text().contains(QRegularExpression(QStringLiteral("[gjpqyµ]")));
        const QRect glyphs =
            draw->boundingLabelRect(scale->font(), tick).adjusted(0, 0, 0, descender ? descent : 0);
        const QRect inPlot = glyphs.translated(scale->geometry().topLeft());
        if (!scale->rect().contains(glyphs) || !plot->rect().contains(inPlot))
            cut.append(QStringLiteral("%1 at %2,%3 %4x%5 in a scale of %6x%7")
                           .arg(text.text())
                           .arg(glyphs.x())
                           .arg(glyphs.y())
                           .arg(glyphs.width())
                           .arg(glyphs.height())
                           .arg(scale->width())
                           .arg(scale->height()));
    }
    return cut;
}

/*
 * Sets up a drag-a-rectangle picker on a plot canvas and offers helpers to switch it, style it and
 * turn its rectangles into pixels. The constructor and setPickerEnabled install the same state
 * machine and rubber band, so a picker switched back on behaves like a new one.
 */
#include "plots/qwtplotpickerex.h"

#include "plots/pickersettings.h"

#include <qwt_picker_machine.h>
#include <qwt_plot.h>
#include <qwt_scale_map.h>

QwtPlotPickerEx::QwtPlotPickerEx(QWidget* canvas)
    : QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::RectRubberBand,
                    QwtPicker::AlwaysOff, canvas)
{
    setEnabled(true);
    setStateMachine(new QwtPickerDragRectMachine);
    setRubberBand(QwtPicker::RectRubberBand);
}

QwtPlotPickerEx::~QwtPlotPickerEx() = default;

void setPickerEnabled(QwtPicker* picker, bool on)
{
    if (!picker)
        return;
    picker->setEnabled(on);
    // The picker owns its machine and deletes the one it replaces, so each switch-on needs a fresh
    // object.
    picker->setStateMachine(on ? new QwtPickerDragRectMachine : nullptr);
    picker->setRubberBand(on ? QwtPicker::RectRubberBand : QwtPicker::NoRubberBand);
}

QPen pickerPen(const PickerSettings& settings)
{
    QPen pen;
    pen.setCapStyle(Qt::RoundCap);
    pen.setColor(settings.color());
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setStyle(settings.style());
    pen.setWidth(settings.size());
    return pen;
}

QRectF pickerRectToPixels(QwtPlotPicker* picker, const QRectF& rect, QwtPlot* plot)
{
    // Without a picker or plot there are no scale maps, so the caller gets a null rectangle.
    if (!picker || !plot)
        return QRectF();
    return QwtScaleMap::transform(plot->canvasMap(picker->xAxis()),
                                  plot->canvasMap(picker->yAxis()), rect);
}

QRectF minimumPickerRect()
{
    return QRectF(0.0, 0.0, 5.0, 5.0);
}

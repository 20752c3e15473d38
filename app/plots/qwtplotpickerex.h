#pragma once

#include <QPen>
#include <QRectF>
#include <qwt_plot_picker.h>

class PickerSettings;
class QwtPicker;
class QwtPlot;

// The rectangle picker of the zoomable plots. The mapping plot marks a rectangle it took as a
// selection so that it can ignore the click that ends the drag.
class QwtPlotPickerEx : public QwtPlotPicker
{
    Q_OBJECT

public:
    explicit QwtPlotPickerEx(QWidget* canvas);
    ~QwtPlotPickerEx() override;

    void setRectangleSelected(bool selected) { m_rectangleSelected = selected; }
    bool rectangleSelected() const { return m_rectangleSelected; }

private:
    bool m_rectangleSelected = false;
};

// Switching the picker off also drops its state machine, so no rubber band is drawn and no
// rectangle is reported while a cursor is dragged or zooming is off.
void setPickerEnabled(QwtPicker* picker, bool on);
QPen pickerPen(const PickerSettings& settings);
// A rectangle in plot coordinates of the picker's axes, mapped to canvas pixels.
QRectF pickerRectToPixels(QwtPlotPicker* picker, const QRectF& rect, QwtPlot* plot);
// Picked rectangles narrower or lower than this, in pixels, are taken for stray clicks.
QRectF minimumPickerRect();

/*
 * Sends synthetic mouse events to a plot canvas and maps plot values to the pixels to aim at.
 * Every gesture ends in send(), which delivers the event before it returns, so a test can check
 * the effect at once. Call showFixed() before toPixel(), because the pixel positions depend on the
 * size and the axis scales it sets up.
 */
#pragma once

#include "plots/abstractplotwidget.h"
#include "plots/qwtplotex.h"

#include <QApplication>
#include <QMouseEvent>
#include <QtTest>

// Mouse input sent straight to a plot canvas, with the button state a drag really has.
namespace CanvasInput {

// The argument buttons is the state after the event, as Qt defines it: a press includes its own
// button, a release does not.
inline void send(QWidget* canvas, QEvent::Type type, const QPointF& pos, Qt::MouseButton button,
                 Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, pos, canvas->mapToGlobal(pos.toPoint()), button, buttons, modifiers);
    QApplication::sendEvent(canvas, &event);
}

inline void press(QWidget* canvas, const QPointF& pos, Qt::MouseButton button = Qt::LeftButton)
{
    send(canvas, QEvent::MouseButtonPress, pos, button, button);
}

inline void move(QWidget* canvas, const QPointF& pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    send(canvas, QEvent::MouseMove, pos, Qt::NoButton, buttons);
}

inline void release(QWidget* canvas, const QPointF& pos, Qt::MouseButton button = Qt::LeftButton)
{
    send(canvas, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

inline void click(QWidget* canvas, const QPointF& pos, Qt::MouseButton button = Qt::LeftButton)
{
    press(canvas, pos, button);
    release(canvas, pos, button);
}

// Follows Qt's order for a real double click: press, release, double click, release. The canvas
// therefore sees an ordinary click first.
inline void doubleClick(QWidget* canvas, const QPointF& pos,
                        Qt::MouseButton button = Qt::LeftButton)
{
    click(canvas, pos, button);
    send(canvas, QEvent::MouseButtonDblClick, pos, button, button);
    release(canvas, pos, button);
}

// A left-button drag in a few steps, as a rubber band or a window drag sees it.
inline void drag(QWidget* canvas, const QPointF& from, const QPointF& to)
{
    press(canvas, from);
    // From (10,10) to (50,90) the step is (10,20), with moves at (20,30), (30,50), (40,70) and
    // (50,90). The last move reaches the target before the button is released there.
    const QPointF step = (to - from) / 4.0;
    for (int i = 1; i <= 4; ++i)
        move(canvas, from + step * i);
    release(canvas, to);
}

// Shows the plot at a known size and lays it out with fixed axes.
inline void showFixed(AbstractPlotWidget& plot, double x0, double x1, double y0, double y1)
{
    AxisSettings x = plot.axisSettings(QwtPlot::xBottom);
    x.setAutoScaling(false);
    x.setInterval(x0, x1, 0.0);
    plot.setAxisSettings(QwtPlot::xBottom, x);
    AxisSettings y = plot.axisSettings(QwtPlot::yLeft);
    y.setAutoScaling(false);
    y.setInterval(y0, y1, 0.0);
    plot.setAxisSettings(QwtPlot::yLeft, y);
    plot.resize(640, 480);
    plot.show();
    // A window that is not exposed in time only gives a warning, and the setup goes on.
    if (!QTest::qWaitForWindowExposed(&plot))
        qWarning("plot window not exposed");
    // Replots and handles pending events so that the canvas maps fit the new scales and size
    // before toPixel() reads them.
    plot.replot();
    QApplication::processEvents();
}

inline QPointF toPixel(const AbstractPlotWidget& plot, const QPointF& value,
                       int yAxis = QwtPlot::yLeft)
{
    return QPointF(plot.plot()->canvasMap(QwtPlot::xBottom).transform(value.x()),
                   plot.plot()->canvasMap(yAxis).transform(value.y()));
}

} // namespace CanvasInput

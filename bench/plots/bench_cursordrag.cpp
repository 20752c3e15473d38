// Cursor-drag latency against a full replot, on curves of 10 000 and 1 000 000 points. A drag
// paints only the cursor overlay, so its latency must not grow with the curve.
#include "plots/abstractplotwidget.h"
#include "plots/cursoreditor.h"
#include "plots/qwtplotcursor.h"
#include "plots/qwtplotex.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVector>
#include <benchmark/benchmark.h>
#include <qwt_plot_curve.h>

#include <cmath>
#include <memory>
#include "benchmain.h"

namespace {

// Times a cursor drag and a full replot on a shown plot whose curve has range(0) points. The
// constructor shows and draws the plot before either loop starts. The drag depends on its order:
// the cursor is added and selected, a press on it opens the overlay, moves follow and a release
// ends it.
class BenchPlot : public AbstractPlotWidget
{
public:
    explicit BenchPlot(int points)
    {
        QVector<QPointF> samples(points);
        // x stays below 100, inside the fixed axis interval: with 10000 points the last one is at
        // 99.99.
        for (int i = 0; i < points; ++i)
            samples[i] =
                QPointF(100.0 * i / points, std::sin(i * 0.001) + 0.3 * std::sin(i * 0.37));
        auto* curve = new QwtPlotCurve;
        curve->setSamples(samples);
        curve->attach(plot());
        AxisSettings axis = axisSettings(QwtPlot::xBottom);
        axis.setAutoScaling(false);
        axis.setInterval(0.0, 100.0, 0.0);
        setAxisSettings(QwtPlot::xBottom, axis);
        resize(1024, 600);
        show();
        // Handles the events queued by showing the widget, so that they do not fall into the first
        // timed iteration.
        QApplication::processEvents();
        replot();
        QApplication::processEvents();
    }
};

// A move carries no button of its own but reports the left one as held, as during a drag.
// sendEvent returns only after the canvas has handled it.
void sendMove(QWidget* canvas, const QPoint& point)
{
    QMouseEvent move(QEvent::MouseMove, point, canvas->mapToGlobal(point), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
}

void BM_CursorDrag(benchmark::State& state)
{
    BenchPlot plot(int(state.range(0)));
    PlotCursor cursor(1, 50.0, QStringLiteral("%1"));
    plot.addCursor(&cursor, EnclosedCursor);
    plot.setCursorLabelVisible(1, true);
    plot.selectCursor(1);
    QApplication::processEvents();

    QWidget* canvas = plot.plot()->canvas();
    // The press must land on the cursor, so its position is rounded to the nearest whole pixel.
    const QPoint start(int(std::lround(plot.cursorItem(1)->pixelPosition())), 200);
    QMouseEvent press(QEvent::MouseButtonPress, start, canvas->mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &press);
    // Without an overlay the loop would time moves that drag nothing.
    if (!plot.cursorEditor()->overlay()) {
        state.SkipWithError("drag did not begin");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        // Back and forth over 40 pixels; each move repaints the overlay before the next.
        const int offset = (step++ % 40) - 20;
        // Step 0 is 20 pixels left of the start, step 39 is 19 right and step 40 is 20 left again,
        // so consecutive moves always differ.
        sendMove(canvas, start + QPoint(offset, 0));
        QApplication::processEvents();
    }
    QMouseEvent release(QEvent::MouseButtonRelease, start, canvas->mapToGlobal(start),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &release);
    state.SetLabel(std::to_string(state.range(0)) + " points");
}

void BM_FullReplot(benchmark::State& state)
{
    BenchPlot plot(int(state.range(0)));
    for (auto _ : state) {
        plot.replot();
        // Includes any canvas painting that replot() left to the event loop.
        QApplication::processEvents();
    }
    state.SetLabel(std::to_string(state.range(0)) + " points");
}

BENCHMARK(BM_CursorDrag)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullReplot)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

CORVANE_BENCHMARK_MAIN(QApplication)

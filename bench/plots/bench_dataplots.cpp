// Responsiveness of the data plots with large data: a scope replot with 1 000 000 curve points,
// the mapping chart's replot, hit test and event intake with 10 000 to 200 000 events over five
// channels (which must grow linearly), and a PRPD refresh of 36 000 cells as the 2 Hz view
// model sends them; one channel's event table through the steps of a filter drag; and the
// mapping's event charts composing a frame afresh.
#include "plots/mappingplotwidget.h"
#include "plots/prpdplotwidget.h"
#include "plots/qwteventseriesdata.h"
#include "plots/qwtplotex.h"
#include "plots/qwtplotmultisymbolchart.h"
#include "plots/scopeplotwidget.h"

#include <QApplication>
#include <QVector3D>
#include <benchmark/benchmark.h>
#include <qwt_scale_map.h>
#include <qwt_symbol.h>
#include <qwt_transform.h>

#include "benchmain.h"
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int Channels = 5;

void showPlot(AbstractPlotWidget& plot)
{
    plot.resize(1024, 600);
    plot.show();
    QApplication::processEvents();
}

void repaint(AbstractPlotWidget& plot)
{
    plot.replot();
    QApplication::processEvents();
}

void BM_ScopeReplot(benchmark::State& state)
{
    const int points = int(state.range(0));
    QVector<QPointF> samples(points);
    for (int i = 0; i < points; ++i)
        samples[i] = QPointF(1e-9 * i, std::sin(i * 0.001) + 0.3 * std::sin(i * 0.37));
    ScopePlotWidget plot;
    plot.addDataset(samples, 1, Qt::red, QStringLiteral("TDR"), true, LinesStyle);
    showPlot(plot);
    for (auto _ : state)
        repaint(plot);
    state.SetLabel(std::to_string(points) + " points");
}

// Events spread over the channels, all classes mixed, a tenth selected.
struct MappingFixture
{
    explicit MappingFixture(int count)
    {
        const int classes[] = {0x4, 0x2, 0x1, 0x40, 0x24, 0x12, 0x9, 0x100};
        for (int c = 0; c < Channels; ++c)
            plot.addChannel(c, QStringLiteral("L%1").arg(c + 1), QColor::fromHsv(c * 60, 200, 200),
                            QwtSymbol::Ellipse);
        plot.setVisibleEventClasses(true, true, true, true, true);
        for (int i = 0; i < count; ++i) {
            const double position = std::fmod(i * 7.3, 1000.0);
            const double charge = 1e-12 * std::pow(10.0, std::fmod(i * 0.37, 4.0));
            events.emplace_back(std::make_unique<MappingEvent>(i, position, charge, i % 2 == 0, 0.0,
                                                               0.0, 0.0, classes[i % 8], 0, 0));
            perChannel[i % Channels].append(events.back().get());
        }
    }

    void fill()
    {
        for (int c = 0; c < Channels; ++c)
            plot.addEvent(c, perChannel[c]);
    }

    MappingPlotWidget plot;
    std::vector<std::unique_ptr<MappingEvent>> events;
    QVector<MappingEvent*> perChannel[Channels];
};

void BM_MappingReplot(benchmark::State& state)
{
    MappingFixture fixture(int(state.range(0)));
    fixture.fill();
    QSet<int> selection;
    for (int i = 0; i < int(state.range(0)); i += 10)
        selection.insert(i);
    fixture.plot.selectEvents(selection);
    showPlot(fixture.plot);
    for (auto _ : state)
        repaint(fixture.plot);
    state.SetComplexityN(state.range(0));
}

void BM_MappingEventsAt(benchmark::State& state)
{
    MappingFixture fixture(int(state.range(0)));
    fixture.fill();
    showPlot(fixture.plot);
    repaint(fixture.plot);
    const QRectF area = fixture.plot.plot()->canvas()->contentsRect();
    const QRectF corner(area.topLeft(), area.size() / 3.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixture.plot.eventsAt(area));
        benchmark::DoNotOptimize(fixture.plot.eventsAt(corner));
    }
    state.SetComplexityN(state.range(0));
}

void BM_MappingAddEvents(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<MappingFixture>(int(state.range(0)));
        state.ResumeTiming();
        fixture->fill();
        state.PauseTiming();
        fixture.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

// One channel's event table through a filter drag: each step gives it its events less a band
// of charges (the band moves on), then the drawing reads them in flag order.
void BM_MappingEventsFilterStep(benchmark::State& state)
{
    const int count = int(state.range(0));
    QVector<QwtEventSeriesData::Event> events;
    for (int id = 1; id <= count; ++id) {
        const int flags = (id % 7 == 0) ? 0x2 : 0x4;
        events.append({id, flags, QPointF(id * 104729LL % 1000 * 0.1, id * 7919LL % 5000), 0});
    }
    QwtEventSeriesData series;
    series.setEvents(events);
    benchmark::DoNotOptimize(series.samples().size());
    QVector<QwtEventSeriesData::Event> kept;
    kept.reserve(count);
    int step = 0;
    for (auto _ : state) {
        const double low = (step++ * 35) % 2500;
        kept.clear();
        for (const QwtEventSeriesData::Event& event : qAsConst(events)) {
            if (event.point.y() >= low)
                kept.append(event);
        }
        series.setEvents(kept);
        benchmark::DoNotOptimize(series.samples().size());
    }
}

// The mapping's event charts alone, four phases of `range(0)` events each, drawn into a picture
// of a field laptop's canvas size; every frame follows a small rescale of the position axis, so
// that each composes every symbol afresh (the first frame of a zoom or of a wide filter step).
// Positions and charges repeat with the event's id as in the mapping view's benchmark.
void BM_MappingChartsComposeFrame(benchmark::State& state)
{
    const int count = int(state.range(0));
    QwtPlotEx plot;
    QList<QwtPlotMultiSymbolChart*> charts;
    int id = 1;
    for (int phase = 0; phase < 4; ++phase) {
        auto* chart = new QwtPlotMultiSymbolChart;
        chart->setClassSymbol(0x4, new QwtSymbol(QwtSymbol::Ellipse,
                                                 QBrush(QColor::fromHsv(phase * 60, 200, 200)),
                                                 QPen(Qt::black), QSize(5, 5)));
        QVector<QwtEventSeriesData::Event> events;
        for (int i = 0; i < count; ++i, ++id) {
            const double position = (id * 104729LL % 1000) * 0.1;
            const double charge = ((id * 7919LL) % 5000 + 1) * 1e-12;
            events.append({id, 0x4, QPointF(position, charge), 0});
        }
        chart->setEvents(events);
        chart->attach(&plot);
        charts.append(chart);
    }
    const QRectF canvas(0.0, 0.0, 1139.0, 582.0);
    QwtScaleMap xMap;
    xMap.setPaintInterval(canvas.left(), canvas.right());
    QwtScaleMap yMap;
    yMap.setTransformation(new QwtLogTransform);
    yMap.setScaleInterval(1e-12, 1e-8);
    yMap.setPaintInterval(canvas.bottom(), canvas.top());
    QImage picture(canvas.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    int frame = 0;
    for (auto _ : state) {
        xMap.setScaleInterval(0.0, frame++ % 2 ? 100.0 : 100.5);
        QwtScaleMap maps[QwtPlot::axisCnt];
        for (QwtScaleMap& map : maps)
            map = xMap;
        maps[QwtPlot::yLeft] = yMap;
        QPainter painter(&picture);
        plot.drawItems(&painter, canvas, maps);
    }
    for (QwtPlotMultiSymbolChart* chart : charts) {
        chart->detach();
        delete chart;
    }
    state.counters["events"] = double(count * 4);
}

void BM_PrPdRefresh(benchmark::State& state)
{
    // 360 phase bins x 100 charge bins, every cell filled.
    const int phaseBins = 360;
    const int chargeBins = int(state.range(0)) / phaseBins;
    QVector<QVector<QVector3D>> frames(2);
    for (int f = 0; f < frames.size(); ++f) {
        for (int p = 0; p < phaseBins; ++p) {
            for (int q = 0; q < chargeBins; ++q) {
                const double charge = std::pow(10.0, -12.0 + 4.0 * (q + 0.5) / chargeBins);
                const double count = 1.0 + 500.0 * std::exp(-std::pow((p - 90 - 30 * f) / 40.0, 2) -
                                                            std::pow((q - 50) / 20.0, 2));
                frames[f].append(QVector3D(p + 0.5f, float(charge), float(count)));
            }
        }
    }
    PrPdPlotWidget plot;
    plot.setPhase(0);
    showPlot(plot);
    int frame = 0;
    for (auto _ : state) {
        plot.setData(frames[frame], 0);
        QApplication::processEvents();
        frame ^= 1;
    }
    state.SetLabel(std::to_string(frames[0].size()) + " cells");
}

BENCHMARK(BM_ScopeReplot)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MappingReplot)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_MappingEventsAt)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_MappingAddEvents)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_MappingEventsFilterStep)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MappingChartsComposeFrame)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrPdRefresh)->Arg(36000)->Unit(benchmark::kMillisecond);

} // namespace

CORVANE_BENCHMARK_MAIN(QApplication)

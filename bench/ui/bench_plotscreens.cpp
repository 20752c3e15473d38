// GUI-thread cost of the composite plots at an hour's scale: one charge-voltage update with a
// million charge and a million voltage points through both views, and the TDR overview of a
// million-sample chunk with 2000 PD events, plus one step to an event; the TDR figures include
// painting both canvases, as the next frame does.
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "data/channelinfo.h"
#include "data/data.h"
#include "db/taskentity.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "plots/qwtplotex.h"
#include "plots/scopeoverviewplotwidget.h"
#include "plots/scopeplotwidget.h"
#include "processing/mapping/pdeventdata.h"
#include "ui/plotscreens/chargevoltagedetailsplot.h"
#include "ui/plotscreens/chargevoltageoverviewplot.h"
#include "ui/plotscreens/chargevoltageplot.h"
#include "ui/plotscreens/tdrplot.h"
#include "viewmodels/channelview.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/curvestatistics.h"
#include "viewmodels/pdeventchannelview.h"
#include "viewmodels/plots/tdrplotviewmodel.h"
#include "viewmodels/viewservice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <qwt_plot_canvas.h>

#include "benchmain.h"

#include <sys/resource.h>

#include <cmath>
#include <memory>

namespace {

constexpr int Samples = 1000000;
constexpr int Events = 2000;

// Until what the worker delivers asks it for nothing more: a view's results that arrived after
// the last pass would otherwise replace what a benchmark measures at a moment of their own.
void settle()
{
    BackgroundWorker* worker = CoreContext::instance()->backgroundWorker();
    for (int i = 0; i < 50; ++i) {
        worker->waitForIdle(60000);
        QCoreApplication::processEvents();
        if (i >= 2 && worker->isIdle())
            break;
    }
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

struct Fixture
{
    Fixture()
        : task(std::make_unique<Task>(Db::TaskEntity(QUuid::createUuid()), nullptr))
        , device(QUuid::createUuid())
    {
        measurement = task->createMeasurement(QStringLiteral("m"));
        measurement->setSemantic(7);
    }

    ChannelKey addChannel(int id, int semantic, int type, int phase)
    {
        ChannelInfo info;
        info.id = id;
        info.name = QStringLiteral("c%1").arg(id);
        info.type = type;
        info.semantic = semantic;
        info.phaseId = phase;
        info.sampleRate = 100.0;
        measurement->addChannel(info, device);
        return ChannelKey(measurement->dataContainerUuid(), device, id);
    }

    template <typename View> QList<QSharedPointer<View>> views(const ChannelKey& key) const
    {
        QList<QSharedPointer<View>> result;
        const auto channel = measurement->data()->channel(key);
        for (const auto& view :
             CoreContext::instance()->channelViewRepository()->views(channel.data())) {
            if (const auto typed = view.template dynamicCast<View>())
                result.append(typed);
        }
        return result;
    }

    std::unique_ptr<Task> task;
    ManagedDeviceUuid device;
    Measurement* measurement = nullptr;
};

// One update of an hour's charge and voltage, as the live view models deliver it ten times a
// second: the detect-level filter, both views' curves and the window following the data.
// range(0) points per curve: what the view service hands over after its reduction (two points
// per bucket), or a million, every sample of an unreduced hour.
void BM_ChargeVoltageUpdate(benchmark::State& state)
{
    const int points = int(state.range(0));
    Fixture fixture;
    const ChannelKey charge = fixture.addChannel(1, 10000, 2, 0);
    const ChannelKey voltage = fixture.addChannel(2, 10004, 2, 0);
    ChargeVoltagePlot plot;
    plot.setOverviewVisible(true);
    plot.resize(1280, 800);
    plot.show();
    plot.setMeasurement(fixture.task.get(), fixture.measurement);
    settle();
    plot.ui().overviewPlot->onFrequencyChanged(0.1);

    QVector<QPointF> charges;
    QVector<QPointF> voltages;
    charges.reserve(points);
    voltages.reserve(points);
    for (int i = 0; i < points; ++i) {
        const double t = i * (3600.0 / points);
        charges.append(QPointF(t, ((i * 7919LL) % 1000) * 1e-12));
        voltages.append(QPointF(t, 1e4 * std::sin(t * 0.6283)));
    }
    const auto chargeViews = fixture.views<ChannelView>(charge);
    const auto voltageViews = fixture.views<ChannelView>(voltage);
    for (auto _ : state) {
        for (const auto& view : chargeViews)
            view->setData(charges, CurveStatistics());
        for (const auto& view : voltageViews)
            view->setData(voltages, CurveStatistics());
    }
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_ChargeVoltageUpdate)
    ->Arg(2 * ViewService::BucketCount)
    ->Arg(Samples)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

struct TdrFixture
{
    TdrFixture()
    {
        events = fixture.addChannel(1, 10001, 3, 1);
        pd = fixture.addChannel(2, 10002, 2, 1);
        plot.setOverviewVisible(true);
        plot.resize(1280, 800);
        plot.show();
        plot.setMeasurement(fixture.task.get(), fixture.measurement);
        settle();
        QVector<QPointF> samples;
        samples.reserve(Samples);
        for (int i = 0; i < Samples; ++i)
            samples.append(QPointF(i * 1e-8, ((i * 31LL) % 200 - 100) * 1e-12));
        for (const auto& view : fixture.views<ChannelView>(pd))
            view->setData(samples, CurveStatistics());
        const QList<PdEventData> list = eventList(0.0);
        // Every view of the events, the detail's too, holds all of them, as a window over the
        // whole chunk would: the views computed for the first windows (none here, the channel
        // holds no events) come first and are replaced.
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto& view : fixture.views<PdEventChannelView>(events))
                view->setEvents(list, qMakePair(0.0, 1000.0));
            settle();
        }
        key = plot.overviewModel(1)->keys().value(0, -1);
    }

    // The events, each later pulse shift seconds after where it was first; from the first
    // event on, or from the second one (the first is the one the window stands on).
    QList<PdEventData> eventList(double shift, int firstMoved = 0) const
    {
        QList<PdEventData> list;
        for (int i = 0; i < Events; ++i) {
            PdEventData event(PdEventId(i + 1), i + 1, events, 1);
            event.setTimes(i * 5e-6, i * 5e-6 + 2e-6 + (i >= firstMoved ? shift : 0.0));
            event.setNearEnd(true);
            event.setClassification(0x04);
            list.append(event);
        }
        return list;
    }

    Fixture fixture;
    ChannelKey events;
    ChannelKey pd;
    TdrPlot plot;
    int key = -1;
};

// Paints both canvases at once, as the next frame would: what the cursor calls left to draw is
// part of their cost.
void paintCanvases(TdrPlot& plot)
{
    plot.ui().scopeOverviewPlot->plot()->canvas()->repaint();
    plot.ui().scopeDetailsPlot->plot()->canvas()->repaint();
}

void BM_TdrOverview(benchmark::State& state)
{
    TdrFixture tdr;
    paintCanvases(tdr.plot);
    for (auto _ : state) {
        // As the view model reports a new cursor set: the old one goes first.
        tdr.plot.onRemoveCursorsOverview(tdr.key, 1);
        tdr.plot.onShowOverview(tdr.key, 1);
        tdr.plot.onShowCursorsOverview(tdr.key, 1);
        paintCanvases(tdr.plot);
    }
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_TdrOverview)->Unit(benchmark::kMillisecond);

void BM_TdrGoToEvent(benchmark::State& state)
{
    TdrFixture tdr;
    paintCanvases(tdr.plot);
    int index = 0;
    double stepMs = 0.0;
    double frameMs = 0.0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        tdr.plot.goToEvent((index += 37) % Events, false);
        stepMs += clock.nsecsElapsed() / 1e6;
        clock.start();
        paintCanvases(tdr.plot);
        frameMs += clock.nsecsElapsed() / 1e6;
    }
    // The step itself, and the frame that draws both canvases after it.
    state.counters["step_ms"] = benchmark::Counter(stepMs, benchmark::Counter::kAvgIterations);
    state.counters["frame_ms"] = benchmark::Counter(frameMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TdrGoToEvent)->Unit(benchmark::kMicrosecond);

// The views deliver the events anew, as after a pulse was dragged or the worker recomputed a
// window: the same events, the later pulses of the last `moved` events moved back and forth,
// through the view models to both plots, and the next frame. With all 2000 the first event's
// pulse moves too, and with it the window on it: the views of the new window, recomputed from
// the stored channel (which holds no events), take the detail's events away, and the next
// delivery brings them back, so the detail plot's cursor set goes and comes whole. With fewer
// the window stays and the detail keeps the cursors of its events.
void BM_TdrEventsChanged(benchmark::State& state)
{
    TdrFixture tdr;
    const int firstMoved = Events - int(state.range(0));
    const QList<PdEventData> lists[2] = {tdr.eventList(1e-7, firstMoved),
                                         tdr.eventList(0.0, firstMoved)};
    const auto views = tdr.fixture.views<PdEventChannelView>(tdr.events);
    paintCanvases(tdr.plot);
    int pass = 0;
    double deliverMs = 0.0;
    double frameMs = 0.0;
    QElapsedTimer clock;
    for (auto _ : state) {
        const QList<PdEventData>& list = lists[pass++ % 2];
        clock.start();
        for (const auto& view : views)
            view->setEvents(list, qMakePair(0.0, 1000.0));
        deliverMs += clock.nsecsElapsed() / 1e6;
        clock.start();
        paintCanvases(tdr.plot);
        frameMs += clock.nsecsElapsed() / 1e6;
    }
    // The delivery through the view models to both plots, and the frame that draws them.
    state.counters["deliver_ms"] =
        benchmark::Counter(deliverMs, benchmark::Counter::kAvgIterations);
    state.counters["frame_ms"] = benchmark::Counter(frameMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TdrEventsChanged)
    ->ArgName("moved")
    ->Arg(Events)
    ->Arg(Events - 1)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::preferOffscreen();
    QApplication app(argc, argv);
    CoreContext::registerMetaTypes();
    CoreContext::instance()->backgroundWorker()->start();
    const int result = BenchSupport::runBenchmarks(argc, argv);
    CoreContext::instance()->backgroundWorker()->drain(5000);
    CoreContext::instance()->backgroundWorker()->stop();
    return result;
}

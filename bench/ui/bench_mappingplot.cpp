// GUI-thread cost of the PD mapping view fed through the real view models: one refresh of four
// phases at 10 000 and 50 000 events each, with and without drawing the frame, the frame alone,
// frames while the events grow, a burst of 100 change signals per phase as a live measurement
// produces them, and 200 scripted steps of the PD-level filter handle, each followed by what the
// event loop does with it. The GUI events of a refresh and of a drag are timed one by one by the
// stall probe.
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channelinfo.h"
#include "data/data.h"
#include "db/taskentity.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "plots/mappingplotwidget.h"
#include "plots/qwtplotex.h"
#include "processing/mapping/mappingeventcontainer.h"
#include "processing/mapping/pdeventdata.h"
#include "ui/kit/rangesliders.h"
#include "ui/kit/spanslider.h"
#include "ui/plotscreens/mappingplot.h"
#include "ui/plotscreens/plotpresets.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/pdeventchannelview.h"
#include "viewmodels/plots/mappingplotviewmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <qwt_plot.h>

#include "benchmain.h"
#include "guistallprobe.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A located event whose charge, position and time spread evenly with its id.
PdEventData benchEvent(int id, const ChannelKey& key, int phase)
{
    PdEventData event(PdEventId(id), id, key, phase);
    const double charge = ((id * 7919LL) % 5000 + 1) * 1e-12;
    event.setAmplitudes(charge, charge / 2);
    const double position = (id * 104729LL % 1000) * 0.1;
    event.setPositions(position, 100.0 - position);
    event.setTimes(id * 1e-3, id * 1e-3 + 1e-6);
    event.setTestVoltage(10000.0);
    event.setClassification(0x04);
    event.setOperationMode(2);
    return event;
}

const int Phases[] = {0, 1, 2, 4};

void settle()
{
    for (int i = 0; i < 3; ++i) {
        CoreContext::instance()->backgroundWorker()->waitForIdle(60000);
        QCoreApplication::processEvents();
    }
}

struct MappingFixture
{
    explicit MappingFixture(int eventsPerPhase)
        : task(std::make_unique<Task>(Db::TaskEntity(QUuid::createUuid()), nullptr))
        , device(QUuid::createUuid())
    {
        measurement = task->createMeasurement(QStringLiteral("m"));
        measurement->setSemantic(7);
        for (int phase : Phases) {
            ChannelInfo info;
            info.id = 1 + phase;
            info.name = QStringLiteral("events%1").arg(phase);
            info.type = 3;
            info.semantic = 10001;
            info.phaseId = phase;
            measurement->addChannel(info, device);
            keys.insert(phase, ChannelKey(measurement->dataContainerUuid(), device, info.id));
        }
        plot = std::make_unique<MappingPlot>();
        plot->resize(1280, 800);
        plot->show();
        plot->setLiveMode(false);
        plot->setTask(task.get());
        settle();
        grow(eventsPerPhase);
    }

    // Gives every phase `count` more events and waits until the view models have them.
    void grow(int count)
    {
        for (int phase : Phases) {
            QList<PdEventData>& events = eventsByPhase[phase];
            events.reserve(events.size() + count);
            for (int i = 0; i < count; ++i, ++nextId) {
                const int id = nextId;
                events.append(benchEvent(id, keys.value(phase), phase));
            }
            const auto channel = measurement->data()->channel(keys.value(phase));
            for (const auto& view :
                 CoreContext::instance()->channelViewRepository()->views(channel.data())) {
                if (const auto typed = view.dynamicCast<PdEventChannelView>())
                    typed->setEvents(events, qMakePair(0.0, 100.0));
            }
        }
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            settle();
            bool all = true;
            for (int phase : Phases) {
                all = all &&
                      plot->viewModel(phase)->events().size() == eventsByPhase.value(phase).size();
            }
            if (all)
                break;
        }
    }

    std::unique_ptr<Task> task;
    ManagedDeviceUuid device;
    Measurement* measurement = nullptr;
    std::unique_ptr<MappingPlot> plot;
    QHash<int, ChannelKey> keys;
    QHash<int, QList<PdEventData>> eventsByPhase;
    int nextId = 1;
};

// Hides every event and shows it again, signals blocked: the next refresh of each phase then
// hands the plot all its events, as after a filter change, instead of the ones added since.
void rehandAllEvents(MappingFixture& fixture)
{
    for (int phase : Phases) {
        MappingPlotViewModel* model = fixture.plot->viewModel(phase);
        const QSignalBlocker quiet(model);
        const int classes = model->visibleEventClasses();
        model->setVisibleEventClasses(0);
        model->setVisibleEventClasses(classes);
    }
}

// One refresh of every phase: the plot takes the phase's events anew and re-selects.
void BM_MappingRefresh(benchmark::State& state)
{
    MappingFixture fixture(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        rehandAllEvents(fixture);
        state.ResumeTiming();
        for (int phase : Phases)
            fixture.plot->onEventsChanged(phase);
    }
    state.counters["events"] = double(state.range(0) * 4);
}
BENCHMARK(BM_MappingRefresh)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// One refresh of every phase and the frame that shows it: the plot drawn into an image.
void BM_MappingRefreshAndPaint(benchmark::State& state)
{
    MappingFixture fixture(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        rehandAllEvents(fixture);
        state.ResumeTiming();
        for (int phase : Phases)
            fixture.plot->onEventsChanged(phase);
        benchmark::DoNotOptimize(fixture.plot->grabPlot());
    }
    state.counters["events"] = double(state.range(0) * 4);
}
BENCHMARK(BM_MappingRefreshAndPaint)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// One frame of the plot alone with 4 x 10 000 and 4 x 50 000 events on the canvas: with its
// events unchanged (the picture of the last frame serves again), with one event selected anew
// before each frame, as a click does, and after a rescale of the position axis, which composes
// every event symbol afresh (the first frame of a zoom or of a filter step across the width).
void BM_MappingFrame(benchmark::State& state)
{
    MappingFixture fixture(int(state.range(0)));
    const bool reselect = state.range(1) == 1;
    const bool rescale = state.range(1) == 2;
    auto* widget = fixture.plot->findChild<MappingPlotWidget*>();
    AxisSettings position = widget->axisSettings(QwtPlot::xBottom);
    position.setAutoScaling(false);
    int id = 1;
    for (auto _ : state) {
        if (reselect)
            fixture.plot->selectEvent(id++ % int(state.range(0)) + 1);
        if (rescale) {
            position.setInterval(0.0, id++ % 2 ? 100.0 : 100.5, 0.0);
            widget->setAxisSettings(QwtPlot::xBottom, position);
        }
        // Drops the canvas's backing store, so that the grab draws every item anew.
        widget->replot();
        benchmark::DoNotOptimize(fixture.plot->grabPlot());
    }
    state.counters["events"] = double(state.range(0) * 4);
}
BENCHMARK(BM_MappingFrame)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->Args({50000, 2})
    ->Unit(benchmark::kMillisecond);

// A live measurement: between two frames every phase gains 25 events; the refresh of the four
// phases and the drawn frame are timed, the view models' own processing is not (the longest GUI
// event of it is given on its own). Flat when the time per frame hardly grows with the events
// already shown.
void BM_MappingLiveGrowth(benchmark::State& state)
{
    MappingFixture fixture(int(state.range(0)));
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (int phase : Phases)
        blockers.push_back(std::make_unique<QSignalBlocker>(fixture.plot->viewModel(phase)));
    double worst = 0.0;
    double refreshes = 0.0;
    double processing = 0.0;
    auto* probe = static_cast<StallProbeApplication*>(qApp);
    for (auto _ : state) {
        state.PauseTiming();
        probe->startMeasuring();
        fixture.grow(25);
        probe->stopMeasuring();
        processing = std::max(processing, probe->longestMs());
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        for (int phase : Phases)
            fixture.plot->onEventsChanged(phase);
        refreshes += timer.nsecsElapsed() / 1e6;
        benchmark::DoNotOptimize(fixture.plot->grabPlot());
        worst = std::max(worst, timer.nsecsElapsed() / 1e6);
    }
    state.counters["worst_frame_ms"] = worst;
    state.counters["processing_longest_event_ms"] = processing;
    // The refresh of the four phases alone, without drawing.
    state.counters["refresh_ms"] = refreshes / double(state.iterations());
    state.counters["events_at_end"] = double(fixture.eventsByPhase.value(0).size() * 4);
}
BENCHMARK(BM_MappingLiveGrowth)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

// 100 consecutive change signals per phase, as a live measurement may send them.
void BM_MappingRefreshBurst(benchmark::State& state)
{
    MappingFixture fixture(int(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            for (int phase : Phases)
                emit fixture.plot->viewModel(phase)->eventsChanged(phase);
        }
    }
}
BENCHMARK(BM_MappingRefreshBurst)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Sets its flag once the watched widget has painted.
class PaintWatch : public QObject
{
public:
    PaintWatch(QObject* parent, bool* painted)
        : QObject(parent)
        , m_painted(painted)
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            *m_painted = true;
        return QObject::eventFilter(watched, event);
    }

private:
    bool* m_painted;
};

// Runs what the event loop has, a few passes (a frame's drawing is posted by the work before it).
void drainEvents()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// 200 handle steps of the PD-level filter over four phases; each step re-filters and refreshes
// in the event loop pass after it, as a mouse move would.
void BM_FilterDrag(benchmark::State& state)
{
    MappingFixture fixture(10000);
    auto* slider = fixture.plot->findChild<PdRangeSlider*>(QStringLiteral("pdRangeSlider"));
    SpanSlider* span = slider->slider();
    double worst = 0.0;
    int worstStep = -1;
    for (auto _ : state) {
        for (int step = 0; step < 200; ++step) {
            QElapsedTimer timer;
            timer.start();
            span->setLowerValue((step * 7) % std::max(1, span->maximum() / 2));
            QCoreApplication::processEvents();
            const double ms = timer.nsecsElapsed() / 1e6;
            if (ms > worst) {
                worst = ms;
                worstStep = step;
            }
        }
    }
    state.counters["worst_step_ms"] = worst;
    // Steps 36, 72, ... wrap the handle back from the middle to the start: every phase then
    // shows again about half of its events at once.
    state.counters["worst_step"] = worstStep;
}
BENCHMARK(BM_FilterDrag)->Unit(benchmark::kMillisecond)->Iterations(1);

// The longest GUI-thread event of a refresh of four phases at 10 000 events each (posted as the
// view models' signals come, with the frame drawn after it) and of a 200-step drag of the
// PD-level filter handle, each step a posted mouse move with the event loop's pass after it.
void BM_GuiEventsOfRefreshAndDrag(benchmark::State& state)
{
    MappingFixture fixture(10000);
    auto* probe = static_cast<StallProbeApplication*>(qApp);
    auto* slider = fixture.plot->findChild<PdRangeSlider*>(QStringLiteral("pdRangeSlider"));
    SpanSlider* span = slider->slider();
    MappingPlot* plot = fixture.plot.get();
    drainEvents();
    double refresh = 0.0;
    double drag = 0.0;
    double refreshCpu = 0.0;
    double dragCpu = 0.0;
    QString refreshEvent;
    QString dragEvent;
    for (auto _ : state) {
        rehandAllEvents(fixture);
        probe->startMeasuring();
        QMetaObject::invokeMethod(
            plot,
            [plot] {
                for (int phase : Phases)
                    plot->onEventsChanged(phase);
            },
            Qt::QueuedConnection);
        drainEvents();
        probe->stopMeasuring();
        if (probe->longestMs() > refresh) {
            refresh = probe->longestMs();
            refreshEvent = probe->longestEvent();
        }
        refreshCpu = std::max(refreshCpu, probe->longestCpuMs());
        probe->startMeasuring();
        for (int step = 0; step < 200; ++step) {
            const int value = (step * 7) % std::max(1, span->maximum() / 2);
            QMetaObject::invokeMethod(
                span, [span, value] { span->setLowerValue(value); }, Qt::QueuedConnection);
            QCoreApplication::processEvents();
        }
        drainEvents();
        probe->stopMeasuring();
        if (probe->longestMs() > drag) {
            drag = probe->longestMs();
            dragEvent = probe->longestEvent();
        }
        dragCpu = std::max(dragCpu, probe->longestCpuMs());
    }
    state.counters["refresh_longest_event_ms"] = refresh;
    state.counters["drag_longest_event_ms"] = drag;
    // The most CPU time of one GUI event, which the load of a shared machine hardly changes.
    state.counters["refresh_longest_cpu_ms"] = refreshCpu;
    state.counters["drag_longest_cpu_ms"] = dragCpu;
    state.SetLabel(QStringLiteral("refresh: %1; drag: %2")
                       .arg(refreshEvent.left(70), dragEvent.left(70))
                       .toStdString());
}
BENCHMARK(BM_GuiEventsOfRefreshAndDrag)->Unit(benchmark::kMillisecond)->Iterations(3);

// Building the mapping view, as a screen that shows it does before its first paint.
void BM_MappingPlotConstruction(benchmark::State& state)
{
    for (auto _ : state) {
        auto plot = std::make_unique<MappingPlot>();
        benchmark::DoNotOptimize(plot.get());
        state.PauseTiming();
        plot.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MappingPlotConstruction)->Unit(benchmark::kMillisecond);

// The mapping view as the measuring screen makes it, under the program's style sheet: in one
// event it is made beside the shown screen, given the screen's presets and put into the
// splitter in the place of a placeholder; the passes after it run until it is drawn. The time
// is the whole, from the posted event to the drawn view; the longest single GUI event and the
// most CPU time of one are given beside it, against the 16 ms frame.
void BM_MappingPlotMeasuringPass(benchmark::State& state)
{
    qApp->setStyleSheet(GlobalConfiguration::instance()->styleSheet());
    auto* probe = static_cast<StallProbeApplication*>(qApp);
    double longest = 0.0;
    double longestCpu = 0.0;
    QString longestEvent;
    {
        QWidget screen;
        auto* layout = new QVBoxLayout(&screen);
        auto* splitter = new QSplitter(Qt::Vertical, &screen);
        layout->addWidget(splitter);
        auto* below = new QWidget(splitter);
        splitter->addWidget(below);
        screen.resize(1280, 800);
        screen.show();
        drainEvents();
        // The first plot of a process loads the cable plan's scene; a screen that opens has had
        // that from the plans shown before it.
        {
            MappingPlot warm(&screen);
            drainEvents();
        }
        drainEvents();
        for (auto _ : state) {
            state.PauseTiming();
            auto* placeholder = new QWidget;
            splitter->insertWidget(0, placeholder);
            drainEvents();
            QPointer<MappingPlot> plot;
            bool painted = false;
            state.ResumeTiming();
            probe->startMeasuring();
            QElapsedTimer timer;
            timer.start();
            QTimer::singleShot(0, &screen, [&] {
                plot = new MappingPlot(&screen);
                plot->setObjectName(QStringLiteral("mappingPlot"));
                plot->setStyleSheet(QString());
                PlotPresets::applyMeasuringMapping(plot);
                plot->setEventsSelectable(false);
                plot->setPpPhaseEnabled(false);
                delete splitter->replaceWidget(splitter->indexOf(placeholder), plot);
                plot->plotWidget()->plot()->canvas()->installEventFilter(
                    new PaintWatch(plot, &painted));
            });
            while (!painted && timer.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            drainEvents();
            state.SetIterationTime(timer.nsecsElapsed() / 1e9);
            probe->stopMeasuring();
            state.PauseTiming();
            if (probe->longestMs() > longest) {
                longest = probe->longestMs();
                longestEvent = probe->longestEvent();
            }
            longestCpu = std::max(longestCpu, probe->longestCpuMs());
            if (!painted)
                state.SkipWithError("the mapping view was never drawn");
            delete plot.data();
            drainEvents();
            state.ResumeTiming();
        }
    }
    qApp->setStyleSheet(QString());
    state.counters["longest_event_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
    state.SetLabel(longestEvent.left(200).toStdString());
}
BENCHMARK(BM_MappingPlotMeasuringPass)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

// The container of one phase alone, 10 000 events, one PD-level filter step per iteration:
// without statistics (no cable, as in the drag above) and with the position statistics that a
// task with a cable runs on every step.
void BM_ContainerFilterStep(benchmark::State& state)
{
    const bool withStatistics = state.range(0) != 0;
    MappingEventContainer container;
    QList<PdEventData> events;
    for (int id = 1; id <= 10000; ++id) {
        events.append(benchEvent(id, ChannelKey(), 0));
    }
    container.addEvents(events);
    container.setCableRange(0.0, withStatistics ? 100.0 : 0.0);
    container.setClassMask(0x17F);
    container.process(0, false, withStatistics);
    int step = 0;
    for (auto _ : state) {
        container.setAmplitudeRange(((step++ * 7) % 200) * 1e-11, 1.0);
        container.process(0, false, withStatistics);
        benchmark::DoNotOptimize(container.mappingEventsOfPhase(0).size());
    }
}
BENCHMARK(BM_ContainerFilterStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The container of one phase alone, 10 000 events of spread test voltages and classes, one step
// per iteration of another filter: range(0) 0 the lower test-voltage bound moving up (and
// wrapping back), 1 a class shown and hidden again, 2 accepting all and back with a PD-level
// window that hides a tenth, 3 the lower PD-level bound jumping from the middle to the start and
// back, as when a dragged handle wraps; range(1) without and with the position statistics of a
// cable.
void BM_ContainerSelectionStep(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const bool withStatistics = state.range(1) != 0;
    const int classes[] = {0x04, 0x04, 0x01, 0x24, 0x02};
    MappingEventContainer container;
    QList<PdEventData> events;
    for (int id = 1; id <= 10000; ++id) {
        PdEventData event = benchEvent(id, ChannelKey(), 0);
        event.setTestVoltage(5000.0 + (id * 31 % 1000) * 10.0);
        event.setClassification(classes[id % 5]);
        events.append(event);
    }
    container.addEvents(events);
    container.setCableRange(0.0, withStatistics ? 100.0 : 0.0);
    container.setClassMask(0x17F);
    if (kind == 2)
        container.setAmplitudeRange(5e-10, 1.0);
    container.process(0, false, withStatistics);
    int step = 0;
    for (auto _ : state) {
        ++step;
        bool acceptAll = false;
        if (kind == 0)
            container.setTestVoltageRange(5000.0 + ((step * 7) % 200) * 25.0, 20000.0, 0.0, 0.0);
        else if (kind == 1)
            container.setClassMask(step % 2 ? 0x17F & ~0x02 : 0x17F);
        else if (kind == 2)
            acceptAll = step % 2 != 0;
        else
            container.setAmplitudeRange(step % 2 ? 2.5e-9 : 0.0, 1.0);
        container.process(0, acceptAll, withStatistics);
        benchmark::DoNotOptimize(container.mappingEventsOfPhase(0).size());
    }
}
BENCHMARK(BM_ContainerSelectionStep)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::preferOffscreen();
    qputenv("QT_QUICK_BACKEND", "software");
    StallProbeApplication app(argc, argv);
    // CORVANE_BENCH_STALLS=<ms> writes every GUI event longer than that to stderr as it ends.
    app.setReportOver(qEnvironmentVariableIntValue("CORVANE_BENCH_STALLS"));
    CoreContext::registerMetaTypes();
    CoreContext::instance()->backgroundWorker()->start();
    const int result = BenchSupport::runBenchmarks(argc, argv);
    CoreContext::instance()->backgroundWorker()->drain(5000);
    CoreContext::instance()->backgroundWorker()->stop();
    return result;
}

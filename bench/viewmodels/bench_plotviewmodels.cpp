// GUI-thread steps of the plot view models at an hour's scale: PRPD accumulation and publication,
// the mapping merge after view changes, and the TDR cursor rebuild.
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "data/channelinfo.h"
#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "data/jobs/jobhandle.h"
#include "db/taskentity.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "processing/kernels/prpdhistogrammkernel.h"
#include "processing/mapping/pdeventdata.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/pdeventchannelview.h"
#include "viewmodels/plots/mappingplotviewmodel.h"
#include "viewmodels/plots/prpdplotviewmodel.h"
#include "viewmodels/plots/tdrplotviewmodel.h"
#include "viewmodels/prpdchannelview.h"

#include <QApplication>
#include <QUuid>
#include <benchmark/benchmark.h>

#include "benchmain.h"
#include <memory>

namespace {

// fullMatrix adds one row and one column to these, which makes 501 x 361 = 180861 cells.
constexpr int PhaseBins = 360;
constexpr int ChargeBins = 500;

// Fills the cells with counts from 1 to 13, so none is empty and a kernel has to deal with the
// whole grid. With seed 0, cell 2 gets 1 + 14 % 13 = 2; another seed shifts the pattern, so
// matrices differ without being random.
PrPdHistogrammKernel::Matrix fullMatrix(unsigned int seed)
{
    PrPdHistogrammKernel::Matrix matrix(new SpbMatrix<unsigned int>(ChargeBins + 1, PhaseBins + 1));
    for (size_t i = 0; i < matrix->size(); ++i)
        matrix->data[i] = 1 + unsigned((i * 7 + seed) % 13);
    return matrix;
}

// Lets work that passes back and forth between the worker and the GUI thread come to rest. A
// finished job can post events here, and handling them can queue further jobs, hence the
// alternation. The number of rounds is fixed; there is no test for an empty queue at the end.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        CoreContext::instance()->backgroundWorker()->waitForIdle(60000);
        QCoreApplication::processEvents();
    }
}

// A task with measurements of one channel each, of the semantic and data type.
struct Fixture
{
    // Gives every measurement one channel with the same device and the same id 1. The keys
    // therefore differ only in the container uuid of the measurement, which is why lookups have to
    // build the key from the measurement.
    Fixture(int measurements, int semantic, int type, int phase)
        : task(std::make_unique<Task>(Db::TaskEntity(QUuid::createUuid()), nullptr))
        , device(QUuid::createUuid())
    {
        for (int i = 0; i < measurements; ++i) {
            Measurement* measurement = task->createMeasurement(QStringLiteral("m%1").arg(i));
            measurement->setSemantic(7);
            ChannelInfo info;
            info.id = 1;
            info.name = QStringLiteral("c");
            info.type = type;
            info.semantic = semantic;
            info.phaseId = phase;
            info.sampleRate = 100.0;
            measurement->addChannel(info, device);
            this->measurements.insert(measurement);
            keys.append(ChannelKey(measurement->dataContainerUuid(), device, 1));
        }
    }

    // Collects the views the repository holds for the fixture's channels and drops those of
    // another type than View. It finds only what exists at the time of the call, so the benchmarks
    // call it after setTask and settle. The order follows the QSet and is not the order of
    // creation.
    template <typename View> QList<QSharedPointer<View>> views() const
    {
        QList<QSharedPointer<View>> result;
        for (Measurement* measurement : measurements) {
            const auto channel = measurement->data()->channel(
                ChannelKey(measurement->dataContainerUuid(), device, 1));
            for (const auto& view :
                 CoreContext::instance()->channelViewRepository()->views(channel.data())) {
                if (const auto typed = view.template dynamicCast<View>())
                    result.append(typed);
            }
        }
        return result;
    }

    // Created without a parent, so this pointer is the owner. The set below holds plain pointers
    // obtained from the task.
    std::unique_ptr<Task> task;
    ManagedDeviceUuid device;
    QSet<Measurement*> measurements;
    QList<ChannelKey> keys;
};

// Ids run on from firstId without gaps, so a caller filling several views has to advance firstId
// by count to keep them unique. Amplitudes repeat after 50 events and positions after 900: event
// 901 lies at 10.0 + 1 * 0.1 = 10.1. Times are 1 ns apart.
QList<PdEventData> pdEvents(int count, int firstId, const ChannelKey& channel, int phase)
{
    QList<PdEventData> events;
    events.reserve(count);
    for (int i = 0; i < count; ++i) {
        PdEventData event(PdEventId(firstId + i), i, channel, phase);
        event.setAmplitudes(1e-10 * (1 + i % 50), 5e-11);
        event.setTimes(1e-6 + i * 1e-9, 3e-6 + i * 1e-9);
        event.setPositions(10.0 + (i % 900) * 0.1, 90.0);
        event.setTestVoltage(10000.0);
        event.setOperationMode(2);
        events.append(event);
    }
    return events;
}

// The ten matrices are added once, before the loop, so an iteration sums up matrices that are
// already there and does not pay for creating them.
void BM_PrPdAccumulate(benchmark::State& state)
{
    PrPdHistogrammKernel kernel;
    for (int i = 0; i < 10; ++i)
        kernel.addMatrix(i, fullMatrix(unsigned(i)));
    for (auto _ : state) {
        kernel.accumulate();
        benchmark::DoNotOptimize(kernel.points().size());
    }
}
BENCHMARK(BM_PrPdAccumulate)->Unit(benchmark::kMillisecond);

// What emitPrPdData costs with a receiver that keeps the pattern, as a plot does.
void BM_PrPdEmitCopy(benchmark::State& state)
{
    PrPdPlotViewModel model;
    PrPdHistogrammKernel kernel;
    QVector<QVector3D> received;
    // The signal is overloaded, so qOverload has to name the variant that carries the pattern.
    QObject::connect(&model,
                     qOverload<int, QVector<QVector3D>>(&PrPdPlotViewModel::prPdDataChanged),
                     &model, [&](int, QVector<QVector3D> pattern) {
                         // The assignment only shares the buffer. The detach after it forces the
                         // deep copy, without which the receiver's cost would not show up.
                         received = pattern;
                         received.detach();
                     });
    // The pattern of 10 full matrices, through the model's own kernel.
    Fixture fixture(10, 10008, 10, 0);
    // The order matters: the task has to be set and the background work settled before the views
    // can be looked up and given their matrices.
    model.setTask(fixture.task.get(), fixture.measurements, 0);
    settle();
    unsigned int seed = 0;
    for (const auto& view : fixture.views<PrPdChannelView>())
        view->setMatrix(fullMatrix(seed++));
    // Accumulated once, outside the timing, so the loop measures only the emission and the
    // receiver's copy.
    model.accumulatePrPdData();
    for (auto _ : state) {
        model.emitPrPdData(0);
        benchmark::DoNotOptimize(received.size());
    }
    state.counters["points"] = double(model.prPdData().size());
}
BENCHMARK(BM_PrPdEmitCopy)->Unit(benchmark::kMillisecond);

// Re-processing jobs that deliver their matrices at once.
class DeliveringModel : public PrPdPlotViewModel
{
public:
    // Puts a fresh matrix into the view right away, where a job would do so later, and returns a
    // null handle. A measurement without an entry in views yields a null pointer from value() and
    // is passed over. The growing seed makes each delivery differ from the last.
    QSharedPointer<JobHandle> queueReprocess(Measurement& measurement,
                                             const PrPdDataFilter&) override
    {
        if (const auto view = views.value(&measurement))
            view->setMatrix(fullMatrix(seed++));
        return nullptr;
    }
    QHash<Measurement*, QSharedPointer<PrPdChannelView>> views;
    unsigned int seed = 0;
};

// From setChargeThreshold to the new pattern, without the 100 ms the timer waits.
void BM_PrPdThresholdToPattern(benchmark::State& state)
{
    DeliveringModel model;
    Fixture fixture(10, 10008, 10, 0);
    // The views map is still empty here, so a reprocess request during this setup delivers
    // nothing.
    model.setTask(fixture.task.get(), fixture.measurements, 0);
    settle();
    for (Measurement* measurement : fixture.measurements) {
        const auto channel = measurement->data()->channel(
            ChannelKey(measurement->dataContainerUuid(), fixture.device, 1));
        const auto views = CoreContext::instance()->channelViewRepository()->views(channel.data());
        // The cast gives null if the last view is of another type; queueReprocess then skips that
        // measurement.
        if (!views.isEmpty())
            model.views.insert(measurement, views.last().dynamicCast<PrPdChannelView>());
    }
    // Alternates between 1e-12 and 2e-12 in the loop, so no iteration sets the value of the one
    // before it.
    double threshold = 1e-12;
    for (auto _ : state) {
        model.setChargeThreshold(threshold);
        threshold = threshold == 1e-12 ? 2e-12 : 1e-12;
        // Called directly, which takes the place of the timer and keeps its delay out of the
        // result.
        model.accumulatePrPdData();
        benchmark::DoNotOptimize(model.prPdData().size());
    }
    state.counters["points"] = double(model.prPdData().size());
}
BENCHMARK(BM_PrPdThresholdToPattern)->Unit(benchmark::kMillisecond);

// One processing after one view changed; events spread over three measurements.
void BM_MappingMerge(benchmark::State& state)
{
    // Divided by three with the remainder dropped: 10000 gives 3333 events per view and 9999 in
    // all.
    const int total = int(state.range(0));
    MappingPlotViewModel model;
    Fixture fixture(3, 10001, 3, 1);
    model.setTask(fixture.task.get(), fixture.measurements, 1);
    settle();
    const auto views = fixture.views<PdEventChannelView>();
    int id = 1;
    for (const auto& view : views) {
        const ChannelKey key = view->channel()->key();
        view->setEvents(pdEvents(total / 3, id, key, 1), qMakePair(0.0, 100.0));
        // Keeps the id ranges apart: for 10000 events they start at 1, 3334 and 6667.
        id += total / 3;
    }
    // Handles the initial events before the timing starts, so an iteration begins from a filled
    // container and sees a single changed view.
    model.processEventContainer();
    const int token = views.first()->token();
    for (auto _ : state) {
        model.onEventViewChanged(token);
        model.processEventContainer();
        benchmark::DoNotOptimize(model.maxAmplitude());
    }
}
BENCHMARK(BM_MappingMerge)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The two halves of that step apart: the merge of the view's events (remove, copy, add) and the
// processing of the container.
void BM_MappingMergeParts(benchmark::State& state)
{
    const int total = int(state.range(0));
    // Picks the half that is timed: 0 the merge, 1 the processing.
    const bool processing = state.range(1) != 0;
    MappingPlotViewModel model;
    Fixture fixture(3, 10001, 3, 1);
    model.setTask(fixture.task.get(), fixture.measurements, 1);
    settle();
    const auto views = fixture.views<PdEventChannelView>();
    int id = 1;
    for (const auto& view : views) {
        view->setEvents(pdEvents(total / 3, id, view->channel()->key(), 1), qMakePair(0.0, 100.0));
        id += total / 3;
    }
    model.processEventContainer();
    const int token = views.first()->token();
    for (auto _ : state) {
        // Both branches run both halves in the same order and differ only in where the clock
        // stands still. The container thus goes through the same states in either case, and a
        // merge always meets a container whose previous change has been processed.
        if (processing) {
            state.PauseTiming();
            model.onEventViewChanged(token);
            state.ResumeTiming();
            model.processEventContainer();
        } else {
            model.onEventViewChanged(token);
            state.PauseTiming();
            model.processEventContainer();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_MappingMergeParts)
    ->ArgNames({"events", "processing"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

// 100 view changes in a row, folded into one processing as the 10 ms timer does.
void BM_MappingHundredChanges(benchmark::State& state)
{
    MappingPlotViewModel model;
    Fixture fixture(3, 10001, 3, 1);
    model.setTask(fixture.task.get(), fixture.measurements, 1);
    settle();
    const auto views = fixture.views<PdEventChannelView>();
    int id = 1;
    for (const auto& view : views) {
        // Three views of 3333 events hold 9999, close to the smaller case of BM_MappingMerge.
        view->setEvents(pdEvents(3333, id, view->channel()->key(), 1), qMakePair(0.0, 100.0));
        id += 3333;
    }
    model.processEventContainer();
    for (auto _ : state) {
        // Goes round the views in turn; with three of them the first is changed 34 times and the
        // others 33 times each.
        for (int i = 0; i < 100; ++i)
            model.onEventViewChanged(views.at(i % views.size())->token());
        model.processEventContainer();
    }
}
BENCHMARK(BM_MappingHundredChanges)->Unit(benchmark::kMillisecond);

// Deleting and creating the cursor pairs of 5000 events.
void BM_TdrCursorRebuild(benchmark::State& state)
{
    TdrPlotViewModel model;
    // A single measurement, so one view carries all the events and one token stands for all the
    // cursors.
    Fixture fixture(1, 10001, 3, 0);
    model.setTask(fixture.task.get(), fixture.measurements, 0);
    settle();
    const auto views = fixture.views<PdEventChannelView>();
    views.first()->setEvents(pdEvents(5000, 1, views.first()->channel()->key(), 0),
                             qMakePair(0.0, 100.0));
    // Serves both to announce the change and to look up the cursors that resulted from it.
    const int token = views.first()->token();
    for (auto _ : state) {
        // The events stay the same between iterations, so the amount of work does too.
        model.onPdEventCursorViewChanged(token);
        benchmark::DoNotOptimize(model.cursorsByKey(token).size());
    }
}
BENCHMARK(BM_TdrCursorRebuild)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::preferOffscreen();
    // Takes Qt's own options out of argc and argv, so the benchmark library is handed the
    // remaining ones.
    QApplication app(argc, argv);
    // Done before the worker starts, since arguments of custom types can cross threads in queued
    // calls only once they are registered.
    CoreContext::registerMetaTypes();
    CoreContext::instance()->backgroundWorker()->start();
    // The result is kept rather than returned at once, because the worker still has to be drained
    // and then stopped while the application object exists.
    const int result = BenchSupport::runBenchmarks(argc, argv);
    CoreContext::instance()->backgroundWorker()->drain(5000);
    CoreContext::instance()->backgroundWorker()->stop();
    return result;
}

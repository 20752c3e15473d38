// End-to-end chunk processing: raw charge, voltage and PD deliveries stored in a measurement set
// up by the measurement controller and run through ProcessingService::processChannel on the
// background worker, per kind and for the live mix of three phases (per phase and second 20 PD
// records, 2 charge and 2 voltage deliveries). A live-mix iteration is one second of
// measurement, so its time per iteration against 1 s is the margin over the live rate.
// liveMixHour runs the live mix for an hour of measurement without starting the PD-event
// channels again, so that they grow as in a real measurement; only the sample channels are
// emptied every 5 s (outside the timing), as the file backends free them after writing. It
// reports the margin over the 10 s before 1, 15, 30 and 60 minutes.
#include "../../tests/processing/support/signalgenerator.h"

#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "data/channels/nullbackend.h"
#include "data/channels/pdeventchannel.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/jobs/abstractjob.h"
#include "data/jobs/measurementcontroller.h"
#include "data/parameters/parameterhelper.h"
#include "db/datacontainerentity.h"
#include "processing/processors/processingservice.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double PdRate = 1.25e8;
constexpr double ChargeRate = 1.0e5;
constexpr double VoltageRate = 1.0e4;

class MemoryController : public MeasurementController
{
public:
    AbstractChannelBackend* createBackend(const Db::DataContainerEntity&,
                                          const ManagedDeviceUuid& device,
                                          const ChannelInfo& info) override
    {
        return new NullBackend(ChannelKey(DataContainerUuid(), device, info.id), true, 3600000);
    }
};

class WorkerCall : public AbstractJob
{
public:
    explicit WorkerCall(std::function<void()> function)
        : m_function(std::move(function))
    {}
    bool execute() override
    {
        m_function();
        return true;
    }

private:
    std::function<void()> m_function;
};

void waitForWorker()
{
    while (!CoreContext::instance()->backgroundWorker()->waitForIdle(600000)) {
    }
}

// Runs the function on the worker, where the measurement's channels live, and waits.
void onWorker(const std::function<void()>& function)
{
    CoreContext::instance()->addJob(new WorkerCall(function));
    waitForWorker();
}

ChannelInfo rawInfo(int semantic, int phase)
{
    ChannelInfo info;
    info.id = semantic * 10 + phase;
    info.name = QStringLiteral("Raw %1 / %2").arg(semantic).arg(phase);
    info.type = 2;
    info.semantic = semantic;
    info.phaseId = phase;
    info.sampleRate = semantic == 1 ? PdRate : semantic == 3 ? VoltageRate : ChargeRate;
    return info;
}

struct Measurement
{
    Measurement()
        : device(QUuid::createUuid())
    {
        auto* entity = new Db::DataContainerEntity;
        entity->setPath(QStringLiteral("M_bench"));
        entity->setSemantic(DataContainerSemanticMeasurement);
        container.reset(new DataContainer(new MemoryController, entity));
        for (int phase = 0; phase < 3; ++phase) {
            for (const int semantic : {1, 2, 3})
                container->addChannel(rawInfo(semantic, phase), device);
        }
        container->controller()->setupData(container.get());
        ParameterHelper::addOperationMode(container.get(), 6);
        ParameterHelper::addDetectLevel(container.get(), 0.0);
        ParameterHelper::addPdFilterLowFrequency(container.get(), 2.0e5);
        ParameterHelper::addPdFilterHighFrequency(container.get(), 2.0e7);
        for (int phase = 0; phase < 3; ++phase) {
            ParameterHelper::addCableLength(container.get(), phase, 1000.0);
            ParameterHelper::addCableVelocity(container.get(), phase, 1.6e8);
            ParameterHelper::addAdditionalLength(container.get(), phase, 0.0);
        }
        waitForWorker();
        onWorker([&] { CoreContext::instance()->processingService()->setupData(*data(), true); });
        container->controller()->addParameters(container.get());
        waitForWorker();
    }

    QSharedPointer<Data> data() const { return container->data(); }
    AbstractChannel* channel(int semantic, int phase) const
    {
        QList<AbstractChannel*> all;
        data()->findChannel(device, semantic, -1, phase, &all);
        return all.isEmpty() ? nullptr : all.first();
    }
    // Stores the delivery and processes it, as the append job does; on the worker.
    void process(int semantic, int phase, double begin, const QByteArray& bytes)
    {
        AbstractChannel* raw = channel(semantic, phase);
        const Timespan span = raw->appendChunk(raw->createChunk(
            raw->timespanOf(bytes.size(), begin), makeSharedByteArray(bytes), Metadata()));
        const ChannelChangeSet changes =
            CoreContext::instance()->processingService()->processChannel(
                container->controller()->controllerData(), span, *raw, data(),
                DataContainerSemanticMeasurement);
        benchmark::DoNotOptimize(changes.size());
    }
    // Drops what the deliveries left behind, so that long runs measure the same work.
    void clear()
    {
        for (const AbstractChannelPtr& channel : data()->channels())
            channel->clear();
    }
    // Drops the sample channels only; the PD-event channels keep growing.
    void clearSamples()
    {
        for (const AbstractChannelPtr& channel : data()->channels()) {
            if (!dynamic_cast<PdEventChannel*>(channel.data()))
                channel->clear();
        }
    }
    int heldEvents() const
    {
        int events = 0;
        for (const AbstractChannelPtr& channel : data()->channels()) {
            if (auto* pd = dynamic_cast<PdEventChannel*>(channel.data()))
                events += pd->events().size();
        }
        return events;
    }

    std::unique_ptr<DataContainer> container;
    ManagedDeviceUuid device;
};

QByteArray bytesOf(const std::vector<float>& samples)
{
    return QByteArray(reinterpret_cast<const char*>(samples.data()),
                      int(samples.size() * sizeof(float)));
}

QByteArray chargeDelivery(double seconds)
{
    return bytesOf(
        TestSignals::chargeStream(int(seconds * ChargeRate), ChargeRate, 2000.0, 5e-10f, 7));
}

QByteArray voltageDelivery(double begin, double seconds)
{
    return bytesOf(TestSignals::sine(int(seconds * VoltageRate), VoltageRate, 50.0, 10000.0,
                                     2.0 * M_PI * 50.0 * begin));
}

// A TDR record with `pulses` PD sites at random places along a 1000 m cable.
QByteArray pdRecord(int samples, int pulses)
{
    std::mt19937 generator(5);
    std::uniform_real_distribution<double> distance(50.0, 950.0);
    std::uniform_real_distribution<double> when(1e-6, samples / PdRate * 0.8);
    std::vector<TestSignals::TdrSite> sites;
    for (int i = 0; i < pulses; ++i)
        sites.push_back({distance(generator), 0.02, when(generator)});
    return bytesOf(TestSignals::tdrRecord(samples, TestSignals::TdrCable(), sites,
                                          TestSignals::TdrPulse(), 1e-4));
}

// Made on first use by a benchmark, in the main thread: its set-up waits for the worker.
std::unique_ptr<Measurement> theMeasurement;

Measurement& measurement()
{
    if (!theMeasurement)
        theMeasurement = std::make_unique<Measurement>();
    return *theMeasurement;
}

// Restarts the time axis on empty channels every `every` iterations, outside the timing, so
// that memory stays bounded.
void recycle(benchmark::State& state, Measurement& m, double& t, int& count, int every)
{
    if (++count < every)
        return;
    state.PauseTiming();
    m.clear();
    t = 0.0;
    count = 0;
    state.ResumeTiming();
}

void voltageRaw(benchmark::State& state)
{
    Measurement& m = measurement();
    onWorker([&] {
        double t = 0.0;
        int count = 0;
        for (auto _ : state) {
            state.PauseTiming();
            const QByteArray bytes = voltageDelivery(t, 0.5);
            state.ResumeTiming();
            m.process(3, 1, t, bytes);
            t += 0.5;
            recycle(state, m, t, count, 200);
        }
        m.clear();
    });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(voltageRaw)->UseRealTime()->Unit(benchmark::kMillisecond);

// Charge deliveries with the voltage of their time already processed, so each builds its PRPD.
void chargeRaw(benchmark::State& state)
{
    Measurement& m = measurement();
    const QByteArray bytes = chargeDelivery(0.5);
    onWorker([&] {
        double t = 0.0;
        int count = 0;
        for (auto _ : state) {
            state.PauseTiming();
            m.process(3, 1, t, voltageDelivery(t, 0.5));
            state.ResumeTiming();
            m.process(2, 1, t, bytes);
            t += 0.5;
            recycle(state, m, t, count, 100);
        }
        m.clear();
    });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(chargeRaw)->UseRealTime()->Unit(benchmark::kMillisecond);

void pdRaw(benchmark::State& state)
{
    Measurement& m = measurement();
    const QByteArray bytes = pdRecord(int(state.range(0)), int(state.range(1)));
    const double length = double(state.range(0)) / PdRate;
    onWorker([&] {
        double t = 0.0;
        int count = 0;
        for (auto _ : state) {
            m.process(1, 1, t, bytes);
            // Records are far apart, like triggered acquisitions.
            t += std::max(0.05, 2.0 * length);
            recycle(state, m, t, count, 10);
        }
        m.clear();
    });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(pdRaw)
    ->ArgsProduct({{125000, 1250000}, {0, 50, 500}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One second of a live three-phase measurement.
void liveMix(benchmark::State& state)
{
    Measurement& m = measurement();
    const QByteArray pd = pdRecord(125000, 10);
    const QByteArray charge = chargeDelivery(0.5);
    onWorker([&] {
        double second = 0.0;
        int count = 0;
        for (auto _ : state) {
            for (int phase = 0; phase < 3; ++phase) {
                for (int half = 0; half < 2; ++half) {
                    const double t = second + 0.5 * half;
                    m.process(3, phase, t, voltageDelivery(t, 0.5));
                    m.process(2, phase, t, charge);
                }
                for (int record = 0; record < 20; ++record)
                    m.process(1, phase, second + 0.05 * record, pd);
            }
            second += 1.0;
            recycle(state, m, second, count, 5);
        }
        m.clear();
    });
    // Seconds of measurement processed per second: the margin over the live rate.
    state.counters["margin"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(liveMix)->UseRealTime()->Unit(benchmark::kMillisecond);

void liveMixHour(benchmark::State& state)
{
    Measurement& m = measurement();
    const int minutes = int(state.range(0));
    const QByteArray pd = pdRecord(125000, 10);
    const QByteArray charge = chargeDelivery(0.5);
    std::vector<double> seconds;
    int events = 0;
    onWorker([&] {
        using Clock = std::chrono::steady_clock;
        for (auto _ : state) {
            seconds.clear();
            for (int second = 0; second < minutes * 60; ++second) {
                const Clock::time_point start = Clock::now();
                for (int phase = 0; phase < 3; ++phase) {
                    for (int half = 0; half < 2; ++half) {
                        const double t = second + 0.5 * half;
                        m.process(3, phase, t, voltageDelivery(t, 0.5));
                        m.process(2, phase, t, charge);
                    }
                    for (int record = 0; record < 20; ++record)
                        m.process(1, phase, second + 0.05 * record, pd);
                }
                seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
                if (second % 5 == 4)
                    m.clearSamples();
            }
            events = m.heldEvents();
            m.clear();
        }
    });
    for (int at : {1, 15, 30, 60}) {
        if (at > minutes)
            continue;
        double spent = 0.0;
        for (int s = at * 60 - 10; s < at * 60; ++s)
            spent += seconds[size_t(s)];
        state.counters["margin_" + std::to_string(at) + "min"] = 10.0 / spent;
    }
    state.counters["events_per_phase"] = events / 3.0;
}
BENCHMARK(liveMixHour)->Arg(60)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Debug lines of the processors (a missing optional channel, a chunk without samples) would
    // be measured with them.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    CoreContext::registerMetaTypes();
    CoreContext::instance()->backgroundWorker()->start();
    const int result = BenchSupport::runBenchmarks(argc, argv);
    // Nothing to clear when no benchmark ran (a listing, or a filter that matched none).
    if (theMeasurement)
        onWorker([] { theMeasurement->clear(); });
    CoreContext::instance()->backgroundWorker()->stop();
    return result;
}

// The view service's hot paths: reducing sample channels into display buckets, the time from a
// live chunk to its views' dataChanged in the GUI thread, and refreshing PD-event views.
//
//   bench/viewmodels/bench_viewservice --benchmark_filter=Reduce
//   bench/viewmodels/bench_viewservice --benchmark_filter=ChunkToView
//   bench/viewmodels/bench_viewservice --benchmark_filter=PdEventView

#include "benchmain.h"

#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "data/channelinfo.h"
#include "data/channels/pdeventchannel.h"
#include "data/channels/typedchannel.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "devices/interface/channeldata.h"
#include "devices/manageddeviceuuid.h"
#include "viewmodels/channelview.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/pdeventchannelview.h"
#include "viewmodels/viewservice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

// Counts heap allocations, for the allocations per PD event.
static std::atomic<long long> g_allocations{0};

// Replaces the allocation function for the whole program, so the count covers all threads. Memory
// that is taken from malloc directly, as Qt's containers do, is not included. A size of zero is
// raised to 1, because malloc(0) may return null, which would wrongly end in bad_alloc.
void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Has to be free, to match the malloc above.
void operator delete(void* p) noexcept
{
    std::free(p);
}

// The compiler may call this sized form instead of the plain one, so both need replacing together.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// Together with the chunk size this makes a chunk last 100000 / 500000 = 0.2 s.
constexpr double Rate = 500000.0;
constexpr int ChunkSamples = 100000;

// Basic description for a sample channel. ChunkToView takes it as a starting point and overwrites
// the id, phase, semantic and rate.
ChannelInfo sampleInfo(int type)
{
    ChannelInfo info;
    info.id = 1;
    info.name = QStringLiteral("Charge");
    info.type = type;
    info.semantic = 10000;
    info.phaseId = 0;
    info.sampleRate = Rate;
    return info;
}

// Ties an element type to its channel class, chunk class and type code, which have to agree. The
// general template has no body, so an element type without a specialisation fails to compile.
template <typename T> struct ChannelOf;
template <> struct ChannelOf<float>
{
    using Type = FloatChannel;
    using Chunk = FloatChunk;
    static constexpr int Code = 2;
};
template <> struct ChannelOf<double>
{
    using Type = DoubleChannel;
    using Chunk = DoubleChunk;
    static constexpr int Code = 5;
};
template <> struct ChannelOf<short>
{
    using Type = ShortChannel;
    using Chunk = ShortChunk;
    static constexpr int Code = 7;
};

// One in-memory channel of the element type with `samples` samples in chunks of ChunkSamples,
// kept between the benchmarks of the same type and size.
template <typename T> QSharedPointer<AbstractChannel> channelOf(qint64 samples)
{
    // There is one such pair of statics per element type, and it holds a single size: asking for
    // another one replaces the channel.
    static QSharedPointer<AbstractChannel> cached;
    static qint64 cachedSamples = 0;
    if (cached && cachedSamples == samples)
        return cached;
    // Frees the old channel before the new one is built, so the two are not in memory together;
    // 100 million doubles alone take 800 MB.
    cached.reset();
    using Traits = ChannelOf<T>;
    QSharedPointer<AbstractChannel> channel(new typename Traits::Type(
        sampleInfo(Traits::Code), DataContainerUuid(QUuid::createUuid()), ManagedDeviceUuid()));
    channel->initialize();
    // Left uninitialised because the loop below writes every element before the bytes are used.
    QByteArray bytes(int(ChunkSamples * sizeof(T)), Qt::Uninitialized);
    auto* values = reinterpret_cast<T*>(bytes.data());
    // Works in whole chunks, so samples should be a multiple of ChunkSamples; 72 million gives 720
    // chunks.
    for (qint64 begin = 0; begin < samples; begin += ChunkSamples) {
        // Uses the running sample number, so the sine continues smoothly across chunk borders. The
        // factor 1000 keeps the values within the range of short.
        for (int i = 0; i < ChunkSamples; ++i)
            values[i] = T(std::sin((begin + i) * 0.001) * 1000.0);
        // Neighbouring chunks meet without a gap: the one beginning at sample 300000 covers 0.6 s
        // to 0.8 s.
        const Timespan span(begin / Rate, (begin + ChunkSamples) / Rate);
        // Each chunk owns its bytes, as chunks delivered by a device do.
        QByteArray copy(bytes.constData(), bytes.size());
        channel->appendChunk(
            createChunk<typename Traits::Chunk>(span, makeSharedByteArray(copy), Metadata()));
    }
    cached = channel;
    cachedSamples = samples;
    return cached;
}

// Transform: 0 plain, 1 absolute, 2 inverted.
template <typename T> void Reduce(benchmark::State& state)
{
    const qint64 samples = state.range(0);
    const int transform = int(state.range(1));
    QSharedPointer<AbstractChannel> channel = channelOf<T>(samples);
    ChannelView view(channel, -1);
    ChannelViewConfig config;
    // The whole length of the channel, so every sample has to be reduced.
    config.timespan = channel->timespan();
    config.absolute = transform == 1;
    config.inverted = transform == 2;
    view.setViewConfig(config);
    ViewService service;
    for (auto _ : state)
        service.reduceChannel<T>(channel.data(), config.timespan, &view, false);
    // Lets the library report samples per second, which makes the different sizes comparable.
    state.SetItemsProcessed(state.iterations() * samples);
    state.counters["points"] = double(view.points().size());
}

// Registers nine cases per element type. The size is the outer loop, so the three transforms of a
// size follow one another and share the channel that channelOf keeps.
void reduceArguments(benchmark::internal::Benchmark* bench)
{
    for (qint64 samples : {qint64(1000000), qint64(10000000), qint64(100000000)}) {
        for (int transform : {0, 1, 2})
            bench->Args({samples, transform});
    }
    bench->ArgNames({"samples", "transform"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_TEMPLATE(Reduce, float)->Apply(reduceArguments);
// An hour of a 20 kHz channel (72 million samples) into one view.
BENCHMARK_TEMPLATE(Reduce, float)
    ->Args({qint64(72000000), 0})
    ->ArgNames({"samples", "transform"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(Reduce, double)->Apply(reduceArguments);
BENCHMARK_TEMPLATE(Reduce, short)->Apply(reduceArguments);

// Reads a POSIX clock as seconds. For the CPU clock of a thread the value advances only while that
// thread is running, so differences give its busy time.
double threadCpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Takes the nearest rank without interpolating: for 100 values and p = 0.99 the index is 0.99 * 99
// + 0.5 = 98.51, cut to 98. The vector is passed by value because sorting must not disturb the
// caller's order; an empty one gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// Three phases of charge (200 kHz) and voltage (100 kHz), six live views over the last 60 s of
// data, fed 100 ms chunks at real-time pace through the container's chunk jobs; the time from
// queueing a chunk to its view's dataChanged in the GUI thread.
void ChunkToView(benchmark::State& state)
{
    const int seconds = int(state.range(0));
    CoreContext::registerMetaTypes();
    BackgroundWorker* worker = CoreContext::instance()->backgroundWorker();
    worker->start();
    ChannelViewRepository* repository = CoreContext::instance()->channelViewRepository();

    for (auto _ : state) {
        DataContainer container(nullptr, nullptr);
        QList<ChannelKey> keys;
        QList<double> rates;
        for (int phase = 0; phase < 3; ++phase) {
            for (double rate : {200000.0, 100000.0}) {
                ChannelInfo info = sampleInfo(2);
                // Ids run from 1 to 6. The position in keys, from 0 to 5, is what the rest of the
                // function uses as channel number: it selects the rate, the slot in queuedAt and
                // the token of the view.
                info.id = keys.size() + 1;
                info.phaseId = phase;
                info.semantic = rate > 150000.0 ? 10000 : 10004;
                info.sampleRate = rate;
                keys << container.addChannel(info, ManagedDeviceUuid())->key();
                rates << rate;
            }
        }
        // Makes 0.1 s of samples, 20000 at 200 kHz and 10000 at 100 kHz, and hands them to the
        // container. The start time enters the sine, so consecutive chunks join up.
        auto chunk = [&](int channel, double begin) {
            const int count = int(rates.at(channel) * 0.1);
            QByteArray bytes(count * int(sizeof(float)), Qt::Uninitialized);
            auto* values = reinterpret_cast<float*>(bytes.data());
            for (int i = 0; i < count; ++i)
                values[i] = float(std::sin((begin * rates.at(channel) + i) * 0.01));
            ChannelData data;
            data.time = begin;
            data.data = makeSharedByteArray(bytes);
            container.appendChannelData(keys.at(channel), data);
        };
        // A minute of data is there before the live part starts.
        constexpr int Prefill = 600;
        for (int tick = 0; tick < Prefill; ++tick) {
            for (int channel = 0; channel < keys.size(); ++channel)
                chunk(channel, tick * 0.1);
        }
        // The prefill has to be stored before the views are created, or its jobs would mix with
        // the live part.
        worker->waitForIdle(600000);

        // For 10 seconds this is (600 + 100) * 0.1 = 70 s, so the views below are set to 0 s to 70
        // s and already cover the chunks that are yet to come.
        const double end = (Prefill + seconds * 10) * 0.1;
        QList<QSharedPointer<ChannelView>> views;
        QElapsedTimer clock;
        clock.start();
        // Time at which a channel's chunk was queued; -1 means that none is waiting for its
        // refresh.
        std::vector<qint64> queuedAt(size_t(keys.size()), -1);
        std::vector<double> latencies;
        for (int channel = 0; channel < keys.size(); ++channel) {
            QSharedPointer<ChannelView> view =
                repository->channelView(&container, keys.at(channel), channel);
            view->setViewTimespan(Timespan(end - 60.0 - seconds, end));
            // With the view as context object the lambda runs in the thread the view lives in. The
            // token it receives is the channel number given to the repository.
            QObject::connect(view.data(), &AbstractChannelView::dataChanged, view.data(),
                             [&queuedAt, &latencies, &clock](int token) {
                                 qint64& queued = queuedAt[size_t(token)];
                                 // Ignores refreshes that no live chunk caused, such as the first
                                 // filling of the view.
                                 if (queued < 0)
                                     return;
                                 latencies.push_back(double(clock.nsecsElapsed() - queued) * 1e-6);
                                 // Cleared, so a further signal for the same chunk is not counted
                                 // twice.
                                 queued = -1;
                             });
            views << view;
        }
        // Finishes the first filling of the views and delivers its signals before the clocks are
        // read.
        worker->waitForIdle(600000);
        QCoreApplication::processEvents();

        clockid_t workerClock{};
        {
            // The worker thread's CPU clock, read from inside it.
            QEventLoop loop;
            auto* probe = new QObject();
            // A queued call runs in the thread its object belongs to, so moving the probe is what
            // brings the lambda into the worker thread.
            probe->moveToThread(worker->workerThread());
            QMetaObject::invokeMethod(
                probe,
                [&workerClock, &loop, probe] {
                    pthread_getcpuclockid(pthread_self(), &workerClock);
                    // Queued, so the quit is handled only once the loop is running; a direct call
                    // made before exec would be lost.
                    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
                    // Deletes the probe from the event loop of its own thread.
                    probe->deleteLater();
                },
                Qt::QueuedConnection);
            // Waits until the clock id has been written; the lambda refers to locals that must
            // still exist by then.
            loop.exec();
        }
        const double cpuBefore = threadCpuSeconds(workerClock);
        const qint64 wallBefore = clock.nsecsElapsed();

        // Carries on from the prefill, so the first live chunk starts at 60.0 s, right where the
        // stored data ends.
        int tick = Prefill;
        QEventLoop loop;
        QTimer timer;
        // The default timer type may shift its timeouts by some percent to save wake-ups, which
        // would disturb the pace.
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            // With 10 seconds the ticks run from 600 to 699, and the timeout after that ends the
            // loop.
            if (tick >= Prefill + seconds * 10) {
                timer.stop();
                loop.quit();
                return;
            }
            for (int channel = 0; channel < keys.size(); ++channel) {
                // Taken before the chunk is built, so the latency includes generating the samples
                // as well as queueing them.
                queuedAt[size_t(channel)] = clock.nsecsElapsed();
                chunk(channel, tick * 0.1);
            }
            ++tick;
        });
        timer.start(100);
        loop.exec();
        // The last chunks are still under way when the loop ends; their jobs and then their
        // signals have to be handled before the figures are computed.
        worker->waitForIdle(600000);
        QCoreApplication::processEvents();
        // CPU time of the worker thread over elapsed time: 0.25 means that it was running for a
        // quarter of the period.
        const double busy = (threadCpuSeconds(workerClock) - cpuBefore) /
                            (double(clock.nsecsElapsed() - wallBefore) * 1e-9);

        state.counters["p50_ms"] = percentile(latencies, 0.5);
        state.counters["p99_ms"] = percentile(latencies, 0.99);
        state.counters["worker_busy"] = busy;
        // Counts at most one refresh per queued chunk, so six channels over 10 seconds give up to
        // 600.
        state.counters["refreshes"] = double(latencies.size());
        // Gives up these references to the views while the container they show still exists.
        views.clear();
    }
    worker->waitForIdle(600000);
}

// One iteration is enough, since it already gathers latencies over ten seconds of live feeding.
BENCHMARK(ChunkToView)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Refreshing a PD-event view over every event of a channel of n events.
void PdEventView(benchmark::State& state)
{
    const int count = int(state.range(0));
    ChannelInfo info;
    info.id = 3;
    info.type = 3;
    info.semantic = 10001;
    info.sampleRate = 1.0;
    QSharedPointer<AbstractChannel> channel(
        new PdEventChannel(info, DataContainerUuid(QUuid::createUuid()), ManagedDeviceUuid()));
    channel->initialize();
    // The cast is valid because the channel was created as a PdEventChannel just above.
    auto* events = static_cast<PdEventChannel*>(channel.data());
    // Events are added in blocks of 1000; the inner limit shortens the last block when count is
    // not a multiple of that.
    for (int begin = 0; begin < count; begin += 1000) {
        QList<PdLocEvent> block;
        for (int i = begin; i < std::min(count, begin + 1000); ++i) {
            PdLocEvent event;
            // Events are 1 ms apart, so 100000 of them span 100 s; the second time follows 2
            // microseconds later.
            event.setTime(i * 1e-3);
            event.setSecondTime(i * 1e-3 + 2e-6);
            event.setPosition(i % 1000);
            event.setAmplitude(1e-9);
            event.setSecondAmplitude(-5e-10);
            event.setClassFlags(0x04);
            block << event;
        }
        events->addEvents(block);
    }
    PdEventChannelView view(channel, -1);
    // Far wider than the events reach, so none of them falls outside the view.
    view.setViewTimespan(Timespan(0, 1e9));
    ViewService service;
    long long allocations = 0;
    for (auto _ : state) {
        // Only the difference across the refresh is added, which leaves out the allocations of the
        // setup. As the counter is global, other threads allocating meanwhile would be included.
        const long long before = g_allocations.load(std::memory_order_relaxed);
        service.refreshPdEventChannelView(events, &view);
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["allocations_per_event"] =
        double(allocations) / double(state.iterations()) / double(count);
    // Shows how many events the view holds at the end, as a check that the refresh covered the
    // whole channel.
    state.counters["held"] = double(view.events().size());
}

BENCHMARK(PdEventView)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

CORVANE_BENCHMARK_MAIN(QApplication)

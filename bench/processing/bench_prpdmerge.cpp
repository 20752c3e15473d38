// The PRPD hot paths: the concurrent merge of one charge chunk against the phase channel (at 1,
// 4 and 8 threads, and of the PD device's record on the default pool, against one addSamples
// call on one thread), the PRPD kernel's merge and publication of that record, the share of
// that merge spent allocating and adding the part matrices, and the histogram kernel's
// accumulate of three full matrices with its point list (run every 100 ms in the GUI thread).
#include "benchmain.h"
#include "data/channels/prpdchannel.h"
#include "data/channels/typedchannel.h"
#include "data/data.h"
#include "processing/kernels/concurrentmerger.h"
#include "processing/kernels/prpdaxes.h"
#include "processing/kernels/prpdhistogrammkernel.h"
#include "processing/kernels/prpdmergekernel.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double SampleRate = 1.0e6;

ChannelInfo floatInfo(int semantic)
{
    ChannelInfo info;
    info.id = semantic;
    info.type = 2;
    info.semantic = semantic;
    info.sampleRate = SampleRate;
    return info;
}

std::unique_ptr<FloatChannel> channelWith(int semantic, const std::vector<float>& samples)
{
    auto channel = std::make_unique<FloatChannel>(floatInfo(semantic), DataContainerUuid(),
                                                  ManagedDeviceUuid());
    channel->initialize();
    const QByteArray bytes(reinterpret_cast<const char*>(samples.data()),
                           int(samples.size() * sizeof(float)));
    channel->appendChunk(channel->createChunk(channel->timespanOf(bytes.size(), 0.0),
                                              makeSharedByteArray(bytes), Metadata()));
    return channel;
}

// Charge in the PRPD range, a third of it below the smallest bin, like thresholded charge.
std::vector<float> chargeSamples(int n)
{
    std::mt19937 generator(11);
    std::uniform_real_distribution<double> exponent(-13.0, -8.0);
    std::vector<float> samples(static_cast<size_t>(n));
    for (float& x : samples)
        x = float(std::pow(10.0, exponent(generator)));
    return samples;
}

std::vector<float> phaseSamples(int n)
{
    std::vector<float> samples(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        samples[size_t(i)] = float(std::fmod(2.0 * M_PI * 50.0 * i / SampleRate, 2.0 * M_PI));
    return samples;
}

void mergeChunk(benchmark::State& state)
{
    const int n = int(state.range(0));
    const int threads = int(state.range(1));
    const int previous = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    auto charge = channelWith(10000, chargeSamples(n));
    auto phase = channelWith(10006, phaseSamples(n));
    const PrPdAxes axes = PrPdAxes::standard();
    const Chunk* chunk = charge->firstChunk();
    for (auto _ : state) {
        auto matrix =
            ConcurrentMerger::mergeChunk(axes, chunk->timespan(), charge.get(), phase.get(), chunk);
        benchmark::DoNotOptimize(matrix->data);
    }
    QThreadPool::globalInstance()->setMaxThreadCount(previous);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(mergeChunk)
    ->ArgsProduct({{100000, 1000000}, {1, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The charge of one trigger of the PD device, 0.5 s at 200 kHz, against its test voltage's phase
// at 100 kHz, merged as the PRPD kernel merges it: on Qt's global pool at its default size.
void mergeDeviceRecord(benchmark::State& state)
{
    constexpr double ChargeRate = 200000.0;
    constexpr double PhaseRate = 100000.0;
    const int n = int(state.range(0));
    ChannelInfo chargeInfo = floatInfo(10000);
    chargeInfo.sampleRate = ChargeRate;
    ChannelInfo phaseInfo = floatInfo(10006);
    phaseInfo.sampleRate = PhaseRate;
    auto charge =
        std::make_unique<FloatChannel>(chargeInfo, DataContainerUuid(), ManagedDeviceUuid());
    auto phase =
        std::make_unique<FloatChannel>(phaseInfo, DataContainerUuid(), ManagedDeviceUuid());
    for (FloatChannel* channel : {charge.get(), phase.get()}) {
        channel->initialize();
        const bool isCharge = channel == charge.get();
        std::vector<float> samples = isCharge ? chargeSamples(n) : phaseSamples(n / 2);
        if (!isCharge) {
            for (int i = 0; i < n / 2; ++i)
                samples[size_t(i)] =
                    float(std::fmod(2.0 * M_PI * 50.0 * i / PhaseRate, 2.0 * M_PI));
        }
        const QByteArray bytes(reinterpret_cast<const char*>(samples.data()),
                               int(samples.size() * sizeof(float)));
        channel->appendChunk(channel->createChunk(channel->timespanOf(bytes.size(), 0.0),
                                                  makeSharedByteArray(bytes), Metadata()));
    }
    const PrPdAxes axes = PrPdAxes::standard();
    const Chunk* chunk = charge->firstChunk();
    for (auto _ : state) {
        auto matrix =
            ConcurrentMerger::mergeChunk(axes, chunk->timespan(), charge.get(), phase.get(), chunk);
        benchmark::DoNotOptimize(matrix->data);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(mergeDeviceRecord)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The PRPD kernel's merge of the PD device's record into its result and the publication of the
// new result, while the previous one is still held (by the PRPD channel, as between two pushes):
// what the worker spends per record and phase.
void mergeKernelDeviceRecord(benchmark::State& state)
{
    constexpr int Records = 100000;
    ChannelInfo chargeInfo = floatInfo(10000);
    chargeInfo.sampleRate = 200000.0;
    chargeInfo.phaseId = 1;
    ChannelInfo phaseInfo = floatInfo(10006);
    phaseInfo.sampleRate = 100000.0;
    phaseInfo.phaseId = 1;
    ChannelInfo prpdInfo;
    prpdInfo.id = 10008;
    prpdInfo.type = 10;
    prpdInfo.semantic = 10008;
    prpdInfo.phaseId = 1;
    auto charge =
        QSharedPointer<FloatChannel>::create(chargeInfo, DataContainerUuid(), ManagedDeviceUuid());
    auto phase =
        QSharedPointer<FloatChannel>::create(phaseInfo, DataContainerUuid(), ManagedDeviceUuid());
    auto prpd =
        QSharedPointer<PrPdChannel>::create(prpdInfo, DataContainerUuid(), ManagedDeviceUuid());
    std::vector<float> phases(Records / 2);
    for (size_t i = 0; i < phases.size(); ++i)
        phases[i] = float(std::fmod(2.0 * M_PI * 50.0 * double(i) / 100000.0, 2.0 * M_PI));
    for (FloatChannel* channel : {charge.data(), phase.data()}) {
        channel->initialize();
        const std::vector<float> samples =
            channel == charge.data() ? chargeSamples(Records) : phases;
        const QByteArray bytes(reinterpret_cast<const char*>(samples.data()),
                               int(samples.size() * sizeof(float)));
        channel->appendChunk(channel->createChunk(channel->timespanOf(bytes.size(), 0.0),
                                                  makeSharedByteArray(bytes), Metadata()));
    }
    prpd->initialize();
    Data data;
    data.addChannel(charge);
    data.addChannel(phase);
    data.addChannel(prpd);
    PrPdMergeKernel kernel;
    const Timespan span = charge->firstChunk()->timespan();
    PrPdMergeKernel::Matrix held;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kernel.merge(span, data, *prpd, false));
        held = kernel.result(false);
    }
    if (!held || held->isEmpty())
        state.SkipWithError("the merge published no result");
    state.SetItemsProcessed(state.iterations() * Records);
}
BENCHMARK(mergeKernelDeviceRecord)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The reference: one addSamples call over the whole chunk on the calling thread.
void addSamplesSingle(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<float> charge = chargeSamples(n);
    const std::vector<float> phases = phaseSamples(n);
    const PrPdAxes axes = PrPdAxes::standard();
    PrPdBinning binning;
    PrPdAccumulator::initPrPdBinning(binning);
    PrPdAccumulator::setPrPdBinning(binning, PrPdBinning::ValueRate, SampleRate);
    PrPdAccumulator::setPrPdBinning(binning, PrPdBinning::PhaseRate, SampleRate);
    for (auto _ : state) {
        SpbMatrix<unsigned int> matrix(axes.chargeEdges.size(), axes.phaseEdges.size());
        PrPdAccumulator::addSamples(binning, charge.data(), n, phases.data(), n, axes.phaseEdges,
                                    axes.chargeEdges, matrix);
        benchmark::DoNotOptimize(matrix.data);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(addSamplesSingle)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// What a merge over `parts` threads spends outside the counting: one zeroed 501 x 361 matrix per
// part plus the result, and adding the parts to the result.
void partMatrices(benchmark::State& state)
{
    const int parts = int(state.range(0));
    const PrPdAxes axes = PrPdAxes::standard();
    for (auto _ : state) {
        SpbMatrix<unsigned int> result(axes.chargeEdges.size(), axes.phaseEdges.size());
        for (int i = 0; i < parts; ++i) {
            SpbMatrix<unsigned int> part(axes.chargeEdges.size(), axes.phaseEdges.size());
            result += part;
        }
        benchmark::DoNotOptimize(result.data);
    }
}
BENCHMARK(partMatrices)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);

// Three views' full matrices summed and turned into points.
void histogramAccumulate(benchmark::State& state)
{
    PrPdHistogrammKernel kernel;
    for (int key = 0; key < 3; ++key) {
        QSharedPointer<SpbMatrix<unsigned int>> matrix(new SpbMatrix<unsigned int>(501, 361));
        for (size_t i = 0; i < matrix->size(); ++i)
            matrix->data[i] = unsigned(i % 7 + key);
        kernel.addMatrix(key, matrix);
    }
    for (auto _ : state) {
        kernel.accumulate();
        benchmark::DoNotOptimize(kernel.points().constData());
    }
    state.counters["points"] = double(kernel.points().size());
}
BENCHMARK(histogramAccumulate)->Unit(benchmark::kMillisecond);

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)

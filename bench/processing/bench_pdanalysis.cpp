// Speed of the PD analysis library's heavy operations on record lengths the PD devices deliver
// (125 000 and 1 000 000 samples). "Cold" runs include creating the FFT plan for the length,
// "warm" ones reuse it; the plain FFTW runs beside them are the baseline.

#include "processing/pdanalysis/pdlocdenoiser.h"
#include "processing/pdanalysis/pdlocdft.h"
#include "processing/pdanalysis/prpdaccumulator.h"
#include "processing/pdanalysis/signalhelpers.h"

#include <sigproc/dft.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<float> noise(int n)
{
    std::mt19937 engine(7);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x)
        v = normal(engine);
    return x;
}

void denoiserCold(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<float> x = noise(n);
    std::vector<float> y(x.size());
    for (auto _ : state) {
        state.PauseTiming();
        sigproc::clearPlanCache();
        state.ResumeTiming();
        PdLocDenoiser denoiser;
        benchmark::DoNotOptimize(denoiser.process(x.data(), y.data(), n));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void denoiserWarm(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<float> x = noise(n);
    std::vector<float> y(x.size());
    PdLocDenoiser denoiser;
    denoiser.process(x.data(), y.data(), n);
    for (auto _ : state)
        benchmark::DoNotOptimize(denoiser.process(x.data(), y.data(), n));
    state.SetItemsProcessed(state.iterations() * n);
}

void powerSpectrumCold(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<float> x = noise(n);
    std::vector<float> y(x.size());
    for (auto _ : state) {
        state.PauseTiming();
        sigproc::clearPlanCache();
        state.ResumeTiming();
        PdLocDft* handle = PdSignal::createDft();
        benchmark::DoNotOptimize(PdSignal::powerSpectrum(handle, x.data(), y.data(), n));
        PdSignal::destroyDft(handle);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void powerSpectrumWarm(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<float> x = noise(n);
    std::vector<float> y(x.size());
    PdLocDft* handle = PdSignal::createDft();
    PdSignal::powerSpectrum(handle, x.data(), y.data(), n);
    for (auto _ : state)
        benchmark::DoNotOptimize(PdSignal::powerSpectrum(handle, x.data(), y.data(), n));
    PdSignal::destroyDft(handle);
    state.SetItemsProcessed(state.iterations() * n);
}

// Baseline: FFTW's real-to-complex transform of the same length on its own aligned buffers,
// planned as the library plans.
struct FftwBuffers
{
    const int n;
    float* in;
    fftwf_complex* out;

    explicit FftwBuffers(int length)
        : n(length)
        , in(fftwf_alloc_real(size_t(length)))
        , out(fftwf_alloc_complex(size_t(length / 2 + 1)))
    {
        const std::vector<float> x = noise(length);
        std::copy(x.begin(), x.end(), in);
    }
    ~FftwBuffers()
    {
        fftwf_free(in);
        fftwf_free(out);
    }
    fftwf_plan plan() { return fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE); }
};

void fftwPlanAndExecute(benchmark::State& state)
{
    FftwBuffers buffers(int(state.range(0)));
    for (auto _ : state) {
        fftwf_plan plan = buffers.plan();
        fftwf_execute(plan);
        fftwf_destroy_plan(plan);
    }
    state.SetItemsProcessed(state.iterations() * buffers.n);
}

void fftwExecute(benchmark::State& state)
{
    FftwBuffers buffers(int(state.range(0)));
    fftwf_plan plan = buffers.plan();
    for (auto _ : state)
        fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    state.SetItemsProcessed(state.iterations() * buffers.n);
}

void filterZeroPhase(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<float> x = noise(n);
    std::vector<float> y(x.size());
    PdSignal::IirFilter* iir = PdSignal::createIir();
    PdSignal::designIir(iir, 1, 0.2, int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(PdSignal::filterZeroPhase(iir, x.data(), y.data(), n));
    PdSignal::destroyIir(iir);
    state.SetItemsProcessed(state.iterations() * n);
}

// Counts n charge samples at valueRate against a phase channel of phaseCount samples at
// phaseRate (a test voltage of the given frequency) into a fresh matrix per iteration; vector
// false keeps to the portable path.
void countSamples(benchmark::State& state, int n, double valueRate, int phaseCount,
                  double phaseRate, bool vector, double frequency = 50.0)
{
    QVector<float> phaseEdges;
    QVector<float> chargeEdges;
    PrPdAccumulator::makeEdges(0.0f, 360.0f, 360, false, false, phaseEdges);
    PrPdAccumulator::makeEdges(1e-12f, 1e-7f, 500, false, true, chargeEdges);
    std::vector<float> charge = noise(n);
    for (float& v : charge)
        v = std::fabs(v) * 1e-9f;
    std::vector<float> phases(static_cast<size_t>(phaseCount));
    for (int i = 0; i < phaseCount; ++i)
        phases[size_t(i)] = float(std::fmod(2.0 * M_PI * frequency * i / phaseRate, 2.0 * M_PI));
    PrPdBinning binning;
    PrPdAccumulator::initPrPdBinning(binning);
    PrPdAccumulator::setPrPdBinning(binning, PrPdBinning::ValueRate, valueRate);
    PrPdAccumulator::setPrPdBinning(binning, PrPdBinning::PhaseRate, phaseRate);
    const bool before = PrPdAccumulator::allowVectorPath(vector);
    for (auto _ : state) {
        SpbMatrix<unsigned int> matrix;
        benchmark::DoNotOptimize(PrPdAccumulator::addSamples(
            binning, charge.data(), n, phases.data(), phaseCount, phaseEdges, chargeEdges, matrix));
    }
    PrPdAccumulator::allowVectorPath(before);
    state.SetItemsProcessed(state.iterations() * n);
    state.SetLabel(vector ? "vector path where available" : "portable path");
}

// One second of range(0) charge samples against a 10 kHz phase channel; range(1) 0 keeps to the
// portable path.
void addSamples(benchmark::State& state)
{
    const int n = int(state.range(0));
    countSamples(state, n, double(n), 10000, 10000.0, state.range(1) != 0);
}

// The PRPD inputs of one trigger of the PD device: 0.5 s of charge at 200 kHz against the test
// voltage's phase at 100 kHz, two charge samples per phase sample. range(0) is the count of
// charge samples: the whole record, or the share one thread counts where the record is split
// over 16 threads.
void addSamplesDeviceRecord(benchmark::State& state)
{
    countSamples(state, int(state.range(0)), 200000.0, 50000, 100000.0, state.range(1) != 0);
}

// The same record under a 0.1 Hz test voltage (a VLF sine source), whose phase stays in one
// row for some 5,000 samples.
void addSamplesDeviceRecordVlf(benchmark::State& state)
{
    countSamples(state, int(state.range(0)), 200000.0, 50000, 100000.0, state.range(1) != 0, 0.1);
}

} // namespace

BENCHMARK(denoiserCold)->Arg(125000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(denoiserWarm)->Arg(125000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(powerSpectrumCold)->Arg(125000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(powerSpectrumWarm)->Arg(125000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(fftwPlanAndExecute)->Arg(125000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(fftwExecute)->Arg(125000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(filterZeroPhase)->Args({1000000, 1})->Args({1000000, 4})->Unit(benchmark::kMillisecond);
BENCHMARK(addSamples)
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Args({1000000, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(addSamplesDeviceRecord)
    ->Args({100000, 1})
    ->Args({6250, 1})
    ->Args({100000, 0})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(addSamplesDeviceRecordVlf)
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

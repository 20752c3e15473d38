// The live path's per-sample kernels against the speed of the memory they read, in the same run:
// a plain streaming read of the same floats (every bit pattern ORed into independent lanes) is
// the reference. Reductions of platform/sigproc over 10^6 and 10^7 floats; the PRPD accumulation
// (addSamples) of 10^6 charge samples against a 50 Hz phase on one thread, beside a read of its
// charge and phase bytes. Items per second are samples per second.
#include "benchmain.h"
#include "processing/kernels/prpdaxes.h"
#include "processing/pdanalysis/prpdaccumulator.h"

#include <sigproc/vector.h>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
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

// Reads every float once, as fast as the compiler can.
uint32_t readAll(const float* x, size_t n)
{
    constexpr int Lanes = 16;
    uint32_t lanes[Lanes] = {};
    size_t i = 0;
    for (; i + Lanes <= n; i += Lanes) {
        uint32_t bits[Lanes];
        std::memcpy(bits, x + i, sizeof(bits));
        for (int j = 0; j < Lanes; ++j)
            lanes[j] |= bits[j];
    }
    uint32_t all = 0;
    for (int j = 0; j < Lanes; ++j)
        all |= lanes[j];
    for (; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, x + i, sizeof(bits));
        all |= bits;
    }
    return all;
}

void streamingRead(benchmark::State& state)
{
    const std::vector<float> x = noise(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll(x.data(), x.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * state.range(0) * int64_t(sizeof(float)));
}
BENCHMARK(streamingRead)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond);

template <typename F> void reduction(benchmark::State& state, F f)
{
    const std::vector<float> x = noise(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(f(x.data(), int(x.size())));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * state.range(0) * int64_t(sizeof(float)));
}

void maximumAbsolute(benchmark::State& state)
{
    reduction(state, sigproc::maximumAbsolute);
}
BENCHMARK(maximumAbsolute)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond);

void maximum(benchmark::State& state)
{
    reduction(state, sigproc::maximum);
}
BENCHMARK(maximum)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond);

void minimum(benchmark::State& state)
{
    reduction(state, sigproc::minimum);
}
BENCHMARK(minimum)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond);

void maximumIndex(benchmark::State& state)
{
    reduction(state, sigproc::maximumIndex);
}
BENCHMARK(maximumIndex)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond);

void minMax(benchmark::State& state)
{
    reduction(state, [](const float* x, int n) {
        float lo = 0.0f;
        float hi = 0.0f;
        sigproc::minMax(x, n, lo, hi);
        return lo + hi;
    });
}
BENCHMARK(minMax)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond);

void minMaxIndex(benchmark::State& state)
{
    reduction(state, [](const float* x, int n) {
        float lo = 0.0f;
        float hi = 0.0f;
        int loIndex = 0;
        int hiIndex = 0;
        sigproc::minMaxIndex(x, n, lo, loIndex, hi, hiIndex);
        return loIndex + hiIndex;
    });
}
BENCHMARK(minMaxIndex)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond);

// One second of charge at 1 MS/s, log-uniform over 1e-13 .. 1e-8 C (a fifth of it below the
// smallest bin), against a 50 Hz phase channel at 10 kS/s.
struct PrPdInput
{
    static constexpr int PhaseCount = 10000;
    std::vector<float> charge;
    std::vector<float> phases;
    PrPdAxes axes = PrPdAxes::standard();
    PrPdBinning binning;

    explicit PrPdInput(int n)
        : charge(static_cast<size_t>(n))
        , phases(static_cast<size_t>(PhaseCount))
    {
        std::mt19937 generator(11);
        std::uniform_real_distribution<double> exponent(-13.0, -8.0);
        for (float& x : charge)
            x = float(std::pow(10.0, exponent(generator)));
        for (int i = 0; i < PhaseCount; ++i)
            phases[size_t(i)] = float(std::fmod(2.0 * M_PI * 50.0 * i / PhaseCount, 2.0 * M_PI));
        PrPdAccumulator::initPrPdBinning(binning);
        PrPdAccumulator::setPrPdBinning(binning, PrPdBinning::ValueRate, double(n));
        PrPdAccumulator::setPrPdBinning(binning, PrPdBinning::PhaseRate, double(PhaseCount));
    }
};

void addSamples(benchmark::State& state)
{
    const int n = int(state.range(0));
    const PrPdInput input(n);
    SpbMatrix<unsigned int> matrix(input.axes.chargeEdges.size(), input.axes.phaseEdges.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(PrPdAccumulator::addSamples(
            input.binning, input.charge.data(), n, input.phases.data(), PrPdInput::PhaseCount,
            input.axes.phaseEdges, input.axes.chargeEdges, matrix));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(addSamples)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// The bytes addSamples reads: the charge samples and the phase channel.
void addSamplesMemoryRead(benchmark::State& state)
{
    const int n = int(state.range(0));
    const PrPdInput input(n);
    for (auto _ : state) {
        benchmark::DoNotOptimize(readAll(input.charge.data(), input.charge.size()) |
                                 readAll(input.phases.data(), input.phases.size()));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(addSamplesMemoryRead)->Arg(1000000)->Unit(benchmark::kMicrosecond);

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)

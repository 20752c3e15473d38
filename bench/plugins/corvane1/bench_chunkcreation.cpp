// Chunk creation of the first-generation PD device: the 512-sample slices of one 125 MHz channel
// for one acquisition (50 ms: 12208 slices, one chunk of 6.25 M samples; 500 ms: 122071
// slices, 62.5 M samples) added as the device object adds them, then cut into the chunk, scaled
// and copied into its byte buffer, and taken. Reports the time per acquisition, per slice and
// the peak resident memory of the process.
#include "benchmain.h"
#include "device/corvanechunkcreator.h"
#include "processmemory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

constexpr quint64 SlicePeriod = 4096;
constexpr int SliceSamples = 512;

void BM_ChunkCreation(benchmark::State& state)
{
    const quint64 durationNs = quint64(state.range(0)) * 1000000;
    const quint64 count = durationNs * 125 / 1000;
    const int slices = int((durationNs + SlicePeriod - 1) / SlicePeriod);
    CorvaneChunkCreator<float> creator(0.0f, 1.0f, -1.0f, 1.0f, SlicePeriod);
    creator.setChunkSize(durationNs, count);
    creator.setGain(2.0f);
    const QVector<float> slice(SliceSamples, 0.5f);
    qint64 bytes = 0;
    for (auto _ : state) {
        creator.reset();
        const quint64 start = 1000000000;
        for (int i = 0; i < slices; ++i)
            creator.addSlice(start + quint64(i) * SlicePeriod, QVector<float>(slice));
        const QList<quint32> tokens = creator.processSlices(true, 1000, false);
        for (quint32 token : tokens) {
            const ChannelData chunk = creator.takeChunk(token);
            bytes += chunk.data ? chunk.data->size() : 0;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(bytes);
    state.counters["slices"] = slices;
    state.counters["us/slice"] = benchmark::Counter(
        double(state.iterations()) * slices,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    state.counters["peak_rss_mb"] = BenchSupport::processMemoryMb("VmHWM");
}
BENCHMARK(BM_ChunkCreation)->ArgName("ms")->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}

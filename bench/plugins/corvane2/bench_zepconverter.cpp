// Frame parsing of the PD device link: 200 MB of 64 KB measurement-data answers, cut into random
// pieces of 1 to 4096 bytes as a socket would deliver them, through the frame converter.

#include "common/zep/zepconverter_v2.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QRandomGenerator>

#include <atomic>
#include <vector>

// The replacements below forward to these glibc entry points, since calling malloc from inside
// malloc would recurse without end.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* pointer, size_t size);

namespace {
// Constant-initialised, so it is usable by allocations made before any constructor runs; atomic
// because any thread may allocate.
std::atomic<long long> allocations{0};
}

// Counts every heap allocation of the process, including Qt's own, which bypass operator new.
extern "C" void* malloc(size_t size)
{
    // Relaxed order is enough: the count guards no other data.
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

// A resize counts as one allocation, even if the block stays in place.
extern "C" void* realloc(void* pointer, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}

namespace {

// The largest size the header's two length bytes can hold.
constexpr int PayloadSize = 65535;
// An upper bound: whole frames of 65543 bytes fit 3051 times, giving 199971693 bytes.
constexpr qint64 StreamSize = 200LL * 1000 * 1000;

QByteArray buildStream()
{
    QByteArray frame(8 + PayloadSize, '\0');
    frame[0] = char(0x5B);
    frame[1] = char(0x8F);
    // Length goes low byte first; bytes 2 to 5 stay zero.
    frame[6] = char(PayloadSize & 0xFF);
    frame[7] = char(PayloadSize >> 8);
    // Fixed seeds here and for the cuts keep runs comparable.
    QRandomGenerator random(7);
    for (int i = 8; i < frame.size(); ++i)
        frame[i] = char(random.bounded(256));
    const int frames = int(StreamSize / frame.size());
    QByteArray stream;
    stream.reserve(frames * frame.size());
    for (int i = 0; i < frames; ++i)
        stream += frame;
    return stream;
}

void BM_ZepConverterParsing(benchmark::State& state)
{
    // Static because the library may call this function repeatedly; the pieces point into its
    // memory.
    static const QByteArray stream = buildStream();
    // Raw-data views into the stream, made before timing, so only the parser allocates.
    std::vector<QByteArray> pieces;
    QRandomGenerator random(11);
    for (qint64 position = 0; position < stream.size();) {
        // Yields 1 to 4096, trimmed at the stream's end; never zero, so the loop advances.
        const int size = int(qMin<qint64>(1 + random.bounded(4096), stream.size() - position));
        pieces.push_back(QByteArray::fromRawData(stream.constData() + position, size));
        position += size;
    }

    long long frames = 0;
    long long allocationsDuringParse = 0;
    for (auto _ : state) {
        // A fresh converter per pass carries no parser state over.
        ZepConverter_v2 converter;
        QObject::connect(&converter, &ZepConverter_v2::receivedResponse,
                         [&frames](quint16, quint16, quint16, quint16, const QByteArray& data) {
                             frames += data.size() == PayloadSize ? 1 : 0;
                         });
        // The difference leaves out the converter's construction and the connect, though both are
        // timed.
        const long long before = allocations.load();
        for (const QByteArray& piece : pieces)
            benchmark::DoNotOptimize(converter.processReceivedData(piece));
        allocationsDuringParse += allocations.load() - before;
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["frames"] = double(frames) / double(state.iterations());
    // Both totals span all passes; without frames, zero avoids the division.
    state.counters["allocs/frame"] = frames ? double(allocationsDuringParse) / double(frames) : 0;
}

BENCHMARK(BM_ZepConverterParsing)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();

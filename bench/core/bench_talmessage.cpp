// Decoding framed messages from one receive buffer, the way a socket sees them: every second
// frame first arrives cut in half, so the decoder sees an incomplete frame before the whole one.
#include "core/tal/talmessage.h"

#include <QByteArray>
#include <benchmark/benchmark.h>

static QByteArray makeFrames(int count, int size)
{
    QByteArray all;
    for (int i = 0; i < count; ++i) {
        TalMessage message(20, TalMessage::Request, i);
        const QByteArray data(size, char(i));
        message.setData(data.constData(), size);
        all += message.encode();
    }
    return all;
}

static void decodeFrames(benchmark::State& state)
{
    const int count = int(state.range(0));
    const int size = int(state.range(1));
    const QByteArray buffer = makeFrames(count, size);
    const uint frameLength = uint(2 * size + 18);
    for (auto _ : state) {
        TalMessage message;
        const char* position = buffer.constData();
        uint left = uint(buffer.size());
        int decoded = 0;
        for (int i = 0; i < count; ++i) {
            if (i % 2)
                benchmark::DoNotOptimize(message.decode(position, frameLength / 2));
            bool wellFormed = false;
            const uint used = message.decode(position, left, &wellFormed);
            position += used;
            left -= used;
            decoded += wellFormed;
        }
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(decodeFrames)->Args({10000, 1024})->Args({1000, 65535})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

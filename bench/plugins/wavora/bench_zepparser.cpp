// The frame parser on a recorded-like stream of the source's answers: state and measurement
// polls, safety reports and file chunks of mixed sizes, handed over in pieces of 1 to 4096 bytes
// as a socket would. Reports MB/s and frames/s on one core.

#include "zepparser.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include "benchmain.h"

namespace {

ZepPacket answer(quint16 command, int size, quint32 seed)
{
    ZepPacket packet;
    packet.command = command;
    packet.response = 1;
    packet.stateCode = 0x8008;
    packet.data.resize(size);
    for (int i = 0; i < size; ++i)
        packet.data[i] = char((seed + quint32(i) * 31u) & 0xFF);
    return packet;
}

struct Stream
{
    QByteArray bytes;
    QList<QByteArray> pieces;
    int frames = 0;
};

Stream makeStream()
{
    Stream stream;
    QRandomGenerator random(1234);
    // About 8 MB: mostly small poll answers, every tenth frame a file chunk up to 60 KiB.
    while (stream.bytes.size() < 8 * 1024 * 1024) {
        const quint32 kind = random.bounded(10u);
        ZepPacket packet;
        if (kind == 0)
            packet = answer(0x031B, int(random.bounded(1024u, 61440u)), random.generate());
        else if (kind < 5)
            packet = answer(0x0303, 32, random.generate());
        else if (kind < 8)
            packet = answer(0x0301, 33, random.generate());
        else
            packet = answer(0x0103, 8, random.generate());
        stream.bytes += packet.toByteArray();
        ++stream.frames;
    }
    for (int at = 0; at < stream.bytes.size();) {
        const int length = std::min(int(random.bounded(1u, 4097u)), int(stream.bytes.size()) - at);
        stream.pieces.append(stream.bytes.mid(at, length));
        at += length;
    }
    return stream;
}

void BM_ZepParserStream(benchmark::State& state)
{
    static const Stream stream = makeStream();
    ZepParser parser;
    qint64 frames = 0;
    qint64 payloadBytes = 0;
    QObject::connect(&parser, &ZepParser::zepPacket, [&](const ZepPacket& packet) {
        ++frames;
        payloadBytes += packet.data.size();
    });
    for (auto _ : state) {
        for (const QByteArray& piece : stream.pieces)
            parser.onParseData(piece);
    }
    if (frames != qint64(stream.frames) * state.iterations())
        state.SkipWithError("frames lost");
    benchmark::DoNotOptimize(payloadBytes);
    state.SetBytesProcessed(qint64(stream.bytes.size()) * state.iterations());
    state.counters["frames/s"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ZepParserStream)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)

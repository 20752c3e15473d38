// The receive path of the first-generation PD device from bytes to sample vectors: data
// packets (PD in the single and the dual layout, Q/TV) arrive in random pieces of 1 to 4096
// bytes, are parsed into frames by the shared converter and unpacked per hardware channel by the
// measurement handler's unpacker. Packets as the device sends them (512 samples, 100 records)
// and as large as a frame allows. Reports MB/s, µs per packet and heap allocations per packet.
#include "allocationcounter.h"
#include "benchmain.h"
#include "common/zep/zepconverter_v2.h"
#include "protocol/kelmeasurementhandler.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QtEndian>

#include <random>

namespace {

enum Layout
{
    Single = 0,
    Dual = 1,
    Qtv = 2,
};

constexpr int MaxPayload = 65535;

int payloadSize(int layout, bool large)
{
    if (layout == Qtv)
        return 8 + 12 * (large ? (MaxPayload - 8) / 12 : 100);
    return 8 + 2 * (large ? (MaxPayload - 8) / 2 : 512);
}

QByteArray packet(int layout, bool large, quint64 stamp, std::mt19937& random)
{
    QByteArray payload(payloadSize(layout, large), Qt::Uninitialized);
    qToLittleEndian<quint64>(stamp, payload.data());
    for (int offset = 8; offset + 4 <= payload.size(); offset += 4)
        qToLittleEndian<quint32>(random(), payload.data() + offset);
    const quint16 command = layout == Qtv ? 0x5F : 0x5E;
    QByteArray frame(8, '\0');
    qToLittleEndian<quint16>(0x8000 | (0x0F << 8) | command, frame.data());
    qToLittleEndian<quint16>(quint16(payload.size()), frame.data() + 6);
    return frame + payload;
}

// About 4 MB of answers, pre-cut into the pieces a socket might deliver.
QList<QByteArray> pieces(int layout, bool large, int* packets, qint64* bytes)
{
    std::mt19937 random(11);
    QByteArray stream;
    const int count = large ? 64 : 4096;
    for (int i = 0; i < count; ++i)
        stream += packet(layout, large, 1000000 + quint64(i) * 4096, random);
    *packets = count;
    *bytes = stream.size();
    std::uniform_int_distribution<int> size(1, 4096);
    QList<QByteArray> result;
    for (int offset = 0; offset < stream.size();) {
        const int n = qMin(size(random), stream.size() - offset);
        result.append(stream.mid(offset, n));
        offset += n;
    }
    return result;
}

void BM_ReceiveAndUnpack(benchmark::State& state)
{
    const int layout = int(state.range(0));
    const bool large = state.range(1) != 0;
    int packets = 0;
    qint64 bytes = 0;
    const QList<QByteArray> input = pieces(layout, large, &packets, &bytes);

    ZepConverter_v2 converter;
    KelMeasurementHandler handler;
    handler.setValidChannels(layout == Single ? QList<int>{0, 1, 2, 5}
                             : layout == Dual ? QList<int>{3, 4, 5}
                                              : QList<int>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    QObject::connect(&converter, &ZepConverter_v2::receivedResponse, &handler,
                     [&handler](quint16 group, quint16 command, quint16 stateCode, quint16 ack,
                                const QByteArray& data) {
                         handler.onZepPacket(quint16((group << 8) | command), stateCode, ack, data);
                     });
    long long samples = 0;
    QObject::connect(&handler, &KelMeasurementHandler::channelData, &handler,
                     [&samples](int, quint64, TypeListWrapperPtr vector) {
                         samples += vector->floats.size() + vector->chars.size();
                     });

    const long long before = BenchSupport::allocations.load();
    for (auto _ : state) {
        for (const QByteArray& piece : input)
            converter.processReceivedData(piece);
    }
    const long long allocated = BenchSupport::allocations.load() - before;
    const double total = double(state.iterations()) * packets;
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["us/packet"] =
        benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
    state.counters["allocs/packet"] = double(allocated) / total;
    state.counters["samples/packet"] = double(samples) / total;
}
BENCHMARK(BM_ReceiveAndUnpack)
    ->ArgNames({"layout", "large"})
    ->ArgsProduct({{Single, Dual, Qtv}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}

// The receive path of the PD device from bytes to slices: 64 KB TransferData answers arrive in
// random pieces of 1 to 4096 bytes, are parsed into frames and unpacked into channel slices
// (source 1: eight bit extractions, 32-bit conversion and gain per packet). Also the unpacking
// alone. Reports MB/s and heap allocations per packet.
#include "allocationcounter.h"
#include "common/zep/zepconverter_v2.h"
#include "protocol/rawdataunpacker_v2.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QtEndian>

#include <random>

namespace {

// The largest value the 16-bit length field of a response frame can hold; one byte more would wrap
// to 0 in the cast in responseFrame.
constexpr int PayloadSize = 65535;

// Builds one payload: little-endian header fields in the first 24 bytes, then pseudo-random words.
// The stamp also seeds the generator, so the same stamp gives the same words in every run while
// different stamps give different data.
QByteArray dataPacket(quint64 stamp)
{
    QByteArray payload(PayloadSize, Qt::Uninitialized);
    payload[0] = 1;
    payload[1] = 0;
    qToLittleEndian<qint16>(1536, payload.data() + 4);
    qToLittleEndian<quint64>(stamp, payload.data() + 8);
    qToLittleEndian<quint64>(stamp, payload.data() + 16);
    std::mt19937 random{unsigned(stamp)};
    // The bound keeps each four-byte write inside the odd-sized buffer: the last one starts at
    // 65528 and ends at 65531.
    for (int offset = 24; offset + 4 <= PayloadSize; offset += 4)
        qToLittleEndian<quint32>(random(), payload.data() + offset);
    return payload;
}

// A response frame: header (response flag, group 0x0F, command 0x5B), state, ack, length.
QByteArray responseFrame(const QByteArray& payload)
{
    QByteArray frame(8, '\0');
    // The parts combine to 0x8F5B, stored low byte first as 5B 8F.
    qToLittleEndian<quint16>(0x8000 | (0x0F << 8) | 0x5B, frame.data());
    qToLittleEndian<quint16>(0, frame.data() + 2);
    qToLittleEndian<quint16>(0, frame.data() + 4);
    qToLittleEndian<quint16>(quint16(payload.size()), frame.data() + 6);
    return frame + payload;
}

// The byte stream of several answers, pre-cut into the pieces a socket might deliver.
QList<QByteArray> pieces(int frames)
{
    QByteArray stream;
    for (int i = 0; i < frames; ++i)
        stream += responseFrame(dataPacket(quint64(i + 1)));
    // The fixed seed repeats the same cuts on every run, so results stay comparable.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> size(1, 4096);
    QList<QByteArray> result;
    for (int offset = 0; offset < stream.size();) {
        // The minimum keeps the last piece from running past the stream; as a piece has at least
        // one byte, the loop always advances.
        const int n = qMin(size(random), stream.size() - offset);
        result.append(stream.mid(offset, n));
        offset += n;
    }
    return result;
}

void BM_ReceivePath(benchmark::State& state)
{
    constexpr int Frames = 16;
    // Built once, outside the timed loop. It holds whole frames only, 16 × (8 + 65535) = 1048688
    // bytes, so replaying it to the same converter continues at a frame boundary.
    const QList<QByteArray> input = pieces(Frames);
    qint64 inputBytes = 0;
    for (const QByteArray& piece : input)
        inputBytes += piece.size();

    ZepConverter_v2 converter;
    RawDataUnpacker_v2 unpacker;
    long long slices = 0;
    long long packets = 0;
    // Everything lives in this thread and no event loop runs, so the default connection calls the
    // lambda directly when the signal is emitted here, and unpacking counts towards the measured
    // time.
    QObject::connect(
        &converter, &ZepConverter_v2::receivedResponse, &unpacker,
        [&unpacker, &packets](quint16, quint16, quint16, quint16, const QByteArray& data) {
            ++packets;
            unpacker.onUnpackData(data);
        });
    QObject::connect(&unpacker, &RawDataUnpacker_v2::channelData, &unpacker,
                     [&slices](int, quint64, quint64, const QByteArray& data) {
                         slices += data.size() > 0 ? 1 : 0;
                     });

    // Read after the setup, so that building the input and connecting the signals stay out of the
    // per-packet figure.
    const long long allocationsBefore = BenchSupport::allocations.load();
    for (auto _ : state) {
        for (const QByteArray& piece : input)
            converter.processReceivedData(piece);
    }
    const long long allocated = BenchSupport::allocations.load() - allocationsBefore;
    state.SetBytesProcessed(state.iterations() * inputBytes);
    state.counters["packets"] = double(packets);
    // Divides by the packets that really came out of the converter; the check avoids a division by
    // zero if none did.
    state.counters["allocs/packet"] = packets ? double(allocated) / double(packets) : 0.0;
    state.counters["slices/packet"] = packets ? double(slices) / double(packets) : 0.0;
}
BENCHMARK(BM_ReceivePath)->Unit(benchmark::kMillisecond);

// Skips the converter, so the byte rate covers payloads without the 8-byte frame headers, and one
// iteration is exactly one packet.
void BM_UnpackOnly(benchmark::State& state)
{
    const QByteArray packet = dataPacket(1);
    RawDataUnpacker_v2 unpacker;
    long long slices = 0;
    QObject::connect(&unpacker, &RawDataUnpacker_v2::channelData, &unpacker,
                     [&slices](int, quint64, quint64, const QByteArray&) { ++slices; });
    const long long allocationsBefore = BenchSupport::allocations.load();
    for (auto _ : state)
        unpacker.onUnpackData(packet);
    const long long allocated = BenchSupport::allocations.load() - allocationsBefore;
    state.SetBytesProcessed(state.iterations() * packet.size());
    state.counters["allocs/packet"] = double(allocated) / double(state.iterations());
}
BENCHMARK(BM_UnpackOnly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Removes the flags it recognises from argv, so the next check sees only leftovers and exits
    // with 1 before anything is measured.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

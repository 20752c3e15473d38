// Throughput of the channel file backends next to plain sequential file access of the same
// bytes in the same folder (the "dd" baseline), and the cost of the series' name filter when
// files of other channels match it. Files go to a temporary folder below the working folder,
// so the figures are those of the disk the benchmark is started on.

#include "data/storage/floatchannelfilebackend.h"
#include "data/storage/pdeventchannelfilebackend.h"
#include "processing/pdanalysis/pdlocevent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "benchmain.h"
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

using PdChunk = TypedChunk<PdLocEvent, 3>;
const ChannelKey Key(DataContainerUuid(QUuid::createUuid()), ManagedDeviceUuid(QUuid::createUuid()),
                     7);
const Timespan Everything(0, std::numeric_limits<double>::max());

QTemporaryDir* workFolder()
{
    return new QTemporaryDir(QDir::currentPath() + "/bench_storage_XXXXXX");
}

ChunkPtr floatChunk(double begin, int samples)
{
    auto bytes = makeSharedByteArray(QByteArray(samples * 4, '\x3f'));
    return createChunk<FloatChunk>(Timespan(begin, begin + 1), bytes, Metadata());
}

void BM_FloatWrite(benchmark::State& state)
{
    const int samples = int(state.range(0));
    QScopedPointer<QTemporaryDir> dir(workFolder());
    FloatChannelFileBackend backend(Key, dir->path() + "/ch_7_1.dat", 0, 6, 52428800);
    backend.setChunkConstructor(&createChunk<FloatChunk>);
    backend.initialize();
    double begin = 0;
    for (auto _ : state) {
        backend.append(floatChunk(begin, samples));
        if (!backend.write(Timespan(begin, begin + 1)))
            state.SkipWithError("write failed");
        backend.free(Timespan(begin, begin + 1));
        begin += 1;
    }
    state.SetBytesProcessed(state.iterations() * samples * 4);
}

void BM_FloatRead(benchmark::State& state)
{
    const int samples = int(state.range(0));
    const int chunks = qMax(8, int((64 << 20) / (samples * 4)));
    QScopedPointer<QTemporaryDir> dir(workFolder());
    FloatChannelFileBackend backend(Key, dir->path() + "/ch_7_1.dat", 0, 6, 52428800);
    backend.setChunkConstructor(&createChunk<FloatChunk>);
    backend.initialize();
    for (int i = 0; i < chunks; ++i)
        backend.append(floatChunk(i, samples));
    backend.write(Everything);
    backend.free(Everything);
    int next = 0;
    for (auto _ : state) {
        const Timespan span(next, next + 1);
        if (!backend.read(span))
            state.SkipWithError("read failed");
        backend.free(span);
        next = (next + 1) % chunks;
    }
    state.SetBytesProcessed(state.iterations() * samples * 4);
}

void BM_BaselineWrite(benchmark::State& state)
{
    const qint64 bytes = state.range(0) * 4;
    QScopedPointer<QTemporaryDir> dir(workFolder());
    const QByteArray data(int(bytes), '\x3f');
    QFile file(dir->path() + "/plain.bin");
    file.open(QIODevice::WriteOnly);
    qint64 written = 0;
    for (auto _ : state) {
        // Roll over like the series does, so the file does not grow without end.
        if (written > 52428800) {
            file.close();
            file.open(QIODevice::WriteOnly);
            written = 0;
        }
        file.write(data);
        file.flush();
        written += bytes;
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_BaselineRead(benchmark::State& state)
{
    const qint64 bytes = state.range(0) * 4;
    const int chunks = qMax(8, int((64 << 20) / bytes));
    QScopedPointer<QTemporaryDir> dir(workFolder());
    QFile file(dir->path() + "/plain.bin");
    file.open(QIODevice::ReadWrite);
    const QByteArray data(int(bytes), '\x3f');
    for (int i = 0; i < chunks; ++i)
        file.write(data);
    file.flush();
    QByteArray buffer(int(bytes), Qt::Uninitialized);
    int next = 0;
    for (auto _ : state) {
        file.seek(next * bytes);
        file.read(buffer.data(), bytes);
        benchmark::DoNotOptimize(buffer.data());
        next = (next + 1) % chunks;
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// A save after an edit of one chunk: its new version goes to the end of the file, and once the
// file holds as many dead bytes as live ones it is written anew.
void BM_PdEventSave(benchmark::State& state)
{
    const int events = int(state.range(0));
    const int perChunk = 1000;
    QScopedPointer<QTemporaryDir> dir(workFolder());
    PdEventChannelFileBackend backend(Key, dir->path() + "/ch_9_1.dat", 0, 6);
    backend.setChunkConstructor(&createChunk<PdChunk>);
    backend.initialize();
    for (int begin = 0; begin < events; begin += perChunk) {
        const int count = qMin(perChunk, events - begin);
        auto bytes = makeSharedByteArray(QByteArray(count * 96, '\0'));
        backend.append(createChunk<PdChunk>(Timespan(begin, begin + count), bytes, Metadata()));
    }
    const int first = qMin(perChunk, events);
    for (auto _ : state) {
        // An edited chunk.
        backend.appendReplaceInsert(createChunk<PdChunk>(
            Timespan(0, first), makeSharedByteArray(QByteArray(first * 96, '\0')), Metadata()));
        if (!backend.write(Everything))
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * qint64(events) * 96);
}

// A save during recording: one new chunk of 1,000 events after the given number already stored.
void BM_PdEventAppendSave(benchmark::State& state)
{
    const int events = int(state.range(0));
    const int perChunk = 1000;
    QScopedPointer<QTemporaryDir> dir(workFolder());
    PdEventChannelFileBackend backend(Key, dir->path() + "/ch_9_1.dat", 0, 6);
    backend.setChunkConstructor(&createChunk<PdChunk>);
    backend.initialize();
    const ByteArrayPtr bytes = makeSharedByteArray(QByteArray(perChunk * 96, '\0'));
    int begin = 0;
    for (; begin < events; begin += perChunk)
        backend.append(createChunk<PdChunk>(Timespan(begin, begin + perChunk), bytes, Metadata()));
    if (!backend.write(Everything))
        state.SkipWithError("first save failed");
    for (auto _ : state) {
        backend.append(createChunk<PdChunk>(Timespan(begin, begin + perChunk), bytes, Metadata()));
        begin += perChunk;
        if (!backend.write(Everything))
            state.SkipWithError("save failed");
    }
}

// A save during recording as the processors leave it: one new chunk of 1,000 events, and the
// test voltages of the chunk before set in place once the test voltage arrived, after the given
// number of events already stored.
void BM_PdEventRecordingSave(benchmark::State& state)
{
    const int events = int(state.range(0));
    const int perChunk = 1000;
    QScopedPointer<QTemporaryDir> dir(workFolder());
    PdEventChannelFileBackend backend(Key, dir->path() + "/ch_9_1.dat", 0, 6);
    backend.setChunkConstructor(&createChunk<PdChunk>);
    backend.initialize();
    int begin = 0;
    for (; begin < events; begin += perChunk)
        backend.append(createChunk<PdChunk>(Timespan(begin, begin + perChunk),
                                            makeSharedByteArray(QByteArray(perChunk * 96, '\0')),
                                            Metadata()));
    if (!backend.write(Everything))
        state.SkipWithError("first save failed");
    double voltage = 1.0;
    for (auto _ : state) {
        const Timespan previous(begin - perChunk, begin);
        if (Chunk* chunk = backend.chunksIn(previous).value(0)) {
            char* records = chunk->byteArray()->data();
            for (int i = 0; i < perChunk; ++i)
                reinterpret_cast<PdLocEvent*>(records + i * 96)->setTestVoltage(voltage);
            backend.markChanged(previous);
        }
        voltage += 1.0;
        backend.append(createChunk<PdChunk>(Timespan(begin, begin + perChunk),
                                            makeSharedByteArray(QByteArray(perChunk * 96, '\0')),
                                            Metadata()));
        begin += perChunk;
        if (!backend.write(Everything))
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * 2 * perChunk * 96);
}

// What such a save must put on the disk at the least, written plainly: the two chunks' bytes
// appended to a file and flushed as often as the save needs to stay whole: the data, the flags
// that make the new blocks count, the flags that retire the old ones.
void BM_PdEventRecordingBaseline(benchmark::State& state)
{
    const qint64 bytes = 2 * (61 + 1000 * 96);
    QScopedPointer<QTemporaryDir> dir(workFolder());
    QFile file(dir->path() + "/plain.bin");
    file.open(QIODevice::WriteOnly);
    const QByteArray data(int(bytes), '\0');
    for (auto _ : state) {
        if (file.size() > (qint64(1) << 30))
            file.resize(0);
        file.write(data);
        file.flush();
        ::fdatasync(file.handle());
        ::fdatasync(file.handle());
        ::fdatasync(file.handle());
    }
    state.SetBytesProcessed(state.iterations() * 2 * 1000 * 96);
}

// The same bytes written sequentially into a new file, synced to disk as the save does.
void BM_PdEventBaseline(benchmark::State& state)
{
    const qint64 bytes = 12 + state.range(0) * 96 + (state.range(0) / 1000) * 61;
    QScopedPointer<QTemporaryDir> dir(workFolder());
    const QByteArray data(int(bytes), '\0');
    for (auto _ : state) {
        QFile file(dir->path() + "/plain.bin");
        file.open(QIODevice::WriteOnly);
        file.write(data);
        file.flush();
        ::fsync(file.handle());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 96);
}

// Initialising a channel of ten files while files of other channels match the name filter.
void BM_FloatScan(benchmark::State& state)
{
    const int foreign = int(state.range(0));
    QScopedPointer<QTemporaryDir> dir(workFolder());
    {
        FloatChannelFileBackend own(Key, dir->path() + "/ch_7_1.dat", 0, 6, 1);
        own.setChunkConstructor(&createChunk<FloatChunk>);
        own.initialize();
        for (int i = 0; i < 10; ++i)
            own.append(floatChunk(i, 5000));
        own.write(Everything);
        for (int f = 0; f < foreign; ++f) {
            const ChannelKey other(Key.containerUuid, Key.deviceUuid, 100 + f);
            FloatChannelFileBackend backend(
                other, dir->path() + "/ch_7_1" + QString::number(f) + ".dat", 0, 6, 52428800);
            backend.setChunkConstructor(&createChunk<FloatChunk>);
            backend.initialize();
            for (int i = 0; i < 10; ++i)
                backend.append(floatChunk(i, 5000));
            backend.write(Everything);
        }
    }
    for (auto _ : state) {
        FloatChannelFileBackend backend(Key, dir->path() + "/ch_7_1.dat", 0, 6, 52428800);
        backend.initialize();
        if (backend.chunkCount() != 10)
            state.SkipWithError("scan found the wrong chunks");
    }
}

// The side-by-side pair of the write path: the same bytes in the same chunk sizes into the same
// folder, each run ending with one fdatasync, once through the backend (append, write, free)
// and once as plain sequential writes that roll over at the series' file size.
// Below the series' file size, so that each side flushes exactly one file.
constexpr qint64 SyncedVolume = qint64(48) << 20;

void BM_FloatWriteSynced(benchmark::State& state)
{
    const int samples = int(state.range(0));
    const int chunks = int(SyncedVolume / (samples * 4));
    QScopedPointer<QTemporaryDir> dir(workFolder());
    // One buffer shared by every chunk: the figure is the backend's, not the copying of samples.
    const ByteArrayPtr samplesBytes = makeSharedByteArray(QByteArray(samples * 4, '\x3f'));
    int round = 0;
    for (auto _ : state) {
        const QString folder = dir->path() + "/r" + QString::number(round++);
        state.PauseTiming();
        QDir().mkpath(folder);
        state.ResumeTiming();
        {
            FloatChannelFileBackend backend(Key, folder + "/ch_7_1.dat", 0, 6, 52428800);
            backend.setChunkConstructor(&createChunk<FloatChunk>);
            backend.initialize();
            for (int i = 0; i < chunks; ++i) {
                const Timespan span(i, i + 1);
                backend.append(createChunk<FloatChunk>(span, samplesBytes, Metadata()));
                if (!backend.write(span))
                    state.SkipWithError("write failed");
                backend.free(span);
            }
            if (!backend.sync())
                state.SkipWithError("sync failed");
        }
        state.PauseTiming();
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * qint64(chunks) * samples * 4);
}

void BM_RawWriteSynced(benchmark::State& state)
{
    const qint64 bytes = state.range(0) * 4;
    const int chunks = int(SyncedVolume / bytes);
    QScopedPointer<QTemporaryDir> dir(workFolder());
    const QByteArray data(int(bytes), '\x3f');
    int round = 0;
    for (auto _ : state) {
        int file = 0;
        int fd = -1;
        qint64 written = 0;
        bool ok = true;
        for (int i = 0; i < chunks; ++i) {
            if (fd < 0 || written > 52428800) {
                if (fd >= 0)
                    ::close(fd);
                const QByteArray name = QFile::encodeName(
                    dir->path() + QString("/plain_%1_%2.bin").arg(round).arg(file++));
                fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
                written = 0;
            }
            ok = ::write(fd, data.constData(), size_t(bytes)) == bytes && ok;
            written += bytes;
        }
        ok = ::fdatasync(fd) == 0 && ok;
        ::close(fd);
        if (!ok)
            state.SkipWithError("write failed");
        state.PauseTiming();
        for (const QString& name : QDir(dir->path()).entryList({"plain_*"}, QDir::Files))
            QFile::remove(dir->path() + "/" + name);
        ++round;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * qint64(chunks) * bytes);
}

// Reads of every stored chunk in turn against plain reads of the same bytes in the same sizes.
void BM_FloatReadAll(benchmark::State& state)
{
    const int samples = int(state.range(0));
    const int chunks = int(SyncedVolume / (samples * 4));
    QScopedPointer<QTemporaryDir> dir(workFolder());
    FloatChannelFileBackend backend(Key, dir->path() + "/ch_7_1.dat", 0, 6, 52428800);
    backend.setChunkConstructor(&createChunk<FloatChunk>);
    backend.initialize();
    for (int i = 0; i < chunks; ++i)
        backend.append(floatChunk(i, samples));
    backend.write(Everything);
    backend.free(Everything);
    for (auto _ : state) {
        for (int i = 0; i < chunks; ++i) {
            const Timespan span(i, i + 1);
            if (!backend.read(span))
                state.SkipWithError("read failed");
            backend.free(span);
        }
    }
    state.SetBytesProcessed(state.iterations() * qint64(chunks) * samples * 4);
}

void BM_RawReadAll(benchmark::State& state)
{
    const qint64 bytes = state.range(0) * 4;
    const int chunks = int(SyncedVolume / bytes);
    QScopedPointer<QTemporaryDir> dir(workFolder());
    const QByteArray data(int(bytes), '\x3f');
    const QByteArray name = QFile::encodeName(dir->path() + "/plain.bin");
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    for (int i = 0; i < chunks; ++i)
        if (::write(fd, data.constData(), size_t(bytes)) != bytes)
            state.SkipWithError("write failed");
    for (auto _ : state) {
        for (int i = 0; i < chunks; ++i) {
            // A fresh buffer per chunk, as a chunk read into memory gets one.
            QByteArray buffer(int(bytes), Qt::Uninitialized);
            if (::pread(fd, buffer.data(), size_t(bytes), off_t(i * bytes)) != bytes)
                state.SkipWithError("read failed");
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * qint64(chunks) * bytes);
}

} // namespace

BENCHMARK(BM_FloatWriteSynced)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RawWriteSynced)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FloatReadAll)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RawReadAll)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FloatWrite)->Arg(500)->Arg(5000)->Arg(50000);
BENCHMARK(BM_BaselineWrite)->Arg(500)->Arg(5000)->Arg(50000);
BENCHMARK(BM_FloatRead)->Arg(500)->Arg(5000)->Arg(50000);
BENCHMARK(BM_BaselineRead)->Arg(500)->Arg(5000)->Arg(50000);
BENCHMARK(BM_PdEventAppendSave)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdEventSave)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdEventRecordingSave)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdEventRecordingBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdEventBaseline)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloatScan)->Arg(0)->Arg(9)->Arg(90)->Unit(benchmark::kMillisecond);

CORVANE_BENCHMARK_MAIN(QCoreApplication)

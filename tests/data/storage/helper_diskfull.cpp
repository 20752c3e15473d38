// Writes channel data where the disk runs out of room: in a folder on a small full file system
// ("helper_diskfull FOLDER"), or under a file-size limit ("helper_diskfull FOLDER fsize").
// Prints one line per check and "ALL OK" when every write failed cleanly and nothing stored
// before was lost.

#include "data/storage/floatchannelfilebackend.h"
#include "data/storage/memoryfile.h"
#include "data/storage/pdeventchannelfilebackend.h"
#include "storagetesthelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Sets the file-size limit in fsize mode and scales the oversized writes in both modes. In folder
// mode the file system must have too little space for them.
constexpr qint64 Room = 256 * 1024;
bool allOk = true;

// A failure sticks in allOk while later checks still run. Flushing each line keeps the results so
// far if the program dies.
void report(const char* what, bool ok)
{
    std::printf("%s %s\n", ok ? "ok" : "FAILED", what);
    std::fflush(stdout);
    allOk = allOk && ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (argc > 2 && qstrcmp(argv[2], "fsize") == 0) {
        // Exceeding the limit raises SIGXFSZ, which by default ends the process; ignored, the
        // write returns an error that the code under test can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        // Lowers the soft limit and passes the hard limit back as it was read.
        limit.rlim_cur = Room;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 3;
    }
    std::printf("helper started\n");
    MessageCapture capture;

    {
        MemoryFile file(folder + "/big.bin", 4 * Room);
        // Opening already reserves the initial size, here 1 MiB against 256 KiB of room, so it
        // fails before any write.
        report("opening a file larger than the room fails", !file.open(QIODevice::WriteOnly));
        report("the refusal is logged", capture.contains("Can't resize file to new size"));
        QFile::remove(folder + "/big.bin");
    }
    {
        // The capture is shared by all blocks; without clearing it, an earlier message could
        // satisfy a later check.
        capture.clear();
        MemoryFile file(folder + "/grow.bin", 100);
        report("a small file opens", file.open(QIODevice::WriteOnly));
        const QByteArray bytes(int(4 * Room), 'x');
        report("a write past the room fails", file.write(bytes) == -1);
        report("the failed write is logged", capture.contains("Len overflow"));
        file.close();
        // Gives the space back, which the next block needs on a small file system.
        QFile::remove(folder + "/grow.bin");
    }

    const ChannelKey floatKey(DataContainerUuid(QUuid::createUuid()), ManagedDeviceUuid(), 1);
    {
        capture.clear();
        FloatChannelFileBackend backend(floatKey, folder + "/ch_1_1.dat", 0, 6, 52428800);
        backend.setChunkConstructor(&createChunk<FloatChunk>);
        backend.initialize();
        report("a small chunk is written",
               backend.append(StorageTest::floatChunk(Timespan(0, 1), 100)) &&
                   backend.write(Timespan(0, 1)));
        // Room is used as a sample count here: 262144 floats take 1 MiB, four times the limit.
        const ChunkPtr big = StorageTest::floatChunk(Timespan(1, 2), int(Room));
        backend.append(big);
        report("a chunk larger than the room reports a failed write",
               !backend.write(Timespan(1, 2)));
        report("the failure is logged", capture.contains("Can't write channel file"));
        backend.free(Timespan(1, 2));
        // free() must not drop data that never reached the disk. The local pointer keeps the chunk
        // alive, so comparing addresses is valid either way.
        report("the chunk stays in memory",
               backend.chunksIn(Timespan(1, 2)).value(0) == big.data());
        // A second backend has to rely on the file, so it shows what is really stored: [0, 1)
        // alone, with no trace of the failed chunk.
        FloatChannelFileBackend reread(floatKey, folder + "/ch_1_1.dat", 0, 6, 52428800);
        reread.setChunkConstructor(&createChunk<FloatChunk>);
        reread.initialize();
        report("the chunk written before is still readable",
               reread.chunkTimespans() == QList<Timespan>{Timespan(0, 1)} &&
                   reread.read(Timespan(0, 1)));
    }
    {
        capture.clear();
        const ChannelKey pdKey(DataContainerUuid(QUuid::createUuid()), ManagedDeviceUuid(), 2);
        const QString path = folder + "/ch_2_1.dat";
        PdEventChannelFileBackend backend(pdKey, path, 0, 6);
        backend.setChunkConstructor(&createChunk<StorageTest::PdChunk>);
        backend.initialize();
        backend.append(StorageTest::pdChunk(0, 3));
        report("a small PD-event save works", backend.write(Timespan(0, 1e300)));
        const QByteArray before = StorageTest::readAll(path);
        // At 96 bytes each, 2730 + 10 events make 263040 bytes, just above the 262144 of room.
        backend.append(StorageTest::pdChunk(3, int(Room / 96) + 10));
        report("a PD-event save larger than the room fails", !backend.write(Timespan(0, 1e300)));
        report("the failure names the temporary file",
               capture.containsAll({"Could not write", "ch_2_1_"}));
        // The save goes to a temporary file first, so a failed one must leave the old bytes
        // untouched.
        report("the channel file keeps its content", StorageTest::readAll(path) == before);
        // The underscore after ch_2_1 keeps the channel file itself out of the match.
        const QStringList left = QDir(folder).entryList({"ch_2_1_*"}, QDir::Files);
        report("no temporary file is left", left.isEmpty());
    }
    std::printf(allOk ? "ALL OK\n" : "SOME FAILED\n");
    // Exit code 1 means a failed check; 2 and 3 mean that the run couldn't be set up.
    return allOk ? 0 : 1;
}

// Appends float chunks to a channel's series until it is killed ("helper_chunkwriter FOLDER
// SAMPLES"): chunk i spans [i, i + 1), holds SAMPLES samples counting up from i and, for every
// third chunk, one metadata entry. It goes on after what the folder already holds and prints
// "stored i" once chunk i is written and flushed.

#include "core/corecontext.h"
#include "data/storage/floatchannelfilebackend.h"
#include "storagetesthelpers.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    CoreContext::registerMetaTypes();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int samples = QByteArray(argv[2]).toInt();
    const ChannelKey key(DataContainerUuid(QUuid::createUuid()),
                         ManagedDeviceUuid(QUuid("00112233-4455-6677-8899-aabbccddeeff")), 7);
    FloatChannelFileBackend backend(key, folder + "/ch_7_1.dat", 0, 6, 1 << 20);
    backend.setChunkConstructor(&createChunk<FloatChunk>);
    if (!backend.initialize())
        return 3;
    int next = backend.isEmpty() ? 0 : int(backend.timespan().end());
    std::printf("ready %d\n", next);
    std::fflush(stdout);
    for (int written = 0; written < 100000; ++written, ++next) {
        const Timespan span(next, next + 1);
        Metadata metadata;
        if (next % 3 == 0)
            metadata[1].insert(span, next);
        backend.append(StorageTest::floatChunk(span, samples, float(next), metadata));
        if (!backend.write(span) || !backend.sync())
            return 4;
        backend.free(span);
        std::printf("stored %d\n", next);
        std::fflush(stdout);
    }
    return 0;
}

// Reads damaged variants of the reference fixtures with every reader of channel files (the
// header check, the block codecs, both scans and both chunk readers) and of measurement files.
// Each variant must end in a clean refusal or valid data. Runs under an address-space limit, so an
// allocation sized from a damaged length aborts the program and fails the test that started it.
//
//   helper_channelfilefuzz FIXTURE_FOLDER WORK_FOLDER [SEED]

#include "core/corecontext.h"
#include "data/storage/binarystream.h"
#include "data/storage/filebackendtools.h"
#include "data/storage/floatchannelfilebackend.h"
#include "data/storage/measurementserializer.h"
#include "data/storage/pdeventchannelfilebackend.h"
#include "exchange/measurementnode.h"
#include "storagetesthelpers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDirIterator>
#include <QRandomGenerator>

#include <cstdio>
#include <cstring>
#include <limits>
#include <sys/resource.h>

using namespace FileBackendTools;

namespace {

const ManagedDeviceUuid Device(QUuid("00112233-4455-6677-8899-aabbccddeeff"));
// A reader that needs more than this for files of a few kilobytes sized something from a
// damaged length.
constexpr rlim_t AddressSpace = rlim_t(1) << 30;

struct Field
{
    int offset;
    int width;
};

template <typename T> T peek(const QByteArray& data, qint64 offset)
{
    T value{};
    if (offset >= 0 && offset + qint64(sizeof(T)) <= data.size())
        memcpy(&value, data.constData() + offset, sizeof(T));
    return value;
}

// The length, count and version fields of a sound file, found by walking its blocks.
QList<Field> lengthFields(const QByteArray& data)
{
    QList<Field> fields{{4, 4}};
    qint64 pos = 12;
    while (pos + 12 <= data.size()) {
        const quint32 type = peek<quint32>(data, pos);
        const qint64 length = peek<qint64>(data, pos + 4);
        fields.append({int(pos + 4), 8});
        const qint64 body = pos + 12;
        if (length < 0 || body + length > data.size())
            break;
        if (type == BlockTypeChunk && length >= 49)
            fields.append({int(body + 41), 8});
        if (type == BlockTypeMetadata && length >= 32) {
            const qint64 variant = body + 20;
            fields.append({int(variant + 4), 8});
            if (peek<quint32>(data, variant + 12) == QMetaType::QStringList) {
                qint64 at = variant + 20;
                fields.append({int(at), 4});
                const qint32 count = peek<qint32>(data, at);
                at += 4;
                for (qint32 i = 0; i < count && at + 8 <= body + length; ++i) {
                    fields.append({int(at), 8});
                    at += 8 + qMax<qint64>(0, peek<qint64>(data, at));
                }
            }
        }
        pos = body + length;
    }
    return fields;
}

QList<qint64> damagedValues(qint64 original)
{
    return {-1,
            -12,
            std::numeric_limits<qint64>::min(),
            0,
            original - 1,
            original + 1,
            original + 96,
            qint64(1) << 31,
            qint64(1) << 40,
            std::numeric_limits<qint64>::max()};
}

void setField(QByteArray& data, const Field& field, qint64 value)
{
    if (field.width == 8)
        memcpy(data.data() + field.offset, &value, 8);
    else {
        const qint32 narrow = qint32(value);
        memcpy(data.data() + field.offset, &narrow, 4);
    }
}

// Walks the blocks with the codecs alone; the step bound catches a walk that stands still.
void walkBlocks(const QByteArray& content)
{
    QByteArray data = content;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    BinaryStream stream(&buffer);
    FileHeader header;
    if (!checkFileHeader(stream, 6, &header))
        return;
    for (int steps = 0; steps < 100000 && stream.isOk() && !stream.atEnd(); ++steps) {
        const qint64 position = stream.pos();
        BlockHeader block;
        if (!readBlockHeader(stream, block, header.version))
            return;
        const qint64 body = stream.pos();
        if (block.type == BlockTypeChunk) {
            ChunkBlock chunk;
            if (!readChunkBlock(stream, chunk, header.version))
                return;
        } else if (block.type == BlockTypeMetadata) {
            MetadataEntry entry;
            if (!readMetadataBlock(stream, entry, header.version))
                return;
        }
        if (body + block.length <= position || !stream.seek(body + block.length))
            return;
    }
}

int cases = 0;

void readWithBackends(const QByteArray& content, const QString& work)
{
    ++cases;
    walkBlocks(content);
    const QString seriesFile = work + "/ch_7_1_00000000000000000000000000000001.dat";
    const QString pdFile = work + "/ch_9_1.dat";
    for (const QString& path : {seriesFile, pdFile}) {
        // A new file each case: overwriting one in place makes the file system write the old
        // content out first, which on a busy disk turns seconds into minutes.
        QFile::remove(path);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            std::abort();
    }
    const Timespan everything(-std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::max());
    {
        FloatChannelFileBackend backend(ChannelKey(DataContainerUuid(), Device, 7),
                                        work + "/ch_7_1.dat", 0, 6, 52428800);
        backend.setChunkConstructor(&createChunk<FloatChunk>);
        backend.initialize();
        backend.read(everything);
    }
    {
        PdEventChannelFileBackend backend(ChannelKey(DataContainerUuid(), Device, 9), pdFile, 0, 6);
        backend.setChunkConstructor(&createChunk<StorageTest::PdChunk>);
        backend.initialize();
        backend.read(everything);
    }
}

// The block lengths of a measurement file and the length fields of the variant blocks in it.
QList<Field> measurementLengthFields(const QByteArray& data)
{
    QList<Field> fields{{4, 4}};
    qint64 pos = 12;
    while (pos + 12 <= data.size()) {
        const quint32 type = peek<quint32>(data, pos);
        const qint64 length = peek<qint64>(data, pos + 4);
        fields.append({int(pos + 4), 8});
        const qint64 body = pos + 12;
        if (length < 0 || body + length > data.size())
            break;
        // Where the first variant block starts, how many follow it directly, and whether the
        // value block follows after two more fields.
        qint64 at = -1;
        int texts = 0;
        bool value = false;
        if (type == BlockTypeMeasurement) {
            at = body + 28;
            texts = 1;
        } else if (type == BlockTypeDevice) {
            at = body + 32;
            texts = 2;
        } else if (type == BlockTypeChannel) {
            at = body + 44;
            texts = 3;
        } else if (type == BlockTypeParameter) {
            at = body + 48;
            texts = 3;
            value = true;
        }
        for (int i = 0; at >= 0 && i < texts + (value ? 1 : 0); ++i) {
            if (value && i == texts)
                at += 8;
            if (at + 12 > body + length)
                break;
            fields.append({int(at + 4), 8});
            at += 12 + qMax<qint64>(0, peek<qint64>(data, at + 4));
        }
        pos = body + length;
    }
    return fields;
}

void readMeasurement(const QByteArray& content, const QString& work)
{
    ++cases;
    const QString path = work + "/.measurement";
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        std::abort();
    file.close();
    MeasurementSerializer serializer(6);
    serializer.read(path, QSharedPointer<MeasurementNode>::create());
}

void quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "fatal: %s\n", qPrintable(text));
        std::abort();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString fixtures = QString::fromLocal8Bit(argv[1]);
    const QString work = QString::fromLocal8Bit(argv[2]);
    const quint32 seed = argc > 3 ? quint32(atoi(argv[3])) : 20261217u;

#if !defined(__SANITIZE_ADDRESS__)
    rlimit limit{AddressSpace, AddressSpace};
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
        std::perror("setrlimit");
        return 3;
    }
#endif
    CoreContext::registerMetaTypes();
    qInstallMessageHandler(quiet);
    // The readers never create files, so the three files below are all the folder ever holds.
    QDir(work).removeRecursively();
    QDir().mkpath(work);

    QRandomGenerator random(seed);
    int fileCount = 0;
    // Every cut-off length, every length field set to damaging values, and random byte flips.
    const auto damage = [&](const QString& pattern, QDir::Filters filters,
                            QList<Field> (*fieldsOf)(const QByteArray&), int rounds,
                            void (*read)(const QByteArray&, const QString&)) {
        QDirIterator files(fixtures, {pattern}, filters, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QByteArray original = StorageTest::readAll(files.next());
            ++fileCount;
            for (int length = 0; length < original.size(); ++length)
                read(original.left(length), work);
            for (const Field& field : fieldsOf(original)) {
                if (field.offset + field.width > original.size())
                    continue;
                const qint64 value = field.width == 8 ? peek<qint64>(original, field.offset)
                                                      : peek<qint32>(original, field.offset);
                for (qint64 damaged : damagedValues(value)) {
                    QByteArray copy = original;
                    setField(copy, field, damaged);
                    read(copy, work);
                }
            }
            for (int round = 0; round < rounds; ++round) {
                QByteArray copy = original;
                const int flips = 1 + int(random.bounded(4));
                for (int i = 0; i < flips && !copy.isEmpty(); ++i)
                    copy[int(random.bounded(copy.size()))] = char(random.bounded(256));
                read(copy, work);
            }
        }
    };
    damage("*.dat", QDir::Files, &lengthFields, 60, &readWithBackends);
    damage("*.measurement", QDir::Files | QDir::Hidden, &measurementLengthFields, 200,
           &readMeasurement);
    std::printf("%d fixtures, %d cases read\n", fileCount, cases);
    return fileCount > 0 ? 0 : 4;
}

/*
 * Format version 6 is checked byte by byte: headers, chunk, variant and metadata blocks are
 * written to memory, compared with fixed bytes or sizes and read back. Damaged lengths, counts and
 * times must be refused, while a variant of unknown type is stepped over so that the blocks behind
 * it stay readable. Two helpers supply variant data: variantBytes() goes through the code under
 * test, variantBlock() sets type, code and length by hand. Length fields leave out the 12 bytes in
 * front of what they count, the leading type number and the length itself.
 */
#include "core/corecontext.h"
#include "data/storage/binarystream.h"
#include "data/storage/filebackendtools.h"
#include "devices/devicepluginuuid.h"
#include "devices/devicesemantic.h"
#include "devices/manageddeviceuuid.h"
#include "devices/operationmode.h"
#include "storagetesthelpers.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QPointF>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using namespace FileBackendTools;

namespace {

QByteArray bytes(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

QByteArray variantBytes(const QVariant& value)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    BinaryStream stream(&buffer);
    writeVariantBlock(stream, value, 6);
    return data;
}

// Reads one variant block; `position` receives where the stream stands afterwards.
bool readVariant(QByteArray data, QVariant& value, qint64* position = nullptr)
{
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    BinaryStream stream(&buffer);
    // The stream status is read after the block, so a read that failed inside counts even if the
    // function returned true.
    const bool ok = readVariantBlock(stream, value, 6) && stream.isOk();
    if (position)
        *position = stream.pos();
    return ok;
}

QByteArray variantBlock(quint32 type, quint32 code, const QByteArray& payload,
                        qint64 length = std::numeric_limits<qint64>::min())
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    BinaryStream stream(&buffer);
    // The length counts the type, the code and the payload but not the 12 bytes before them: a
    // payload of 4 gives a length of 12 and a block of 24 bytes. The lowest qint64 means that no
    // length was passed, which keeps -100 and other negative lengths free for the tests of damage.
    stream << quint32(1)
           << (length == std::numeric_limits<qint64>::min() ? qint64(8 + payload.size()) : length)
           << type << code;
    stream.writeRawData(payload.constData(), payload.size());
    return data;
}

} // namespace

class TestFileBackendTools : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the first test and its rows, so the types are registered before a
    // row puts them into a QVariant.
    void initTestCase() { CoreContext::registerMetaTypes(); }

    void headerCheck_data();
    void headerCheck();
    void chunkOfTenFloats();
    void markingChangesOnlyTheFlag();
    void damagedLengthsAreRefused_data();
    void damagedLengthsAreRefused();

    void variantLayout_data();
    void variantLayout();
    void variantRoundTrip_data();
    void variantRoundTrip();
    void olderTypeNumbers_data();
    void olderTypeNumbers();
    void unknownTypeIsSkipped();
    void unwritableValueKeepsTheFileReadable();
    void damagedVariantsAreRefused_data();
    void damagedVariantsAreRefused();
    void metadataBlockLength();

    void uniqueFileName();
};

void TestFileBackendTools::headerCheck_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("highest");
    QTest::addColumn<QString>("error");
    // Twelve bytes, each number lowest byte first: a fixed number, the version at offset 4 and the
    // file type at offset 8.
    const QByteArray v6 = bytes("18 90 0B 00 06 00 00 00 02 00 00 00");
    QTest::newRow("version 6") << v6 << 6 << QString();
    // The highest version comes from the caller, so the same bytes pass with 6 and fail with 5.
    QTest::newRow("version 6, highest 5")
        << v6 << 5 << "File version 6 not supported. Highest supported version: 5";
    QTest::newRow("version 2") << bytes("18 90 0B 00 02 00 00 00 02 00 00 00") << 6 << QString();
    QTest::newRow("version 1") << bytes("18 90 0B 00 01 00 00 00 02 00 00 00") << 6
                               << "File version 1 not supported!";
    QTest::newRow("version 0") << bytes("18 90 0B 00 00 00 00 00 02 00 00 00") << 6
                               << "File version 0 not supported!";
    QTest::newRow("wrong first byte")
        << bytes("19 90 0B 00 06 00 00 00 02 00 00 00") << 6 << "File header corrupt!";
    QTest::newRow("shorter than the header") << v6.left(11) << 6 << "File header corrupt!";
    QTest::newRow("empty") << QByteArray() << 6 << "File header corrupt!";
}

void TestFileBackendTools::headerCheck()
{
    QFETCH(QByteArray, data);
    QFETCH(int, highest);
    QFETCH(QString, error);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    BinaryStream stream(&buffer);
    MessageCapture capture;
    FileHeader header;
    // The odd start values show what gets written: on failure the header must still hold -5, and
    // on success the text must have lost its old content.
    header.version = -5;
    QString text = "stale";
    const bool ok = checkFileHeader(stream, highest, &header, &text);
    QCOMPARE(ok, error.isEmpty());
    QCOMPARE(text, error);
    if (ok) {
        QCOMPARE(header.version, int(data.at(4)));
        QCOMPARE(header.fileType, 2);
    } else {
        QCOMPARE(header.version, -5);
        QVERIFY(capture.containsAll({"[Common.FileBackendTools]:", error}));
    }
}

void TestFileBackendTools::chunkOfTenFloats()
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    BinaryStream stream(&buffer);
    const QUuid device("00112233-4455-6677-8899-aabbccddeeff");
    ChunkBlock block;
    block.channelId = 3;
    block.deviceUuid = device;
    block.dataType = 2;
    block.timespan = Timespan(1.5, 2.5);
    block.dataLength = 40;
    // The chunk fields take 49 bytes: 1 for the flag, 4 for the channel, 16 for the uuid, 4 for
    // the data type and 8 each for begin, end and data length. With 40 bytes of samples the block
    // length is 89.
    QVERIFY(writeBlockHeader(stream, BlockHeader{BlockTypeChunk, chunkBlockSize(40, 6)}, 6));
    QVERIFY(writeChunkBlock(stream, block, 6));
    const QByteArray samples(40, '\x11');
    stream.writeRawData(samples.constData(), samples.size());
    // 12 bytes of block header, 49 of chunk fields and 40 of samples make 101. The length 89 shows
    // as 0x59, and the uuid starts at 12 + 1 + 4 = 17.
    QCOMPARE(data.size(), 101);
    QCOMPARE(data.left(12).toHex(), QByteArray("050000005900000000000000"));
    QCOMPARE(data.mid(17, 16), device.toRfc4122());

    QVERIFY(stream.seek(0));
    BlockHeader header;
    ChunkBlock back;
    QVERIFY(readBlockHeader(stream, header, 6));
    QCOMPARE(header.type, quint32(5));
    QCOMPARE(header.length, qint64(89));
    QVERIFY(readChunkBlock(stream, back, 6));
    QCOMPARE(back.erased, false);
    QCOMPARE(back.channelId, 3);
    QCOMPARE(back.deviceUuid, device);
    QCOMPARE(back.dataType, 2);
    QCOMPARE(back.timespan, Timespan(1.5, 2.5));
    QCOMPARE(back.dataLength, qint64(40));
    // Reading the chunk fields stops at 12 + 49 = 61, on the first sample, so the data can be read
    // straight from there.
    QCOMPARE(stream.pos(), qint64(61));
}

void TestFileBackendTools::markingChangesOnlyTheFlag()
{
    // Seven bytes in front put the chunk block at offset 7, so a mark written at the start of the
    // device instead of the current position would show.
    QByteArray data(7, 'p');
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    BinaryStream stream(&buffer);
    QVERIFY(stream.seek(7));
    ChunkBlock block;
    block.channelId = -9;
    block.deviceUuid = QUuid::createUuid();
    block.dataType = 2;
    block.timespan = Timespan(0.1, 0.30000000000000004);
    block.dataLength = 8;
    QVERIFY(writeChunkBlock(stream, block, 6));
    stream.writeRawData("abcdefgh", 8);
    const QByteArray before = data;
    QVERIFY(stream.seek(7));
    // The stream must stand on the first byte of the chunk block, which is the flag itself.
    QVERIFY(markChunkBlock(stream, true, 6));
    QCOMPARE(data.size(), before.size());
    for (int i = 0; i < data.size(); ++i)
        QCOMPARE(data.at(i), i == 7 ? char(1) : before.at(i));
}

void TestFileBackendTools::damagedLengthsAreRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("chunk");
    QTest::addColumn<bool>("ok");
    auto header = [](quint32 type, qint64 length, int bodyBytes) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        BinaryStream stream(&buffer);
        stream << type << length;
        return data + QByteArray(bodyBytes, '\0');
    };
    auto chunk = [](double begin, double end, qint64 n, int dataBytes) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        BinaryStream stream(&buffer);
        stream << quint8(0) << qint32(1) << QUuid() << qint32(2) << begin << end << n;
        return data + QByteArray(dataBytes, '\0');
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A length may reach the last byte but not past it: 10 bytes follow, so 10 passes and 11 does
    // not.
    QTest::newRow("block fits") << header(5, 10, 10) << false << true;
    QTest::newRow("block length negative") << header(5, -12, 10) << false << false;
    QTest::newRow("block one byte too long") << header(5, 11, 10) << false << false;
    QTest::newRow("block length huge") << header(5, qint64(1) << 62, 10) << false << false;
    QTest::newRow("block header cut") << header(5, 0, 0).left(9) << false << false;
    QTest::newRow("chunk fits") << chunk(0, 1, 8, 8) << true << true;
    QTest::newRow("chunk data negative") << chunk(0, 1, -4, 8) << true << false;
    QTest::newRow("chunk data past the end") << chunk(0, 1, 9, 8) << true << false;
    QTest::newRow("chunk data huge") << chunk(0, 1, qint64(1) << 40, 8) << true << false;
    // The data length is 0 from here on, so the refusal comes from the time span or the cut alone.
    // Both ends must be finite and the end must not lie before the begin.
    QTest::newRow("chunk begin NaN") << chunk(nan, 1, 0, 0) << true << false;
    QTest::newRow("chunk end infinite") << chunk(0, inf, 0, 0) << true << false;
    QTest::newRow("chunk ends before it begins") << chunk(2, 1, 0, 0) << true << false;
    // The end time occupies bytes 33 to 40, counted from 0, so keeping 40 bytes cuts off its last
    // one.
    QTest::newRow("chunk cut") << chunk(0, 1, 0, 0).left(40) << true << false;
}

void TestFileBackendTools::damagedLengthsAreRefused()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, chunk);
    QFETCH(bool, ok);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    BinaryStream stream(&buffer);
    if (chunk) {
        ChunkBlock block;
        QCOMPARE(readChunkBlock(stream, block, 6), ok);
    } else {
        BlockHeader header;
        QCOMPARE(readBlockHeader(stream, header, 6), ok);
    }
}

void TestFileBackendTools::variantLayout_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<qint64>("length");
    // Each expected block holds the number 1, the length, the type, the code and the payload. The
    // length is 8 plus the payload, so one byte for true gives 9 and three for abc give 11.
    QTest::newRow("true") << QVariant(true)
                          << bytes("01000000 0900000000000000 01000000 00000000 01") << qint64(9);
    QTest::newRow("abc") << QVariant(QString("abc"))
                         << bytes("01000000 0b00000000000000 0a000000 00000000 616263")
                         << qint64(11);
    QTest::newRow("empty string") << QVariant(QString())
                                  << bytes("01000000 0800000000000000 0a000000 00000000")
                                  << qint64(8);
    // A list names its element type once, in the code, here 0x2712 = 10002, and the elements
    // follow without a count: 8 + 3 * 4 = 20.
    QTest::newRow("ints 1 2 3") << QVariant(QVariantList{1, 2, 3})
                                << bytes("01000000 1400000000000000 09000000 12270000"
                                         "01000000 02000000 03000000")
                                << qint64(20);
    QTest::newRow("empty list") << QVariant(QVariantList())
                                << bytes("01000000 0800000000000000 09000000 00000000")
                                << qint64(8);
    // A float is stored as a double of 8 bytes, so the length is 16 and not 12.
    QTest::newRow("float 1.5")
        << QVariant(1.5f) << bytes("01000000 1000000000000000 26000000 00000000 000000000000f83f")
        << qint64(16);
    QTest::newRow("managed device uuid")
        << QVariant::fromValue(ManagedDeviceUuid(QUuid("00112233-4455-6677-8899-aabbccddeeff")))
        << bytes("01000000 1800000000000000 00040000 15270000 00112233445566778899aabbccddeeff")
        << qint64(24);
    QTest::newRow("points") << QVariant(QVariantList{QPointF(1, 2)})
                            << bytes("01000000 1800000000000000 09000000 17270000"
                                     "000000000000f03f 0000000000000040")
                            << qint64(24);
}

void TestFileBackendTools::variantLayout()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, expected);
    QFETCH(qint64, length);
    QCOMPARE(variantBytes(value).toHex(), expected.toHex());
    QCOMPARE(variantBlockLength(value, 6), length);
}

void TestFileBackendTools::variantRoundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");
    const QUuid uuid("{6f1c2a3b-1111-4222-8333-0000000000a2}");
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(1700000000123);
    QTest::newRow("invalid") << QVariant() << QVariant();
    QTest::newRow("false") << QVariant(false) << QVariant(false);
    QTest::newRow("int") << QVariant(-42) << QVariant(-42);
    QTest::newRow("uint") << QVariant(4000000000u) << QVariant(4000000000u);
    // The value returns as an int of 65534; taking the 16 bits as signed would give -2.
    QTest::newRow("ushort keeps 16 bits")
        << QVariant::fromValue(ushort(0xfffe)) << QVariant(0xfffe);
    QTest::newRow("long long") << QVariant(qint64(-5000000000000))
                               << QVariant(qint64(-5000000000000));
    QTest::newRow("unsigned long long") << QVariant(quint64(1) << 63) << QVariant(quint64(1) << 63);
    QTest::newRow("double") << QVariant(-0.125) << QVariant(-0.125);
    QTest::newRow("float") << QVariant(1.5f) << QVariant(1.5f);
    QTest::newRow("date-time") << QVariant(time) << QVariant(time);
    QTest::newRow("string") << QVariant(QString("zw\u00f6lf")) << QVariant(QString("zw\u00f6lf"));
    QTest::newRow("empty string") << QVariant(QString()) << QVariant(QString(""));
    QTest::newRow("string list") << QVariant(QStringList{"a", "", "b\u00e4"})
                                 << QVariant(QStringList{"a", "", "b\u00e4"});
    QTest::newRow("byte array") << QVariant(QByteArray("\0\1\2", 3))
                                << QVariant(QByteArray("\0\1\2", 3));
    QTest::newRow("doubles") << QVariant(QVariantList{0.5, -1.0})
                             << QVariant(QVariantList{0.5, -1.0});
    QTest::newRow("long longs") << QVariant(QVariantList{qint64(1) << 40})
                                << QVariant(QVariantList{qint64(1) << 40});
    QTest::newRow("empty list") << QVariant(QVariantList()) << QVariant(QVariantList());
    QTest::newRow("points") << QVariant(QVariantList{QPointF(1, 2), QPointF(3.5, -4)})
                            << QVariant(QVariantList{QPointF(1, 2), QPointF(3.5, -4)});
    // In a list written as points, an element that is no point becomes (0, 0), so the number of
    // elements is kept.
    QTest::newRow("points with a stranger") << QVariant(QVariantList{QPointF(1, 2), QString("x")})
                                            << QVariant(QVariantList{QPointF(1, 2), QPointF(0, 0)});
    // The wrapper type is lost on the way, here and in the next row: what returns is a plain
    // QUuid.
    QTest::newRow("managed device uuid")
        << QVariant::fromValue(ManagedDeviceUuid(uuid)) << QVariant(uuid);
    QTest::newRow("plugin uuid") << QVariant::fromValue(DevicePluginUuid(uuid)) << QVariant(uuid);
    QTest::newRow("operation mode") << QVariant::fromValue(OperationModeCosRectTest)
                                    << QVariant::fromValue(OperationModeCosRectTest);
    QTest::newRow("device semantic") << QVariant::fromValue(DeviceSemanticPdDevice)
                                     << QVariant::fromValue(DeviceSemanticPdDevice);
}

void TestFileBackendTools::variantRoundTrip()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    const QByteArray data = variantBytes(value);
    QCOMPARE(qint64(data.size()), 12 + variantBlockLength(value, 6));
    // Starts as 42 so that the invalid row passes only if the reader clears the value.
    QVariant back(42);
    qint64 position = 0;
    QVERIFY(readVariant(data, back, &position));
    QCOMPARE(position, qint64(data.size()));
    // Types are compared first, since QVariant can convert on comparison and call an int and a
    // uint of one value equal.
    QCOMPARE(back.userType(), expected.userType());
    QCOMPARE(back, expected);
}

void TestFileBackendTools::olderTypeNumbers_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QVariant>("expected");
    // The writer uses 38 for a float and 1024 for the uuid types, as variantLayout() shows; 135
    // and 127 have to be read the same way.
    QTest::newRow("float as 135") << variantBlock(135, 0, bytes("000000000000f83f"))
                                  << QVariant(1.5f);
    QTest::newRow("user type as 127")
        << variantBlock(127, 10005, bytes("00112233445566778899aabbccddeeff"))
        << QVariant(QUuid("00112233-4455-6677-8899-aabbccddeeff"));
    // A payload of no bytes reads as 0, while one of 2 bytes is refused in
    // damagedVariantsAreRefused().
    QTest::newRow("empty payload of int") << variantBlock(2, 0, QByteArray()) << QVariant(0);
}

void TestFileBackendTools::olderTypeNumbers()
{
    QFETCH(QByteArray, data);
    QFETCH(QVariant, expected);
    QVariant back;
    QVERIFY(readVariant(data, back));
    QCOMPARE(back.userType(), expected.userType());
    QCOMPARE(back, expected);
}

void TestFileBackendTools::unknownTypeIsSkipped()
{
    // Followed by a known block: the stream must stand exactly behind the unknown one.
    const QByteArray unknown = variantBlock(65, 0, bytes("01020304"));
    QByteArray data = unknown + variantBytes(QVariant(7));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    BinaryStream stream(&buffer);
    MessageCapture capture;
    QVariant value(1);
    QVERIFY(readVariantBlock(stream, value, 6));
    QVERIFY(!value.isValid());
    QCOMPARE(stream.pos(), qint64(unknown.size()));
    QVERIFY(capture.contains("Skip unknown variant type:"));
    QVERIFY(readVariantBlock(stream, value, 6));
    QCOMPARE(value, QVariant(7));

    // Here the outer type is known and the code is not. The result may be invalid or an empty
    // list, but the position must be the end of the block.
    for (const QByteArray& strange :
         {variantBlock(1024, 10099, bytes("0102")), variantBlock(9, 10042, bytes("010203"))}) {
        QVariant skipped(1);
        qint64 position = 0;
        QVERIFY(readVariant(strange, skipped, &position));
        QVERIFY(!skipped.isValid() || skipped.toList().isEmpty());
        QCOMPARE(position, qint64(strange.size()));
    }
}

void TestFileBackendTools::unwritableValueKeepsTheFileReadable()
{
    MessageCapture capture;
    const QByteArray data = variantBytes(QVariant(QColor(Qt::red)));
    QVERIFY(capture.contains("Try to write unknown variant:"));
    // Only the 12 bytes in front, a type and a code of 0 are written: 20 bytes with length 8,
    // which the reader gets through without an error.
    QCOMPARE(data.size(), 20);
    QCOMPARE(data.mid(4, 8), bytes("0800000000000000"));
    QCOMPARE(data.mid(16, 4), bytes("00000000"));
    QVariant back(1);
    QVERIFY(readVariant(data, back));
}

void TestFileBackendTools::damagedVariantsAreRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    // The first field is 2 instead of 1; the rest is the empty int that olderTypeNumbers()
    // accepts.
    QTest::newRow("not a variant block") << bytes("02000000 0800000000000000 02000000 00000000");
    // Type and code alone take 8 bytes, so no smaller length can be right.
    QTest::newRow("length below 8") << variantBlock(2, 0, QByteArray(), 7);
    QTest::newRow("negative length") << variantBlock(2, 0, QByteArray(), -100);
    // One above the lowest, because variantBlock() takes the lowest itself as no length given.
    QTest::newRow("lowest length")
        << variantBlock(2, 0, QByteArray(), std::numeric_limits<qint64>::min() + 1);
    // Length 12 promises 4 bytes of payload and only 3 follow.
    QTest::newRow("payload past the end") << variantBlock(10, 0, "abc", 12);
    QTest::newRow("huge string") << variantBlock(10, 0, "abc", qint64(1) << 40);
    QTest::newRow("int payload too short") << variantBlock(2, 0, bytes("0102"));
    // The count reads as 2147483647 with no string behind it, and in the next row as -1.
    QTest::newRow("string list count huge") << variantBlock(11, 0, bytes("ffffff7f"));
    QTest::newRow("string list count negative") << variantBlock(11, 0, bytes("ffffffff"));
    // One string of 5 bytes is announced and only 2 bytes are there.
    QTest::newRow("string past its block")
        << variantBlock(11, 0, bytes("01000000 0500000000000000 6162"));
    QTest::newRow("cut header") << variantBlock(2, 0, bytes("01000000")).left(14);
}

void TestFileBackendTools::damagedVariantsAreRefused()
{
    QFETCH(QByteArray, data);
    QVariant value;
    QVERIFY(!readVariant(data, value));
}

void TestFileBackendTools::metadataBlockLength()
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    BinaryStream stream(&buffer);
    MetadataEntry entry;
    entry.key = 17;
    entry.timespan = Timespan(0.25, 0.5);
    entry.value = QStringList{"x", "yz"};
    QVERIFY(writeMetadataBlock(stream, entry, 6));
    QCOMPARE(qint64(data.size()), metadataBlockSize(entry.value, 6));
    // The 32 bytes are a key of 4, two doubles and the 12 bytes in front of the variant's counted
    // length.
    QCOMPARE(metadataBlockSize(entry.value, 6), 32 + variantBlockLength(entry.value, 6));
    QVERIFY(stream.seek(0));
    MetadataEntry back;
    QVERIFY(readMetadataBlock(stream, back, 6));
    QCOMPARE(back.key, 17);
    QCOMPARE(back.timespan, Timespan(0.25, 0.5));
    QCOMPARE(back.value, entry.value);
    // For version 0 the metadata and chunk sizes are 0 but the block header size is -1, so a test
    // for 0 does not catch all three.
    QCOMPARE(metadataBlockSize(entry.value, 0), qint64(0));
    QCOMPARE(blockHeaderSize(0), qint64(-1));
    QCOMPARE(chunkBlockSize(10, 0), qint64(0));
}

void TestFileBackendTools::uniqueFileName()
{
    QTemporaryDir dir;
    // The qualifier is needed: inside the class the plain name means this test method.
    const QString name = FileBackendTools::uniqueFileName(dir.path(), "ch_3_1", "dat");
    // The whole name must match: absolute folder, given name, underscore, 32 uppercase hex digits
    // and extension. The folder is escaped because a path may contain characters with a meaning in
    // a pattern.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(QDir(dir.path()).absolutePath()) +
        "/ch_3_1_[0-9A-F]{32}\\.dat"));
    QVERIFY2(pattern.match(name).hasMatch(), qPrintable(name));
    QVERIFY(name != FileBackendTools::uniqueFileName(dir.path(), "ch_3_1", "dat"));
}

QTEST_GUILESS_MAIN(TestFileBackendTools)
#include "tst_filebackendtools.moc"

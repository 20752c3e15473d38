/*
 * Reads and writes through BinaryStream are checked on a QBuffer and on a MemoryFile, down to
 * exact bytes, positions and status values. The devices differ at the end: a QBuffer can be
 * positioned at its size, a MemoryFile cannot. A read that asks for too much is expected to leave
 * target and position alone, and its error stays in the status until a seek succeeds. The
 * full-disk cases run in a helper process, whose printed output decides the result.
 */
#include "data/storage/binarystream.h"
#include "data/storage/memoryfile.h"
#include "storagetesthelpers.h"

#include <QBuffer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

class TestBinaryStream : public QObject
{
    Q_OBJECT

private slots:
    void closedDeviceFailsEveryRead();
    void shortReadKeepsPositionUntilSeek();
    void zeroLengthRead_data();
    void zeroLengthRead();
    void valuesAreLittleEndianAndUuidsRfcOrdered();
    void valuesRoundTrip();
    void seekToDeviceSize();

    void memoryFileGrowsOnWrite();
    void memoryFileRefusesPartialRead();
    void memoryFileEmptyReadOnly();
    void memoryFileReadsWhatWasWritten();

    void fullDisk_data();
    void fullDisk();
};

void TestBinaryStream::closedDeviceFailsEveryRead()
{
    // The capture must exist before the stream, which logs the closed device in its constructor.
    MessageCapture capture;
    QBuffer buffer;
    BinaryStream stream(&buffer);
    QVERIFY(capture.contains("BinaryStream IO Error"));
    QCOMPARE(stream.status(), int(BinaryStream::IoError));
    char bytes[4];
    QCOMPARE(stream.readRawData(bytes, 4), qint64(-1));
    qint32 value = 0;
    stream >> value;
    QCOMPARE(stream.status(), int(BinaryStream::IoError));
    QVERIFY(!stream.seek(0));
    QCOMPARE(stream.status(), int(BinaryStream::IoError));

    // Without a device a read fails, and the stream reports position 0 and the end of the data.
    BinaryStream none(nullptr);
    QCOMPARE(none.readRawData(bytes, 1), qint64(-1));
    QVERIFY(none.atEnd());
    QCOMPARE(none.pos(), qint64(0));
}

void TestBinaryStream::shortReadKeepsPositionUntilSeek()
{
    QByteArray data("\x01\x02\x03", 3);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    BinaryStream stream(&buffer);
    char bytes[4] = {9, 9, 9, 9};
    // Four bytes are asked of a device that holds three: nothing is delivered in part, the target
    // keeps its 9s and the position stays 0.
    QCOMPARE(stream.readRawData(bytes, 4), qint64(-1));
    QCOMPARE(stream.status(), int(BinaryStream::OutOfRange));
    QCOMPARE(stream.pos(), qint64(0));
    QCOMPARE(bytes[0], char(9));
    // Sticky: a read that would fit does not reset the status.
    quint8 byte = 0;
    stream >> byte;
    QCOMPARE(stream.status(), int(BinaryStream::OutOfRange));
    // A seek inside the data clears the status; one to 4, past the size of 3, sets it again.
    QVERIFY(stream.seek(1));
    QCOMPARE(stream.status(), int(BinaryStream::Ok));
    QVERIFY(!stream.seek(4));
    QCOMPARE(stream.status(), int(BinaryStream::OutOfRange));
}

void TestBinaryStream::zeroLengthRead_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<qint64>("result");
    QTest::addColumn<int>("status");
    // The result of an empty read depends on the position: at 0 it is refused, at 12 of 20 it
    // succeeds with 0.
    QTest::newRow("at the start") << 0 << qint64(-1) << int(BinaryStream::OutOfRange);
    QTest::newRow("inside") << 12 << qint64(0) << int(BinaryStream::Ok);
}

void TestBinaryStream::zeroLengthRead()
{
    QFETCH(int, position);
    QFETCH(qint64, result);
    QFETCH(int, status);
    QByteArray data(20, 'a');
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    BinaryStream stream(&buffer);
    QVERIFY(stream.seek(position));
    char byte = 0;
    QCOMPARE(stream.readRawData(&byte, 0), result);
    QCOMPARE(stream.status(), status);
}

void TestBinaryStream::valuesAreLittleEndianAndUuidsRfcOrdered()
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    BinaryStream stream(&buffer);
    stream << QUuid("00112233-4455-6677-8899-aabbccddeeff") << quint32(0x000B9018) << false << true;
    QVERIFY(stream.isOk());
    // The number 0x000B9018 is stored lowest byte first as 18 90 0b 00, the uuid keeps the order
    // of its text, and each bool takes one byte.
    QCOMPARE(data.toHex(), QByteArray("00112233445566778899aabbccddeeff"
                                      "18900b00"
                                      "0001"));

    // A byte other than 0 and 1, here 0x7f, still reads as true.
    QByteArray seven("\x7f", 1);
    QBuffer in(&seven);
    in.open(QIODevice::ReadOnly);
    BinaryStream reader(&in);
    bool flag = false;
    reader >> flag;
    QVERIFY(reader.isOk());
    QVERIFY(flag);
}

void TestBinaryStream::valuesRoundTrip()
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    BinaryStream stream(&buffer);
    const QUuid uuid = QUuid::createUuid();
    // 200, 4000000000 and 1 << 63 do not fit the signed type of the same width, and -5000000000
    // needs more than 32 bits, so a wrong sign or width shows. The sum below is 49 bytes.
    stream << quint8(200) << qint32(-7) << quint32(4000000000u) << qint64(-5000000000LL)
           << quint64(1ULL << 63) << -2.75 << uuid;
    QCOMPARE(data.size(), 1 + 4 + 4 + 8 + 8 + 8 + 16);
    QVERIFY(stream.seek(0));
    quint8 byte = 0;
    qint32 i32 = 0;
    quint32 u32 = 0;
    qint64 i64 = 0;
    quint64 u64 = 0;
    double real = 0;
    QUuid back;
    // The stream carries no type marks, so the types must be read in the order they were written.
    stream >> byte >> i32 >> u32 >> i64 >> u64 >> real >> back;
    QVERIFY(stream.isOk());
    QCOMPARE(byte, quint8(200));
    QCOMPARE(i32, -7);
    QCOMPARE(u32, 4000000000u);
    QCOMPARE(i64, -5000000000LL);
    QCOMPARE(u64, 1ULL << 63);
    QCOMPARE(real, -2.75);
    QCOMPARE(back, uuid);
    QVERIFY(stream.atEnd());
}

void TestBinaryStream::seekToDeviceSize()
{
    QByteArray data(20, 'a');
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    BinaryStream stream(&buffer);
    QVERIFY(stream.seek(20));

    QTemporaryDir dir;
    const QString path = dir.filePath("f.bin");
    QFile plain(path);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write(data);
    plain.close();
    MemoryFile file(path, 20);
    QVERIFY(file.open(QIODevice::ReadOnly));
    BinaryStream mapped(&file);
    // Position 19, on the last byte, is the highest a 20-byte MemoryFile accepts, unlike the
    // QBuffer above.
    QVERIFY(!mapped.seek(20));
    QCOMPARE(mapped.status(), int(BinaryStream::OutOfRange));
    QVERIFY(mapped.seek(19));
}

void TestBinaryStream::memoryFileGrowsOnWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("new.bin");
    MemoryFile file(path, 100);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(QFileInfo(path).size(), qint64(100));
    // Opening for writing brings the new file to the size passed in, which counts as the first
    // resize.
    QCOMPARE(file.resizeCount(), 1);
    // 30 bytes written at 90 end at 120, past the 100 in place, so the file grows once more. The
    // last 31 bytes are byte 89, not written and therefore zero, and the 30 written ones.
    QVERIFY(file.seek(90));
    const QByteArray bytes(30, 'z');
    QCOMPARE(file.write(bytes), qint64(30));
    QCOMPARE(file.resizeCount(), 2);
    file.close();
    QCOMPARE(QFileInfo(path).size(), qint64(120));
    QCOMPARE(StorageTest::readAll(path).right(31), QByteArray(1, '\0') + bytes);
}

void TestBinaryStream::memoryFileRefusesPartialRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("nine.bin");
    QFile plain(path);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("123456789");
    plain.close();
    MemoryFile file(path, 9);
    QVERIFY(file.open(QIODevice::ReadOnly));
    MessageCapture capture;
    char bytes[10];
    memset(bytes, '#', sizeof(bytes));
    QCOMPARE(file.read(bytes, 10), qint64(-1));
    QVERIFY(capture.contains("Len overflow"));
    QCOMPARE(QByteArray(bytes, 10), QByteArray(10, '#'));
    // Nine bytes can still be read from the start, so the refused read of ten did not move the
    // position.
    QCOMPARE(file.read(bytes, 9), qint64(9));
    QCOMPARE(QByteArray(bytes, 9), QByteArray("123456789"));
}

void TestBinaryStream::memoryFileEmptyReadOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.bin");
    QFile plain(path);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    MemoryFile file(path, 0);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.atEnd());
    // Position 0 equals the size here, so reset() and seek(0) fail just as seek(20) does on 20
    // bytes.
    QVERIFY(!file.reset());
    QVERIFY(!file.seek(0));

    MemoryFile missing(dir.filePath("missing.bin"), 10);
    MessageCapture capture;
    QVERIFY(!missing.open(QIODevice::ReadOnly));
    QVERIFY(capture.contains("Can't open file"));
}

void TestBinaryStream::memoryFileReadsWhatWasWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("values.bin");
    {
        // The inner scope ends the writing file's life before the file is opened again; its 12
        // bytes hold exactly one qint32 and one qint64.
        MemoryFile file(path, 12);
        QVERIFY(file.open(QIODevice::WriteOnly));
        BinaryStream stream(&file);
        stream << qint32(1) << qint64(-2);
        QVERIFY(stream.isOk());
    }
    MemoryFile file(path, QFileInfo(path).size());
    QVERIFY(file.open(QIODevice::ReadOnly));
    BinaryStream stream(&file);
    qint32 a = 0;
    qint64 b = 0;
    stream >> a >> b;
    QVERIFY(stream.isOk());
    QCOMPARE(a, 1);
    QCOMPARE(b, qint64(-2));
    QVERIFY(stream.atEnd());
}

void TestBinaryStream::fullDisk_data()
{
    QTest::addColumn<bool>("smallFileSystem");
    QTest::newRow("file size limit") << false;
    QTest::newRow("full file system") << true;
}

void TestBinaryStream::fullDisk()
{
    QFETCH(bool, smallFileSystem);
    const QString helper = QStringLiteral(CORVANE_TEST_BINARY_DIR "/helper_diskfull");
    QTemporaryDir dir;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (smallFileSystem) {
        // In the shell script below $1 is the folder and $2 the helper; the second sh fills $0.
        // Because of exec the exit status is the helper's own.
        const QString unshare = QStandardPaths::findExecutable("unshare");
        if (unshare.isEmpty())
            QSKIP("unshare is not available: no small file system can be mounted here");
        // A tmpfs of 256 KiB in a user and mount namespace of its own: nothing outside sees it.
        process.start(unshare, {"-r", "-m", "sh", "-c",
                                "mount -t tmpfs -o size=256k tmpfs \"$1\" && exec \"$2\" \"$1\"",
                                "sh", dir.path(), helper});
    } else {
        process.start(helper, {dir.path(), "fsize"});
    }
    QVERIFY(process.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(process.readAll());
    // Without the helper's start line the namespace or the mount failed, which says nothing about
    // the code under test, so the case is skipped instead of failed.
    if (smallFileSystem && !output.contains("helper started"))
        QSKIP(qPrintable("A small file system cannot be mounted here: " + output.trimmed()));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(output));
    QVERIFY2(output.contains("ALL OK"), qPrintable(output));
}

QTEST_GUILESS_MAIN(TestBinaryStream)
#include "tst_binarystream.moc"

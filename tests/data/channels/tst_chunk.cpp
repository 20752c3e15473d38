/*
 * Builds chunks directly, without a channel, and checks how they clip metadata, count elements by
 * type, cope with missing bytes, share or copy their storage and react to a foreign thread.
 * Expected log lines are registered with QTest::ignoreMessage before the call that emits them,
 * because Qt Test fails a function whose registered message never arrives. Each registration and
 * the call after it therefore belong together, and the message is part of the verified behaviour.
 */
#include "data/channels/chunk.h"

#include <QRegularExpression>
#include <QThread>
#include <QtTest>

class TestChunk : public QObject
{
    Q_OBJECT
private slots:
    void metadataIsRestrictedToTheChunk();
    void typedChunks();
    void chunkWithoutBytes();
    void bytesAreSharedNotCopied();
    void copyOwnsItsBytes();
    void accessThreadCheck();
    void wrongThreadAccessIsReportedAndServed();
};

void TestChunk::metadataIsRestrictedToTheChunk()
{
    Metadata metadata;
    // Of the three entries under key 1 only 5 to 15 survives the restriction to 10 to 20, clipped
    // to 10 to 15. The span 20 to 30 merely touches the end, and 12 to 12 lies inside but has no
    // length.
    metadata[1].insert(Timespan(5, 15), QStringLiteral("overlapping"));
    metadata[1].insert(Timespan(20, 30), QStringLiteral("touching"));
    metadata[1].insert(Timespan(12, 12), QStringLiteral("instant"));
    metadata[2].insert(Timespan(25, 30), QStringLiteral("outside"));
    metadata[3].insert(Timespan(0, 100), 42);

    const Chunk chunk(2, Timespan(10, 20), makeSharedByteArray(QByteArray(8, '\0')), metadata);
    const Metadata& restricted = chunk.metadata();
    QCOMPARE(restricted.size(), 3);
    QCOMPARE(restricted.value(1).size(), 1);
    QCOMPARE(restricted.value(1).firstKey(), Timespan(10, 15));
    QCOMPARE(restricted.value(1).first().toString(), QStringLiteral("overlapping"));
    // Key 2 stays although its one entry, 25 to 30, falls outside, so readers of restricted
    // metadata must expect keys with empty maps.
    QVERIFY(restricted.contains(2));
    QVERIFY(restricted.value(2).isEmpty());
    QCOMPARE(restricted.value(3).firstKey(), Timespan(10, 20));

    // Without clipping the entries keep their own spans.
    const Metadata unclipped = restrictMetadata(metadata, Timespan(10, 20), false);
    QCOMPARE(unclipped.value(1).keys(), QList<Timespan>{Timespan(5, 15)});
}

void TestChunk::typedChunks()
{
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("\\[TypedChunk\\]:.*Data size must be a multiple of "
                                            "element size!"));
    // Five bytes hold 5 / 2 = 2 whole shorts. The odd byte is not counted as an element, but
    // dataSize() still includes it.
    const ShortChunk shorts(Timespan(0, 1), makeSharedByteArray(QByteArray(5, '\1')), Metadata());
    QCOMPARE(shorts.count(), 2);
    QCOMPARE(shorts.dataSize(), 5);
    QCOMPARE(shorts.dataType(), 7);

    const QVector<double> values{1.5, -2.25};
    const ByteArrayPtr bytes =
        makeSharedByteArray(QByteArray(reinterpret_cast<const char*>(values.constData()), 16));
    const DoubleChunk doubles(Timespan(0, 1), bytes, Metadata());
    QCOMPARE(doubles.count(), 2);
    // data() takes an element index yet returns a byte pointer, so neighbouring doubles are 8
    // apart.
    QCOMPARE(doubles.data(1) - doubles.data(0), 8);
    QCOMPARE(*doubles.element(1), -2.25);

    // One-byte elements fit every size.
    const CharChunk chars(Timespan(0, 1), makeSharedByteArray(QByteArray(5, '\0')), Metadata());
    QCOMPARE(chars.count(), 5);

    // The same 16 bytes seen as ints give 16 / 4 = 4 elements: the chunk class decides the element
    // size, not the bytes.
    const ChunkPtr made = createChunk<IntChunk>(Timespan(0, 1), bytes, Metadata());
    QCOMPARE(made->dataType(), 8);
    QCOMPARE(made->count(), 4);
}

void TestChunk::chunkWithoutBytes()
{
    const FloatChunk chunk(Timespan(0, 1), ByteArrayPtr(), Metadata());
    QCOMPARE(chunk.count(), 0);
    QCOMPARE(chunk.dataSize(), 0);
    // count() and dataSize() answer 0 without bytes, while asking for a pointer logs a warning and
    // gives null.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[TypedChunk\\]:.*Data is 0!"));
    QVERIFY(chunk.data(0) == nullptr);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[Chunk\\]:.*Data is 0!"));
    QVERIFY(chunk.byteArray() == nullptr);

    const Chunk plain(2, Timespan(0, 1), ByteArrayPtr(), Metadata());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[Chunk\\]:.*Data is 0!"));
    QVERIFY(plain.data(0) == nullptr);

    // A copy of a chunk without bytes has none either.
    const FloatChunk copy(chunk);
    QCOMPARE(copy.dataSize(), 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[Chunk\\]:.*Data is 0!"));
    QVERIFY(copy.byteArray() == nullptr);
}

void TestChunk::bytesAreSharedNotCopied()
{
    const ByteArrayPtr bytes = makeSharedByteArray(QByteArray(8, '\0'));
    FloatChunk chunk(Timespan(0, 1), bytes, Metadata());
    // Comparing addresses rather than contents is what proves that no copy was made.
    QCOMPARE(chunk.byteArray(), bytes.data());
    QCOMPARE(chunk.data(0), bytes->constData());
}

void TestChunk::copyOwnsItsBytes()
{
    // This thread is never started; its address is enough to stand for a foreign access thread.
    QThread thread;
    Metadata metadata;
    metadata[4].insert(Timespan(0, 1), 3);
    FloatChunk source(Timespan(0, 1), makeSharedByteArray(QByteArray(8, 'a')), metadata);
    source.setAccessThread(&thread);

    // Copying reads the source, which belongs to another thread here, so it warns but still
    // completes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Thread context must be the access "
                                                          "thread!"));
    const FloatChunk copy(source);
    // The access thread is not copied along. Without one, checkAccessThread() passes.
    QVERIFY(copy.accessThread() == nullptr);
    QVERIFY(copy.checkAccessThread());
    QCOMPARE(copy.timespan(), Timespan(0, 1));
    QCOMPARE(copy.metadata(), metadata);

    // Lifting the restriction first lets this thread change the source's bytes without another
    // warning.
    source.setAccessThread(nullptr);
    (*source.byteArray())[0] = 'b';
    QCOMPARE(copy.byteArray()->at(0), 'a');
    QVERIFY(copy.byteArray() != source.byteArray());
}

void TestChunk::accessThreadCheck()
{
    FloatChunk chunk(Timespan(0, 1), makeSharedByteArray(QByteArray(4, '\0')), Metadata());
    QVERIFY(chunk.checkAccessThread());

    auto* other = new QThread;
    chunk.setAccessThread(other);
    QCOMPARE(chunk.accessThread(), other);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Access from .* into Object.*living in"));
    QVERIFY(!chunk.checkAccessThread());

    chunk.setAccessThread(QThread::currentThread());
    QVERIFY(chunk.checkAccessThread());

    chunk.setAccessThread(other);
    delete other;
    // The chunk does not keep the address of a deleted thread: it falls back to null, which again
    // lets the check pass.
    QVERIFY(chunk.accessThread() == nullptr);
    QVERIFY(chunk.checkAccessThread());
}

void TestChunk::wrongThreadAccessIsReportedAndServed()
{
    QThread other;
    FloatChunk chunk(Timespan(2, 3), makeSharedByteArray(QByteArray(4, '\0')), Metadata());
    chunk.setAccessThread(&other);
    // One read from the wrong thread gives two messages, a debug line naming the threads and a
    // warning, and the value is returned all the same.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Access from"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("Thread context must be the access thread!"));
    QCOMPARE(chunk.timespan(), Timespan(2, 3));
}

QTEST_GUILESS_MAIN(TestChunk)
#include "tst_chunk.moc"

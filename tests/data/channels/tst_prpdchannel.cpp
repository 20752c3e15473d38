/*
 * Checks a channel that keeps one current PRPD matrix in place of chunks. The matrix is passed in
 * and out as a shared pointer, while appended chunks are accepted without being kept. The
 * remaining cases fix the element sizes, which differ between channel and chunk.
 */
#include "data/channels/prpdchannel.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

ChannelInfo prpdInfo(double sampleRate = 1.0)
{
    ChannelInfo info;
    info.id = 10008;
    info.type = 10;
    info.semantic = 10008;
    info.sampleRate = sampleRate;
    return info;
}

} // namespace

class TestPrPdChannel : public QObject
{
    Q_OBJECT
private slots:
    void appendChunkStoresNothing_data();
    void appendChunkStoresNothing();
    void matrixSurvivesClearAndItsReplacement();
    void elementSizeAndSpan();
    void chunkOfOddSize();
};

void TestPrPdChannel::appendChunkStoresNothing_data()
{
    QTest::addColumn<ChunkPtr>("chunk");
    QTest::newRow("PRPD chunk") << createChunk<PrPdChunk>(
        Timespan(0, 1), makeSharedByteArray(QByteArray(32, 0)), Metadata());
    QTest::newRow("float chunk") << createChunk<FloatChunk>(
        Timespan(0, 1), makeSharedByteArray(QByteArray(32, 0)), Metadata());
    QTest::newRow("null") << ChunkPtr();
}

void TestPrPdChannel::appendChunkStoresNothing()
{
    QFETCH(ChunkPtr, chunk);
    PrPdChannel channel(prpdInfo(), DataContainerUuid(), ManagedDeviceUuid());
    QVERIFY(channel.initialize());
    // Even the null row gives the infinite span, so the result does not tell whether anything was
    // stored; the chunk count does.
    QCOMPARE(channel.appendChunk(chunk), InfiniteTimespan);
    QCOMPARE(channel.chunkCount(), 0);
    QVERIFY(channel.isEmpty());
}

void TestPrPdChannel::matrixSurvivesClearAndItsReplacement()
{
    PrPdChannel channel(prpdInfo(), DataContainerUuid(), ManagedDeviceUuid());
    QVERIFY(channel.initialize());
    QVERIFY(!channel.prPdMatrix());

    const PrPdMatrixPtr first = PrPdMatrixPtr::create(4, 3);
    first->data[5] = 7;
    channel.setPrPdMatrix(first);
    QCOMPARE(channel.clear(), InfiniteTimespan);
    // Comparing pointers shows that clear() leaves the very same matrix in place.
    QCOMPARE(channel.prPdMatrix(), first);

    // A reader's matrix stays whole after the channel moves on to a newer one.
    const PrPdMatrixPtr held = channel.prPdMatrix();
    // Setting a matrix swaps the pointer and does not write into the old one, which lives on
    // through held.
    channel.setPrPdMatrix(PrPdMatrixPtr::create(2, 2));
    QCOMPARE(held->data[5], 7u);
    QCOMPARE(channel.prPdMatrix()->cols, 2);
}

void TestPrPdChannel::elementSizeAndSpan()
{
    const PrPdChannel channel(prpdInfo(1.0), DataContainerUuid(), ManagedDeviceUuid());
    QCOMPARE(channel.byteSize(3), 12);
    // The channel counts 4 bytes per element, so 8 bytes are 2 elements and at rate 1 run from 1
    // to 3.
    QCOMPARE(channel.timespanOf(8, 1.0), Timespan(1, 3));
    QVERIFY(channel.timespanOf(0, 1.0).isNull());
}

void TestPrPdChannel::chunkOfOddSize()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "Data size must be a multiple of element size!")));
    // A chunk element takes 16 bytes, so 40 bytes hold two, and the remaining 8 cause the warning.
    const PrPdChunk chunk(Timespan(0, 1), makeSharedByteArray(QByteArray(40, 0)), Metadata());
    QCOMPARE(chunk.count(), 2);
    QCOMPARE(chunk.dataType(), 10);
    QCOMPARE(chunk.data(1) - chunk.data(0), 16);
}

QTEST_GUILESS_MAIN(TestPrPdChannel)
#include "tst_prpdchannel.moc"

/*
 * Tests the typed channels on top of their backend: computing a time span from a byte count,
 * refusing chunks of the wrong type, replacing, clearing, and copying a time range from one
 * channel to another. The helpers build float chunks whose sample values count upwards, so a test
 * can tell from the values alone which samples a cut has kept. A channel has to be initialized
 * before chunks are appended, and floatChannel() and sourceChannel() do that. Expected log
 * messages are announced before the call that causes them.
 */
#include "data/channels/nullbackend.h"
#include "data/channels/typedchannel.h"
#include "memorybackend.h"

#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// The type codes used in this file are 2 for float, 4 for bool, 5 for double, 7 for short and 8
// for int, as the switch in timespanOf() maps them.
ChannelInfo info(int type, double sampleRate)
{
    ChannelInfo channelInfo;
    channelInfo.id = 3;
    channelInfo.type = type;
    channelInfo.semantic = 10000;
    channelInfo.sampleRate = sampleRate;
    return channelInfo;
}

// Float samples first, first + 1, ... over [begin, begin + count / rate].
ChunkPtr floatChunk(double begin, int count, double rate, float first)
{
    // Left uninitialized because the loop writes each of the count * 4 bytes.
    QByteArray bytes(count * 4, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        const float value = first + float(i);
        std::memcpy(bytes.data() + i * 4, &value, 4);
    }
    // The end follows from the count and rate: ten samples at 10 Hz from 5 give [5, 6]. The rate
    // is the caller's and need not be that of the channel the chunk goes to.
    return createChunk<FloatChunk>(Timespan(begin, begin + count / rate),
                                   makeSharedByteArray(bytes), Metadata());
}

// Copies each sample out with memcpy, so nothing is assumed about the alignment of the chunk's
// bytes.
QList<float> samples(const Chunk* chunk)
{
    QList<float> values;
    for (int i = 0; i < chunk->count(); ++i) {
        float value = 0;
        std::memcpy(&value, chunk->data(i), 4);
        values.append(value);
    }
    return values;
}

// Gives a null pointer when initialize() fails, so callers check the result with QVERIFY before
// using it.
std::unique_ptr<FloatChannel> floatChannel(double rate = 10.0)
{
    auto channel =
        std::make_unique<FloatChannel>(info(2, rate), DataContainerUuid(), ManagedDeviceUuid());
    // The conditional expression does not move a local by itself as a plain return would, and a
    // unique_ptr cannot be copied, hence the std::move.
    return channel->initialize() ? std::move(channel) : nullptr;
}

// Chunks of ten samples at 10 Hz over [0, 1], [1, 2], ...; chunk i holds 10 i, 10 i + 1, ...
std::unique_ptr<FloatChannel> sourceChannel(int chunkCount)
{
    auto channel = floatChannel();
    // A null channel skips the loop and is handed on, so the caller's own check reports it.
    for (int i = 0; channel && i < chunkCount; ++i)
        channel->appendChunk(floatChunk(i, 10, 10, float(10 * i)));
    return channel;
}

// The text is escaped because messages may hold brackets or dots, and it may match any part of the
// message. One call covers one message, and a test fails when an announced message does not come,
// so this also proves that the warning is given.
void expectLog(QtMsgType type, const QString& text)
{
    QTest::ignoreMessage(type, QRegularExpression(QRegularExpression::escape(text)));
}

} // namespace

class TestChannel : public QObject
{
    Q_OBJECT
private slots:
    void timespanOf_data();
    void timespanOf();
    void chunkOfAnotherTypeIsRefused();
    void replaceChunkRefusals();
    void appendFromCutsAtTheSpanEdges();
    void appendFromSharesWholeChunks();
    void appendFromLeavesOutWhatCannotBeAppended();
    void appendFromASourceWithoutSampleRate();
    void channelWithoutSampleRate();
    void clearReturnsTheAllTimeSpan();
    void appendedChunkTakesTheChannelsAccessThread();
};

void TestChannel::timespanOf_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("sampleRate");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<double>("begin");
    QTest::addColumn<Timespan>("expected");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 4000 bytes are 1000 floats, which last 1 s at 1000 Hz, so the span runs from 2.5 to 3.5.
    QTest::newRow("float 1000 Hz") << 2 << 1000.0 << 4000 << 2.5 << Timespan(2.5, 3.5);
    QTest::newRow("float no bytes") << 2 << 1000.0 << 0 << 2.5 << Timespan();
    // Two bytes are one short, and 1/3 s is cut to nine decimals.
    QTest::newRow("short 3 Hz, end rounded to ns")
        << 7 << 3.0 << 2 << 0.0 << Timespan(0, 0.333333333);
    // 20 bytes hold two whole doubles and 4 bytes left over. Two samples at 2 Hz last 1 s.
    QTest::newRow("double, trailing bytes ignored") << 5 << 2.0 << 20 << 1.0 << Timespan(1, 2);
    QTest::newRow("bool one byte each") << 4 << 4.0 << 2 << 0.0 << Timespan(0, 0.5);
    // Taken literally these divide by 0 or round an infinity to an integer.
    QTest::newRow("sample rate 0") << 2 << 0.0 << 4000 << 2.5 << Timespan();
    QTest::newRow("negative sample rate") << 2 << -5.0 << 4000 << 2.5 << Timespan();
    QTest::newRow("begin NaN") << 2 << 1000.0 << 4000 << nan << Timespan();
    QTest::newRow("begin infinite") << 8 << 1000.0 << 4000 << inf << Timespan();
    QTest::newRow("sample rate infinite") << 2 << inf << 4000 << 0.0 << Timespan();
}

void TestChannel::timespanOf()
{
    QFETCH(int, type);
    QFETCH(double, sampleRate);
    QFETCH(int, bytes);
    QFETCH(double, begin);
    QFETCH(Timespan, expected);

    std::unique_ptr<AbstractChannel> channel;
    const ChannelInfo channelInfo = info(type, sampleRate);
    switch (type) {
    case 2:
        channel.reset(new FloatChannel(channelInfo, {}, {}));
        break;
    case 4:
        channel.reset(new BoolChannel(channelInfo, {}, {}));
        break;
    case 5:
        channel.reset(new DoubleChannel(channelInfo, {}, {}));
        break;
    case 7:
        channel.reset(new ShortChannel(channelInfo, {}, {}));
        break;
    default:
        channel.reset(new IntChannel(channelInfo, {}, {}));
        break;
    }
    // The channel is not initialized here: the result depends only on its sample type and rate and
    // on the two arguments.
    const Timespan span = channel->timespanOf(bytes, begin);
    QCOMPARE(span.isNull(), expected.isNull());
    QCOMPARE(span, expected);
}

void TestChannel::chunkOfAnotherTypeIsRefused()
{
    auto channel = floatChannel();
    QVERIFY(channel);
    // 80 bytes are ten doubles, a full second at 10 Hz, so the data type is the only thing wrong
    // with this chunk.
    const ChunkPtr doubles = createChunk<DoubleChunk>(
        Timespan(0, 1), makeSharedByteArray(QByteArray(80, 0)), Metadata());
    expectLog(QtWarningMsg, "Chunk data type is not equal to channel data type!");
    QVERIFY(channel->appendChunk(doubles).isNull());
    expectLog(QtWarningMsg, "Chunk data type is not equal to channel data type!");
    QVERIFY(channel->insertChunk(doubles).isNull());
    QVERIFY(channel->isEmpty());
}

void TestChannel::replaceChunkRefusals()
{
    auto channel = floatChannel();
    QVERIFY(channel);
    channel->appendChunk(floatChunk(0, 10, 10, 0));
    expectLog(QtWarningMsg, "Failed to replace: ChunkPtr is null!");
    QVERIFY(channel->replaceChunk(Timespan(0, 1), ChunkPtr()).isNull());

    const ChunkPtr doubles = createChunk<DoubleChunk>(
        Timespan(0, 1), makeSharedByteArray(QByteArray(80, 0)), Metadata());
    expectLog(QtWarningMsg, "Chunk data type is not equal to channel data type!");
    // A null span is how replaceChunk() reports a refusal. On success it returns the span of the
    // new chunk, as the next call shows.
    QVERIFY(channel->replaceChunk(Timespan(0, 1), doubles).isNull());

    QCOMPARE(channel->replaceChunk(Timespan(0, 1), floatChunk(0, 10, 10, 50)), Timespan(0, 1));
    // The old chunk started with 0, so a 50 proves that the data were exchanged and not just the
    // span accepted.
    QCOMPARE(samples(channel->firstChunk()).first(), 50.0f);
}

void TestChannel::appendFromCutsAtTheSpanEdges()
{
    auto source = sourceChannel(3);
    QVERIFY(source);

    auto target = floatChannel();
    QVERIFY(target);
    // At 10 Hz the cut at 0.3 drops samples 0 to 2 of the first chunk. The cut at 2.6 keeps the
    // first six samples of the third chunk, 20 to 25, since the end is exclusive.
    QCOMPARE(target->appendFrom(*source, Timespan(0.3, 2.6)), Timespan(0.3, 2.6));
    const auto chunks = target->chunksIn(InfiniteTimespan);
    QCOMPARE(chunks.size(), 3);
    QCOMPARE(chunks.at(0)->timespan(), Timespan(0.3, 1.0));
    QCOMPARE(samples(chunks.at(0)), (QList<float>{3, 4, 5, 6, 7, 8, 9}));
    QCOMPARE(chunks.at(1)->timespan(), Timespan(1, 2));
    QCOMPARE(chunks.at(2)->timespan(), Timespan(2.0, 2.6));
    QCOMPARE(samples(chunks.at(2)), (QList<float>{20, 21, 22, 23, 24, 25}));

    // A span inside one chunk cuts it at both ends.
    auto inner = floatChannel();
    QVERIFY(inner);
    QCOMPARE(inner->appendFrom(*source, Timespan(1.2, 1.5)), Timespan(1.2, 1.5));
    QCOMPARE(samples(inner->firstChunk()), (QList<float>{12, 13, 14}));
}

void TestChannel::appendFromSharesWholeChunks()
{
    auto source = sourceChannel(2);
    QVERIFY(source);

    auto target = floatChannel();
    QVERIFY(target);
    // The requested span is wider than the source. The result is the span that was really copied,
    // not the one asked for.
    QCOMPARE(target->appendFrom(*source, Timespan(-1, 5)), Timespan(0, 2));
    const auto copied = target->chunksIn(InfiniteTimespan);
    const auto original = source->chunksIn(InfiniteTimespan);
    QCOMPARE(copied.size(), 2);
    for (int i = 0; i < 2; ++i) {
        // The target must get chunk objects of its own; only the sample bytes may be common to
        // both channels.
        QVERIFY(copied.at(i) != original.at(i));
        QCOMPARE(copied.at(i)->timespan(), original.at(i)->timespan());
        // The sample bytes themselves are shared, not copied.
        QCOMPARE(copied.at(i)->byteArray()->constData(), original.at(i)->byteArray()->constData());
    }
}

void TestChannel::appendFromLeavesOutWhatCannotBeAppended()
{
    auto source = sourceChannel(3);
    QVERIFY(source);

    // The target holds data where the first copied chunk would go.
    auto target = floatChannel();
    QVERIFY(target);
    // This occupies [0, 0.5], while the first piece to copy is [0.2, 1]. The overlap gets that
    // piece refused, and the copy goes on with the next chunk, so the result starts at 1.
    target->appendChunk(floatChunk(0, 5, 10, 100));
    expectLog(QtWarningMsg, "Could not append chunk with interval");
    QCOMPARE(target->appendFrom(*source, Timespan(0.2, 3)), Timespan(1, 3));
    QCOMPARE(target->chunkCount(), 3);

    // Nothing that could be appended gives the null span.
    auto full = floatChannel();
    QVERIFY(full);
    // Appending works only behind the existing data. Both source chunks lie before 5, so each is
    // refused with its own warning.
    full->appendChunk(floatChunk(5, 10, 10, 0));
    for (int i = 0; i < 2; ++i)
        expectLog(QtWarningMsg, "Could not append chunk with interval");
    QVERIFY(full->appendFrom(*source, Timespan(0, 2)).isNull());
}

void TestChannel::appendFromASourceWithoutSampleRate()
{
    // No sample positions can be computed, so a chunk that needs cutting is left out instead of
    // rounding an infinity; whole chunks are still copied.
    FloatChannel source(info(2, 0.0), DataContainerUuid(), ManagedDeviceUuid());
    expectLog(QtWarningMsg, "Channel has no sample rate");
    QVERIFY(source.initialize());
    source.appendChunk(floatChunk(0, 10, 10, 0));
    source.appendChunk(floatChunk(1, 10, 10, 10));

    auto target = floatChannel();
    QVERIFY(target);
    expectLog(QtWarningMsg, "Could not append chunk with interval");
    // The span starts in the middle of [0, 1], which would have to be cut. [1, 2] lies wholly
    // inside the span and needs no sample positions.
    QCOMPARE(target->appendFrom(source, Timespan(0.5, 2)), Timespan(1, 2));
    QCOMPARE(target->chunkCount(), 1);
}

void TestChannel::channelWithoutSampleRate()
{
    FloatChannel channel(info(2, 0.0), DataContainerUuid(), ManagedDeviceUuid());
    expectLog(QtWarningMsg, "Channel has no sample rate");
    // A missing rate is only warned about and the channel stays usable; its sample period comes
    // out as infinity.
    QVERIFY(channel.initialize());
    QVERIFY(std::isinf(channel.samplePeriod()));
}

void TestChannel::clearReturnsTheAllTimeSpan()
{
    // The raw pointer is kept to look into the store after clear(). It is not deleted here and is
    // used only while the channel exists.
    auto* backend = new MemoryBackend;
    FloatChannel channel(info(2, 10.0), DataContainerUuid(), ManagedDeviceUuid(), backend);
    QVERIFY(channel.initialize());
    channel.appendChunk(floatChunk(0, 10, 10, 0));
    // Without this write the store would be empty from the start, and the last check would prove
    // nothing about clear().
    QVERIFY(channel.write(InfiniteTimespan));
    QCOMPARE(channel.clear(), InfiniteTimespan);
    QVERIFY(channel.isEmpty());
    QVERIFY(backend->store.isEmpty());
}

void TestChannel::appendedChunkTakesTheChannelsAccessThread()
{
    auto channel = floatChannel();
    QVERIFY(channel);
    channel->setAccessThread(QThread::currentThread());
    const ChunkPtr chunk = floatChunk(0, 10, 10, 0);
    // A fresh chunk has no access thread, so the one found after appendChunk() must come from the
    // channel.
    QVERIFY(!chunk->accessThread());
    channel->appendChunk(chunk);
    QCOMPARE(chunk->accessThread(), QThread::currentThread());
    QCOMPARE(channel->createChunk(Timespan(1, 2), ByteArrayPtr(), Metadata())->accessThread(),
             QThread::currentThread());
}

QTEST_GUILESS_MAIN(TestChannel)
#include "tst_channel.moc"

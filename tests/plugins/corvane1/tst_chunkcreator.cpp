/*
 * Checks the chunk creators alone, without a device. addSlice() queues slices by time stamp,
 * processSlices() joins them into chunks of fixed length, filling gaps with zeros, and returns a
 * token per finished chunk, and takeChunk() hands the chunk over once. Stamps are in nanoseconds,
 * while times in a finished chunk are in seconds. A chunk size must be set before slices are
 * accepted, and true as the first argument of processSlices() pads and closes a chunk that is
 * still short.
 */
#include "../../core/coretestsupport.h"

#include "core/corecontext.h"
#include "device/corvanechunkcreator.h"

#include <QtTest>

#include <cstring>

namespace {

using FloatCreator = CorvaneChunkCreator<float>;
using CharCreator = CorvaneChunkCreator<signed char>;

// In nanoseconds: 512 samples of 8 ns each. Gaps between stamps are measured against it.
constexpr quint64 Period = 4096;

// A float creator of a 125 MHz channel: 512 samples per 4096 ns slice.
struct PdCreator : FloatCreator
{
    // The defaults describe ten slices: 10 x 4096 ns and 10 x 512 samples. Other sizes should keep
    // count = duration / 8, unless a mismatch is what the test is about.
    explicit PdCreator(quint64 duration = 40960, quint64 count = 5120)
        : FloatCreator(0.0f, 1.0f, -1.0f, 1.0f, Period)
    {
        // Without this call the creator would drop every slice.
        setChunkSize(duration, count);
    }
    // A failed comparison marks the test as failed but returns only from add(), so the calling
    // test function carries on.
    void add(quint64 stamp, float value, int samples = 512)
    {
        QCOMPARE(addSlice(stamp, QVector<float>(samples, value)), AddResult::Added);
    }
};

// A chunk without data, such as one for an unknown token, gives an empty vector.
QVector<float> floatsOf(const ChannelData& chunk)
{
    QVector<float> values;
    if (!chunk.data)
        return values;
    values.resize(chunk.data->size() / int(sizeof(float)));
    std::memcpy(values.data(), chunk.data->constData(), size_t(chunk.data->size()));
    return values;
}

// Builds expected samples from runs of count and value: {512, 1.0f}, {488, 2.0f} gives 1000
// values.
QVector<float> concat(std::initializer_list<QPair<int, float>> runs)
{
    QVector<float> values;
    for (const auto& run : runs)
        values += QVector<float>(run.first, run.second);
    return values;
}

} // namespace

// The chunk creators on short slice series: windows, gaps, padding, scaling, metadata, tokens
// and what a start discards.
class TestChunkCreator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        m_log = installRecordingEngine();
    }
    // The engine collects over the whole run, so without this a test could match a message left by
    // an earlier one.
    void init() { m_log->clear(); }

    void workedExample();
    void gapSlices_data();
    void gapSlices();
    void windowEnd_data();
    void windowEnd();
    void surplusSamplesAreCut();
    void finalFillOverTwoWindows();
    void nothingToFill();
    void gainScalesSamplesAndRange();
    void binaryChannelsAreNotScaled();
    void triggerMarker();
    void sameStampReplacesTheSlice();
    void tokensAreTakenOnce();
    void resetDiscardsEverythingOfBefore();
    void withoutChunkSizeNothingIsKept();

private:
    // The creators' own messages are looked up at debug level.
    QStringList debug() const { return m_log->texts(QxtLogger::DebugLevel); }
    RecordingEngine* m_log = nullptr;
};

// The first stamp, 1000000, opens a window of 40960 ns. The third slice comes 8192 ns after the
// second, two periods instead of one, so one slice of zeros goes between them: four times 512
// samples are in progress.
void TestChunkCreator::workedExample()
{
    PdCreator creator;
    creator.add(1000000, 0.25f);
    creator.add(1004096, 0.5f);
    creator.add(1012288, 0.75f);
    QVERIFY(creator.processSlices(false, 1000, false).isEmpty());
    // One gap slice of fill before the slice that came more than 1.5 periods late.
    QCOMPARE(creator.samplesInProgress(), 2048);
    QCOMPARE(creator.chunkStart(), quint64(1000000));

    // Exactly the start plus 40960, which already lies outside the window. It closes the chunk,
    // whose missing 5120 - 2048 = 3072 samples become zeros.
    creator.add(1040960, 1.0f);
    const QList<quint32> tokens = creator.processSlices(false, 1000, false);
    QCOMPARE(tokens.size(), 1);
    const ChannelData chunk = creator.takeChunk(tokens.first());
    QCOMPARE(chunk.time, 0.001);
    QCOMPARE(floatsOf(chunk),
             concat({{512, 0.25f}, {512, 0.5f}, {512, 0.0f}, {512, 0.75f}, {3072, 0.0f}}));
    // The slice beyond the window starts the next chunk.
    QCOMPARE(creator.samplesInProgress(), 512);
    QCOMPARE(creator.chunkStart(), quint64(1040960));
    QVERIFY(creator.statusText().isEmpty());
    QVERIFY(debug().contains(
        QStringLiteral("[KEL.ChunkCreator]: chunk ready token %1").arg(tokens.first())));
}

// A distance of up to 1.5 periods needs no fill; beyond that, each further period begun adds one
// slice of 512 zeros. So 6144 ns gives two slices in all, 6145 and 10240 ns give three, and 10241
// ns gives four.
void TestChunkCreator::gapSlices_data()
{
    QTest::addColumn<quint64>("distance");
    QTest::addColumn<int>("samples");
    QTest::newRow("one period") << quint64(4096) << 1024;
    QTest::newRow("exactly 1.5 periods") << quint64(6144) << 1024;
    QTest::newRow("1 ns more") << quint64(6145) << 1536;
    QTest::newRow("2.5 periods") << quint64(10240) << 1536;
    QTest::newRow("2.5 periods and 1 ns") << quint64(10241) << 2048;
}

void TestChunkCreator::gapSlices()
{
    QFETCH(quint64, distance);
    QFETCH(int, samples);
    PdCreator creator;
    creator.add(100000, 1.0f);
    creator.add(100000 + distance, 1.0f);
    QVERIFY(creator.processSlices(false, 1000, false).isEmpty());
    QCOMPARE(creator.samplesInProgress(), samples);
}

// The end of the window is exclusive: a stamp at start + duration belongs to the next chunk, one
// nanosecond less still to this one.
void TestChunkCreator::windowEnd_data()
{
    QTest::addColumn<quint64>("stamp");
    QTest::addColumn<bool>("closes");
    QTest::newRow("start + duration") << quint64(100000 + 40960) << true;
    QTest::newRow("1 ns less") << quint64(100000 + 40959) << false;
}

void TestChunkCreator::windowEnd()
{
    QFETCH(quint64, stamp);
    QFETCH(bool, closes);
    PdCreator creator;
    creator.add(100000, 1.0f);
    // Processing the first slice alone puts it in progress, so the second meets a chunk that is
    // already open.
    QVERIFY(creator.processSlices(false, 1000, false).isEmpty());
    creator.add(stamp, 2.0f);
    const QList<quint32> tokens = creator.processSlices(false, 1000, false);
    QCOMPARE(tokens.size(), 1);
    // Either way the chunk holds the first slice and fill: the closing slice waits for the next
    // chunk, the one inside the window comes after nine periods of fill and is cut off.
    QCOMPARE(floatsOf(creator.takeChunk(tokens.first())), concat({{512, 1.0f}, {4608, 0.0f}}));
    // In the other case the distance of 40959 ns calls for nine slices of fill: 512 + 4608 already
    // make 5120, and the late slice raises that to 5632 before the cut.
    if (closes) {
        QCOMPARE(creator.chunkStart(), stamp);
        QCOMPARE(creator.samplesInProgress(), 512);
    } else {
        QCOMPARE(creator.samplesInProgress(), 0);
        QCOMPARE(creator.waitingSliceCount(), 0);
        QVERIFY(debug().contains(
            QStringLiteral("[KEL.ChunkCreator]: resizing vector from 5632 to 5120")));
    }
}

// All three stamps lie inside the 40960 ns window, so it is the count that closes the chunk: 1536
// samples have reached the required 1000. The cut keeps 512 of the first slice and 488 of the
// second.
void TestChunkCreator::surplusSamplesAreCut()
{
    PdCreator creator(40960, 1000);
    creator.add(100000, 1.0f);
    creator.add(104096, 2.0f);
    creator.add(108192, 3.0f);
    const QList<quint32> tokens = creator.processSlices(false, 1000, false);
    QCOMPARE(tokens.size(), 1);
    QVERIFY(
        debug().contains(QStringLiteral("[KEL.ChunkCreator]: resizing vector from 1536 to 1000")));
    QCOMPARE(floatsOf(creator.takeChunk(tokens.first())), concat({{512, 1.0f}, {488, 2.0f}}));
    // What did not fit is gone, not carried into the next chunk.
    QCOMPARE(creator.samplesInProgress(), 0);
    QCOMPARE(creator.heldSamples(), qint64(0));
}

// The third stamp, 108192, is the start plus the 8192 ns window, so it opens a second chunk. One
// call returns both tokens, oldest first, and the closing fill adds 512 zeros to the second.
void TestChunkCreator::finalFillOverTwoWindows()
{
    PdCreator creator(8192, 1024);
    for (int i = 0; i < 3; ++i)
        creator.add(100000 + quint64(i) * Period, float(i + 1));
    const QList<quint32> tokens = creator.processSlices(true, 1000, true);
    QCOMPARE(tokens.size(), 2);
    QCOMPARE(floatsOf(creator.takeChunk(tokens.at(0))), concat({{512, 1.0f}, {512, 2.0f}}));
    QCOMPARE(floatsOf(creator.takeChunk(tokens.at(1))), concat({{512, 3.0f}, {512, 0.0f}}));
    QVERIFY(debug().contains(QStringLiteral("[KEL.ChunkCreator]: ch 1000 slices 3")));
    QCOMPARE(creator.samplesInProgress(), 0);
}

void TestChunkCreator::nothingToFill()
{
    PdCreator creator;
    // Closing without any samples must not produce a chunk made of fill only.
    QVERIFY(creator.processSlices(true, 1000, false).isEmpty());
    QCOMPARE(creator.finishedChunkCount(), 0);
}

void TestChunkCreator::gainScalesSamplesAndRange()
{
    PdCreator creator(4096, 512);
    creator.setGain(2.0f);
    creator.add(100000, 0.5f);
    const QList<quint32> tokens = creator.processSlices(false, 1000, false);
    QCOMPARE(tokens.size(), 1);
    const ChannelData chunk = creator.takeChunk(tokens.first());
    QCOMPARE(floatsOf(chunk), QVector<float>(512, 0.25f));
    // Keys 0 and 1 hold the lower and upper end of the range, each for the time span of the whole
    // chunk.
    for (int kind : {0, 1}) {
        QCOMPARE(chunk.metadata.value(kind).size(), 1);
        const Timespan window = chunk.metadata.value(kind).firstKey();
        QCOMPARE(window.begin(), 100000e-9);
        QCOMPARE(window.end(), 104096e-9);
    }
    QCOMPARE(chunk.metadata.value(0).first(), QVariant::fromValue(-0.5f));
    QCOMPARE(chunk.metadata.value(1).first(), QVariant::fromValue(0.5f));
}

// With a gain of 4 both the samples and the range 0 to 1 stay as they are.
void TestChunkCreator::binaryChannelsAreNotScaled()
{
    CharCreator creator(0, 1, 0, 1, 1000000);
    creator.setChunkSize(1000000, 4);
    creator.setGain(4.0f);
    QCOMPARE(creator.addSlice(5000000, QVector<signed char>{1, 0, 1, 1}),
             CharCreator::AddResult::Added);
    const QList<quint32> tokens = creator.processSlices(true, 1012, false);
    QCOMPARE(tokens.size(), 1);
    const ChannelData chunk = creator.takeChunk(tokens.first());
    QCOMPARE(*chunk.data, QByteArray::fromHex("01000101"));
    QCOMPARE(chunk.metadata.value(0).first(), QVariant(0));
    QCOMPARE(chunk.metadata.value(1).first(), QVariant(1));
    // The range ends are stored as int, not as signed char, so readers of the metadata get a plain
    // number.
    QCOMPARE(chunk.metadata.value(0).first().type(), QVariant::Int);
    QCOMPARE(chunk.metadata.value(0).firstKey().begin(), 0.005);
    QCOMPARE(chunk.metadata.value(0).firstKey().end(), 0.006);
}

// Key 2 holds the trigger as a span without length and with an invalid value: only its time
// matters. Until a trigger stamp is set, that time is 0.
void TestChunkCreator::triggerMarker()
{
    PdCreator creator(4096, 512);
    creator.add(100000, 1.0f);
    QList<quint32> tokens = creator.processSlices(true, 1000, false);
    QCOMPARE(tokens.size(), 1);
    ChannelData chunk = creator.takeChunk(tokens.first());
    QCOMPARE(chunk.metadata.value(2).size(), 1);
    QCOMPARE(chunk.metadata.value(2).firstKey().begin(), 0.0);
    QCOMPARE(chunk.metadata.value(2).firstKey().end(), 0.0);
    QVERIFY(!chunk.metadata.value(2).first().isValid());

    // 2500000000 ns is 2.5 s, far outside the chunk around 200000 ns: the marker is not limited to
    // the chunk's window.
    creator.setTriggerTimeStamp(2500000000ull);
    creator.add(200000, 1.0f);
    tokens = creator.processSlices(true, 1000, false);
    chunk = creator.takeChunk(tokens.first());
    QCOMPARE(chunk.metadata.value(2).firstKey().begin(), 2.5);
    QCOMPARE(chunk.metadata.value(2).firstKey().end(), 2.5);
}

// Waiting slices are keyed by their stamp, so the second one replaces the first and the count
// stays at 1.
void TestChunkCreator::sameStampReplacesTheSlice()
{
    PdCreator creator(4096, 512);
    creator.add(100000, 1.0f);
    creator.add(100000, 3.0f);
    QCOMPARE(creator.statusText(), QStringLiteral("slices remaining 1"));
    const QList<quint32> tokens = creator.processSlices(true, 1000, false);
    QCOMPARE(floatsOf(creator.takeChunk(tokens.first())), QVector<float>(512, 3.0f));
}

void TestChunkCreator::tokensAreTakenOnce()
{
    PdCreator creator(4096, 512);
    creator.add(100000, 1.0f);
    const QList<quint32> tokens = creator.processSlices(true, 1000, false);
    QCOMPARE(tokens.size(), 1);
    // The device announces tokens as int, so a larger value would arrive there as a negative
    // number.
    QVERIFY(tokens.first() <= quint32(INT_MAX));
    QVERIFY(creator.takeChunk(tokens.first()).data);
    m_log->clear();
    const ChannelData again = creator.takeChunk(tokens.first());
    QVERIFY(!again.data);
    QVERIFY(debug().contains(
        QStringLiteral("[KEL.ChunkCreator]: unknown token %1").arg(tokens.first())));
}

// The first window ends at 140960, so the slice at 200000 closes that chunk and is itself the 512
// samples in progress. The slices at 300000 and 400000 are never processed and count as waiting.
void TestChunkCreator::resetDiscardsEverythingOfBefore()
{
    PdCreator creator;
    creator.add(100000, 1.0f);
    QVERIFY(creator.processSlices(false, 1000, false).isEmpty());
    // Beyond the window: closes the chunk in progress and starts the next one.
    creator.add(200000, 2.0f);
    QCOMPARE(creator.processSlices(false, 1000, false).size(), 1);
    creator.add(300000, 3.0f);
    creator.add(400000, 4.0f);
    // One finished chunk nobody took, one chunk in progress, two waiting slices.
    const CorvaneChunkCreatorBase::Leftovers left = creator.reset();
    QCOMPARE(left.chunks, 1);
    QCOMPARE(left.samplesInProgress, qint64(512));
    QCOMPARE(left.slices, 2);
    QCOMPARE(creator.finishedChunkCount(), 0);
    QCOMPARE(creator.heldSamples(), qint64(0));

    // The next measurement starts earlier on the device's clock: nothing of before is late
    // against it or mixed into it.
    creator.add(50000, 9.0f);
    const QList<quint32> tokens = creator.processSlices(true, 1000, false);
    QCOMPARE(tokens.size(), 1);
    const ChannelData chunk = creator.takeChunk(tokens.first());
    QCOMPARE(chunk.time, 50000e-9);
    QCOMPARE(floatsOf(chunk), concat({{512, 9.0f}, {4608, 0.0f}}));
    // The only chunk since the reset was taken, so nothing is left over.
    QVERIFY(creator.reset().isEmpty());
}

// The first refused slice returns a different result from those after it, so a caller can report
// the loss once instead of for every slice.
void TestChunkCreator::withoutChunkSizeNothingIsKept()
{
    FloatCreator creator(0.0f, 1.0f, -1.0f, 1.0f, Period);
    QCOMPARE(creator.addSlice(100000, QVector<float>(512, 1.0f)),
             FloatCreator::AddResult::DroppedFirst);
    QCOMPARE(creator.addSlice(104096, QVector<float>(512, 1.0f)), FloatCreator::AddResult::Dropped);
    QCOMPARE(creator.waitingSliceCount(), 0);
    // Even with closing requested, a chunk size of 0 yields no tokens, only a debug message.
    QVERIFY(creator.processSlices(true, 1000, false).isEmpty());
    QVERIFY(debug().contains(QStringLiteral("[KEL.ChunkCreator]: invalid chunk element count 0")));
    // A start allows one more report.
    creator.reset();
    QCOMPARE(creator.addSlice(100000, QVector<float>(512, 1.0f)),
             FloatCreator::AddResult::DroppedFirst);
}

QTEST_GUILESS_MAIN(TestChunkCreator)
#include "tst_chunkcreator.moc"

/*
 * Feeds hand-built packets to RawDataUnpacker and KelMeasurementHandler and checks the samples,
 * flags, stamps, states and log lines that come out. Small helpers build the little-endian
 * payloads, a Recorder turns the emitted signals into a list, and the tests compare that list
 * channel by channel. The later tests put a handler, its Recorder and its outgoing commands into
 * one struct and drive it with calls and answer packets. Their log checks read a shared recording
 * engine that is cleared before each test and each data row.
 */
#include "../../core/coretestsupport.h"
#include "logcapture.h"

#include "core/corecontext.h"
#include "protocol/kelmeasurementhandler.h"
#include "protocol/rawdataunpacker.h"

#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace {

// What the unpacker or the measurement handler emitted, in order.
struct Emission
{
    // Set for a channelDataTermination. Such an entry has a null samples pointer, so look here
    // before following samples.
    bool termination = false;
    int channel = -1;
    quint64 stamp = 0;
    TypeListWrapperPtr samples;
};

// A template, so that the same recording works for the unpacker and for the handler, which offer
// the same two signals. The lambdas capture this, so a Recorder must stay at one address for as
// long as its source can emit.
class Recorder
{
public:
    template <typename Source> explicit Recorder(Source* source)
    {
        QObject::connect(source, &Source::channelData,
                         [this](int channel, quint64 stamp, TypeListWrapperPtr samples) {
                             emissions.append({false, channel, stamp, samples});
                         });
        QObject::connect(source, &Source::channelDataTermination,
                         [this](int channel, quint64 stamp) {
                             emissions.append({true, channel, stamp, {}});
                         });
    }

    // Keeps the order of emission and any repeats, so one list comparison checks both which
    // channels came and in what sequence. It covers everything since emissions was last cleared.
    QList<int> channels(bool termination) const
    {
        QList<int> result;
        for (const Emission& e : emissions) {
            if (e.termination == termination)
                result.append(e.channel);
        }
        return result;
    }
    // Gives the first data emission of the channel, or null if there was none. The pointer leads
    // into emissions, so it must not be used after that list has grown or been cleared.
    const Emission* data(int channel) const
    {
        for (const Emission& e : emissions) {
            if (!e.termination && e.channel == channel)
                return &e;
        }
        return nullptr;
    }

    QList<Emission> emissions;
};

QByteArray stamp(quint64 value)
{
    // The bytes may start uninitialized because the conversion below writes all eight of them.
    QByteArray bytes(8, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray words16(std::initializer_list<quint16> words)
{
    QByteArray bytes;
    for (quint16 word : words) {
        // Low byte first: 0x80FF becomes the bytes FF 80, whatever the byte order of the host.
        bytes.append(char(word & 0xFF));
        bytes.append(char(word >> 8));
    }
    return bytes;
}

QByteArray words32(std::initializer_list<quint32> words)
{
    QByteArray bytes;
    for (quint32 word : words) {
        char le[4];
        qToLittleEndian(word, le);
        bytes.append(le, 4);
    }
    return bytes;
}

// One step of a signed 14, 8 or 24 bit sample scaled to the range from -1 up to just below 1. All
// three are powers of two, so the products used here are exact in a float and whole vectors can be
// compared with ==.
constexpr float Lsb14 = 1.0f / 8192.0f;
constexpr float Lsb8 = 1.0f / 128.0f;
constexpr float Lsb24 = 1.0f / 8388608.0f;

} // namespace

// The unpacker and the measurement handler on packets built by hand from the packet layouts.
class TestRawDataUnpacker : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests. The recording engine stays installed for the whole run, and the
    // tests keep no more than a pointer to it.
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        m_log = installRecordingEngine();
    }
    // Qt Test calls this before each test function and before each row of its data, so log checks
    // don't see lines from an earlier row.
    void init() { m_log->clear(); }

    void pdWords_data();
    void pdWords();
    void dualWords();
    void packetsWithoutSamples_data();
    void packetsWithoutSamples();
    void qtvRecords();
    void qtvTrailingBytesAreIgnored();
    void stampsAreCarriedUnchanged();

    void startAnswers_data();
    void startAnswers();
    void commandsAndTheirStates();
    void layoutFollowsTheValidChannels();
    void qtvPacketsNeedAValidChannel();
    void unknownCommandIsLogged();

private:
    RecordingEngine* m_log = nullptr;
};

void TestRawDataUnpacker::pdWords_data()
{
    QTest::addColumn<quint16>("word");
    QTest::addColumn<float>("sample");
    QTest::addColumn<int>("flag14");
    QTest::addColumn<int>("flag15");
    // The sample is the low 14 bits in two's complement: 0x3FFF is 16383 - 16384 = -1 step, and
    // 0x2000 is 8192 - 16384 = -8192 steps, which is -1.0. Bits 14 and 15 are flags and must not
    // leak into the sample, as the 0xC000 row shows with its 0.0.
    QTest::newRow("0x3FFF is -1 lsb") << quint16(0x3FFF) << -Lsb14 << 0 << 0;
    QTest::newRow("0x2000 is -1.0") << quint16(0x2000) << -1.0f << 0 << 0;
    QTest::newRow("0x1FFF is 8191 lsb") << quint16(0x1FFF) << 8191 * Lsb14 << 0 << 0;
    QTest::newRow("0xC000 flags only") << quint16(0xC000) << 0.0f << 1 << 1;
    QTest::newRow("0x4001 flag 14") << quint16(0x4001) << Lsb14 << 1 << 0;
}

void TestRawDataUnpacker::pdWords()
{
    QFETCH(quint16, word);
    QFETCH(float, sample);
    QFETCH(int, flag14);
    QFETCH(int, flag15);
    RawDataUnpacker unpacker;
    Recorder recorder(&unpacker);
    // The zero word after the tested one shows that sample and flags are taken word by word and
    // don't carry over.
    QCOMPARE(unpacker.unpackPdData(stamp(77) + words16({word, 0x0000})), 0);
    // Checked before data() is used: a failing QCOMPARE leaves the test, so the pointers followed
    // below are not null.
    QCOMPARE(recorder.channels(false), (QList<int>{0, 1, 2}));
    const Emission* samples = recorder.data(0);
    QCOMPARE(samples->samples->type, int(TypeListWrapper::Float));
    QCOMPARE(samples->samples->floats, (QVector<float>{sample, 0.0f}));
    QCOMPARE(samples->stamp, quint64(77));
    QCOMPARE(recorder.data(1)->samples->type, int(TypeListWrapper::SignedChar));
    QCOMPARE(recorder.data(1)->samples->chars,
             (QVector<signed char>{static_cast<signed char>(flag14), 0}));
    QCOMPARE(recorder.data(2)->samples->chars,
             (QVector<signed char>{static_cast<signed char>(flag15), 0}));
}

void TestRawDataUnpacker::dualWords()
{
    RawDataUnpacker unpacker;
    Recorder recorder(&unpacker);
    // An odd trailing byte is no word.
    QCOMPARE(unpacker.unpackDualChannelData(stamp(5) + words16({0x80FF, 0x7F01}) + "x"), 0);
    // Each word holds two signed bytes, the low one for channel 3 and the high one for channel 4.
    // 0x80FF gives -1 step and -128 steps (-1.0), 0x7F01 gives +1 step and 127 steps.
    QCOMPARE(recorder.channels(false), (QList<int>{3, 4}));
    QCOMPARE(recorder.data(3)->samples->floats, (QVector<float>{-Lsb8, Lsb8}));
    QCOMPARE(recorder.data(4)->samples->floats, (QVector<float>{-1.0f, 127 * Lsb8}));
}

void TestRawDataUnpacker::packetsWithoutSamples_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QList<int>>("terminated");
    QTest::addColumn<quint64>("stamp");
    QTest::addColumn<QString>("logLine");
    // Nine bytes are a full stamp and half a word, so the stamp survives. Six bytes don't even
    // hold the stamp, and 0 is reported instead. The logged number is the length of the whole
    // payload, stamp included.
    QTest::newRow("PD of 9 bytes")
        << 0 << stamp(900) + "a" << QList<int>{0, 1, 2} << quint64(900) << "0-length packet 9";
    QTest::newRow("PD of 6 bytes")
        << 0 << QByteArray(6, 'z') << QList<int>{0, 1, 2} << quint64(0) << "0-length packet 6";
    QTest::newRow("dual of 8 bytes")
        << 1 << stamp(31) << QList<int>{3, 4} << quint64(31) << "0-length packet 8";
    // Eleven bytes after the stamp are one short of a 12 byte record. Unlike the other two kinds,
    // Q/TV packets end their streams without a log line, which the empty string stands for.
    QTest::newRow("Q/TV of 19 bytes")
        << 2 << stamp(12) + QByteArray(11, '\0') << QList<int>{5, 6, 10, 9, 11, 12, 13, 14, 7, 8}
        << quint64(12) << QString();
    QTest::newRow("Q/TV of 3 bytes")
        << 2 << QByteArray(3, '\1') << QList<int>{5, 6, 10, 9, 11, 12, 13, 14, 7, 8} << quint64(0)
        << QString();
}

void TestRawDataUnpacker::packetsWithoutSamples()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, payload);
    QFETCH(QList<int>, terminated);
    QFETCH(quint64, stamp);
    QFETCH(QString, logLine);
    // Has to exist before the unpacker is called, or the line it logs would be missed.
    LogCapture capture;
    RawDataUnpacker unpacker;
    Recorder recorder(&unpacker);
    const int result = kind == 0   ? unpacker.unpackPdData(payload)
                       : kind == 1 ? unpacker.unpackDualChannelData(payload)
                                   : unpacker.unpackQtvData(payload);
    // All three kinds report a packet without samples as -2, and still end each of their channels
    // so that a receiver isn't left waiting.
    QCOMPARE(result, -2);
    QCOMPARE(recorder.channels(true), terminated);
    QVERIFY(recorder.channels(false).isEmpty());
    for (const Emission& e : qAsConst(recorder.emissions))
        QCOMPARE(e.stamp, stamp);
    if (logLine.isEmpty())
        QCOMPARE(capture.count(QStringLiteral("[KEL.RawDataUnpacker]:")), 0);
    else
        QVERIFY2(capture.contains(QStringLiteral("[KEL.RawDataUnpacker]: ") + logLine),
                 qPrintable(capture.messages().join('\n')));
}

void TestRawDataUnpacker::qtvRecords()
{
    RawDataUnpacker unpacker;
    Recorder recorder(&unpacker);
    // Record 0: w0 bit 31 set, bits 8-30 clear, flags 0-7 all set; w1 the largest positive
    // sample with bits 2 and 5; w2 top byte set (ignored), bit 23 set: -1.0.
    // Record 1: w0 one lsb, w1 -1 lsb, w2 +1 lsb.
    const QByteArray payload = stamp(1234) + words32({0x800000FFu, 0x7FFFFF24u, 0xFF800000u,
                                                      0x00000100u, 0xFFFFFF00u, 0x00000001u});
    QCOMPARE(unpacker.unpackQtvData(payload), 0);
    QCOMPARE(recorder.channels(false), (QList<int>{5, 6, 10, 9, 11, 12, 13, 14, 7, 8}));
    // Channel 5 takes two samples per record, from bits 8 to 31 of w0 and then of w1, while
    // channel 6 takes one from the low 24 bits of w2. For w0 = 0x800000FF the upper bits are
    // 0x800000, the most negative value, hence -1.0.
    QCOMPARE(recorder.data(5)->samples->floats,
             (QVector<float>{-1.0f, 8388607 * Lsb24, Lsb24, -Lsb24}));
    QCOMPARE(recorder.data(6)->samples->floats, (QVector<float>{-1.0f, Lsb24}));
    // Bit b of w0, then of w1, per record: bit 0 -> 7, 1 -> 8, 2 -> 9, 3 -> 10, 4 -> 14,
    // 5 -> 13, 6 -> 12, 7 -> 11.
    const QList<QPair<int, QVector<signed char>>> flags = {
        {7, {1, 0, 0, 0}},  {8, {1, 0, 0, 0}},  {9, {1, 1, 0, 0}},  {10, {1, 0, 0, 0}},
        {14, {1, 0, 0, 0}}, {13, {1, 1, 0, 0}}, {12, {1, 0, 0, 0}}, {11, {1, 0, 0, 0}},
    };
    for (const auto& flag : flags) {
        QCOMPARE(recorder.data(flag.first)->samples->type, int(TypeListWrapper::SignedChar));
        QVERIFY2(recorder.data(flag.first)->samples->chars == flag.second,
                 qPrintable(QString::number(flag.first)));
    }
}

void TestRawDataUnpacker::qtvTrailingBytesAreIgnored()
{
    // 8 + 12 x 2 + 5 bytes: two records, the last five bytes play no part. A count taken from
    // the length never reaches past the payload, so no record is ever read in part.
    RawDataUnpacker unpacker;
    Recorder recorder(&unpacker);
    const QByteArray payload = stamp(1) + QByteArray(24, '\0') + QByteArray(5, '\xFF');
    // The count is (37 - 8) / 12 = 2 in whole numbers. The 0xFF bytes at the end would show up as
    // set flags or non-zero samples if they were read.
    QCOMPARE(unpacker.unpackQtvData(payload), 0);
    QCOMPARE(recorder.data(5)->samples->floats.size(), 4);
    QCOMPARE(recorder.data(6)->samples->floats.size(), 2);
    QCOMPARE(recorder.data(11)->samples->chars, (QVector<signed char>{0, 0, 0, 0}));
}

void TestRawDataUnpacker::stampsAreCarriedUnchanged()
{
    // The Q/TV stamp is read signed and handed on with the same bits.
    RawDataUnpacker unpacker;
    Recorder recorder(&unpacker);
    // The top bit is set, so this stamp is negative when read as signed. Any detour that clips or
    // rounds it would change the value compared below.
    const quint64 high = 0xFEDCBA9876543210ull;
    QCOMPARE(unpacker.unpackQtvData(stamp(high) + QByteArray(12, '\0')), 0);
    QCOMPARE(unpacker.unpackPdData(stamp(high) + words16({1})), 0);
    for (const Emission& e : qAsConst(recorder.emissions))
        QCOMPARE(e.stamp, high);
}

namespace {

using States = QList<QPair<int, int>>;

// A handler with everything it emits: samples through the Recorder, states and outgoing commands
// through its own lambdas. Handler must be declared before recorder, because members are built in
// that order and the Recorder connects to the handler's signals at once.
struct Handler
{
    Handler()
        : recorder(&handler)
    {
        QObject::connect(&handler, &KelMeasurementHandler::measurementState,
                         [this](int state, int error) {
                             states.append({state, error});
                         });
        QObject::connect(&handler, &KelMeasurementHandler::sendZepCommand,
                         [this](quint16 command, const QByteArray& payload) {
                             sent.append(command);
                             payloads.append(payload);
                         });
    }
    KelMeasurementHandler handler;
    Recorder recorder;
    QList<QPair<int, int>> states;
    QList<quint16> sent;
    QList<QByteArray> payloads;
};

// Six bytes after the stamp are whole words in the single and in the dual layout, so the same
// packet shows which of the two the handler has chosen.
QByteArray pdPacket()
{
    return stamp(4096) + words16({0x0001, 0x4002, 0x8003});
}

QByteArray qtvPacket()
{
    return stamp(7) + QByteArray(12, '\0');
}

} // namespace

void TestRawDataUnpacker::startAnswers_data()
{
    QTest::addColumn<quint16>("ack");
    QTest::addColumn<States>("states");
    QTest::newRow("acknowledged") << quint16(0) << States{{2, 0}, {3, 0}};
    // Any code but 0 counts as a refusal. The states end in the same -1 for 1 and for 8, so the
    // code itself isn't passed on.
    QTest::newRow("refused") << quint16(1) << States{{2, 0}, {0, -1}};
    QTest::newRow("refused with 8") << quint16(8) << States{{2, 0}, {0, -1}};
}

void TestRawDataUnpacker::startAnswers()
{
    QFETCH(quint16, ack);
    QFETCH(States, states);
    Handler h;
    h.handler.start();
    // The answer comes back under the command number that start() sent. The third argument is the
    // acknowledge code.
    h.handler.onZepPacket(0x0F00, 0, ack, QByteArray());
    QCOMPARE(h.states, states);
    QCOMPARE(h.sent, QList<quint16>{0x0F00});
    QVERIFY(m_log->texts(QxtLogger::DebugLevel)
                .contains(QStringLiteral("[KEL.MH]: processed command StartMeasurement")));
}

void TestRawDataUnpacker::commandsAndTheirStates()
{
    Handler h;
    QList<quint16> served = h.handler.commands();
    // 0x0F06 is sent by discard() below but is not among the served commands, so an answer to it
    // would be treated as unknown.
    QCOMPARE(served, (QList<quint16>{0x0F00, 0x0F01, 0x0F02, 0x0F5E, 0x0F5F}));
    h.handler.transfer();
    h.handler.onZepPacket(0x0F02, 0, 0, QByteArray());
    h.handler.discard();
    h.handler.stop();
    // The stop answer ends in 0 whatever its acknowledge code.
    h.handler.onZepPacket(0x0F01, 0, 5, QByteArray());
    QCOMPARE(h.sent, (QList<quint16>{0x0F02, 0x0F06, 0x0F01}));
    for (const QByteArray& payload : qAsConst(h.payloads))
        QVERIFY(payload.isEmpty());
    QCOMPARE(h.states, (QList<QPair<int, int>>{{4, 0}, {4, 0}, {1, 0}, {0, 0}}));
}

void TestRawDataUnpacker::layoutFollowsTheValidChannels()
{
    Handler h;
    // After construction: the single layout, counted.
    h.handler.onZepPacket(0x0F5E, 0, 0, pdPacket());
    // The channels tell the layout: 0, 1 and 2 come from single words, 3 and 4 from dual ones.
    QCOMPARE(h.recorder.channels(false), (QList<int>{0, 1, 2}));
    QCOMPARE(h.handler.pdPacketCount(), 1);
    h.handler.start();
    QCOMPARE(h.handler.pdPacketCount(), 0);

    // {0, 3}: the dual layout wins, and its packets are not counted.
    h.recorder.emissions.clear();
    // Channel 0 alone would ask for the single layout and 3 for the dual one, so this set decides
    // which takes precedence.
    h.handler.setValidChannels({0, 3});
    h.handler.onZepPacket(0x0F5E, 0, 0, pdPacket());
    QCOMPARE(h.recorder.channels(false), (QList<int>{3, 4}));
    // The counts are logged when the stop answer arrives. Clearing first makes sure that the line
    // found is the one from this answer.
    m_log->clear();
    h.handler.onZepPacket(0x0F01, 0, 0, QByteArray());
    QVERIFY2(m_log->texts(QxtLogger::DebugLevel)
                 .contains(QStringLiteral("[KEL.MH]: PD packets 0 QTV packets 0")),
             qPrintable(m_log->texts(QxtLogger::DebugLevel).join('\n')));

    // {3} then {6}: neither PD flag, so the dual layout stays.
    h.handler.setValidChannels({3});
    h.handler.setValidChannels({6});
    h.recorder.emissions.clear();
    h.handler.onZepPacket(0x0F5E, 0, 0, pdPacket());
    // The layout is remembered between calls: a set without PD channels leaves the earlier choice
    // standing instead of falling back to the single layout.
    QCOMPARE(h.recorder.channels(false), (QList<int>{3, 4}));

    // {1}: back to the single layout.
    h.handler.setValidChannels({1});
    h.recorder.emissions.clear();
    h.handler.onZepPacket(0x0F5E, 0, 0, pdPacket());
    QCOMPARE(h.recorder.channels(false), (QList<int>{0, 1, 2}));
}

void TestRawDataUnpacker::qtvPacketsNeedAValidChannel()
{
    Handler h;
    h.handler.setValidChannels({0, 1});
    // Neither 0 nor 1 is a Q/TV channel, so the packet is dropped before it is unpacked or
    // counted.
    h.handler.onZepPacket(0x0F5F, 0, 0, qtvPacket());
    QVERIFY(h.recorder.emissions.isEmpty());
    QCOMPARE(h.handler.qtvPacketCount(), 0);
    h.handler.setValidChannels({5});
    h.handler.onZepPacket(0x0F5F, 0, 0, qtvPacket());
    // A packet without records ends the streams and is not counted.
    h.handler.onZepPacket(0x0F5F, 0, 0, stamp(8));
    // One valid channel is enough to let the whole packet through: all ten channels are emitted,
    // not just channel 5.
    QCOMPARE(h.recorder.channels(false).size(), 10);
    QCOMPARE(h.recorder.channels(true).size(), 10);
    QCOMPARE(h.handler.qtvPacketCount(), 1);
}

void TestRawDataUnpacker::unknownCommandIsLogged()
{
    Handler h;
    // 3846 in the expected text is 0x0F06 in decimal. The warning is the whole reaction, as no
    // state may follow.
    h.handler.onZepPacket(0x0F06, 0, 0, QByteArray());
    const QStringList warnings = m_log->texts(QxtLogger::WarningLevel);
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.first().startsWith(QStringLiteral("[KEL.MH]:")));
    QVERIFY(warnings.first().contains(QStringLiteral("no handler for command 3846")));
    QVERIFY(h.states.isEmpty());
}

// A QCoreApplication is enough here. The moc file is included after the class because Q_OBJECT is
// used in a .cpp file.
QTEST_GUILESS_MAIN(TestRawDataUnpacker)
#include "tst_rawdataunpacker.moc"

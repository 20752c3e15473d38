/*
 * Starts, transfers and stops measurements against a simulated device and checks every timestamp
 * and sample delivered per channel. The scenario given to DevicePeer fixes the signal shapes and
 * packet counts, so the expected vectors can be calculated. Each test connects, posts the valid
 * channels and then the commands to the handler's thread, and waits for stream ends or a lost
 * link. StreamRecorder gathers the queued signals in the test's thread.
 */
#include "../../core/coretestsupport.h"
#include "devicepeer.h"
#include "linkfixture.h"

#include "core/corecontext.h"
#include "protocol/kelmeasurementhandler.h"

#include <QtEndian>
#include <QtTest>

namespace {

// The sample vectors and stream ends that reach the device object's thread, in arrival order.
struct Stream
{
    // One stamp per delivered vector, while the samples of all vectors are joined end to end.
    // Packet boundaries therefore show only in the number of stamps.
    QList<quint64> stamps;
    QVector<float> floats;
    QVector<signed char> chars;
    QList<quint64> terminations;
};

class StreamRecorder : public QObject
{
public:
    // The recorder is the context object of all three connections, so the lambdas run in its
    // thread and the containers need no lock.
    explicit StreamRecorder(KelProtocolHandler* handler)
    {
        connect(handler, &KelProtocolHandler::channelData, this,
                [this](int channel, quint64 stamp, TypeListWrapperPtr samples) {
                    // Creates the entry on first use, so contains() later tells whether anything
                    // arrived for a channel. The tests read with value(), which adds nothing.
                    Stream& stream = streams[channel];
                    stream.stamps.append(stamp);
                    stream.floats += samples->floats;
                    stream.chars += samples->chars;
                });
        // An end without any data creates an entry as well, so a channel expected to be absent
        // must have neither.
        connect(
            handler, &KelProtocolHandler::channelDataTermination, this,
            [this](int channel, quint64 stamp) { streams[channel].terminations.append(stamp); });
        connect(handler, &KelProtocolHandler::measurementState, this, [this](int state, int error) {
            states.append({state, error});
        });
    }
    QHash<int, Stream> streams;
    QList<QPair<int, int>> states;
};

// Lays out 32 bytes: index at 0, period at 8, signed pretrigger at 16, both little-endian, the
// rest zero. A period of 20480 gives 00 50 at bytes 8 and 9, and a pretrigger of -8192 gives 00 e0
// followed by six ff.
QString periodBlock(int index, quint64 period, qint64 pretrigger)
{
    QByteArray block(32, '\0');
    block[0] = char(index);
    qToLittleEndian(period, block.data() + 8);
    qToLittleEndian(pretrigger, block.data() + 16);
    return QString::fromLatin1(block.toHex());
}

float wrap14(int value)
{
    // Keeps 14 bits and reads them as two's complement: 8191 stays just under 1, while 8192
    // becomes -8192 and so -1.0.
    const int v = value & 0x3FFF;
    return float(v >= 0x2000 ? v - 0x4000 : v) / 8192.0f;
}

} // namespace

// The measurement handler in its protocol thread against the device peer: the commands it
// sends, the states they lead to, and the sample vectors of every stream of a trigger.
class TestMeasurementHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        // The sample signal crosses threads, and Qt can queue an argument only if its type is
        // registered under the name used in the signal.
        qRegisterMetaType<TypeListWrapperPtr>("TypeListWrapperPtr");
        m_log = installRecordingEngine();
    }
    void init() { m_log->clear(); }

    void triggerIsStreamedPerHardwareChannel();
    void dualLayoutAgainstThePeer();
    void dropInMidTransferKeepsWhatArrived();

private:
    RecordingEngine* m_log = nullptr;
};

// One complete measurement with two sources of different rate, checked down to single samples,
// then the states and commands it took.
void TestMeasurementHandler::triggerIsStreamedPerHardwareChannel()
{
    const quint64 trigger = 2000000;
    // The numbers fit together: a PD period of 5 * 4096 ns holds five packets, and 3000000 ns
    // holds three packets of 1 ms. With the pretrigger, the first PD stamp is 2000000 - 8192 =
    // 1991808.
    DevicePeer peer(QJsonObject{
        {"blocks", QJsonObject{{"0f42:1", periodBlock(1, 5 * 4096, -8192)},
                               {"0f42:0", periodBlock(0, 3000000, 0)}}},
        {"measurement",
         QJsonObject{{"trigger_base_ns", double(trigger)},
                     {"pd", QJsonObject{{"kind", "ramp"}, {"start", 8000}, {"flags", 1}}},
                     {"qtv", QJsonObject{{"kind", "ramp"},
                                         {"start", -3},
                                         {"step", 2},
                                         {"flags", 0x05},
                                         {"voltage", QJsonObject{{"kind", "constant"},
                                                                 {"value", 4194304}}}}}}}});
    QVERIFY(peer.start());
    Link link;
    StreamRecorder recorder(link.handler);
    QVERIFY(link.connectTo(peer));
    link.run([h = link.handler] {
        // Channels 3 and 4 are left out on purpose; the check further down expects no stream for
        // them.
        h->onValidChannels({0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
        h->onMeasurementCommand(MeasurementCommands::Start);
    });
    // The transfer is requested only after state 3 has been reported, which keeps the state list
    // below in a fixed order.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.states.contains(qMakePair(3, 0)), 10000);
    link.run([h = link.handler] { h->onMeasurementCommand(MeasurementCommands::Transfer); });
    QTRY_VERIFY_WITH_TIMEOUT(recorder.streams.value(5).terminations.size() == 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.streams.value(14).terminations.size() == 1, 10000);

    // PD: five packets of 512 samples from the trigger less the pretrigger, 4096 ns apart, then
    // the end of channels 0, 1, 2 at the next packet's stamp.
    const quint64 first = trigger - 8192;
    const QList<quint64> pdStamps = {first, first + 4096, first + 8192, first + 12288,
                                     first + 16384};
    for (int channel : {0, 1, 2}) {
        const Stream& stream = recorder.streams.value(channel);
        QCOMPARE(stream.stamps, pdStamps);
        QCOMPARE(stream.terminations, QList<quint64>{first + 20480});
    }
    const Stream& pd = recorder.streams.value(0);
    QCOMPARE(pd.floats.size(), 5 * 512);
    // The ramp starts at 8000 and passes the 14-bit limit at i = 192, so the sign change is
    // covered within the first packet.
    for (int i = 0; i < pd.floats.size(); ++i)
        QVERIFY2(pd.floats.at(i) == wrap14(8000 + i), qPrintable(QString::number(i)));
    // Flags value 1 has only bit 0 set: channel 1 reads one throughout and channel 2 zero.
    QCOMPARE(recorder.streams.value(1).chars, QVector<signed char>(5 * 512, 1));
    QCOMPARE(recorder.streams.value(2).chars, QVector<signed char>(5 * 512, 0));

    // Q/TV: three packets of 100 records, 1 ms apart.
    const Stream& charge = recorder.streams.value(5);
    QCOMPARE(charge.stamps, (QList<quint64>{trigger, trigger + 1000000, trigger + 2000000}));
    // 300 records give 600 charge samples, two per record, but only 300 voltage samples. The
    // constant 4194304 divided by 8388608 is the 0.5 expected there.
    QCOMPARE(charge.floats.size(), 600);
    for (int i = 0; i < charge.floats.size(); ++i)
        QCOMPARE(charge.floats.at(i), float(-3 + 2 * i) / 8388608.0f);
    QCOMPARE(recorder.streams.value(6).floats, QVector<float>(300, 0.5f));
    // Flags 0x05 sets bits 0 and 2, so channels 7 and 9 are one and channel 8, for bit 1, is zero.
    QCOMPARE(recorder.streams.value(7).chars, QVector<signed char>(600, 1));
    QCOMPARE(recorder.streams.value(9).chars, QVector<signed char>(600, 1));
    QCOMPARE(recorder.streams.value(8).chars, QVector<signed char>(600, 0));
    for (int channel = 5; channel <= 14; ++channel)
        QCOMPARE(recorder.streams.value(channel).terminations.size(), 1);
    QVERIFY(!recorder.streams.contains(3) && !recorder.streams.contains(4));

    link.run([h = link.handler] { h->onMeasurementCommand(MeasurementCommands::Stop); });
    QTRY_VERIFY_WITH_TIMEOUT(recorder.states.contains(qMakePair(0, 0)), 10000);
    // Exact order, with (4, 0) reported twice. The wait for (0, 0) just before makes sure the list
    // is complete.
    QCOMPARE(recorder.states,
             (QList<QPair<int, int>>{{2, 0}, {3, 0}, {4, 0}, {4, 0}, {1, 0}, {0, 0}}));
    QTRY_VERIFY(m_log->texts(QxtLogger::DebugLevel)
                    .contains(QStringLiteral("[KEL.MH]: PD packets 5 QTV packets 3")));
    QStringList sent = peer.frames();
    // Reads of 0f41 are taken out because only the order of the control commands counts: start,
    // transfer, stop. The exact list also shows that the handler sent no 0f42.
    sent.removeAll(QStringLiteral("0f41"));
    QCOMPARE(sent, (QStringList{"0f00", "0f02", "0f01"}));
    QVERIFY(peer.refusals().isEmpty());
}

// In this layout the PD packets feed channels 3 and 4 instead of 0, with samples scaled by 128:
// the constant -64 becomes -0.5.
void TestMeasurementHandler::dualLayoutAgainstThePeer()
{
    DevicePeer peer(
        QJsonObject{{"blocks", QJsonObject{{"0f4a", "01000304"}}},
                    {"measurement",
                     QJsonObject{{"packets", QJsonObject{{"pd", 2}, {"qtv", 0}}},
                                 {"pd", QJsonObject{{"kind", "constant"},
                                                    {"value", -64},
                                                    {"high", QJsonObject{{"kind", "ramp"}}}}}}}});
    QVERIFY(peer.start());
    Link link;
    StreamRecorder recorder(link.handler);
    QVERIFY(link.connectTo(peer));
    // All three calls go in one closure, so the transfer is requested without waiting for the
    // start to be confirmed.
    link.run([h = link.handler] {
        h->onValidChannels({3, 4, 5});
        h->onMeasurementCommand(MeasurementCommands::Start);
        h->onMeasurementCommand(MeasurementCommands::Transfer);
    });
    QTRY_VERIFY_WITH_TIMEOUT(recorder.streams.value(4).terminations.size() == 1, 10000);
    QCOMPARE(recorder.streams.value(3).floats, QVector<float>(1024, -0.5f));
    const QVector<float>& high = recorder.streams.value(4).floats;
    // Two packets of 512 samples. The ramp climbs by 1/128 per sample and wraps to -1.0 at sample
    // 128, as a signed byte does.
    QCOMPARE(high.size(), 1024);
    QCOMPARE(high.at(1), 1.0f / 128.0f);
    QCOMPARE(high.at(128), -1.0f);
    QVERIFY(!recorder.streams.contains(0));
}

// The peer has 40 packets to send but cuts the link after seven.
void TestMeasurementHandler::dropInMidTransferKeepsWhatArrived()
{
    DevicePeer peer(
        QJsonObject{{"measurement", QJsonObject{{"packets", QJsonObject{{"pd", 40}, {"qtv", 0}}},
                                                {"drop_after_packets", 7}}}});
    QVERIFY(peer.start());
    Link link;
    StreamRecorder recorder(link.handler);
    QVERIFY(link.connectTo(peer));
    link.run([h = link.handler] {
        h->onValidChannels({0});
        h->onMeasurementCommand(MeasurementCommands::Start);
        h->onMeasurementCommand(MeasurementCommands::Transfer);
    });
    QTRY_VERIFY_WITH_TIMEOUT(link.recorder.changes == (QList<bool>{true, false}), 10000);
    // The connection loss reaches the device object, which ends the measurement; the handler
    // has delivered every whole packet that came before it, and no end of a stream.
    QTRY_COMPARE(recorder.streams.value(0).stamps.size(), 7);
    QCOMPARE(recorder.streams.value(0).floats.size(), 7 * 512);
    // An end here would present the cut-off stream as complete.
    QVERIFY(recorder.streams.value(0).terminations.isEmpty());
}

QTEST_GUILESS_MAIN(TestMeasurementHandler)
#include "tst_measurementhandler.moc"

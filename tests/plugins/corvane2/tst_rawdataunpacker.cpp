/*
 * Checks how measurement packets become per-channel signals and how the measurement handler
 * carries them across threads. Packets are laid out by hand and go either straight to the
 * unpacker, whose signals have arrived when the call returns, or into the handler's onZepPacket,
 * from where they cross to the unpacker thread and back. Tests that await results on that second
 * path poll for them, and a start answer has to come first, because packets outside a run are
 * dropped. The order of signals is tested as much as their values.
 */
#include "protocol/kelmeasurementhandler_v2.h"
#include "protocol/rawdataunpacker_v2.h"

#include "../../core/coretestsupport.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <cstring>

namespace {

// A measurement data packet laid out by hand: source, layout, gain codes, time stamps, samples.
QByteArray packet(int source, int layout, qint16 gain0, qint16 gain1, quint64 trigger,
                  quint64 stamp, const QByteArray& samples)
{
    // The header takes 24 bytes, and a shorter packet is refused. Bytes 2 and 3 stay zero; the
    // gain codes sit at 4 and 6, the trigger at 8, the stamp at 16.
    QByteArray bytes(24, '\0');
    bytes[0] = char(source);
    bytes[1] = char(layout);
    qToLittleEndian<qint16>(gain0, bytes.data() + 4);
    qToLittleEndian<qint16>(gain1, bytes.data() + 6);
    qToLittleEndian<quint64>(trigger, bytes.data() + 8);
    qToLittleEndian<quint64>(stamp, bytes.data() + 16);
    return bytes + samples;
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(value, bytes.data());
    return bytes;
}

QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian<quint16>(value, bytes.data());
    return bytes;
}

// Analogue channel data is raw 32-bit floats in host byte order; memcpy copes with an unaligned
// buffer. Bytes beyond a multiple of four are ignored.
QVector<float> floats(const QByteArray& bytes)
{
    QVector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.constData(), size_t(values.size()) * 4);
    return values;
}

struct Emission
{
    bool termination;
    int channel;
    quint64 trigger;
    quint64 stamp;
    QByteArray data;
};

// Collects the unpacker's signals in the order they came.
class Recorder : public QObject
{
public:
    // The object's real type picks what to connect; one of neither type is silently not recorded.
    explicit Recorder(QObject* source)
    {
        if (auto* unpacker = qobject_cast<RawDataUnpacker_v2*>(source))
            listen(unpacker);
        else if (auto* handler = qobject_cast<KelMeasurementHandler_v2*>(source))
            listen(handler);
    }

    // Unpacker and handler declare both signals with the same arguments, so one template serves
    // both. Having this as context ends the connections together with the recorder.
    template <typename Source> void listen(Source* source)
    {
        connect(source, &Source::channelData, this,
                [this](int c, quint64 t, quint64 p, const QByteArray& d) {
                    emissions.append({false, c, t, p, d});
                });
        connect(source, &Source::channelDataTermination, this, [this](int c, quint64 t, quint64 p) {
            emissions.append({true, c, t, p, {}});
        });
    }

    QList<int> channels(bool termination) const
    {
        QList<int> result;
        for (const Emission& e : emissions) {
            if (e.termination == termination)
                result.append(e.channel);
        }
        return result;
    }

    // Returns the first block for the channel, so a test that unpacks twice has to clear emissions
    // in between. Empty also means the channel sent nothing.
    QByteArray dataOf(int channel) const
    {
        for (const Emission& e : emissions) {
            if (!e.termination && e.channel == channel)
                return e.data;
        }
        return {};
    }

    QList<Emission> emissions;
};

} // namespace

class TestRawDataUnpacker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void terminations_data();
    void terminations();
    void thirtyTwoBitSample();
    void gainFactor_data();
    void gainFactor();
    void gainCompensationScalesAnalogueOnly();
    void sixteenBitSample();
    void dualEightBitSample();
    void droppedPackets_data();
    void droppedPackets();
    void measurementHandlerCommands_data();
    void measurementHandlerCommands();
    void measurementHandlerAnswers();
    void packetOrderSurvivesBothHops();
    void stopFollowsTheDataBeforeIt();
    void answersToTransfersOutsideARunAreDropped();
    void handlerJoinsUnpackerThread();

private:
    RecordingEngine* m_log = nullptr;
};

void TestRawDataUnpacker::initTestCase()
{
    m_log = installRecordingEngine();
    // Queued signals between threads and the arguments stored by a spy both need the enum known to
    // the meta-type system.
    qRegisterMetaType<MeasurementCommands>("MeasurementCommands");
}

void TestRawDataUnpacker::terminations_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("layout");
    QTest::addColumn<QList<int>>("expected");

    // Order counts: the eight binary channels come first and the analogue one last. Source 2 runs
    // from 17 to 20 and then backwards from 24 to 21.
    QTest::newRow("source 3") << 3 << 0 << QList<int>{25, 26, 27, 28, 29, 30, 31, 32, 6};
    QTest::newRow("source 2, in its own bit order")
        << 2 << 0 << QList<int>{17, 18, 19, 20, 24, 23, 22, 21, 5};
    QTest::newRow("source 0, one 16-bit channel") << 0 << 0 << QList<int>{0};
    QTest::newRow("source 0, two 8-bit channels") << 0 << 1 << QList<int>{3, 4};
}

void TestRawDataUnpacker::terminations()
{
    QFETCH(int, source);
    QFETCH(int, layout);
    QFETCH(QList<int>, expected);

    RawDataUnpacker_v2 unpacker;
    Recorder recorder(&unpacker);
    // A header without samples marks an end: each channel of the source gets a termination with
    // the packet's time stamps, and no data.
    unpacker.onUnpackData(packet(source, layout, 0, 0, 111, 222, {}));
    QCOMPARE(recorder.channels(true), expected);
    QVERIFY(recorder.channels(false).isEmpty());
    for (const Emission& e : recorder.emissions) {
        QCOMPARE(e.trigger, quint64(111));
        QCOMPARE(e.stamp, quint64(222));
    }
}

void TestRawDataUnpacker::thirtyTwoBitSample()
{
    RawDataUnpacker_v2 unpacker;
    // Switched off, so the gain code 1536 below must have no effect; compensated, the result would
    // be about -0.5 instead of -1.
    unpacker.onSetGainCompensation(false);
    Recorder recorder(&unpacker);
    // Bit 0 is the binary of channel 9. As a signed 32-bit number the word is -2147483647, which
    // over 2^31 is -1.0 within the tolerance, whether or not the low byte is counted.
    unpacker.onUnpackData(packet(1, 0, 1536, 0, 5, 6, le32(0x80000001u)));

    // Binaries first in bit order, the analogue channel last.
    QCOMPARE(recorder.channels(false), (QList<int>{9, 10, 11, 12, 13, 14, 15, 16, 8}));
    QCOMPARE(recorder.dataOf(9), QByteArray(1, '\1'));
    for (int channel = 10; channel <= 16; ++channel)
        QCOMPARE(recorder.dataOf(channel), QByteArray(1, '\0'));
    const QVector<float> analogue = floats(recorder.dataOf(8));
    QCOMPARE(analogue.size(), 1);
    QVERIFY(qAbs(analogue[0] + 1.0f) < 1e-6f);
}

void TestRawDataUnpacker::gainFactor_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<double>("expected");

    // Codes are in 1/256 dB and the factor undoes the gain: 1536 / 256 = 6 dB gives 10^(-6/20) =
    // 0.501187, and -5120 / 256 = -20 dB gives 10.
    QTest::newRow("6 dB") << 1536 << 0.501187;
    QTest::newRow("0 dB") << 0 << 1.0;
    QTest::newRow("-20 dB") << -5120 << 10.0;
}

void TestRawDataUnpacker::gainFactor()
{
    QFETCH(int, code);
    QFETCH(double, expected);

    RawDataUnpacker_v2 unpacker;
    QVERIFY(qAbs(double(unpacker.gainFactor(qint16(code))) - expected) < 1e-4 * expected);
    // A second ask comes from the cache and agrees exactly.
    QCOMPARE(unpacker.gainFactor(qint16(code)), unpacker.gainFactor(qint16(code)));
}

void TestRawDataUnpacker::gainCompensationScalesAnalogueOnly()
{
    // Nothing switches compensation on here, so the test also relies on it being the default.
    RawDataUnpacker_v2 unpacker;
    Recorder recorder(&unpacker);
    // 0x40000000 is half scale; bit 0 of 0x40000001 is a binary 1 the gain must not touch.
    unpacker.onUnpackData(packet(4, 0, 1536, 0, 1, 2, le32(0x40000001u)));
    QCOMPARE(recorder.dataOf(33), QByteArray(1, '\1'));
    const QVector<float> analogue = floats(recorder.dataOf(7));
    // About 0.2506. value(0) yields 0 for an empty vector, so missing data fails the check instead
    // of reading past the end.
    QVERIFY(qAbs(analogue.value(0) - 0.5f * 0.501187f) < 1e-4f);
}

void TestRawDataUnpacker::sixteenBitSample()
{
    RawDataUnpacker_v2 unpacker;
    unpacker.onSetGainCompensation(false);
    Recorder recorder(&unpacker);
    // 0x4000 is 16384, and 16384 / 32768 is exactly 0.5, so no tolerance is needed.
    unpacker.onUnpackData(packet(0, 0, 0, 0, 1, 2, le16(0x4000)));
    QCOMPARE(recorder.channels(false), QList<int>{0});
    QCOMPARE(floats(recorder.dataOf(0)), QVector<float>{0.5f});
}

void TestRawDataUnpacker::dualEightBitSample()
{
    RawDataUnpacker_v2 unpacker;
    unpacker.onSetGainCompensation(false);
    Recorder recorder(&unpacker);
    // One byte per channel: 0x40 is 64 / 128 = 0.5 for channel 3, 0xC0 is -64 / 128 = -0.5 for
    // channel 4.
    unpacker.onUnpackData(packet(0, 1, 0, 0, 1, 2, QByteArray::fromHex("40c0")));
    QCOMPARE(recorder.channels(false), (QList<int>{3, 4}));
    QCOMPARE(floats(recorder.dataOf(3)), QVector<float>{0.5f});
    QCOMPARE(floats(recorder.dataOf(4)), QVector<float>{-0.5f});

    // Each channel has its own gain code.
    unpacker.onSetGainCompensation(true);
    recorder.emissions.clear();
    // Channel 3 has code 0 and keeps 0.5; channel 4 has -5120, a factor of 10, and goes from -0.5
    // to -5.
    unpacker.onUnpackData(packet(0, 1, 0, -5120, 1, 2, QByteArray::fromHex("40c0")));
    QCOMPARE(floats(recorder.dataOf(3)), QVector<float>{0.5f});
    QVERIFY(qAbs(floats(recorder.dataOf(4)).value(0) + 5.0f) < 1e-3f);
}

void TestRawDataUnpacker::droppedPackets_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("logged");

    // Zero or one byte is dropped without a word, while the rows of 2 and 23 bytes are logged. The
    // filling of 1 gives a valid source number, so the length alone is what fails.
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("one byte") << QByteArray(1, '\1') << QString();
    QTest::newRow("two bytes") << QByteArray(2, '\1') << QStringLiteral("invalid packet");
    QTest::newRow("23 bytes") << QByteArray(23, '\1') << QStringLiteral("invalid packet");
    QTest::newRow("source 5") << packet(5, 0, 0, 0, 1, 2, le32(1))
                              << QStringLiteral("invalid channel");
}

void TestRawDataUnpacker::droppedPackets()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, logged);

    RawDataUnpacker_v2 unpacker;
    Recorder recorder(&unpacker);
    // No init() empties the log in this class, so each row does it here.
    m_log->clear();
    unpacker.onUnpackData(bytes);
    QVERIFY(recorder.emissions.isEmpty());
    const QStringList lines = m_log->texts(QxtLogger::DebugLevel);
    if (logged.isEmpty()) {
        QVERIFY(lines.filter(QStringLiteral("[KEL.RawDataUnpacker]:")).isEmpty());
    } else {
        QCOMPARE(lines.filter(QStringLiteral("[KEL.RawDataUnpacker]: ") + logged).size(), 1);
    }
}

void TestRawDataUnpacker::measurementHandlerCommands_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("data");
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("payload");

    // Start and stop ignore the data argument, hence 7 with an empty payload. Transfer sends its
    // low byte: 300 is 0x012C, so 0x2C goes out. A number of -1 means nothing may be sent.
    QTest::newRow("start") << 0 << 7 << 0x0F00 << QByteArray();
    QTest::newRow("stop") << 1 << 7 << 0x0F01 << QByteArray();
    QTest::newRow("transfer, low byte") << 2 << 300 << 0x0F5B << QByteArray(1, '\x2C');
    QTest::newRow("discard") << 3 << 2 << 0x0F06 << QByteArray(1, '\2');
    QTest::newRow("unknown") << 4 << 0 << -1 << QByteArray();
}

void TestRawDataUnpacker::measurementHandlerCommands()
{
    QFETCH(int, command);
    QFETCH(int, data);
    QFETCH(int, number);
    QFETCH(QByteArray, payload);

    KelMeasurementHandler_v2 handler;
    QSignalSpy sent(&handler, &AbstractJobHandler_v2::sendZepCommand);
    handler.sendCommand(MeasurementCommands(command), data);
    if (number < 0) {
        QCOMPARE(sent.count(), 0);
        return;
    }
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.at(0).at(0).toInt(), number);
    QCOMPARE(sent.at(0).at(1).toByteArray(), payload);
}

void TestRawDataUnpacker::measurementHandlerAnswers()
{
    KelMeasurementHandler_v2 handler;
    const QList<quint16> commands = handler.commands();
    QCOMPARE(QSet<quint16>(commands.begin(), commands.end()),
             (QSet<quint16>{0x0F00, 0x0F01, 0x0F5B, 0x0F06}));
    QSignalSpy results(&handler, &KelMeasurementHandler_v2::measurementCommandResult);
    // The last number is the result code: 5 makes the start a failure, 0 a success. The 0x0F06
    // answer gives no result signal, which keeps the count at 2.
    handler.onZepPacket(0x0F00, 0, 5, {});
    handler.onZepPacket(0x0F01, 0, 0, {});
    handler.onZepPacket(0x0F06, 0, 0, {});
    // The stop's result comes by way of the unpacker thread.
    QTRY_COMPARE(results.count(), 2);
    QCOMPARE(results.at(0).at(0).value<MeasurementCommands>(), MeasurementCommands::Start);
    QCOMPARE(results.at(0).at(1).toBool(), false);
    QCOMPARE(results.at(1).at(0).value<MeasurementCommands>(), MeasurementCommands::Stop);
    QCOMPARE(results.at(1).at(1).toBool(), true);
}

void TestRawDataUnpacker::packetOrderSurvivesBothHops()
{
    // The handler in a protocol thread of its own, the unpacker in the handler's thread.
    QThread protocol;
    // Created without a parent, since moveToThread refuses objects that have one.
    auto* handler = new KelMeasurementHandler_v2;
    handler->moveToThread(&protocol);
    // The handler lives in the protocol thread, so it is deleted there as the thread finishes, not
    // from the test thread.
    connect(&protocol, &QThread::finished, handler, &QObject::deleteLater);
    protocol.start();

    QList<quint64> stamps;
    QList<int> channels;
    // With this as context the lambda runs in the test thread, so the lists need no lock.
    connect(handler, &KelMeasurementHandler_v2::channelData, this,
            [&](int channel, quint64, quint64 stamp, const QByteArray&) {
                channels.append(channel);
                stamps.append(stamp);
            });
    constexpr int packets = 40;
    // Posted from the same thread ahead of the packets, so the run has begun before the first one
    // is handled.
    QMetaObject::invokeMethod(handler, [handler] { handler->onZepPacket(0x0F00, 0, 0, {}); });
    for (int i = 0; i < packets; ++i) {
        QMetaObject::invokeMethod(handler, [handler, i] {
            handler->onZepPacket(0x0F5B, 0, 0, packet(3, 0, 0, 0, 1, quint64(100 + i), le32(1)));
        });
    }
    QTRY_COMPARE(stamps.size(), packets * 9);
    for (int i = 0; i < packets * 9; ++i) {
        // Source 3 has nine channels, so 40 packets give 360 signals. Index 10 belongs to packet
        // 1, stamp 101, and is its second channel.
        QCOMPARE(stamps.at(i), quint64(100 + i / 9));
        QCOMPARE(channels.at(i), RawDataUnpacker_v2::channelList(3).at(i % 9));
    }
    // The thread has to finish before the local QThread goes out of scope, as destroying a running
    // one aborts.
    protocol.quit();
    QVERIFY(protocol.wait(10000));
}

void TestRawDataUnpacker::stopFollowsTheDataBeforeIt()
{
    // A busy unpacker: the transfer answered just before the stop is still waiting to be
    // unpacked when the stop's answer comes. The device must see that block before the stop,
    // or the block lands after the run (or in the next one).
    KelMeasurementHandler_v2 handler;
    QStringList order;
    connect(&handler, &KelMeasurementHandler_v2::channelDataTermination, this,
            [&](int channel) { order << QStringLiteral("end %1").arg(channel); });
    connect(&handler, &KelMeasurementHandler_v2::measurementCommandResult, this,
            [&](MeasurementCommands command, bool success) {
                if (command == MeasurementCommands::Stop)
                    order << QStringLiteral("stop %1").arg(success);
            });
    QSemaphore busy;
    auto* inUnpackerThread = new QObject;
    // Calls posted to this object run in the unpacker thread, where acquire() blocks until the
    // release below and the packets queue up behind it.
    inUnpackerThread->moveToThread(handler.unpackerThread());
    QMetaObject::invokeMethod(
        inUnpackerThread,
        [&busy, inUnpackerThread] {
            busy.acquire();
            inUnpackerThread->deleteLater();
        },
        Qt::QueuedConnection);

    handler.onZepPacket(0x0F00, 0, 0, {});
    handler.onZepPacket(0x0F5B, 0, 0, packet(1, 0, 0, 0, 7, 8, le32(1)));
    // Without samples, this packet brings the terminations that the test records.
    handler.onZepPacket(0x0F5B, 0, 0, packet(1, 0, 0, 0, 7, 9, {}));
    handler.onZepPacket(0x0F01, 0, 0, {});
    // A stop result that bypassed the blocked thread would arrive now, ahead of the terminations,
    // and be caught.
    QCoreApplication::processEvents();
    busy.release();
    QTRY_VERIFY(order.contains(QStringLiteral("stop 1")));
    QCOMPARE(order.last(), QStringLiteral("stop 1"));
    // Nine terminations and one stop; the start's result is filtered out above.
    QCOMPARE(order.size(), RawDataUnpacker_v2::channelList(1).size() + 1);
    QCOMPARE(order.first(),
             QStringLiteral("end %1").arg(RawDataUnpacker_v2::channelList(1).first()));
}

// Packets answered outside a run hold blocks that would land after it or in the next one:
// dropped. Those between a start's answer and the stop's answer are the run's.
void TestRawDataUnpacker::answersToTransfersOutsideARunAreDropped()
{
    KelMeasurementHandler_v2 handler;
    QList<quint64> stamps;
    connect(&handler, &KelMeasurementHandler_v2::channelData, this,
            [&](int, quint64, quint64 stamp, const QByteArray&) { stamps << stamp; });
    QSignalSpy results(&handler, &KelMeasurementHandler_v2::measurementCommandResult);
    // Source 0 with layout 0 has a single channel, so each packet let through adds exactly one
    // stamp.
    auto answer = [&handler](quint64 stamp) {
        handler.onZepPacket(0x0F5B, 0, 0, packet(0, 0, 0, 0, 1, stamp, le16(7)));
    };
    answer(1);                             // before any start
    handler.onZepPacket(0x0F00, 0, 5, {}); // a refused start
    answer(2);
    handler.onZepPacket(0x0F00, 0, 0, {});
    answer(11);
    answer(12);
    handler.onZepPacket(0x0F01, 0, 0, {});
    answer(13); // asked for after the stop
    handler.onZepPacket(0x0F00, 0, 0, {});
    answer(21);
    QTRY_COMPARE(stamps.size(), 3);
    // Stamps 1, 2 and 13 would each come ahead of a later valid one, so a leak shows in this list
    // without further waiting.
    QCOMPARE(stamps, (QList<quint64>{11, 12, 21}));
    // Three starts, the refused one included, and one stop.
    QCOMPARE(results.count(), 4);
}

void TestRawDataUnpacker::handlerJoinsUnpackerThread()
{
    QPointer<QThread> unpackerThread;
    {
        KelMeasurementHandler_v2 handler;
        unpackerThread = handler.unpackerThread();
        QVERIFY(unpackerThread->isRunning());
        // Gives the unpacker thread work just before the handler is destroyed, which has to end
        // the thread first.
        emit handler.unpackData(packet(1, 0, 0, 0, 1, 2, le32(1)));
    }
    // Destroying a running thread would have aborted; the thread object went with the handler.
    QVERIFY(unpackerThread.isNull());
}

QTEST_GUILESS_MAIN(TestRawDataUnpacker)
#include "tst_rawdataunpacker.moc"

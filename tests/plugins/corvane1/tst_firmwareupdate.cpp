/*
 * Runs firmware updates against a simulated device and checks the numbered states, the log, the
 * keep-alive timer and the frames that reach the device. Most tests give a JSON scenario to a
 * DevicePeer, connect a Link, attach a StateRecorder and only then call update(), so that no early
 * state is missed. The states seen are 0 to 2 for the transfer, 3 for its failure, 5 and 6 for the
 * write and 7 for its failure. Signals arrive queued from the protocol thread, so the tests wait
 * for a state before they compare lists. One test feeds the job directly without a link, and the
 * last goes through the device object.
 */
#include "../../core/coretestsupport.h"
#include "connecteddevice.h"
#include "devicepeer.h"
#include "linkfixture.h"

#include "common/zep/kelfiletransfer_v2.h"
#include "core/corecontext.h"
#include "protocol/kelupdatefirmware.h"

#include <QJsonArray>
#include <QtEndian>
#include <QtTest>

namespace {

struct State
{
    int state;
    double progress;
    QString text;
};

class StateRecorder : public QObject
{
public:
    // The source may be the handler, the job or the device object, as long as its signal has these
    // three arguments. With the recorder as context object, the lambda runs in the recorder's
    // thread, so states needs no lock. A source in the same thread is recorded before its emit
    // returns.
    template <typename Source, typename Signal> StateRecorder(Source* source, Signal signal)
    {
        connect(source, signal, this, [this](int state, double progress, const QString& text) {
            states.append({state, progress, text});
        });
    }
    QList<int> numbers() const
    {
        QList<int> result;
        for (const State& s : states)
            result.append(s.state);
        return result;
    }
    bool has(int state) const { return numbers().contains(state); }
    QList<State> states;
};

// Repeatable content without a stored file: bytes 0, 1 and 2 are 11, 48 and 85, and byte 7 wraps
// from 270 to 14. As 37 is odd, all 256 byte values occur before the pattern repeats.
QByteArray image(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 37 + 11) & 0xFF);
    return bytes;
}

// CRC-32 with the reflected polynomial, start value all ones and no final inversion.
quint32 jamCrc(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : data) {
        // The cast matters where char is signed: a byte 0xFF would otherwise widen to -1 and flip
        // all 32 bits instead of the low eight.
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

// Payload of the last record with this command, or an empty array if the peer recorded none. The
// command is compared with the "hex" field alone, so it must be given without payload.
QByteArray lastPayload(const DevicePeer& peer, const QString& command)
{
    QByteArray result;
    for (const QJsonObject& line : peer.records()) {
        if (line.value("hex").toString() == command)
            result = QByteArray::fromHex(line.value("payload").toString().toLatin1());
    }
    return result;
}

// The closure owns a copy of the bitstream, so it stays valid even if it runs after this function
// has returned.
void update(Link& link, const QByteArray& bitstream)
{
    link.run([h = link.handler, bitstream] { emit h->updateFirmware(bitstream); });
}

bool reconnect(Link& link, const DevicePeer& peer)
{
    // Counted before opening, so the earlier connection's entry in the same recorder cannot pass
    // for the new one.
    const int opened = link.recorder.changes.count(true);
    link.open(peer.address());
    return QTest::qWaitFor([&] { return link.recorder.changes.count(true) > opened; }, 10000);
}

} // namespace

// The firmware update job in the protocol thread against the device peer, and the device
// object's part in it: relaying the states and keeping the link while the device writes.
class TestFirmwareUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        m_log = installRecordingEngine();
    }
    // Runs before each data row too, so the warning counts in the tests cover a single row.
    void init() { m_log->clear(); }
    void cleanup()
    {
        // The limit is static and would outlive silentWrite(). Resetting it here also works when
        // that test fails halfway.
        KelUpdateFirmware::setSilenceLimitForNewJobs(KelUpdateFirmware::DefaultSilenceLimit);
    }

    void completeUpdate();
    void writeAnswers_data();
    void writeAnswers();
    void secondRequestDuringTheTransfer();
    void lostLink_data();
    void lostLink();
    void silentWrite();
    void emptyImageIsRefused();
    void refusedBlockAndChecksum_data();
    void refusedBlockAndChecksum();
    void closeIsRefusedWhileTheDeviceWrites();

private:
    QStringList warnings() const { return m_log->texts(QxtLogger::WarningLevel); }
    RecordingEngine* m_log = nullptr;
};

// The whole successful path, stopped once between transfer and write so that the state in between
// can be examined.
void TestFirmwareUpdate::completeUpdate()
{
    // The progress entry 250 comes back below as 0.25. Holding 0f03 keeps the job waiting for its
    // write answer until the release.
    DevicePeer peer(QJsonObject{{"firmware", QJsonObject{{"progress", QJsonArray{250}}}},
                                {"hold", QJsonArray{"0f03"}}});
    QVERIFY(peer.start());
    Link link;
    StateRecorder recorder(link.handler, &KelProtocolHandler::firmwareUpdateState);
    QVERIFY(link.connectTo(peer));
    QVERIFY(link.aliveTimerActive());
    const QByteArray bitstream = image(1000);
    update(link, bitstream);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(2), 10000);
    // Transferred, the write command held at the peer: no keep-alive meanwhile.
    QCOMPARE(recorder.numbers(), (QList<int>{0, 1, 2}));
    QCOMPARE(recorder.states.at(0).progress, 0.0);
    QCOMPARE(recorder.states.at(0).text, QStringLiteral("Transfer started"));
    QCOMPARE(recorder.states.at(1).text, QStringLiteral("Transfering ..."));
    QCOMPARE(recorder.states.at(2).text, QStringLiteral("Transfer successful"));
    // State 2 can be seen before the peer has recorded the write command, hence a second wait
    // before the payloads are read.
    QTRY_VERIFY_WITH_TIMEOUT(peer.frames().filter("0f03").size() == 1, 10000);
    QVERIFY(!link.aliveTimerActive());

    // The write command carries the transfer's id; the checksum the transfer announced is the
    // peer's own over the bytes it received.
    const QByteArray start = lastPayload(peer, "0f60");
    // The id is the first four bytes of the start payload, and it makes up the whole payload of
    // the write command.
    QCOMPARE(lastPayload(peer, "0f03"), start.left(4));
    // The checksum sits at bytes 12 to 15, least significant byte first.
    QCOMPARE(qFromLittleEndian<quint32>(start.constData() + 12), jamCrc(bitstream));

    QVERIFY(peer.control("release 0f03"));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(6), 10000);
    // The list goes from 2 straight to 5: state 4 has a text but is not reported here.
    QCOMPARE(recorder.numbers(), (QList<int>{0, 1, 2, 5, 6}));
    QCOMPARE(recorder.states.at(3).progress, 0.25);
    QCOMPARE(recorder.states.at(3).text, QStringLiteral("Writing ..."));
    QCOMPARE(recorder.states.at(4).progress, 1.0);
    QCOMPARE(recorder.states.at(4).text, QStringLiteral("Writing successful"));
    QVERIFY(link.aliveTimerActive());
    QVERIFY(peer.refusals().isEmpty());
    QVERIFY(m_log->texts(QxtLogger::DebugLevel).contains("[KEL.IO.FwUpdate] update successful"));
}

// The rows pin the boundary between progress and completion: with acknowledge code 0, 12 bytes
// mean more to come and 11 mean finished. A nonzero code fails the update whatever the length.
void TestFirmwareUpdate::writeAnswers_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("ack");
    QTest::addColumn<int>("state");
    QTest::newRow("12 bytes: progress") << 12 << 0 << 5;
    QTest::newRow("11 bytes: done") << 11 << 0 << 6;
    QTest::newRow("12 bytes refused") << 12 << 3 << 7;
    QTest::newRow("empty refused") << 0 << 1 << 7;
}

// Calls the packet slot directly, without peer or thread, so the recorder is filled as soon as the
// call returns and no waiting is needed.
void TestFirmwareUpdate::writeAnswers()
{
    QFETCH(int, size);
    QFETCH(int, ack);
    QFETCH(int, state);
    KelFileTransfer_v2 transfer;
    KelUpdateFirmware job(&transfer);
    QCOMPARE(job.commands(), QList<quint16>{0x0F03});
    StateRecorder recorder(&job, &KelUpdateFirmware::processState);
    job.onZepPacket(0x0F03, 0, quint16(ack), QByteArray(size, '\0'));
    QCOMPARE(recorder.numbers(), QList<int>{state});
    if (state == 7) {
        QCOMPARE(recorder.states.first().text, QStringLiteral("Writing failed"));
        QCOMPARE(warnings().filter(QStringLiteral("update failed, ack code:  %1").arg(ack)).size(),
                 1);
    }
    QCOMPARE(job.stateText(4), QStringLiteral("Writing started"));
    // A number without a text of its own falls back to "state" and the number.
    QCOMPARE(job.stateText(12), QStringLiteral("state 12"));
    // 0x0F04 is not among the job's commands. The warning prints it in decimal, 3844.
    job.onZepPacket(0x0F04, 0, 0, QByteArray());
    QCOMPARE(warnings().filter("no handler for command 3844").size(), 1);
}

// A request made while an update runs must be dropped with a warning and leave the running one
// undisturbed.
void TestFirmwareUpdate::secondRequestDuringTheTransfer()
{
    DevicePeer peer(QJsonObject{{"hold", QJsonArray{"0f61"}}});
    QVERIFY(peer.start());
    Link link;
    StateRecorder recorder(link.handler, &KelProtocolHandler::firmwareUpdateState);
    QVERIFY(link.connectTo(peer));
    update(link, image(70000));
    // Once the first block is held at the peer, the transfer is certainly under way when the
    // second request comes.
    QTRY_VERIFY_WITH_TIMEOUT(peer.frames().filter("0f61").size() == 1, 10000);
    update(link, image(10));
    QTRY_VERIFY_WITH_TIMEOUT(warnings().filter("update is running, not restarting").size() == 1,
                             10000);
    // The states come queued from the protocol thread, the warning straight from it.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.numbers(), QList<int>{0}, 10000);
    QVERIFY(!link.aliveTimerActive());
    QVERIFY(peer.control("release 0f61"));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(6), 10000);
    // State 1 appears twice for 70000 bytes, while the 1000-byte images give it once. A restart
    // would have added another 0.
    QCOMPARE(recorder.numbers(), (QList<int>{0, 1, 1, 2, 6}));
    // One start command in the whole run shows that the second image was never announced to the
    // device.
    QCOMPARE(peer.frames().filter("0f60").size(), 1);
}

// The same loss of connection ends in state 3 or 7, depending on whether the image was still being
// transferred or already being written.
void TestFirmwareUpdate::lostLink_data()
{
    QTest::addColumn<QJsonObject>("scenario");
    QTest::addColumn<int>("failure");
    QTest::newRow("during the transfer")
        << QJsonObject{{"file_transfer", QJsonObject{{"drop_at_block", 1}}}} << 3;
    QTest::newRow("during the write")
        << QJsonObject{{"firmware", QJsonObject{{"progress", QJsonArray{100}}, {"drop_first", 1}}}}
        << 7;
}

void TestFirmwareUpdate::lostLink()
{
    QFETCH(QJsonObject, scenario);
    QFETCH(int, failure);
    DevicePeer peer(scenario);
    QVERIFY(peer.start());
    Link link;
    StateRecorder recorder(link.handler, &KelProtocolHandler::firmwareUpdateState);
    QVERIFY(link.connectTo(peer));
    update(link, image(1000));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(failure), 10000);
    QCOMPARE(recorder.numbers().last(), failure);
    QVERIFY(!recorder.has(6));
    // Not running any more: a second try on a new link goes through.
    recorder.states.clear();
    QVERIFY(reconnect(link, peer));
    update(link, image(1000));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(6), 10000);
    QVERIFY(warnings().filter("update is running").isEmpty());
    QVERIFY(!recorder.has(4));
}

// The device takes the image but never answers the write command. The job has to end itself with
// state 7 instead of blocking later updates.
void TestFirmwareUpdate::silentWrite()
{
    // Set before the link is made, because the setter addresses new jobs only.
    KelUpdateFirmware::setSilenceLimitForNewJobs(500);
    DevicePeer peer(QJsonObject{{"firmware", QJsonObject{{"silent", true}}}});
    QVERIFY(peer.start());
    Link link;
    StateRecorder recorder(link.handler, &KelProtocolHandler::firmwareUpdateState);
    QVERIFY(link.connectTo(peer));
    update(link, image(1000));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(7), 10000);
    QCOMPARE(recorder.numbers(), (QList<int>{0, 1, 2, 7}));
    QCOMPARE(warnings().filter("no answer from the device, update ended").size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(link.aliveTimerActive(), 5000);
    // A single true means the connection was never lost: giving up on the write does not close the
    // link.
    QCOMPARE(link.recorder.changes, QList<bool>{true});
}

void TestFirmwareUpdate::emptyImageIsRefused()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    Link link;
    StateRecorder recorder(link.handler, &KelProtocolHandler::firmwareUpdateState);
    QVERIFY(link.connectTo(peer));
    update(link, QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(3), 10000);
    // The failure is the very first state, so "Transfer started" is not reported for an empty
    // image.
    QCOMPARE(recorder.states.first().text, QStringLiteral("Transfer failed"));
    QCOMPARE(warnings().filter("unable to transfer firmware file").size(), 1);
    // A request that reaches the peer after the refusal shows that nothing went before it.
    link.run([h = link.handler] { h->onRequestParameter(1013); });
    QTRY_VERIFY_WITH_TIMEOUT(!peer.frames().isEmpty(), 10000);
    // Anchored at the start, because a frame's text can go on with its payload, where the same
    // digits might occur.
    QVERIFY(peer.frames().filter(QRegularExpression("^0f(60|61|80|03)")).isEmpty());
    QVERIFY(link.aliveTimerActive());
}

// Three ways for the device to turn the transfer down: at a block, at the final checksum and at
// the start. All must lead to state 3.
void TestFirmwareUpdate::refusedBlockAndChecksum_data()
{
    QTest::addColumn<QJsonObject>("transfer");
    QTest::newRow("refused block") << QJsonObject{{"ack_block", QJsonObject{{"1", 2}}}};
    QTest::newRow("checksum mismatch") << QJsonObject{{"checksum_mismatch", true}};
    QTest::newRow("refused start") << QJsonObject{{"ack_start", 1}};
}

void TestFirmwareUpdate::refusedBlockAndChecksum()
{
    QFETCH(QJsonObject, transfer);
    DevicePeer peer(QJsonObject{{"file_transfer", transfer}});
    QVERIFY(peer.start());
    Link link;
    StateRecorder recorder(link.handler, &KelProtocolHandler::firmwareUpdateState);
    QVERIFY(link.connectTo(peer));
    update(link, image(1000));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(3), 10000);
    QVERIFY(!recorder.has(2));
    // A transfer that failed must never be followed by the write command.
    QVERIFY(peer.frames().filter("0f03").isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(link.aliveTimerActive(), 5000);
}

// Closing during the write is refused at the device object, while the restart that follows a
// finished write may drop the link without turning success into failure.
void TestFirmwareUpdate::closeIsRefusedWhileTheDeviceWrites()
{
    DevicePeer peer(
        QJsonObject{{"firmware", QJsonObject{{"restart", true}}}, {"hold", QJsonArray{"0f03"}}});
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    DeviceEvents events(device.get());
    StateRecorder recorder(device.get(), &Corvane::firmwareUpdateState);
    QVERIFY(openAndSettle(*device));
    emit device->firmwareUpdate(image(1000));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(2), 10000);
    // The flag is already set while 0f03 is held, before the device has reported any write
    // progress.
    QVERIFY(device->isWritingFirmware());
    device->close();
    QCOMPARE(device->openState(), 2);
    QCOMPARE(warnings().filter("firmware is being written, not disconnecting").size(), 1);
    QCOMPARE(events.notifications.size(), 1);
    QCOMPARE(events.notifications.first().first, int(StatusWarning));
    // Lets pending events run and looks again, so that a close merely delayed would show too.
    QVERIFY(settleDevice(*device));
    QCOMPARE(device->openState(), 2);
    // Not there yet, so the same entry further down can only come from the restart.
    QVERIFY(!events.log.contains("closed(-1003)"));

    QVERIFY(peer.control("release 0f03"));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.has(6), 10000);
    QVERIFY(!device->isWritingFirmware());
    // The device restarts and drops the link: success stays success.
    QTRY_VERIFY_WITH_TIMEOUT(events.log.contains("closed(-1003)"), 10000);
    // Compared after the link has gone: a late state 7 would stand at the end of this list.
    QCOMPARE(recorder.numbers(), (QList<int>{0, 1, 2, 6}));
    device->close();
}

QTEST_MAIN(TestFirmwareUpdate)
#include "tst_firmwareupdate.moc"

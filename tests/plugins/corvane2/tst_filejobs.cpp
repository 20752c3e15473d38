/*
 * Exercises block-wise file transfer, the firmware update built on it, and the device log reader.
 * Most tests start a simulated device from a JSON scenario, connect a link to it, start a job
 * inside the link and then compare two records: the state and progress reports emitted on this
 * side and the frames the peer received. Reports arrive through the event loop, so these tests
 * wait for an expected count or state before comparing whole sequences. The rest build the job
 * objects directly and hand them packets, which makes the outcome visible as soon as the call
 * returns.
 */
#include "../../core/coretestsupport.h"
#include "devicepeer.h"
#include "linkfixture.h"

#include "common/zep/kelfiletransfer_v2.h"
#include "common/zep/logfilereader_v2.h"
#include "protocol/kelupdatefirmware_v2.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// One report from either job; the text stays empty for transfers.
struct Report
{
    // The two jobs number their states separately. In transfers 2 ends well and 3 is failure; in
    // firmware reports 2 only ends the transfer phase, and 6 is success, with 3, 7 and 8 as the
    // failures seen here.
    int state;
    double progress;
    QString text;
};

// The transfer and firmware reports of one link, gathered in the test's thread.
class JobRecorder : public QObject
{
public:
    // Passing this as context object makes Qt run the lambdas in the recorder's own thread, so the
    // lists need no lock, and drops the connections when the recorder dies. A report from another
    // thread is queued and shows up only once the test spins its event loop. The link's handler is
    // dereferenced here, so it has to exist before the link is connected.
    explicit JobRecorder(Link& link)
    {
        connect(link.handler->fileTransfer(), &KelFileTransfer_v2::transferState, this,
                [this](qint32 status, quint32, double progress) {
                    transfers.append({status, progress, QString()});
                });
        connect(link.handler, &KelProtocolHandler_v2::firmwareUpdateState, this,
                [this](qint32 state, double progress, const QString& text) {
                    firmware.append({state, progress, text});
                });
    }

    // Reduces the reports to a plain list, so one QCOMPARE covers values, order and count
    // together.
    static QList<int> states(const QList<Report>& reports)
    {
        QList<int> result;
        for (const Report& report : reports)
            result.append(report.state);
        return result;
    }

    static QList<double> progress(const QList<Report>& reports)
    {
        QList<double> result;
        for (const Report& report : reports)
            result.append(report.progress);
        return result;
    }

    QList<Report> transfers;
    QList<Report> firmware;
};

// A peer with its scenario, a link to it and the link's job reports.
struct PeerSession
{
    explicit PeerSession(const QJsonObject& scenario = {})
        : peer(scenario)
        , recorder(link)
    {}
    // The peer must be up before the link dials it; if it fails to start, no connection is tried.
    bool connect() { return peer.start() && link.connectTo(peer); }

    // Declaration order matters: the recorder's constructor uses the link, so the link has to be
    // built first. Destruction runs the other way, recorder, link, then peer.
    DevicePeer peer;
    Link link;
    JobRecorder recorder;
};

// Deterministic test bytes. The i / 251 term shifts the sequence, so it does not simply repeat
// every 256 bytes: offset 0 holds 0, while offset 65000 holds (455000 + 258) & 0xFF = 90. Equal
// sizes give equal bytes, and size 0 gives an empty array.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Keeps the order of arrival and leaves out commands not in wanted, so other traffic on the link
// cannot disturb a comparison. Numbers become lower-case hex without prefix or leading zero:
// 0x0F60 turns into "f60".
QStringList commandsOf(const QList<PeerFrame>& frames, const QList<int>& wanted)
{
    QStringList result;
    for (const PeerFrame& frame : frames) {
        if (wanted.contains(frame.command))
            result.append(QString::number(frame.command, 16));
    }
    return result;
}

// Returns the frames themselves, for tests that look into payloads.
QList<PeerFrame> framesOf(const QList<PeerFrame>& frames, int command)
{
    QList<PeerFrame> result;
    for (const PeerFrame& frame : frames) {
        if (frame.command == command)
            result.append(frame);
    }
    return result;
}

// In the order a firmware job sends them: start of transfer, data block, checksum request, write.
// A plain transfer ends at 0x0F80.
const QList<int> FileCommands{0x0F60, 0x0F61, 0x0F80, 0x0F03};

} // namespace

class TestFileJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_log = installRecordingEngine(); }
    // Qt Test calls this before each test function and each data row, so a log line found by a
    // test cannot stem from an earlier one.
    void init() { m_log->clear(); }

    void checksumIsJamCrc_data();
    void checksumIsJamCrc();
    void transferTravelsInBlocks_data();
    void transferTravelsInBlocks();
    void transferFailures_data();
    void transferFailures();
    void blockAnswerForUnknownIdChangesNothing();
    void transfersReleasedWhenLinkDrops();

    void firmwareUpdateRunsThroughBothPhases();
    void firmwareEndsOnLostLinkOrSilence_data();
    void firmwareEndsOnLostLinkOrSilence();
    void secondRequestLeavesRunningUpdateAlone();
    void emptyImageRefusedBeforeAnythingIsSent();
    void refusedWriteReportsWritingFailed();

    void logPiecesWrittenToFile();
    void logReaderCollectsUntilEmptyPiece();
    void logFolderInPlaceIsReported();

private:
    RecordingEngine* m_log = nullptr;
};

void TestFileJobs::checksumIsJamCrc_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint32>("crc");
    // JAMCRC is the common CRC-32 without its final inversion. The standard check value for this
    // string is 0xCBF43926, and its complement is 0x340BC6D9.
    QTest::newRow("check string") << QByteArray("123456789") << quint32(0x340BC6D9);
    // With no input the start value of the register comes back untouched.
    QTest::newRow("empty") << QByteArray() << quint32(0xFFFFFFFF);
    QTest::newRow("one zero byte") << QByteArray(1, '\0') << quint32(~0xD202EF8Du);
}

void TestFileJobs::checksumIsJamCrc()
{
    QFETCH(QByteArray, data);
    QFETCH(quint32, crc);
    QCOMPARE(KelFileTransfer_v2::crc32(data.constData(), data.size()), crc);
}

void TestFileJobs::transferTravelsInBlocks_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("blockPayloads");
    QTest::addColumn<QList<double>>("progress");
    // Each block carries 8 bytes ahead of its data, so 130000 bytes travel as 2 × (65000 + 8).
    // Progress is 0 at the start, 0 again before the first block is acknowledged, then 65000 /
    // 130000 = 0.5, and 1.0 at the end.
    QTest::newRow("two blocks") << 130000 << QList<int>{65008, 65008}
                                << QList<double>{0, 0, 0.5, 1.0};
    QTest::newRow("one short block") << 100 << QList<int>{108} << QList<double>{0, 0, 1.0};
    // No block is sent for an empty file: the checksum request follows the start directly, and
    // state 1 is never reported.
    QTest::newRow("empty file") << 0 << QList<int>{} << QList<double>{0, 1.0};
}

void TestFileJobs::transferTravelsInBlocks()
{
    QFETCH(int, size);
    QFETCH(QList<int>, blockPayloads);
    QFETCH(QList<double>, progress);

    PeerSession s;
    QVERIFY(s.connect());

    const QByteArray file = pattern(size);
    quint32 id = 0;
    // The call fills id by reference, and the frame checks below need it, so the lambda must have
    // finished before the test goes on.
    s.link.runAndWait([&] { QVERIFY(s.link.handler->fileTransfer()->startTransfer(file, id)); });
    QVERIFY(QTest::qWaitFor([&] { return s.recorder.transfers.size() == progress.size(); }, 10000));
    // The wait above ends at the expected count; this pause lets a surplus report or frame arrive,
    // so the exact comparisons can catch it.
    QTest::qWait(50);

    // One state 1 per block: two blocks give 0, 1, 1, 2.
    QList<int> states{0};
    for (int i = 0; i < blockPayloads.size(); ++i)
        states.append(1);
    states.append(2); // the peer's own checksum agrees with ours
    QCOMPARE(JobRecorder::states(s.recorder.transfers), states);
    QCOMPARE(JobRecorder::progress(s.recorder.transfers), progress);

    const QList<PeerFrame> frames = s.peer.frames();
    QStringList expected{QStringLiteral("f60")};
    for (int i = 0; i < blockPayloads.size(); ++i)
        expected.append(QStringLiteral("f61"));
    expected.append(QStringLiteral("f80"));
    QCOMPARE(commandsOf(frames, FileCommands), expected);

    // value(0) yields a default frame if none was received, so the size check fails cleanly
    // instead of reading past the list.
    const PeerFrame start = framesOf(frames, 0x0F60).value(0);
    QCOMPARE(start.payload.size(), 16);
    // Start payload, little endian: id at offset 0, file size at 8, checksum at 12. Bytes 4 to 7
    // are not checked.
    QCOMPARE(qFromLittleEndian<quint32>(start.payload.constData()), id);
    QCOMPARE(qFromLittleEndian<quint32>(start.payload.constData() + 8), quint32(size));
    QCOMPARE(qFromLittleEndian<quint32>(start.payload.constData() + 12),
             KelFileTransfer_v2::crc32(file.constData(), file.size()));
    const QList<PeerFrame> blocks = framesOf(frames, 0x0F61);
    // The command comparison above already fixed the number of blocks, so indexing blockPayloads
    // stays in range. Each block names its byte offset in the file at payload position 4.
    for (int i = 0; i < blocks.size(); ++i) {
        QCOMPARE(blocks[i].payload.size(), blockPayloads[i]);
        QCOMPARE(qFromLittleEndian<quint32>(blocks[i].payload.constData() + 4),
                 quint32(i * KelFileTransfer_v2::BlockSize));
    }
    // Starting at -1 means a 0 can only come from the lambda. A finished transfer must no longer
    // be held.
    int count = -1;
    s.link.runAndWait([&] { count = s.link.handler->fileTransfer()->transferCount(); });
    QCOMPARE(count, 0);
}

void TestFileJobs::transferFailures_data()
{
    QTest::addColumn<QJsonObject>("options");
    QTest::addColumn<QStringList>("commands");
    // Each row stops the exchange at a different step, and the command list shows that nothing
    // further is sent after the refusal.
    QTest::newRow("start refused") << QJsonObject{{"ack_start", 3}} << QStringList{"f60"};
    // The key counts blocks from 1: the first is accepted, the second refused, so two f61 frames
    // go out and the third block does not.
    QTest::newRow("second block refused")
        << QJsonObject{{"ack_block", QJsonObject{{"2", 4}}}} << QStringList{"f60", "f61", "f61"};
    // 140000 bytes make three blocks of 65000, 65000 and 10000. All are accepted, and the failure
    // appears only after the checksum request.
    QTest::newRow("checksum differs") << QJsonObject{{"checksum_mismatch", true}}
                                      << QStringList{"f60", "f61", "f61", "f61", "f80"};
}

void TestFileJobs::transferFailures()
{
    QFETCH(QJsonObject, options);
    QFETCH(QStringList, commands);

    PeerSession s(QJsonObject{{"file_transfer", options}});
    QVERIFY(s.connect());

    const QByteArray file = pattern(140000);
    // The file is captured by value, so the lambda owns its bytes however late it runs.
    s.link.run([&s, file] {
        quint32 id = 0;
        s.link.handler->fileTransfer()->startTransfer(file, id);
    });
    QVERIFY(QTest::qWaitFor([&] { return JobRecorder::states(s.recorder.transfers).contains(3); },
                            10000));
    // Leaves time for anything sent or reported after the failure. State 3 has to be the last
    // report and occur exactly once.
    QTest::qWait(100);
    QCOMPARE(JobRecorder::states(s.recorder.transfers).last(), 3);
    QCOMPARE(JobRecorder::states(s.recorder.transfers).count(3), 1);
    QCOMPARE(commandsOf(s.peer.frames(), FileCommands), commands);
    int count = -1;
    s.link.runAndWait([&] { count = s.link.handler->fileTransfer()->transferCount(); });
    QCOMPARE(count, 0);
}

void TestFileJobs::blockAnswerForUnknownIdChangesNothing()
{
    KelFileTransfer_v2 transfer;
    QSignalSpy states(&transfer, &KelFileTransfer_v2::transferState);
    QSignalSpy sent(&transfer, &KelFileTransfer_v2::sendZepCommand);
    quint32 id = 0;
    QVERIFY(transfer.startTransfer(pattern(1000), id));
    QByteArray answer(8, '\0');
    // The answer has the full 8 bytes but names an id that was never handed out, so it gets past
    // the length check and fails on the lookup.
    qToLittleEndian(id + 1, answer.data());
    transfer.onZepPacket(0x0F61, 0, 0, answer);
    QVERIFY(m_log->texts(QxtLogger::DebugLevel).join('\n').contains("invalid transfer id "));
    // One report and one command are what startTransfer itself produced. Unchanged counts show
    // that the stray answer neither advanced the transfer nor ended it.
    QCOMPARE(states.size(), 1);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(transfer.transferCount(), 1);

    // A short answer is dropped and the transfer waits on.
    transfer.onZepPacket(0x0F60, 0, 0, QByteArray(3, '\0'));
    QVERIFY(m_log->texts(QxtLogger::DebugLevel).join('\n').contains(" invalid data length "));
    QCOMPARE(sent.size(), 1);
}

void TestFileJobs::transfersReleasedWhenLinkDrops()
{
    KelFileTransfer_v2 transfer;
    QSignalSpy states(&transfer, &KelFileTransfer_v2::transferState);
    quint32 id = 0;
    QVERIFY(transfer.startTransfer(pattern(1000), id));
    transfer.onConnectionChanged(false);
    QCOMPARE(transfer.transferCount(), 0);
    // The transfer is dropped without a failure report: the single entry is the one from the
    // start.
    QCOMPARE(states.size(), 1);
}

void TestFileJobs::firmwareUpdateRunsThroughBothPhases()
{
    // The peer answers the write with 100000 bytes done, which is 0.5 of the 200000-byte image.
    PeerSession s(QJsonObject{{"firmware", QJsonObject{{"progress", QJsonArray{100000}}}}});
    QVERIFY(s.connect());

    const QByteArray image = pattern(200000);
    s.link.run([&s, image] { s.link.handler->firmwareUpdate()->onUpdateFirmware(image, 5); });
    QVERIFY(QTest::qWaitFor([&] { return s.recorder.firmware.size() >= 8; }, 10000));
    QTest::qWait(50);

    QCOMPARE(JobRecorder::states(s.recorder.firmware), (QList<int>{0, 1, 1, 1, 1, 2, 5, 6}));
    // Four blocks, the last of 5000 bytes: 65000 / 200000 = 0.325, then 0.65 and 0.975, and 1.0
    // when the transfer completes. Progress then falls back to 0.5 because the writing phase
    // counts afresh.
    QCOMPARE(JobRecorder::progress(s.recorder.firmware),
             (QList<double>{0, 0, 0.325, 0.65, 0.975, 1.0, 0.5, 1.0}));
    QCOMPARE(s.recorder.firmware.first().text, QStringLiteral("Transfer started"));
    QCOMPARE(s.recorder.firmware[1].text, QStringLiteral("Transfering ..."));
    QCOMPARE(s.recorder.firmware[6].text, QStringLiteral("Writing ..."));
    QCOMPARE(s.recorder.firmware.last().text, QStringLiteral("Writing successful"));

    const QList<PeerFrame> frames = s.peer.frames();
    QCOMPARE(commandsOf(frames, FileCommands),
             (QStringList{"f60", "f61", "f61", "f61", "f61", "f80", "f03"}));
    // The write command holds the 4-byte transfer id and then the second argument of
    // onUpdateFirmware, here 5. The id must equal the one in the start frame, since it ties the
    // write to the file just transferred.
    const PeerFrame write = framesOf(frames, 0x0F03).value(0);
    QCOMPARE(write.payload.size(), 5);
    QCOMPARE(write.payload.at(4), char(5));
    QCOMPARE(qFromLittleEndian<quint32>(write.payload.constData()),
             qFromLittleEndian<quint32>(framesOf(frames, 0x0F60).value(0).payload.constData()));
    bool running = true;
    s.link.runAndWait([&] { running = s.link.handler->firmwareUpdate()->isRunning(); });
    QVERIFY(!running);
}

void TestFileJobs::firmwareEndsOnLostLinkOrSilence_data()
{
    QTest::addColumn<QJsonObject>("scenario");
    QTest::addColumn<int>("silenceLimit");
    QTest::addColumn<QList<int>>("states");
    QTest::newRow("drop during transfer")
        << QJsonObject{{"file_transfer", QJsonObject{{"drop_at_block", 2}}}}
        << int(KelUpdateFirmware_v2::DefaultSilenceLimit) << QList<int>{0, 1, 8};
    // A progress answer used to end the update's watch, so this drop went unreported.
    QTest::newRow("drop during writing")
        << QJsonObject{{"firmware", QJsonObject{{"progress", QJsonArray{100000}}, {"drop", true}}}}
        << int(KelUpdateFirmware_v2::DefaultSilenceLimit) << QList<int>{0, 1, 1, 1, 1, 2, 5, 8};
    // The limit is the time a loaded machine's peer may take between two transfer answers, not
    // the device's minute, so the silence after the progress answer ends the update in seconds.
    QTest::newRow("silence during writing")
        << QJsonObject{{"firmware",
                        QJsonObject{{"progress", QJsonArray{100000}}, {"silent", true}}}}
        << 3000 << QList<int>{0, 1, 1, 1, 1, 2, 5, 8};
}

void TestFileJobs::firmwareEndsOnLostLinkOrSilence()
{
    QFETCH(QJsonObject, scenario);
    QFETCH(int, silenceLimit);
    QFETCH(QList<int>, states);

    PeerSession s(scenario);
    QVERIFY(s.connect());
    // Set before the update is requested, so the limit already applies to its first wait.
    s.link.runAndWait([&] { s.link.handler->firmwareUpdate()->setSilenceLimit(silenceLimit); });

    const QByteArray image = pattern(200000);
    s.link.run([&s, image] { s.link.handler->firmwareUpdate()->onUpdateFirmware(image, 0); });
    // Longer than the 3000 ms limit plus the transfer, so the silence row has time to reach state
    // 8.
    QVERIFY(QTest::qWaitFor([&] { return JobRecorder::states(s.recorder.firmware).contains(8); },
                            30000));
    QCOMPARE(JobRecorder::states(s.recorder.firmware), states);
    QCOMPARE(s.recorder.firmware.last().text, QStringLiteral("Update failed."));
    bool running = true;
    s.link.runAndWait([&] { running = s.link.handler->firmwareUpdate()->isRunning(); });
    QVERIFY(!running);
}

void TestFileJobs::secondRequestLeavesRunningUpdateAlone()
{
    PeerSession s;
    QVERIFY(s.connect());

    const QByteArray image = pattern(200000);
    // Both requests run back to back in one lambda, so the second meets the first while it is
    // still under way.
    s.link.run([&s, image] {
        KelUpdateFirmware_v2* firmware = s.link.handler->firmwareUpdate();
        firmware->onUpdateFirmware(image, 0);
        firmware->onUpdateFirmware(pattern(1000), 0);
    });
    // Seven reports instead of eight: this scenario sends no progress answer, so state 5 does not
    // occur.
    QVERIFY(QTest::qWaitFor([&] { return s.recorder.firmware.size() >= 7; }, 10000));
    QTest::qWait(50);
    // No "Transfer failed" for the refused request: it would also have resumed the alive
    // supervision in the middle of the update.
    QCOMPARE(JobRecorder::states(s.recorder.firmware), (QList<int>{0, 1, 1, 1, 1, 2, 6}));
    QVERIFY(m_log->texts(QxtLogger::WarningLevel)
                .join('\n')
                .contains("update is running, not restarting"));
    QCOMPARE(framesOf(s.peer.frames(), 0x0F60).size(), 1);
}

void TestFileJobs::emptyImageRefusedBeforeAnythingIsSent()
{
    KelFileTransfer_v2 transfer;
    // The update works through the transfer it is given, so the transfer is declared first and
    // outlives it.
    KelUpdateFirmware_v2 firmware(&transfer);
    QSignalSpy states(&firmware, &KelUpdateFirmware_v2::processState);
    QSignalSpy sentByTransfer(&transfer, &KelFileTransfer_v2::sendZepCommand);
    QSignalSpy sentByFirmware(&firmware, &KelUpdateFirmware_v2::sendZepCommand);
    firmware.onUpdateFirmware(QByteArray(), 0);
    QCOMPARE(states.size(), 1);
    QCOMPARE(states.first().at(0).toInt(), 3);
    QCOMPARE(states.first().at(1).toDouble(), 0.0);
    QCOMPARE(states.first().at(2).toString(), QStringLiteral("Transfer failed"));
    QVERIFY(sentByTransfer.isEmpty());
    QVERIFY(sentByFirmware.isEmpty());
    QVERIFY(!firmware.isRunning());
    QVERIFY(m_log->texts(QxtLogger::WarningLevel)
                .join('\n')
                .contains("unable to transfer firmware file"));
}

void TestFileJobs::refusedWriteReportsWritingFailed()
{
    // The transfer itself succeeds, with 1000 bytes in one block giving 0, 1, 2; the non-zero
    // answer to the write command then leads to 7 without a state 5.
    PeerSession s(QJsonObject{{"firmware", QJsonObject{{"ack", 9}}}});
    QVERIFY(s.connect());
    const QByteArray image = pattern(1000);
    s.link.run([&s, image] { s.link.handler->firmwareUpdate()->onUpdateFirmware(image, 0); });
    QVERIFY(QTest::qWaitFor([&] { return JobRecorder::states(s.recorder.firmware).contains(7); },
                            10000));
    QCOMPARE(JobRecorder::states(s.recorder.firmware), (QList<int>{0, 1, 2, 7}));
    QCOMPARE(s.recorder.firmware.last().text, QStringLiteral("Writing failed"));
    QVERIFY(m_log->texts(QxtLogger::WarningLevel).join('\n').contains("update failed, ack code: "));
}

void TestFileJobs::logPiecesWrittenToFile()
{
    // The pieces are hex: 616263 is "abc" and 646566 is "def". The empty piece marks the end of
    // the log.
    DevicePeer peer(QJsonObject{{"log_answers", QJsonArray{QJsonArray{"616263", "646566", ""}}}});
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("device.log"));
    link.run([&link, path] { link.handler->onReadLogFile(path); });
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(path); }, 10000));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("abcdef"));
    // This matches a complete log entry, not part of one, so the count must be exactly 6.
    QVERIFY(m_log->texts(QxtLogger::DebugLevel).contains("[KEL.LFR]: read log byte count 6"));
}

void TestFileJobs::logReaderCollectsUntilEmptyPiece()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("device.log"));
    // The marker text tells a file that does not exist from one that is empty, which the checks
    // below depend on.
    auto contents = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    LogFileReader_v2 reader;
    reader.setFileName(path);
    reader.onZepPacket(0x0F04, 0, 0, "abc");
    reader.onZepPacket(0x0F04, 0, 0, "def");
    // Pieces are held in memory; nothing reaches the disk before the end marker.
    QCOMPARE(contents(), QByteArray("<missing>"));
    reader.onZepPacket(0x0F04, 0, 0, QByteArray());
    QCOMPARE(contents(), QByteArray("abcdef"));

    // A second end marker writes the same bytes again.
    QVERIFY(QFile::remove(path));
    reader.onZepPacket(0x0F04, 0, 0, QByteArray());
    QCOMPARE(contents(), QByteArray("abcdef"));

    // A new request drops an unfinished collection; an empty log gives an empty file.
    reader.onZepPacket(0x0F04, 0, 0, "stale");
    reader.setFileName(path);
    reader.onZepPacket(0x0F04, 0, 0, QByteArray());
    QCOMPARE(contents(), QByteArray());

    // Answers of other commands are not part of the log.
    reader.onZepPacket(0x0F05, 0, 0, "other");
    reader.onZepPacket(0x0F04, 0, 0, QByteArray());
    QCOMPARE(contents(), QByteArray());
}

// A folder where the log should go: the failed write is reported and the folder stays as it was.
void TestFileJobs::logFolderInPlaceIsReported()
{
    DevicePeer peer(QJsonObject{{"log_answers", QJsonArray{QJsonArray{"616263", ""}}}});
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("device.log"));
    // A directory already occupying the target path makes the write fail.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("device.log")));
    link.run([&link, path] { link.handler->onReadLogFile(path); });
    // No file will appear here, so the reader's warning is the signal to wait for.
    QVERIFY(QTest::qWaitFor(
        [&] { return !m_log->texts(QxtLogger::WarningLevel).filter("[KEL.LFR]:").isEmpty(); },
        10000));
    QVERIFY(m_log->texts(QxtLogger::WarningLevel).filter("[KEL.LFR]:").first().contains(path));
    QVERIFY(QFileInfo(path).isDir());
    // The directory must be the only entry, so a leftover partial file beside it would fail the
    // test.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"device.log"});
}

// Creates a QCoreApplication without a GUI, which supplies the event loop the waits rely on. The
// moc include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestFileJobs)
#include "tst_filejobs.moc"

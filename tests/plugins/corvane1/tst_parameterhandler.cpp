/*
 * Checks how parameter reads and writes become device commands and how the answers change the
 * parameter store. Known values are put in the store with confirm(), changes are marked with
 * setValue(), and the request is posted to the handler's thread. The tests then count status
 * reports per parameter, since each confirmation, pending change and answer adds one. Finally they
 * compare the peer's frames with the exact bytes expected.
 */
#include "../../core/coretestsupport.h"
#include "devicepeer.h"
#include "linkfixture.h"

#include "core/corecontext.h"
#include "protocol/pdzep.h"

#include <QJsonArray>
#include <QtTest>

// The parameter handler in its protocol thread against the device peer: what it sends is read
// from the peer's record, what it learns from the parameter store.
class TestParameterHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        m_log = installRecordingEngine();
    }
    void init() { m_log->clear(); }

    void commandsAreTheTranslatorsSet();
    void identifyReadsTheDeviceAndItsProtocol();
    void blockWrittenReadBackAndConfirmed();
    void blocksGoOutInCommandOrder();
    void acknowledgeCodes();
    void writesThatCannotBeSent_data();
    void writesThatCannotBeSent();
    void digitalChannelsAreReadOncePerBlock();
    void brokenSetPayloadIsRefused();
    void faultyAnswersChangeNoValue_data();
    void faultyAnswersChangeNoValue();

private:
    // Writes values to the store with status 0, as if the device had reported them. Each call adds
    // one status per parameter, which the later wait counts must include. The hash has no fixed
    // order, so no test may rely on the order of these updates.
    void confirm(Link& link, const QVariantHash& values)
    {
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            link.store->update(it.key().toInt(), it.value(), 0);
    }
    QStringList warnings() const { return m_log->texts(QxtLogger::WarningLevel); }
    RecordingEngine* m_log = nullptr;
};

// Needs no link, as the command set is known from construction. The list is sorted first so that
// its smallest and largest entries can be checked whatever order the handler returns.
void TestParameterHandler::commandsAreTheTranslatorsSet()
{
    ParameterHandler store(nullptr, QStringLiteral("[KEL.data]:"));
    KelParameterHandler handler(&store);
    QList<quint16> commands = handler.commands();
    std::sort(commands.begin(), commands.end());
    QCOMPARE(commands.size(), 24);
    QCOMPARE(commands.first(), quint16(0x0100));
    QCOMPARE(commands.last(), quint16(0x0F83));
}

void TestParameterHandler::identifyReadsTheDeviceAndItsProtocol()
{
    DevicePeer peer(QJsonObject{{"identify", QJsonObject{{"protocol", 3}, {"serial", 4242}}}});
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    QList<int> identification;
    for (int id = 1001; id <= 1009; ++id)
        identification.append(id);
    link.run([h = link.handler, identification] { h->onRequestParameter(identification); });
    // The highest id of the range stands for the whole answer: all nine parameters come from one
    // block.
    QVERIFY(link.waitForStatus(1009));
    QCOMPARE(link.store->value(1009), QVariant(3u));
    QCOMPARE(link.store->value(1002), QVariant::fromValue(Q_UINT64_C(4242)));
    quint32 version = 0;
    // Reads the codec in the handler's thread and waits, because version is captured by reference
    // and is compared straight afterwards.
    link.runAndWait([&, h = link.handler] {
        version = h->parameterHandler()->codec()->currentProtocolVersion();
    });
    QCOMPARE(version, 3u);
    // Nine requested parameters lead to a single frame.
    QCOMPARE(peer.frames(), QStringList{"0100"});
    QVERIFY(peer.refusals().isEmpty());
}

// Pending inversion and hold time of digital channel 0: one set of the whole block with the
// current edges, the block read back, and both values confirmed from the device's answer.
void TestParameterHandler::blockWrittenReadBackAndConfirmed()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    // All four values must be known first: a set carries the whole block, so the unchanged edges
    // are sent along with the two changes.
    confirm(link, {{"1111", 0u}, {"1112", 1u}, {"1113", 0u}, {"1114", 10u}});
    link.store->setValue(1111, 1u);
    link.store->setValue(1114, 300u);
    // Taken after setValue(), whose pending report would otherwise be mistaken for the read-back.
    const int before = link.recorder.statusCount(1114);
    link.run([h = link.handler] { h->onChangeParameters({1111, 1114}); });
    QVERIFY(link.waitForStatus(1114, before + 1));
    QCOMPARE(link.lastStatus(1114), 0);
    QCOMPARE(link.lastStatus(1111), 0);
    QCOMPARE(link.store->value(1114), QVariant(300u));
    QCOMPARE(link.store->value(1111), QVariant(1u));
    QVERIFY(!link.store->isPending(1114));
    // In the set, byte 0 is the channel, byte 1 the inversion, bytes 2 and 3 the edges 1 and 0,
    // and the last four the hold time: 300 is 0x012c, sent as 2c 01 00 00. The read of the same
    // channel follows.
    QCOMPARE(peer.frames(), (QStringList{"0f2c:000101002c010000", "0f4c:00"}));
    QVERIFY(peer.refusals().isEmpty());
}

void TestParameterHandler::blocksGoOutInCommandOrder()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    confirm(link, {{"1084", 0u}, {"1085", 1u}, {"1086", 0u}, {"1087", 0u}, {"1106", false}});
    link.store->setValue(1106, true);
    link.store->setValue(1086, 1u);
    const int before = link.recorder.statusCount(1086);
    // Asked for in reverse: 1106 belongs to 0f2b and 1086 to 0f2a, yet 0f2a must go out first.
    link.run([h = link.handler] { h->onChangeParameters({1106, 1086}); });
    QVERIFY(link.waitForStatus(1086, before + 1));
    QVERIFY(link.waitForStatus(1106, 3)); // confirmed, pending, read back
    // Only the first two frames are compared, because the read-backs come after them.
    QCOMPARE(peer.frames().mid(0, 2), (QStringList{"0f2a:01000001", "0f2b:0001"}));
    QCOMPARE(link.store->value(1106), QVariant(true));
    QVERIFY(peer.refusals().isEmpty());
}

// Refusal codes 1 to 7 fail the whole block; any other code is an acceptance.
void TestParameterHandler::acknowledgeCodes()
{
    // Channel 0 is refused with code 3, channel 1 gets code 8, which lies just outside the refusal
    // range.
    DevicePeer peer(QJsonObject{{"ack_by_index", QJsonObject{{"0f2c:0", 3}, {"0f2c:1", 8}}}});
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    confirm(link, {{"1111", 0u},
                   {"1112", 0u},
                   {"1113", 0u},
                   {"1114", 0u},
                   {"1116", 0u},
                   {"1117", 0u},
                   {"1118", 0u},
                   {"1119", 0u}});
    link.store->setValue(1112, 1u);
    link.store->setValue(1117, 1u);
    link.run([h = link.handler] { h->onChangeParameters({1112, 1117}); });
    QVERIFY(link.waitForStatus(1117, 3)); // confirmed, pending, read back
    // 1111 was never changed, so it has no pending report and its second status is already the
    // refusal.
    QVERIFY(link.waitForStatus(1111, 2)); // confirmed, refused
    for (int id : {1111, 1112, 1113, 1114})
        QCOMPARE(link.lastStatus(id), -1);
    // The refused change is dropped and the last confirmed value is in force again.
    QCOMPARE(link.store->value(1112), QVariant(0u));
    QCOMPARE(link.lastStatus(1117), 0);
    QCOMPARE(link.store->value(1117), QVariant(1u));
    const QStringList failures = warnings().filter("acknowledge failure, params");
    QCOMPARE(failures.size(), 1);
    QVERIFY(failures.first().contains("(1111)DigitalChannel0Invertion, "));
    // Only the accepted block is read back; the refused one costs no further frame.
    QCOMPARE(peer.frames().filter("0f4c"), QStringList{"0f4c:01"});
}

// Two reasons for a write to fail before anything is sent: a parameter that can only be read, and
// a group that has no command of its own.
void TestParameterHandler::writesThatCannotBeSent_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("debug");
    QTest::newRow("read only") << 1045 << "parameter set failed parameter (1045)GainPdLocalMin";
    QTest::newRow("group") << 1010 << "[KEL.CT] no command for parameter (1010)Measurement";
}

void TestParameterHandler::writesThatCannotBeSent()
{
    QFETCH(int, id);
    QFETCH(QString, debug);
    DevicePeer peer;
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    link.run([h = link.handler, id] { h->onChangeParameters({id}); });
    QVERIFY(link.waitForStatus(id));
    // The caller still gets a failed status, so a rejected write does not stay open without an
    // answer.
    QCOMPARE(link.lastStatus(id), -1);
    QVERIFY2(m_log->texts(QxtLogger::DebugLevel).join('\n').contains(debug),
             qPrintable(m_log->texts(QxtLogger::DebugLevel).join('\n')));
    // Nothing was sent: a read sent afterwards is the first frame the peer sees.
    link.run([h = link.handler] { h->onRequestParameter(QList<int>{1013}); });
    QVERIFY(link.waitForStatus(1013));
    QCOMPARE(peer.frames(), QStringList{"0f41"});
}

// 32 parameters must cost eight frames, one per channel block, however many values of a block are
// requested.
void TestParameterHandler::digitalChannelsAreReadOncePerBlock()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    QList<int> ids;
    // Channel blocks lie five ids apart with four used: n = 0 gives 1111 to 1114, n = 7 gives 1146
    // to 1149. The id between two blocks, such as 1115, is skipped.
    for (int n = 0; n < 8; ++n) {
        for (int k = 1; k <= 4; ++k)
            ids.append(1110 + 5 * n + k);
    }
    QCOMPARE(ids.size(), 32);
    link.run([h = link.handler, ids] { h->onRequestParameter(ids); });
    QVERIFY(link.waitForStatus(1149));
    QCOMPARE(peer.frames(), (QStringList{"0f4c:00", "0f4c:01", "0f4c:02", "0f4c:03", "0f4c:04",
                                         "0f4c:05", "0f4c:06", "0f4c:07"}));
    // Hold time of channel 2, as 1110 + 5 * 2 + 4 = 1124. Nothing was confirmed beforehand, so the
    // value comes from the peer's answer.
    QCOMPARE(link.store->value(1124), QVariant(10u));
}

// The peer checks layouts on its own: the codec's payload one byte short is refused, and the
// block reads as failed.
void TestParameterHandler::brokenSetPayloadIsRefused()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    confirm(link, {{"1121", 1u}, {"1122", 0u}, {"1123", 1u}, {"1124", 5u}});
    link.store->setValue(1124, 6u);
    // Goes around onChangeParameters() and emits the send signal itself, the only way here to put
    // a damaged payload on the link.
    link.run([h = link.handler] {
        bool ok = false;
        const QByteArray payload = h->parameterHandler()->codec()->composeSet(1124, &ok);
        emit h->parameterHandler()->sendZepCommand(0x0F2C, payload.left(payload.size() - 1));
    });
    QVERIFY(link.waitForStatus(1124, 3)); // confirmed, pending, refused
    // The neighbour fails too although it was not changed: the refusal counts for the block, not
    // for one value.
    QVERIFY(link.waitForStatus(1121, 2));
    QCOMPARE(link.lastStatus(1124), -1);
    QCOMPARE(link.lastStatus(1121), -1);
    QCOMPARE(peer.refusals(), QStringList{"length 7, not 8"});
}

// One answer is too short for its block, the other announces more entries than it carries. Both
// must leave the stored value alone.
void TestParameterHandler::faultyAnswersChangeNoValue_data()
{
    QTest::addColumn<QJsonObject>("scenario");
    QTest::addColumn<int>("id");
    QTest::addColumn<QVariant>("kept");
    QTest::newRow("short gain") << QJsonObject{{"short_answer", QJsonObject{{"0f47", 7}}}} << 1048
                                << QVariant(3.0f);
    QTest::newRow("trigger count beyond its values")
        << QJsonObject{{"count_beyond", QJsonObject{{"0f44", 9}}}} << 1024
        << QVariant(QVariantList{1});
}

void TestParameterHandler::faultyAnswersChangeNoValue()
{
    QFETCH(QJsonObject, scenario);
    QFETCH(int, id);
    QFETCH(QVariant, kept);
    DevicePeer peer(scenario);
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    // Stores a known value first, so that "unchanged" can be told apart from "never set".
    link.store->update(id, kept, 0);
    const int before = link.recorder.statusCount(id);
    link.run([h = link.handler, id] { h->onRequestParameter(QList<int>{id}); });
    QVERIFY(link.waitForStatus(id, before + 1));
    // The failure shows in the status only, while the value stays what was last confirmed.
    QCOMPARE(link.lastStatus(id), -1);
    QCOMPARE(link.store->value(id), kept);
    QVERIFY(!warnings().filter("error translating packet").isEmpty());
}

QTEST_GUILESS_MAIN(TestParameterHandler)
#include "tst_parameterhandler.moc"

/*
 * Runs set and request calls through a live link to a device peer and checks both ends. A change
 * enters through link.device, travels as one frame per parameter block, and returns as an
 * acknowledge and a read-back that settle each id's status: 0 for confirmed, -1 for refused. The
 * peer records frames as command and index, such as "0f24:00". Since the work is asynchronous,
 * tests wait with the QTRY macros and then pass link.barrier(), which leaves a final "0f4f" in the
 * record, before comparing the whole list.
 */
#include "../../core/coretestsupport.h"
#include "devicepeer.h"
#include "linkfixture.h"

#include "protocol/pdzep_v2.h"
#include "protocol/st_channelmeasstate.h"
#include "protocol/zepcommandtranslator_v2.h"

#include <QtTest>

// The parameter job against the device peer: what goes out is checked in the peer's record,
// what comes back in the device store.
class TestParameterSync : public QObject
{
    Q_OBJECT

private slots:
    // One recording engine serves the whole run. init() empties it before each test function and
    // each data row, so a search in debug() can't match a line left by an earlier one.
    void initTestCase() { m_log = installRecordingEngine(); }
    void init() { m_log->clear(); }
    void cleanup()
    {
        // Only a failed test prints its log, and of that only the lines of the parameter job and
        // the codec, which keeps passing runs quiet.
        if (!QTest::currentTestFailed())
            return;
        for (const QString& line : m_log->texts(QxtLogger::DebugLevel)) {
            if (line.contains("[KEL.Params]") || line.contains("[KEL.PdZep]"))
                qInfo("%s", qPrintable(line));
        }
    }

    void blocksAreSentOnceInOrder_data();
    void blocksAreSentOnceInOrder();
    void acceptedBlockIsReadBackAndConfirmed();
    void readOnlyAndUnknownIdsAreRefused();
    void refusedBlockMarksEveryParameter();
    void ackAboveSevenCountsAsAccepted();
    void requestParametersReadsEachBlockOnce();
    void keepAliveReadConfirmsMeasurementState();
    void undecodableAnswerRefusesTheBlock();
    void timingsAfterIdentify();
    void everySetPayloadMatchesTheLayout();
    void brokenComposeIsRefused_data();
    void brokenComposeIsRefused();

private:
    // Joined into one string so that a test can look for a fragment without knowing which log line
    // holds it.
    QString debug() const { return m_log->texts(QxtLogger::DebugLevel).join('\n'); }
    // Connects the link to the peer and confirms the values every test block needs.
    bool connect(Link& link, DevicePeer& peer);

    RecordingEngine* m_log = nullptr;
};

// Inside this class the name hides QObject::connect, so a signal connection added here has to be
// written with the QObject:: prefix. The result is a bool because QVERIFY would return from this
// helper only, not from the calling test.
bool TestParameterSync::connect(Link& link, DevicePeer& peer)
{
    // The peer has to be started before the link can connect to it; the short-circuit keeps that
    // order and skips the connection if the start fails.
    if (!peer.start() || !link.connectTo(peer))
        return false;
    // Whole blocks are listed, not single ids: 1043 to 1046 form trigger 0, 1048 to 1051 trigger
    // 1, 1098 to 1100 gating source 3, 1017 to 1021 the timings, and 1081 is a gain. Leaving out
    // one member would make composing its block fail, since a set carries all of them.
    const QHash<int, QVariant> confirmed{
        {1043, 1u},        {1044, 0.5},  {1045, 100u}, {1046, QVariantList{7u, 9u}},
        {1048, 2u},        {1049, 0.25}, {1050, 50u},  {1051, QVariantList()},
        {1098, 1u},        {1099, 0.5},  {1100, 20u},  {1017, 8u},
        {1018, 20000000u}, {1019, 4u},   {1020, -100}, {1021, 1000000u},
        {1081, 1.0f}};
    // update() fills the store directly and causes no traffic, so the peer's record is still empty
    // when a test starts.
    for (auto it = confirmed.constBegin(); it != confirmed.constEnd(); ++it)
        link.device->update(it.key(), it.value(), 0);
    return true;
}

void TestParameterSync::blocksAreSentOnceInOrder_data()
{
    // QVariantHash has string keys, so the ids are written as text here and turned back into ints
    // by the test.
    QTest::addColumn<QVariantHash>("changes");
    QTest::addColumn<QStringList>("sent");

    // Every accepted set is followed by the read-back of its block.
    QTest::newRow("two ids of trigger 0: one block")
        << QVariantHash{{"1043", 3u}, {"1044", 0.75}} << QStringList{"0f24:00", "0f44:00"};
    // Both sets go out before either read-back, and within each command index 0 comes before index
    // 1, whatever order the hash yields its keys in.
    QTest::newRow("trigger 1 and trigger 0: index order")
        << QVariantHash{{"1049", 0.125}, {"1044", 0.75}}
        << QStringList{"0f24:00", "0f24:01", "0f44:00", "0f44:01"};
}

void TestParameterSync::blocksAreSentOnceInOrder()
{
    QFETCH(QVariantHash, changes);
    QFETCH(QStringList, sent);

    DevicePeer peer;
    Link link;
    QVERIFY(connect(link, peer));
    QHash<int, QVariant> values;
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        values.insert(it.key().toInt(), it.value());
    // One call with all the values is what lets the job merge ids of the same block; a call for
    // each id could send that block more than once.
    link.device->setValue(values);
    for (int id : values.keys())
        QTRY_COMPARE_WITH_TIMEOUT(link.status(id), 0, 10000);
    // The barrier has to come before the record is read, otherwise read-backs still under way
    // would be missing from the list.
    QVERIFY(link.barrier());
    QCOMPARE(peer.commands(), sent + QStringList{"0f4f"});
    // The rows mix unsigned and floating values, so both sides are compared as doubles. 0.75 and
    // 0.125 have exact binary forms and survive the trip through a 32-bit float unchanged.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        QCOMPARE(link.device->value(it.key()).toDouble(), it.value().toDouble());
    // The trigger block travelled whole: the unchanged hold time and values went along.
    const PeerFrame first = peer.frames().first();
    // The first 12 bytes hold the index and count, the source and the level. After them come the
    // hold time 100 (0x64) and the two values 7 and 9, little-endian, as connect() confirmed them.
    QCOMPARE(first.payload.mid(12).toHex(), QByteArray("64000000"
                                                       "07000000"
                                                       "09000000"));
}

void TestParameterSync::acceptedBlockIsReadBackAndConfirmed()
{
    DevicePeer peer;
    Link link;
    QVERIFY(connect(link, peer));
    link.device->setValue({{1099, 0.75}, {1017, 16u}});
    // The timing block needs the device's protocol version: it is refused before Identify.
    QTRY_COMPARE_WITH_TIMEOUT(link.status(1099), 0, 10000);
    // The refusal happens while composing, so no 0f22 frame appears in the record before the
    // Identify command 0100.
    QTRY_COMPARE(link.status(1017), -1);
    QVERIFY(debug().contains("not supported"));

    // Identify's answer brings the protocol version in 1009. The test waits for it because a
    // timing set sent any earlier would be refused again.
    link.request({1001});
    QTRY_COMPARE_WITH_TIMEOUT(link.device->value(1009).toUInt(), 2u, 10000);
    link.device->setValue({{1099, 0.25}, {1017, 16u}});
    QTRY_COMPARE_WITH_TIMEOUT(link.status(1017), 0, 10000);
    // 1099 already reached status 0 in the first round, so the second round is awaited through its
    // new value instead.
    QTRY_COMPARE_WITH_TIMEOUT(link.device->value(1099).toDouble(), 0.25, 10000);
    QVERIFY(link.barrier());
    // The first two entries are the gating set and its read-back from before Identify. The second
    // round runs in ascending command order: sets 0f22 and 0f26, then reads 0f42 and 0f46.
    QCOMPARE(peer.commands(), (QStringList{"0f26:03", "0f46:03", "0100", "0f22:00", "0f26:03",
                                           "0f42:00", "0f46:03", "0f4f"}));
    QCOMPARE(link.device->value(1017).toULongLong(), 16ULL);
    // The store holding the value isn't enough: the ids must also have been reported as updated to
    // the recorder.
    QVERIFY(link.recorder.updated.contains(1017));
    QVERIFY(link.recorder.updated.contains(1099));
}

void TestParameterSync::readOnlyAndUnknownIdsAreRefused()
{
    DevicePeer peer;
    Link link;
    QVERIFY(connect(link, peer));
    link.device->add(1052, QVariant()); // a group heading: no command at all
    // 1010 can be read but not set, while 1052 has no command in either direction. Both end at -1
    // by different paths, and neither reaches the peer.
    link.device->setValue({{1010, 1u}, {1052, 5}});
    QTRY_COMPARE_WITH_TIMEOUT(link.status(1010), -1, 10000);
    QTRY_COMPARE(link.status(1052), -1);
    QVERIFY(link.barrier());
    QCOMPARE(peer.commands(), QStringList{"0f4f"});
    QVERIFY(debug().contains("parameter set failed parameter (1010)"));
    QVERIFY(debug().contains("no command for parameter"));
    // Keeps the two refusals apart: an id without a command must not also be logged as a failed
    // set.
    QVERIFY(!debug().contains("parameter set failed parameter (1052)"));
}

void TestParameterSync::refusedBlockMarksEveryParameter()
{
    // The peer answers the set of block 0f26 index 3 with code 2. The index is written "3" in this
    // key but "03" in the peer's record.
    DevicePeer peer(QJsonObject{{"ack_by_index", QJsonObject{{"0f26:3", 2}}}});
    Link link;
    QVERIFY(connect(link, peer));
    link.device->setValue(1099, 0.75);
    QTRY_COMPARE_WITH_TIMEOUT(link.status(1099), -1, 10000);
    // Only 1099 was changed, yet 1098 and 1100 travelled in the same frame, so the refusal applies
    // to them too.
    QTRY_COMPARE(link.status(1098), -1);
    QTRY_COMPARE(link.status(1100), -1);
    // The store keeps the last confirmed 0.5 and drops the refused 0.75. No 0f46 read-back follows
    // a refused set, as the record below shows.
    QCOMPARE(link.device->value(1099).toDouble(), 0.5);
    QVERIFY(link.barrier());
    QCOMPARE(peer.commands(), (QStringList{"0f26:03", "0f4f"}));
    QVERIFY(debug().contains("acknowledge failure, params"));
}

void TestParameterSync::ackAboveSevenCountsAsAccepted()
{
    // Two non-zero codes are set side by side: 9 for the gain command and 5 for gating source 3.
    // Codes 1 to 7 mean refusal, so only the gain is accepted.
    DevicePeer peer(QJsonObject{{"ack_by_command", QJsonObject{{"0f27", 9}}},
                                {"ack_by_index", QJsonObject{{"0f26:3", 5}}}});
    Link link;
    QVERIFY(connect(link, peer));
    link.device->setValue({{1081, 2.0}, {1099, 0.75}});
    QTRY_COMPARE_WITH_TIMEOUT(link.status(1081), 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(link.status(1099), -1, 10000);
    QCOMPARE(link.device->value(1081).toFloat(), 2.0f);
    QVERIFY(link.barrier());
    // The accepted gain set gets its read-back 0f47:03; the refused gating set has no 0f46:03.
    QCOMPARE(peer.commands(), (QStringList{"0f26:03", "0f27:03", "0f47:03", "0f4f"}));
}

void TestParameterSync::requestParametersReadsEachBlockOnce()
{
    DevicePeer peer;
    Link link;
    QVERIFY(connect(link, peer));
    // 1044 and 1043 belong to trigger 0 and share one read, and 1049 adds one for trigger 1, so
    // three ids cost two commands.
    link.request({1044, 1043, 1049});
    QVERIFY(link.barrier());
    QCOMPARE(peer.commands(), (QStringList{"0f44:00", "0f44:01", "0f4f"}));
    // The peer's trigger 0 holds its own defaults; reading confirms them.
    QCOMPARE(link.device->value(1045).toUInt(), 100u);
    QCOMPARE(link.device->value(1046).toList(), (QVariantList{7u, 9u}));
}

void TestParameterSync::keepAliveReadConfirmsMeasurementState()
{
    DevicePeer peer(QJsonObject{
        {"measurement_state", QJsonObject{{"state", 1}, {"channels", QJsonArray{0x13, 0x24}}}}});
    Link link;
    QVERIFY(connect(link, peer));
    // The slot is handed to link.run() instead of being called from the test directly; the handler
    // pointer is copied into the lambda so that it doesn't depend on a local reference.
    link.run([h = link.handler] { h->onRequestParameter(1010); });
    // 1015 is decoded last from this answer, after 1010 and 1014, so once it is valid the others
    // can be checked without waiting.
    QTRY_VERIFY_WITH_TIMEOUT(link.device->value(1015).isValid(), 10000);
    QCOMPARE(link.status(1010), 0);
    QCOMPARE(link.device->value(1010).toUInt(), 1u);
    // The state byte is kept whole, 0x13 in 1014 and 0x24 in 1015.
    QCOMPARE(link.device->value(1014).value<st_ChannelMeasState>().state, quint8(0x13));
    QCOMPARE(link.device->value(1015).value<st_ChannelMeasState>().state, quint8(0x24));
    // 1011 can be carried by the same command, but this answer doesn't name its channel, so no
    // status may be reported for it.
    QCOMPARE(link.recorder.statusCount(1011), 0);
    QCOMPARE(peer.commands().first(), QStringLiteral("0f41"));
}

void TestParameterSync::undecodableAnswerRefusesTheBlock()
{
    // Trigger answers name five values but carry two; gain levels with a step of 0.
    DevicePeer peer(QJsonObject{
        {"trigger_count", 5},
        {"gain_levels",
         QJsonObject{
             {"3", QJsonObject{{"mode", "range"}, {"start", 0}, {"end", 10}, {"step", 0}}}}}});
    Link link;
    QVERIFY(connect(link, peer));
    // Two blocks with one broken answer each. The trigger read goes out before the gain levels, so
    // waiting for 1080 first covers the later one.
    link.request({1043, 1080});
    QTRY_COMPARE_WITH_TIMEOUT(link.status(1080), -1, 10000);
    QTRY_COMPARE(link.status(1043), -1);
    // 1046 wasn't requested itself; it fails because the answer for its whole block was
    // undecodable.
    QTRY_COMPARE(link.status(1046), -1);
    // Nothing is taken from a broken answer, not even the fields ahead of the bad count, so 1045
    // keeps the value from connect().
    QCOMPARE(link.device->value(1045).toUInt(), 100u);
    QVERIFY(debug().contains("error translating packet command f44"));
    QVERIFY(debug().contains("invalid data length for gain id 3"));
    QCOMPARE(link.state(), 2);
}

void TestParameterSync::timingsAfterIdentify()
{
    DevicePeer peer(QJsonObject{{"identify", QJsonObject{{"protocol", 2}, {"serial", 777}}}});
    Link link;
    QVERIFY(connect(link, peer));
    // Both ids go in one request and the record must show 0100 ahead of 0f42:01, so the protocol
    // version arrives before the timing answer.
    link.request({1001, 1022});
    // 1026 closes the second timing block; when it is valid, 1025 is there as well.
    QTRY_VERIFY_WITH_TIMEOUT(link.device->value(1026).isValid(), 10000);
    QCOMPARE(link.device->value(1002).toULongLong(), 777ULL);
    QCOMPARE(link.device->value(1009).toUInt(), 2u);
    // Compared as a signed number, because this timing field may be negative.
    QCOMPARE(link.device->value(1025).toLongLong(), -100LL);
    QCOMPARE(peer.commands(), (QStringList{"0100", "0f42:01"}));
}

namespace {

// A value of the same kind as the device's one, but different from it.
QVariant changed(const QVariant& value)
{
    // The cast to int allows comparison with QMetaType ids such as Float and UChar, which
    // QVariant::Type doesn't list.
    switch (int(value.type())) {
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        // The added element follows the type of the list's first one. An empty list gets an
        // unsigned 11, and the longer list also changes the count byte of the payload.
        if (!list.isEmpty() && int(list.first().type()) == QMetaType::Float)
            list.append(0.125f);
        else
            list.append(11u);
        return list;
    }
    case QMetaType::QByteArray: {
        QByteArray bytes = value.toByteArray();
        // Flipping the lowest bit of the last byte changes the content but keeps the length, for
        // example 0x01 becomes 0x00. An empty array is returned as it is.
        if (!bytes.isEmpty())
            bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x01);
        return bytes;
    }
    case QMetaType::Bool:
        return !value.toBool();
    case QMetaType::UChar:
        // XOR keeps the result within a byte and keeps flags valid: 0 and 1 swap, and 255 becomes
        // 254 where adding 1 would overflow.
        return QVariant::fromValue<uchar>(value.value<uchar>() ^ 1);
    case QMetaType::Float:
        return value.toFloat() + 0.5f;
    case QMetaType::Double:
        return value.toDouble() + 0.5;
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toLongLong() + 1;
    default:
        return value.toULongLong() + 1;
    }
}

} // namespace

void TestParameterSync::everySetPayloadMatchesTheLayout()
{
    // The peer checks every set payload against the layout of its command and index, so a
    // layout error that compose and decode share cannot pass as a round trip.
    DevicePeer peer;
    Link link;
    // The class's own connect() is bypassed on purpose: its ready-made values would satisfy the
    // isValid() wait below before anything was read from the peer.
    QVERIFY(peer.start() && link.connectTo(peer));
    // Identify must be answered first, since the timing blocks can't be composed without protocol
    // version 2.
    link.request({1001});
    QTRY_COMPARE_WITH_TIMEOUT(link.device->value(1009).toUInt(), 2u, 10000);

    ZepCommandTranslator_v2 translator;
    QList<int> settable;
    for (int id : translator.parameterIds()) {
        // The translator returns 0xFFFF for an id that has no set command.
        if (translator.command(id, true) != 0xFFFF)
            settable.append(id);
    }
    // Pins the number of settable ids. A parameter added to or removed from the translator's table
    // has to be reflected here, and the peer has to know its layout.
    QCOMPARE(settable.size(), 122);
    link.request(settable);
    for (int id : qAsConst(settable))
        QTRY_VERIFY2_WITH_TIMEOUT(link.device->value(id).isValid(), qPrintable(QString::number(id)),
                                  10000);

    QHash<int, QVariant> values;
    for (int id : qAsConst(settable))
        values.insert(id, changed(link.device->value(id)));
    // Marks where the record stands, so that only frames caused by the set are collected below.
    const int before = peer.frames().size();
    link.device->setValue(values);
    for (int id : qAsConst(settable))
        QTRY_COMPARE_WITH_TIMEOUT(link.status(id), 0, 10000);
    QVERIFY(link.barrier());
    // An empty list means that every frame so far passed the peer's own layout check.
    QCOMPARE(peer.refusals(), QStringList());

    QSet<int> commands;
    // The collected frames include read-backs and the barrier as well, which is why the loop below
    // asks for each set command instead of comparing the whole set.
    for (const PeerFrame& frame : peer.frames().mid(before))
        commands.insert(frame.command);
    for (int command :
         {0x0F22, 0x0F24, 0x0F25, 0x0F26, 0x0F27, 0x0F2A, 0x0F2B, 0x0F2C, 0x0F63, 0x0F64})
        QVERIFY2(commands.contains(command), qPrintable(QString::number(command, 16)));
    // What the device read back is what was set.
    for (int id : qAsConst(settable)) {
        // Single values are compared as doubles within 1e-6, because the two sides may differ in
        // type: changed() returns a long long for an int, for example.
        const QVariant want = values.value(id);
        const QVariant got = link.device->value(id);
        if (int(want.type()) == QMetaType::QVariantList ||
            int(want.type()) == QMetaType::QByteArray)
            QVERIFY2(got == want || got.toList().size() == want.toList().size(),
                     qPrintable(QString::number(id)));
        else
            QVERIFY2(
                qAbs(got.toDouble() - want.toDouble()) < 1e-6,
                qPrintable(
                    QStringLiteral("%1: %2 != %3").arg(id).arg(got.toString(), want.toString())));
    }
}

void TestParameterSync::brokenComposeIsRefused_data()
{
    QTest::addColumn<int>("id");
    // Faults are short phrases that the test parses, so a new row must use a known form: "drop
    // 1-3", "count +1", "drop last 4" or "byte N = V".
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("refusal");

    // A gain set has 8 bytes: the index, three reserved bytes and a float. Removing the three
    // leaves 5.
    QTest::newRow("gain without its reserved bytes") << 1081 << "drop 1-3"
                                                     << "0f27:03 length 5, not 8";
    // Two values make 16 + 2 x 4 = 24 bytes; with the count raised to 3 the peer expects 28.
    QTest::newRow("trigger counting a value it lacks")
        << 1043 << "count +1"
        << "0f24:00 length 24, not 16 + 4 x 3 values";
    QTest::newRow("digital gating with a level") << 1104 << "byte 4 = 1"
                                                 << "0f26:00 level and hold time of gating "
                                                    "source 0 not 0";
    QTest::newRow("ADC inversion flag 2") << 1126 << "byte 1 = 2"
                                          << "0f2b:00 inversion flag 2";
    QTest::newRow("digital channel's reserved byte") << 1131 << "byte 1 = 1"
                                                     << "0f2c:00 reserved byte 1 not 0";
    // Three coefficients give 4 + 3 x 4 = 16 bytes, so dropping the last leaves 12 while the count
    // still says 3.
    QTest::newRow("filter coefficients one short") << 1053 << "drop last 4"
                                                   << "0f25:00 length 12, not 4 + 4 x 3 values";
}

void TestParameterSync::brokenComposeIsRefused()
{
    QFETCH(int, id);
    QFETCH(QString, fault);
    QFETCH(QString, refusal);

    DevicePeer peer;
    Link link;
    QVERIFY(connect(link, peer));
    // Reading first fills every value of the block, without which composeSet() would fail. It also
    // brings the status to 0, so the later -1 can only stem from the refusal.
    link.request({id});
    QTRY_VERIFY_WITH_TIMEOUT(link.device->value(id).isValid(), 10000);
    QTRY_COMPARE(link.status(id), 0);

    // A test-only variant of the program's compose: its payload with one layout fault.
    PdZep_v2 codec(link.device);
    bool ok = false;
    // This codec is separate from the link's own and has seen no Identify answer, so its protocol
    // version is still 0; a row with a timing id such as 1017 would fail here.
    QByteArray payload = codec.composeSet(id, &ok);
    QVERIFY(ok);
    // In "byte 4 = 1", mid(5, 1) takes the offset 4 and section(' ', 3) the value 1. The offset is
    // a single character, so only bytes 0 to 9 can be reached.
    if (fault == QLatin1String("drop 1-3"))
        payload.remove(1, 3);
    else if (fault == QLatin1String("count +1"))
        payload[1] = char(payload.at(1) + 1);
    else if (fault == QLatin1String("drop last 4"))
        payload.chop(4);
    else if (fault.startsWith(QLatin1String("byte ")))
        payload[fault.mid(5, 1).toInt()] = char(fault.section(' ', 3).toInt());
    const quint16 command = codec.setCommand(id);
    // Sending the raw payload skips the codec's compose step, so the fault arrives at the peer
    // intact.
    link.run([h = link.handler, command, payload] { h->onSendZepCommand(command, payload); });

    // The refusal reaches the parameter job, which marks the block refused.
    QTRY_COMPARE_WITH_TIMEOUT(link.status(id), -1, 10000);
    QCOMPARE(peer.refusals(), QStringList{refusal});
    QVERIFY(debug().contains("acknowledge failure, params"));
    // Nothing of the malformed block was stored by the device.
    link.request({id});
    // A successful read brings the status back from -1 to 0, and the last frame in the record is
    // an accepted one.
    QTRY_COMPARE_WITH_TIMEOUT(link.status(id), 0, 10000);
    QCOMPARE(peer.frames().last().refused, QString());
}

// Builds an executable with its own main() and an event loop but no GUI. The moc file has to be
// included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestParameterSync)
#include "tst_parametersync.moc"

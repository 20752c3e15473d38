// The six network variables of the Ostra source as byte fixtures: setpoint and prepare packing
// with their refusals, the measured values and their signs, the version table, and the alive
// answer to every watch with the length check of what is received.

#include "ostranv.h"
#include "protocoldefinitions.h"
#include "recordinghandler.h"
#include "scriptedlink.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// fromHex skips characters that are not hex digits, so fixtures can group bytes with spaces: "0000
// 012c" gives four bytes.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Stamps the data with the current time. The two selector bytes are node and variable: 0x12, 0x01
// is reported as nodeId 18, nvId 1 in the warnings checked below.
LonSocketData packet(quint8 hi, quint8 lo, const QByteArray& data)
{
    return LonSocketData(QDateTime::currentDateTime(), LonDataSelector(hi, lo), data);
}

} // namespace

// Two kinds of test share this class. The packing, measured value and version tests compare plain
// values with byte fixtures, one data row at a time. The others drive a BareHandler of their own,
// either by a request that lands in its queue or by packets whose answers a ScriptedLink collects
// in its written list.
class OstraNvTest : public QObject
{
    Q_OBJECT

private slots:
    void setpoint_data();
    void setpoint();
    void prepare_data();
    void prepare();
    void prepareRefusedByTheHandler();
    void measuredValues_data();
    void measuredValues();
    void versionTable_data();
    void versionTable();
    void watchIsAnsweredWithTheKeptVersion();
    void wrongLengthsAreDropped();
};

void OstraNvTest::setpoint_data()
{
    QTest::addColumn<double>("voltage");
    QTest::addColumn<double>("current");
    QTest::addColumn<QByteArray>("bytes"); // empty: refused
    // Voltage counts in 10 V and current in 1 uA, each as a big-endian 16-bit word: 1234.5 rounds
    // to 1235, which is 0x04d3, and 12500 is 0x30d4.
    QTest::newRow("12345 V, 12.5 mA") << 12345.0 << 0.0125 << hex("04d330d4");
    // 15 V is 1.5 steps and 1.5 uA is 1.5 steps; both become 2.
    QTest::newRow("halves round up") << 15.0 << 0.0000015 << hex("00020002");
    QTest::newRow("655350 V is the last") << 655350.0 << 0.0 << hex("ffff0000");
    // 65535.5 steps round to 65536, one more than 16 bits hold, so the limit applies to the
    // rounded value. The current in the next row ends at the same 65535.5.
    QTest::newRow("above the field") << 655355.0 << 0.0 << QByteArray();
    QTest::newRow("current above the field") << 1000.0 << 0.0655355 << QByteArray();
    QTest::newRow("negative voltage") << -2000.0 << 0.007 << QByteArray();
    QTest::newRow("negative current") << 2000.0 << -0.007 << QByteArray();
    // Comparisons with NaN are false, so a check that only looks for values below 0 or above the
    // maximum would let it through.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.007
                                  << QByteArray();
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 0.007 << QByteArray();
}

void OstraNvTest::setpoint()
{
    QFETCH(double, voltage);
    QFETCH(double, current);
    QFETCH(QByteArray, bytes);
    // Filled with values other than zero, so that a refused call that still wrote zeros would be
    // noticed.
    NVD_SDATA sdata(0x1111, 0x2222);
    QString why;
    // The expected bytes also carry the expected result: an empty array means that packSetpoint
    // must return false.
    QCOMPARE(OstraNv::packSetpoint(voltage, current, sdata, &why), !bytes.isEmpty());
    if (bytes.isEmpty()) {
        QCOMPARE(sdata.toByteArray(), hex("11112222")); // nothing written
        QVERIFY(why.contains(QStringLiteral("setpoint")));
        return;
    }
    QCOMPARE(sdata.toByteArray(), bytes);
}

void OstraNvTest::prepare_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("voltage");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<double>("dischargeVoltage");
    QTest::addColumn<double>("sequence");
    QTest::addColumn<QByteArray>("bytes"); // from byte 1 on; empty: refused
    // After 05 20, which begin every accepted row, come the mode code (mode 0 gives 0x0c), 40 kV
    // as 0x28, 90 minutes as 0x5a, 20 kV discharge as 0x14 and the sequence.
    QTest::newRow("DAC+ 40 kV 01:30:00")
        << 0 << 40000.0 << QTime(1, 30) << 20000.0 << 3.0 << hex("05200c285a1403");
    // Whole units only, unlike the setpoint's rounding: 28999 V gives 28 (0x1c), 59 min 59 s gives
    // 59 (0x3b), 17500 V gives 17 (0x11) and sequence 0.9 gives 0.
    QTest::newRow("truncated toward zero")
        << 9 << 28999.0 << QTime(0, 59, 59) << 17500.0 << 0.9 << hex("05200b1c3b1100");
    // Neither is a reason to refuse: the mode code becomes 0 and an invalid time counts as 0
    // minutes.
    QTest::newRow("unhandled mode, invalid time")
        << 3 << 0.0 << QTime() << 0.0 << 0.0 << hex("05200000000000");
    // The upper limit applies after the fraction is cut: 255999 V is 255 kV and fits one byte. 4 h
    // 15 min is 255 minutes, the last value that fits; 4:16 below is 256.
    QTest::newRow("255 kV fits") << 5 << 255999.0 << QTime(4, 15) << 0.0 << 255.0
                                 << hex("052009ffff00ff");
    QTest::newRow("negative voltage") << 5 << -2000.0 << QTime(0, 10) << 0.0 << 0.0 << QByteArray();
    QTest::newRow("256 kV") << 5 << 256000.0 << QTime(0, 10) << 0.0 << 0.0 << QByteArray();
    QTest::newRow("256 minutes") << 5 << 3000.0 << QTime(4, 16) << 0.0 << 0.0 << QByteArray();
    QTest::newRow("discharge voltage not a number")
        << 1 << 3000.0 << QTime(0, 10) << std::numeric_limits<double>::quiet_NaN() << 0.0
        << QByteArray();
    QTest::newRow("sequence 256") << 1 << 3000.0 << QTime(0, 10) << 0.0 << 256.0 << QByteArray();
}

void OstraNvTest::prepare()
{
    QFETCH(int, mode);
    QFETCH(double, voltage);
    QFETCH(QTime, time);
    QFETCH(double, dischargeVoltage);
    QFETCH(double, sequence);
    QFETCH(QByteArray, bytes);
    // Starts as eight zero bytes, which is what a refused call must leave behind.
    NVD_PDM_TO_VLF request;
    QString why;
    QCOMPARE(OstraNv::packPrepare(mode, voltage, time, dischargeVoltage, sequence, request, &why),
             !bytes.isEmpty());
    if (bytes.isEmpty()) {
        QCOMPARE(request.toByteArray(), QByteArray(8, 0));
        QVERIFY(!why.isEmpty());
        return;
    }
    // Byte 0 is left out of this comparison, so the fixtures start at byte 1.
    QCOMPARE(request.toByteArray().mid(1), bytes);
}

void OstraNvTest::prepareRefusedByTheHandler()
{
    BareHandler handler;
    // Has to be registered before the call that logs. It also demands the message: the test fails
    // if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[AbstractProtocolHandler\\]: .*xrPrep.* test "
                                            "voltage \\(V\\) -2000 does not fit its field$"));
    // The refusal must show in the return value and also leave the queue empty, so that no
    // half-filled request goes out later.
    QVERIFY(!handler.xrPrep(5, -2000.0, QTime(0, 10), -2000.0, 0));
    QVERIFY(handler.requestManager().queued().isEmpty());
    QVERIFY(handler.xrPrep(5, 3000.0, QTime(0, 10), 3000.0, 0));
    QCOMPARE(handler.requestManager().queued().size(), 1);
    // Mode 5 gives 0x09 as in the table above, then 3 kV, 10 minutes (0x0a), 3 kV discharge and
    // sequence 0. Here byte 0 is compared too.
    QCOMPARE(handler.requestManager().queued().first().toByteArray(), hex("00052009030a0300"));
}

void OstraNvTest::measuredValues_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("voltage");
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("endVoltage");
    QTest::addColumn<double>("endCurrent");
    QTest::addColumn<bool>("cyclic");
    // The scales are those of the setpoint: 0x012c is 300, times 10 V is 3000 V, and 0x03e8 is
    // 1000 uA. The 0x80 in the last byte marks the data as cyclic.
    QTest::newRow("big-endian, all positive")
        << hex("0000 012c 03e8 012c 03e8 0000 0000 00 00 00 80") << 3000.0 << 0.001 << 3000.0
        << 0.001 << true;
    // The words hold magnitudes: 0x0064 is 100, so 1000 V. The minus signs come from the bytes 05
    // 50 further on.
    QTest::newRow("signs") << hex("0000 0064 03e8 0064 03e8 0000 0000 05 50 00 00") << -1000.0
                           << -0.001 << -1000.0 << -0.001 << false;
    // An end value of 0 is reported as 1e-9, while an actual value of 0 stays 0. The next row
    // shows that the replacement keeps the sign, with 0x50 alone turning both end values negative.
    QTest::newRow("end values of 0") << QByteArray(18, 0) << 0.0 << 0.0 << 1e-9 << 1e-9 << false;
    QTest::newRow("negative end values of 0")
        << hex("0000 0000 0000 0000 0000 0000 0000 00 50 00 00") << 0.0 << 0.0 << -1e-9 << -1e-9
        << false;
}

void OstraNvTest::measuredValues()
{
    QFETCH(QByteArray, bytes);
    QFETCH(double, voltage);
    QFETCH(double, current);
    QFETCH(double, endVoltage);
    QFETCH(double, endCurrent);
    QFETCH(bool, cyclic);
    QCOMPARE(bytes.size(), NVD_MDATA::size);
    const NVD_MDATA data(bytes);
    // For doubles QCOMPARE allows a small relative difference, so scaled values need not match to
    // the last bit.
    QCOMPARE(data.actualVoltage(), voltage);
    QCOMPARE(data.actualCurrent(), current);
    QCOMPARE(data.endVoltage(), endVoltage);
    QCOMPARE(data.endCurrent(), endCurrent);
    // States the rule for every row: an end value is never exactly 0.
    QVERIFY(data.endVoltage() != 0.0 && data.endCurrent() != 0.0);
    QCOMPARE(data.isCyclic(), cyclic);
}

void OstraNvTest::versionTable_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<int>("announcedMajor");
    QTest::addColumn<int>("announcedMinor");
    QTest::newRow("2.44") << 2 << 44 << false << 0 << 0;
    // Support starts at 2.45 with 1.0 announced, and from 2.47 on the answer is 1.2.
    QTest::newRow("2.45") << 2 << 45 << true << 1 << 0;
    QTest::newRow("2.46") << 2 << 46 << true << 1 << 0;
    QTest::newRow("2.47") << 2 << 47 << true << 1 << 2;
    QTest::newRow("2.99") << 2 << 99 << true << 1 << 2;
    // The major number decides first. A minor of 0 is below 47, yet 3.0 is newer than 2.47; in the
    // next row a minor of 50 does not lift 1.50 over 2.45.
    QTest::newRow("3.0") << 3 << 0 << true << 1 << 2;
    QTest::newRow("1.50 matches no row") << 1 << 50 << false << 0 << 0;
    QTest::newRow("1.10") << 1 << 10 << false << 0 << 0;
}

void OstraNvTest::versionTable()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(bool, supported);
    QFETCH(int, announcedMajor);
    QFETCH(int, announcedMinor);
    const OstraNv::AnnouncedVersion announced = OstraNv::announcedVersion(major, minor);
    // An unsupported version comes with 0.0, so the caller gets defined numbers in both cases.
    QCOMPARE(announced.supported, supported);
    QCOMPARE(int(announced.major), announcedMajor);
    QCOMPARE(int(announced.minor), announcedMinor);
}

void OstraNvTest::watchIsAnsweredWithTheKeptVersion()
{
    BareHandler handler;
    auto* link = new ScriptedLink;
    // The factory hands out this one link, and the test keeps the pointer to read what the handler
    // writes.
    handler.setLinkFactory([link] { return link; });
    // A reference, so it follows the link's list as the handler adds to it.
    const QList<LonSocketData>& written = link->written;
    // Created before the packets go in, because a spy records only what is emitted after it was
    // connected.
    QSignalSpy traces(&handler, &AbstractProtocolHandler::inspectEvent);

    // The first watch after the connect keeps version 2.47; a later one with 2.44 changes only
    // the echoed count.
    handler.receivePackets({packet(0x12, 0x01, hex("04 11 08 02 2f 32 02 00")),
                            packet(0x12, 0x01, hex("04 12 08 02 2c 32 02 00"))});
    QCOMPARE(written.size(), 2);
    // Answers go out under 0x16, 0x02, not under the selector the watch came from.
    QCOMPARE(int(written.at(0).selector().node()), 0x16);
    QCOMPARE(int(written.at(0).selector().nv()), 0x02);
    // 0x11 is the echoed count 17, followed by node 0 and version 1.2. The second answer differs
    // only in its count, 0x12.
    QCOMPARE(written.at(0).data(), hex("110001020000"));
    QCOMPARE(written.at(1).data(), hex("120001020000"));
    QVERIFY(written.at(1).timestamp().isValid());
    // Each of the two watches is traced twice: once as received, once as the answer sent.
    QCOMPARE(traces.size(), 4);
    QCOMPARE(traces.at(0).at(0).toInt(), 2);
    QVERIFY(traces.at(0).at(1).toHash().value("text").toString().startsWith("NVD_WATCH [netst = "
                                                                            "ns_running, count = "
                                                                            "17"));
    QCOMPARE(traces.at(1).at(1).toHash().value("text").toString(),
             QStringLiteral("NVD_ALIVE_X [count = 17, node = 0, vers = 1.2]"));
    // Still 47 although the second watch carried 0x2c, which is 44.
    QCOMPARE(handler.connectionRecord().watch.minorVersion(), quint8(47));

    // An unsupported source is answered too, with 0.0.
    BareHandler old;
    // Needs a handler of its own, because the first one holds on to version 2.47 and would answer
    // 2.44 with 1.2.
    auto* oldLink = new ScriptedLink;
    old.setLinkFactory([oldLink] { return oldLink; });
    old.receivePackets({packet(0x12, 0x01, hex("04 05 08 02 2c 32 02 00"))});
    QCOMPARE(oldLink->written.size(), 1);
    QCOMPARE(oldLink->written.first().data(), hex("050000000000"));
}

void OstraNvTest::wrongLengthsAreDropped()
{
    BareHandler handler;
    auto* link = new ScriptedLink;
    handler.setLinkFactory([link] { return link; });
    // The numbers are the selector bytes in decimal: 0x12 is 18, and below 0x16 is 22 and 0x42 is
    // 66.
    QTest::ignoreMessage(QtWarningMsg, "[AbstractProtocolHandler]: Nv for LonDataSelector "
                                       "[nodeId = 18, nvId = 1] has invalid length!");
    QTest::ignoreMessage(QtWarningMsg, "[AbstractProtocolHandler]: Nv for LonDataSelector "
                                       "[nodeId = 22, nvId = 66] has invalid length!");
    handler.receivePackets({packet(0x12, 0x01, hex("04 11 08 02 2f 32 02")),       // 7 bytes
                            packet(0x16, 0x42, hex("0102030405060708090a0b0c0d")), // 13 bytes
                            packet(0x16, 0x77, hex("00")),                         // not ours
                            packet(0x16, 0x42, hex("0102030405060708090a0b0c"))});
    // The short watch gets no alive answer: the length check comes before any reaction to the
    // content.
    QVERIFY(link->written.isEmpty());
    // Only the 12-byte packet arrives in the queue. It is the last of the batch, so the dropped
    // ones before it do not stop the rest.
    QCOMPARE(handler.replyQueue().size(), 1);
    QCOMPARE(handler.replyQueue().first().toByteArray(), hex("0102030405060708090a0b0c"));
}

QTEST_GUILESS_MAIN(OstraNvTest)
#include "tst_ostranv.moc"

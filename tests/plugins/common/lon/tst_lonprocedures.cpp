// The network procedures behind the configuration manager against the interface peer: the
// interface prepared and its domain set, nodes detected one by one, identity, boot-up address
// and tables read, tables rewritten where they differ, node modes set with retries, and a stop
// that ends a running procedure.

#include "clmprobe.h"
#include "lonpeerlink.h"

#include "common/lon/cnodeprocedure.h"

#include <QJsonArray>
#include <QTextStream>

#include <memory>

using lontest::Link;

namespace {

// Builds one node of the peer's scenario. The program ID holds the node number in decimal, padded
// to four digits: node 0x11 is 17 and gives PROG0017.
QJsonObject peerNode(int node, const QString& neuronId, const QJsonObject& extra = {})
{
    QJsonObject spec{{"subnet", 8},
                     {"node", node},
                     {"neuron_id", neuronId},
                     {"program_id", QStringLiteral("PROG%1").arg(node, 4, 10, QLatin1Char('0'))}};
    // Inserting an existing key replaces its value, so extra can override the defaults above as
    // well as add fields: {"subnet", 1} puts the node in subnet 1 instead of 8.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        spec.insert(it.key(), it.value());
    return spec;
}

// Wraps nodes, interface and faults into the object the peer is started with. Empty sections are
// left out altogether instead of being passed as empty objects.
QJsonObject scenario(const QJsonArray& nodes, const QJsonObject& interface = {},
                     const QJsonObject& faults = {})
{
    QJsonObject result{{"framing", "rni"}, {"keepalive_ms", 500}, {"nodes", nodes}};
    if (!interface.isEmpty())
        result.insert("interface", interface);
    if (!faults.isEmpty())
        result.insert("faults", faults);
    return result;
}

// The node as the configuration manager knows it after detection and assignment.
Node known(int number, const QString& neuronId, int subnet = 8)
{
    Node node = lontest::node(quint8(subnet), quint8(number));
    // The string must hold twelve hex digits, because the copy below takes six bytes whatever the
    // decoded length is.
    const QByteArray id = QByteArray::fromHex(neuronId.toLatin1());
    std::memcpy(node.neuronId, id.constData(), 6);
    return node;
}

// Collects the codes of the recorded messages in the order of the record, so a test can compare
// the whole request sequence at once. Messages without a code are skipped.
QList<int> codes(Link& link)
{
    QList<int> result;
    for (const QJsonObject& message : link.messages())
        if (message.contains("code"))
            result << message.value("code").toInt();
    return result;
}

// Collects the hex payloads of the messages with one code. The payload starts with the code
// itself, as in "6201" for 0x62.
QStringList data(Link& link, int code)
{
    QStringList result;
    for (const QJsonObject& message : link.messages(code))
        result << message.value("data").toString();
    return result;
}

// Gives the Neuron ID in lower-case hex, the form the scenarios use, so both sides compare as
// plain text.
QString idOf(const Node& node)
{
    return QByteArray(reinterpret_cast<const char*>(node.neuronId), 6).toHex();
}

} // namespace

// Each test starts its own peer through a Link and a fresh manager or procedure, so no mode or
// node table carries over from one test or data row to the next.
class LonProceduresTest : public QObject
{
    Q_OBJECT

private slots:
    void cardPreparesInterface_data();
    void cardPreparesInterface();
    void nodesAreDetectedOneByOne_data();
    void nodesAreDetectedOneByOne();
    void scanReadsIdentityAndBootupAddress_data();
    void scanReadsIdentityAndBootupAddress();
    void versionFromModelNumbersWhenTheIdHasNone();
    void readConfigurationReadsTheTables();
    void reconfigurationRewritesWhatDiffers();
    void nodeModeRetries();
    void stopEndsRunningProcedure();
};

// Each row gives the interface's starting condition and expects the exact request codes, the exact
// log text with its line breaks, and the result of preparing it as 8/18.
void LonProceduresTest::cardPreparesInterface_data()
{
    QTest::addColumn<QJsonObject>("interface");
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("result");
    const QString id = QStringLiteral("00a1b2c3d4e5");
    // State 4 and address 8/18 are already what is wanted, so three reads suffice and neither 0x6C
    // nor 0x63 is sent.
    QTest::newRow("configured, domain set")
        << QJsonObject{{"state", 4}, {"subnet", 8}, {"node", 18}, {"neuron_id", id}}
        << QJsonObject() << QList<int>{0x51, 0x6D, 0x6A}
        << "\n  query card state ok\n  read host node neuron id ok\n  query domain ok"
        << int(LonResultOk);
    // State 6 adds a 0x6C after the state query. Address 1/1 differs from 8/18, so 0x63 writes the
    // domain and a second 0x6A reads it back to confirm the write.
    QTest::newRow("unconfigured, other domain")
        << QJsonObject{{"state", 6}, {"subnet", 1}, {"node", 1}, {"neuron_id", id}}
        << QJsonObject() << QList<int>{0x51, 0x6C, 0x6D, 0x6A, 0x63, 0x6A}
        << "\n  query card state ok\n  set card state ok\n  read host node neuron id ok"
           "\n  query domain ok\n  set domain ok\n  query domain ok"
        << int(LonResultOk);
    // The peer accepts the domain write but keeps 1/1. The read-back therefore still differs,
    // which ends in InterfaceError after one write. The message follows the last log entry without
    // a line break.
    QTest::newRow("domain stays wrong")
        << QJsonObject{{"state", 4}, {"subnet", 1}, {"node", 1}, {"neuron_id", id},
                       {"ignore_domain_update", true}}
        << QJsonObject() << QList<int>{0x51, 0x6D, 0x6A, 0x63, 0x6A}
        << "\n  query card state ok\n  read host node neuron id ok\n  query domain ok"
           "\n  set domain ok\n  query domain okDomain config wrong!"
        << int(InterfaceError);
    // The first request is answered with response code 0x11, and the procedure ends there: no
    // later step is sent or logged.
    QTest::newRow("status refused")
        << QJsonObject{{"state", 4}, {"subnet", 8}, {"node", 18}, {"neuron_id", id}}
        << QJsonObject{{"response_codes", QJsonObject{{"0x51", 0x11}}}} << QList<int>{0x51}
        << "\n  query card state failed" << int(InterfaceError);
}

void LonProceduresTest::cardPreparesInterface()
{
    QFETCH(QJsonObject, interface);
    QFETCH(QJsonObject, faults);
    QFETCH(QList<int>, sent);
    QFETCH(QString, log);
    QFETCH(int, result);
    Link link(scenario({}, interface, faults));
    QVERIFY(link.openReady());
    QString printed;
    QTextStream stream(&printed);
    CLm lm(&link.nm, &stream);

    QCOMPARE(int(lm.initPCCard(8, 18).code), result);
    stream.flush();
    QCOMPARE(printed, log);
    QCOMPARE(codes(link), sent);
    // Preparing the card must not put traffic on the network, so each message that carries a code
    // has to be directed at the interface.
    for (const QJsonObject& message : link.messages())
        if (message.contains("code"))
            QCOMPARE(message.value("cmd").toInt(), 0x22); // the interface itself
    if (result == LonResultOk) {
        const Node host = lm.getHost();
        QCOMPARE(lm.getMode(), LmCardReady);
        QCOMPARE(int(host.subnet), 8);
        QCOMPARE(int(host.node), 18);
        QCOMPARE(int(host.state), 4);
        QCOMPARE(idOf(host), QStringLiteral("00a1b2c3d4e5"));
        // Checked in the rows that write the domain. After code 63, index 00 and six domain ID
        // bytes come subnet 08 and 92, which is node 18 = 0x12 with the top bit set.
        if (sent.contains(0x63))
            QCOMPARE(data(link, 0x63).value(0), QStringLiteral("6300000000000000089200000000000000"));
    } else {
        // After a failure the manager stays idle and its host node is not filled in, so later
        // steps cannot take a half-prepared interface for a ready one.
        QCOMPARE(lm.getMode(), LmIdle);
        QCOMPARE(int(lm.getHost().node), 0);
    }
    QVERIFY(link.layoutErrors().isEmpty());
}

void LonProceduresTest::nodesAreDetectedOneByOne_data()
{
    QTest::addColumn<QJsonArray>("nodes");
    QTest::addColumn<QStringList>("found");
    // The nodes are expected in the order in which the peer lists them, not sorted by number: 0x13
    // comes first here.
    QTest::newRow("three nodes")
        << QJsonArray{peerNode(0x13, "0a0000000013"), peerNode(0x11, "0a0000000011"),
                      peerNode(0x12, "0a0000000012")}
        << QStringList{"0a0000000013", "0a0000000011", "0a0000000012"};
    // Node 0x12 goes on answering after its flag is cleared. It is recorded once and detection
    // ends there with success, so 0x13 behind it is not found. Without such an end the loop would
    // meet the same node again and again.
    QTest::newRow("a node that keeps answering")
        << QJsonArray{peerNode(0x11, "0a0000000011"),
                      peerNode(0x12, "0a0000000012", {{"stubborn", true}}),
                      peerNode(0x13, "0a0000000013")}
        << QStringList{"0a0000000011", "0a0000000012"};
    // An empty network is no error: the broadcast goes out, nothing answers, and the list stays
    // empty.
    QTest::newRow("no node") << QJsonArray() << QStringList();
}

void LonProceduresTest::nodesAreDetectedOneByOne()
{
    QFETCH(QJsonArray, nodes);
    QFETCH(QStringList, found);
    Link link(scenario(nodes));
    QVERIFY(link.openReady());
    CLm lm(&link.nm, nullptr);
    // Detection needs a prepared interface. In the initial mode it is refused with UsageError, and
    // the flag count below shows that this refused call sent no 0x62.
    QCOMPARE(lm.detectNodes().code, UsageError);
    // Setting the mode through the probe stands in for initPCCard(), so the record holds no
    // preparation requests.
    CLmProbe::setMode(lm, LmCardReady);

    QCOMPARE(lm.detectNodes().code, LonResultOk);
    QCOMPARE(lm.getMode(), LmNodesDetected);
    QStringList ids;
    for (const Node& node : lm.getNodesFoundOnStartup()) {
        ids << idOf(node);
        // The last Neuron ID byte equals the node number in these scenarios, so the expected
        // program ID can be worked out from it: 0x13 is 19 and gives PROG0019.
        QCOMPARE(node.idText(), QStringLiteral("PROG%1").arg(node.neuronId[5], 4, 10,
                                                             QLatin1Char('0')));
    }
    QCOMPARE(ids, found);
    // One broadcast setting every flag, then one clear per node found, by its Neuron ID.
    const QList<QJsonObject> flags = link.messages(0x62);
    QCOMPARE(flags.size(), 1 + found.size());
    QCOMPARE(flags.at(0).value("data").toString(), QStringLiteral("6201"));
    for (int i = 0; i < found.size(); ++i) {
        QCOMPARE(flags.at(i + 1).value("data").toString(), QStringLiteral("6200"));
        // The clear has to go to the node just found. Clearing by broadcast would silence the
        // nodes not yet detected as well.
        QVERIFY(flags.at(i + 1).value("address").toString().endsWith(found.at(i)));
    }
}

void LonProceduresTest::scanReadsIdentityAndBootupAddress_data()
{
    QTest::addColumn<int>("subnet");
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QList<int>>("sent");
    // In subnet 8 the scan needs two requests: a memory read for the model numbers and NV count,
    // then a domain query for the address the device holds now.
    QTest::newRow("read memory first") << 8 << QJsonObject() << QList<int>{0x6D, 0x6A};
    // A node assigned to subnet 2 gets one more request, 0x73, ahead of the other two. It supplies
    // the variant.
    QTest::newRow("subnet 2 fetches the variant") << 2 << QJsonObject()
                                                  << QList<int>{0x73, 0x6D, 0x6A};
    // The domain query is answered with code 0x0A, after the memory read has already succeeded.
    // This shows which results survive a failure halfway.
    QTest::newRow("query domain fails")
        << 8 << QJsonObject{{"response_codes", QJsonObject{{"0x6A", 0x0A}}}}
        << QList<int>{0x6D, 0x6A};
}

void LonProceduresTest::scanReadsIdentityAndBootupAddress()
{
    QFETCH(int, subnet);
    QFETCH(QJsonObject, faults);
    QFETCH(QList<int>, sent);
    // The device still sits at its boot-up address 1/0x7D.
    const QJsonObject device = peerNode(
        0x7D, "0a0000000011",
        {{"subnet", 1}, {"model", 0x08}, {"minor_model", 3}, {"nv_count", 5}, {"variant", 2}});
    Link link(scenario({device}, {}, faults));
    QVERIFY(link.openReady());
    CLm lm(&link.nm, nullptr);
    // The table has the node at its assigned address while the device holds 1/0x7D. The Neuron ID
    // is what the two have in common.
    Node assigned = known(0x11, "0a0000000011", subnet);
    // Neither value occurs as an address in the scenario, so the checks can tell a boot-up address
    // that was read from one left untouched.
    assigned.subnetBootup = 0x44;
    assigned.nodeBootup = 0x55;
    CLmProbe::nodes(lm).insert(0x11, assigned);

    // The scan reports success even in the row whose domain query fails. A node's failure is kept
    // in its err field and does not end the whole procedure.
    QCOMPARE(lm.scanNet().code, LonResultOk);
    QCOMPARE(codes(link), sent);
    const Node node = CLmProbe::nodes(lm).value(0x11);
    QCOMPARE(int(node.modelNum), 8);
    QCOMPARE(int(node.minorModelNum), 3);
    QCOMPARE(int(node.nvCount), 5);
    // The device has variant 2 in each row, but without the 0x73 request the manager does not
    // learn it and the field is 0.
    QCOMPARE(int(node.variant), subnet == 2 ? 2 : 0);
    // No 0x51 is among the expected requests, so this value is not an answer from the device.
    QCOMPARE(int(node.state), 255);
    if (faults.isEmpty()) {
        QCOMPARE(int(node.err), 0);
        QCOMPARE(int(node.subnetBootup), 1);
        QCOMPARE(int(node.nodeBootup), 0x7D);
    } else {
        // The failed query sets err to 2 and leaves the previous boot-up address in place. The
        // model numbers from the earlier read are kept, as checked above.
        QCOMPARE(int(node.err), 2);
        QCOMPARE(int(node.subnetBootup), 0x44);
        QCOMPARE(int(node.nodeBootup), 0x55);
    }
    // A single read of 0x0B = 11 bytes from offset 0 supplies both model numbers and the NV count.
    QCOMPARE(data(link, 0x6D), QStringList{"6d0100000b"});
}

void LonProceduresTest::versionFromModelNumbersWhenTheIdHasNone()
{
    // A program ID beginning with "V" carries no version; one in hexadecimal carries its own.
    const QJsonObject controller = peerNode(20, "0a0000000020",
                                            {{"subnet", 6},
                                             {"program_id", "VT3_CTRL"},
                                             {"model", 0x02},
                                             {"minor_model", 0x2B}});
    const QJsonObject other =
        peerNode(0x11, "0a0000000011",
                 {{"program_id", "0811E0F1"}, {"model", 0x03}, {"minor_model", 0x01}});
    Link link(scenario({controller, other}));
    QVERIFY(link.openReady());
    CLm lm(&link.nm, nullptr);
    Node ostra = known(20, "0a0000000020", 6);
    ostra.setIdText(QStringLiteral("VT3_CTRL"));
    Node damped = known(0x11, "0a0000000011");
    damped.setIdText(QStringLiteral("0811E0F1"));
    // This is the version contained in the ID text, the digits E0F in 0811E0F1. The scan must not
    // replace it.
    damped.version = 0xE0F;
    CLmProbe::nodes(lm).insert(20, ostra);
    CLmProbe::nodes(lm).insert(0x11, damped);
    QCOMPARE(lm.scanNet().code, LonResultOk);
    // Model 0x02 becomes the high part and minor model 0x2B the low byte: 0x02 * 0x100 + 0x2B =
    // 0x22B.
    QCOMPARE(int(CLmProbe::nodes(lm).value(20).version), 0x22B);
    // The model numbers 0x03 and 0x01 would give 0x301 by the same rule, so an unchanged 0xE0F
    // proves that they were not used.
    QCOMPARE(int(CLmProbe::nodes(lm).value(0x11).version), 0xE0F);
}

void LonProceduresTest::readConfigurationReadsTheTables()
{
    QJsonArray addresses;
    // Fills all fifteen address positions with distinct entries. The second byte is the position,
    // so a read stored in the wrong place would show: position 14 holds 010e439708.
    for (int i = 0; i < 15; ++i)
        addresses << QStringLiteral("01") + QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0')) +
                         QStringLiteral("439708");
    const QJsonObject device =
        peerNode(0x11, "0a0000000011",
                 {{"nv_count", 5},
                  {"nv_config", QJsonArray{"51010f", "12020f", "12110f", "51120f", "51220f"}},
                  {"address_table", addresses},
                  {"state", 6}});
    Link link(scenario({device}));
    QVERIFY(link.openReady());
    CLm lm(&link.nm, nullptr);
    Node present = known(0x11, "0a0000000011");
    present.nvCount = 5;
    // One placeholder entry makes the later check for an empty nominal table meaningful.
    present.nomNvCnfg = {NM_query_nv_cnfg_response()};
    // The manager knows this node but the peer does not have it, so requests to it go unanswered.
    Node absent = known(0x13, "0a0000000013");
    absent.nvCount = 2;
    CLmProbe::nodes(lm).insert(0x11, present);
    CLmProbe::nodes(lm).insert(0x13, absent);
    CLmProbe::setMode(lm, LmNodesDetected);

    // One missing node does not fail the procedure: it still returns success and moves the mode
    // on, and the absent node carries its own error.
    QCOMPARE(lm.readConfiguration().code, LonResultOk);
    QCOMPARE(lm.getMode(), LmConfigRead);
    QStringList toDevice;
    for (const QJsonObject& message : link.messages())
        if (message.value("address").toString().endsWith("0a0000000011"))
            toDevice << message.value("data").toString();
    // State first, then one 0x68 per NV up to nvCount, then one 0x67 for each of the fifteen
    // address positions, ending with 670e. The order matters, since the whole list is compared.
    QStringList expected{"51", "6800", "6801", "6802", "6803", "6804"};
    for (int i = 0; i < 15; ++i)
        expected << QStringLiteral("67%1").arg(i, 2, 16, QLatin1Char('0'));
    QCOMPARE(toDevice, expected);

    const Node node = CLmProbe::nodes(lm).value(0x11);
    QCOMPARE(int(node.state), 6);
    QCOMPARE(int(node.err), 0);
    QCOMPARE(node.nvCnfg.size(), 5);
    QCOMPARE(node.nvCnfg.at(3), NM_query_nv_cnfg_response::fromBytes(0x51, 0x12, 0x0F));
    QCOMPARE(node.addrCnfg.size(), 15);
    QCOMPARE(node.addrCnfg.at(14), NM_query_addr_response::fromBytes(1, 0x0E, 0x43, 0x97, 8));
    QVERIFY(node.nomNvCnfg.isEmpty()); // emptied before the read
    quint8 count = 0;
    QCOMPARE(lm.getExternalNodeAddrCnt(0x11, false, count).code, LonResultOk);
    QCOMPARE(int(count), 15);
    QCOMPARE(int(CLmProbe::nodes(lm).value(0x13).err), 2); // not on the network
    QVERIFY(CLmProbe::nodes(lm).value(0x13).nvCnfg.isEmpty());
}

void LonProceduresTest::reconfigurationRewritesWhatDiffers()
{
    // 0x11 holds its nominal tables; 0x12 has a different NV entry, a used second address
    // position and still sits at its boot-up address 1/0x7D.
    QJsonArray addresses{"0112439708", "0113439708"};
    const QJsonObject same = peerNode(
        0x11, "0a0000000011",
        {{"nv_count", 2}, {"nv_config", QJsonArray{"51010f", "12020f"}}, {"address_table", addresses}});
    const QJsonObject moved = peerNode(0x7D, "0a0000000012",
                                       {{"subnet", 1},
                                        {"nv_count", 2},
                                        {"nv_config", QJsonArray{"51010f", "12020f"}},
                                        {"address_table", addresses}});
    Link link(scenario({same, moved}));
    QVERIFY(link.openReady());
    CLm lm(&link.nm, nullptr);
    // Both nodes start with equal read and nominal tables, so any write seen later comes from the
    // differences introduced after this loop.
    for (int number : {0x11, 0x12}) {
        Node node = known(number, QStringLiteral("0a00000000%1").arg(number, 2, 16));
        node.nvCount = 2;
        node.nvCnfg = {NM_query_nv_cnfg_response::fromBytes(0x51, 0x01, 0x0F),
                       NM_query_nv_cnfg_response::fromBytes(0x12, 0x02, 0x0F)};
        // The table is filled to its fifteen positions, of which two are then used. Positions 2 to
        // 14 are all zero.
        for (int i = 0; i < 15; ++i)
            node.addrCnfg << NM_query_addr_response::fromBytes(0, 0, 0, 0, 0);
        node.addrCnfg[0] = NM_query_addr_response::fromBytes(1, 0x12, 0x43, 0x97, 8);
        node.addrCnfg[1] = NM_query_addr_response::fromBytes(1, 0x13, 0x43, 0x97, 8);
        // The nominal tables are copied once the read tables are complete. Copied earlier, they
        // would differ and cause writes to node 0x11 as well.
        node.nomNvCnfg = node.nvCnfg;
        node.nomAddrCnfg = node.addrCnfg;
        CLmProbe::nodes(lm).insert(quint8(number), node);
    }
    Node& differing = CLmProbe::nodes(lm)[0x12];
    differing.subnetBootup = 1;
    differing.nodeBootup = 0x7D;
    // The last byte changes from 0x0F to 0x00 at index 1, which has to produce 6b 01 12 02 00.
    differing.nomNvCnfg[1] = NM_query_nv_cnfg_response::fromBytes(0x12, 0x02, 0x00);
    // The nominal table now ends after position 0. Position 1 is in use on the device and must be
    // cleared with zeros, while positions 2 to 14 are empty already and need no write.
    differing.nomAddrCnfg = {differing.addrCnfg.at(0)};
    CLmProbe::setMode(lm, LmConfigRead);

    QCOMPARE(lm.performReconfiguration().code, LonResultOk);
    QCOMPARE(lm.getMode(), LmConfigured);

    // Mode changes (6c) and state queries (51) go to the nodes whatever their tables hold. Leaving
    // them out keeps the table and domain writes.
    QStringList toSame;
    QStringList toMoved;
    for (const QJsonObject& message : link.messages()) {
        const QString address = message.value("address").toString();
        const QString bytes = message.value("data").toString();
        if (address.endsWith("0a0000000011") && !bytes.startsWith("6c") && !bytes.startsWith("51"))
            toSame << bytes;
        if (address.endsWith("0a0000000012") && !bytes.startsWith("6c") && !bytes.startsWith("51"))
            toMoved << bytes;
    }
    QCOMPARE(toSame, QStringList());
    // The domain write moves the node from 1/0x7D to 8/0x12 (0x12 with the top bit set is 0x92).
    // The one differing NV entry and the one surplus address entry follow, in that order.
    QCOMPARE(toMoved, (QStringList{"6300000000000000089200000000000000", "6b01120200",
                                   "66010000000000"}));
    const Node node = CLmProbe::nodes(lm).value(0x12);
    QCOMPARE(int(node.subnetBootup), 8); // in place for the next check
    QCOMPARE(int(node.nodeBootup), 0x12);
    QCOMPARE(int(node.err), 0);
    // Offline, hard offline, configured, online: four Set Node Mode per node, in that order.
    QStringList modes;
    // Node 0x11 needed no table write, yet it passes through the full mode sequence too.
    for (const QJsonObject& message : link.messages(0x6C))
        if (message.value("address").toString().endsWith("0a0000000011")) {
            modes << message.value("data").toString();
            QCOMPARE(message.value("service").toInt(), 0);
        }
    // The second byte is the mode: 00 offline, 03 change state, 01 online. With 03 the last byte
    // is the new state, first 6 and then 4.
    QCOMPARE(modes, (QStringList{"6c0004", "6c0306", "6c0304", "6c0104"}));
}

void LonProceduresTest::nodeModeRetries()
{
    // Both nodes start in state 6. The first one refuses to leave it, which forces the retries,
    // while the second changes at once.
    Link link(scenario({peerNode(0x11, "0a0000000011", {{"state", 6}, {"fixed_state", true}}),
                        peerNode(0x12, "0a0000000012", {{"state", 6}})}));
    QVERIFY(link.openReady());
    // The procedure works on this table itself, as the states read from it below show, so it must
    // outlive the procedure.
    NodeTable nodes{{0x11, known(0x11, "0a0000000011")}, {0x12, known(0x12, "0a0000000012")}};

    // Mode 3 with state 4 is what appears in each message as 6c0304.
    CNMode mode(&link.nm, nodes, 3, 4);
    mode.start();
    // The procedure runs in its own thread. Its result and the node table may be read once this
    // wait has returned.
    QVERIFY(mode.wait(30000));
    QCOMPARE(mode.getResult(), ResultOk);

    int stuck = 0;
    int moving = 0;
    for (const QJsonObject& message : link.messages(0x6C)) {
        QCOMPARE(message.value("data").toString(), QStringLiteral("6c0304"));
        (message.value("address").toString().endsWith("0a0000000011") ? stuck : moving)++;
    }
    QCOMPARE(stuck, 4); // the first attempt and three retries
    QCOMPARE(moving, 1);
    QCOMPARE(int(nodes[0x11].state), 6);
    QCOMPARE(int(nodes[0x12].state), 4);
    // A node that keeps its old state through all attempts is not marked with an error, and the
    // procedure as a whole still ends with ResultOk. Callers have to look at the state.
    QCOMPARE(int(nodes[0x11].err), 0);
}

void LonProceduresTest::stopEndsRunningProcedure()
{
    // The device never answers: every request waits for the link's order time-out.
    Link link(scenario({peerNode(0x11, "0a0000000011", {{"nv_count", 5}})}, {},
                       QJsonObject{{"silent_after", 2}}));
    QVERIFY(link.openReady());
    CLm lm(&link.nm, nullptr);
    Node node = known(0x11, "0a0000000011");
    node.nvCount = 5;
    CLmProbe::nodes(lm).insert(0x11, node);
    CLmProbe::setMode(lm, LmNodesDetected);

    LonResult result;
    // readConfiguration() blocks until it is done, so it runs in a second thread while this one
    // calls stop(). The lambda writes result by reference, hence result is read after the wait
    // below.
    std::unique_ptr<QThread> caller(QThread::create([&] { result = lm.readConfiguration(); }));
    caller->start();
    // Stopping before the first request is out would test a procedure that has not begun. Waiting
    // for the 0x51 record makes sure it is in the middle of an exchange.
    QVERIFY(link.waitForRecord([](const QJsonObject& r) { return r.value("code").toInt() == 0x51; }));
    QElapsedTimer clock;
    clock.start();
    lm.stop();
    QVERIFY(caller->wait(CProcess::stopBoundMs + 500));
    // The wait above has 500 ms to spare so that a late end shows up here with its measured time.
    QVERIFY2(clock.elapsed() < CProcess::stopBoundMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(result.code, InternalError);
    // A stopped read does not advance the mode to LmConfigRead, so the tables do not count as
    // read.
    QCOMPARE(lm.getMode(), LmNodesDetected);
    // Once stopped, no further procedure starts.
    QCOMPARE(lm.scanNet().code, InternalError);
}

// Runs the tests with a QCoreApplication and no GUI. The generated moc code is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(LonProceduresTest)
#include "tst_lonprocedures.moc"

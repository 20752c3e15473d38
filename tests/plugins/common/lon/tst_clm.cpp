// The configuration manager's tables and modes: host NV definitions and nominal tables, node
// entry, mode and range checks of every table operation, the configuration check with and
// without calculation and comparison, and the host interface's address table written to the
// interface peer.

#include "clmprobe.h"
#include "lonpeerlink.h"

#include <QJsonArray>
#include <QTextStream>

#include <functional>

using lontest::node;
using lontest::nv;

namespace {

// The raw bytes of an entry, for comparison with hex text: high selector byte with its flag bits,
// low selector byte, then service and address index.
QByteArray bytes(const NM_query_nv_cnfg_response& entry)
{
    return QByteArray(reinterpret_cast<const char*>(entry.bytes), 3);
}

QByteArray bytes(const NM_query_addr_response& entry)
{
    return QByteArray(reinterpret_cast<const char*>(entry.bytes), 5);
}

} // namespace

// Modes, nodes and tables are put in place through CLmProbe, so the CLm gets a null link in all
// tests but the address table one, which needs the peer.
class CLmTest : public QObject
{
    Q_OBJECT

private slots:
    void hostNominalTablesFromDefinitions();
    void definitionsNodesAndTypes();
    void modesAndRanges();
    void nodeQueries();
    void checkWithoutCalculationChangesNothing();
    void checkCalculatesAndCompares();
    void hostAddressTableGoesToTheInterface_data();
    void hostAddressTableGoesToTheInterface();
};

// Takes the host's nominal tables from definitions to entries and back through the getters, moving
// the mode by hand where an operation depends on it.
void CLmTest::hostNominalTablesFromDefinitions()
{
    CLm lm(nullptr, nullptr);
    QCOMPARE(lm.getMode(), LmIdle);
    QCOMPARE(lm.setHostNv(nv(13, 0x00, 0x11, 0x01, 0), 0).code, LonResultOk);
    QCOMPARE(lm.getHost().nvCount, quint8(1));
    // Raises the count past the one definition given, so that index 1 is a gap that
    // InitHostNomTables has to fill.
    CLmProbe::host(lm).nvCount = 2;
    QCOMPARE(lm.InitHostNomTables().code, UsageError); // before the nodes are detected
    CLmProbe::setMode(lm, LmNodesDetected);

    QCOMPARE(lm.InitHostNomTables().code, LonResultOk);
    const Node host = lm.getHost();
    QCOMPARE(host.nomNvCnfg.size(), 2);
    // Selector 0x11/0x01 goes into the first two bytes. The third holds service 0 and, in its low
    // four bits, 0x0F, the index of an NV without an address entry. The gap at index 1 gets the
    // same third byte behind a zero selector.
    QCOMPARE(bytes(host.nomNvCnfg.at(0)), QByteArray::fromHex("11010f"));
    QCOMPARE(bytes(host.nomNvCnfg.at(1)), QByteArray::fromHex("00000f"));
    QCOMPARE(host.nvs.value(1), Nv()); // the undefined index is now an all-zero definition

    // Priority, output, a selector high beyond 6 bits, unacknowledged service.
    CLm other(nullptr, nullptr);
    // Flags 0x03 become the top two bits, 0xC0, and selector high 0x7F is cut to 0x3F, which
    // together give 0xFF. Selector low 0x1AB is cut to 0xAB. Service 2 lands in bits 5 and 6 as
    // 0x40, beside the address index 0x0F, which gives 0x4F.
    other.setHostNv(nv(2, 0x03, 0x7F, 0x1AB, 2), 0);
    CLmProbe::setMode(other, LmNodesDetected);
    other.InitHostNomTables();
    QCOMPARE(bytes(other.getHost().nomNvCnfg.at(0)), QByteArray::fromHex("ffab4f"));

    // Replaces only the low four bits of the entry, so 00000f reads back as 000003 below. With two
    // NVs, index 2 is the first one refused.
    QCOMPARE(lm.setHostNomNvAddrTableIndex(1, 3).code, LonResultOk);
    QCOMPARE(lm.setHostNomNvAddrTableIndex(2, 3).code, OutOfRangeError);
    QCOMPARE(lm.appendHostNomAddrCnfg(NM_query_addr_response::fromBytes(1, 2, 3, 4, 5)).code,
             LonResultOk);
    // The nominal tables are filled while the mode is LmNodesDetected, but reading the nominal NV
    // count back needs a later mode, as modesAndRanges checks with LmConfigRead.
    CLmProbe::setMode(lm, LmReconfigRequired);
    NM_query_nv_cnfg_response nvEntry;
    NM_query_addr_response addrEntry;
    QCOMPARE(lm.getHostNomNvCnfg(1, nvEntry).code, LonResultOk);
    QCOMPARE(bytes(nvEntry), QByteArray::fromHex("000003"));
    QCOMPARE(lm.getHostNomAddrCnfg(0, addrEntry).code, LonResultOk);
    QCOMPARE(bytes(addrEntry), QByteArray::fromHex("0102030405"));
    // One entry was appended, so index 0 is the last valid one.
    QCOMPARE(lm.getHostNomAddrCnfg(1, addrEntry).code, OutOfRangeError);
    quint8 count = 0;
    QCOMPARE(lm.getHostNomNvCount(count).code, LonResultOk);
    QCOMPARE(count, quint8(2));
    QCOMPARE(lm.getHostNomAddrCount(count).code, LonResultOk);
    QCOMPARE(count, quint8(1));
}

void CLmTest::definitionsNodesAndTypes()
{
    CLm lm(nullptr, nullptr);
    const Nv first = nv(4, 0x01, 1, 2);
    QCOMPARE(lm.setHostNv(first, 0).code, LonResultOk);
    // An index that is already defined is refused and not overwritten: the first definition and
    // the count of 1 must both survive.
    QCOMPARE(lm.setHostNv(nv(9, 0x00, 3, 4), 0).code, DoubleItemError);
    QCOMPARE(lm.getHost().nvs.value(0), first);
    QCOMPARE(lm.getHost().nvCount, quint8(1));

    // addNodeType is given a node number only. The host's own address supplies the rest: number
    // 0x12 is recognised as the host, and subnet 8 goes into the pair recorded for 0x11.
    CLmProbe::host(lm).subnet = 8;
    CLmProbe::host(lm).node = 0x12;
    CLmProbe::setMode(lm, LmCardReady);
    QCOMPARE(lm.addNodeType(0x12).code, LonResultOk); // the host itself: nothing recorded
    QCOMPARE(lm.addNodeType(0x11).code, LonResultOk);
    QCOMPARE(lm.addNodeType(0x11).code, DoubleItemError);
    QCOMPARE(CLmProbe::nodeTypes(lm), (QList<QPair<quint8, quint8>>{{8, 0x11}}));

    QCOMPARE(lm.insertNode(node(1, 5)).code, UsageError);
    CLmProbe::setMode(lm, LmNodesDetected);
    // The two nodes differ in subnet but share number 5. The table is keyed by the number alone,
    // so the second insert succeeds, replaces the first node and leaves the count at 1.
    Node a = node(1, 5, QStringLiteral("FIRST"));
    Node b = node(2, 5, QStringLiteral("SECOND"));
    QCOMPARE(lm.insertNode(a).code, LonResultOk);
    QCOMPARE(lm.insertNode(b).code, LonResultOk);
    quint8 count = 0;
    QCOMPARE(lm.getExternalNodeCnt(count).code, LonResultOk);
    QCOMPARE(count, quint8(1));
    QCOMPARE(CLmProbe::nodes(lm).value(5).idText(), QStringLiteral("SECOND"));
    // The map leads from node number to subnet, here from 5 to the subnet 2 of the node inserted
    // last.
    QCOMPARE(lm.getNodeMap(), (QMap<quint8, quint8>{{5, 2}}));

    // A node's NV definitions leave the count read from the device alone.
    CLmProbe::nodes(lm)[5].nvCount = 7;
    QCOMPARE(lm.setNodeNv(5, first, 3).code, LonResultOk);
    QCOMPARE(lm.setNodeNv(5, first, 3).code, DoubleItemError);
    // Node 6 was never entered, so the call fails on the node before the index matters.
    QCOMPARE(lm.setNodeNv(6, first, 0).code, NodeNotAvailableError);
    QCOMPARE(CLmProbe::nodes(lm).value(5).nvCount, quint8(7));
}

// Runs each operation in one chosen mode on a fresh CLm and compares the result code. The rows
// cover calls made too early or too late, unknown nodes, and indexes at and beyond the end of a
// table.
void CLmTest::modesAndRanges()
{
    struct Call
    {
        const char* name;
        LmMode mode;
        std::function<LonResult(CLm&)> call;
        LonResultCode expected;
    };
    // The rows capture these outputs by reference, so they are declared ahead of the list and
    // outlive the loop. The loop looks only at result codes, not at what is written here.
    NM_query_nv_cnfg_response nvEntry;
    NM_query_addr_response addrEntry;
    ExternalNodeInfo info;
    ExternalNodeState state;
    quint8 count = 0;
    const QList<Call> calls = {
        {"detectNodes before the card", LmIdle, [](CLm& lm) { return lm.detectNodes(); },
         UsageError},
        {"detectNodes twice", LmNodesDetected, [](CLm& lm) { return lm.detectNodes(); },
         UsageError},
        {"readConfiguration before detection", LmCardReady,
         [](CLm& lm) { return lm.readConfiguration(); }, UsageError},
        {"performReconfiguration before reading", LmNodesDetected,
         [](CLm& lm) { return lm.performReconfiguration(); }, UsageError},
        {"setHostNomAddrGroupCnfg before the check", LmConfigRead,
         [](CLm& lm) { return lm.setHostNomAddrGroupCnfg(); }, UsageError},
        {"setHostNv after the check", LmReconfigRequired,
         [](CLm& lm) { return lm.setHostNv(Nv(), 9); }, UsageError},
        {"setNodeNv after the check", LmConfigured,
         [](CLm& lm) { return lm.setNodeNv(5, Nv(), 9); }, UsageError},
        {"addNodeType after detection", LmNodesDetected,
         [](CLm& lm) { return lm.addNodeType(9); }, UsageError},
        {"appendHostNomAddrCnfg before detection", LmCardReady,
         [](CLm& lm) { return lm.appendHostNomAddrCnfg({}); }, UsageError},
        {"getExternalNodeCnt before detection", LmCardReady,
         [&](CLm& lm) { return lm.getExternalNodeCnt(count); }, UsageError},
        {"getExternalNodeInfo unknown node", LmNodesDetected,
         [&](CLm& lm) { return lm.getExternalNodeInfo(6, info); }, NodeNotAvailableError},
        {"getExternalNodeState before detection", LmCardReady,
         [&](CLm& lm) { return lm.getExternalNodeState(5, state); }, UsageError},
        {"getExternalNodeNvCnfg before reading", LmNodesDetected,
         [&](CLm& lm) { return lm.getExternalNodeNvCnfg(5, 0, false, nvEntry); }, UsageError},
        {"getExternalNodeNvCnfg beyond the table", LmConfigRead,
         [&](CLm& lm) { return lm.getExternalNodeNvCnfg(5, 2, false, nvEntry); },
         OutOfRangeError},
        {"getExternalNodeNvCnfg nominal, empty", LmConfigRead,
         [&](CLm& lm) { return lm.getExternalNodeNvCnfg(5, 0, true, nvEntry); },
         OutOfRangeError},
        {"getExternalNodeAddrCnfg beyond the table", LmConfigRead,
         [&](CLm& lm) { return lm.getExternalNodeAddrCnfg(5, 15, false, addrEntry); },
         OutOfRangeError},
        {"getExternalNodeAddrCnfg last entry", LmConfigRead,
         [&](CLm& lm) { return lm.getExternalNodeAddrCnfg(5, 14, false, addrEntry); },
         LonResultOk},
        {"getExternalNodeAddrCnt nominal after reading", LmConfigRead,
         [&](CLm& lm) { return lm.getExternalNodeAddrCnt(5, true, count); }, UsageError},
        {"getExternalNodeAddrCnt actual after reading", LmConfigRead,
         [&](CLm& lm) { return lm.getExternalNodeAddrCnt(5, false, count); }, LonResultOk},
        {"getExternalNodeAddrCnt unknown node", LmConfigured,
         [&](CLm& lm) { return lm.getExternalNodeAddrCnt(6, true, count); },
         NodeNotAvailableError},
        {"getHostNomNvCount before the check", LmConfigRead,
         [&](CLm& lm) { return lm.getHostNomNvCount(count); }, UsageError},
        {"getHostNomNvCnfg beyond the table", LmConfigured,
         [&](CLm& lm) { return lm.getHostNomNvCnfg(0, nvEntry); }, OutOfRangeError},
    };
    for (const Call& c : calls) {
        CLm lm(nullptr, nullptr);
        // Node 5 gets two NV entries and 15 address entries. NV index 2 and address index 15 are
        // therefore the first ones out of range, and address index 14 is the last valid one. The
        // nominal tables stay empty, so there even index 0 is refused.
        Node read = node(1, 5);
        read.nvCount = 2;
        read.nvCnfg = {NM_query_nv_cnfg_response(), NM_query_nv_cnfg_response()};
        for (int i = 0; i < 15; ++i)
            read.addrCnfg.append(NM_query_addr_response());
        CLmProbe::nodes(lm).insert(5, read);
        CLmProbe::setMode(lm, c.mode);
        QVERIFY2(c.call(lm).code == c.expected,
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name),
                                                         lonResultCodeText(c.call(lm).code))));
        QCOMPARE(lm.getMode(), c.mode); // a failed or query operation leaves the mode
    }
    // The actual address count follows the entries held, so a node with a single entry reports 1
    // and not the 15 used above.
    CLm lm(nullptr, nullptr);
    CLmProbe::nodes(lm).insert(5, node(1, 5));
    CLmProbe::nodes(lm)[5].addrCnfg.append(NM_query_addr_response());
    CLmProbe::setMode(lm, LmConfigRead);
    QCOMPARE(lm.getExternalNodeAddrCnt(5, false, count).code, LonResultOk);
    QCOMPARE(count, quint8(1));
}

void CLmTest::nodeQueries()
{
    CLm lm(nullptr, nullptr);
    Node n = node(8, 0x11, QStringLiteral("0811E0F1"));
    n.version = 0xE0F;
    n.variant = 1;
    n.nvCount = 5;
    // Wider than the byte that getExternalNodeState hands out: 0x102 must come back as 0x02.
    n.err = 0x102;
    n.state = 6;
    const quint8 id[6] = {0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5};
    std::memcpy(n.neuronId, id, 6);
    CLmProbe::nodes(lm).insert(0x11, n);
    CLmProbe::setMode(lm, LmNodesDetected);

    ExternalNodeInfo info;
    QCOMPARE(lm.getExternalNodeInfo(0x11, info).code, LonResultOk);
    // Compares the whole struct as 20 raw bytes, so field order, width and the absence of padding
    // all count: node 0x11, subnet 8, version 0xE0F low byte first, variant, six Neuron ID bytes,
    // eight characters of id text and the NV count 5.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&info), sizeof info),
             QByteArray::fromHex("1108" "0f0e" "01" "00a1b2c3d4e5") + QByteArray("0811E0F1") +
                 QByteArray::fromHex("05"));
    ExternalNodeState state;
    QCOMPARE(lm.getExternalNodeState(0x11, state).code, LonResultOk);
    QCOMPARE(int(state.state), 6);
    QCOMPARE(int(state.err), 0x02);
    QVERIFY(lm.existExternalNode(0x11));
    QVERIFY(!lm.existExternalNode(0x12));
}

// With both arguments false the check only moves the mode on. The host and controller have
// matching NVs, so a calculation would leave nominal tables behind and show up here.
void CLmTest::checkWithoutCalculationChangesNothing()
{
    CLm lm(nullptr, nullptr);
    Node host;
    Node controller;
    lontest::dampedAcNodes(host, controller);
    controller.nomAddrCnfg = {NM_query_addr_response::fromBytes(9, 9, 9, 9, 9)};
    controller.state = 6; // would fail a comparison
    CLmProbe::host(lm) = host;
    CLmProbe::nodes(lm).insert(controller.node, controller);

    // The mode is still the LmIdle of a new CLm and the check accepts it. With no comparison asked
    // for, not even the controller's state 6 keeps it from ending in LmConfigured.
    QCOMPARE(lm.checkConfiguration(false, false).code, LonResultOk);
    QCOMPARE(lm.getMode(), LmConfigured);
    QCOMPARE(CLmProbe::nodes(lm).keys(), QList<quint8>{0x11});
    QVERIFY(lm.getHost().nomNvCnfg.isEmpty());
    // The single nominal address entry put in above is still there. A calculation would have
    // replaced it, as the next test shows.
    QCOMPARE(CLmProbe::nodes(lm).value(0x11).nomAddrCnfg.size(), 1);
    QVERIFY(CLmProbe::nodes(lm).value(0x11).nomNvCnfg.isEmpty());
}

// First calculates the nominal tables for the host and controller, then uses that result to build
// one device that agrees with them and one that does not.
void CLmTest::checkCalculatesAndCompares()
{
    Node host;
    Node controller;
    lontest::dampedAcNodes(host, controller);
    QString printed;
    QTextStream log(&printed);

    // Calculated, not compared: configured whatever the device holds; fresh tables for all.
    CLm lm(nullptr, &log);
    // A stale entry that the calculation has to throw away and not append to.
    controller.nomAddrCnfg = {NM_query_addr_response::fromBytes(9, 9, 9, 9, 9)};
    CLmProbe::host(lm) = host;
    CLmProbe::nodes(lm).insert(controller.node, controller);
    QCOMPARE(lm.checkConfiguration(true, false).code, LonResultOk);
    QCOMPARE(lm.getMode(), LmConfigured);
    QCOMPARE(CLmProbe::nodes(lm).keys(), QList<quint8>{0x11}); // the host is out again
    // Each side gets an entry that points at the other. The second byte is the partner's node
    // number, 0x12 in the controller's entry and 0x11 in the host's, and the last byte is their
    // common subnet 8. One entry serves all of the controller's NVs.
    QCOMPARE(bytes(CLmProbe::nodes(lm).value(0x11).nomAddrCnfg.value(0)),
             QByteArray::fromHex("0112439708"));
    QCOMPARE(CLmProbe::nodes(lm).value(0x11).nomAddrCnfg.size(), 1);
    QCOMPARE(bytes(lm.getHost().nomAddrCnfg.value(0)), QByteArray::fromHex("0111439708"));
    QCOMPARE(lm.getHost().nomNvCnfg.size(), 5);
    QVERIFY(printed.contains(QStringLiteral("\n  Bindings")));

    // Compared: a device holding the nominal tables is configured, one that differs is not.
    for (bool asNominal : {true, false}) {
        CLm other(nullptr, &log);
        // The rounds share one log text, so it is emptied for the endsWith check below to see this
        // round alone.
        printed.clear();
        Node device = CLmProbe::nodes(lm).value(0x11);
        // Copying the nominal tables into the actual ones gives a device that agrees by
        // construction. For the other round one byte is then changed, the node number in address
        // entry 0, from 0x12 to 0x13.
        device.nvCnfg = device.nomNvCnfg;
        device.addrCnfg = device.nomAddrCnfg;
        if (!asNominal)
            device.addrCnfg[0].bytes[1] = 0x13;
        CLmProbe::host(other) = host;
        CLmProbe::nodes(other).insert(0x11, device);
        // A difference is not an error of the check itself: the code is LonResultOk in both rounds
        // and only the mode tells them apart.
        QCOMPARE(other.checkConfiguration(true, true).code, LonResultOk);
        QCOMPARE(other.getMode(), asNominal ? LmConfigured : LmReconfigRequired);
        // The log has to name the node and the table index of the difference, and must not end
        // with that line when the tables agree.
        QCOMPARE(printed.endsWith(QStringLiteral("\n\n  node 0x11 has wrong config on addr 0")),
                 !asNominal);
    }
}

// The successful write is checked in both framings, the refusal over RNI only.
void CLmTest::hostAddressTableGoesToTheInterface_data()
{
    QTest::addColumn<QString>("framing");
    QTest::addColumn<bool>("refused");
    QTest::newRow("rni") << "rni" << false;
    QTest::newRow("slta") << "slta" << false;
    QTest::newRow("refused") << "rni" << true;
}

void CLmTest::hostAddressTableGoesToTheInterface()
{
    QFETCH(QString, framing);
    QFETCH(bool, refused);
    // LonTalk answers a network management request with its low five bits, plus 0x20 on success.
    // For 0x66 success is thus 0x26, and the 6 inserted for the refused row is the failure answer.
    QJsonObject scenario{{"framing", framing}, {"keepalive_ms", 500}};
    if (refused)
        scenario.insert("faults", QJsonObject{{"response_codes", QJsonObject{{"0x66", 6}}}});
    lontest::Link link(scenario);
    QVERIFY(link.openReady());

    QString printed;
    QTextStream log(&printed);
    CLm lm(&link.nm, &log);
    Node& host = CLmProbe::host(lm);
    // Two entries of different kinds: the first addresses node 0x11 in subnet 8, the second has
    // bit 0x80 set in its first byte, which marks a group address.
    host.nomAddrCnfg = {NM_query_addr_response::fromBytes(0x01, 0x11, 0x43, 0x97, 0x08),
                        NM_query_addr_response::fromBytes(0x83, 0x02, 0x43, 0x97, 0x01)};
    // setHostNomAddrGroupCnfg is refused in the modes before the configuration check, so the mode
    // is set as the check would leave it.
    CLmProbe::setMode(lm, LmReconfigRequired);

    const LonResult result = lm.setHostNomAddrGroupCnfg();
    log.flush();
    const QList<QJsonObject> updates = link.messages(0x66);
    if (refused) {
        // The first refusal ends the operation: entry 1 is neither sent nor logged, which is why
        // there is one update and one log line.
        QCOMPARE(result.code, InterfaceError);
        QCOMPARE(printed, QStringLiteral("\n  setHostNomAddrGroupCnfg 0 ...failed"));
        QCOMPARE(updates.size(), 1);
        return;
    }
    QCOMPARE(result.code, LonResultOk);
    QCOMPARE(printed, QStringLiteral("\n  setHostNomAddrGroupCnfg 0 ...ok"
                                     "\n  setHostNomAddrGroupCnfg 1 ...ok"));
    QCOMPARE(updates.size(), 2);
    // Each message is the code 0x66, the entry's index and then its five bytes unchanged.
    QCOMPARE(updates.at(0).value("data").toString(), QStringLiteral("66000111439708"));
    QCOMPARE(updates.at(1).value("data").toString(), QStringLiteral("66018302439701"));
    for (const QJsonObject& update : updates) {
        QCOMPARE(update.value("cmd").toInt(), 0x22); // network management of the interface
        QCOMPARE(update.value("service").toInt(), 3);
    }
    QVERIFY(link.layoutErrors().isEmpty());
}

QTEST_GUILESS_MAIN(CLmTest)
#include "tst_clm.moc"

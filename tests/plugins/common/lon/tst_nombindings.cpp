// The NV binding calculation on small networks: one-to-one entries and their reuse, the host's
// own entry for an input it holds, group entries with member numbers, unacknowledged inputs,
// equal groups, selectors without partner, the damped-AC network, the comparison with what the
// devices hold and the printed tables.

#include "clmprobe.h"

#include "common/lon/cnombindings.h"

#include <QTextStream>
#include <QtTest>

using lontest::node;
using lontest::nv;

namespace {

// The default host of calculated(). A network without a node 0x20 is thus calculated with no host
// among its nodes.
constexpr quint8 hostNode = 0x20;
constexpr quint8 input = 0x00;
constexpr quint8 output = 0x01;

// Shows the first five bytes of each entry in hex, with entries joined by a bar. An empty table
// gives an empty string, which is how the tests check that a node got no entry.
QString hex(const QList<NM_query_addr_response>& table)
{
    QStringList entries;
    for (const NM_query_addr_response& entry : table)
        entries << QByteArray(reinterpret_cast<const char*>(entry.bytes), 5).toHex(' ');
    return entries.join(QStringLiteral(" | "));
}

// Gives one number per NV in index order: the position in the node's address table that the NV
// uses, or 15 when it uses none.
QList<int> addressIndexes(const Node& n)
{
    QList<int> indexes;
    for (const NM_query_nv_cnfg_response& entry : n.nomNvCnfg)
        indexes << entry.addressIndex();
    return indexes;
}

// Adds NV definitions in index order and counts them.
void define(Node& n, const QList<Nv>& definitions)
{
    // The key is the size before the insertion, so definitions get the indexes 0, 1, 2 and so on.
    // The map must have no gaps, or a new definition could replace one already there.
    for (const Nv& definition : definitions)
        n.nvs.insert(quint8(n.nvs.size()), definition);
    n.nvCount = quint8(n.nvs.size());
}

// Takes the table by value because the calculation writes its results into the nodes it is given.
// The caller's input stays as it was and the changed copy is returned. The null log turns printing
// off.
NodeTable calculated(NodeTable nodes, quint8 host = hostNode)
{
    CNomBindings(host, nodes, nullptr).calculateNominal();
    return nodes;
}

} // namespace

class NomBindingsTest : public QObject
{
    Q_OBJECT

private slots:
    void oneToOneEntryIsReused();
    void hostInputGetsItsOwnEntry();
    void groupEntries_data();
    void groupEntries();
    void equalGroupIsReused();
    void selectorWithoutPartnerStaysUnbound();
    void severalOutputsLeadTheirBindings();
    void dampedAcNetwork();
    void compareWithActual_data();
    void compareWithActual();
};

void NomBindingsTest::oneToOneEntryIsReused()
{
    NodeTable nodes;
    nodes[0x11] = node(1, 0x11);
    // The subnets differ so that the last byte of the expected entry tells whose subnet was taken:
    // 02 belongs to the receiver 0x12, while the sender 0x11 is in subnet 1.
    nodes[0x12] = node(2, 0x12);
    define(nodes[0x11], {nv(2, output, 1, 1), nv(2, output, 1, 2)});
    define(nodes[0x12], {nv(2, input, 1, 1), nv(2, input, 1, 2)});

    const NodeTable result = calculated(nodes);

    // One subnet/node entry towards the input's node (subnet 2), used by both outputs.
    QCOMPARE(hex(result[0x11].nomAddrCnfg), QStringLiteral("01 12 43 97 02"));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(addressIndexes(result[0x11]), (QList<int>{0, 0}));
    QCOMPARE(hex(result[0x12].nomAddrCnfg), QString());
    // An input of a one-to-one binding needs no address entry on an ordinary node, so both stay at
    // 15 and the table above stays empty. The host is the exception, see the next test.
    QCOMPARE(addressIndexes(result[0x12]), (QList<int>{15, 15}));
    // The rest of each entry is the definition's: direction bit and selector.
    QCOMPARE(int(result[0x11].nomNvCnfg.at(0).bytes[0]), 0x41);
    QCOMPARE(int(result[0x12].nomNvCnfg.at(1).bytes[1]), 0x02);
}

// The host differs from other nodes: its input 3/3 gets an entry that points back to the sending
// node 0x11. Its output 9/9 has no partner and stays at 15, which also shows that the index is set
// for each NV and not for the whole node.
void NomBindingsTest::hostInputGetsItsOwnEntry()
{
    NodeTable nodes;
    nodes[0x11] = node(8, 0x11);
    nodes[hostNode] = node(8, hostNode);
    define(nodes[0x11], {nv(2, output, 3, 3)});
    define(nodes[hostNode], {nv(2, output, 9, 9), nv(2, input, 3, 3)});

    const NodeTable result = calculated(nodes);

    QCOMPARE(hex(result[0x11].nomAddrCnfg), QStringLiteral("01 20 43 97 08"));
    QCOMPARE(hex(result[hostNode].nomAddrCnfg), QStringLiteral("01 11 43 97 08"));
    QCOMPARE(addressIndexes(result[hostNode]), (QList<int>{15, 0}));
}

// Every member gets its group entry whatever the service is, but an input refers to that entry
// only with service 0. With services 1 and 2 its index is 15.
void NomBindingsTest::groupEntries_data()
{
    QTest::addColumn<int>("service");
    QTest::addColumn<int>("inputIndex");
    QTest::newRow("acknowledged") << 0 << 0;
    QTest::newRow("unacknowledged-repeated") << 1 << 15;
    QTest::newRow("unacknowledged") << 2 << 15;
}

void NomBindingsTest::groupEntries()
{
    QFETCH(int, service);
    QFETCH(int, inputIndex);
    NodeTable nodes;
    for (quint8 n : {0x11, 0x12, 0x13})
        nodes[n] = node(1, n);
    // One output and two inputs on a shared selector need a group. Its output becomes member 0 and
    // the inputs follow in node order as 1 and 2, which is the second byte of the entries below.
    // The last byte, 01, is the group number.
    define(nodes[0x11], {nv(4, output, 5, 7, quint8(service))});
    define(nodes[0x12], {nv(4, input, 5, 7, quint8(service))});
    define(nodes[0x13], {nv(4, input, 5, 7, quint8(service))});

    const NodeTable result = calculated(nodes);

    QCOMPARE(hex(result[0x11].nomAddrCnfg), QStringLiteral("83 00 43 97 01"));
    QCOMPARE(hex(result[0x12].nomAddrCnfg), QStringLiteral("83 01 43 97 01"));
    QCOMPARE(hex(result[0x13].nomAddrCnfg), QStringLiteral("83 02 43 97 01"));
    QCOMPARE(addressIndexes(result[0x11]), QList<int>{0});
    QCOMPARE(addressIndexes(result[0x12]), QList<int>{inputIndex});
    QCOMPARE(addressIndexes(result[0x13]), QList<int>{inputIndex});
}

void NomBindingsTest::equalGroupIsReused()
{
    NodeTable nodes;
    for (quint8 n : {0x11, 0x12, 0x13})
        nodes[n] = node(1, n);
    // Two selectors between the same nodes and directions, then one between other nodes.
    define(nodes[0x11], {nv(4, output, 5, 7), nv(4, output, 5, 8), nv(4, input, 6, 9)});
    define(nodes[0x12], {nv(4, input, 5, 7), nv(4, input, 5, 8), nv(4, output, 6, 9)});
    define(nodes[0x13], {nv(4, input, 5, 7), nv(4, input, 5, 8), nv(4, input, 6, 9)});

    const NodeTable result = calculated(nodes);

    // Selectors 5/7 and 5/8 share group 1, so the NVs 0 and 1 of each node have the same index.
    // Selector 6/9 is sent by 0x12 and needs group 2, where 0x12 is member 0 and 0x11 becomes
    // member 1.
    QCOMPARE(hex(result[0x11].nomAddrCnfg), QStringLiteral("83 00 43 97 01 | 83 01 43 97 02"));
    QCOMPARE(hex(result[0x12].nomAddrCnfg), QStringLiteral("83 01 43 97 01 | 83 00 43 97 02"));
    QCOMPARE(hex(result[0x13].nomAddrCnfg), QStringLiteral("83 02 43 97 01 | 83 02 43 97 02"));
    QCOMPARE(addressIndexes(result[0x11]), (QList<int>{0, 0, 1}));
    QCOMPARE(addressIndexes(result[0x12]), (QList<int>{0, 0, 1}));
    QCOMPARE(addressIndexes(result[0x13]), (QList<int>{0, 0, 1}));
}

// Selector 2/2 has only inputs and 3/3 only outputs. Equal selectors alone make no binding; both
// directions have to be present.
void NomBindingsTest::selectorWithoutPartnerStaysUnbound()
{
    NodeTable nodes;
    nodes[0x11] = node(1, 0x11);
    nodes[0x12] = node(1, 0x12);
    define(nodes[0x11], {nv(1, input, 2, 2), nv(1, output, 3, 3)});
    define(nodes[0x12], {nv(1, input, 2, 2), nv(1, output, 3, 3)});
    nodes[0x12].nvCount = 3; // a device NV without definition gets an all-zero one

    // The object is kept here, unlike in calculated(), because its list of bindings is checked as
    // well as the nodes.
    CNomBindings bindings(hostNode, nodes, nullptr);
    bindings.calculateNominal();

    QVERIFY(bindings.bindings().isEmpty());
    QCOMPARE(addressIndexes(nodes[0x11]), (QList<int>{15, 15}));
    QCOMPARE(addressIndexes(nodes[0x12]), (QList<int>{15, 15, 15}));
    QVERIFY(nodes[0x11].nomAddrCnfg.isEmpty() && nodes[0x12].nomAddrCnfg.isEmpty());
    // The two selector bytes are zero and the last byte carries the address index 15 as 0f.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(nodes[0x12].nomNvCnfg.at(2).bytes), 3),
             QByteArray::fromHex("00000f"));
    // The calculation also adds the missing definition to the node, up to the raised nvCount.
    QVERIFY(nodes[0x12].nvs.contains(2));
}

void NomBindingsTest::severalOutputsLeadTheirBindings()
{
    NodeTable nodes;
    for (quint8 n : {0x11, 0x12, 0x13, 0x14})
        nodes[n] = node(1, n);
    // Selector 1/1: inputs on 0x11 and 0x12, outputs on 0x13 and 0x14 (kind 2 each).
    // Selector 2/2: an input on 0x11, outputs on 0x12 and 0x13 (kind 0 each).
    define(nodes[0x11], {nv(1, input, 1, 1), nv(1, input, 2, 2)});
    define(nodes[0x12], {nv(1, input, 1, 1), nv(1, output, 2, 2)});
    define(nodes[0x13], {nv(1, output, 1, 1), nv(1, output, 2, 2)});
    define(nodes[0x14], {nv(1, output, 1, 1)});

    CNomBindings bindings(hostNode, nodes, nullptr);
    bindings.calculateNominal();

    // Each binding becomes a short text such as "2: o13 i11 i12": the kind, then the members with
    // direction and node in hex. This fixes the order of bindings and members too.
    QStringList shapes;
    for (const NvBinding& binding : bindings.bindings()) {
        QString shape = QString::number(binding.kind) + QLatin1Char(':');
        for (const NvMember& member : binding.members)
            shape += QString::asprintf(" %c%02x", member.direction ? 'o' : 'i', member.node);
        shapes << shape;
    }
    // Each output leads a binding of its own, so selector 1/1 with two outputs gives two bindings
    // that repeat the same inputs.
    QCOMPARE(shapes, (QStringList{"2: o13 i11 i12", "2: o14 i11 i12", "0: o12 i11",
                                  "0: o13 i11"}));
    // Two groups for the two outputs of selector 1/1; both one-to-one outputs reach 0x11.
    QCOMPARE(hex(nodes[0x11].nomAddrCnfg), QStringLiteral("83 01 43 97 01 | 83 01 43 97 02"));
    // The outputs of 0x13 need different entries: the first leads group 1 as member 0, the second
    // addresses node 0x11 directly. Hence the indexes 0 and 1.
    QCOMPARE(hex(nodes[0x13].nomAddrCnfg), QStringLiteral("83 00 43 97 01 | 01 11 43 97 01"));
    QCOMPARE(addressIndexes(nodes[0x13]), (QList<int>{0, 1}));
    // The input of several groups points to the last one written.
    QCOMPARE(addressIndexes(nodes[0x11]), (QList<int>{1, 15}));
}

void NomBindingsTest::dampedAcNetwork()
{
    Node host;
    Node controller;
    lontest::dampedAcNodes(host, controller);
    // The table is keyed by node address, which the calculation is also given for the host.
    NodeTable nodes{{host.node, host}, {controller.node, controller}};
    QString printed;
    QTextStream log(&printed);

    CNomBindings bindings(host.node, nodes, &log);
    bindings.calculateNominal();

    for (const NvBinding& binding : bindings.bindings())
        QCOMPARE(binding.kind, qint32(NvBinding::OneToOne));
    QCOMPARE(bindings.bindings().size(), 5);
    QCOMPARE(hex(nodes[0x11].nomAddrCnfg), QStringLiteral("01 12 43 97 08"));
    QCOMPARE(hex(nodes[0x12].nomAddrCnfg), QStringLiteral("01 11 43 97 08"));
    // The two nodes share five one-to-one bindings, so a single entry each is enough. The inputs 1
    // and 2 of 0x11 stay at 15, while the host 0x12 uses its entry for inputs as well as outputs.
    QCOMPARE(addressIndexes(nodes[0x11]), (QList<int>{0, 15, 15, 0, 0}));
    QCOMPARE(addressIndexes(nodes[0x12]), (QList<int>{0, 0, 0, 0, 0}));

    const QString equalLine = QStringLiteral("\n") + QString(68, QLatin1Char('='));
    const QString head =
        QStringLiteral("\n+ nb + selec + partners ++++++++++++++++++++++++++++++++++++++++++++");
    // The layout is compared character by character, including the blank line at the start and the
    // space after each partner in the second table.
    QVERIFY2(printed.startsWith(QStringLiteral("\n") + equalLine +
                                QStringLiteral("\n  Equal Selector Vectors") + equalLine + head +
                                QStringLiteral("\n|  0 | 17  1 |   o11.00  i12.00")),
             qPrintable(printed));
    // This table prints selectors in decimal, the bindings table in hex: the last selector appears
    // here as 17 34 and there as 11 22.
    QVERIFY(printed.contains(QStringLiteral("\n|  4 | 17 34 |   o11.04  i12.04\n") +
                             QString(68, QLatin1Char('+'))));
    QVERIFY(printed.contains(QStringLiteral("\n  Bindings") + equalLine + head +
                             QStringLiteral("\n|  0 | 11  1 | o11.00 -> i12.00 ") +
                             QStringLiteral("\n|  1 | 12  2 | o12.01 -> i11.01 ")));
    QVERIFY(printed.endsWith(QStringLiteral("\n|  4 | 11 22 | o11.04 -> i12.04 \n") +
                             QString(68, QLatin1Char('+'))));
}

// The message may be empty although the tables differ: a shorter address table shows only in the
// return value. A longer address table counts as equal, but a longer NV table does not. The
// nominal NV table ends at index 4, so the surplus entry is reported as nv 5.
void NomBindingsTest::compareWithActual_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("equal");
    QTest::addColumn<QString>("message");
    QTest::newRow("as nominal") << "" << true << "";
    QTest::newRow("state") << "state" << false << "\n\n  node 0x12 has wrong state 6";
    QTest::newRow("address") << "address" << false
                             << "\n\n  node 0x8/0x12 has wrong address 0x1/0x7d";
    QTest::newRow("nv entry") << "nv" << false << "\n\n  node 0x12 has wrong config on nv 3";
    QTest::newRow("nv table longer") << "nv longer" << false
                                     << "\n\n  node 0x12 has wrong config on nv 5";
    QTest::newRow("addr entry") << "addr" << false << "\n\n  node 0x12 has wrong config on addr 0";
    QTest::newRow("addr table shorter") << "addr shorter" << false << "";
    QTest::newRow("addr beyond nominal") << "addr longer" << true << "";
}

void NomBindingsTest::compareWithActual()
{
    QFETCH(QString, fault);
    QFETCH(bool, equal);
    QFETCH(QString, message);
    Node host;
    Node controller;
    lontest::dampedAcNodes(host, controller);
    NodeTable nodes{{host.node, host}, {controller.node, controller}};
    // Has to run while both nodes are in the table, as without its partner the controller would
    // get no bindings. The host is removed afterwards so that only the controller is compared.
    CNomBindings(host.node, nodes, nullptr).calculateNominal();
    nodes.remove(host.node);
    // The controller 8/0x12 here, holding its nominal tables.
    Node& device = nodes[0x11];
    // The table key stays 0x11 while the node now says 0x12. The expected messages name 0x12, so
    // they come from the node's own fields and not from the key.
    device.node = device.nodeBootup = 0x12;
    // Starting from exact copies of the nominal tables, each row brings in one difference only.
    device.nvCnfg = device.nomNvCnfg;
    device.addrCnfg = device.nomAddrCnfg;
    // The row "as nominal" matches no branch and leaves the device unchanged. For "nv", NV 3 goes
    // from index 0 to 2; for "addr", the subnet byte of entry 0 goes from 8 to 9.
    if (fault == "state")
        device.state = 6;
    else if (fault == "address")
        device.subnetBootup = 1, device.nodeBootup = 0x7D;
    else if (fault == "nv")
        device.nvCnfg[3].setAddressIndex(2);
    else if (fault == "nv longer")
        device.nvCnfg.append(NM_query_nv_cnfg_response());
    else if (fault == "addr")
        device.addrCnfg[0].bytes[4] = 9;
    else if (fault == "addr shorter")
        device.addrCnfg.clear();
    else if (fault == "addr longer")
        device.addrCnfg.append(NM_query_addr_response::fromBytes(1, 2, 3, 4, 5));

    QString printed;
    QTextStream log(&printed);
    // A new object can compare because the nominal tables are stored in the nodes, not in the
    // object that calculated them.
    QCOMPARE(CNomBindings(host.node, nodes, &log).compareWithActual(), equal);
    QCOMPARE(printed, message);
    // The verdict must not depend on whether a log is given.
    QCOMPARE(CNomBindings(host.node, nodes, nullptr).compareWithActual(), equal);
}

QTEST_GUILESS_MAIN(NomBindingsTest)
#include "tst_nombindings.moc"

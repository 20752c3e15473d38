// Network image files: the nominal tables written and read back, the entry layouts of the
// attributes, node matching by program ID and the checks against the network, malformed and
// unreadable files, and a failed write that leaves the older file whole.

#include "clmprobe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using lontest::node;

namespace {

// Flattens a table to three bytes per entry, so that a whole table can be compared with one hex
// string. The overload below does the same with the five bytes of an address entry.
QByteArray bytes(const QList<NM_query_nv_cnfg_response>& table)
{
    QByteArray all;
    for (const NM_query_nv_cnfg_response& entry : table)
        all.append(reinterpret_cast<const char*>(entry.bytes), 3);
    return all;
}

QByteArray bytes(const QList<NM_query_addr_response>& table)
{
    QByteArray all;
    for (const NM_query_addr_response& entry : table)
        all.append(reinterpret_cast<const char*>(entry.bytes), 5);
    return all;
}

// Nodes 1/5 "PM_VTT01" (version 14, 2 NVs) and 8/0x11 "DAMP" (version 0xE0F, variant 1).
void twoNodes(CLm& lm)
{
    Node a = node(1, 5, QStringLiteral("PM_VTT01"));
    // Version, variant and NV count are what the reader checks against the file. The other
    // fixtures in this file repeat these values, so a change here has to be carried over to them.
    a.version = 14;
    a.nvCount = 2;
    a.nomNvCnfg = {NM_query_nv_cnfg_response::fromBytes(0xD1, 0x01, 0xFA),
                   NM_query_nv_cnfg_response::fromBytes(0x22, 0x33, 0x0F)};
    a.nomAddrCnfg = {NM_query_addr_response::fromBytes(0x01, 0x92, 0x43, 0x97, 0x08)};
    Node b = node(8, 0x11, QStringLiteral("DAMP"));
    b.version = 0xE0F;
    b.variant = 1;
    b.nvCount = 1;
    b.nomNvCnfg = {NM_query_nv_cnfg_response::fromBytes(0x51, 0x01, 0x00)};
    b.nomAddrCnfg = {NM_query_addr_response::fromBytes(0x83, 0x02, 0x43, 0x97, 0x01),
                     NM_query_addr_response::fromBytes(0x00, 0x00, 0x00, 0x00, 0x00)};
    // The key is the node number alone, which is why the tests look the nodes up as 5 and 0x11.
    CLmProbe::nodes(lm).insert(a.node, a);
    CLmProbe::nodes(lm).insert(b.node, b);
}

// The same network as read from the devices, with empty nominal tables.
void twoNodesEmpty(CLm& lm)
{
    // The identity fields stay, so the nodes still match a file, and any nominal entry found after
    // a read must have come from that file.
    twoNodes(lm);
    for (Node& n : CLmProbe::nodes(lm)) {
        n.nomNvCnfg.clear();
        n.nomAddrCnfg.clear();
    }
}

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // A short write counts as a failure too, since the number of bytes written is compared with
    // the size of the text.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QByteArray readText(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An opening tag that agrees with node 0x11 of twoNodes in id, count, variant and version. Users
// add the children and the closing tag themselves.
const QByteArray nodeDamp =
    R"(<node id="DAMP" nv_cnt="1" variant="1" version="0xE0F">)";

} // namespace

// The slots share nothing but the temporary folder; each one builds its own networks and uses its
// own file names.
class LonImageTest : public QObject
{
    Q_OBJECT

private slots:
    void writtenAndReadBack();
    void attributesGiveEntries();
    void nodeMatching_data();
    void nodeMatching();
    void unreadableOrContradictingFiles_data();
    void unreadableOrContradictingFiles();
    void failedWriteLeavesOlderFile();

private:
    // Lives as long as the test object and removes the folder with its files when destroyed.
    QTemporaryDir m_dir;
};

void LonImageTest::writtenAndReadBack()
{
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(QStringLiteral("netImageNom.xml"));
    CLm written(nullptr, nullptr);
    twoNodes(written);
    // A single nonzero byte in second place shows the byte order in the neuron_id text checked
    // below.
    CLmProbe::nodes(written)[5].neuronId[1] = 0xA1;
    // True selects the nominal tables; the second write further down passes false for the actual
    // ones.
    QVERIFY(written.writeNetworkConfigurationToXmlFile(path, true));

    const QString text = QString::fromUtf8(readText(path));
    QVERIFY2(text.startsWith(QStringLiteral("<!DOCTYPE netcnfg>\n<netcnfg>\n <node ")), qPrintable(text));
    // Versions are written in upper-case hex without padding: 14 becomes 0xE.
    QVERIFY(text.contains(QStringLiteral("version=\"0xE\"")));
    QVERIFY(text.contains(QStringLiteral("version=\"0xE0F\"")));
    QVERIFY(text.contains(QStringLiteral("id=\"PM_VTT01\"")));
    QVERIFY(text.contains(QStringLiteral("neuron_id=\"0x 00 A1 00 00 00 00\"")));
    QVERIFY(text.indexOf(QStringLiteral("id=\"PM_VTT01\"")) < text.indexOf(QStringLiteral("id=\"DAMP\"")));
    QVERIFY(text.contains(QStringLiteral("\n  <nv_cnfg>\n   <nv ")));

    // A second network with the same identities but empty tables, so that equal tables can only
    // stem from the file.
    CLm read(nullptr, nullptr);
    twoNodesEmpty(read);
    QVERIFY(read.readNetworkNomConfigurationFromXmlFile(path));
    for (quint8 n : {5, 0x11}) {
        QCOMPARE(bytes(CLmProbe::nodes(read)[n].nomNvCnfg),
                 bytes(CLmProbe::nodes(written)[n].nomNvCnfg));
        QCOMPARE(bytes(CLmProbe::nodes(read)[n].nomAddrCnfg),
                 bytes(CLmProbe::nodes(written)[n].nomAddrCnfg));
    }

    // The actual tables when asked for them; a network without external nodes.
    CLmProbe::nodes(written)[5].nvCnfg = {NM_query_nv_cnfg_response::fromBytes(0x40, 0x07, 0x2F)};
    QVERIFY(written.writeNetworkConfigurationToXmlFile(path, false));
    QVERIFY(QString::fromUtf8(readText(path)).contains(QStringLiteral("selector_lo=\"7\"")));
    CLm empty(nullptr, nullptr);
    QVERIFY(empty.writeNetworkConfigurationToXmlFile(path, true));
    // Writing to the same path replaces the longer file completely, and a network without nodes
    // leaves just a self-closing root.
    QCOMPARE(readText(path), QByteArray("<!DOCTYPE netcnfg>\n<netcnfg/>\n"));
}

void LonImageTest::attributesGiveEntries()
{
    const QString path = m_dir.filePath(QStringLiteral("example.xml"));
    // The root is named "other" on purpose: the reader finds the node elements without insisting
    // on netcnfg.
    QVERIFY(writeText(path, "<!DOCTYPE netcnfg>\n<other>" + nodeDamp +
                                R"(<nv_cnfg><nv selector_hi="17" direction="1" priority="0"
 selector_lo="1" addr_index="0" auth="0" service="0" turnaround="0"/>
<nv selector_hi="255" direction="3" priority="1" selector_lo="300" addr_index="31"
 auth="1" service="7" turnaround="1"/><nv/></nv_cnfg>
<addr_cnfg><addr type="1" member_or_node="18" domain="0" retry="3" rpt_timer="4" tx_timer="7"
 rcv_timer="9" group_or_subnet="8"/><addr type="x" member_or_node="-1"/></addr_cnfg>
</node></other>)"));
    CLm lm(nullptr, nullptr);
    twoNodesEmpty(lm);
    QVERIFY(lm.readNetworkNomConfigurationFromXmlFile(path));
    // The example entries; fields cut to their bits; missing or non-numeric attributes as 0.
    QCOMPARE(bytes(CLmProbe::nodes(lm)[0x11].nomNvCnfg),
             QByteArray::fromHex("510100" "ff2cff" "000000"));
    // Member 18 is 0x12; rpt_timer 4 and retry 3 share the byte 0x43, rcv_timer 9 and tx_timer 7
    // the byte 0x97, and the group 8 comes last. In the second entry the -1 ends up as 0 and is
    // not cut to its low bits.
    QCOMPARE(bytes(CLmProbe::nodes(lm)[0x11].nomAddrCnfg),
             QByteArray::fromHex("0112439708" "0000000000"));
    QVERIFY(CLmProbe::nodes(lm)[5].nomNvCnfg.isEmpty()); // not in the file
}

// The columns nv11 and addr11 hold the tables expected at node 0x11 after the read. Every row here
// must read successfully, even where nothing is taken over.
void LonImageTest::nodeMatching_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("nv11");
    QTest::addColumn<QByteArray>("addr11");
    const QByteArray nv = R"(<nv selector_hi="1"/>)";
    const QByteArray addr = R"(<addr type="1"/>)";
    // A table that occurs twice within one node element is not taken over at all, while the other
    // table of that node is still read.
    QTest::newRow("two nv_cnfg children")
        << nodeDamp + "<nv_cnfg>" + nv + "</nv_cnfg><nv_cnfg>" + nv +
               "</nv_cnfg><addr_cnfg>" + addr + "</addr_cnfg></node>"
        << QByteArray() << QByteArray::fromHex("0100000000");
    QTest::newRow("two addr_cnfg children")
        << nodeDamp + "<nv_cnfg>" + nv + "</nv_cnfg><addr_cnfg>" + addr +
               "</addr_cnfg><addr_cnfg/></node>"
        << QByteArray::fromHex("010000") << QByteArray();
    // Unlike doubled tables, doubled node elements both count: each adds its one entry, giving
    // two.
    QTest::newRow("two elements with one id append")
        << nodeDamp + "<nv_cnfg>" + nv + "</nv_cnfg></node>" + nodeDamp + "<nv_cnfg>" + nv +
               "</nv_cnfg></node>"
        << QByteArray::fromHex("010000010000") << QByteArray();
    // The nv_cnt of 9 fits no node here, yet it does no harm because an element with an unknown id
    // is passed over before any check.
    QTest::newRow("unknown id skipped")
        << QByteArray(R"(<node id="OTHER" nv_cnt="9"><nv_cnfg>)") + nv + "</nv_cnfg></node>"
        << QByteArray() << QByteArray();
    // The other attributes agree with node 0x11 and "DAM" is the start of its id, so a prefix
    // match would wrongly fill the table.
    QTest::newRow("id is exact")
        << QByteArray(R"(<node id="DAM" nv_cnt="1" variant="1" version="0xE0F"><nv_cnfg>)") +
               nv + "</nv_cnfg></node>"
        << QByteArray() << QByteArray();
}

void LonImageTest::nodeMatching()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, nv11);
    QFETCH(QByteArray, addr11);
    const QString path = m_dir.filePath(QStringLiteral("matching.xml"));
    QVERIFY(writeText(path, "<netcnfg>" + body + "</netcnfg>"));
    CLm lm(nullptr, nullptr);
    twoNodesEmpty(lm);
    QVERIFY(lm.readNetworkNomConfigurationFromXmlFile(path));
    QCOMPARE(bytes(CLmProbe::nodes(lm)[0x11].nomNvCnfg), nv11);
    QCOMPARE(bytes(CLmProbe::nodes(lm)[0x11].nomAddrCnfg), addr11);
    // No row names node 5, so its table has to stay empty.
    QVERIFY(CLmProbe::nodes(lm)[5].nomNvCnfg.isEmpty());
}

void LonImageTest::unreadableOrContradictingFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("nv5");
    // A valid element for node 5 that comes before the contradicting one. Its nv_cnt of 2 is
    // compared with the node's count and not with the single nv child, so its one entry 02 00 00
    // is loaded.
    const QByteArray first =
        R"(<node id="PM_VTT01" nv_cnt="2" version="0xE"><nv_cnfg><nv selector_hi="2"/></nv_cnfg></node>)";
    QTest::newRow("missing file") << "absent.xml" << QByteArray() << QByteArray();
    // Cut off inside a tag, so the parser fails before any node element is complete and node 5
    // stays empty.
    QTest::newRow("malformed") << "bad.xml" << QByteArray("<netcnfg><node id=\"DAMP\"")
                               << QByteArray();
    QTest::newRow("empty") << "empty.xml" << QByteArray("") << QByteArray();
    // From here on the files are well-formed, and each differs from node 0x11 in just one
    // attribute, so each check is tested by itself.
    QTest::newRow("nv count differs")
        << "nvcnt.xml"
        << "<netcnfg>" + first + R"(<node id="DAMP" nv_cnt="2" variant="1" version="0xE0F"/>)" +
               "</netcnfg>"
        << QByteArray::fromHex("020000");
    QTest::newRow("variant differs")
        << "variant.xml"
        << "<netcnfg>" + first + R"(<node id="DAMP" nv_cnt="1" variant="0" version="0xE0F"/>)" +
               "</netcnfg>"
        << QByteArray::fromHex("020000");
    QTest::newRow("version differs")
        << "version.xml"
        << "<netcnfg>" + first + R"(<node id="DAMP" nv_cnt="1" variant="1" version="0xE0E"/>)" +
               "</netcnfg>"
        << QByteArray::fromHex("020000");
    // The first three digits equal the node's version, so a reader that merely cut the number
    // short would accept this file.
    QTest::newRow("version longer than three digits")
        << "version4.xml"
        << "<netcnfg>" + first + R"(<node id="DAMP" nv_cnt="1" variant="1" version="0xE0F0"/>)" +
               "</netcnfg>"
        << QByteArray::fromHex("020000");
}

void LonImageTest::unreadableOrContradictingFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, nv5);
    const QString path = m_dir.filePath(name);
    // The first row needs a path at which no file exists, so nothing is written for it.
    if (name != QStringLiteral("absent.xml"))
        QVERIFY(writeText(path, text));
    CLm lm(nullptr, nullptr);
    twoNodesEmpty(lm);
    QVERIFY(!lm.readNetworkNomConfigurationFromXmlFile(path));
    // Entries of node elements before the contradicting one stay, as nothing else changed.
    QCOMPARE(bytes(CLmProbe::nodes(lm)[5].nomNvCnfg), nv5);
    // The contradicting node itself gets nothing.
    QVERIFY(CLmProbe::nodes(lm)[0x11].nomNvCnfg.isEmpty());
    QVERIFY(CLmProbe::nodes(lm)[0x11].nomAddrCnfg.isEmpty());
}

void LonImageTest::failedWriteLeavesOlderFile()
{
    // A version above three hexadecimal digits is written, but cannot be read back equal.
    CLm lm(nullptr, nullptr);
    twoNodes(lm);
    CLmProbe::nodes(lm)[0x11].version = 0x1E0F;
    const QString path = m_dir.filePath(QStringLiteral("netImageAfterStartup.xml"));
    QVERIFY(lm.writeNetworkConfigurationToXmlFile(path, true));
    // Kept as the reference for the end of the test, where a failed write must leave exactly these
    // bytes.
    const QByteArray older = readText(path);
    QVERIFY(older.contains("version=\"0x1E0F\""));
    QVERIFY(!lm.readNetworkNomConfigurationFromXmlFile(path));

    // No folder to write into.
    QVERIFY(!lm.writeNetworkConfigurationToXmlFile(m_dir.filePath(QStringLiteral("no/such.xml")),
                                                   true));

    // A write cut off half way (the file size limit stands in for a full disk): false, and the
    // older file is still there as it was.
    for (int i = 0; i < 200; ++i) {
        // The numbers run from 20 to 119, clear of 5 and 0x11, with the second hundred reusing
        // them. The extra nodes make the new file far larger than the older one.
        Node n = node(2, quint8(20 + i % 100), QStringLiteral("N%1").arg(i));
        n.nomAddrCnfg = CLmProbe::nodes(lm)[0x11].nomAddrCnfg;
        CLmProbe::nodes(lm).insert(n.node, n);
    }
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write call fail with an error that the code under test can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // The limit lies a little above the older file's size, so the write starts normally and fails
    // part way. Only the soft limit is lowered, because a process may raise that again up to its
    // hard limit.
    small.rlim_cur = rlim_t(older.size() + 512);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit is restored. The limit holds for the whole
    // process, and a failing QVERIFY returns at once, which would leave it in force for whatever
    // is written afterwards.
    const bool written = lm.writeNetworkConfigurationToXmlFile(path, true);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
    QVERIFY(!written);
    QCOMPARE(readText(path), older);
    // The filter matches any file whose name contains this text, so a partly written temporary
    // file named after the target would show up as a second entry.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).filter(QStringLiteral("netImageAfterStartup")),
             QStringList{QStringLiteral("netImageAfterStartup.xml")});
}

QTEST_GUILESS_MAIN(LonImageTest)
#include "tst_lonimage.moc"

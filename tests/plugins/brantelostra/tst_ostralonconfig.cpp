// The LON network configuration that the Ostra plugin hands to the LON stack, field by field.

#include "ostralonconfig.h"

#include <QtTest>

// Builds a fresh LON configuration for each check and compares it with literal tables, so the
// slots share no state and can run in any order. Qt Test calls each private slot by itself and
// runs interfaceTypeFromTheSettings once per row that its _data partner adds.
class OstraLonConfigTest : public QObject
{
    Q_OBJECT

private slots:
    void interfaceTypeFromTheSettings_data();
    void interfaceTypeFromTheSettings();
    void hostRowAndAddress();
    void hostPresets();
    void subnetIds();
};

void OstraLonConfigTest::interfaceTypeFromTheSettings_data()
{
    // The column name and type must match the QFETCH in the test, which looks the value up by that
    // name.
    QTest::addColumn<int>("type");
    QTest::newRow("undefined") << 0;
    QTest::newRow("remote SLTA") << 2;
    QTest::newRow("remote RNI") << 3;
    QTest::newRow("LDV") << 4;
}

void OstraLonConfigTest::interfaceTypeFromTheSettings()
{
    QFETCH(int, type);
    QCOMPARE(OstraLon::networkConfiguration(type).interfaceType(), type);
}

void OstraLonConfigTest::hostRowAndAddress()
{
    const LonSocketConfig config = OstraLon::networkConfiguration(3);
    QCOMPARE(int(config.hostNode()), 22);
    QCOMPARE(int(config.hostSubnet()), 6);
    QVERIFY(config.validSystems().isEmpty());
    // A failed QCOMPARE returns from the slot, so first() below is not reached with an empty list.
    QCOMPARE(config.devices().size(), 1);
    const DEVICE& host = config.devices().first();
    QCOMPARE(int(host.subnet), 6);
    QCOMPARE(int(host.node), 22);
    QCOMPARE(int(host.version), 0);
    QCOMPARE(int(host.nvCount), 6);
    // Selector high and low, length, flags (direction in bit 0, service in bits 3 and 4).
    const int rows[6][4] = {{0x12, 0x01, 8, 0x08},  {0x16, 0x02, 6, 0x01}, {0x16, 0x41, 8, 0x01},
                            {0x16, 0x42, 12, 0x00}, {0x16, 0x43, 4, 0x01}, {0x16, 0x44, 18, 0x00}};
    // Order counts: rows[i] is held against nvs[i]. In row 0, flags 0x08 has bit 0 clear and bit 3
    // set. The high byte 0x16 is 22, the host node checked above.
    for (int i = 0; i < 6; ++i) {
        const NvPreset& nv = host.nvs[i];
        QCOMPARE(int(nv.selectorHi), rows[i][0]);
        QCOMPARE(int(nv.selectorLo), rows[i][1]);
        QCOMPARE(int(nv.length), rows[i][2]);
        QCOMPARE(int(nv.flags), rows[i][3]);
    }
}

void OstraLonConfigTest::hostPresets()
{
    const LonSocketConfig config = OstraLon::networkConfiguration(2);
    const QList<int> versions{0x22B, 0x22C, 0x22D, 0x22E, 0x22F, 0x230, 0x301, 0x302, 0x303};
    QCOMPARE(config.hostPresets().size(), versions.size());
    for (int p = 0; p < versions.size(); ++p) {
        const HOST_PRESET& preset = config.hostPresets().at(p);
        QCOMPARE(int(preset.node), 20);
        QCOMPARE(int(preset.version), versions.at(p));
        QCOMPARE(int(preset.nvIndexCount), 6);
        // Pairs of nvIndex and addrIndex. Address indexes 1 and 2 lie within the three entries
        // checked below, 15 lies outside them.
        const int indexes[6][2] = {{0, 15}, {1, 1}, {2, 1}, {3, 15}, {4, 2}, {5, 15}};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(int(preset.nvIndexes[i].nvIndex), indexes[i][0]);
            QCOMPARE(int(preset.nvIndexes[i].addrIndex), indexes[i][1]);
        }
        QCOMPARE(int(preset.addrCount), 3);
        // type, member or node, domain, retry, repeat, transmit, receive, group or subnet
        const int entries[3][8] = {
            {0x84, 3, 0, 3, 3, 6, 5, 1}, {1, 18, 0, 3, 2, 5, 4, 6}, {1, 20, 0, 3, 2, 5, 4, 6}};
        for (int e = 0; e < 3; ++e) {
            const HostAddrPreset& a = preset.addrs[e];
            // The members must stand in the column order of entries, since both arrays are
            // compared by position.
            const int actual[8] = {a.type,      a.member_or_node, a.domain,    a.retry,
                                   a.rpt_timer, a.tx_timer,       a.rcv_timer, a.group_or_subnet};
            for (int f = 0; f < 8; ++f)
                QCOMPARE(actual[f], entries[e][f]);
        }
    }
}

void OstraLonConfigTest::subnetIds()
{
    const QVector<SubnetId> ids = OstraLon::networkConfiguration(3).subnetIds();
    QCOMPARE(ids.size(), 3);
    // The order is part of the check: the nodes run 18, 20, 19, not ascending.
    const QStringList names{"VT1_USER", "VT3_CTRL", "VT2_PROT"};
    const QList<int> nodes{18, 20, 19};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(ids.at(i).name, names.at(i));
        QCOMPARE(int(ids.at(i).node), nodes.at(i));
        QCOMPARE(int(ids.at(i).subnet), 6);
    }
}

QTEST_GUILESS_MAIN(OstraLonConfigTest)
#include "tst_ostralonconfig.moc"

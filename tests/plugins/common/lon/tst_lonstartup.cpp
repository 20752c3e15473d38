// The start-up sequence: its rules for addresses, versions and valid systems, and whole
// start-ups against the interface peer with the damped-AC tables: a network already as
// nominal, one whose tables differ, one whose node must be moved to its address, no node, an
// unknown device version and a stop in each phase.

#include "lonpeerlink.h"

#include "common/lon/startup.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTextStream>

#include <algorithm>

using lontest::Link;

namespace {

// Collects the progress events with the state the start-up held when each was handled. The
// events carry nothing, so a state read later may be ahead of the one an event announced: the
// count of events and the order of the states read are what a receiver can rely on.
class Receiver : public QObject
{
public:
    Startup* startup = nullptr;
    QList<int> states;
    QList<bool> done;

    bool inOrderEndingAt(int last) const
    {
        return !states.isEmpty() && states.last() == last &&
               std::is_sorted(states.cbegin(), states.cend()) && done.last();
    }

    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::Type(Startup::progressEventType))
            return QObject::event(e);
        states << int(startup->getLonState());
        done << startup->done();
        return true;
    }
};

// The damped-AC controller as the network holds it: program ID 081100E1 (subnet 8, node 17,
// version 14, variant 1), with tables as nominal unless told otherwise.
QJsonObject controller(const QJsonObject& extra = {})
{
    QJsonArray addresses{"0112439708"};
    QJsonObject spec{{"subnet", 8},
                     {"node", 17},
                     {"neuron_id", "0a0b0c0d0e11"},
                     {"program_id", "081100E1"},
                     {"nv_count", 5},
                     {"nv_config", QJsonArray{"510100", "12020f", "12110f", "511200", "512200"}},
                     {"address_table", addresses},
                     {"state", 4}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        spec.insert(it.key(), it.value());
    return spec;
}

QJsonObject network(const QJsonArray& nodes, const QJsonObject& faults = {})
{
    QJsonObject scenario{
        {"framing", "rni"},
        {"keepalive_ms", 500},
        {"interface",
         QJsonObject{{"state", 4}, {"subnet", 8}, {"node", 18}, {"neuron_id", "00a1b2c3d4e5"}}},
        {"nodes", nodes}};
    if (!faults.isEmpty())
        scenario.insert("faults", faults);
    return scenario;
}

const QStringList images{"netImageAfterStartup.xml", "netImageNom.xml",
                         "netImageAfterReconfiguartion1.xml", "netImageAfterReconfiguartion2.xml"};

// A start-up in full mode with the damped-AC tables on a linked peer.
class Run
{
public:
    explicit Run(const QJsonObject& scenario)
        : link(scenario)
        , lm(&link.nm, &log)
        , startup(&receiver, &link.nm, &lm, &log)
    {
        for (const QString& image : images)
            QFile::remove(image);
        receiver.startup = &startup;
        startup.setDevices(DampedAcTables::devices, 3);
        startup.setValidSystems(DampedAcTables::validSystems, 1);
        startup.addSubnetIds(DampedAcTables::subnetId.name, DampedAcTables::subnetId.node,
                             DampedAcTables::subnetId.subnet);
        startup.startupFull(DampedAcTables::networkType, DampedAcTables::hostNode);
    }
    ~Run() { startup.stop(); }

    bool start()
    {
        if (!link.openReady())
            return false;
        startup.start();
        return true;
    }
    bool finished(int boundMs = 60000)
    {
        return QTest::qWaitFor(
            [this] {
                return startup.isFinished() && !receiver.done.isEmpty() && receiver.done.last();
            },
            boundMs);
    }
    QString text()
    {
        log.flush();
        return printed;
    }
    // The data of the messages to the controller with the code.
    QStringList toController(int code)
    {
        QStringList result;
        for (const QJsonObject& message : link.messages(code))
            if (message.value("address").toString().endsWith("0a0b0c0d0e11"))
                result << message.value("data").toString();
        return result;
    }

    QString printed;
    QTextStream log{&printed};
    Link link;
    Receiver receiver;
    CLm lm;
    Startup startup;
};

} // namespace

class LonStartupTest : public QObject
{
    Q_OBJECT

private slots:
    void addressesAndVersions_data();
    void addressesAndVersions();
    void validSystemsAndDeviceTypes();
    void fullStartupOfAConfiguredNetwork();
    void fullStartupReconfigures_data();
    void fullStartupReconfigures();
    void threePassesWithoutConvergence();
    void hostPreset_data();
    void hostPreset();
    void failedStartups_data();
    void failedStartups();
    void lostLinkEndsTheRead();
    void stopInEveryPhase_data();
    void stopInEveryPhase();
};

void LonStartupTest::addressesAndVersions_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("subnet");
    QTest::addColumn<int>("node");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("log");
    QTest::newRow("hexadecimal id") << "0811E0F1" << 0x08 << 0x11 << 0xE0F << 1 << "E0F ";
    QTest::newRow("V keeps version") << "V811E0F1" << 0 << 0x11 << 0 << 0 << "";
    QTest::newRow("H keeps version") << "H8110001" << 0 << 0x11 << 0 << 0 << "";
    QTest::newRow("PM_VTPK") << "PM_VTPK1" << 1 << 6 << 0 << 1 << "TPK ";
    QTest::newRow("PM_HTDR") << "PM_HTDR2" << 1 << 6 << 0 << 2 << "TDR ";
    QTest::newRow("PM_VTT") << "PM_VTT00" << 1 << 1 << 0 << 0 << "TT0 ";
    // "Dampex_CTRL" is longer than an id text: never matched, the fallback reads "Da" and "mp".
    QTest::newRow("long name") << "Dampex_C" << 0xDA << 0 << 0 << 12 << "ex_ ";
}

void LonStartupTest::addressesAndVersions()
{
    QFETCH(QString, id);
    QFETCH(int, subnet);
    QFETCH(int, node);
    QFETCH(int, version);
    QFETCH(int, variant);
    QFETCH(QString, log);
    QString printed;
    QTextStream stream(&printed);
    Startup startup(nullptr, nullptr, nullptr, &stream);
    startup.addSubnetIds(QStringLiteral("Dampex_CTRL"), 17, 8);
    quint8 s = 0;
    quint8 n = 0;
    quint16 v = 0;
    quint8 r = 0;
    startup.getSubnetNodeID(id, s, n);
    startup.getVersion(id, v, r);
    stream.flush();
    QCOMPARE(int(s), subnet);
    QCOMPARE(int(n), node);
    QCOMPARE(int(v), version);
    QCOMPARE(int(r), variant);
    QCOMPARE(printed, log);
}

void LonStartupTest::validSystemsAndDeviceTypes()
{
    QString printed;
    QTextStream stream(&printed);
    Startup startup(nullptr, nullptr, nullptr, &stream);
    startup.setDevices(DampedAcTables::devices, 3);
    startup.setValidSystems(DampedAcTables::validSystems, 1);
    QCOMPARE(startup.checkValidSystem(8, {{17, 0}}).code, LonResultOk);
    QCOMPARE(startup.checkValidSystem(8, {{17, 0}, {18, 0}}).code, InvalidSystemError);
    QCOMPARE(startup.checkValidSystem(8, {}).code, InvalidSystemError);
    QCOMPARE(startup.checkValidSystem(9, {{17, 0}}).code, InvalidSystemError);
    stream.flush();
    QVERIFY(printed.startsWith(QStringLiteral("\n\ncheckValidSystem ...\ncheckValidSystem ... ok"
                                              "\n\ncheckValidSystem ...\ncheckValidSystem ... "
                                              "failed")));
    QCOMPARE(startup.detectDeviceTypes(8), (QMap<quint8, quint8>{{18, 0}}));
    QCOMPARE(startup.deviceDescription(17, 15, 8), &DampedAcTables::devices[2]);
    QCOMPARE(startup.deviceDescription(17, 16, 8), nullptr);
}

void LonStartupTest::fullStartupOfAConfiguredNetwork()
{
    Run run(network({controller()}));
    QVERIFY(run.start());
    QVERIFY(run.finished());

    const QString text = run.text();
    QCOMPARE(run.startup.getLonResult().code, LonResultOk);
    QCOMPARE(run.startup.getLonState(), LmConfigured);
    // Card ready, nodes detected, configuration read, configured, and the end.
    QCOMPARE(run.receiver.states.size(), 5);
    QVERIFY(run.receiver.inOrderEndingAt(LmConfigured));
    for (const char* line :
         {"\n\ninit pc card ...", "\n  host neuron id: 00 A1 B2 C3 D4 E5", "\ninit pc ok",
          "\ndetect nodes ... ok", "00E ", "\nread network configuration ok",
          "\nset host nv list ok", "\nset node nv lists ok", "\ncheck network configuration ok",
          "\n  setHostNomAddrGroupCnfg 0 ...ok", "\nconfiguring host interface ok"})
        QVERIFY2(text.contains(QLatin1String(line)), line);
    QVERIFY(!text.contains(QStringLiteral("reconfiguration required")));
    QVERIFY(text.contains(QStringLiteral("\n|   0x08 | 0x11 |  0x000E | 0x01 | 0A 0B 0C 0D 0E 11 "
                                         "|   0 |  0xFF |    5 |")));
    QVERIFY(text.contains(QStringLiteral("\nNode 0x11:")));
    QVERIFY(QFile::exists(QStringLiteral("netImageAfterStartup.xml")));
    QVERIFY(QFile::exists(QStringLiteral("netImageNom.xml")));
    QVERIFY(!QFile::exists(QStringLiteral("netImageAfterReconfiguartion1.xml")));

    // The read: one status, one NV query per NV, 15 address queries; nothing rewritten.
    QCOMPARE(run.toController(0x51).size(), 1);
    QCOMPARE(run.toController(0x68).size(), 5);
    QCOMPARE(run.toController(0x67).size(), 15);
    QVERIFY(run.toController(0x66).isEmpty() && run.toController(0x6B).isEmpty());
    // The host's address table in the interface: one entry towards the controller.
    QStringList hostEntries;
    for (const QJsonObject& message : run.link.messages(0x66))
        hostEntries << message.value("data").toString();
    QCOMPARE(hostEntries, QStringList{"66000111439708"});
    const QMap<quint8, quint8> nodes = run.lm.getNodeMap();
    QCOMPARE(nodes, (QMap<quint8, quint8>{{17, 8}}));
    QVERIFY(run.link.layoutErrors().isEmpty());
}

void LonStartupTest::fullStartupReconfigures_data()
{
    QTest::addColumn<QJsonObject>("node");
    QTest::addColumn<QStringList>("writes");
    QTest::newRow("tables differ")
        << controller({{"nv_config", QJsonArray{"510100", "12020f", "12110f", "51120f", "512200"}},
                       {"address_table", QJsonArray{"0112439708", "0113439708"}}})
        << QStringList{"6b0351120"
                       "0",
                       "66010000000000"};
    QTest::newRow("domain address rewritten") << controller({{"subnet", 1}, {"node", 0x7D}})
                                              << QStringList{"6300000000000000089100000000000000"};
}

void LonStartupTest::fullStartupReconfigures()
{
    QFETCH(QJsonObject, node);
    QFETCH(QStringList, writes);
    Run run(network({node}));
    QVERIFY(run.start());
    QVERIFY(run.finished());

    const QString text = run.text();
    QVERIFY2(run.startup.getLonResult().code == LonResultOk, qPrintable(text.right(600)));
    QCOMPARE(run.startup.getLonState(), LmConfigured);
    QVERIFY(text.contains(QStringLiteral("\ncheck network configuration ok, reconfiguration "
                                         "required\n\nperform reconfiguration 1 ...")));
    QVERIFY(text.contains(QStringLiteral("\ncheck network configuration again ok\n\nconfiguring "
                                         "host interface ...")));
    QVERIFY(!text.contains(QStringLiteral("perform reconfiguration 2")));
    QVERIFY(QFile::exists(QStringLiteral("netImageAfterReconfiguartion1.xml")));
    QVERIFY(!QFile::exists(QStringLiteral("netImageAfterReconfiguartion2.xml")));
    QStringList written = run.toController(0x63) + run.toController(0x6B) + run.toController(0x66);
    QCOMPARE(written, writes);
    // As a configured network, with the reconfiguration required between.
    QCOMPARE(run.receiver.states.size(), 6);
    QVERIFY(run.receiver.inOrderEndingAt(LmConfigured));
}

void LonStartupTest::threePassesWithoutConvergence()
{
    Run run(network(
        {controller({{"nv_config", QJsonArray{"51010f", "12020f", "12110f", "511200", "512200"}},
                     {"fixed_tables", true}})}));
    QVERIFY(run.start());
    QVERIFY(run.finished());
    const QString text = run.text();
    QCOMPARE(run.startup.getLonResult().code, InternalError);
    QCOMPARE(run.startup.getLonState(), LmReconfigRequired);
    QVERIFY(text.contains(QStringLiteral("\n\nperform reconfiguration 3 ...")));
    QVERIFY(text.endsWith(QStringLiteral("\n S e r i o u s   e r r o r !")));
    for (int pass = 1; pass <= 3; ++pass)
        QVERIFY(QFile::exists(QStringLiteral("netImageAfterReconfiguartion%1.xml").arg(pass)));
}

void LonStartupTest::hostPreset_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("code");
    QTest::newRow("partner's version") << 14 << int(LonResultOk);
    QTest::newRow("another version") << 15 << int(InvalidSystemError);
}

void LonStartupTest::hostPreset()
{
    QFETCH(int, version);
    QFETCH(int, code);
    // The host's tables from a preset for the controller: every host NV on address entry 0,
    // a subnet/node entry towards 8/17.
    const HostNvIndexPreset indexes[5] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    const HostAddrPreset addresses[1] = {{0, 1, 17, 0, 3, 4, 7, 9, 8}};
    const HOST_PRESET preset[1] = {{17, quint16(version), indexes, 5, addresses, 1}};
    Run run(network({controller()}));
    run.startup.setHostPreset(preset, 1);
    run.startup.startupHostPreset(DampedAcTables::networkType, DampedAcTables::hostNode);
    QVERIFY(run.start());
    QVERIFY(run.finished());
    const QString text = run.text();
    QCOMPARE(int(run.startup.getLonResult().code), code);
    if (code != LonResultOk) {
        QVERIFY(text.endsWith(QStringLiteral("\n\npresetHostNvAddrTables ...\npresetHostNvAddr"
                                             "Tables ... failed\npreset host nv and addr "
                                             "tables failed")));
        return;
    }
    QCOMPARE(run.startup.getLonState(), LmConfigured);
    QVERIFY(!text.contains(QStringLiteral("read network configuration")));
    QStringList hostEntries;
    for (const QJsonObject& message : run.link.messages(0x66))
        hostEntries << message.value("data").toString();
    QCOMPARE(hostEntries, QStringList{"66000111439708"});
    QCOMPARE(run.lm.getHost().nomNvCnfg.size(), 5);
    QCOMPARE(int(run.lm.getHost().nomNvCnfg.at(4).addressIndex()), 0);
}

void LonStartupTest::failedStartups_data()
{
    QTest::addColumn<QJsonArray>("nodes");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("details");
    QTest::addColumn<int>("state");
    QTest::newRow("no node") << QJsonArray() << "\ndetect nodes ... failed, no nodes found"
                             << int(InvalidSystemError) << QByteArray(4, 0) << int(LmCardReady);
    QTest::newRow("version without device row")
        << QJsonArray{controller({{"program_id", "08110101"}})} << "\nset node nv lists failed"
        << int(DeviceVersionNotInImageError) << QByteArray::fromHex("11001000")
        << int(LmConfigRead);
}

void LonStartupTest::failedStartups()
{
    QFETCH(QJsonArray, nodes);
    QFETCH(QString, line);
    QFETCH(int, code);
    QFETCH(QByteArray, details);
    QFETCH(int, state);
    Run run(network(nodes));
    QVERIFY(run.start());
    QVERIFY(run.finished());
    const LonResult result = run.startup.getLonResult();
    QCOMPARE(int(result.code), code);
    QByteArray actual;
    for (quint8 byte : {result.detail1, result.detail2, result.detail3, result.detail4})
        actual.append(char(byte));
    QCOMPARE(actual, details);
    QCOMPARE(int(run.startup.getLonState()), state);
    QVERIFY(run.text().endsWith(line));
    QCOMPARE(run.startup.getResult(), ResultFailed);
}

void LonStartupTest::lostLinkEndsTheRead()
{
    // The interface answers the status and the first NV queries of the read, then drops the
    // connection: the read fails at once instead of leaving the node with half its tables and
    // running reconfiguration passes over a closed link.
    Run run(network({controller()}, QJsonObject{{"silent_after", 14}}));
    QVERIFY(run.start());
    QVERIFY(run.link.waitForRecord(
        [&](const QJsonObject&) { return run.link.messages().size() > 14; }));
    QVERIFY(run.link.peer.control(QStringLiteral("close")));
    QVERIFY(run.finished());
    const QString text = run.text();
    QCOMPARE(run.startup.getLonResult().code, InternalError);
    QCOMPARE(run.startup.getLonState(), LmNodesDetected);
    QVERIFY2(text.endsWith(QStringLiteral("\n\nread network configuration ...\nread network "
                                          "configuration failed")),
             qPrintable(text.right(200)));
    QVERIFY(!QFile::exists(QStringLiteral("netImageAfterStartup.xml")));
}

void LonStartupTest::stopInEveryPhase_data()
{
    // The peer falls silent after so many host messages: the start-up waits in that phase.
    // Host messages: 0x50 and 0x60 of the link; 0x51, 0x6D, 0x6A of the interface; 0x62,
    // 0x61, 0x62, 0x61 of the detection; 0x6D, 0x6A of the scan; 0x51, five 0x68 and fifteen
    // 0x67 of the read; 0x66 of the host interface.
    QTest::addColumn<int>("silentAfter");
    QTest::newRow("interface") << 3;
    QTest::newRow("detection") << 6;
    QTest::newRow("scan") << 9;
    QTest::newRow("read") << 13;
    QTest::newRow("host interface") << 32;
}

void LonStartupTest::stopInEveryPhase()
{
    QFETCH(int, silentAfter);
    Run run(network({controller()}, QJsonObject{{"silent_after", silentAfter}}));
    QVERIFY(run.start());
    QVERIFY(run.link.waitForRecord(
        [&](const QJsonObject&) { return run.link.messages().size() >= silentAfter + 1; }));
    QCoreApplication::processEvents();
    const int eventsBefore = run.receiver.states.size();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(run.startup.stop());
    QVERIFY2(clock.elapsed() < CProcess::stopBoundMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(run.startup.isFinished());
    QVERIFY(!run.startup.done() || run.startup.getLonResult().code != LonResultOk);
    // A stopped start-up reports nothing more: whatever it posted is queued by now.
    QCoreApplication::processEvents();
    QCOMPARE(run.receiver.states.size(), eventsBefore);
}

QTEST_GUILESS_MAIN(LonStartupTest)
#include "tst_lonstartup.moc"

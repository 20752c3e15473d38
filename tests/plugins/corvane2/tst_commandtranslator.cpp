/*
 * Checks the parameter table of ZepCommandTranslator_v2 in both directions: from a parameter id to
 * its command, index and sub index, and from a command and index back to the ids. Each test builds
 * its own translator, so the tests share just the recording log engine, which is emptied before
 * every test and data row. Several tests compare the debug lines as strictly as the return values.
 * The last two hold the table against the parameters Corvane_v2 registers and read it while
 * another thread rebuilds it.
 */
#include "../../core/coretestsupport.h"

#include "device/corvane_v2.h"
#include "protocol/zepcommandtranslator_v2.h"

#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>

namespace {

// Takes the list by value, so the caller's list keeps its order. Comparing sorted lists leaves the
// order in which ids are returned open.
QList<int> sorted(QList<int> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// Every lookup the translator answers, as text, to compare before and after a rebuild.
QStringList lookups(const ZepCommandTranslator_v2& translator)
{
    QStringList result;
    for (int id : sorted(translator.parameterIds())) {
        // The line for 1049 begins "1049 3876 3908": the id, then set command 0x0F24 and get
        // command 0x0F44 in decimal.
        result.append(QStringLiteral("%1 %2 %3 %4 %5")
                          .arg(id)
                          .arg(translator.command(id, true))
                          .arg(translator.command(id, false))
                          .arg(translator.commandIndex(id))
                          .arg(translator.subIndex(id)));
    }
    // A QSet has no fixed iteration order; without the sort, two equal translators could give
    // different lists.
    QList<quint16> commands = translator.knownCommands().values();
    std::sort(commands.begin(), commands.end());
    for (quint16 command : commands) {
        // The index is a single byte, so 256 values cover it completely. Pairs without parameters
        // leave no line, yet an entry that moved still shows.
        for (int index = 0; index < 256; ++index) {
            const QList<int> ids = sorted(translator.parameters(command, quint8(index)));
            if (ids.isEmpty())
                continue;
            QStringList parts;
            for (int id : ids)
                parts.append(QString::number(id));
            result.append(QStringLiteral("%1/%2: %3").arg(command).arg(index).arg(parts.join(',')));
        }
    }
    return result;
}

} // namespace

class TestCommandTranslator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_log = installRecordingEngine(); }
    void init() { m_log->clear(); }

    void commands_data();
    void commands();
    void unknownIdLogsAndFails();
    void parametersOfCommand_data();
    void parametersOfCommand();
    void knownAndSetCommands();
    void oldProtocolVersionChangesNoLookup();
    void coversEveryDeviceParameterOnce();
    void lookupsDuringRebuildSeeCompleteIndex();

private:
    RecordingEngine* m_log = nullptr;
};

void TestCommandTranslator::commands_data()
{
    // The commands are kept as int although the translator returns quint16: the column type has to
    // match the type that QFETCH and QTEST use.
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("setCommand");
    QTest::addColumn<int>("getCommand");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("subIndex");

    // 0xFFFF as set command marks a parameter that can be read but not set.
    QTest::newRow("measurement state, read only") << 1010 << 0xFFFF << 0x0F41 << 0 << 0;
    QTest::newRow("muxer channel state") << 1011 << 0xFFFF << 0x0F41 << 0 << 4;
    QTest::newRow("charge 2 timeout period") << 1041 << 0x0F22 << 0x0F42 << 4 << 4;
    QTest::newRow("trigger 1 level") << 1049 << 0x0F24 << 0x0F44 << 1 << 1;
    QTest::newRow("filter ADC 1 bandpass") << 1063 << 0x0F25 << 0x0F45 << 36 << 0;
    QTest::newRow("filter ADC 2 lowpass 0") << 1065 << 0x0F25 << 0x0F45 << 64 << 0;
    QTest::newRow("system gating level") << 1099 << 0x0F26 << 0x0F46 << 3 << 1;
    QTest::newRow("user gating hold time") << 1103 << 0x0F26 << 0x0F46 << 2 << 2;
    QTest::newRow("ADC 3 gating") << 1109 << 0x0F26 << 0x0F46 << 7 << 0;
    QTest::newRow("PD gain value") << 1081 << 0x0F27 << 0x0F47 << 3 << 0;
    QTest::newRow("PD gain levels") << 1080 << 0xFFFF << 0x0F48 << 3 << 0;
    QTest::newRow("firmware version") << 1008 << 0xFFFF << 0x0100 << 0 << 8;
    QTest::newRow("protocol version") << 1009 << 0xFFFF << 0x0100 << 0 << 7;
    QTest::newRow("IP port") << 1119 << 0x0F63 << 0x0F83 << 4 << 0;
    QTest::newRow("info string") << 1122 << 0xFFFF << 0x0F83 << 3 << 0;
    QTest::newRow("device type") << 1124 << 0x0F63 << 0x0F83 << 8 << 0;
    QTest::newRow("fan omega") << 1184 << 0x0F64 << 0x0F84 << 0 << 4;
    QTest::newRow("muxer channel 0") << 1111 << 0x0F2A << 0x0F4A << 0 << 2;
    QTest::newRow("ADC 2 inversion") << 1128 << 0x0F2B << 0x0F4B << 2 << 0;
    QTest::newRow("RMS") << 1189 << 0xFFFF << 0x0F4F << 0 << 3;
    QTest::newRow("digital 1 negative edge") << 1138 << 0x0F2C << 0x0F4C << 1 << 2;
    QTest::newRow("digital 7 hold time") << 1169 << 0x0F2C << 0x0F4C << 7 << 3;
}

void TestCommandTranslator::commands()
{
    QFETCH(int, id);
    ZepCommandTranslator_v2 translator;
    bool okSet = false;
    bool okGet = false;
    bool okIndex = false;

    QTEST(int(translator.command(id, true, &okSet)), "setCommand");
    QTEST(int(translator.command(id, false, &okGet)), "getCommand");
    QTEST(int(translator.commandIndex(id, true, &okIndex)), "index");
    QTEST(translator.subIndex(id), "subIndex");
    // The flags start out false, so each lookup must set its own. They separate the 0xFFFF of a
    // read-only parameter, which comes with true, from the 0xFFFF of an unknown id, which comes
    // with false.
    QVERIFY(okSet && okGet && okIndex);
    QVERIFY(m_log->texts(QxtLogger::DebugLevel).isEmpty());
}

void TestCommandTranslator::unknownIdLogsAndFails()
{
    ZepCommandTranslator_v2 translator;
    // Preset to true, and again before the next call, so that a lookup leaving the flag untouched
    // fails the test.
    bool ok = true;
    QCOMPARE(translator.command(1052, false, &ok), quint16(0xFFFF));
    QVERIFY(!ok);
    ok = true;
    QCOMPARE(translator.commandIndex(1052, true, &ok), quint8(0));
    QVERIFY(!ok);
    // Sub index 0 is also a regular answer, for example for 1010. This call adds no log line:
    // three lookups leave two entries.
    QCOMPARE(translator.subIndex(1052), 0);

    const QStringList debug = m_log->texts(QxtLogger::DebugLevel);
    QCOMPARE(debug,
             (QStringList{"[KEL.CT] no command for parameter (1052)FilterAdc0 setCommand false",
                          "[KEL.CT] no command for parameter (1052)FilterAdc0 setCommand true"}));
}

void TestCommandTranslator::parametersOfCommand_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("index");
    QTest::addColumn<QList<int>>("ids");

    QTest::newRow("get digital channel 2") << 0x0F4C << 2 << QList<int>{1141, 1142, 1143, 1144};
    QTest::newRow("set digital channel 2") << 0x0F2C << 2 << QList<int>{1141, 1142, 1143, 1144};
    QTest::newRow("no filter at index 5") << 0x0F45 << 5 << QList<int>{};
    QTest::newRow("identify") << 0x0100 << 0
                              << QList<int>{1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009};
    // A read-only parameter is found under its get command alone: 1122 is listed for 0x0F83 at
    // index 3, while set command 0x0F63 gives an empty list there.
    QTest::newRow("info string read") << 0x0F83 << 3 << QList<int>{1122};
    QTest::newRow("info string never set") << 0x0F63 << 3 << QList<int>{};
    QTest::newRow("measurement state")
        << 0x0F41 << 0 << QList<int>{1010, 1011, 1012, 1013, 1014, 1015};
    QTest::newRow("gain levels read") << 0x0F48 << 8 << QList<int>{1095};
    QTest::newRow("gain value set") << 0x0F27 << 8 << QList<int>{1096};
    QTest::newRow("command not in table") << 0x0F00 << 0 << QList<int>{};
}

void TestCommandTranslator::parametersOfCommand()
{
    QFETCH(int, command);
    QFETCH(int, index);
    QFETCH(QList<int>, ids);
    ZepCommandTranslator_v2 translator;
    QCOMPARE(sorted(translator.parameters(quint16(command), quint8(index))), ids);
}

void TestCommandTranslator::knownAndSetCommands()
{
    ZepCommandTranslator_v2 translator;
    const QSet<quint16> known{0x0100, 0x0F22, 0x0F24, 0x0F25, 0x0F26, 0x0F27, 0x0F2A, 0x0F2B,
                              0x0F2C, 0x0F41, 0x0F42, 0x0F44, 0x0F45, 0x0F46, 0x0F47, 0x0F48,
                              0x0F4A, 0x0F4B, 0x0F4C, 0x0F4F, 0x0F63, 0x0F64, 0x0F83, 0x0F84};
    QCOMPARE(translator.knownCommands(), known);
    for (quint16 command : known) {
        // Spells out the expected set commands without asking the translator. The range also spans
        // unused numbers such as 0x0F28, which the loop over the known commands does not visit.
        const bool set = command == 0x0F22 || (command >= 0x0F24 && command <= 0x0F2C) ||
                         command == 0x0F63 || command == 0x0F64;
        QCOMPARE(translator.isSetCommand(command), set);
    }
    QVERIFY(!translator.isSetCommand(0xFFFF));
    QVERIFY(!translator.isSetCommand(0x0F00));
}

void TestCommandTranslator::oldProtocolVersionChangesNoLookup()
{
    ZepCommandTranslator_v2 translator;
    const QStringList before = lookups(translator);
    // One line per id makes 151, so a larger count proves that the reverse lookups added lines as
    // well.
    QVERIFY(before.size() > 151);

    translator.applyProtocolVersionSpecifics(1);
    QCOMPARE(lookups(translator), before);
    const QStringList debug = m_log->texts(QxtLogger::DebugLevel);
    QCOMPARE(debug, (QStringList{"[KEL] invalid protocol version 1 "
                                 "ZepCommandTranslator_v2::applyProtocolVersionSpecifics"}));

    m_log->clear();
    translator.applyProtocolVersionSpecifics(2);
    QCOMPARE(lookups(translator), before);
    QVERIFY(m_log->texts(QxtLogger::DebugLevel).isEmpty());
}

void TestCommandTranslator::coversEveryDeviceParameterOnce()
{
    // The protocol and the catalogue agree: each device parameter has one entry, and the table
    // names no id the device does not register as a device parameter.
    Corvane_v2 device;
    device.initialize();
    ZepCommandTranslator_v2 translator;

    const QList<int> entries = sorted(translator.parameterIds());
    QCOMPARE(entries.size(), 151);
    QCOMPARE(sorted(device.deviceStore()->parameterIds()), entries);
    for (int id : entries) {
        ParameterInfo info;
        QVERIFY(device.parameterInfo(id, info));
        QCOMPARE(info.semantic, 1000);
        // Each entry is found again under its own get command.
        bool ok = false;
        const quint16 get = translator.command(id, false, &ok);
        QVERIFY(ok);
        // Exactly 1 is needed: 0 would mean that the reverse index lost the entry, 2 that it was
        // filed twice.
        QCOMPARE(translator.parameters(get, translator.commandIndex(id)).count(id), 1);
    }
}

void TestCommandTranslator::lookupsDuringRebuildSeeCompleteIndex()
{
    // A protocol version report rebuilds the index in one thread while another looks commands
    // up: a lookup never sees a half-built index.
    ZepCommandTranslator_v2 translator;
    // Cleared by the rebuilder after its 2000 rounds and by the reader after its own limit, so
    // whichever ends first stops the other.
    std::atomic<bool> running{true};
    QScopedPointer<QThread> rebuilder(QThread::create([&] {
        for (int i = 0; i < 2000 && running.load(); ++i)
            translator.applyProtocolVersionSpecifics(2);
        running = false;
    }));
    rebuilder->start();
    // Counted in the loop and compared after wait(), since a failing QCOMPARE in the loop would
    // return at once, with the thread still using these locals.
    int incomplete = 0;
    int rounds = 0;
    while (running.load() && rounds < 1000000) {
        ++rounds;
        // 9 ids for command 0x0100 at index 0 and 24 known commands are the full counts, as in
        // parametersOfCommand_data() and knownAndSetCommands().
        if (translator.parameters(0x0100, 0).size() != 9 || translator.knownCommands().size() != 24)
            ++incomplete;
    }
    running = false;
    QVERIFY(rebuilder->wait(60000));
    QCOMPARE(incomplete, 0);
}

QTEST_GUILESS_MAIN(TestCommandTranslator)
#include "tst_commandtranslator.moc"

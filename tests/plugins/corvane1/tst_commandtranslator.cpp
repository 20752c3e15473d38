/*
 * Checks the translator that maps a parameter id to its set command, get command, block index and
 * sub-index, and maps a command with an index back to ids. The expected values come from the rows
 * in tables.h, so a change to the mapping has to be made on both sides. Tests build their own
 * translator; what they share is the recording engine, installed once at the start and emptied
 * before each test, from which they read the debug messages that failed lookups leave.
 */
#include "../../core/coretestsupport.h"
#include "tables.h"

#include "protocol/zepcommandtranslator.h"

#include <QtTest>

#include <algorithm>

namespace {

// Takes the list by value, so the caller's list keeps its order; the tests compare sorted copies
// because the order of ids is not part of what they check.
template <typename T> QList<T> sorted(QList<T> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

class TestCommandTranslator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { m_log->clear(); }

    void rowsFollowTheTable();
    void everyDeviceSideIdHasExactlyOneRow();
    void commandSet();
    void blocksByCommandAndIndex_data();
    void blocksByCommandAndIndex();
    void idsWithoutARow();
    void protocolVersionKeepsTheTable();

private:
    RecordingEngine* m_log = nullptr;
};

void TestCommandTranslator::initTestCase()
{
    m_log = installRecordingEngine();
    QCOMPARE(translatorRows().size(), 113);
}

void TestCommandTranslator::rowsFollowTheTable()
{
    const ZepCommandTranslator translator;
    QCOMPARE(translator.parameterIds().size(), 113);
    for (const TranslatorRow& row : translatorRows()) {
        const QByteArray id = QByteArray::number(row.id);
        bool ok = false;
        // The left operand runs first, so ok already holds the result of this very call when it is
        // tested. A read-only row has 0xFFFF as its set command and must still report ok.
        QVERIFY2(translator.command(row.id, true, &ok) == row.setCommand && ok, id);
        QVERIFY2(translator.command(row.id, false, &ok) == row.getCommand && ok, id);
        QVERIFY2(translator.commandIndex(row.id, true, &ok) == row.index && ok, id);
        QVERIFY2(translator.subIndex(row.id) == row.subIndex, id);
        // The way back is asked with the get command, which finds read-only members too; a set
        // command would not.
        QVERIFY2(translator.parameters(row.getCommand, quint8(row.index)).contains(row.id), id);
        QCOMPARE(translator.isSetCommand(row.setCommand), row.setCommand != 0xFFFF);
    }
}

// Device-side ids travel to the device and need a block; group and plugin-side ids never do.
void TestCommandTranslator::everyDeviceSideIdHasExactlyOneRow()
{
    const ZepCommandTranslator translator;
    QList<int> deviceSide;
    for (const ParameterRow& row : parameterRows()) {
        if (row.side == QLatin1String("device"))
            deviceSide.append(row.id);
    }
    QCOMPARE(deviceSide.size(), 113);
    QCOMPARE(sorted(translator.parameterIds()), sorted(deviceSide));
    QList<int> inTable;
    for (const TranslatorRow& row : translatorRows())
        inTable.append(row.id);
    QCOMPARE(sorted(inTable), sorted(deviceSide)); // no id twice
}

void TestCommandTranslator::commandSet()
{
    const ZepCommandTranslator translator;
    const QList<quint16> expected{0x0100, 0x0F20, 0x0F22, 0x0F24, 0x0F25, 0x0F26, 0x0F27, 0x0F2A,
                                  0x0F2B, 0x0F2C, 0x0F40, 0x0F41, 0x0F42, 0x0F44, 0x0F45, 0x0F46,
                                  0x0F47, 0x0F48, 0x0F4A, 0x0F4B, 0x0F4C, 0x0F5C, 0x0F63, 0x0F83};
    // The set holds get and set commands together, 24 in all; 0xFFFF, the mark for no set command,
    // must not be among them.
    QCOMPARE(sorted(translator.knownCommands().values()), expected);
}

void TestCommandTranslator::blocksByCommandAndIndex_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("index");
    QTest::addColumn<QList<int>>("ids");
    // Get and set of one block must give the same four ids, although 0x0F4C and 0x0F2C are
    // different commands.
    QTest::newRow("digital channel 3 get") << 0x0F4C << 3 << QList<int>{1126, 1127, 1128, 1129};
    QTest::newRow("digital channel 3 set") << 0x0F2C << 3 << QList<int>{1126, 1127, 1128, 1129};
    QTest::newRow("ADC1 overflow gating") << 0x0F26 << 5 << QList<int>{1075, 1076};
    QTest::newRow("PD time stamp") << 0x0F5C << 1 << QList<int>{1089};
    QTest::newRow("no gain stage 6") << 0x0F47 << 6 << QList<int>{};
    QTest::newRow("a set command has no read-only block") << 0x0F22 << 2 << QList<int>{};
}

void TestCommandTranslator::blocksByCommandAndIndex()
{
    QFETCH(int, command);
    QFETCH(int, index);
    QFETCH(QList<int>, ids);
    const ZepCommandTranslator translator;
    QCOMPARE(sorted(translator.parameters(quint16(command), quint8(index))), ids);
}

void TestCommandTranslator::idsWithoutARow()
{
    const ZepCommandTranslator translator;
    bool ok = false;
    // A read-only block member has its row, without a set command.
    QCOMPARE(translator.command(1045, true, &ok), quint16(0xFFFF));
    QVERIFY(ok);
    QVERIFY(m_log->texts(QxtLogger::DebugLevel).isEmpty());

    for (int id : {1010, 1100, 1151}) {
        m_log->clear();
        QCOMPARE(translator.command(id, true, &ok), quint16(0xFFFF));
        QVERIFY(!ok);
        QCOMPARE(translator.commandIndex(id, false, &ok), quint8(0));
        QVERIFY(!ok);
        const QStringList debug = m_log->texts(QxtLogger::DebugLevel);
        // One message comes from each lookup, command and commandIndex; the clear at the top of
        // the loop keeps the count at 2 for every id.
        QCOMPARE(debug.size(), 2);
        QVERIFY2(debug.first().startsWith(
                     QStringLiteral("[KEL.CT] no command for parameter (%1)").arg(id)),
                 qPrintable(debug.first()));
    }
}

void TestCommandTranslator::protocolVersionKeepsTheTable()
{
    ZepCommandTranslator translator;
    // Taken before the call, so that the comparison below shows that a refused version left the
    // block's ids alone.
    const QList<int> before = sorted(translator.parameters(0x0F42, 1));
    translator.applyProtocolVersionSpecifics(1);
    QCOMPARE(m_log->texts(QxtLogger::DebugLevel),
             QStringList{"[KEL] invalid protocol version 1 "
                         "ZepCommandTranslator::applyProtocolVersionSpecifics"});
    QCOMPARE(sorted(translator.parameters(0x0F42, 1)), before);
    QCOMPARE(translator.knownCommands().size(), 24);
    m_log->clear();
    translator.applyProtocolVersionSpecifics(2);
    QVERIFY(m_log->texts(QxtLogger::DebugLevel).isEmpty());
}

QTEST_GUILESS_MAIN(TestCommandTranslator)
#include "tst_commandtranslator.moc"

// What each test mode allows: how its length is counted and whether its voltage can be stepped,
// which decides where test routines are offered; the names, groups and key semantics of the
// mode records of the HV sources.

#include "devices/operationmodeinfo.h"

#include "data/displaytexts.h"

#include <QDebug>
#include <QHash>
#include <QList>
#include <QTest>

#include <algorithm>

// Checks the mode records against tables of expected flags, names and groups, one data row per
// mode, and then how a record behaves as a value: its display name, equality, hash and sort order.
// The known modes run from 0 to 11, with -1 for undefined; rows with other numbers pin down the
// fallback. Each _data slot fills the rows that its namesake reads with QFETCH, so column names
// and types must agree between the two. The slots share no state and do not depend on their order.
class TestOperationModeInfo : public QObject
{
    Q_OBJECT

private slots:
    void flagsOfEachMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("routines");
        // Indexed by mode, so the twelve entries must stay in mode order. The values are sums of
        // bits: 5 is 1 + 4, and 6 is 2 + 4.
        const int flags[] = {5, 5, 4, 4, 0, 2, 6, 2, 2, 2, 0, 0};
        for (int mode = 0; mode <= 11; ++mode) {
            // The modes whose flags contain 4, written out by hand so that list and array check
            // each other: mode 6 with flags 6 belongs here, mode 5 with flags 2 does not.
            const bool routines = QList<int>{0, 1, 2, 3, 6}.contains(mode);
            QTest::addRow("mode %d", mode) << mode << flags[mode] << routines;
        }
        QTest::newRow("undefined") << -1 << 0 << false;
        QTest::newRow("unknown") << 42 << 0 << false;
    }

    void flagsOfEachMode()
    {
        QFETCH(int, mode);
        QFETCH(int, flags);
        QFETCH(bool, routines);
        const OperationModeInfo info(mode);
        // Holds for the rows -1 and 42 too: a record built from a mode number is valid whether or
        // not the mode is known.
        QVERIFY(info.isValid());
        QCOMPARE(int(info.operationMode()), mode);
        QCOMPARE(int(info.modeFlags()), flags);
        QCOMPARE(int(OperationModeInfo::modeFlagsOf(mode)), flags);
        QCOMPARE(info.testModeFlags(4), routines);
        // A zero mask asks for a mode without any flag.
        QCOMPARE(info.testModeFlags(0), flags == 0);
        // Both bits have to be set, not just one of them: mode 2 with flags 4 and mode 6 with
        // flags 6 fail, modes 0 and 1 with flags 5 pass.
        QCOMPARE(info.testModeFlags(OperationModeInfo::ModeFlagShotCount |
                                    OperationModeInfo::ModeFlagAdjustableVoltage),
                 flags == 5);
    }

    void defaultRecord()
    {
        const OperationModeInfo info;
        // The default record has the same mode -1 and source type -1 as a valid one built from -1,
        // so validity cannot be worked out from those values; isValid() has to be asked.
        QVERIFY(!info.isValid());
        QCOMPARE(int(info.operationMode()), -1);
        QCOMPARE(int(info.modeFlags()), 0);
        QVERIFY(!info.testModeFlags(4));
        QCOMPARE(info.name(), QStringLiteral("Undefined"));
        QCOMPARE(info.displayName(), QStringLiteral("Undefined"));
        QVERIFY(info.deviceModeName().isEmpty());
        QCOMPARE(info.hvSourceType(), -1);
        QCOMPARE(info.toString(), QStringLiteral("Undefined (mode -1 hv source type -1)"));
    }

    // The one name table serves the records: long and short names as the operator sees them.
    void namesOfEachMode_data()
    {
        QTest::addColumn<int>("mode");
        // String literals can be streamed into these QString columns because QTestData converts
        // them; a missing conversion would trip its type check.
        QTest::addColumn<QString>("longName");
        QTest::addColumn<QString>("shortName");
        QTest::newRow("-1") << -1 << "Undefined"
                            << "-";
        QTest::newRow("0") << 0 << "DAC positive"
                           << "DAC+";
        QTest::newRow("1") << 1 << "DAC negative"
                           << "DAC-";
        QTest::newRow("2") << 2 << "VLF CR Slope"
                           << "Slope";
        QTest::newRow("3") << 3 << "Wavora"
                           << "Sinus";
        QTest::newRow("4") << 4 << "Disturbance Level"
                           << "Noise";
        QTest::newRow("5") << 5 << "VLF CR Test"
                           << "CR Test";
        QTest::newRow("6") << 6 << "Sinus AC"
                           << "Sin AC";
        QTest::newRow("7") << 7 << "Wavora Withstand"
                           << "Sin Test";
        QTest::newRow("8") << 8 << "DAC positive Withstand"
                           << "DAC+ Test";
        QTest::newRow("9") << 9 << "DAC negative Withstand"
                           << "DAC- Test";
        QTest::newRow("10") << 10 << "Sensitivity check"
                            << "Sensitivity";
        // The long name keeps its trailing blank, the short one has none.
        QTest::newRow("11") << 11 << "Pinpointing "
                            << "Pinpointing";
        // Numbers outside the table appear in both names, negative ones included, so an unexpected
        // mode can still be identified on screen. Only -1 has a fixed text of its own.
        QTest::newRow("12") << 12 << "Unknown 12"
                            << "unk. 12";
        QTest::newRow("-2") << -2 << "Unknown -2"
                            << "unk. -2";
    }

    void namesOfEachMode()
    {
        QFETCH(int, mode);
        QFETCH(QString, longName);
        QFETCH(QString, shortName);
        QCOMPARE(operationModeText(mode, false), longName);
        QCOMPARE(operationModeShortText(mode), shortName);
        const OperationModeInfo info(mode);
        QCOMPARE(info.name(), longName);
        QCOMPARE(info.displayName(), longName);
        QCOMPARE(info.hvSourceType(), -1);
        QVERIFY(info.deviceModeName().isEmpty());
        QString debugText;
        // The stream is a temporary that ends with this statement, so the text is complete before
        // the compare. The bar must follow the record directly, which shows that its operator
        // leaves no blank behind; trimming affects only the ends of the text.
        QDebug(&debugText) << OperationModeInfo(OperationMode(mode), QString(), 7) << "|";
        QCOMPARE(debugText.trimmed(),
                 QStringLiteral("%1 (mode %2 hv source type 7)|").arg(longName).arg(mode));
    }

    void groupsOfEachMode_data()
    {
        QTest::addColumn<int>("mode");
        // dac, cosRect, sinus, withstand, vlfDiagnosis, noise
        QTest::addColumn<QString>("groups");
        // One digit per group in the order given above. Mode 3 reads 001010, sinus and VLF
        // diagnosis; mode 5 reads 010100, cosRect and withstand.
        const char* groups[] = {"100000", "100000", "010010", "001010", "000001", "010100",
                                "001000", "001100", "100100", "100100", "000000", "000000"};
        for (int mode = 0; mode <= 11; ++mode)
            QTest::addRow("mode %d", mode) << mode << QString::fromLatin1(groups[mode]);
        QTest::newRow("undefined") << -1 << "000000";
    }

    void groupsOfEachMode()
    {
        QFETCH(int, mode);
        QFETCH(QString, groups);
        const OperationMode value = OperationMode(mode);
        const OperationModeInfo info(value);
        // Must keep the digit order of the groups column, and so must the static calls below,
        // because the results are compared by position.
        const QList<bool> members = {info.isDacMode(),          info.isCosRectMode(),
                                     info.isSinusMode(),        info.isWithstandMode(),
                                     info.isVlfDiagnosisMode(), info.isNoiseMode()};
        const QList<bool> statics = {
            OperationModeInfo::isDacMode(value),          OperationModeInfo::isCosRectMode(value),
            OperationModeInfo::isSinusMode(value),        OperationModeInfo::isWithstandMode(value),
            OperationModeInfo::isVlfDiagnosisMode(value), OperationModeInfo::isNoiseMode(value)};
        // Joined into text so that a failed compare prints all six groups at once instead of
        // stopping at the first wrong one.
        QString memberText;
        QString staticText;
        for (int i = 0; i < members.size(); ++i) {
            memberText += members[i] ? QLatin1Char('1') : QLatin1Char('0');
            staticText += statics[i] ? QLatin1Char('1') : QLatin1Char('0');
        }
        QCOMPARE(memberText, groups);
        QCOMPARE(staticText, groups);
        QVERIFY(info.isOperationMode(value));
        // The next mode number must not match, which catches a comparison that accepts everything.
        QVERIFY(!info.isOperationMode(OperationMode(mode + 1)));
    }

    void displayNameNamesTheSourcesMode()
    {
        const OperationModeInfo named(OperationModeSinus, QStringLiteral("VLF"), 1);
        QCOMPARE(named.name(), QStringLiteral("Wavora"));
        // The source's own name comes first, then the separator and the mode name. With an empty
        // device mode name the separator goes as well, as the unnamed record below shows.
        QCOMPARE(named.displayName(), QStringLiteral("VLF - Wavora"));
        QCOMPARE(named.deviceModeName(), QStringLiteral("VLF"));
        QCOMPARE(named.hvSourceType(), 1);
        QVERIFY(named.isValid());
        QCOMPARE(int(named.modeFlags()), 0x4);
        QCOMPARE(named.toString(), QStringLiteral("VLF - Wavora (mode 3 hv source type 1)"));
        const OperationModeInfo unnamed(OperationModeSinus, QString(), 1);
        QCOMPARE(unnamed.displayName(), QStringLiteral("Wavora"));
    }

    // A source's mode table is keyed by mode and device mode name; the rest does not count.
    void equalityAndHashing()
    {
        const OperationModeInfo first(OperationModeSinus, QStringLiteral("VLF"), 1);
        const OperationModeInfo otherType(OperationModeSinus, QStringLiteral("VLF"), 9);
        const OperationModeInfo otherName(OperationModeSinus, QStringLiteral("VLF 2"), 1);
        const OperationModeInfo otherMode(OperationModeSinusTest, QStringLiteral("VLF"), 1);
        QVERIFY(first == otherType);
        // Equal keys have to hash alike under whatever seed a QHash uses; otherwise first and
        // otherType could land in different buckets and a lookup would miss.
        for (uint seed : {0u, 1u, 0xdeadbeefu})
            QCOMPARE(qHash(first, seed), qHash(otherType, seed));
        QVERIFY(first != otherName);
        QVERIFY(first != otherMode);
        QHash<OperationModeInfo, int> table;
        table.insert(first, 1);
        // Equal to first, so this replaces the value 1 with 2 instead of adding an entry: four
        // inserts leave three entries.
        table.insert(otherType, 2);
        table.insert(otherName, 3);
        table.insert(otherMode, 4);
        QCOMPARE(table.size(), 3);
        QCOMPARE(table.value(first), 2);
        // A key built afresh with another source type still finds the entry, so a lookup needs
        // only the mode and the device mode name.
        QCOMPARE(table.value(OperationModeInfo(OperationModeSinus, QStringLiteral("VLF"), -1)), 2);
    }

    void orderIsByDisplayName()
    {
        // Two records share a mode and differ only in the case of their device mode name; the
        // other two have none and sort by mode name alone. No two display names are equal, so
        // std::sort, which is not stable, has only one possible result.
        QList<OperationModeInfo> modes = {
            OperationModeInfo(OperationModeSinus, QStringLiteral("b"), 1),
            OperationModeInfo(OperationModeDacPos), OperationModeInfo(OperationModeCosRect),
            OperationModeInfo(OperationModeSinus, QStringLiteral("B"), 1)};
        std::sort(modes.begin(), modes.end());
        QStringList names;
        for (const OperationModeInfo& mode : modes)
            names << mode.displayName();
        // Case-sensitive: upper case first.
        QCOMPARE(names, (QStringList{"B - Wavora", "DAC positive", "VLF CR Slope", "b - Wavora"}));
    }
};

// The class with Q_OBJECT stands in a .cpp file, so the moc output has to be included here, after
// its definition.
QTEST_GUILESS_MAIN(TestOperationModeInfo)

#include "tst_operationmodeinfo.moc"

/*
 * Holds a Corvane device against the row table of tables.h and against fixed expectations for its
 * settings. The first tests walk the table and compare registration order, metadata, store entries
 * and id lists row by row. The later ones feed setSettings() or setParameterValue() into an
 * initialised device and read the result back through parameterValue(), settings() or the access
 * getters. Every test builds its own device, so only the recording engine is shared. It is
 * installed once and emptied before each run.
 */
#include "../../core/coretestsupport.h"

#include "data/parameterinfo.h"
#include "device/corvane.h"
#include "device/corvaneparameters.h"
#include "tables.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

using TableRow = ParameterRow;

QList<TableRow> tableRows()
{
    return parameterRows();
}

// Records the order in which ids reach the registration hook.
class RecordingCorvane : public Corvane
{
public:
    QList<int> registered;

protected:
    void parameterRegistered(int parameterId) override
    {
        registered.append(parameterId);
        // The base hook still runs, so the recorded device registers its ids just as a plain
        // Corvane would.
        Corvane::parameterRegistered(parameterId);
    }
};

// Each element becomes a QVariant of type float, not double. The defaults are expected in single
// precision, and settingsAfterInitialisation() checks that type explicitly.
QVariantList floats(std::initializer_list<float> values)
{
    QVariantList list;
    for (float value : values)
        list.append(value);
    return list;
}

} // namespace

class TestParameterTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls this before every test function and again before every data row, so a log
    // check sees only texts of the current run.
    void init() { m_log->clear(); }

    void registrationFollowsTheTable();
    void storeAndIdListsFollowTheSides();
    void parameterNames_data();
    void parameterNames();
    void settingsAfterInitialisation();
    void applySettings_data();
    void applySettings();
    void accessFlags_data();
    void accessFlags();
    void deviceSideWritesNeedParametrizing();

private:
    // Set in initTestCase(), which Qt Test runs before the first init() dereferences it.
    RecordingEngine* m_log = nullptr;
};

void TestParameterTable::initTestCase()
{
    m_log = installRecordingEngine();
    // The fixed count catches a row that is lost or added in the table itself, which the
    // row-by-row comparisons could not notice. A failure here keeps Qt Test from running any of
    // the test functions.
    QCOMPARE(tableRows().size(), 162);
}

void TestParameterTable::registrationFollowsTheTable()
{
    RecordingCorvane device;
    // The ids reach the recording hook during this call, after construction is complete, so the
    // virtual call lands in the override.
    device.initialize();
    const QList<TableRow> rows = tableRows();

    QList<int> order;
    QList<int> visible;
    for (const TableRow& row : rows) {
        order.append(row.id);
        ParameterInfo info;
        QVERIFY2(device.parameterInfo(row.id, info), qPrintable(QString::number(row.id)));
        QCOMPARE(info.name, row.displayName);
        // Group rows are hidden as well; a row shows up only if its kind is exactly "visible".
        QCOMPARE(info.isHidden, row.kind != QLatin1String("visible"));
        // Groups carry 1000 and other rows 0, apart from two ids with a semantic of their own. Row
        // 1150, checked again at the end, is a group and gives 1000, while 1002 gives 1 and 1100
        // gives 18.
        int semantic = row.kind == QLatin1String("group") ? 1000 : 0;
        if (row.id == 1002)
            semantic = 1;
        if (row.id == 1100)
            semantic = 18;
        QCOMPARE(info.semantic, semantic);
        QVERIFY(info.description.isEmpty() && info.baseunit.isEmpty());
        QCOMPARE(info.channelId, -1);
        QCOMPARE(info.phaseId, -1);
        QCOMPARE(info.decimalPlaces, 6);
        QVERIFY(!info.isReadOnly && !info.isTransient);
        if (row.kind == QLatin1String("visible"))
            visible.append(row.id);
    }
    // Compares whole lists, so an id registered twice or out of turn fails as well as a missing
    // one.
    QCOMPARE(device.registered, order);

    // Both lists are sorted first: this test fixes which ids are listed, not in what order.
    QList<int> listed = device.parameters();
    std::sort(listed.begin(), listed.end());
    std::sort(visible.begin(), visible.end());
    QCOMPARE(visible.size(), 75);
    QCOMPARE(listed, visible);
    // Hidden entries stay reachable by id.
    ParameterInfo settings;
    QVERIFY(device.parameterInfo(1150, settings));
    QCOMPARE(settings.name, QStringLiteral("Settings"));
    QVERIFY(settings.isHidden);
    QCOMPARE(settings.semantic, 1000);
}

// Registers without initialising. Every id must then exist in the store with an invalid value,
// because the defaults that settingsAfterInitialisation() expects arrive only with initialize().
void TestParameterTable::storeAndIdListsFollowTheSides()
{
    Corvane device;
    device.registerParameters();
    QList<int> all;
    QList<int> deviceSide;
    for (const TableRow& row : tableRows()) {
        QVERIFY(device.store()->contains(row.id));
        QVERIFY(!device.store()->value(row.id).isValid());
        // Groups have a store entry but belong to neither id list. Of the 162 rows 129 remain, so
        // 33 are groups; 113 of the 129 are on the device side, which leaves 16 that are not.
        if (row.kind == QLatin1String("group"))
            continue;
        all.append(row.id);
        if (row.side == QLatin1String("device"))
            deviceSide.append(row.id);
    }
    QCOMPARE(all.size(), 129);
    QCOMPARE(deviceSide.size(), 113);
    // Unlike parameters() above, these two lists are compared unsorted and have to keep the
    // table's order.
    QCOMPARE(device.parameterIds(), all);
    QCOMPARE(device.deviceParameterIds(), deviceSide);
}

void TestParameterTable::parameterNames_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    for (const TableRow& row : tableRows()) {
        // The identifier is filled in last, so a percent sign in it could not be taken for a place
        // marker.
        QTest::addRow("%d", row.id)
            << row.id << QStringLiteral("(%1)%2").arg(row.id).arg(row.identifier);
    }
    // Ids without a table row have no identifier, and their name is just the number in
    // parentheses.
    QTest::newRow("999") << 999 << QStringLiteral("(999)");
    QTest::newRow("1162") << 1162 << QStringLiteral("(1162)");
}

void TestParameterTable::parameterNames()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    QCOMPARE(parameterName(id), name);
}

void TestParameterTable::settingsAfterInitialisation()
{
    Corvane device;
    QVERIFY(device.initialize());
    const QVariantHash settings = device.settings();
    const QVariantHash expected{
        {"NetworkAddress", QStringLiteral("192.168.220.100:52922")},
        {"OverrideGain", false},
        {"PdGain", floats({-22.6245f, 20.529f, -10.1378f, 33.0157f, -22.6245f, 20.529f, -10.1378f,
                           33.0157f})},
        {"PdlGain", floats({0.0f, 6.1671f})},
        {"UgGain", floats({-22.6245f, 20.7808f, -10.86205f, 32.54325f, -16.457401f, 26.947899f,
                           -4.69495f, 38.71035f})},
        {"SgGain", floats({-22.6245f, 20.7807f, -10.86205f, 32.54315f, -16.457401f, 26.9478f,
                           -4.69495f, 38.71025f})},
        {"TvGain", floats({-36.100426f, -20.6665f})},
    };
    // The hashes must match exactly, so an extra key fails too. HoldTimeDG0 and PdLogFile can be
    // set, as applySettings() shows, but do not appear here while they have no value.
    QCOMPARE(settings, expected);
    // The gains are single-precision floats, as the device computes with them.
    QCOMPARE(int(settings.value("TvGain").toList().first().userType()), int(QMetaType::Float));
    // No expected setting above is true, so 1104 gets its value from initialisation without being
    // reported as a setting.
    QCOMPARE(device.parameterValue(1104), QVariant(true));
    QCOMPARE(device.parameterValue(1159), QVariant(false));
    QVERIFY(device.store()->isConfirmed(1151));
}

void TestParameterTable::applySettings_data()
{
    QTest::addColumn<QVariantHash>("settings");
    QTest::addColumn<int>("id");
    QTest::addColumn<QVariant>("expected");
    // The value that PdGain has after initialisation. Rows that expect it show that the given gain
    // was ignored.
    const QVariant unchangedPdGain =
        floats({-22.6245f, 20.529f, -10.1378f, 33.0157f, -22.6245f, 20.529f, -10.1378f, 33.0157f});
    // Two values where the default has eight: an accepted list is stored as given, without being
    // brought to the default's length.
    const QVariantList gains{1.5, 2.5};

    QTest::newRow("address") << QVariantHash{{"NetworkAddress", "127.0.0.1:4000"}} << 1151
                             << QVariant(QStringLiteral("127.0.0.1:4000"));
    QTest::newRow("hold time number")
        << QVariantHash{{"HoldTimeDG0", 12u}} << 1152 << QVariant(12u);
    QTest::newRow("hold time text kept as text")
        << QVariantHash{{"HoldTimeDG0", "17"}} << 1152 << QVariant(QStringLiteral("17"));
    // The id has no value after initialisation, so a skipped setting leaves it invalid.
    QTest::newRow("hold time list skipped")
        << QVariantHash{{"HoldTimeDG0", QVariantList{1, 2}}} << 1152 << QVariant();
    QTest::newRow("log file") << QVariantHash{{"PdLogFile", "pd.log"}} << 1160
                              << QVariant(QStringLiteral("pd.log"));
    QTest::newRow("gain without override")
        << QVariantHash{{"PdGain", gains}} << 1157 << unchangedPdGain;
    // QVariantHash has no fixed iteration order, so the result must not depend on OverrideGain
    // being visited before the gain it unlocks.
    QTest::newRow("gain with override false")
        << QVariantHash{{"OverrideGain", false}, {"PdGain", gains}} << 1157 << unchangedPdGain;
    QTest::newRow("gain with override")
        << QVariantHash{{"OverrideGain", true}, {"PdGain", gains}} << 1157 << QVariant(gains);
    QTest::newRow("gain not a list") << QVariantHash{{"OverrideGain", true}, {"TvGain", 3}} << 1156
                                     << QVariant(floats({-36.100426f, -20.6665f}));
    QTest::newRow("invalid address skipped") << QVariantHash{{"NetworkAddress", QVariant()}} << 1151
                                             << QVariant(QStringLiteral("192.168.220.100:52922"));
}

void TestParameterTable::applySettings()
{
    QFETCH(QVariantHash, settings);
    QFETCH(int, id);
    QFETCH(QVariant, expected);
    Corvane device;
    device.initialize();
    device.setSettings(settings);
    QCOMPARE(device.parameterValue(id), expected);
    // A plugin-side setting is committed as it is written.
    QVERIFY(!device.store()->isPending(id));
}

void TestParameterTable::accessFlags_data()
{
    QTest::addColumn<QVariantHash>("settings");
    QTest::addColumn<QList<bool>>("flags"); // service, production, develop, expert
    QTest::addColumn<int>("expertSignals");

    // Develop access brings service and production access with it, but not expert mode. The two
    // rows after this one show that service and production do not imply each other.
    QTest::newRow("develop alone")
        << QVariantHash{{"DevelopMode", true}} << QList<bool>{true, true, true, false} << 0;
    QTest::newRow("service") << QVariantHash{{"ServiceMode", true}}
                             << QList<bool>{true, false, false, false} << 0;
    QTest::newRow("production") << QVariantHash{{"ProductionMode", true}}
                                << QList<bool>{false, true, false, false} << 0;
    QTest::newRow("expert") << QVariantHash{{"ExpertMode", true}}
                            << QList<bool>{false, false, false, true} << 1;
    // The signal follows the presence of the key, not its value. The rows without ExpertMode
    // expect no signal.
    QTest::newRow("expert off is still announced")
        << QVariantHash{{"ExpertMode", false}} << QList<bool>{false, false, false, false} << 1;
}

void TestParameterTable::accessFlags()
{
    QFETCH(QVariantHash, settings);
    QFETCH(QList<bool>, flags);
    QFETCH(int, expertSignals);
    Corvane device;
    device.initialize();
    // The spy is attached after initialize(), so only signals caused by setSettings() are counted.
    QSignalSpy expert(&device, &Corvane::expertMode);
    device.setSettings(settings);
    // The extra parentheses keep the commas inside the braces from being read as separators
    // between macro arguments.
    QCOMPARE((QList<bool>{device.hasServiceAccess(), device.hasProductionAccess(),
                          device.hasDevelopAccess(), device.isExpertMode()}),
             flags);
    QCOMPARE(expert.size(), expertSignals);
    // Read, never written back.
    QVERIFY(!device.settings().contains("ExpertMode"));
    QVERIFY(!device.settings().contains("DevelopMode"));
}

// A device-side id such as 1033 is refused with -1 and keeps its invalid value as long as the
// device is not parametrizing. A plugin-side id such as 1152 is written at once and returns 0.
void TestParameterTable::deviceSideWritesNeedParametrizing()
{
    Corvane device;
    device.initialize();
    QCOMPARE(device.setParameterValue(1033, 3), -1);
    QVERIFY(!device.parameterValue(1033).isValid());
    // The list is searched for a whole text, so the prefix is part of the expectation.
    QVERIFY(m_log->texts(QxtLogger::DebugLevel).contains("[KEL1]: not in parameterizing mode"));
    QCOMPARE(device.setParameterValue(1152, 5u), 0);
    QCOMPARE(device.parameterValue(1152), QVariant(5u));
}

// Runs with a QCoreApplication and without a GUI. The moc file has to be included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestParameterTable)
#include "tst_parametertable.moc"

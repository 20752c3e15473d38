/*
 * Holds the device's channels, settings and parameters against a table read through
 * catalogueRows(), in both directions: each row must be known to the device with the right fields,
 * and the device must not offer ids beyond the table. Further tests cover log names, the two
 * stores that hold the values, and settings applied from a hash. Each test builds its own device,
 * while the recording log engine is shared: initTestCase() installs it and init() empties it
 * before each test. Numbers such as fields[3] are table columns, and their meaning differs between
 * channels, settings and parameters.
 */
#include "../../core/coretestsupport.h"
#include "cataloguefixture.h"

#include "device/corvane_v2.h"
#include "device/corvanewrapper_v2.h"

#include <QtTest>

#include <algorithm>

namespace {

// Records the order in which ids reach the registration hook.
class RecordingCorvane : public Corvane_v2
{
public:
    QList<int> registered;
    // Notes the id first and then calls the base class, so registration goes on as it does without
    // the recording.
    void parameterRegistered(int parameterId) override
    {
        registered.append(parameterId);
        Corvane_v2::parameterRegistered(parameterId);
    }
};

// A Qt message handler is a plain function pointer and cannot capture anything, so the messages go
// to this list outside the class. It must be cleared before each use.
QStringList warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        warnings.append(message);
}

// Takes the list by value, so the caller's list keeps its order. Meant for comparisons where only
// the set of ids matters.
template <typename T> QList<T> sorted(QList<T> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { m_log->clear(); }

    void channelsMatchTable();
    void settingsAndParametersRegisteredInTableOrder();
    void onlyUserParametersAreVisible();
    void storesHoldTheirIdsAndInitialValues();
    void registeringChannelsAgainAddsNothing();
    void parameterNames_data();
    void parameterNames();
    void everyCatalogueRowHasItsLogName();
    void setParameterValueRoutesToOwningStore();
    void applySettings_data();
    void applySettings();

private:
    RecordingEngine* m_log = nullptr;
};

void TestCatalogue::initTestCase()
{
    m_log = installRecordingEngine();
    // The other tests loop over these rows and would pass without checking anything if the table
    // were empty or cut short. The fixed counts rule that out, and have to be changed together
    // with the table.
    QCOMPARE(catalogueRows(QStringLiteral("channel")).size(), 54);
    QCOMPARE(catalogueRows(QStringLiteral("setting")).size(), 21);
    QCOMPARE(catalogueRows(QStringLiteral("parameter")).size(), 181);
}

void TestCatalogue::channelsMatchTable()
{
    Corvane_v2 device;
    QVERIFY(device.initialize());

    QList<int> expectedIds;
    for (const CatalogueRow& row : catalogueRows(QStringLiteral("channel"))) {
        expectedIds.append(row.id());
        ChannelInfo info;
        QVERIFY2(device.channelInfo(row.id(), info), qPrintable(row.fields.join(' ')));
        // The table writes "-" for a channel without a unit, while the device reports an empty
        // string.
        const QString unit = row.fields[4] == QLatin1String("-") ? QString() : row.fields[4];
        QCOMPARE(info.id, row.id());
        QCOMPARE(info.name, row.fields[1]);
        QCOMPARE(info.semantic, row.fields[2].toInt());
        QCOMPARE(info.type, row.fields[3].toInt());
        QCOMPARE(info.unit, unit);
        QCOMPARE(info.sampleRate, row.fields[5].toDouble());
        QCOMPARE(info.phaseId, 0);
        QVERIFY(info.desc.isEmpty());
        QVERIFY(!info.isTransient);
    }
    // The loop above finds missing or wrong channels. This comparison also finds channels the
    // device has but the table lacks, and ids registered twice.
    QCOMPARE(sorted(device.channels()), sorted(expectedIds));
    QVERIFY(!device.channels().contains(1024));
    QVERIFY(!device.channels().contains(1025));
}

void TestCatalogue::settingsAndParametersRegisteredInTableOrder()
{
    RecordingCorvane device;
    QVERIFY(device.initialize());

    QList<int> expectedOrder;
    for (const CatalogueRow& row : catalogueRows(QStringLiteral("setting"))) {
        expectedOrder.append(row.id());
        ParameterInfo info;
        QVERIFY(device.parameterInfo(row.id(), info));
        QCOMPARE(info.name, row.fields[1]);
        QCOMPARE(info.semantic, row.fields[2].toInt());
        // The table column says whether the setting is visible, the device says whether it is
        // hidden, so "0" matches true.
        QCOMPARE(info.isHidden, row.fields[3] == QLatin1String("0"));
        QCOMPARE(info.decimalPlaces, 6);
        QCOMPARE(info.channelId, -1);
        QCOMPARE(info.phaseId, -1);
        QCOMPARE(info.unitSemantic, 0);
        QVERIFY(info.baseunit.isEmpty());
        QVERIFY(info.description.isEmpty());
        QVERIFY(!info.isReadOnly);
        QVERIFY(!info.isTransient);
    }
    int headings = 0;
    for (const CatalogueRow& row : catalogueRows(QStringLiteral("parameter"))) {
        expectedOrder.append(row.id());
        ParameterInfo info;
        QVERIFY(device.parameterInfo(row.id(), info));
        QCOMPARE(info.name, row.fields[1]);
        QCOMPARE(info.semantic, row.fields[2].toInt());
        QVERIFY(info.isHidden);
        QCOMPARE(info.decimalPlaces, 6);
        QCOMPARE(info.channelId, -1);
        QCOMPARE(info.phaseId, -1);
        QCOMPARE(info.unitSemantic, 0);
        QVERIFY(info.baseunit.isEmpty());
        QVERIFY(!info.isReadOnly);
        QVERIFY(!info.isTransient);
        // Semantic 1001 marks a heading, which has a name but no value in a store. The 30 headings
        // and the 151 device parameters counted in storesHoldTheirIdsAndInitialValues() make up
        // the 181 rows.
        if (info.semantic == 1001)
            ++headings;
    }
    QCOMPARE(headings, 30);
    // Compared without sorting: first the 21 settings, then the 181 parameters, each group in
    // table order. An id registered twice or out of turn fails here.
    QCOMPARE(device.registered, expectedOrder);
}

void TestCatalogue::onlyUserParametersAreVisible()
{
    Corvane_v2 device;
    device.initialize();
    // All three are settings, since the rows of kind parameter are hidden without exception.
    QCOMPARE(sorted(device.parameters()), (QList<int>{2000, 2005, 2009}));
}

void TestCatalogue::storesHoldTheirIdsAndInitialValues()
{
    Corvane_v2 device;
    device.initialize();

    QList<int> deviceIds;
    for (const CatalogueRow& row : catalogueRows(QStringLiteral("parameter"))) {
        if (row.fields[2] == QLatin1String("1000"))
            deviceIds.append(row.id());
    }
    QList<int> dataIds;
    for (const CatalogueRow& row : catalogueRows(QStringLiteral("setting"))) {
        // Headings are left out here as well, so the data store must hold just the settings that
        // carry a value.
        if (row.fields[2] != QLatin1String("1001"))
            dataIds.append(row.id());
    }
    QCOMPARE(deviceIds.size(), 151);
    QCOMPARE(sorted(device.deviceStore()->parameterIds()), sorted(deviceIds));
    QCOMPARE(sorted(device.dataStore()->parameterIds()), sorted(dataIds));

    // initialize() alone puts no value into the device store. The data store differs: most of the
    // settings checked below start with a value, but 2001 does not.
    for (int id : qAsConst(deviceIds))
        QVERIFY2(!device.parameterValue(id).isValid(), qPrintable(QString::number(id)));

    QCOMPARE(device.parameterValue(2004), QVariant(true));
    QCOMPARE(device.parameterValue(1172), QVariant(5000));
    QCOMPARE(device.parameterValue(2008), QVariant(50));
    QCOMPARE(device.parameterValue(1176), QVariant(false));
    QCOMPARE(device.parameterValue(2010), QVariant(false));
    QCOMPARE(device.parameterValue(1171).toString(), QStringLiteral("192.168.1.10:52922"));
    QVERIFY(device.dataStore()->isConfirmed(1171));
    QVERIFY(!device.parameterValue(2001).isValid());
    QCOMPARE(device.dataStore()->name(), QStringLiteral("[KEL.data]:"));
    QCOMPARE(device.deviceStore()->name(), QStringLiteral("[KEL.devdata]:"));
}

void TestCatalogue::registeringChannelsAgainAddsNothing()
{
    Corvane_v2 device;
    device.initialize();
    const QList<int> before = sorted(device.channels());

    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    device.registerChannels(0);
    // Put back before the checks, because a failing QCOMPARE returns at once and would leave the
    // collecting handler installed for the tests that follow.
    qInstallMessageHandler(previous);

    QCOMPARE(sorted(device.channels()), before);
    // One warning for each of the 54 channels: a repeated registration is refused channel by
    // channel and does not stop at the first. The filter below shows that no other warning is
    // mixed in.
    QCOMPARE(warnings.size(), 54);
    QCOMPARE(warnings.first(),
             QStringLiteral("[AbstractDevice]: Channel 1000 already registered!"));
    QCOMPARE(warnings.filter(QStringLiteral("already registered!")).size(), 54);
}

void TestCatalogue::parameterNames_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");

    QTest::newRow("trigger level") << 1044 << "(1044)Trigger0Level";
    // Without a log name the number stays alone in its brackets. The same holds for ids outside
    // the table, such as -5, which are no error.
    QTest::newRow("setting without log name") << 1174 << "(1174)";
    QTest::newRow("user charge") << 2000 << "(2000)UserCharge";
    // Channels and parameters are numbered separately, so 1000 is both a channel and a heading.
    // The name returned is that of the heading.
    QTest::newRow("heading sharing a channel id") << 1000 << "(1000)DeviceParameter";
    QTest::newRow("fan control") << 1183 << "(1183)FanControlMaxDutyCycle";
    QTest::newRow("wrapper result") << 2013 << "(2013)";
    QTest::newRow("negative") << -5 << "(-5)";
}

void TestCatalogue::parameterNames()
{
    QFETCH(int, id);
    QTEST(CorvaneWrapper_v2::parameterName(id), "name");
}

void TestCatalogue::everyCatalogueRowHasItsLogName()
{
    // A copy that the loop extends. Parameter rows already have their log name in fields[3];
    // setting rows are rebuilt with theirs moved from fields[4] to fields[3], so one check serves
    // both kinds.
    QList<CatalogueRow> rows = catalogueRows(QStringLiteral("parameter"));
    for (const CatalogueRow& row : catalogueRows(QStringLiteral("setting"))) {
        // Settings carry the log name in their last field; "-" means the bare number.
        rows.append(
            CatalogueRow{row.kind,
                         {row.fields[0], row.fields[1], row.fields[2],
                          row.fields[4] == QLatin1String("-") ? QString() : row.fields[4]}});
    }
    for (const CatalogueRow& row : qAsConst(rows)) {
        QCOMPARE(CorvaneWrapper_v2::parameterName(row.id()),
                 QStringLiteral("(%1)%2").arg(row.id()).arg(row.fields[3]));
    }
}

void TestCatalogue::setParameterValueRoutesToOwningStore()
{
    Corvane_v2 device;
    device.initialize();
    // This test plays the device's part itself; the protocol side would answer the device store
    // from its own thread (refusing every change, with no device there) and race the checks.
    device.protocolThread()->quit();
    QVERIFY(device.protocolThread()->wait(10000));

    // Plugin-side parameters are confirmed at once by the device object.
    QCOMPARE(device.setParameterValue(2001, 5), 0);
    QCOMPARE(device.dataStore()->value(2001), QVariant(5));
    QVERIFY(device.dataStore()->changedParameters().isEmpty());
    QCOMPARE(device.setParameterValue(1044, 0.25), 0);
    // With the protocol thread stopped nobody confirms the change, so 1044 stays listed as changed
    // and newValue() gives the requested 0.25. Setting 2001 above left no such open change.
    QCOMPARE(device.deviceStore()->changedParameters(), QList<int>{1044});
    QCOMPARE(device.deviceStore()->newValue(1044), QVariant(0.25));

    // A heading and an unknown id are in neither store.
    for (int id : {1052, 4711}) {
        // Emptied on each pass, so that the single warning expected below belongs to this id and
        // not to the one before.
        m_log->clear();
        QCOMPARE(device.setParameterValue(id, 1), -1);
        const QStringList lines = m_log->texts(QxtLogger::WarningLevel);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("error setting parameter (%1)").arg(id)),
                 qPrintable(lines.first()));
    }
    QVERIFY(device.dataStore()->changedParameters().isEmpty());
    // The refused calls left both stores as they were: 1044 is still the one open change.
    QCOMPARE(device.deviceStore()->changedParameters(), QList<int>{1044});
}

void TestCatalogue::applySettings_data()
{
    QTest::addColumn<bool>("asUInt");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("applied");

    QTest::newRow("uint from number") << true << QVariant(3000) << true;
    QTest::newRow("uint from digits") << true << QVariant(QStringLiteral("2500")) << true;
    QTest::newRow("uint from words") << true << QVariant(QStringLiteral("fast")) << false;
    QTest::newRow("uint missing") << true << QVariant() << false;
    QTest::newRow("string") << false << QVariant(QStringLiteral("127.0.0.1:4000")) << true;
    QTest::newRow("string missing") << false << QVariant() << false;
    // Two entries on purpose: QVariant turns a list with exactly one string into that string, and
    // the setting would then be applied.
    QTest::newRow("string from list") << false << QVariant(QStringList{"a", "b"}) << false;
}

void TestCatalogue::applySettings()
{
    QFETCH(bool, asUInt);
    QFETCH(QVariant, value);
    QFETCH(bool, applied);

    Corvane_v2 device;
    device.initialize();
    // The unrelated entry keeps the hash from being empty in the "missing" rows, so these test a
    // key that is not found among others.
    QVariantHash settings{{QStringLiteral("Other"), 1}};
    if (value.isValid())
        settings.insert(QStringLiteral("Key"), value);

    // Both variants write to 1172, whose initial value of 5000 then shows that nothing was
    // applied. "fast" is no number, for example, so 5000 must remain, while "2500" replaces it.
    if (asUInt)
        device.applySettingAsUInt(1172, QStringLiteral("Key"), settings);
    else
        device.applySettingAsString(1172, QStringLiteral("Key"), settings);

    const QVariant expected = applied ? value : QVariant(5000);
    QCOMPARE(device.dataStore()->newValue(1172), expected);
    const QStringList debug =
        m_log->texts(QxtLogger::DebugLevel).filter(QStringLiteral("[KEL] Key"));
    // An applied setting is logged once under its key and a refused one not at all. Filtering by
    // the key leaves out whatever else initialize() may have logged.
    QCOMPARE(debug.size(), applied ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"

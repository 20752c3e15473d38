// Plugin loading and the contexts the wizards get: which libraries become formats, the import
// devices that stand for them, the program's own export format, and what an import session is
// told of the program's cables. The test plugins are copied into a folder of each test's own.

#include "../core/coretestsupport.h"
#include "../devices/devicetestsupport.h"
#include "fakeplugins/typezero/typezerocontrol.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "db/cableentity.h"
#include "db/segmentdescriptionentity.h"
#include "db/segmentinsulationentity.h"
#include "db/stationentity.h"
#include "devices/devicemanager.h"
#include "devices/interface/channeldata.h"
#include "devices/manageddevice.h"
#include "exchange/channelnode.h"
#include "exchange/dataexchangemanager.h"
#include "exchange/dataexchangeplugininterface.h"
#include "exchange/dataexporter.h"
#include "exchange/dataexportsession.h"
#include "exchange/dataimporter.h"
#include "exchange/dataimportsession.h"
#include "exchange/exportcontext.h"
#include "exchange/importcontext.h"
#include "exchange/measurementnode.h"
#include "exchange/parameternode.h"
#include "exchange/tasknode.h"
#include "exchange/taskreaderinterface.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

// These ids must equal the ones the test plugins report, since plugins are looked up by them. One
// of them is shared by two plugins on purpose.
const QUuid exportOnlyUuid("{6b0e9a52-51f4-4c59-9d1e-0c1a2b3c4d01}");
const QUuid importOnlyUuid("{6b0e9a52-51f4-4c59-9d1e-0c1a2b3c4d02}");
const QUuid sameUuid("{6b0e9a52-51f4-4c59-9d1e-0c1a2b3c4d03}");
const QUuid programFormatUuid("{84628b58-794d-4499-b459-2175acdb274c}");
const QUuid typeZeroUuid("{3c1f7e2a-8d44-4b7b-a0de-5f1e9b2c7a10}");

// The test plugin's session keeps a log of what it was told in this property, in call order. A
// null session gives an empty log.
QStringList calls(QObject* session)
{
    return session ? session->property("calls").toStringList() : QStringList();
}

// Loaders for the same file share the library's state, so this fresh one, which never loads
// anything itself, tells whether other code has the plugin loaded.
bool isLoaded(const QString& file)
{
    return QPluginLoader(file).isLoaded();
}

Station* addStation(CableManager* cables, const QString& name)
{
    Db::StationEntity entity;
    entity.setId(QUuid::createUuid());
    entity.setName(name);
    return cables->registerStation(entity);
}

// An end passed as null is left unset, which makes a cable with one station or none. The entity
// refers to a station by its id alone, so pass stations that addStation has registered. The number
// is set on the registered cable, and a failed registration returns null.
Cable* addCable(CableManager* cables, const QString& number, Station* a, Station* b)
{
    Db::CableEntity entity;
    entity.setId(QUuid::createUuid());
    if (a) {
        Db::StationEntity station;
        station.setId(a->id());
        entity.setStationA(station);
    }
    if (b) {
        Db::StationEntity station;
        station.setId(b->id());
        entity.setStationB(station);
    }
    Cable* cable = cables->registerCable(entity);
    if (cable)
        cable->setCableNumber(number);
    return cable;
}

} // namespace

// The tests share one core context, so cables, descriptions and devices registered by one test are
// still there for the next. Expected counts are therefore taken from the managers and not written
// as fixed numbers. Each test creates its own exchange manager and plugin folder.
class TestDataExchangeManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noPluginsNoFormats();
    void loading_data();
    void loading();
    void missingFolderIsNamed();
    void laterPluginOfOneUuidWins();
    void pluginsBecomeImportDevices();
    void exportAlwaysUsesTheProgramFormat();
    void importContextIsToldWhatTheProgramHolds();
    void formatThatCannotImportKeepsEverythingWhole();
    void channelDataImporterAnswersAsSteered_data();
    void channelDataImporterAnswersAsSteered();
};

// QtTest runs none of the tests when this method fails, so they can use the core context without
// checking it again.
void TestDataExchangeManager::initTestCase()
{
    CoreContext::registerMetaTypes();
    QVERIFY(CoreContext::instance());
}

// A manager without a folder still initialises successfully; it just has no formats.
void TestDataExchangeManager::noPluginsNoFormats()
{
    DataExchangeManager manager;
    QVERIFY(manager.initialize());
    QVERIFY(!manager.hasImportFormats());
    QVERIFY(!manager.hasExportFormats());
}

// The imports column holds display names, not file names, and must be in sorted order because the
// test sorts what it gets before comparing. The exports column says whether at least one of the
// plugins can export.
void TestDataExchangeManager::loading_data()
{
    QTest::addColumn<QStringList>("plugins");
    QTest::addColumn<QStringList>("imports");
    QTest::addColumn<bool>("exports");
    QTest::newRow("empty folder") << QStringList() << QStringList() << false;
    QTest::newRow("not an exchange plugin") << QStringList{"notexchange"} << QStringList() << false;
    QTest::newRow("export only") << QStringList{"exportonly"} << QStringList() << true;
    QTest::newRow("import only") << QStringList{"importonly"} << QStringList{"Import only"}
                                 << false;
    QTest::newRow("all kinds") << QStringList{"exportonly", "importonly", "notexchange",
                                              "exportformat"}
                               << QStringList{"Import only", "Program format"} << true;
}

void TestDataExchangeManager::loading()
{
    QFETCH(QStringList, plugins);
    QFETCH(QStringList, imports);
    QFETCH(bool, exports);
    FakePluginFolder folder(plugins);
    QVERIFY(folder.isValid());
    // mkpath also succeeds when the folder exists, so this serves the rows with plugins as well as
    // the empty one, and the files below have a place to go.
    QVERIFY(QDir().mkpath(folder.path()));
    // Files that are no libraries are never loaded, whatever they hold: an import plugin under
    // such names would show up as a format.
    QFile junk(folder.path() + "/readme.txt");
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a plugin");
    junk.close();
    // The copies are made only where the row has no import plugin of its own. Otherwise "Import
    // only" would be in the list anyway and a wrongly loaded copy would go unnoticed. In the empty
    // folder row, loading one would give that name where an empty list is expected.
    if (!plugins.contains("importonly")) {
        const QString importer =
            QStringLiteral(CORVANE_FAKE_PLUGIN_DIR "/") + fakePluginFileName("importonly");
        QVERIFY(QFile::copy(importer, folder.path() + "/importonly.dll"));
        QVERIFY(QFile::copy(importer, folder.path() + "/importonly.txt"));
    }

    DataExchangeManager manager(folder.path(), nullptr);
    QVERIFY(manager.initialize());
    QStringList names = manager.importPlugins().values();
    // The values do not come ordered by name, so they are sorted to match the column.
    names.sort();
    QCOMPARE(names, imports);
    QCOMPARE(manager.hasImportFormats(), !imports.isEmpty());
    QCOMPARE(manager.hasExportFormats(), exports);
    PluginInfo info;
    // The lookup returns false for a plugin that was not found. An export-only plugin is known
    // here although it is absent from the import list.
    QCOMPARE(manager.pluginInfo(exportOnlyUuid, info), plugins.contains("exportonly"));
    if (plugins.contains("exportonly")) {
        QCOMPARE(info.filePath, QFileInfo(folder.pluginFile("exportonly")).absoluteFilePath());
        QCOMPARE(info.name, QString("Export only"));
        QVERIFY(!manager.importPlugins().contains(exportOnlyUuid));
    }
    // Probed plugins are unloaded again; a library of another kind is left as it is.
    for (const QString& plugin : plugins)
        QCOMPARE(isLoaded(folder.pluginFile(plugin)), plugin == "notexchange");
    // An id that no plugin has gives null.
    QVERIFY(!manager.plugin(QUuid::createUuid()));
}

// A missing folder is reported with a warning but is no failure: initialising still returns true
// and the manager stays without formats.
void TestDataExchangeManager::missingFolderIsNamed()
{
    QTemporaryDir dir;
    const QString missing = dir.path() + "/plugins/dataExchange";
    // The pattern is anchored at both ends, so the whole message must match, including the two
    // blanks after the colon. The path is escaped because characters such as the dot have a
    // meaning in a regular expression.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[DataExchangeManager\\]:  Plugin directory \"" +
                                            QRegularExpression::escape(missing) +
                                            "\" does not exist\\.$"));
    DataExchangeManager manager(missing, nullptr);
    QVERIFY(manager.initialize());
    QVERIFY(manager.importPlugins().isEmpty());
    QVERIFY(!manager.hasImportFormats());
}

void TestDataExchangeManager::laterPluginOfOneUuidWins()
{
    FakePluginFolder folder({"sameuuid1", "sameuuid2"});
    QVERIFY(folder.isValid());
    // The folder's own listing order decides which one is later.
    const QFileInfoList listed = QDir(folder.path()).entryInfoList(QDir::Files, QDir::Unsorted);
    // With a single file listed, first and last would be the same and the test would prove nothing
    // about the order.
    QCOMPARE(listed.size(), 2);
    const QString later = listed.last().absoluteFilePath();
    // If sameuuid2 is listed last, the expected name is "Same uuid two" and the description "Same
    // uuid two for the tests".
    const QString laterName = later.contains("sameuuid1") ? "Same uuid one" : "Same uuid two";

    DataExchangeManager manager(folder.path(), nullptr);
    QVERIFY(manager.initialize());
    // Two libraries with one id leave one entry. Path, name and description are all checked, so
    // that the entry cannot be a mixture of both plugins.
    QCOMPARE(manager.importPlugins().size(), 1);
    QCOMPARE(manager.importPlugins().value(sameUuid), laterName);
    PluginInfo info;
    QVERIFY(manager.pluginInfo(sameUuid, info));
    QCOMPARE(info.filePath, later);
    QCOMPARE(info.name, laterName);
    QCOMPARE(info.description, laterName + " for the tests");
}

// Each plugin gets a device, the export-only one included. The device is registered under the
// plugin's type id, and the device manager leads from that id back to the plugin's own.
void TestDataExchangeManager::pluginsBecomeImportDevices()
{
    FakePluginFolder folder({"exportonly", "importonly", "exportformat"});
    QVERIFY(folder.isValid());
    DataExchangeManager manager(folder.path(), nullptr);
    QVERIFY(manager.initialize());
    DeviceManager* devices = CoreContext::instance()->deviceManager();
    for (const QUuid& uuid : {exportOnlyUuid, importOnlyUuid, programFormatUuid}) {
        PluginInfo info;
        QVERIFY(manager.pluginInfo(uuid, info));
        QVERIFY(!info.typeUuid.isNull());
        // The two ids must differ, as one finds the device and the other the plugin's name and
        // version.
        QVERIFY(info.typeUuid != info.uuid);
        ManagedDevice* device = devices->managedDevice(ManagedDeviceUuid(info.typeUuid));
        QVERIFY2(device, qPrintable(info.name));
        QCOMPARE(devices->pluginUuid(ManagedDeviceUuid(info.typeUuid)), info.uuid);
        // The device name is the plugin name with the suffix joined on without a blank: "Export
        // only" becomes "Export onlyDevice".
        QCOMPARE(device->name(), info.name + "Device");
        QCOMPARE(devices->pluginName(info.uuid), info.name);
        QCOMPARE(devices->pluginVersion(info.uuid), QString("1.0.0"));
    }
}

void TestDataExchangeManager::exportAlwaysUsesTheProgramFormat()
{
    {
        // The export-only plugin makes hasExportFormats() true, yet preparing an export fails
        // because it is not the program's format. The exporter is then left without a context.
        FakePluginFolder folder({"exportonly", "importonly"});
        QVERIFY(folder.isValid());
        DataExchangeManager manager(folder.path(), nullptr);
        QVERIFY(manager.initialize());
        QVERIFY(manager.hasExportFormats());
        DataExporter exporter;
        QVERIFY(!manager.prepareExport(&exporter, nullptr));
        QVERIFY(!exporter.context());
    }
    FakePluginFolder folder({"exportonly", "exportformat", "importonly"});
    QVERIFY(folder.isValid());
    DataExchangeManager manager(folder.path(), nullptr);
    QVERIFY(manager.initialize());
    DataExporter exporter;
    QVERIFY(manager.prepareExport(&exporter, nullptr));
    ExportContext* context = exporter.context();
    QVERIFY(context);
    QVERIFY(context->session());
    QVERIFY(context->exporter());
    // The exporter hands out the session of its context, not a second one.
    QCOMPARE(exporter.session(), context->session());
    QCOMPARE(context->session()->dataPath(), GlobalConfiguration::instance()->dataPath());
    QVERIFY(context->taskIds.isEmpty() && context->cableIds.isEmpty());
    // Only the program format's library was loaded for it.
    QVERIFY(isLoaded(folder.pluginFile("exportformat")));
    QVERIFY(!isLoaded(folder.pluginFile("exportonly")));
    QVERIFY(!isLoaded(folder.pluginFile("importonly")));

    // The exporter relays the end that the session reports.
    QSignalSpy finished(&exporter, &DataExporter::exportFinished);
    // The test emits the session's signal itself, so the relay is checked without running an
    // export.
    emit context->session()->exportFinished(true);
    QCOMPARE(finished.size(), 1);
    // The installed context again only renews the relay.
    exporter.setContext(context);
    QCOMPARE(exporter.context(), context);
    emit context->session()->exportFinished(false);
    // A relay connected a second time beside the first would bring the count to three: one from
    // the first emit and two from this one.
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.last().first().toBool(), false);
    // No parent was passed to prepareExport(), so the test deletes the session, while the manager
    // and the plugin folder still exist.
    delete context->session();
}

// Three cables cover the cases of the ends: two different stations, the same station twice, and
// station A alone. The session's log then shows what it was told and in which order: the number of
// descriptions, each cable followed by its stations, and the descriptions at the end.
void TestDataExchangeManager::importContextIsToldWhatTheProgramHolds()
{
    CableManager* cables = CoreContext::instance()->cableManager();
    Station* north = addStation(cables, "North");
    Station* south = addStation(cables, "South");
    Cable* both = addCable(cables, "K-both", north, south);
    Cable* same = addCable(cables, "K-same", north, north);
    Cable* onlyA = addCable(cables, "K-onlyA", south, nullptr);
    QVERIFY(both && same && onlyA);
    Db::SegmentInsulationEntity insulation;
    insulation.setId(QUuid::createUuid());
    Db::SegmentDescriptionEntity insulated;
    insulated.setId(QUuid::createUuid());
    insulated.setName("XLPE cable");
    insulated.setInsulation(insulation);
    Db::SegmentDescriptionEntity bare;
    bare.setId(QUuid::createUuid());
    bare.setName("Bare joint");
    QVERIFY(cables->registerSegmentDescription(insulated));
    QVERIFY(cables->registerSegmentDescription(bare));
    // Counted after both registrations, so it includes these two and whatever was registered
    // before.
    const int descriptions = cables->segmentDescriptions().size();

    FakePluginFolder folder({"importonly"});
    QVERIFY(folder.isValid());
    DataExchangeManager manager(folder.path(), nullptr);
    QVERIFY(manager.initialize());
    DataImporter importer;
    QSignalSpy changed(&importer, &DataImporter::importContextChanged);
    QVERIFY(manager.selectImportFormat(importOnlyUuid, &importer, nullptr));
    // Selecting a format installs the context in the importer once, with a single change signal.
    QCOMPARE(changed.size(), 1);
    ImportContext* context = importer.context();
    QVERIFY(context && context->session && context->cableReader && context->taskReader);
    QCOMPARE(context->pluginName, QString("Import only"));
    QCOMPARE(context->deviceUuid, QUuid("{6b0e9a52-51f4-4c59-9d1e-0c1a2b3c4e02}"));
    QCOMPARE(context->session->dataPath(), GlobalConfiguration::instance()->dataPath());

    const QStringList told = calls(context->session);
    // The first call carries the number of descriptions, and it is made only once.
    QCOMPARE(told.first(), QString("names %1").arg(descriptions));
    QCOMPARE(told.filter("names").size(), 1);
    // Returns up to three log entries that follow the cable's own. A cable that is not in the log
    // gives an empty list; without the check, the -1 would turn into position 0 and the start of
    // the log would pass as its stations.
    const auto afterCable = [&](Cable* cable) {
        const int at =
            told.indexOf(QString("cable %1 %2").arg(cable->cableNumber(), cable->id().toString()));
        return at < 0 ? QStringList() : told.mid(at + 1, 3);
    };
    const QString n = QString("station North %1").arg(north->id().toString());
    const QString s = QString("station South %1").arg(south->id().toString());
    QCOMPARE(afterCable(both).mid(0, 2), (QStringList{n, s}));
    // A station at both ends is told twice, once for each end, and not merged into one entry.
    QCOMPARE(afterCable(same).mid(0, 2), (QStringList{n, n}));
    // value() gives an empty string where the entry is missing, so the comparison fails instead of
    // reading past the list. The entry after the one station must not be another station: the
    // missing end is left out.
    QCOMPARE(afterCable(onlyA).value(0), s);
    QVERIFY(!afterCable(onlyA).value(1).startsWith("station"));
    // The pattern is anchored because "description XLPE cable ..." also contains the word and
    // would be counted as a cable.
    QCOMPARE(told.filter(QRegularExpression("^cable ")).size(), cables->cables().size());
    // The descriptions come last, with a null isolation where there is none.
    QCOMPARE(told.filter("description").size(), descriptions);
    QVERIFY(told.last().startsWith("description"));
    QVERIFY(told.contains(QString("description XLPE cable %1").arg(insulation.id().toString())));
    QVERIFY(told.contains("description Bare joint null"));
    delete context->session;
}

void TestDataExchangeManager::formatThatCannotImportKeepsEverythingWhole()
{
    FakePluginFolder folder({"exportonly", "importonly"});
    QVERIFY(folder.isValid());
    DataExchangeManager manager(folder.path(), nullptr);
    QVERIFY(manager.initialize());

    // A format chosen for import that gives no import session: a context with null members,
    // and nothing is asked of a session that is not there.
    DataImporter importer;
    // Selecting succeeds although the plugin cannot import, so callers must check the session and
    // the readers for null and not rely on the return value.
    QVERIFY(manager.selectImportFormat(exportOnlyUuid, &importer, nullptr));
    QVERIFY(importer.context());
    QVERIFY(!importer.context()->session);
    QVERIFY(!importer.context()->cableReader);
    QVERIFY(!importer.context()->taskReader);
    QCOMPARE(importer.context()->pluginName, QString("Export only"));

    // An unknown format is named and the importer keeps what it had.
    ImportContext* kept = importer.context();
    const QUuid unknown = QUuid::createUuid();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("Plugin .*" +
                                            QRegularExpression::escape(unknown.toString()) +
                                            ".* could not be loaded\\."));
    QVERIFY(!manager.selectImportFormat(unknown, &importer, nullptr));
    // The pointer is compared, so the earlier context must still be installed, not replaced by an
    // equal one.
    QCOMPARE(importer.context(), kept);

    // The same for an export context of a plugin that cannot export.
    DataExchangePluginInterface* importOnly = manager.plugin(importOnlyUuid);
    QVERIFY(importOnly);
    // This context is created directly and never given to an exporter, so the test owns it and
    // frees it through the smart pointer.
    std::unique_ptr<ExportContext> context(manager.createExportContext(importOnly, nullptr));
    QVERIFY(!context->session());
    QVERIFY(!context->exporter());
}

// Answers from another thread and failing answers each have a row of their own; the two are not
// combined.
void TestDataExchangeManager::channelDataImporterAnswersAsSteered_data()
{
    QTest::addColumn<bool>("later");
    QTest::addColumn<bool>("failing");
    QTest::newRow("at once") << false << false;
    QTest::newRow("from another thread") << true << false;
    QTest::newRow("failing") << false << true;
}

// The typezero test plugin stands for importers that deliver channel data; later importer tests
// steer it, so its own answers are checked here once.
void TestDataExchangeManager::channelDataImporterAnswersAsSteered()
{
    QFETCH(bool, later);
    QFETCH(bool, failing);
    FakePluginFolder folder({"typezero"});
    QVERIFY(folder.isValid());
    DataExchangeManager manager(folder.path(), nullptr);
    QVERIFY(manager.initialize());
    QCOMPARE(manager.importPlugins().value(typeZeroUuid), QString("Type zero"));
    QVERIFY(manager.plugin(typeZeroUuid));
    // Loaders of one file return the same root object, so this is the plugin instance the manager
    // has loaded, and what is set here governs the session created below. The path must therefore
    // be that of the copy in this test's folder.
    auto* control =
        qobject_cast<TypeZeroControl*>(QPluginLoader(folder.pluginFile("typezero")).instance());
    QVERIFY(control);
    control->resetControl();
    // The source is steered to two tasks, the first of which is checked to have two measurements.
    // Each chunk is a pair of channel and number of samples: channel 1 with 10, channel 2 with 20.
    control->setSource(2, 2);
    control->setChunks({{1, 10}, {2, 20}});
    control->setFailing(failing);
    // One surplus completion makes a successful request report its end twice, which is why the
    // expected list has two "finished" entries.
    control->setSurplusCompletions(1);
    control->setAnswersFromAnotherThread(later);

    QObject wizard;
    DataImporter importer;
    QVERIFY(manager.selectImportFormat(typeZeroUuid, &importer, nullptr));
    ImportContext* context = importer.context();
    QVERIFY(context && context->session && context->taskReader);
    // The session now belongs to the wizard object, so the early return of the failing row needs
    // no delete. Locals are destroyed in reverse order: the importer goes first, then the wizard
    // with the session, and the manager after them.
    context->session->setParent(&wizard);
    TaskReaderInterface* reader = context->taskReader;
    QVERIFY(reader->load());
    const QList<QUuid> tasks = reader->takeTasks();
    QCOMPARE(tasks.size(), 2);
    const QSharedPointer<TaskNode> task = reader->takeTask(tasks.first());
    QVERIFY(task);
    // These tasks have no id of their own. They can only be told apart by the ids that takeTasks()
    // returned.
    QVERIFY(task->uuid().isNull());
    QCOMPARE(task->measurementIds().size(), 2);
    const int query = task->measurementIds().first();
    const QSharedPointer<MeasurementNode> measurement = reader->measurementInfo(query);
    // The reader and the task give the same node, not two copies.
    QCOMPARE(measurement, task->measurement(query));
    QCOMPARE(measurement->collectChildren<ChannelNode>(false).size(), 2);
    QCOMPARE(measurement->collectChildren<ParameterNode>(false).size(), 2);
    QCOMPARE(reader->parameterData(query, 101), QVariant(2.5));

    // The first number of each entry is 1 if the signal named the requested query and 0 if not, so
    // the expected texts do not depend on the query's value. The second number is the channel for
    // a chunk and the request type otherwise.
    QStringList heard;
    QList<int> tokens;
    DataImportSession* session = context->session;
    // Passing this as the context object makes the slots run in the test's thread. Signals from
    // another thread are queued to it, so the two lists need no lock. The connections come before
    // the request, because answers may arrive while it is still being made.
    connect(session, &DataImportSession::measurementDataRequestAccepted, this,
            [&](int q, int type) { heard << QString("accepted %1 %2").arg(q == query).arg(type); });
    connect(session, &DataImportSession::channelDataAvailable, this,
            [&](int q, int channel, int token) {
                heard << QString("chunk %1 %2").arg(q == query).arg(channel);
                tokens << token;
            });
    connect(session, &DataImportSession::measurementDataRequestFinished, this,
            [&](int q, int type) { heard << QString("finished %1 %2").arg(q == query).arg(type); });
    connect(session, &DataImportSession::measurementDataRequestFailed, this,
            [&](int q, int type) { heard << QString("failed %1 %2").arg(q == query).arg(type); });
    // A query the reader does not know is refused by the return value alone; a signal for it would
    // add an entry to the list compared below.
    QVERIFY(!reader->requestMeasurementData(-5));
    QVERIFY(reader->requestMeasurementData(query));
    const QStringList expected = failing ? QStringList{"accepted 1 0", "failed 1 0"}
                                         : QStringList{"accepted 1 0", "chunk 1 1", "chunk 1 2",
                                                       "finished 1 0", "finished 1 0"};
    // The waiting comparison runs the event loop, without which the queued signals of the other
    // thread would never be delivered.
    QTRY_COMPARE_WITH_TIMEOUT(heard, expected, 10000);
    // A failed request delivers no chunks, so there is no token to read below.
    if (failing)
        return;
    ChannelData data;
    // The second chunk is taken while the first still waits, so chunks can be fetched in any order
    // by their token.
    QVERIFY(reader->takeChannelData(query, tokens.at(1), &data));
    QCOMPARE(data.channel, 2);
    QVERIFY(data.data);
    // The size is in bytes: 20 samples make 80 bytes with a four-byte float.
    QCOMPARE(data.data->size(), int(20 * sizeof(float)));
    // Taking a chunk uses up its token, so a second attempt returns false.
    QVERIFY(!reader->takeChannelData(query, tokens.at(1), &data));
}

// The tests run with a QCoreApplication, under which no widget can be created. This is why they
// pass null as the parent.
CORVANE_TEST_MAIN_WITH(QCoreApplication, TestDataExchangeManager)
#include "tst_dataexchangemanager.moc"

// The task converter's import: a new task from a node with its texts, devices, cable, station,
// IEC levels and report info; measurements registered for copying or, from a source without
// task identities, created with their channels and parameters; an update of a local task; the
// IEC rule that a level of zero or less never overwrites a stored one; visible rejections (no
// station, identity without path); and task paths from the source that are refused before any
// folder is made: "..", absolute, through a link out of the data folder, the data folder itself,
// another task's folder, a folder that exists, and an update naming another folder.

#include "datafolder.h"
#include "importtestsupport.h"
#include "treehash.h"

#include "db/overviewentities.h"
#include "db/overviewrepository.h"
#include "devices/measurement.h"
#include "exchange/channelnode.h"
#include "exchange/parameternode.h"
#include "exchange/reportnode.h"
#include "exchange/stationnode.h"
#include "exchange/taskconverter.h"
#include "data/parameters/parameterhelper.h"

#include <QTemporaryDir>

#include <cmath>

using namespace ReportFixture;
using namespace ImportTest;

namespace {

Db::OverviewRepository* overviews()
{
    return core()->databaseManager()->overviewRepository();
}

// True only when one single line of that level holds every part, in any order; parts spread over
// two lines do not count. If the level has no lines at all, the answer is false.
bool logged(const RecordingEngine* log, QxtLogger::LogLevel level, const QStringList& parts)
{
    for (const QString& line : log->texts(level)) {
        if (std::all_of(parts.begin(), parts.end(),
                        [&](const QString& part) { return line.contains(part); }))
            return true;
    }
    return false;
}

// NaN stands for a phase without an entry. It equals none of the expected levels, not even 0.0, so
// a missing entry cannot pass for a stored zero.
double iecLevel(const QUuid& reportId, int phase)
{
    const Db::IecEntityPtr entry = overviews()->iecEntity(reportId, phase);
    return entry ? entry->sensitivityLevel() : std::nan("");
}

// The product is taken in single precision and only then widened to double. QCOMPARE on doubles
// tolerates about one part in 10^12, while a float such as 5 * 1e-12f can differ from the double
// 5e-12 around the eighth digit, so an expected level has to go through float as well.
double fromPicocoulomb(int level)
{
    return static_cast<double>(static_cast<float>(level) * 1e-12f);
}

// QFileInfo::exists follows a link and is false when the target is gone; isSymLink still finds
// such a link. This matters for the "escape" link, whose target is a temporary folder that
// disappears at the end of a test row.
bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

// Qt Test runs initTestCase first and then the other slots in the order declared, a slot with a
// _data partner once per row. The tests share one stored task of the scene: a test that updates it
// successfully removes its "temp" folder again, and a test that makes a new task removes that task
// before it ends.
class TestTaskConverterImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newTaskTakesTheNode();
    void measurementsOfASourceWithoutIdentitiesAreCreated();
    void updateAppliesTheNodeToTheLocalTask();
    void iecLevelsAtOrBelowZeroNeverOverwrite_data();
    void iecLevelsAtOrBelowZeroNeverOverwrite();
    void tasksThatCannotBeTakenAreRejected_data();
    void tasksThatCannotBeTakenAreRejected();
    void unsafeTaskPathsAreRefused_data();
    void unsafeTaskPathsAreRefused();

private:
    // A node of a task at the scene's cable and station A.
    QSharedPointer<TaskNode> taskNode(const QUuid& id, const QString& path,
                                      const QUuid& reportId = QUuid::createUuid(),
                                      const QMap<int, int>& levels = {}) const;

    QUuid m_cableId;
    QUuid m_stationA;
    QUuid m_taskId;
    // Passed to the nodes that update the shared task, so that imported levels meet the entries of
    // the report the task already has.
    QUuid m_reportId;
    // Relative to the data folder, so it is joined with dataPath() for file access. A node that
    // updates the shared task has to carry exactly this path.
    QString m_taskPath;
    // The test's data folder outlives a run: every run names its folders and its station anew.
    QString m_run;
    QString m_depotName;
    QUuid m_depot;
};

// A failed check in here makes Qt Test skip all the other tests, which is why they use the members
// without testing them for null.
void TestTaskConverterImport::initTestCase()
{
    QVERIFY(startCore());
    // Eight hex digits of a random uuid, which gives for example "tasks/run-1a2b3c4d" and "Depot
    // 1a2b3c4d".
    const QString run = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    m_run = QStringLiteral("tasks/run-") + run;
    m_depotName = QStringLiteral("Depot ") + run;
    m_depot = storeStation(m_depotName, Qt::green);
    QVERIFY(!m_depot.isNull());
    const Scene scene = makeScene();
    QVERIFY(scene.report);
    m_cableId = scene.cable->id();
    m_stationA = scene.stationA;
    m_taskId = scene.task->entityId();
    m_reportId = scene.report->uuid();
    m_taskPath = scene.task->taskPath();
    // Puts a real file into the shared task's folder, so that the tree hashes taken before and
    // after an import would show a lost or changed measurement.
    QVERIFY(writeFile(QDir(dataPath()).filePath(m_taskPath + "/M_1/data.bin"), "measured"));
}

// The levels map a phase index to picocoulomb. The default report id is evaluated at each call, so
// a call without one gets a report with a new uuid, whereas an explicit null id gives a node
// without a report.
QSharedPointer<TaskNode> TestTaskConverterImport::taskNode(const QUuid& id, const QString& path,
                                                           const QUuid& reportId,
                                                           const QMap<int, int>& levels) const
{
    TaskRecord record;
    record.uuid = id;
    record.path = path;
    record.tester = QStringLiteral("A. Tester");
    record.comment = QStringLiteral("imported comment");
    record.recommendation = QStringLiteral("replace joint 3");
    record.createdAt = QDateTime(QDate(2025, 4, 2), QTime(9, 15), Qt::UTC);
    record.deviceUuids = {QUuid::createUuid()};
    record.sensitivityLevels = levels;
    auto node = QSharedPointer<TaskNode>::create(record);
    // Only the uuid is filled in, so the cable can be found by its identity alone.
    CableRecord cable;
    cable.uuid = m_cableId;
    node->setCable(QSharedPointer<CableNode>::create(cable));
    StationRecord station;
    station.uuid = m_stationA;
    station.location = QStringLiteral("North");
    node->setStation(QSharedPointer<StationNode>::create(station));
    if (!reportId.isNull()) {
        ReportRecord report;
        report.uuid = reportId;
        report.createdAt = record.createdAt;
        report.taskUuids = {id};
        node->addChild(QSharedPointer<ReportNode>::create(report));
    }
    return node;
}

void TestTaskConverterImport::newTaskTakesTheNode()
{
    const QUuid id = QUuid::createUuid();
    const QUuid reportId = QUuid::createUuid();
    // Phase 0 gets 5 pC and phase 2 gets 3 pC. Phase 1 is left out so that the test can show that
    // a gap stays without an entry instead of being filled with zero.
    QSharedPointer<TaskNode> node = taskNode(id, m_run + "/new", reportId, {{0, 5}, {2, 3}});
    // Identified by name only: the station's uuid is unknown here.
    StationRecord station;
    station.uuid = QUuid::createUuid();
    // "DEPOT 1A2B3C4D" has to find the stored "Depot 1a2b3c4d", so the name is matched without
    // regard to case. The task must then end up at the depot and not at station A, which taskNode
    // had set.
    station.location = m_depotName.toUpper();
    node->setStation(QSharedPointer<StationNode>::create(station));
    MeasurementInfo info;
    info.uuid = QUuid::createUuid();
    info.name = m_run + "/new/M_1";
    info.semantic = 2;
    auto measurement = QSharedPointer<MeasurementNode>::create();
    measurement->setInfo(info);
    const int queryId = node->addMeasurement(measurement);

    ImportContext context;
    Task* task = TaskConverter::createTask(node, context);
    QVERIFY(task);
    QCOMPARE(task->entityId(), id);
    QCOMPARE(task->taskPath(), QString(m_run + "/new"));
    QCOMPARE(task->tester(), QString("A. Tester"));
    QCOMPARE(task->comment(), QString("imported comment"));
    QCOMPARE(task->importedRecommendation(), QString("replace joint 3"));
    QCOMPARE(task->createdAt(), node->record().createdAt);
    QCOMPARE(task->deviceUuidList(),
             QSet<ManagedDeviceUuid>{ManagedDeviceUuid(node->record().deviceUuids.first())});
    QCOMPARE(task->cableId(), m_cableId);
    QCOMPARE(task->stationId(), m_depot);
    QVERIFY(!context.taskRejected);
    // Copied later: registered, not created.
    QCOMPARE(context.measurementQueries.value(id), QSet<int>{queryId});
    // Creating a measurement here as well would make it exist twice once its folder is copied in.
    QVERIFY(task->measurementIds().isEmpty());
    // The task's folder is made together with its "temp" subfolder, where the copied measurement
    // folders are staged.
    QVERIFY(QFileInfo(QDir(dataPath()).filePath(m_run + "/new/temp")).isDir());
    // IEC levels in coulomb, the single-precision products.
    QCOMPARE(task->reportUuid(), reportId);
    QCOMPARE(iecLevel(reportId, 0), fromPicocoulomb(5));
    QCOMPARE(iecLevel(reportId, 2), fromPicocoulomb(3));
    QVERIFY(!overviews()->iecEntity(reportId, 1));
    // Without device texts the report tells an old program and an unknown source.
    const QList<Db::TaskInfoEntityPtr> infos = overviews()->taskInfoEntities(reportId);
    QCOMPARE(infos.size(), 1);
    QCOMPARE(infos.first()->softwareVersion(), QString("<v4.3"));
    QCOMPARE(infos.first()->systemType(), QString("Unknown HV source"));

    QVERIFY(core()->taskManager()->removeTask(id));
    QVERIFY(waitForWorker());
}

void TestTaskConverterImport::measurementsOfASourceWithoutIdentitiesAreCreated()
{
    // With neither uuid nor path in the node, the converter has to give the task an identity and a
    // folder of its own; the test checks both.
    QSharedPointer<TaskNode> node = taskNode(QUuid(), QString());
    // Node semantics and what the new measurement gets.
    const QList<QPair<int, int>> semantics{{1, 3}, {2, 2}, {3, 6}, {4, 7}, {5, 5},
                                           {6, 4}, {7, 10}, {0, 0}, {8, 0}};
    // Maps the query id to the semantic the created measurement must have: the node with semantic
    // 4 is expected to become 7, and both 0 and 8 become 0.
    QHash<int, int> expected;
    for (const auto& pair : semantics) {
        auto m = QSharedPointer<MeasurementNode>::create();
        MeasurementInfo info;
        info.semantic = pair.first;
        // The minute is the node's semantic, so the nine times from 10:00 to 10:08 all differ, and
        // comparing creation times later would reveal two measurements mixed up.
        info.createdAt = QDateTime(QDate(2025, 4, 2), QTime(10, pair.first), Qt::UTC);
        m->setInfo(info);
        ChannelInfo channel;
        // The channel comes with null uuids and is known by this number; it is later looked up by
        // the measurement's container uuid, the import device and 7.
        channel.id = 7;
        channel.name = QStringLiteral("PD");
        channel.type = 3;
        channel.semantic = 10001;
        m->addChild(QSharedPointer<ChannelNode>::create(QUuid(), QUuid(), channel));
        ParameterInfo mode;
        mode.semantic = 3;
        mode.name = QStringLiteral("OperatingMode");
        // The value is handed over as the text "2", and operationMode must still read it as the
        // number 2.
        m->addChild(QSharedPointer<ParameterNode>::create(QUuid(), QUuid(), mode, QVariant("2")));
        expected.insert(node->addMeasurement(m), pair.second);
    }
    // A measurement with an identity cannot be made in a task of a source without identities.
    auto identified = QSharedPointer<MeasurementNode>::create();
    MeasurementInfo identifiedInfo;
    identifiedInfo.uuid = QUuid::createUuid();
    identified->setInfo(identifiedInfo);
    const int skipped = node->addMeasurement(identified);

    ImportContext context;
    // No stored device has this new uuid. The converter warns about that but goes on, and the
    // channel keys carry the uuid all the same.
    context.deviceUuid = QUuid::createUuid();
    RecordingEngine* log = installRecordingEngine();
    Task* task = TaskConverter::createTask(node, context);
    QVERIFY(task);
    QVERIFY(!task->entityId().isNull());
    QVERIFY(QFileInfo(QDir(dataPath()).filePath(task->taskPath())).isDir());
    // The identified measurement is not among the expected nine: its failure costs only itself,
    // not the task or the others.
    QCOMPARE(task->measurementIds().size(), expected.size());
    QVERIFY(!context.measurementByQueryId.contains(skipped));
    QVERIFY(logged(log, QxtLogger::WarningLevel,
                   {"Could not create measurement with uuid", identifiedInfo.uuid.toString()}));
    QVERIFY(logged(log, QxtLogger::WarningLevel,
                   {"Could not find import device with uuid", context.deviceUuid.toString()}));
    QVERIFY(waitForWorker());
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        const QUuid uuid = context.measurementByQueryId.value(it.key());
        // The context keeps the link in both directions, and the two maps must be inverse to each
        // other.
        QCOMPARE(context.queryIdByMeasurement.value(uuid), it.key());
        Measurement* measurement = task->measurement(MeasurementUuid(uuid));
        QVERIFY(measurement);
        QCOMPARE(measurement->semantic(), it.value());
        QCOMPARE(measurement->createdAt(), node->measurement(it.key())->creationTime());
        const QSharedPointer<Data> data = measurement->data();
        QVERIFY(data);
        const ChannelKey key(measurement->dataContainerUuid(),
                             ManagedDeviceUuid(context.deviceUuid), 7);
        QVERIFY(data->channelKeys().contains(key));
        // Starts as false, so the check below passes only if operationMode itself reports success.
        bool ok = false;
        QCOMPARE(ParameterHelper::operationMode(*data, &ok), 2);
        QVERIFY(ok);
    }
    QVERIFY(core()->taskManager()->removeTask(task->entityId()));
    QVERIFY(waitForWorker());
}

void TestTaskConverterImport::updateAppliesTheNodeToTheLocalTask()
{
    Task* local = core()->taskManager()->task(m_taskId);
    QVERIFY(local);
    const QByteArray measured = TreeHash::of(QDir(dataPath()).filePath(m_taskPath + "/M_1"));
    QSharedPointer<TaskNode> node = taskNode(m_taskId, m_taskPath, m_reportId);
    auto m = QSharedPointer<MeasurementNode>::create();
    MeasurementInfo info;
    info.uuid = QUuid::createUuid();
    // The node names only M_2, which the local task does not have, while the local M_1 is missing
    // from the node and must survive the update.
    info.name = m_taskPath + "/M_2";
    m->setInfo(info);
    const int queryId = node->addMeasurement(m);
    ImportContext context;
    // The update works on the Task object handed in and returns that same pointer, so the changed
    // values are read from it directly.
    QCOMPARE(TaskConverter::referenceTask(local, node, context), local);
    QCOMPARE(local->comment(), QString("imported comment"));
    QCOMPARE(local->stationId(), m_stationA);
    QVERIFY(context.measurementQueries.value(m_taskId).contains(queryId));
    // Staging is made; the local measurement folder is untouched.
    QVERIFY(QFileInfo(QDir(dataPath()).filePath(m_taskPath + "/temp")).isDir());
    QCOMPARE(TreeHash::of(QDir(dataPath()).filePath(m_taskPath + "/M_1")), measured);
    // The next tests update the same task, so its staging folder must not be left for them.
    QVERIFY(QDir(QDir(dataPath()).filePath(m_taskPath + "/temp")).removeRecursively());
}

// Both levels are in picocoulomb and the result is in coulomb. A stored level of -1 means that
// there is no entry beforehand; the rows for a new task do not read that column. For example, 7
// stored and 9 imported gives 9e-12.
void TestTaskConverterImport::iecLevelsAtOrBelowZeroNeverOverwrite_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("imported");
    QTest::addColumn<double>("result");
    // A document older than 4.1 carries one zero level.
    QTest::newRow("update from an old document keeps the level") << true << 7 << 0 << 7e-12;
    QTest::newRow("update with a negative level keeps it") << true << 7 << -4 << 7e-12;
    QTest::newRow("update with a level replaces it") << true << 7 << 9 << 9e-12;
    // The rule protects stored levels but does not drop zeros: with nothing stored, an imported 0
    // still makes an entry, holding 0.0.
    QTest::newRow("update makes a zero entry where none is") << true << -1 << 0 << 0.0;
    QTest::newRow("new task from an old document gets a zero entry") << false << -1 << 0 << 0.0;
    QTest::newRow("new task with a level") << false << -1 << 4 << 4e-12;
}

void TestTaskConverterImport::iecLevelsAtOrBelowZeroNeverOverwrite()
{
    QFETCH(bool, update);
    QFETCH(int, stored);
    QFETCH(int, imported);
    QFETCH(double, result);
    const int phase = 1;
    const QUuid reportId = update ? m_reportId : QUuid::createUuid();
    if (update) {
        QList<Db::IecEntityPtr> entries;
        if (stored >= 0) {
            auto entry = Db::IecEntityPtr::create();
            entry->setReportId(m_reportId);
            entry->setPhaseIndex(phase);
            entry->setSensitivityLevel(fromPicocoulomb(stored));
            entries.append(entry);
        }
        // Replaces the report's whole list, so each row starts from its own state. The row before
        // "where none is" leaves 9 pC behind; without the empty list set here, that 9 would be
        // kept against the imported 0.
        QVERIFY(overviews()->setIecEntities(m_reportId, entries));
    }
    const QUuid id = update ? m_taskId : QUuid::createUuid();
    // Both rows for a new task use this same path. A folder that exists is refused, so the first
    // row has to remove its task, and the folder with it, before the second one runs.
    const QString path = update ? m_taskPath : QString(m_run + "/iec");
    QSharedPointer<TaskNode> node = taskNode(id, path, reportId, {{phase, imported}});
    ImportContext context;
    Task* task = update ? TaskConverter::referenceTask(core()->taskManager()->task(m_taskId),
                                                       node, context)
                        : TaskConverter::createTask(node, context);
    QVERIFY(task);
    QCOMPARE(iecLevel(reportId, phase), static_cast<double>(static_cast<float>(result)));
    // A single entry shows that the level was changed in place and not added beside the old one,
    // and that no other phase was written.
    QCOMPARE(overviews()->iecEntities(reportId).size(), 1);
    if (!update) {
        QVERIFY(core()->taskManager()->removeTask(id));
        QVERIFY(waitForWorker());
    } else {
        QVERIFY(QDir(QDir(dataPath()).filePath(m_taskPath + "/temp")).removeRecursively());
    }
}

// The kind selects the setup in the test. The critical texts are searched one by one, so they may
// stand in different log lines; an empty warning means that none is looked for.
void TestTaskConverterImport::tasksThatCannotBeTakenAreRejected_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("critical");
    QTest::addColumn<QString>("warning");
    QTest::newRow("no station") << "no station" << QStringList{}
                                << "Could not find station for task!";
    QTest::newRow("identity without path")
        << "no path"
        << QStringList{"Can't import task because it has no uuid and path!",
                       "Could not create task with uuid"}
        << QString();
    QTest::newRow("update of another task")
        << "wrong local" << QStringList{"Could not reference task with uuid"} << QString();
}

void TestTaskConverterImport::tasksThatCannotBeTakenAreRejected()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, critical);
    QFETCH(QString, warning);
    const QUuid id = QUuid::createUuid();
    const QString path = QString(m_run + "/rejected");
    QSharedPointer<TaskNode> node = taskNode(id, kind == "no path" ? QString() : path);
    if (kind == "no station") {
        // Neither the uuid nor the name belongs to a stored station, so the lookup fails both
        // ways.
        StationRecord unknown;
        unknown.uuid = QUuid::createUuid();
        unknown.location = QStringLiteral("Nowhere");
        node->setStation(QSharedPointer<StationNode>::create(unknown));
    }
    const int tasksBefore = core()->taskManager()->tasks().size();
    ImportContext context;
    RecordingEngine* log = installRecordingEngine();
    // In the "wrong local" case the node has a new id, which does not match the shared task handed
    // in with it.
    Task* task = kind == "wrong local"
                     ? TaskConverter::referenceTask(core()->taskManager()->task(m_taskId), node,
                                                    context)
                     : TaskConverter::createTask(node, context);
    QVERIFY(!task);
    QVERIFY(context.taskRejected);
    for (const QString& part : critical)
        QVERIFY2(logged(log, QxtLogger::CriticalLevel, {part}), qPrintable(part));
    if (!warning.isEmpty())
        QVERIFY(logged(log, QxtLogger::WarningLevel, {warning}));
    QVERIFY(waitForWorker());
    // A task made for the node is gone again, with the folder made for it.
    QCOMPARE(core()->taskManager()->tasks().size(), tasksBefore);
    QVERIFY(!core()->taskManager()->task(id));
    // Polled for up to ten seconds, because the folder may disappear later than the task itself.
    QTRY_VERIFY_WITH_TIMEOUT(!entryExists(QDir(dataPath()).filePath(path)), 10000);
}

// "@outside" and "@local" are placeholders that the test replaces, since the temporary folder
// exists only while a row runs. The run's folder name can be used here because initTestCase has
// already set it.
void TestTaskConverterImport::unsafeTaskPathsAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("update");
    // "tasks/.." leads back to the data folder and the second ".." to its parent, so this names a
    // sibling of the data folder. The test lists the parent folder to notice it.
    QTest::newRow("..") << "tasks/../../outside" << false;
    QTest::newRow("absolute") << "@outside/Task_X" << false;
    // By its text this path lies below the data folder; only resolving the link shows that it ends
    // in the outside folder.
    QTest::newRow("link out of the data folder") << "escape/Task_X" << false;
    QTest::newRow("data folder itself") << "." << false;
    QTest::newRow("folder of another task") << "@local" << false;
    QTest::newRow("inside the folder of another task") << "@local/Task_X" << false;
    QTest::newRow("folder that exists") << QString(m_run + "/orphan") << false;
    // The path is free and inside the data folder. It is refused only because an update has to
    // name the folder its task already has.
    QTest::newRow("update naming another folder") << QString(m_run + "/elsewhere") << true;
}

// Records every place a refused path could reach, runs the import and compares again, so that a
// refusal that comes only after something was made or removed fails the row.
void TestTaskConverterImport::unsafeTaskPathsAreRefused()
{
    QFETCH(QString, path);
    QFETCH(bool, update);
    QTemporaryDir outside;
    QVERIFY(writeFile(outside.filePath("keep.txt"), "outside"));
    const QString linkPath = QDir(dataPath()).filePath("escape");
    // QFile::link does not overwrite, so it would fail on a link left by a row that stopped before
    // its last line.
    if (!entryExists(linkPath))
        QVERIFY(QFile::link(outside.path(), linkPath));
    // A folder with content that belongs to no task. It is written for every row, and its hash
    // must stay the same in each of them.
    QVERIFY(writeFile(QDir(dataPath()).filePath(m_run + "/orphan/left.bin"), "orphaned data"));
    path.replace("@outside", outside.path());
    path.replace("@local", m_taskPath);

    const QString dataFolder = dataPath();
    // The data folder holds the settings file: its listings are taken with no write running.
    DataFolder::settleSettings();
    const QStringList parentBefore = QDir(QFileInfo(dataFolder).absolutePath())
                                         .entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QByteArray outsideBefore = TreeHash::of(outside.path());
    const QByteArray localBefore = TreeHash::of(QDir(dataFolder).filePath(m_taskPath));
    const QByteArray orphanBefore = TreeHash::of(QDir(dataFolder).filePath(m_run + "/orphan"));
    // This lists only the names at the top level. Changes further down are caught by the tree
    // hashes of the shared task and the orphan folder, and by the separate check for "elsewhere".
    const QStringList dataBefore =
        QDir(dataFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const int tasksBefore = core()->taskManager()->tasks().size();

    const QUuid id = update ? m_taskId : QUuid::createUuid();
    QSharedPointer<TaskNode> node = taskNode(id, path, update ? m_reportId : QUuid::createUuid());
    ImportContext context;
    RecordingEngine* log = installRecordingEngine();
    Task* task = update ? TaskConverter::referenceTask(core()->taskManager()->task(m_taskId),
                                                       node, context)
                        : TaskConverter::createTask(node, context);
    QVERIFY(!task);
    QVERIFY(context.taskRejected);
    // The warning has to carry the path as the node gave it, after the placeholders were filled
    // in.
    QVERIFY(logged(log, QxtLogger::WarningLevel,
                   {"[DataImporter]: Unsafe task path refused:", path}));
    QVERIFY(waitForWorker());
    QCOMPARE(core()->taskManager()->tasks().size(), tasksBefore);
    QCOMPARE(core()->taskManager()->task(m_taskId)->taskPath(), m_taskPath);
    // Nothing made or removed anywhere.
    DataFolder::settleSettings();
    QCOMPARE(QDir(QFileInfo(dataFolder).absolutePath())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             parentBefore);
    QCOMPARE(TreeHash::of(outside.path()), outsideBefore);
    QCOMPARE(TreeHash::of(QDir(dataFolder).filePath(m_taskPath)), localBefore);
    QCOMPARE(TreeHash::of(QDir(dataFolder).filePath(m_run + "/orphan")), orphanBefore);
    QCOMPARE(QDir(dataFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             dataBefore);
    QVERIFY(!entryExists(QDir(dataFolder).filePath(m_run + "/elsewhere")));
    // Removes the link itself and not the folder it points to, which the temporary folder object
    // deletes when the row ends.
    QFile::remove(linkPath);
}

// The Q_OBJECT class is declared in a source file and not in a header, so its moc output has to be
// included here by hand.
REPORT_TEST_MAIN(TestTaskConverterImport)
#include "tst_taskconverterimport.moc"

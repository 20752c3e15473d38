// The importer's task step with a program-format source in memory (tasks with identity whose
// measurement folders the reader copies into "temp", request type 1): the import always reaches
// importFinished whatever fails on the way, calibrations are loaded before the other
// measurements, a task that cannot be taken is reported, task paths from the source never lead
// out of the data folder, the commit replaces an update's folders only when the import brought
// all of them and leaves the folder as it was when a move fails, and a reject leaves the
// database and the files as they were.

#include "importtestsupport.h"
#include "sidedatabase.h"
#include "treehash.h"

#include "data/jobs/taskjobs.h"
#include "devices/measurement.h"
#include "exchange/importsteps.h"
#include "exchange/measurementnode.h"
#include "exchange/reportnode.h"
#include "exchange/stagedfoldercommit.h"
#include "exchange/stationnode.h"

#include <QSignalSpy>

using namespace ReportFixture;
using namespace ImportTest;

namespace {

// What the reader does with one measurement of the source.
enum class Answer
{
    Copy,
    Refuse,
    FailCopy,
};

// A program-format source: tasks with identity and folder path; a measurement's folder is
// copied into "<task folder>/temp/<folder name>" with one file naming it, a ticked report's file
// into "<task folder>/temp/Report.pdf". Answers come at once, as the program-format reader gives
// them.
class CopyingReader : public MemoryTaskReader
{
public:
    DataImportSession* session = nullptr;
    QHash<int, QSharedPointer<MeasurementNode>> infos;
    QHash<int, QString> taskPaths;
    QHash<int, Answer> answers;
    QHash<QUuid, QString> reportPaths;
    QList<int> requested;

    bool requestMeasurementData(int queryId) override
    {
        if (!infos.contains(queryId) || answers.value(queryId) == Answer::Refuse)
            return false;
        requested.append(queryId);
        emit session->measurementDataRequestAccepted(queryId, 1);
        return true;
    }
    bool copyMeasurementData(int queryId) override
    {
        if (answers.value(queryId) == Answer::FailCopy) {
            emit session->measurementDataRequestFailed(queryId, 1);
            return false;
        }
        // A long copy tells how far it got before it ends.
        if (progressBytes > 0)
            emit session->measurementDataProgress(queryId, progressBytes, 2 * progressBytes);
        const QString name = QFileInfo(infos.value(queryId)->info().name).fileName();
        writeFile(QDir(dataPath()).filePath(taskPaths.value(queryId) + "/temp/" + name +
                                            "/measurement.bin"),
                  "imported " + name.toUtf8());
        emit session->measurementDataRequestFinished(queryId, 1);
        return true;
    }
    QSharedPointer<MeasurementNode> measurementInfo(int queryId) override
    {
        return infos.value(queryId);
    }
    QVector<QUuid> copyReports(const QVector<QUuid>& ids) override
    {
        for (const QUuid& id : ids) {
            if (reportEnd == ReportEnd::Never)
                continue;
            if (reportEnd == ReportEnd::Late) {
                heldReports.append(id);
                continue;
            }
            writeFile(QDir(dataPath()).filePath(reportPaths.value(id) + "/temp/Report.pdf"),
                      "%PDF-1.4 imported report");
            if (reportEnd == ReportEnd::Held)
                heldReports.append(id);
            else
                emit session->reportCopyFinished(id);
        }
        return {};
    }
    // The report copies held back end now.
    void endHeldReports()
    {
        for (const QUuid& id : qAsConst(heldReports))
            emit session->reportCopyFinished(id);
        heldReports.clear();
    }
    void cancelReportCopies(const QVector<QUuid>& ids) override
    {
        for (const QUuid& id : ids) {
            cancelledReports.append(id);
            if (honoursCancel)
                heldReports.removeAll(id);
        }
    }
    // The files of the late copies still held back arrive now, their ends never.
    void landHeldReports()
    {
        for (const QUuid& id : qAsConst(heldReports))
            writeFile(QDir(dataPath()).filePath(reportPaths.value(id) + "/temp/Report.pdf"),
                      "%PDF-1.4 imported report");
        heldReports.clear();
    }

    // When a report copy that began ends: inside the call, when the test says so, or never
    // (its file there at once, or only when the test lands it).
    enum class ReportEnd
    {
        AtOnce,
        Held,
        Never,
        Late,
    };
    ReportEnd reportEnd = ReportEnd::AtOnce;
    QList<QUuid> heldReports;
    // The copies the import gave up, and whether a late one then stays away.
    QList<QUuid> cancelledReports;
    bool honoursCancel = true;
    // Reported as copied of twice as much before each copy ends, unless 0.
    qint64 progressBytes = 0;
};

struct TaskSpec
{
    QUuid uuid = QUuid::createUuid();
    QString path;
    int calibrations = 1;
    int measurements = 2;
    bool withCable = true;
    bool knownCable = true;
    bool withStation = true;
    bool withReportFile = false;
    // The measurement folders' names, in order (calibrations first); by default
    // "Measurement_<n>".
    QStringList folderNames;
};

// File operations whose n-th rename fails (counted from 1).
class FailingRename : public StagedFolderCommit::FileOperations
{
public:
    explicit FailingRename(int failing)
        : m_failing(failing)
    {}
    bool rename(const QString& from, const QString& to) override
    {
        if (++m_count == m_failing)
            return false;
        return FileOperations::rename(from, to);
    }
    int count() const { return m_count; }

private:
    int m_failing;
    int m_count = 0;
};

struct CopySource : Source
{
    CopyingReader reader;

    explicit CopySource()
    {
        reader.session = &session;
        auto* ctx = new ImportContext;
        ctx->pluginName = QStringLiteral("Memory");
        ctx->session = &session;
        ctx->cableReader = &cables;
        ctx->taskReader = &reader;
        importer.setContext(ctx);
    }

    QSharedPointer<TaskNode> addTask(const TaskSpec& spec, const QUuid& cableId,
                                     const QUuid& stationId)
    {
        TaskRecord record;
        record.uuid = spec.uuid;
        record.path = spec.path;
        record.createdAt = QDateTime(QDate(2026, 4, 2), QTime(9, 0));
        record.tester = QStringLiteral("Importer");
        auto task = QSharedPointer<TaskNode>::create(record);
        if (spec.withCable) {
            Cable* cable = core()->cableManager()->cable(cableId);
            task->setCable(spec.knownCable ? nodeOf(cable) : nodeOf(cable, withUuid()));
        }
        if (spec.withStation) {
            StationRecord station;
            station.uuid = stationId;
            station.location = QStringLiteral("North");
            task->setStation(QSharedPointer<StationNode>::create(station));
        }
        ReportRecord report;
        report.uuid = QUuid::createUuid();
        report.createdAt = record.createdAt;
        report.taskUuids = {spec.uuid};
        task->addChild(QSharedPointer<ReportNode>::create(report));
        reader.reportPaths.insert(report.uuid, spec.path);
        if (spec.withReportFile)
            writeFile(QDir(folder.path()).filePath(spec.path + "/Report.pdf"), "%PDF source");
        for (int i = 0; i < spec.calibrations + spec.measurements; ++i) {
            auto measurement = QSharedPointer<MeasurementNode>::create();
            MeasurementInfo info;
            info.uuid = QUuid::createUuid();
            info.createdAt = record.createdAt.addSecs(60 * (i + 1));
            info.semantic = i < spec.calibrations ? 2 : 7;
            info.name = spec.path + QLatin1Char('/') +
                        (i < spec.folderNames.size() ? spec.folderNames.at(i)
                                                     : QStringLiteral("Measurement_%1").arg(i + 1));
            measurement->setInfo(info);
            const int queryId = task->addMeasurement(measurement);
            reader.infos.insert(queryId, measurement);
            reader.taskPaths.insert(queryId, spec.path);
        }
        reader.add(task);
        return task;
    }

    static NodeChanges withUuid()
    {
        NodeChanges changes;
        changes.uuid = QUuid::createUuid();
        return changes;
    }

    QList<int> queries(const QUuid& task) const
    {
        QList<int> ids = reader.tasks.value(task)->measurementIds();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

QString taskFolder(const QString& path)
{
    return QDir(dataPath()).filePath(path);
}

QString uniquePath(const QString& name)
{
    // Unique across runs too: the data folder outlives a run.
    return QStringLiteral("Import_%1_%2").arg(name, QUuid::createUuid().toString(QUuid::Id128));
}

// Every file and folder of the data folder but the database's own files.
QMap<QString, QString> dataFiles()
{
    QMap<QString, QString> files = TreeHash::entries(dataPath());
    const QString database =
        QString::fromLatin1(RecordStore::Database::DatabaseConfig::DefaultFileName);
    for (auto it = files.begin(); it != files.end();) {
        if (it.key().startsWith(database))
            it = files.erase(it);
        else
            ++it;
    }
    return files;
}

} // namespace

class TestTaskImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void importFinishedIsAlwaysReached_data();
    void importFinishedIsAlwaysReached();
    void calibrationsComeFirstAndTheTaskEndsOnce();
    void rejectionsAreVisible_data();
    void rejectionsAreVisible();
    void unsafeTaskPathsAreRefused_data();
    void unsafeTaskPathsAreRefused();
    void acceptMovesTheStagedFoldersIn();
    void anUpdateKeepsTheLocalMeasurementsTheSourceLacks();
    void aTaskEndsOnlyOnceItsReportArrived();
    void aReportCopyGivenUpNeverReachesTheTask_data();
    void aReportCopyGivenUpNeverReachesTheTask();
    void copyProgressIsPassedOnWhileTheCopyIsAwaited();
    void updateThatDidNotBringEverythingKeepsTheLocalData_data();
    void updateThatDidNotBringEverythingKeepsTheLocalData();
    void failedMoveLeavesTheTaskFolderAsBefore();
    void leftoverBackupBlocksOnlyItsTask();
    void aTaskWhoseRecordCannotBeStoredKeepsTheLocalData_data();
    void aTaskWhoseRecordCannotBeStoredKeepsTheLocalData();
    void rejectAfterLoadingLeavesDatabaseAndFiles();

private:
    // A stored task with two measurement folders and a report file, as a field run leaves it;
    // with records, a calibration and a measurement are stored through the task as well.
    Task* storedTaskWithData(bool withRecords = false);

    RecordingEngine* m_log = nullptr;
    QUuid m_cableId;
    QUuid m_stationId;
    QString m_sceneTaskPath;
};

void TestTaskImport::initTestCase()
{
    QVERIFY(startCore());
    m_log = installRecordingEngine();
    const Scene scene = makeScene();
    QVERIFY(scene.report);
    m_cableId = scene.cable->id();
    m_stationId = scene.stationA;
    m_sceneTaskPath = scene.task->taskPath();
}

void TestTaskImport::init()
{
    m_log->clear();
    // A test that stopped half-way leaves no refusing database behind.
    for (const char* trigger : {"refuse_task_insert", "refuse_task_update"})
        runSideStatement(dataPath(), QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(trigger));
}

Task* TestTaskImport::storedTaskWithData(bool withRecords)
{
    Task* task = storeTask(m_cableId);
    if (!task)
        return nullptr;
    task->setStationId(m_stationId);
    for (int semantic : withRecords ? QList<int>{2, 7} : QList<int>()) {
        Measurement* measurement = task->addNewMeasurement();
        if (!measurement)
            return nullptr;
        measurement->setSemantic(semantic);
        if (!measurement->save() ||
            !QTest::qWaitFor([measurement] { return measurement->isSaved(); }, 20000))
            return nullptr;
    }
    if (!task->save())
        return nullptr;
    const QString folder = taskFolder(task->taskPath());
    writeFile(folder + "/Measurement_1/measurement.bin", "local one");
    writeFile(folder + "/Measurement_2/measurement.bin", "local two");
    writeFile(folder + "/Report.pdf", "%PDF local report");
    return task;
}

void TestTaskImport::importFinishedIsAlwaysReached_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("every new task unticked, no update chosen") << "nothing kept";
    QTest::newRow("a queued task whose node is gone") << "node gone";
    QTest::newRow("a rejected update") << "rejected update";
    QTest::newRow("a task without calibrations") << "no calibrations";
    QTest::newRow("a pass two without an accepted request") << "pass two refused";
    QTest::newRow("a calibration whose copy fails") << "calibration fails";
    QTest::newRow("a report copy that never ends") << "report silent";
}

// Each situation hits the first task of the queue; a second task queued after it still loads
// fully, and importFinished comes exactly once.
void TestTaskImport::importFinishedIsAlwaysReached()
{
    QFETCH(QString, situation);
    CopySource source;
    TaskSpec first;
    first.path = uniquePath("first");
    if (situation == "no calibrations")
        first.calibrations = 0;
    TaskSpec second;
    second.path = uniquePath("second");
    const QSharedPointer<TaskNode> firstNode = source.addTask(first, m_cableId, m_stationId);
    source.addTask(second, m_cableId, m_stationId);
    Task* local = nullptr;
    if (situation == "rejected update") {
        local = storedTaskWithData();
        QVERIFY(local);
        TaskSpec update;
        update.uuid = local->entityId();
        update.path = uniquePath("elsewhere");
        source.addTask(update, m_cableId, m_stationId);
    }
    if (situation == "pass two refused") {
        for (int queryId : firstNode->measurementIds()) {
            if (source.reader.infos.value(queryId)->semantic() == 7)
                source.reader.answers.insert(queryId, Answer::Refuse);
        }
    }
    if (situation == "calibration fails")
        source.reader.answers.insert(source.queries(first.uuid).first(), Answer::FailCopy);
    if (situation == "report silent") {
        source.reader.reportEnd = CopyingReader::ReportEnd::Never;
        writeFile(QDir(source.folder.path()).filePath(first.path + "/Report.pdf"), "%PDF source");
        source.importer.taskStep().deliveryTimeoutMs = 300;
    }

    DataImporter& importer = source.importer;
    QSignalSpy reportFailed(&importer, &DataImporter::reportImportFailed);
    QSignalSpy finished(&importer, &DataImporter::importFinished);
    QSignalSpy started(&importer, &DataImporter::taskDataLoadingStarted);
    QSignalSpy ended(&importer, &DataImporter::taskDataLoadingFinished);
    QSignalSpy rejected(&importer, &DataImporter::taskImportRejected);
    QVERIFY(importer.prepareTaskImport());
    QCOMPARE(source.context()->importedTasks.size(), 2);

    QSet<QUuid> kept{first.uuid, second.uuid};
    QSet<QUuid> updates;
    if (situation == "nothing kept")
        kept.clear();
    if (situation == "node gone")
        source.reader.tasks.remove(first.uuid);
    if (situation == "rejected update") {
        kept = {second.uuid};
        updates = {local->entityId()};
    }
    if (situation == "report silent") {
        QSignalSpy offered(&importer, &DataImporter::reportToImport);
        QVERIFY(importer.offerReports(kept, updates));
        QCOMPARE(offered.size(), 1);
        importer.selectReport(offered.first().first().toUuid());
    }
    importer.startDataImport(kept, updates);
    QVERIFY(finished.wait(10000) || finished.size() == 1);
    QVERIFY(settle());
    QCOMPARE(finished.size(), 1);

    const auto startedIds = [&] {
        QList<QUuid> ids;
        for (const QList<QVariant>& entry : qAsConst(started))
            ids << entry.first().toUuid();
        return ids;
    };
    if (situation == "nothing kept") {
        QCOMPARE(started.size(), 0);
        QVERIFY(source.context()->importedTasks.isEmpty());
        QVERIFY(!core()->taskManager()->task(first.uuid));
        QVERIFY(!QFileInfo::exists(taskFolder(first.path)));
        return;
    }
    // The second task was loaded to its end whatever happened to the first.
    QVERIFY(startedIds().contains(second.uuid));
    int secondEnded = 0;
    for (const QList<QVariant>& entry : qAsConst(ended))
        secondEnded += entry.first().toUuid() == second.uuid ? 1 : 0;
    QCOMPARE(secondEnded, 1);
    for (int queryId : source.queries(second.uuid))
        QVERIFY(source.reader.requested.contains(queryId));
    if (situation == "rejected update") {
        QCOMPARE(rejected.size(), 1);
        QVERIFY(source.context()->taskRejected);
        QVERIFY(logged(m_log, {"[DataImporter]:", "Unsafe task path refused:"}));
    }
    if (situation == "node gone")
        QVERIFY(logged(m_log, {"[DataImporter]:", "Unknown task."}));
    if (situation == "report silent") {
        QVERIFY(logged(m_log, {"[DataImporter]:", "Source silent, report not copied in time:"}));
        QCOMPARE(reportFailed.size(), 1);
    }
    if (situation == "no calibrations") {
        QVERIFY(logged(m_log, {"[DataImporter]:", "Dataset has no calibrations!"}));
        // Without calibrations pass two never runs.
        for (int queryId : source.queries(first.uuid))
            QVERIFY(!source.reader.requested.contains(queryId));
    }
    importer.rejectImport();
}

void TestTaskImport::calibrationsComeFirstAndTheTaskEndsOnce()
{
    CopySource source;
    TaskSpec spec;
    spec.path = uniquePath("passes");
    spec.calibrations = 2;
    spec.measurements = 3;
    source.addTask(spec, m_cableId, m_stationId);
    DataImporter& importer = source.importer;
    QSignalSpy requested(&importer, &DataImporter::measurementDataRequested);
    QSignalSpy imported(&importer, &DataImporter::measurementImportFinished);
    QSignalSpy ended(&importer, &DataImporter::taskDataLoadingFinished);
    QSignalSpy finished(&importer, &DataImporter::importFinished);
    QVERIFY(importer.prepareTaskImport());
    QVERIFY(importer.startDataImport({spec.uuid}, {}));
    QVERIFY(finished.wait(10000));
    QVERIFY(settle());

    const QList<int> queries = source.queries(spec.uuid);
    QList<int> order;
    for (const QList<QVariant>& entry : qAsConst(requested)) {
        order << entry.at(0).toInt();
        QCOMPARE(entry.at(1).toInt(), 1);
    }
    QCOMPARE(order.size(), 5);
    // Both calibrations were requested before any other measurement.
    QCOMPARE(QSet<int>(order.begin(), order.begin() + 2), QSet<int>({queries[0], queries[1]}));
    QCOMPARE(imported.size(), 5);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().toUuid(), spec.uuid);
    QCOMPARE(finished.size(), 1);

    // A late or repeated completion is counted nowhere.
    importer.onMeasurementDataRequestFinished(queries[4], 1);
    importer.onMeasurementDataRequestFinished(queries[0], 1);
    QVERIFY(logged(m_log, {"More measurements than expected."}));
    QVERIFY(logged(m_log, {"More calibrations than expected."}));
    QVERIFY(settle());
    QCOMPARE(ended.size(), 1);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(imported.size(), 5);
    importer.rejectImport();
}

void TestTaskImport::rejectionsAreVisible_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("without station") << "station";
    QTest::newRow("identity without path") << "path";
    QTest::newRow("unknown cable") << "cable";
    QTest::newRow("without cable node") << "cable node";
    QTest::newRow("source cannot hand it over") << "problem";
}

void TestTaskImport::rejectionsAreVisible()
{
    QFETCH(QString, kind);
    CopySource source;
    TaskSpec bad;
    bad.path = kind == "path" ? QString() : uniquePath("refused");
    bad.withStation = kind != "station";
    bad.knownCable = kind != "cable";
    bad.withCable = kind != "cable node";
    TaskSpec good;
    good.path = uniquePath("taken");
    const QSharedPointer<TaskNode> badNode = source.addTask(bad, m_cableId, m_stationId);
    if (kind == "problem")
        badNode->setProblem(QStringLiteral("the folder is not in the source"));
    source.addTask(good, m_cableId, m_stationId);
    DataImporter& importer = source.importer;
    QSignalSpy rejected(&importer, &DataImporter::taskImportRejected);
    QSignalSpy imported(&importer, &DataImporter::taskImported);
    QVERIFY(!importer.prepareTaskImport());
    QCOMPARE(rejected.size(), 1);
    QVERIFY(source.context()->taskRejected);
    QCOMPARE(imported.size(), 1);
    QCOMPARE(imported.first().first().toUuid(), good.uuid);
    if (kind == "problem")
        QVERIFY(logged(m_log, {"Task of the source cannot be taken:", bad.path,
                               "the folder is not in the source"}));
    QVERIFY(!source.context()->importedTasks.contains(bad.uuid));
    QVERIFY(!core()->taskManager()->task(bad.uuid));
    QVERIFY(waitForWorker());
    if (!bad.path.isEmpty())
        QVERIFY(!QFileInfo::exists(taskFolder(bad.path)));
    importer.rejectImport();
}

void TestTaskImport::unsafeTaskPathsAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("..") << "dots";
    QTest::newRow("absolute") << "absolute";
    QTest::newRow("through a link out of the data folder") << "link";
    QTest::newRow("the data folder itself") << "data folder";
    QTest::newRow("used by another local task") << "taken";
    QTest::newRow("update whose path differs") << "update";
}

void TestTaskImport::unsafeTaskPathsAreRefused()
{
    QFETCH(QString, kind);
    const QString parent = QFileInfo(dataPath()).absolutePath();
    QTemporaryDir outside(parent + "/outside-XXXXXX");
    QVERIFY(outside.isValid());
    CopySource source;
    Task* local = storedTaskWithData();
    QVERIFY(local);
    TaskSpec spec;
    if (kind == "dots")
        spec.path = "../" + QFileInfo(outside.path()).fileName() + "/escaped";
    else if (kind == "absolute")
        spec.path = outside.filePath("absolute");
    else if (kind == "data folder")
        spec.path = ".";
    else if (kind == "taken")
        spec.path = m_sceneTaskPath;
    else if (kind == "link") {
        const QString link = uniquePath("link");
        QVERIFY(QFile::link(outside.path(), taskFolder(link)));
        spec.path = link + "/through";
    } else {
        spec.uuid = local->entityId();
        spec.path = uniquePath("other");
    }
    source.addTask(spec, m_cableId, m_stationId);

    const QMap<QString, QString> outsideBefore = TreeHash::entries(outside.path());
    const QMap<QString, QString> dataBefore = dataFiles();
    DataImporter& importer = source.importer;
    QSignalSpy rejected(&importer, &DataImporter::taskImportRejected);
    QSignalSpy finished(&importer, &DataImporter::importFinished);
    importer.prepareTaskImport();
    const QSet<QUuid> updates = kind == "update" ? QSet<QUuid>{spec.uuid} : QSet<QUuid>();
    importer.startDataImport({spec.uuid}, updates);
    QVERIFY(finished.wait(10000) || finished.size() == 1);
    QCOMPARE(rejected.size(), 1);
    QVERIFY(logged(m_log, {"Unsafe task path refused:"}));
    // The accept answers false: a task of the source was not taken.
    QVERIFY(!importer.acceptImport());
    QVERIFY(waitForWorker());
    // Nothing was made, moved or removed anywhere: not beside the data folder, not in the other
    // tasks' folders.
    QCOMPARE(TreeHash::entries(outside.path()), outsideBefore);
    QCOMPARE(dataFiles(), dataBefore);
}

void TestTaskImport::acceptMovesTheStagedFoldersIn()
{
    CopySource source;
    TaskSpec fresh;
    fresh.path = uniquePath("fresh");
    source.addTask(fresh, m_cableId, m_stationId);
    Task* withReport = storedTaskWithData();
    // Its measurements stored as records: the update asks the source for its own ones only.
    Task* withoutReport = storedTaskWithData(true);
    QVERIFY(withReport && withoutReport);
    TaskSpec update;
    update.uuid = withReport->entityId();
    update.path = withReport->taskPath();
    update.withReportFile = true;
    const QSharedPointer<TaskNode> updateNode = source.addTask(update, m_cableId, m_stationId);
    TaskSpec plain;
    plain.uuid = withoutReport->entityId();
    plain.path = withoutReport->taskPath();
    source.addTask(plain, m_cableId, m_stationId);

    DataImporter& importer = source.importer;
    QSignalSpy finished(&importer, &DataImporter::importFinished);
    QSignalSpy offered(&importer, &DataImporter::reportToImport);
    QVERIFY(importer.prepareTaskImport());
    const QSet<QUuid> updates{update.uuid, plain.uuid};
    QVERIFY(importer.offerReports({fresh.uuid}, updates));
    for (const QList<QVariant>& offer : qAsConst(offered))
        importer.selectReport(offer.first().toUuid());
    importer.startDataImport({fresh.uuid}, updates);
    QVERIFY(finished.wait(10000));
    QVERIFY(waitForWorker());
    QVERIFY2(importer.acceptImport(), qPrintable(m_log->texts(QxtLogger::WarningLevel).join('\n')));
    QVERIFY(waitForWorker());

    const auto files = [](const QString& path) { return TreeHash::entries(taskFolder(path)); };
    // The staged report replaced the old one; without one the old report survived.
    QCOMPARE(readFile(taskFolder(update.path) + "/Report.pdf"), QByteArray("%PDF-1.4 imported report"));
    QCOMPARE(readFile(taskFolder(plain.path) + "/Report.pdf"), QByteArray("%PDF local report"));
    for (const QString& path : {fresh.path, update.path, plain.path}) {
        const QMap<QString, QString> tree = files(path);
        QVERIFY2(!tree.contains("temp") && !tree.contains(".import-backup"), qPrintable(path));
        QCOMPARE(readFile(taskFolder(path) + "/Measurement_1/measurement.bin"),
                 QByteArray("imported Measurement_1"));
        QCOMPARE(readFile(taskFolder(path) + "/Measurement_3/measurement.bin"),
                 QByteArray("imported Measurement_3"));
    }
    QVERIFY(core()->taskManager()->task(fresh.uuid));
    Q_UNUSED(updateNode);
}

// A task measured further after its export: the update brings the measurements the export
// holds and leaves the newer local one, its folder and its record, as they were; the clean-up
// that runs after the accept does not take the kept folder for an unclaimed one.
void TestTaskImport::anUpdateKeepsTheLocalMeasurementsTheSourceLacks()
{
    Task* local = storeTask(m_cableId);
    QVERIFY(local);
    local->setStationId(m_stationId);
    QList<Measurement*> measurements;
    for (int semantic : {2, 7, 7}) {
        Measurement* measurement = local->addNewMeasurement();
        QVERIFY(measurement);
        measurement->setSemantic(semantic);
        QVERIFY(measurement->save());
        QVERIFY(QTest::qWaitFor([measurement] { return measurement->isSaved(); }, 20000));
        QVERIFY(writeFile(QDir(dataPath()).filePath(measurement->path() + "/measurement.bin"),
                          "local " + measurement->path().toUtf8()));
        measurements.append(measurement);
    }
    QVERIFY(local->save());
    const auto folderName = [](const Measurement* m) { return QFileInfo(m->path()).fileName(); };
    const Measurement* kept = measurements.at(2);
    const QString keptPath = kept->path();
    const QString keptFolder = QDir(dataPath()).filePath(kept->path());
    // Its record is in its folder: the tree holds it.
    const QMap<QString, QString> keptBefore = TreeHash::entries(keptFolder);
    QVERIFY(keptBefore.size() >= 2);
    CopySource source;
    TaskSpec update;
    update.uuid = local->entityId();
    update.path = local->taskPath();
    update.calibrations = 1;
    update.measurements = 1;
    update.folderNames =
        QStringList{folderName(measurements.at(0)), folderName(measurements.at(1))};
    source.addTask(update, m_cableId, m_stationId);

    DataImporter& importer = source.importer;
    QSignalSpy finished(&importer, &DataImporter::importFinished);
    QVERIFY(importer.prepareTaskImport());
    importer.startDataImport({}, {update.uuid});
    QVERIFY(finished.wait(10000));
    QVERIFY(waitForWorker());
    QVERIFY2(importer.acceptImport(), qPrintable(m_log->texts(QxtLogger::WarningLevel).join('\n')));
    QVERIFY(waitForWorker());

    for (const QString& name : qAsConst(update.folderNames)) {
        QCOMPARE(readFile(taskFolder(update.path) + '/' + name + "/measurement.bin"),
                 "imported " + name.toUtf8());
    }
    QCOMPARE(TreeHash::entries(keptFolder), keptBefore);
    const QMap<QString, QString> tree = TreeHash::entries(taskFolder(update.path));
    QVERIFY(!tree.contains("temp") && !tree.contains(".import-backup"));
    Task* after = core()->taskManager()->task(update.uuid);
    QVERIFY(after);
    // The record is read back from its folder, as when the task is opened next.
    QSignalSpy loaded(after, &Task::finishedLoadingMeasurements);
    after->loadMeasurements();
    QVERIFY(loaded.wait(20000));
    // A measurement is known by its folder; its identity in memory is given anew on loading.
    const QList<Measurement*> read = after->sortedMeasurementList();
    const auto record = std::find_if(read.cbegin(), read.cend(), [&keptPath](const Measurement* m) {
        return m->path() == keptPath;
    });
    QVERIFY2(record != read.cend(), qPrintable(keptPath));
    QCOMPARE((*record)->semantic(), 7);
    // The data clean-up deletes the folders the task's analysis finds without a valid record and
    // the task does not know: the kept one is neither.
    Jobs::TaskAnalyze analysis(after->taskEntity(), dataPath());
    QStringList invalid;
    connect(&analysis, &Jobs::TaskAnalyze::finished, this,
            [&invalid](MeasurementSemanticInfo, OperationModeHash, QStringList paths, bool) {
                invalid = paths;
            });
    QVERIFY(analysis.execute());
    QVERIFY2(!invalid.contains(QFileInfo(keptFolder).absoluteFilePath()),
             qPrintable(invalid.join(' ')));
}

// A report file still on its way holds the end of its task's loading, and so the next task and
// the end of the import: an accept must never move a half-copied file in.
void TestTaskImport::aTaskEndsOnlyOnceItsReportArrived()
{
    CopySource source;
    source.reader.reportEnd = CopyingReader::ReportEnd::Held;
    TaskSpec first;
    first.path = uniquePath("held");
    first.withReportFile = true;
    TaskSpec second;
    second.path = uniquePath("after");
    // The staged tasks load in the order of their ids: the one with the report first.
    if (second.uuid.toString() < first.uuid.toString())
        std::swap(first.uuid, second.uuid);
    source.addTask(first, m_cableId, m_stationId);
    source.addTask(second, m_cableId, m_stationId);
    DataImporter& importer = source.importer;
    QSignalSpy imported(&importer, &DataImporter::measurementImportFinished);
    QSignalSpy started(&importer, &DataImporter::taskDataLoadingStarted);
    QSignalSpy ended(&importer, &DataImporter::taskDataLoadingFinished);
    QSignalSpy reported(&importer, &DataImporter::reportImportFinished);
    QSignalSpy finished(&importer, &DataImporter::importFinished);
    QSignalSpy offered(&importer, &DataImporter::reportToImport);
    QVERIFY(importer.prepareTaskImport());
    const QSet<QUuid> kept{first.uuid, second.uuid};
    QVERIFY(importer.offerReports(kept, {}));
    QCOMPARE(offered.size(), 1);
    importer.selectReport(offered.first().first().toUuid());
    importer.startDataImport(kept, {});

    // Every measurement of the first task came; its report did not.
    const int measurements = first.calibrations + first.measurements;
    QTRY_COMPARE_WITH_TIMEOUT(imported.size(), measurements, 10000);
    QVERIFY(settle());
    QCOMPARE(source.reader.heldReports.size(), 1);
    QCOMPARE(ended.size(), 0);
    QCOMPARE(started.size(), 1);
    QCOMPARE(finished.size(), 0);

    source.reader.endHeldReports();
    QVERIFY(finished.wait(10000) || finished.size() == 1);
    QVERIFY(settle());
    QCOMPARE(reported.size(), 1);
    QCOMPARE(ended.size(), 2);
    QCOMPARE(ended.first().first().toUuid(), first.uuid);
    QCOMPARE(imported.size(), measurements + second.calibrations + second.measurements);
    QCOMPARE(finished.size(), 1);
    QVERIFY2(importer.acceptImport(), qPrintable(m_log->texts(QxtLogger::WarningLevel).join('\n')));
    QVERIFY(waitForWorker());
    QCOMPARE(readFile(taskFolder(first.path) + "/Report.pdf"),
             QByteArray("%PDF-1.4 imported report"));
}

void TestTaskImport::aReportCopyGivenUpNeverReachesTheTask_data()
{
    QTest::addColumn<bool>("honoursCancel");
    QTest::newRow("the reader stops the copy") << true;
    QTest::newRow("its file lands all the same") << false;
}

// The source falls silent about the report copy of an update; the import gives it up after the
// bound and asks the reader to stop it. Its file, had it arrived in "temp" later, is not the
// report the accept stores: the task keeps its own "Report.pdf", takes in the measurements that
// came, and the accept answers false.
void TestTaskImport::aReportCopyGivenUpNeverReachesTheTask()
{
    QFETCH(bool, honoursCancel);
    CopySource source;
    source.reader.reportEnd = CopyingReader::ReportEnd::Late;
    source.reader.honoursCancel = honoursCancel;
    source.importer.taskStep().deliveryTimeoutMs = 300;
    Task* local = storedTaskWithData();
    QVERIFY(local);
    TaskSpec update;
    update.uuid = local->entityId();
    update.path = local->taskPath();
    update.withReportFile = true;
    source.addTask(update, m_cableId, m_stationId);

    DataImporter& importer = source.importer;
    QSignalSpy finished(&importer, &DataImporter::importFinished);
    QSignalSpy offered(&importer, &DataImporter::reportToImport);
    QSignalSpy reportFailed(&importer, &DataImporter::reportImportFailed);
    // A late file arrives right after the copy was given up.
    connect(&importer, &DataImporter::reportImportFailed, this,
            [&source] { source.reader.landHeldReports(); });
    QVERIFY(importer.prepareTaskImport());
    importer.offerReports({}, {update.uuid});
    QCOMPARE(offered.size(), 1);
    const QUuid report = offered.first().first().toUuid();
    importer.selectReport(report);
    importer.startDataImport({}, {update.uuid});
    QVERIFY(finished.wait(10000) || finished.size() == 1);
    QVERIFY(settle());
    QCOMPARE(reportFailed.size(), 1);
    QVERIFY(logged(m_log, {"[DataImporter]:", "Source silent, report not copied in time:",
                           report.toString()}));
    QCOMPARE(source.reader.cancelledReports, QList<QUuid>{report});
    QCOMPARE(QFileInfo::exists(taskFolder(update.path) + "/temp/Report.pdf"), !honoursCancel);

    QVERIFY(!importer.acceptImport());
    QVERIFY(waitForWorker());
    QCOMPARE(readFile(taskFolder(update.path) + "/Report.pdf"), QByteArray("%PDF local report"));
    QCOMPARE(readFile(taskFolder(update.path) + "/Measurement_3/measurement.bin"),
             QByteArray("imported Measurement_3"));
    const QMap<QString, QString> tree = TreeHash::entries(taskFolder(update.path));
    QVERIFY(!tree.contains("temp") && !tree.contains(".import-backup"));
}

// The progress of a copy the import awaits goes on to the page, with the bytes so far and the
// bytes to copy; that of a copy that is over, or of a query the import never asked for, does not.
void TestTaskImport::copyProgressIsPassedOnWhileTheCopyIsAwaited()
{
    CopySource source;
    source.reader.progressBytes = 4096;
    TaskSpec spec;
    spec.path = uniquePath("progress");
    source.addTask(spec, m_cableId, m_stationId);
    DataImporter& importer = source.importer;
    QSignalSpy progress(&importer, &DataImporter::measurementImportProgress);
    QSignalSpy finished(&importer, &DataImporter::importFinished);
    QVERIFY(importer.prepareTaskImport());
    importer.startDataImport({spec.uuid}, {});
    QVERIFY(finished.wait(10000) || finished.size() == 1);
    QVERIFY(settle());

    const QList<int> queries = source.queries(spec.uuid);
    QList<int> reported;
    for (const QList<QVariant>& entry : qAsConst(progress)) {
        reported << entry.at(0).toInt();
        QCOMPARE(entry.at(1).toLongLong(), qint64(4096));
        QCOMPARE(entry.at(2).toLongLong(), qint64(8192));
    }
    std::sort(reported.begin(), reported.end());
    QCOMPARE(reported, queries);
    emit source.session.measurementDataProgress(queries.first(), 8192, 8192);
    emit source.session.measurementDataProgress(queries.last() + 100, 1, 2);
    QCOMPARE(progress.size(), queries.size());
    importer.rejectImport();
}

void TestTaskImport::updateThatDidNotBringEverythingKeepsTheLocalData_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("source without calibrations") << "no calibrations";
    QTest::newRow("one measurement failed") << "failed";
    QTest::newRow("one measurement refused") << "refused";
}

void TestTaskImport::updateThatDidNotBringEverythingKeepsTheLocalData()
{
    QFETCH(QString, kind);
    CopySource source;
    Task* local = storedTaskWithData();
    QVERIFY(local);
    TaskSpec update;
    update.uuid = local->entityId();
    update.path = local->taskPath();
    update.withReportFile = true;
    update.calibrations = kind == "no calibrations" ? 0 : 1;
    source.addTask(update, m_cableId, m_stationId);
    if (kind != "no calibrations")
        source.reader.answers.insert(source.queries(update.uuid).last(),
                                     kind == "failed" ? Answer::FailCopy : Answer::Refuse);
    const QMap<QString, QString> before = TreeHash::entries(taskFolder(update.path));
    const QMap<QString, QStringList> rowsBefore = tableRows();

    DataImporter& importer = source.importer;
    QSignalSpy finished(&importer, &DataImporter::importFinished);
    QSignalSpy offered(&importer, &DataImporter::reportToImport);
    QVERIFY(importer.prepareTaskImport());
    importer.offerReports({}, {update.uuid});
    QCOMPARE(offered.size(), 1);
    importer.selectReport(offered.first().first().toUuid());
    importer.startDataImport({}, {update.uuid});
    QVERIFY(finished.wait(10000));
    QVERIFY(waitForWorker());
    QVERIFY(!importer.acceptImport());
    QVERIFY(waitForWorker());
    QVERIFY(logged(m_log, {"[DataImporter]:",
                           "Measurement data of task not replaced, the import did not deliver "
                           "all of it",
                           update.uuid.toString()}));
    // The folder is exactly as before; its staged copy was discarded.
    QCOMPARE(TreeHash::entries(taskFolder(update.path)), before);
    const QMap<QString, QStringList> rowsAfter = tableRows();
    for (const QString& table : {QStringLiteral("measurement"), QStringLiteral("report")}) {
        if (rowsBefore.contains(table))
            QCOMPARE(rowsAfter.value(table), rowsBefore.value(table));
    }
}

void TestTaskImport::failedMoveLeavesTheTaskFolderAsBefore()
{
    // The folder holds two measurements and the report; "temp" brings three measurements, a
    // calibration among them, and a report: seven renames in all when everything succeeds.
    for (int failing = 1; failing <= 7; ++failing) {
        m_log->clear();
        CopySource source;
        Task* local = storedTaskWithData();
        QVERIFY(local);
        TaskSpec update;
        update.uuid = local->entityId();
        update.path = local->taskPath();
        update.withReportFile = true;
        source.addTask(update, m_cableId, m_stationId);
        const QMap<QString, QString> before = TreeHash::entries(taskFolder(update.path));
        FailingRename operations(failing);
        DataImporter& importer = source.importer;
        importer.taskStep().fileOperations = &operations;
        QSignalSpy finished(&importer, &DataImporter::importFinished);
        QSignalSpy offered(&importer, &DataImporter::reportToImport);
        QVERIFY(importer.prepareTaskImport());
        importer.offerReports({}, {update.uuid});
        for (const QList<QVariant>& offer : qAsConst(offered))
            importer.selectReport(offer.first().toUuid());
        importer.startDataImport({}, {update.uuid});
        QVERIFY(finished.wait(10000));
        QVERIFY(waitForWorker());
        QVERIFY2(!importer.acceptImport(), qPrintable(QString::number(failing)));
        QVERIFY(waitForWorker());
        QVERIFY(operations.count() >= failing);
        QVERIFY(logged(m_log, {"Failed to move temporary measurement data to data directory!"}));
        // The accept's answer comes with the task that kept its old data.
        QVERIFY(logged(m_log, {"Failed to commit (all) measurement data!",
                               update.uuid.toString(), update.path}));
        QCOMPARE(TreeHash::entries(taskFolder(update.path)), before);
    }
}

void TestTaskImport::leftoverBackupBlocksOnlyItsTask()
{
    CopySource source;
    Task* blocked = storedTaskWithData();
    Task* free = storedTaskWithData();
    QVERIFY(blocked && free);
    writeFile(taskFolder(blocked->taskPath()) + "/.import-backup/Measurement_9/measurement.bin",
              "cut short");
    TaskSpec one;
    one.uuid = blocked->entityId();
    one.path = blocked->taskPath();
    TaskSpec two;
    two.uuid = free->entityId();
    two.path = free->taskPath();
    source.addTask(one, m_cableId, m_stationId);
    source.addTask(two, m_cableId, m_stationId);
    const QMap<QString, QString> before = TreeHash::entries(taskFolder(one.path));
    DataImporter& importer = source.importer;
    QSignalSpy finished(&importer, &DataImporter::importFinished);
    QVERIFY(importer.prepareTaskImport());
    importer.startDataImport({}, {one.uuid, two.uuid});
    QVERIFY(finished.wait(10000));
    QVERIFY(waitForWorker());
    QVERIFY(!importer.acceptImport());
    QVERIFY(waitForWorker());
    QVERIFY(logged(m_log, {" Failed to commit (all) measurement data! Line: "}));
    QCOMPARE(TreeHash::entries(taskFolder(one.path)), before);
    QCOMPARE(readFile(taskFolder(two.path) + "/Measurement_3/measurement.bin"),
             QByteArray("imported Measurement_3"));
    QVERIFY(!QFileInfo::exists(taskFolder(two.path) + "/temp"));
}

void TestTaskImport::aTaskWhoseRecordCannotBeStoredKeepsTheLocalData_data()
{
    QTest::addColumn<bool>("update");
    QTest::newRow("an update of a local task") << true;
    QTest::newRow("a new task") << false;
}

// The database refuses the record of one task of the import (a trigger on its path): the accept
// answers false and names it, that task takes in none of its staged folders and no report, an
// update's folder and rows stay as they were, a new one leaves neither a row nor a folder behind
// (so the same source imports again), and the other task of the import is stored whole.
void TestTaskImport::aTaskWhoseRecordCannotBeStoredKeepsTheLocalData()
{
    QFETCH(bool, update);
    CopySource source;
    TaskSpec refused;
    refused.withReportFile = true;
    if (update) {
        Task* local = storedTaskWithData();
        QVERIFY(local);
        refused.uuid = local->entityId();
        refused.path = local->taskPath();
    } else {
        refused.path = uniquePath("unstored");
    }
    TaskSpec other;
    other.path = uniquePath("stored");
    source.addTask(refused, m_cableId, m_stationId);
    source.addTask(other, m_cableId, m_stationId);
    QVERIFY(waitForWorker());
    const QMap<QString, QString> filesBefore = dataFiles();
    const QMap<QString, QStringList> rowsBefore = tableRows();

    DataImporter& importer = source.importer;
    QSignalSpy finished(&importer, &DataImporter::importFinished);
    QSignalSpy offered(&importer, &DataImporter::reportToImport);
    QVERIFY(importer.prepareTaskImport());
    const QSet<QUuid> kept =
        update ? QSet<QUuid>{other.uuid} : QSet<QUuid>{refused.uuid, other.uuid};
    const QSet<QUuid> updates = update ? QSet<QUuid>{refused.uuid} : QSet<QUuid>();
    QVERIFY(importer.offerReports(kept, updates));
    QCOMPARE(offered.size(), 1);
    importer.selectReport(offered.first().first().toUuid());
    importer.startDataImport(kept, updates);
    QVERIFY(finished.wait(10000) || finished.size() == 1);
    QVERIFY(waitForWorker());
    QVERIFY(QFileInfo::exists(taskFolder(refused.path) + "/temp/Report.pdf"));
    for (const char* event : {"INSERT", "UPDATE"}) {
        QVERIFY(runSideStatement(
            dataPath(), QStringLiteral("CREATE TRIGGER refuse_task_%1 BEFORE %2 ON tasks "
                                       "WHEN NEW.path = '%3' BEGIN "
                                       "SELECT RAISE(ABORT, 'refused'); END")
                            .arg(QString::fromLatin1(event).toLower(), QLatin1String(event),
                                 refused.path)));
    }
    const bool accepted = importer.acceptImport();
    for (const char* trigger : {"refuse_task_insert", "refuse_task_update"})
        QVERIFY(runSideStatement(dataPath(), QStringLiteral("DROP TRIGGER %1").arg(trigger)));
    QVERIFY(!accepted);
    QVERIFY(waitForWorker());
    QVERIFY(logged(m_log, {"[DataImporter]:", "Could not save imported task",
                           refused.uuid.toString()}));

    // Every row and file there before is there as it was; what is new belongs to the other task
    // or its report.
    const QString otherId = other.uuid.toString(QUuid::WithoutBraces);
    const QString otherReport = source.reader.tasks.value(other.uuid)
                                    ->latestReport()
                                    ->uuid()
                                    .toString(QUuid::WithoutBraces);
    const auto ofOther = [&](const QString& row) {
        return row.contains(otherId, Qt::CaseInsensitive) ||
               row.contains(otherReport, Qt::CaseInsensitive);
    };
    const QMap<QString, QStringList> rowsAfter = tableRows();
    for (auto table = rowsBefore.cbegin(); table != rowsBefore.cend(); ++table) {
        const QStringList after = rowsAfter.value(table.key());
        for (const QString& row : table.value())
            QVERIFY2(after.contains(row), qPrintable(table.key() + ": " + row));
        for (const QString& row : after) {
            QVERIFY2(table.value().contains(row) || ofOther(row),
                     qPrintable(table.key() + ": " + row));
        }
    }
    const QMap<QString, QString> filesAfter = dataFiles();
    for (auto file = filesBefore.cbegin(); file != filesBefore.cend(); ++file)
        QVERIFY2(filesAfter.value(file.key()) == file.value(), qPrintable(file.key()));
    for (auto file = filesAfter.cbegin(); file != filesAfter.cend(); ++file) {
        QVERIFY2(filesBefore.contains(file.key()) || file.key().startsWith(other.path),
                 qPrintable(file.key()));
    }
    if (update)
        QCOMPARE(readFile(taskFolder(refused.path) + "/Report.pdf"),
                 QByteArray("%PDF local report"));
    else
        QVERIFY(!core()->taskManager()->task(refused.uuid));

    // The other task of the import is stored, with its data.
    QVERIFY(core()->taskManager()->task(other.uuid));
    QVERIFY(std::any_of(rowsAfter.value("tasks").cbegin(), rowsAfter.value("tasks").cend(),
                        [&otherId](const QString& row) {
                            return row.contains(otherId, Qt::CaseInsensitive);
                        }));
    QCOMPARE(readFile(taskFolder(other.path) + "/Measurement_3/measurement.bin"),
             QByteArray("imported Measurement_3"));
    QVERIFY(!QFileInfo::exists(taskFolder(other.path) + "/temp"));
}

void TestTaskImport::rejectAfterLoadingLeavesDatabaseAndFiles()
{
    CopySource source;
    Task* local = storedTaskWithData();
    QVERIFY(local);
    TaskSpec update;
    update.uuid = local->entityId();
    update.path = local->taskPath();
    update.withReportFile = true;
    TaskSpec fresh;
    fresh.path = uniquePath("rejected");
    source.addTask(update, m_cableId, m_stationId);
    source.addTask(fresh, m_cableId, m_stationId);
    QVERIFY(waitForWorker());
    const QMap<QString, QStringList> rows = tableRows();
    const QMap<QString, QString> files = dataFiles();

    DataImporter& importer = source.importer;
    QSignalSpy finished(&importer, &DataImporter::importFinished);
    QSignalSpy offered(&importer, &DataImporter::reportToImport);
    QVERIFY(importer.prepareTaskImport());
    importer.offerReports({fresh.uuid}, {update.uuid});
    for (const QList<QVariant>& offer : qAsConst(offered))
        importer.selectReport(offer.first().toUuid());
    importer.startDataImport({fresh.uuid}, {update.uuid});
    QVERIFY(finished.wait(10000));
    QVERIFY(waitForWorker());
    QVERIFY(QFileInfo::exists(taskFolder(update.path) + "/temp/Report.pdf"));
    importer.rejectImport();
    QVERIFY(waitForWorker());

    QCOMPARE(tableRows(), rows);
    // Not even the new task's empty folder remains: the same source imports again.
    QCOMPARE(dataFiles(), files);
    QVERIFY(!core()->taskManager()->task(fresh.uuid));
}

REPORT_TEST_MAIN(TestTaskImport)
#include "tst_taskimport.moc"

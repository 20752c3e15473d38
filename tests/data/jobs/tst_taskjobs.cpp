/*
 * Runs the jobs that analyse, clean up and delete task folders, fill a phase channel and mark a
 * point in the queue, mostly against real files below dataFolder(). That folder is cleared once at
 * the start, so each test works under folder names of its own. Jobs are queued through run() when
 * their signals or effects matter, or executed directly on the worker when their return value
 * does. Report files are not touched by the clean-up tests: a double in place of the report
 * repository records the requests.
 */
#include "jobtesthelpers.h"

#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/jobs/directorydelete.h"
#include "data/jobs/taskjobs.h"
#include "data/parameters/parameterhelper.h"
#include "data/storage/measurementserializer.h"
#include "db/databasemanager.h"
#include "db/reportrepository.h"
#include "devices/operationmode.h"
#include "exchange/channelnode.h"
#include "exchange/measurementnode.h"
#include "exchange/parameternode.h"

#include <QApplication>
#include <QProcess>

#include <unistd.h>

using namespace JobTest;

namespace {

const ManagedDeviceUuid Device(QUuid("00112233-4455-6677-8899-aabbccddeeff"));
// Shared by cleanup() and the reports of the double. With different ids the clean-up would find no
// reports.
const QUuid TaskId("7a5b0000-0000-4000-8000-0000000000aa");

// A saved measurement folder: raw PD channels on phases 1 and 2 and an Operating Mode of 1.
void saveMeasurement(const QString& folder, int semantic, bool withData = true)
{
    auto node = QSharedPointer<MeasurementNode>::create();
    MeasurementInfo info;
    info.name = folder;
    info.semantic = semantic;
    info.uuid = QUuid::createUuid();
    node->setInfo(info);
    // Channel id and phase are the same number, so the analysis finds one raw channel for each of
    // two phases.
    for (int phase : {1, 2}) {
        ChannelInfo channel;
        channel.id = phase;
        channel.type = 2;
        channel.semantic = 1;
        channel.phaseId = phase;
        node->addChild(QSharedPointer<ChannelNode>::create(info.uuid, QUuid(), channel));
    }
    ParameterInfo mode;
    mode.id = 1;
    mode.semantic = 3;
    node->addChild(QSharedPointer<ParameterNode>::create(info.uuid, QUuid(), mode,
                                                         QVariant::fromValue(OperationMode(1))));
    QDir().mkpath(dataFolder() + "/" + folder);
    QVERIFY(MeasurementSerializer(6).write(dataFolder() + "/" + folder + "/.measurement", node));
    // Without this file the folder is a saved measurement whose data has gone, which the analysis
    // treats differently.
    if (withData)
        put(folder + "/ch_1.dat", "data");
}

// Holds the arguments of TaskAnalyze::finished, so that they can be checked after the job is done.
struct Analysis
{
    MeasurementSemanticInfo semantics;
    OperationModeHash modes;
    QStringList invalid;
    bool valid = false;
};

Analysis analyze(const QString& taskPath)
{
    Db::TaskEntity task;
    task.setTaskPath(taskPath);
    auto* job = new Jobs::TaskAnalyze(task);
    Analysis analysis;
    // The direct connection fills the local result on the emitting thread before the emission
    // returns, without an event loop here. With the job as context, the connection ends with the
    // job.
    QObject::connect(
        job,
        QOverload<MeasurementSemanticInfo, OperationModeHash, QStringList, bool>::of(
            &Jobs::TaskAnalyze::finished),
        job,
        [&analysis](const MeasurementSemanticInfo& semantics, const OperationModeHash& modes,
                    const QStringList& invalid, bool valid) {
            analysis = {semantics, modes, invalid, valid};
        },
        Qt::DirectConnection);
    run(job);
    return analysis;
}

// Calls execute() directly on the worker, because the tests need its return value. The task
// carries TaskId, by which its reports are found.
bool cleanup(const QString& taskPath)
{
    Db::TaskEntity task(TaskId);
    task.setTaskPath(taskPath);
    QSharedPointer<Jobs::TaskCleanup> job(new Jobs::TaskCleanup(dataFolder(), task));
    bool result = false;
    inWorker([&] { result = job->execute(); });
    return result;
}

// Records which reports' files the clean-up removes and fails the ones it is told to.
class ReportRepositoryDouble : public Db::ReportRepository
{
public:
    // Two reports are the least that can show whether a failure of the first stops the second.
    ReportRepositoryDouble()
    {
        for (int i = 0; i < 2; ++i) {
            m_reports.append(new Db::ReportEntity(QUuid::createUuid()));
            m_reports.last()->setTaskId(TaskId);
        }
    }
    // The double owns the reports. reportsOfTasks() hands out the same pointers, so a caller must
    // not delete them.
    ~ReportRepositoryDouble() override { qDeleteAll(m_reports); }

    QList<Db::ReportEntity*> reportsOfTasks(const QList<QUuid>& taskIds) const override
    {
        return taskIds.contains(TaskId) ? m_reports : QList<Db::ReportEntity*>();
    }
    bool removeReportFiles(const Db::ReportEntity& report) override
    {
        // Noted before the outcome is decided, so the list counts attempts: with one failing
        // report it still grows by 2.
        removed.append(report.id());
        return !failing.contains(report.id());
    }

    QList<Db::ReportEntity*> m_reports;
    QList<QUuid> removed;
    QSet<QUuid> failing;
};

// The cast is unchecked and holds only after initTestCase() has put the double in place.
ReportRepositoryDouble* reportDouble()
{
    return static_cast<ReportRepositoryDouble*>(
        CoreContext::instance()->databaseManager()->reportRepository());
}

// Makes a file impossible to remove while it lives: a read-only folder for an ordinary user, the
// immutable attribute for root. False when neither works here.
class Unremovable
{
public:
    explicit Unremovable(const QString& file)
        : m_file(file)
    {
        // Removing a file needs write permission on its folder, not on the file. Root passes over
        // permission bits, so it needs the attribute instead.
        if (geteuid() != 0) {
            const QString folder = QFileInfo(file).path();
            m_folder = folder;
            m_ok = QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        } else {
            m_ok = QProcess::execute("chattr", {"+i", file}) == 0;
        }
    }
    ~Unremovable()
    {
        // m_folder is set only on the permission path and so tells which way to undo. The
        // attribute is taken back only if setting it worked.
        if (!m_folder.isEmpty())
            QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        else if (m_ok)
            QProcess::execute("chattr", {"-i", m_file});
    }
    bool ok() const { return m_ok; }

private:
    QString m_file;
    QString m_folder;
    bool m_ok = false;
};

} // namespace

class TestTaskJobs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void analyzeCountsSemanticsAndModes();
    void analyzeNeverListsChannelData();
    void cleanupFreesDataAndReportsFailures();
    void cleanupReportsAFailedReportRemoval();
    void directoryDeleteStaysInside();
    void directoryDeleteStopsAtAnUnremovableEntry();
    void reportFileDelete();
    void ensurePhaseChannel();
    void markerSignalsAfterChildren();
};

void TestTaskJobs::initTestCase()
{
    CoreContext::registerMetaTypes();
    worker()->start();
    clearDataFolder();
    // Has to happen before the first clean-up, as reportDouble() relies on it. The database
    // manager takes over the double.
    QVERIFY(CoreContext::instance()->databaseManager()->replaceRepository(
        Db::DatabaseManager::Repository::Report, std::make_unique<ReportRepositoryDouble>()));
}

// The same folder content with two measurement semantics: 5 gives a valid analysis, 2 an invalid
// one, although both are counted.
void TestTaskJobs::analyzeCountsSemanticsAndModes()
{
    saveMeasurement("T_A/M_1", 5);
    LogCapture log;
    Analysis analysis = analyze("T_A");
    // One entry for each of the two channels, each with semantic 5 seen once. The mode below is
    // counted once for the measurement, not once per channel.
    QCOMPARE(analysis.semantics, (MeasurementSemanticInfo{{1, {{5, 1}}}, {2, {{5, 1}}}}));
    QCOMPARE(analysis.modes, (OperationModeHash{{1, 1}}));
    QVERIFY(analysis.invalid.isEmpty());
    QVERIFY(analysis.valid);

    saveMeasurement("T_B/M_1", 2);
    log.clear();
    analysis = analyze("T_B");
    QCOMPARE(analysis.semantics, (MeasurementSemanticInfo{{1, {{2, 1}}}, {2, {{2, 1}}}}));
    // The saved file does hold an Operating Mode, but for semantic 2 it is neither counted nor
    // reported as missing.
    QVERIFY(analysis.modes.isEmpty());
    QVERIFY(!analysis.valid);
    QVERIFY(!log.contains("No Operation Mode found for task"));
}

// Three folders without a countable measurement: M_saved has its description but no data, M_empty
// has nothing, and M_recording has data but no description. Only the empty one is listed as
// invalid; the recording one is named once in the log, and the task stays valid.
void TestTaskJobs::analyzeNeverListsChannelData()
{
    saveMeasurement("T_C/M_saved", 5, false);
    put("T_C/M_saved/.tmp");
    QDir().mkpath(dataFolder() + "/T_C/M_empty");
    put("T_C/M_recording/.tmp");
    put("T_C/M_recording/ch_1.dat", "data");
    LogCapture log;
    const Analysis analysis = analyze("T_C");
    QVERIFY(analysis.semantics.isEmpty());
    QVERIFY(analysis.modes.isEmpty());
    QVERIFY(analysis.valid);
    QCOMPARE(analysis.invalid, QStringList{dataFolder() + "/T_C/M_empty"});
    QCOMPARE(log.messages().filter("no valid measurement").filter("M_recording").size(), 1);
}

// The clean-up removes the data files but keeps .measurement. A later analysis is therefore valid
// but finds neither semantics nor modes, and logs both.
void TestTaskJobs::cleanupFreesDataAndReportsFailures()
{
    saveMeasurement("T_D/M_1", 5);
    saveMeasurement("T_D/M_2", 5);
    QVERIFY(cleanup("T_D"));
    QVERIFY(!exists("T_D/M_1/ch_1.dat"));
    QVERIFY(exists("T_D/M_1/.measurement"));
    LogCapture log;
    const Analysis analysis = analyze("T_D");
    QVERIFY(analysis.valid);
    QVERIFY(analysis.semantics.isEmpty());
    QVERIFY(log.contains("No Measurements with semantic found for task"));
    QVERIFY(log.contains("No Operation Mode found for task"));

    // An entry that cannot be removed makes the clean-up fail; the others still go.
    put("T_D/M_1/ch_2.dat", "data");
    // A folder with the name of a data file and something inside it cannot be removed the way a
    // file is.
    QDir().mkpath(dataFolder() + "/T_D/M_1/stuck.dat/inside");
    put("T_D/M_2/ch_3.dat", "data");
    QVERIFY(!cleanup("T_D"));
    QVERIFY(!exists("T_D/M_1/ch_2.dat"));
    QVERIFY(!exists("T_D/M_2/ch_3.dat"));
    // A task path that leads out of the data folder is refused and reported as a failure.
    QVERIFY(!cleanup("../outside"));
}

void TestTaskJobs::cleanupReportsAFailedReportRemoval()
{
    saveMeasurement("T_H/M_1", 5);
    ReportRepositoryDouble* reports = reportDouble();
    // The double lives for the whole run and may already hold requests from other clean-up tests.
    reports->removed.clear();
    QVERIFY(cleanup("T_H"));
    QCOMPARE(reports->removed.size(), 2);

    // The first report fails; the second is still processed.
    reports->removed.clear();
    reports->failing.insert(reports->m_reports.first()->id());
    QVERIFY(!cleanup("T_H"));
    QCOMPARE(reports->removed.size(), 2);
    // The failing id would otherwise make every later clean-up with this task id fail.
    reports->failing.clear();
}

// Deleting must remove links without following them, and must refuse targets outside the data
// folder.
void TestTaskJobs::directoryDeleteStaysInside()
{
    // A target outside the data folder, reached through links inside it.
    const QString outside = dataFolder() + "/../outside_target";
    QDir().mkpath(outside + "/folder");
    // Opening for writing creates the empty file; the temporary closes it at once.
    QFile(outside + "/file").open(QIODevice::WriteOnly);
    put("T_E/M_1/ch_1.dat", "data");
    QVERIFY(QFile::link(outside + "/folder", dataFolder() + "/T_E/M_1/folderlink"));
    QVERIFY(QFile::link(outside + "/file", dataFolder() + "/T_E/M_1/filelink"));
    QVERIFY(QFile::link(outside, dataFolder() + "/T_link"));

    LogCapture log;
    // A folder that is already gone is no error and leaves no message.
    run(new Jobs::DirectoryDelete({"T_missing"}, dataFolder()));
    QVERIFY(log.messages().isEmpty());

    // The first two targets lie inside and are removed. The last two name the same outside folder,
    // once by absolute and once by relative path, which gives the 2 refusals counted below.
    run(new Jobs::DirectoryDelete({"T_E", "T_link", outside, "../outside_target"}, dataFolder()));
    QVERIFY(!exists("T_E"));
    // A link to a folder is removed as a link.
    QVERIFY(!QFileInfo(dataFolder() + "/T_link").isSymLink());
    QVERIFY(QFileInfo::exists(outside + "/folder"));
    QVERIFY(QFileInfo::exists(outside + "/file"));
    QCOMPARE(log.count("Refused to remove directory"), 2);
}

void TestTaskJobs::directoryDeleteStopsAtAnUnremovableEntry()
{
    put("T_I/M_1/a_first.dat", "data");
    const QString stuck = put("T_I/M_1/b_stuck.dat", "data");
    put("T_I/M_1/c_later.dat", "data");
    LogCapture log;
    {
        // The guard lives for this block only, so the file is released again before the checks and
        // also when the test is skipped.
        Unremovable guard(stuck);
        if (!guard.ok())
            QSKIP("no way to make a file unremovable here");
        run(new Jobs::DirectoryDelete({"T_I"}, dataFolder()));
    }
    QVERIFY(log.contains("Could not remove directory "));
    QVERIFY(!exists("T_I/M_1/a_first.dat"));
    QVERIFY(exists("T_I/M_1/b_stuck.dat"));
    QVERIFY(exists("T_I/M_1/c_later.dat"));
}

void TestTaskJobs::reportFileDelete()
{
    QDir().mkpath(dataFolder() + "/T_F");
    put("T_G/Report.pdf", "pdf");
    LogCapture log;
    // One path is relative and one absolute; both are accepted. T_F holds no report, which is not
    // worth a message, and T_G loses its report but stays as a folder.
    run(new Jobs::ReportFileDelete({"T_F", dataFolder() + "/T_G"}, dataFolder()));
    QVERIFY(log.messages().filter("ReportFileDelete").isEmpty());
    QVERIFY(!exists("T_G/Report.pdf"));
    QVERIFY(exists("T_G"));
}

void TestTaskJobs::ensurePhaseChannel()
{
    DataContainer container(nullptr, nullptr);
    ChannelInfo phase = floatInfo(1, "Phase", 1);
    phase.semantic = 10006;
    ChannelInfo voltage = floatInfo(2, "Voltage", 1);
    AbstractChannel* phaseChannel = container.addChannel(phase, Device);
    AbstractChannel* voltageChannel = container.addChannel(voltage, Device);
    QVERIFY(phaseChannel && voltageChannel);
    // Two separate deliveries make two voltage chunks, and the filled phase channel must have as
    // many.
    container.appendChannelData(voltageChannel->key(), floatDelivery(0.0, 100));
    container.appendChannelData(voltageChannel->key(), floatDelivery(1.0, 100));
    QVERIFY(waitForWorker());
    const QSharedPointer<Data> data = container.data();

    LogCapture log;
    // The container has no operation mode yet, so the job must fail with a message.
    QSharedPointer<Jobs::EnsurePhaseChannel> missingMode(
        new Jobs::EnsurePhaseChannel(data, phaseChannel->key(), voltageChannel->key(), 1));
    bool result = true;
    inWorker([&] { result = missingMode->execute(); });
    QVERIFY(!result);
    QVERIFY(log.contains("Operation Mode missing!"));

    // The mode is added on the same container, so it alone decides between the failure above and
    // the success below.
    ParameterHelper::addOperationMode(&container, 1);
    QVERIFY(waitForWorker());
    QSharedPointer<Jobs::EnsurePhaseChannel> job(new Jobs::EnsurePhaseChannel(
        container.data(), phaseChannel->key(), voltageChannel->key(), 1));
    int chunks = 0;
    inWorker([&] {
        result = job->execute();
        chunks = phaseChannel->chunkTimespans().size();
    });
    QVERIFY(result);
    QCOMPARE(chunks, 2);
    // A filled phase channel is left alone.
    inWorker([&] {
        result = job->execute();
        chunks = phaseChannel->chunkTimespans().size();
    });
    QVERIFY(result);
    QCOMPARE(chunks, 2);
}

// A child added while its parent runs must come before a marker queued after the parent, so the
// marker's signal means that the whole tree is done.
void TestTaskJobs::markerSignalsAfterChildren()
{
    QStringList order;
    QMutex mutex;
    // Called from jobs on the worker, while the list belongs to the test thread; hence the mutex.
    auto note = [&](const QString& text) {
        QMutexLocker locker(&mutex);
        order << text;
    };
    CoreContext::instance()->addJob(new FunctionJob([&](FunctionJob* parent) {
        note("parent");
        parent->addJob(AbstractJobSharedPtr(new FunctionJob([&](FunctionJob*) {
            note("child");
            return true;
        })));
        return true;
    }));
    auto* marker = new Jobs::MarkerJob(42);
    // A direct connection notes the marker at the moment it signals. A queued one could record it
    // later and blur the order.
    QObject::connect(
        marker, QOverload<QVariant>::of(&Jobs::MarkerJob::finished), marker,
        [&](const QVariant& value) { note("marker " + value.toString()); }, Qt::DirectConnection);
    // The jobs refer to local variables, so the test must not return before the marker, the last
    // of them, has finished.
    run(marker);
    QCOMPARE(order, (QStringList{"parent", "child", "marker 42"}));
}

CORVANE_TEST_MAIN_WITH(QApplication, TestTaskJobs)
#include "tst_taskjobs.moc"

// Reports, their PDF files and their evaluation records on an embedded database: loading, saving,
// removal in one transaction, and replacement of a report's evaluation that survives a reload
// before the report is saved.

#include "cabledbfixture.h"

#include "../../bench/support/largedatabase.h"

#include "db/overviewrepository.h"
#include "db/reportrepository.h"
#include "db/taskrepository.h"

#include "recordstore/pdfilerepository.h"
#include "recordstore/repositorymanager.h"
#include "recordstore/tablegateway.h"

#include "pdmodel/pdfile.h"
#include "pdmodel/pdreport.h"
#include "pdmodel/pdsummary.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using CableDbFixture::LogCapture;
using CableDbFixture::TestDatabase;
using RecordStore::Database::TableGateway;

namespace {

// The record is marked New so that it is inserted when stored. Its short content is what
// fileRecordReadWithoutBytesKeepsThemOnUpdate expects to read back at the end.
std::shared_ptr<PD::Entities::PdFile> newFile(const QUuid& reportId)
{
    auto file = std::make_shared<PD::Entities::PdFile>();
    file->SetReportId(reportId);
    file->SetFileName(QStringLiteral("Report.pdf"));
    file->SetData(QByteArray("%PDF-1.4"));
    file->SetEntityState(Ferra::Entities::Enumerations::EntityState::New);
    return file;
}

Db::MappingEntityPtr mappingOf(const QUuid& reportId)
{
    auto entity = Db::MappingEntityPtr::create();
    entity->setReportId(reportId);
    return entity;
}

// Keeps the order of the list, so a comparison with a sorted list checks order as well as content.
// Entries must not be null.
QList<QUuid> idsOf(const QList<Db::MappingEntityPtr>& entities)
{
    QList<QUuid> result;
    for (const auto& entity : entities)
        result.append(entity->id());
    return result;
}

Db::IecEntityPtr iec(const QUuid& reportId, int phase)
{
    auto entity = Db::IecEntityPtr::create();
    entity->setReportId(reportId);
    entity->setPhaseIndex(phase);
    return entity;
}

} // namespace

class TestReportRecords : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void wrappers();
    void loadSkipsReportsOfMissingTasksAndKeepsOneFile();
    void saveAndReload();
    void saveOfUnchangedCopyTouchesNothing();
    void removeWithoutFilesDeletesNoFiles();
    void failingRowDeleteKeepsTheFiles();
    void removalTakesTheEvaluationAlong();
    void overviewQueries();
    void replacementSurvivesReloadBeforeSave();
    void saveReportDataWritesAllFourKinds();
    void replacingManyRecords_data();
    void replacingManyRecords();
    void overviewNeedsTheReportRepositoryFirst();
    void filesOfALargeDatabaseAreReadWhenUsed();
    void fileRemovedAfterStartIsNamedWhenUsed();
    void fileRecordReadWithoutBytesKeepsThemOnUpdate();

private:
    QUuid storedTask();
    // A stored report of a stored task, with a file when asked.
    Db::ReportEntity storedReport(bool withFile);

    std::unique_ptr<TestDatabase> m_database;
    // The repository is asked of the manager on each call, so tests that call start() again do not
    // hold on to an earlier pointer.
    Db::ReportRepository* reports() { return m_database->manager().reportRepository(); }
    Db::OverviewRepository* overview() { return m_database->manager().overviewRepository(); }
    // Gives access to the record store beneath the caching repositories. Rows written through it
    // are not seen by reports() until the next load.
    std::shared_ptr<RecordStore::PdUnit> pd()
    {
        return m_database->manager().repositoryManager()->PdRepositories();
    }
};

void TestReportRecords::init()
{
    m_database = std::make_unique<TestDatabase>();
    QVERIFY(m_database->start());
}

// The path contains the id, so several tasks in one test get different paths. Reports need a
// stored task because loading skips those whose task is missing.
QUuid TestReportRecords::storedTask()
{
    Db::TaskEntity task(QUuid::createUuid());
    task.setTaskPath(QStringLiteral("Task_") + task.id().toString(QUuid::WithoutBraces));
    auto* tasks = m_database->manager().taskRepository();
    if (!tasks->add(task) || !tasks->save(task))
        qWarning() << "storedTask failed";
    return task.id();
}

// The file is attached before the report is added, so one saveReport() writes both the report row
// and the file row. A failure only logs a warning, and the test goes on with the returned wrapper.
Db::ReportEntity TestReportRecords::storedReport(bool withFile)
{
    Db::ReportEntity report(QUuid::createUuid());
    report.setTaskId(storedTask());
    if (withFile)
        report.setFile(Db::ReportFileEntity(newFile(report.id())));
    if (!reports()->addReport(report) || !reports()->saveReport(report))
        qWarning() << "storedReport failed";
    return report;
}

void TestReportRecords::wrappers()
{
    Db::MappingEntity mapping;
    mapping.setPosition(12.5);
    QCOMPARE(mapping.position(), 12.5);
    Db::MappingEntity wrong;
    // A summary record inside a mapping wrapper is the wrong type. The setter accepts it, and the
    // mismatch shows only on reading, where position() logs and falls back to -1.0.
    wrong.setEntity(std::make_shared<PD::Entities::PdSummary>());
    {
        LogCapture log;
        QCOMPARE(wrong.position(), -1.0);
        QVERIFY(log.contains(QStringLiteral("[MappingEntity]: Ferra Entity is invalid!")));
    }

    Db::TaskInfoEntity info;
    // The setters differ on a second call: software version and report id keep the first value,
    // while the serial number takes the latest. Code that fills these records depends on that
    // order.
    info.setSoftwareVersion(QStringLiteral("1"));
    info.setSoftwareVersion(QStringLiteral("2"));
    info.setSerialNumber(QStringLiteral("a"));
    info.setSerialNumber(QStringLiteral("b"));
    QCOMPARE(info.softwareVersion(), QStringLiteral("1"));
    QCOMPARE(info.serialNumber(), QStringLiteral("b"));
    const QUuid first = QUuid::createUuid();
    info.setReportId(first);
    info.setReportId(QUuid::createUuid());
    QCOMPARE(info.reportId(), first);

    Db::IecEntity overview;
    overview.setReportId(first);
    {
        LogCapture log;
        // A null id is logged but still applied, so the earlier id is lost. This differs from the
        // task information above, which keeps its first report id.
        overview.setReportId(QUuid());
        QVERIFY(log.contains(QStringLiteral("has recieved an invalid reportId!")));
    }
    QVERIFY(overview.reportId().isNull());

    Db::ReportEntity report(QUuid::createUuid());
    Db::ReportEntity copy(report);
    QVERIFY(copy == report);
    const Db::ReportFileEntity one(newFile(report.id()));
    const Db::ReportFileEntity two(newFile(report.id()));
    // Setting a file on the copy makes it unequal to the original, so copies do not share their
    // list of files.
    QVERIFY(copy.setFile(one));
    QVERIFY(!(copy == report));
    // A second setFile() replaces the first file instead of adding to it, which leaves exactly one
    // id.
    QVERIFY(copy.setFile(two));
    QCOMPARE(copy.fileIds(), QSet<QUuid>{two.id()});
}

void TestReportRecords::loadSkipsReportsOfMissingTasksAndKeepsOneFile()
{
    const Db::ReportEntity kept = storedReport(false);
    Db::ReportEntity orphan(QUuid::createUuid());
    orphan.setTaskId(QUuid::createUuid());
    // Written directly to the record store with a task id that was never stored, because the test
    // needs a row whose task is missing.
    QVERIFY(pd()->Reports()->Insert({orphan.reportRecord()}));
    // Two file rows for one report. Loading must keep just one of them, and dropping the other
    // must not mark the report as changed.
    QVERIFY(pd()->Files()->Insert({newFile(kept.id()), newFile(kept.id())}));

    QVERIFY(reports()->load());
    const auto cached = reports()->reports();
    QCOMPARE(cached.size(), 1);
    QCOMPARE(cached.first()->id(), kept.id());
    QCOMPARE(cached.first()->files().size(), 1);
    QVERIFY(cached.first()->isUnchanged());
    QCOMPARE(reports()->reportsOfTasks({kept.taskId()}).size(), 1);
    QVERIFY(reports()->reportsOfTasks({orphan.taskId()}).isEmpty());
}

void TestReportRecords::saveAndReload()
{
    const Db::ReportEntity report = storedReport(true);
    QCOMPARE(m_database->count(QStringLiteral("reports")), 1);
    QCOMPARE(m_database->count(QStringLiteral("report_files")), 1);
    bool ok = false;
    const Db::ReportEntity loaded = reports()->loadReport(report.id(), &ok);
    QVERIFY(ok);
    // storedReport() never sets the semantic, so 8 is the value a report has without any setter
    // call, and it must survive the trip through the database.
    QCOMPARE(loaded.semantic(), 8);
    QCOMPARE(loaded.taskId(), report.taskId());
    // ok is still true from the successful load, so this also checks that a failed load actively
    // sets it to false.
    reports()->loadReport(QUuid::createUuid(), &ok);
    QVERIFY(!ok);
}

void TestReportRecords::saveOfUnchangedCopyTouchesNothing()
{
    storedReport(true);
    QVERIFY(reports()->load());
    const Db::ReportEntity copy = *reports()->reports().first();
    // Read after load(), so that the reads of loading are not counted. Saving an unchanged report
    // must not even reach the gateway with empty lists, unlike saveReportData().
    const quint64 before = TableGateway::callCount();
    QVERIFY(reports()->saveReport(copy));
    QCOMPARE(TableGateway::callCount(), before);
}

void TestReportRecords::removeWithoutFilesDeletesNoFiles()
{
    const Db::ReportEntity report = storedReport(false);
    QSignalSpy removed(reports(), &Db::ReportRepository::reportRemoved);
    const quint64 before = TableGateway::callCount();
    // Removal goes to the database at once, without a save. The call count guards against a
    // needless delete on the file table: 1 file read + 1 report delete + 1 for task information =
    // 3.
    QVERIFY(reports()->removeReport(report));
    // One read of the files, the report row, and the four evaluation kinds' task information
    // (the other three have no records of the report and ask nothing).
    QCOMPARE(TableGateway::callCount() - before, quint64(3));
    QCOMPARE(removed.size(), 1);
    QCOMPARE(m_database->count(QStringLiteral("reports")), 0);
}

void TestReportRecords::failingRowDeleteKeepsTheFiles()
{
    const Db::ReportEntity report = storedReport(true);
    // From here on, deletes on the reports table fail. Removing the files and the report is one
    // transaction, so the file row must still be there after the failed call.
    QVERIFY(m_database->breakWrites(QStringLiteral("reports"), QStringLiteral("DELETE")));
    QSignalSpy removed(reports(), &Db::ReportRepository::reportRemoved);
    LogCapture log;
    QVERIFY(!reports()->removeReport(report));
    QVERIFY(log.contains(QStringLiteral("Failed to remove report %1").arg(report.id().toString())));
    QCOMPARE(m_database->count(QStringLiteral("report_files")), 1);
    QCOMPARE(m_database->count(QStringLiteral("reports")), 1);
    // The signal is sent only for a removal that succeeded, and the cache must keep the report
    // too, so that memory and database still agree.
    QCOMPARE(removed.size(), 0);
    QCOMPARE(reports()->reports({report.id()}).size(), 1);
}

void TestReportRecords::removalTakesTheEvaluationAlong()
{
    const Db::ReportEntity report = storedReport(false);
    const QUuid id = report.id();
    // Three of the four kinds get records and task information gets none, which is why the call
    // count below includes one request with an empty list.
    QVERIFY(overview()->setIecEntities(id, {iec(id, 0), iec(id, 1)}));
    auto mapping = Db::MappingEntityPtr::create();
    mapping->setReportId(id);
    QVERIFY(overview()->setMappingEntities(id, {mapping}));
    auto summary = Db::SummaryEntityPtr::create();
    summary->setReportId(id);
    QVERIFY(overview()->setSummaryEntity(id, summary));
    QVERIFY(overview()->saveReportData(id));
    QCOMPARE(m_database->count(QStringLiteral("iec_overviews")), 2);

    const quint64 before = TableGateway::callCount();
    QVERIFY(reports()->removeReport(report));
    // Files read, report row, IEC, mapping, summary, and task information with an empty list.
    QCOMPARE(TableGateway::callCount() - before, quint64(6));
    QCOMPARE(m_database->count(QStringLiteral("iec_overviews")), 0);
    QCOMPARE(m_database->count(QStringLiteral("mapping_events")), 0);
    QCOMPARE(m_database->count(QStringLiteral("summaries")), 0);
    // The cached records must go as well as the rows, otherwise a later save for this id could
    // work with records of a removed report.
    QVERIFY(overview()->iecEntities(id).isEmpty());
}

void TestReportRecords::overviewQueries()
{
    const QUuid id = QUuid::createUuid();
    QVERIFY(overview()->addIecEntity(iec(id, 2)));
    QVERIFY(!overview()->addIecEntity(Db::IecEntityPtr()));
    QVERIFY(overview()->iecEntity(id, 2));
    QVERIFY(!overview()->iecEntity(id, 1));
    QVERIFY(overview()->iecEntities(QUuid()).isEmpty());

    // Three separate records for one report id are all accepted by the call, yet only one is kept:
    // task information is held once per report, while IEC records are told apart by phase.
    for (int i = 0; i < 3; ++i) {
        auto info = Db::TaskInfoEntityPtr::create();
        info->setReportId(id);
        QVERIFY(overview()->addTaskInfoEntity(info));
    }
    QCOMPARE(overview()->taskInfoEntities(id).size(), 1);

    // No old records: nothing is asked of the record store.
    const QUuid fresh = QUuid::createUuid();
    const quint64 before = TableGateway::callCount();
    // Setting records changes only the cache and notes old ones for deletion. With no old records
    // there is nothing to look up, and writing waits for saveReportData().
    QVERIFY(overview()->setIecEntities(fresh, {iec(fresh, 0)}));
    QCOMPARE(TableGateway::callCount(), before);
}

void TestReportRecords::replacementSurvivesReloadBeforeSave()
{
    const QUuid id = storedReport(false).id();
    const Db::IecEntityPtr old = iec(id, 0);
    QVERIFY(overview()->setIecEntities(id, {old}));
    QVERIFY(overview()->saveReportData(id));

    const Db::IecEntityPtr replacement = iec(id, 0);
    // The replacement is visible in the cache straight away, but the old row stays in the table
    // until the save, so the count is still 1.
    QVERIFY(overview()->setIecEntities(id, {replacement}));
    QCOMPARE(overview()->iecEntity(id, 0)->id(), replacement->id());
    QCOMPARE(m_database->count(QStringLiteral("iec_overviews")), 1);

    // A reload before the save brings back what the database holds.
    QVERIFY(overview()->load());
    QCOMPARE(overview()->iecEntities(id).size(), 1);
    QCOMPARE(overview()->iecEntity(id, 0)->id(), old->id());

    // The reload dropped the first replacement, so the old record has to be marked for deletion
    // again here. If it were not, the save would leave two rows and the last count would be 2.
    const Db::IecEntityPtr second = iec(id, 0);
    QVERIFY(overview()->setIecEntities(id, {second}));
    QVERIFY(overview()->saveReportData(id));
    QVERIFY(overview()->load());
    QCOMPARE(overview()->iecEntities(id).size(), 1);
    QCOMPARE(overview()->iecEntity(id, 0)->id(), second->id());
    QCOMPARE(m_database->count(QStringLiteral("iec_overviews")), 1);
}

void TestReportRecords::saveReportDataWritesAllFourKinds()
{
    const QUuid id = storedReport(false).id();
    QVERIFY(overview()->setIecEntities(id, {iec(id, 0)}));
    auto info = Db::TaskInfoEntityPtr::create();
    info->setReportId(id);
    // Only IEC and task information have records in this test. The other two kinds still pass
    // through the save with empty lists, which the call count shows: 4 kinds x 2 calls = 8.
    QVERIFY(overview()->addTaskInfoEntity(info));
    QVERIFY(overview()->saveReportData(id));
    QCOMPARE(m_database->count(QStringLiteral("task_infos")), 1);

    // Unchanged records: Insert and Update with empty lists, four times.
    const quint64 before = TableGateway::callCount();
    QVERIFY(overview()->saveReportData(id));
    QCOMPARE(TableGateway::callCount() - before, quint64(8));

    // A failing write leaves neither the staged deletion nor the new record behind.
    QVERIFY(m_database->breakWrites(QStringLiteral("iec_overviews"), QStringLiteral("INSERT")));
    // Must be fetched before setIecEntities(), which takes the old record out of the cache.
    const Db::IecEntityPtr oldOne = overview()->iecEntity(id, 0);
    QVERIFY(overview()->setIecEntities(id, {iec(id, 0)}));
    QVERIFY(!overview()->saveReportData(id));
    // Reads the table again, so the id compared next is the one really stored and not what the
    // failed save left in memory.
    QVERIFY(overview()->load());
    QCOMPARE(overview()->iecEntity(id, 0)->id(), oldOne->id());
}

// A report's many mapping records replaced, beside few or many records of another report: the
// other report keeps its records, an old record listed again stays stored, of two wrappers of one
// record the later one is kept, a null entry fails the call but not the others, and the records
// come in id order.
void TestReportRecords::replacingManyRecords_data()
{
    // Each row runs the whole test on a new database. With 40 old records for the report, 5 others
    // are a small share of the cache and 2000 are the bulk of it.
    QTest::addColumn<int>("others");
    QTest::newRow("few other records") << 5;
    QTest::newRow("many other records") << 2000;
}

void TestReportRecords::replacingManyRecords()
{
    QFETCH(int, others);
    const QUuid id = storedReport(false).id();
    const QUuid otherId = QUuid::createUuid();
    QList<Db::MappingEntityPtr> otherRecords;
    for (int i = 0; i < others; ++i)
        otherRecords.append(mappingOf(otherId));
    // These records are only cached and never saved, so the row counts below stay at 40 and 61
    // whatever the number of others. Saving one report must not write another's records.
    QVERIFY(overview()->setMappingEntities(otherId, otherRecords));
    QList<Db::MappingEntityPtr> old;
    for (int i = 0; i < 40; ++i)
        old.append(mappingOf(id));
    QVERIFY(overview()->setMappingEntities(id, old));
    QVERIFY(overview()->saveReportData(id));
    QCOMPARE(m_database->count(QStringLiteral("mapping_events")), 40);
    const QList<Db::MappingEntityPtr> otherBefore = overview()->mappingEntities(otherId);
    QCOMPARE(otherBefore.size(), others);

    QList<Db::MappingEntityPtr> fresh;
    for (int i = 0; i < 60; ++i)
        fresh.append(mappingOf(id));
    // A second wrapper around the record of fresh.at(7), so both have the same id. Appended last,
    // it is the one that must win.
    const auto twin = Db::MappingEntityPtr::create(fresh.at(7)->record());
    QList<Db::MappingEntityPtr> listed = fresh;
    listed.insert(30, old.at(12));
    // Inserted before position 30, so the old record moves to 31 and valid entries follow the null
    // one. The list now has 60 + 1 + 1 + 1 = 63 entries.
    listed.insert(20, Db::MappingEntityPtr());
    listed.append(twin);
    // The false result reports the null entry but does not mean that nothing happened: the
    // remaining entries are in effect, so a caller must not take it as a rollback.
    QVERIFY(!overview()->setMappingEntities(id, listed));

    // Of the 63 entries, the null one and the duplicate drop out, which leaves 61 ids. The twin
    // needs no entry of its own because its id is already among the fresh ones.
    QList<QUuid> expected = idsOf(fresh) << old.at(12)->id();
    std::sort(expected.begin(), expected.end());
    const QList<Db::MappingEntityPtr> current = overview()->mappingEntities(id);
    QCOMPARE(idsOf(current), expected);
    // Shared pointers compare by the object they point to, so this tells the two wrappers apart
    // although their ids are equal.
    QVERIFY(current.contains(twin));
    QVERIFY(!current.contains(fresh.at(7)));
    QVERIFY(current.contains(old.at(12)));
    QCOMPARE(overview()->mappingEntities(otherId), otherBefore);

    QVERIFY(overview()->saveReportData(id));
    // 39 of the 40 old rows are deleted, one stays because it was listed again, and 60 are
    // inserted: 40 - 39 + 60 = 61.
    QCOMPARE(m_database->count(QStringLiteral("mapping_events")), 61);
    QVERIFY(overview()->load());
    QList<QUuid> stored = idsOf(overview()->mappingEntities(id));
    QCOMPARE(stored, expected);
}

void TestReportRecords::overviewNeedsTheReportRepositoryFirst()
{
    Db::DatabaseManager fresh(false, QString());
    Db::OverviewRepository repository;
    LogCapture log;
    // The manager lives on the stack, so the shared pointer gets a deleter that does nothing. With
    // the default one it would be destroyed twice.
    QVERIFY(!repository.init(std::shared_ptr<Db::DatabaseManager>(&fresh, [](auto*) {})));
    QVERIFY(log.contains(QStringLiteral(
        "The repository that OverviewRepository depends on must be initialized first!")));
}

void TestReportRecords::filesOfALargeDatabaseAreReadWhenUsed()
{
    // The shape of a field installation's database, at a scale a test can afford.
    LargeDatabase::Sizes sizes;
    sizes.cables = 4;
    sizes.stations = 3;
    sizes.tasks = 12;
    sizes.ratings = 16;
    sizes.reports = 24;
    sizes.fileBytesMin = 50 * 1024;
    sizes.fileBytesMax = 60 * 1024;
    LargeDatabase::Contents contents;
    // Filled through the record store, so the running repositories know nothing of these rows
    // until the start below reads them.
    QVERIFY(LargeDatabase::fill(m_database->manager().repositoryManager(), sizes, &contents));

    LogCapture log;
    QVERIFY(m_database->start());
    // No line that mentions a report may be logged: every generated report must load without a
    // complaint.
    QVERIFY2(log.lines().filter(QStringLiteral("Report")).isEmpty(),
             qPrintable(log.lines().join('\n')));
    const auto cached = reports()->reports();
    QCOMPARE(cached.size(), sizes.reports);
    qint64 listed = 0;
    for (const Db::ReportEntity* report : cached) {
        QCOMPARE(report->files().size(), 1);
        const Db::ReportFileEntity& file = report->files().first();
        // Name and size are known from the start; the bytes stay in the database.
        QVERIFY(file.fileName().startsWith(QStringLiteral("Report_")));
        QVERIFY(file.size() >= sizes.fileBytesMin && file.size() <= sizes.fileBytesMax);
        // The bytes are absent although size() is right, so the size cannot come from the length
        // of the loaded data.
        QVERIFY(file.fileRecord()->Data().isEmpty());
        listed += file.size();
    }
    QCOMPARE(listed, contents.fileBytes);

    // The first and the last report, indexes 0 and 23, stand for the rest when the bytes are read
    // on demand.
    for (const int index : {0, sizes.reports - 1}) {
        const QUuid id = contents.reportIds.at(std::size_t(index));
        const Db::ReportEntity* report = reports()->reports({id}).first();
        QString error;
        const QByteArray bytes = reports()->reportFileData(*report, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(qint64(bytes.size()), report->files().first().size());
        QVERIFY(bytes.startsWith("%PDF-1.4"));
        // Checking the end as well as the start and the length catches data that was cut off or
        // mixed up on the way.
        QVERIFY(bytes.endsWith("%%EOF\n"));
        QCOMPARE(report->files().first().fileName(), contents.fileNames.at(std::size_t(index)));
        // Released after use: the cache still holds no bytes.
        QVERIFY(report->files().first().fileRecord()->Data().isEmpty());
    }
}

void TestReportRecords::fileRemovedAfterStartIsNamedWhenUsed()
{
    const Db::ReportEntity stored = storedReport(true);
    {
        // This capture has its own scope, so it ends before the next one begins and messages of
        // the start do not mix with those of the later read.
        LogCapture log;
        QVERIFY(m_database->start());
        QVERIFY(log.lines().isEmpty() || !log.contains(QStringLiteral("Report.pdf")));
    }
    const Db::ReportEntity* report = reports()->reports({stored.id()}).first();
    // Deleted behind the repository's back: the cached report still lists the file, which is how
    // the error can name it although the row is gone.
    QVERIFY(m_database->execute({QStringLiteral("DELETE FROM report_files")}));

    LogCapture log;
    QString error;
    QVERIFY(reports()->reportFileData(*report, &error).isEmpty());
    QVERIFY2(error.contains(QStringLiteral("\"Report.pdf\"")), qPrintable(error));
    QVERIFY(log.contains(error));

    // A report whose file row was gone before the start lists no file, and says so when used.
    QVERIFY(m_database->start());
    // Fetched again because the start has reloaded the reports. This time no file name is known,
    // so the error can only name the report's id.
    report = reports()->reports({stored.id()}).first();
    QVERIFY(report->files().isEmpty());
    QVERIFY(reports()->reportFileData(*report, &error).isEmpty());
    QVERIFY2(error.contains(stored.id().toString()), qPrintable(error));
}

void TestReportRecords::fileRecordReadWithoutBytesKeepsThemOnUpdate()
{
    const Db::ReportEntity stored = storedReport(true);
    QVERIFY(m_database->start());
    const Db::ReportEntity* report = reports()->reports({stored.id()}).first();
    const auto file = report->files().first().fileRecord();
    QVERIFY(!file->IsDataLoaded());
    file->SetFileName(QStringLiteral("Renamed.pdf"));
    // The record goes to the update with no bytes in memory. The update has to leave the stored
    // bytes alone, because writing the record's empty data would wipe the PDF.
    QVERIFY(pd()->Files()->Update({file}));
    QVERIFY(file->EntityState() == Ferra::Entities::Enumerations::EntityState::Unchanged);

    // Starting again makes the name come from the database instead of the record changed above,
    // and the bytes are then read from the same row.
    QVERIFY(m_database->start());
    report = reports()->reports({stored.id()}).first();
    QCOMPARE(report->files().first().fileName(), QStringLiteral("Renamed.pdf"));
    QString error;
    QCOMPARE(reports()->reportFileData(*report, &error), QByteArray("%PDF-1.4"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

CORVANE_DATABASE_TEST_MAIN(QCoreApplication, TestReportRecords)
#include "tst_reportrecords.moc"

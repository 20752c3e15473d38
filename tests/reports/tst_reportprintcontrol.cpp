// The print and share control of the report manager: one print at a time, one job per report,
// shares of several reports, progress, every end of a job reported, and the CSV and
// cable-database outputs, which neither save nor remove the report.

#include "fixtures/printfixture.h"

#include "db/databasemanager.h"
#include "db/overviewentities.h"
#include "db/overviewrepository.h"
#include "reports/reportjobs.h"
#include "reports/reportprintdata.h"
#include "reports/reporttemplate.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

using PrintFixture::Watch;
using ReportFixture::LogCapture;

namespace {

ReportManager* manager()
{
    return PrintFixture::manager();
}

QThread* workerThread()
{
    return ReportFixture::core()->backgroundWorker()->workerThread();
}

// Counts every listed job whose name holds "ReportPrint", in whatever state it is. Print jobs from
// before may still be listed, so the result means something only as a difference from a count
// taken earlier in the same test.
int printJobs()
{
    int count = 0;
    for (const BackgroundWorker::JobInfo& job :
         ReportFixture::core()->backgroundWorker()->jobStates())
        count += job.name.contains(QStringLiteral("ReportPrint")) ? 1 : 0;
    return count;
}

// Takes ownership of the template: it is deleted on return, also when the report refuses it, so
// the caller must not use the pointer afterwards. The wait for the worker runs only after
// setTemplate() has succeeded, and keeps work the change may have queued from mixing with the
// print that follows.
bool useTemplate(Report* report, ReportTemplate* reportTemplate)
{
    QScopedPointer<ReportTemplate> owned(reportTemplate);
    return report->setTemplate(*owned) && ReportFixture::waitForWorker();
}

Db::OverviewRepository* overview()
{
    return ReportFixture::core()->databaseManager()->overviewRepository();
}

// Stores an IEC and a mapping record of phase 7 for the report, as an earlier print left them.
bool storeEarlierRecords(const QUuid& reportId)
{
    QSharedPointer<Db::IecEntity> iec(new Db::IecEntity());
    iec->setReportId(reportId);
    // A print of the scene leaves phases 0, 1 and 2. A 7 found in the database later therefore
    // comes from here, and its absence shows that the rows were replaced.
    iec->setPhaseIndex(7);
    QSharedPointer<Db::MappingEntity> mapping(new Db::MappingEntity());
    mapping->setReportId(reportId);
    mapping->setPhaseIndex(7);
    // Both kinds of record are set before the save writes them. The chain stops at the first
    // failure, so the save is not reached with only one of them set.
    return overview()->setIecEntities(reportId, {iec}) &&
           overview()->setMappingEntities(reportId, {mapping}) &&
           overview()->saveReportData(reportId);
}

} // namespace

// Qt Test runs the slots in the order they are declared, and all of them share one core, one
// report manager and one fake engine. A new test has to stand before the last one, which leaves
// the worker stopped.
class TestReportPrintControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void onePrintAtATimeAndOneJobPerReport();
    void sharesOfTwoReports();
    void progressOnlyOnChange();
    void everyEndReports_data();
    void everyEndReports();
    void unknownReportGivesOneResult();
    void csvReplacesTheTarget();
    void csvTargetThatIsAFolder();
    void outputsKeepStoredRecords_data();
    void outputsKeepStoredRecords();
    // Stops the worker: runs last.
    void nothingStartsWithoutTheWorker();
};

// A script stands in for the engine, so these tests are about how prints start and end, not about
// what the PDF shows. If this function fails, Qt Test runs none of the tests.
void TestReportPrintControl::initTestCase()
{
    QVERIFY(ReportFixture::startCore());
    PrintFixture::placeFakeEngine(QStringLiteral("pdf.sh"));
}

// Runs after each test, also after one that failed halfway, so that a job it left queued does not
// run into the next test. The wait is left out once the worker has been stopped, as the last test
// does.
void TestReportPrintControl::cleanup()
{
    if (!ReportFixture::core()->backgroundWorker()->isStopped())
        QVERIFY(ReportFixture::waitForWorker());
    qunsetenv("TMPDIR");
}

// The checks up to the first waitForPrintEnd() need the first print to be still pending. A wait
// put between them would let the print finish, and the refusals they look for would not occur.
void TestReportPrintControl::onePrintAtATimeAndOneJobPerReport()
{
    const ReportFixture::Scene first = ReportFixture::makeScene();
    const ReportFixture::Scene second = ReportFixture::makeScene();
    QVERIFY(first.report && second.report);
    const QUuid id = first.report->entityId();
    Watch watch;
    LogCapture log;
    const int jobsBefore = printJobs();

    manager()->printReport(id);
    // The report went to the worker before the job was queued, and is held by it.
    QCOMPARE(first.report->thread(), workerThread());
    QVERIFY(manager()->isReportBusy(id));
    QCOMPARE(printJobs(), jobsBefore + 1);

    // Another report is refused as well: the limit is one print for the whole manager, not one for
    // each report. The refused call adds no job and does not mark its report busy, so nothing has
    // to be undone for it.
    manager()->printReport(second.report->entityId());
    QCOMPARE(log.count({QStringLiteral("[ReportManager]:"), QStringLiteral("Already printing!")}),
             1);
    QCOMPARE(printJobs(), jobsBefore + 1);
    QVERIFY(!manager()->isReportBusy(second.report->entityId()));

    // Neither a share nor a removal may touch the report the print holds.
    manager()->shareReport(id);
    QVERIFY(!manager()->removeReport(id));
    // One line comes from the share and one from the removal; both are refused with the same text
    // and id.
    QCOMPARE(log.count({QStringLiteral("[ReportManager]:"), QStringLiteral("Report"), id.toString(),
                        QStringLiteral("is busy!")}),
             2);
    QCOMPARE(watch.sharing.count(), 0);
    // A reload forgets every other report but keeps the one the print holds.
    manager()->reload();
    QCOMPARE(manager()->report(id), first.report);
    for (const QList<QVariant>& removed : qAsConst(watch.removing))
        QVERIFY(removed.first().toUuid() != id);
    // Without this check the loop above would also pass on an empty list, that is, if the reload
    // had removed nothing at all.
    QVERIFY(watch.removing.count() > 0);

    QVERIFY(watch.waitForPrintEnd());
    QCOMPARE(watch.texts(), QStringList{PrintFixture::info(QStringLiteral("Report generated"))});
    QCOMPARE(watch.flags(watch.printing), (QList<bool>{true, false}));
    QCOMPARE(watch.printed.count(), 1);
    // The report is a QObject used from the main thread, so the end of the print has to bring it
    // back from the worker's thread.
    QCOMPARE(first.report->thread(), QCoreApplication::instance()->thread());
    // Exactly one change to busy and one back. The refused share, the refused removal and the
    // refused second print have added no signal of their own.
    QCOMPARE(watch.busy.count(), 2);
    QCOMPARE(watch.busy.at(0), (QList<QVariant>{id, true}));
    QCOMPARE(watch.busy.at(1), (QList<QVariant>{id, false}));
    QVERIFY(manager()->report(id));

    // Once the print has ended the report is free again.
    manager()->printReport(id);
    QVERIFY(watch.waitForPrintEnd());
    // The spies go on counting over both prints, so 2 means one more since the check above.
    QCOMPARE(watch.printed.count(), 2);
}

// Unlike prints, shares of different reports may be pending together. The sharing flag then covers
// the whole group: it rises with the first share and falls with the last, while each share
// announces its own end.
void TestReportPrintControl::sharesOfTwoReports()
{
    const ReportFixture::Scene first = ReportFixture::makeScene();
    const ReportFixture::Scene second = ReportFixture::makeScene();
    QVERIFY(first.report && second.report);
    Watch watch;
    LogCapture log;
    RecordingEngine* recorder = installRecordingEngine();
    // What the flag said when each share was announced.
    QList<bool> sharingAtAnnouncement;
    // The lambda writes to a list that lives only in this function, while its context object lives
    // on through the later tests. The connection therefore has to be cut before the function
    // returns.
    QMetaObject::Connection connection =
        connect(manager(), &ReportManager::reportShared, this,
                [&] { sharingAtAnnouncement << manager()->isSharing(); });

    manager()->shareReport(first.report->entityId());
    manager()->shareReport(second.report->entityId());
    // The same report twice is refused while its share is pending.
    manager()->shareReport(first.report->entityId());
    QCOMPARE(log.count({QStringLiteral("Report"), first.report->entityId().toString(),
                        QStringLiteral("is busy!")}),
             1);
    QVERIFY(watch.waitForShareEnd());
    disconnect(connection);

    QCOMPARE(watch.flags(watch.sharing), (QList<bool>{true, false}));
    // The first announcement comes while the second share is pending, so the flag is still true.
    // At the second nothing is left, and the flag has to be cleared before the signal goes out, or
    // a receiver asking isSharing() would be told true.
    QCOMPARE(sharingAtAnnouncement, (QList<bool>{true, false}));
    QCOMPARE(watch.shared.count(), 2);
    QCOMPARE(watch.texts(), (QStringList{PrintFixture::info(QStringLiteral("Report shared")),
                                         PrintFixture::info(QStringLiteral("Report shared"))}));
    // Two generators: half, then all, for each share.
    QCOMPARE(watch.values(watch.shareProgress), (QList<int>{50, 100, 50, 100}));
    const QStringList ran = recorder->texts(QxtLogger::InfoLevel)
                                .filter(QRegularExpression(QStringLiteral(
                                    "^\\[ReportShare\\]: Generator (IecTable|Mapping) was "
                                    "running \\d+ ms$")));
    // Two generators for each of two shares. The share refused as busy ran none, otherwise there
    // would be 6 lines.
    QCOMPARE(ran.size(), 4);
    // The recorder would otherwise go on collecting the lines of the tests that follow.
    qxtLog->removeLoggerEngine(QStringLiteral("TestRecorder"));
    QCOMPARE(first.report->thread(), QCoreApplication::instance()->thread());
    QCOMPARE(second.report->thread(), QCoreApplication::instance()->thread());
    QVERIFY(!manager()->isReportBusy(first.report->entityId()));
    QVERIFY(!manager()->isReportBusy(second.report->entityId()));
}

void TestReportPrintControl::progressOnlyOnChange()
{
    Watch watch;
    // Only the first call of a pair may send a signal. The values differ from the 100 at which the
    // earlier tests' prints and shares end, so that this first call is a change.
    manager()->setPrintProgess(37);
    manager()->setPrintProgess(37);
    manager()->setShareProgess(12);
    manager()->setShareProgess(12);
    QCOMPARE(watch.values(watch.printProgress), QList<int>{37});
    QCOMPARE(watch.values(watch.shareProgress), QList<int>{12});

    // A print starts again from 0 and rises to 100.
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    manager()->printReport(scene.report->entityId());
    QVERIFY(watch.waitForPrintEnd());
    const QList<int> progress = watch.values(watch.printProgress);
    // The list starts with the 37 set above, followed by the 0 of the new print. With the closing
    // 100 that makes 3, so more than 3 means at least one step in between was reported.
    QVERIFY(progress.size() > 3);
    QCOMPARE(progress.at(1), 0);
    QCOMPARE(progress.last(), 100);
    // Starts at 2 to compare the first step with the 0 at index 1. The fall from 37 to 0 before it
    // is the one allowed.
    for (int i = 2; i < progress.size(); ++i)
        QVERIFY(progress.at(i) > progress.at(i - 1));
}

void TestReportPrintControl::everyEndReports_data()
{
    QTest::addColumn<int>("templateType");
    QTest::addColumn<bool>("withoutTemporaryFolder");
    QTest::addColumn<QString>("text");
    // A type that matches none of the outputs has no text of its own and ends with the one of a
    // failed PDF.
    QTest::newRow("unknown template type")
        << 7 << false << QStringLiteral("Report generation failed!");
    QTest::newRow("no temporary folder, PDF")
        << 0 << true << QStringLiteral("Report generation failed!");
    QTest::newRow("no temporary folder, CSV")
        << 1 << true << QStringLiteral("CSV generation failed!");
    QTest::newRow("no temporary folder, cable database")
        << 2 << true << QStringLiteral("Export into VRB failed!");
}

void TestReportPrintControl::everyEndReports()
{
    QFETCH(int, templateType);
    QFETCH(bool, withoutTemporaryFolder);
    QFETCH(QString, text);
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    // Built from JSON so that the type can be any number, also one for which there is no output.
    QJsonObject object{{QStringLiteral("TemplateVersion"), QStringLiteral("1.0")},
                       {QStringLiteral("TemplateType"), templateType}};
    QVERIFY(useTemplate(scene.report, new ReportTemplate(object)));
    const QUuid id = scene.report->entityId();
    Watch watch;
    LogCapture log;
    // A file where the cache folder, which holds the print's working folder, should go: no
    // folder can be made in it.
    const QString notAFolder = QDir::current().absoluteFilePath(QStringLiteral("not-a-folder"));
    const QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
    if (withoutTemporaryFolder) {
        // A folder cannot be made below a plain file by any user, while missing write permission
        // would not stop a test run as root.
        QVERIFY(ReportFixture::writeFile(notAFolder, "x"));
        qputenv("XDG_CACHE_HOME", notAFolder.toLocal8Bit());
        // Makes sure that Qt has taken up the changed variable. Otherwise the print would find its
        // usual folder and the row would test nothing.
        QVERIFY(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                    .startsWith(notAFolder));
    }
    manager()->printReport(id);
    QVERIFY(watch.waitForPrintEnd(60000));
    // Put back only when the failing print has ended, but before the second print below, which
    // needs a working folder to succeed.
    qputenv("XDG_CACHE_HOME", cacheHome);

    QCOMPARE(watch.texts(), QStringList{PrintFixture::error(text)});
    QCOMPARE(watch.flags(watch.printing), (QList<bool>{true, false}));
    QCOMPARE(scene.report->thread(), QCoreApplication::instance()->thread());
    QVERIFY(!manager()->isReportBusy(id));
    QCOMPARE(watch.removing.count(), 0);
    QVERIFY(manager()->report(id));
    if (withoutTemporaryFolder)
        QVERIFY(!log.contains(QStringLiteral("Report files will be generated in")));

    // The manager takes the next print.
    QVERIFY(useTemplate(scene.report, ReportTemplate::createDefaultTemplate()));
    manager()->printReport(id);
    QVERIFY(watch.waitForPrintEnd());
    // The watch covers both prints, so a count of 1 also shows that the failed one was not
    // announced as printed.
    QCOMPARE(watch.printed.count(), 1);
}

// Runs the jobs directly, past the manager's own checks, with a report whose id the manager cannot
// find. Each job still has to give a result, since whoever waits for it would otherwise wait
// forever.
void TestReportPrintControl::unknownReportGivesOneResult()
{
    // A report the manager never registered.
    QScopedPointer<Report> stranger(new Report(QUuid::createUuid(), manager()));
    const ReportPrintData data(*stranger);
    auto* job = new Jobs::ReportPrint(GlobalConfiguration::instance()->reportTemplateFile(),
                                      QString(), data);
    // The spies are attached before the job is handed to the worker, which could otherwise send
    // the result before anyone listens.
    QSignalSpy pdf(job, &Jobs::ReportPrint::finishedPdf);
    QSignalSpy csv(job, &Jobs::ReportPrint::finishedCsv);
    QSignalSpy vrb(job, &Jobs::ReportPrint::finishedVrb);
    LogCapture log;
    ReportFixture::core()->addJob(job);
    QTRY_VERIFY_WITH_TIMEOUT(pdf.count() > 0, 30000);
    // The wait above ends at the first result. Letting the worker finish gives a wrong second one
    // time to arrive before the counts are compared.
    QVERIFY(ReportFixture::waitForWorker());
    QCOMPARE(pdf.count(), 1);
    QCOMPARE(pdf.first().at(0).toBool(), false);
    QCOMPARE(pdf.first().at(1).toUuid(), stranger->entityId());
    QVERIFY(pdf.first().at(2).toByteArray().isEmpty());
    QCOMPARE(csv.count() + vrb.count(), 0);
    QVERIFY(log.contains(QStringLiteral("No report object could be found!")));
    QVERIFY(log.contains(QStringLiteral("report is 0!")));
    QCOMPARE(stranger->thread(), QCoreApplication::instance()->thread());

    auto* share = new Jobs::ReportShare(stranger->entityId());
    QSignalSpy shared(share, &Jobs::ReportShare::finished);
    ReportFixture::core()->addJob(share);
    QTRY_VERIFY_WITH_TIMEOUT(shared.count() > 0, 30000);
    QVERIFY(ReportFixture::waitForWorker());
    QCOMPARE(shared.count(), 1);
    QCOMPARE(shared.first().at(0).toBool(), false);
}

void TestReportPrintControl::csvReplacesTheTarget()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QVERIFY(useTemplate(scene.report, ReportTemplate::createCsvTemplate()));
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("export.csv"));
    // The target exists beforehand, so the test can tell replacing from appending: none of the old
    // line may be left.
    QVERIFY(ReportFixture::writeFile(target, "old;content\n"));
    QVERIFY(scene.report->setOutputPath(target));
    Watch watch;
    LogCapture log;
    manager()->printReport(scene.report->entityId());
    QVERIFY(watch.waitForPrintEnd());
    QCOMPARE(watch.texts(), QStringList{PrintFixture::info(QStringLiteral("CVS generated"))});
    const QByteArray written = ReportFixture::readFile(target);
    QVERIFY(!written.isEmpty());
    QVERIFY(!written.contains("old;content"));
    // The cable's head lines of "output.csv".
    QVERIFY(written.contains(scene.cable->id().toString(QUuid::WithoutBraces).toUtf8()) ||
            written.contains(";"));
    // No temporary file is left beside the target.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("export.csv")});
    // A finished CSV output is told by its message alone; the signal for a printed report stays
    // silent.
    QCOMPARE(watch.printed.count(), 0);
    QCOMPARE(watch.values(watch.printProgress).last(), 100);
    QVERIFY(!manager()->isReportBusy(scene.report->entityId()));
}

void TestReportPrintControl::csvTargetThatIsAFolder()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QVERIFY(useTemplate(scene.report, ReportTemplate::createCsvTemplate()));
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("export.csv"));
    // The folder is given content so that it cannot simply be removed or replaced like an empty
    // one. The content has to survive the failed export.
    QVERIFY(QDir().mkpath(target + QStringLiteral("/inside")));
    QVERIFY(scene.report->setOutputPath(target));
    Watch watch;
    LogCapture log;
    manager()->printReport(scene.report->entityId());
    QVERIFY(watch.waitForPrintEnd());
    QCOMPARE(watch.texts(),
             QStringList{PrintFixture::error(QStringLiteral("CSV generation failed!"))});
    QCOMPARE(log.count({QStringLiteral("[ReportPrint]:"),
                        QStringLiteral("Can't overwrite CVS file "), target}),
             1);
    QVERIFY(QFileInfo(target + QStringLiteral("/inside")).isDir());
    QCOMPARE(watch.removing.count(), 0);
    QVERIFY(manager()->report(scene.report->entityId()));
}

void TestReportPrintControl::outputsKeepStoredRecords_data()
{
    QTest::addColumn<int>("templateType");
    QTest::addColumn<QString>("text");
    QTest::newRow("CSV") << 1 << QStringLiteral("CVS generated");
    QTest::newRow("cable database") << 2 << QStringLiteral("Exported into VRB");
}

void TestReportPrintControl::outputsKeepStoredRecords()
{
    QFETCH(int, templateType);
    QFETCH(QString, text);
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    const QUuid id = scene.report->entityId();
    // Both with the IEC summary on, whose records the print stages for the report.
    ReportTemplate* reportTemplate = ReportTemplate::createCsvTemplate();
    // There is no ready-made template for this output here, so the default one is switched to type
    // 2. The CSV template is deleted first because only the final pointer is handed to
    // useTemplate(), which frees it.
    if (templateType == 2) {
        delete reportTemplate;
        reportTemplate = ReportTemplate::createDefaultTemplate();
        reportTemplate->setValue(ReportTemplate::KeyTemplateType, 2);
    }
    // A precondition of the last check: without the IEC tables the print would stage no records,
    // and the final save would have no phases 0, 1 and 2 to write.
    QVERIFY(reportTemplate->iecTables());
    QVERIFY(useTemplate(scene.report, reportTemplate));
    QTemporaryDir folder;
    QVERIFY(scene.report->setOutputPath(folder.filePath(QStringLiteral("export.csv"))));
    QVERIFY(storeEarlierRecords(id));
    QCOMPARE(PrintFixture::storedPhases(QStringLiteral("iec_overviews"), id), QList<int>{7});
    const QDateTime date = scene.report->date();

    Watch watch;
    manager()->printReport(id);
    QVERIFY(watch.waitForPrintEnd());
    QCOMPARE(watch.texts(), QStringList{PrintFixture::info(text)});
    QCOMPARE(watch.values(watch.printProgress).last(), 100);
    // Neither saved nor removed: the earlier records are still stored, the date unchanged.
    QCOMPARE(PrintFixture::storedPhases(QStringLiteral("iec_overviews"), id), QList<int>{7});
    QCOMPARE(PrintFixture::storedPhases(QStringLiteral("mapping_events"), id), QList<int>{7});
    QCOMPARE(scene.report->date(), date);
    QCOMPARE(watch.removing.count(), 0);
    QCOMPARE(watch.printed.count(), 0);

    // The records the print staged reach the database with the report's next save.
    QVERIFY(manager()->saveReport(scene.report));
    // The list holds no 7 any more: saving replaces the report's stored rows with the staged ones
    // and does not add to them.
    QCOMPARE(PrintFixture::storedPhases(QStringLiteral("iec_overviews"), id),
             (QList<int>{0, 1, 2}));
}

// Nothing may change before the manager has found the worker stopped. A report marked busy or
// moved to the worker's thread at this point would stay so, as no job would ever end and release
// it.
void TestReportPrintControl::nothingStartsWithoutTheWorker()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    const QUuid id = scene.report->entityId();
    ReportFixture::core()->backgroundWorker()->stop();
    QVERIFY(ReportFixture::core()->backgroundWorker()->isStopped());
    Watch watch;
    LogCapture log;
    manager()->printReport(id);
    manager()->shareReport(id);
    // One line from the print and one from the share.
    QCOMPARE(log.count({QStringLiteral("[ReportManager]:"), QStringLiteral("without the background "
                                                                           "worker")}),
             2);
    // Counts cannot be negative, so a sum of 0 means that none of the three signals was sent.
    QCOMPARE(watch.printing.count() + watch.sharing.count() + watch.busy.count(), 0);
    QVERIFY(!manager()->isPrinting() && !manager()->isSharing());
    QCOMPARE(scene.report->thread(), QCoreApplication::instance()->thread());
}

REPORT_TEST_MAIN(TestReportPrintControl)
#include "tst_reportprintcontrol.moc"

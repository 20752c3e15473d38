// Prints that fail, one case per cause: the engine program missing, exiting without a PDF,
// complaining, hanging or writing an empty or unreadable PDF, a failing section, a missing
// layout and a PDF that cannot be stored. Each reports one failure and loses nothing stored.

#include "fixtures/printfixture.h"

#include "db/reportrepository.h"
#include "reports/reportjobs.h"
#include "reports/reporttemplate.h"

#include <QThread>

using PrintFixture::Watch;
using ReportFixture::LogCapture;

namespace {

// Runs a print through the report manager once per cause and checks that each failure ends the
// same way. A data row gives the cause, the engine script and the log fragments to expect; the
// test body adds what a script cannot bring about, such as a missing layout, a report without its
// cable or a folder in the PDF's place. Watch and the log capture start before the print, which
// goes on after printReport returns. Afterwards the manager must be idle, and the report and the
// earlier PDF unchanged.
enum class Cause
{
    MissingEngine,
    NoPdf,
    Complaint,
    Hang,
    EmptyPdf,
    UnreadablePdf,
    FailingSection,
    MissingLayout,
    UnstoredPdf,
};

const QByteArray OldPdf("%PDF-1.4\n% the report printed before\n%%EOF\n");

// A stored report of a task whose cable the report does not hold: sections that need the cable
// fail.
Report* reportWithoutCable(Task** task)
{
    const QUuid stationA = ReportFixture::storeStation(QStringLiteral("East"), Qt::green);
    Cable* cable = ReportFixture::storeCable(stationA, QUuid());
    *task = cable ? ReportFixture::storeTask(cable->id()) : nullptr;
    ReportManager* reports = PrintFixture::manager();
    Report* report = *task ? reports->createReport(QUuid()) : nullptr;
    if (!report || !report->addTask(*task) || !reports->saveReport(report))
        return nullptr;
    return report;
}

} // namespace

// Lets Qt Test carry a Cause in a data column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Cause)

class TestReportPrintFailures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void failedPrintLosesNothing_data();
    void failedPrintLosesNothing();
};

void TestReportPrintFailures::initTestCase()
{
    // Qt Test calls cleanup after a row, not before the first one, so the first row gets its
    // defaults here.
    cleanup();
    QVERIFY(ReportFixture::startCore());
}

void TestReportPrintFailures::cleanup()
{
    GlobalConfiguration::instance()->setValue(QStringLiteral("ReportTemplateFile"),
                                              QStringLiteral("://reports/report.xml"));
    // The folder it names is a temporary one that is deleted when the row ends.
    qunsetenv("FAKE_ENGINE_RECORD");
}

void TestReportPrintFailures::failedPrintLosesNothing_data()
{
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("logged");
    QTest::newRow("missing engine")
        << Cause::MissingEngine << QString()
        << QStringList{QStringLiteral("NCReport filepath"), QStringLiteral("does not exist!")};
    QTest::newRow("exits without PDF") << Cause::NoPdf << QStringLiteral("nopdf.sh")
                                       << QStringList{QStringLiteral("NCReport made no PDF file")};
    QTest::newRow("complains and exits 3")
        << Cause::Complaint << QStringLiteral("stderr.sh")
        << QStringList{QStringLiteral("NCReport error:"), QStringLiteral("layout is broken"),
                       QStringLiteral(", ErrorCode 3")};
    // The 30000 is written out here, while the time check at the end uses EngineTimeoutMs; a
    // changed limit has to be changed in this text too.
    QTest::newRow("hangs") << Cause::Hang << QStringLiteral("hang.sh")
                           << QStringList{
                                  QStringLiteral("NCReport did not finish within 30000 ms")};
    QTest::newRow("empty PDF") << Cause::EmptyPdf << QStringLiteral("emptypdf.sh")
                               << QStringList{QStringLiteral("NCReport made an empty PDF file")};
    QTest::newRow("unreadable PDF")
        << Cause::UnreadablePdf << QStringLiteral("pdffolder.sh")
        << QStringList{QStringLiteral("Can't open PDF file"), QStringLiteral("for reading!")};
    QTest::newRow("failing section") << Cause::FailingSection << QStringLiteral("pdf.sh")
                                     << QStringList{QStringLiteral("[ChargeVoltageGenerator]:"),
                                                    QStringLiteral("Cable not found in report")};
    QTest::newRow("missing layout")
        << Cause::MissingLayout << QStringLiteral("pdf.sh")
        << QStringList{QStringLiteral("Report template file"), QStringLiteral("does not exist!")};
    QTest::newRow("PDF cannot be stored")
        << Cause::UnstoredPdf << QStringLiteral("pdf.sh")
        << QStringList{QStringLiteral("could not create report file"),
                       QStringLiteral("Report.pdf")};
}

void TestReportPrintFailures::failedPrintLosesNothing()
{
    QFETCH(Cause, cause);
    QFETCH(QString, engine);
    QFETCH(QStringList, logged);

    Report* report = nullptr;
    Task* task = nullptr;
    if (cause == Cause::FailingSection) {
        report = reportWithoutCable(&task);
    } else {
        // The scene ends with this block while report and task are used until the end of the test,
        // so it must not own them.
        const ReportFixture::Scene scene = ReportFixture::makeScene();
        report = scene.report;
        task = scene.task;
    }
    QVERIFY(report && task);
    const QUuid id = report->entityId();
    QScopedPointer<ReportTemplate> layoutTemplate(ReportTemplate::createDefaultTemplate());
    QVERIFY(report->setTemplate(*layoutTemplate));
    report->setText(QStringLiteral("Keep this recommendation"));
    QVERIFY(report->save());
    // Read after the save, so only a change made by the print can show up in the later comparison.
    const QDateTime date = report->date();

    const QString pdf = QDir(ReportFixture::dataPath() + QLatin1Char('/') + task->taskPath())
                            .filePath(QStringLiteral("Report.pdf"));
    // A folder with a file in it takes the PDF's name, so no file can be created there; the other
    // causes start with an earlier PDF that must survive.
    if (cause == Cause::UnstoredPdf)
        QVERIFY(ReportFixture::writeFile(pdf + QStringLiteral("/kept.txt"), "kept"));
    else
        QVERIFY(ReportFixture::writeFile(pdf, OldPdf));

    if (engine.isEmpty())
        PrintFixture::placeNoEngine();
    else
        PrintFixture::placeFakeEngine(engine);
    QTemporaryDir record;
    // Set in this process for the engine to inherit; the hang case later reads the engine's
    // process id from this folder.
    qputenv("FAKE_ENGINE_RECORD", record.path().toLocal8Bit());
    if (cause == Cause::MissingLayout)
        GlobalConfiguration::instance()->setValue(
            QStringLiteral("ReportTemplateFile"),
            QDir::current().absoluteFilePath(QStringLiteral("no such folder/report.xml")));

    Watch watch;
    LogCapture log;
    QElapsedTimer timer;
    timer.start();
    PrintFixture::manager()->printReport(id);
    QVERIFY(PrintFixture::manager()->isPrinting());
    // The hang case has to sit out the engine's limit first, so it gets a longer wait.
    QVERIFY(watch.waitForPrintEnd(cause == Cause::Hang ? 90000 : 60000));
    const qint64 elapsed = timer.elapsed();

    QVERIFY2(log.count(logged) > 0, qPrintable(logged.join(QLatin1Char(' '))));
    QCOMPARE(log.count({QStringLiteral("Printing of report"), QStringLiteral("failed!")}), 1);
    QCOMPARE(watch.texts(), QStringList{PrintFixture::error(QStringLiteral("Report generation "
                                                                           "failed!"))});
    QCOMPARE(watch.flags(watch.printing), (QList<bool>{true, false}));
    QVERIFY(!PrintFixture::manager()->isPrinting());
    QVERIFY(!PrintFixture::manager()->isReportBusy(id));
    QCOMPARE(watch.printed.count(), 0);
    QCOMPARE(watch.removing.count(), 0);

    // Nothing stored is lost: the report, its text and date, and the earlier PDF.
    QCOMPARE(PrintFixture::manager()->report(id), report);
    // The report must belong to the main thread once the print is over.
    QCOMPARE(report->thread(), QCoreApplication::instance()->thread());
    QCOMPARE(report->text(), QStringLiteral("Keep this recommendation"));
    QCOMPARE(report->date(), date);
    // Loaded anew from the database, as the object in memory could be right while its stored
    // record is not.
    bool found = false;
    const Db::ReportEntity stored =
        ReportFixture::core()->databaseManager()->reportRepository()->loadReport(id, &found);
    QVERIFY(found);
    QCOMPARE(stored.recommendation(), QStringLiteral("Keep this recommendation"));
    if (cause == Cause::UnstoredPdf) {
        QVERIFY(QFileInfo(pdf).isDir());
        QCOMPARE(ReportFixture::readFile(pdf + QStringLiteral("/kept.txt")), QByteArray("kept"));
        // The folder at the PDF's path is no file, so an empty list means that no partly stored
        // PDF was left beside it.
        QCOMPARE(QDir(QFileInfo(pdf).absolutePath()).entryList(QDir::Files), QStringList());
    } else {
        QCOMPARE(ReportFixture::readFile(pdf), OldPdf);
    }

    if (cause == Cause::Hang) {
        // Given up after the engine's limit, and killed: no engine process is left.
        QVERIFY2(elapsed >= Jobs::ReportPrint::EngineTimeoutMs - 1000,
                 qPrintable(QString::number(elapsed)));
        // For a limit of 30000 ms the accepted times run from 29000 to 54999 ms.
        QVERIFY2(elapsed < Jobs::ReportPrint::EngineTimeoutMs + 25000,
                 qPrintable(QString::number(elapsed)));
        const QByteArray pid = ReportFixture::readFile(record.filePath(QStringLiteral("pid")));
        // With an empty id the path below would be /proc/ itself, which exists on Linux, and the
        // check would fail for the wrong reason.
        QVERIFY(!pid.trimmed().isEmpty());
        // An ended process keeps its entry in /proc until its parent has waited for it, so this
        // asks for that as well.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid.trimmed())));
    }
}

// Nothing may still run on the worker when the program object goes.
void TestReportPrintFailures::cleanupTestCase()
{
    QVERIFY(ReportFixture::waitForWorker());
}

REPORT_TEST_MAIN(TestReportPrintFailures)
#include "tst_reportprintfailures.moc"

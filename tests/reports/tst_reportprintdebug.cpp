// With the option "ncreportdebug" the print's output folder stays with everything the engine
// was given and made: the data file, the pictures, the layout copy and the PDF.

#include "fixtures/printfixture.h"

#include "reports/reporttemplate.h"

using PrintFixture::Watch;
using ReportFixture::LogCapture;

class TestReportPrintDebug : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void outputFolderStays();
};

void TestReportPrintDebug::initTestCase()
{
    QVERIFY(ReportFixture::startCore());
    QVERIFY(GlobalConfiguration::instance()->isReportDebugMode());
}

void TestReportPrintDebug::outputFolderStays()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QScopedPointer<ReportTemplate> t(ReportTemplate::createDefaultTemplate());
    QVERIFY(scene.report->setTemplate(*t));
    PrintFixture::placeFakeEngine(QStringLiteral("echoargs.sh"));
    QTemporaryDir record;
    qputenv("FAKE_ENGINE_RECORD", record.path().toLocal8Bit());

    Watch watch;
    LogCapture log;
    PrintFixture::manager()->printReport(scene.report->entityId());
    QVERIFY(watch.waitForPrintEnd());
    QCOMPARE(watch.texts(), QStringList{PrintFixture::info(QStringLiteral("Report generated"))});
    const QString folder =
        QString::fromLocal8Bit(
            ReportFixture::readFile(record.filePath(QStringLiteral("folder.txt"))))
            .trimmed();
    QVERIFY(!folder.isEmpty());
    QCOMPARE(log.count({QStringLiteral("Report files will be generated in"), folder}), 1);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    for (const QString& name : {QStringLiteral("NCReportData.xml"), QStringLiteral("report.xml"),
                                QStringLiteral("Report.pdf")})
        QVERIFY2(files.contains(name), qPrintable(files.join(QLatin1Char(' '))));
    QVERIFY2(
        !QDir(folder)
             .entryList({QStringLiteral("*.png"), QStringLiteral("*.PNG"), QStringLiteral("*.jpg")},
                        QDir::Files)
             .isEmpty(),
        qPrintable(files.join(QLatin1Char(' '))));
    // Only the owner may look into it.
    QCOMPARE(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    QDir(folder).removeRecursively();
}

// Nothing may still run on the worker when the program object goes.
void TestReportPrintDebug::cleanupTestCase()
{
    QVERIFY(ReportFixture::waitForWorker());
}

REPORT_TEST_MAIN(TestReportPrintDebug, QStringLiteral("--ncreportdebug"))
#include "tst_reportprintdebug.moc"

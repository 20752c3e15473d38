// How the print job starts the engine program: its arguments one by one in their order, a layout
// path with blanks and a double quote kept whole, the output folder as working folder, the
// language of the default locale, and the output folder removed after the print.

#include "fixtures/printfixture.h"

#include "reports/reportjobs.h"
#include "reports/reporttemplate.h"

#include <QLocale>

using PrintFixture::Watch;
using ReportFixture::LogCapture;

class TestReportPrintEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void languageCode_data();
    void languageCode();
    void argumentsArriveOneByOne();
};

void TestReportPrintEngine::initTestCase()
{
    cleanup();
    QVERIFY(ReportFixture::startCore());
}

void TestReportPrintEngine::cleanup()
{
    QLocale::setDefault(QLocale::c());
    GlobalConfiguration::instance()->setValue(QStringLiteral("ReportTemplateFile"),
                                              QStringLiteral("://reports/report.xml"));
    qunsetenv("FAKE_ENGINE_RECORD");
}

void TestReportPrintEngine::languageCode_data()
{
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("tail");
    const QStringList none;
    QTest::newRow("de_DE") << QStringLiteral("de_DE") << QStringLiteral("de")
                           << QStringList{QStringLiteral("--language"), QStringLiteral("de")};
    QTest::newRow("C") << QStringLiteral("C") << QStringLiteral("C")
                       << QStringList{QStringLiteral("--language"), QStringLiteral("C")};
    QTest::newRow("leading separator")
        << QStringLiteral("_DE") << QStringLiteral("DE")
        << QStringList{QStringLiteral("--language"), QStringLiteral("DE")};
    QTest::newRow("empty name") << QString() << QString() << none;
    QTest::newRow("separator only") << QStringLiteral("_") << QString() << none;
}

void TestReportPrintEngine::languageCode()
{
    QFETCH(QString, localeName);
    QFETCH(QString, code);
    QFETCH(QStringList, tail);
    QCOMPARE(Jobs::ReportPrint::languageCode(localeName), code);
    const QStringList head{QStringLiteral("--report-file"), QStringLiteral("a b.xml"),
                           QStringLiteral("--output"),      QStringLiteral("pdf"),
                           QStringLiteral("--output-file"), QStringLiteral("/x/Report.pdf")};
    QCOMPARE(Jobs::ReportPrint::engineArguments(QStringLiteral("a b.xml"),
                                                QStringLiteral("/x/Report.pdf"), code),
             head + tail);
}

void TestReportPrintEngine::argumentsArriveOneByOne()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QScopedPointer<ReportTemplate> t(ReportTemplate::createDefaultTemplate());
    QVERIFY(scene.report->setTemplate(*t));
    // A layout in a folder with a blank, named with a double quote and a blank.
    const QString layoutFolder = QDir::current().absoluteFilePath(QStringLiteral("lay outs"));
    QVERIFY(QDir().mkpath(layoutFolder));
    const QString layout = layoutFolder + QStringLiteral("/my \"layout\" --output x.xml");
    QFile::remove(layout);
    QVERIFY(
        QFile::copy(QStringLiteral(CORVANE_SOURCE_DIR "/resources/reports/report.xml"), layout));
    GlobalConfiguration::instance()->setValue(QStringLiteral("ReportTemplateFile"), layout);
    PrintFixture::placeFakeEngine(QStringLiteral("echoargs.sh"));
    QTemporaryDir record;
    qputenv("FAKE_ENGINE_RECORD", record.path().toLocal8Bit());
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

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
    QStringList arguments =
        QString::fromLocal8Bit(
            ReportFixture::readFile(record.filePath(QStringLiteral("arguments.txt"))))
            .split(QLatin1Char('\n'));
    QCOMPARE(arguments.takeLast(), QString());
    const QStringList expected{
        QStringLiteral("--report-file"), folder + QStringLiteral("/my \"layout\" --output x.xml"),
        QStringLiteral("--output"),      QStringLiteral("pdf"),
        QStringLiteral("--output-file"), folder + QStringLiteral("/Report.pdf"),
        QStringLiteral("--language"),    QStringLiteral("de")};
    QCOMPARE(arguments, expected);
    // The line for people names the program and the quoted paths.
    QCOMPARE(log.count({QStringLiteral("[ReportPrint]:"), QStringLiteral("--report-file \""),
                        QStringLiteral("--output pdf"), QStringLiteral("--language de")}),
             1);
    QCOMPARE(log.count({QStringLiteral("Report files will be generated in"), folder}), 1);
    // Without "ncreportdebug" the output folder goes with the print.
    QVERIFY(!QFileInfo::exists(folder));
    // The task folder holds what the engine wrote.
    const QString stored =
        QDir(ReportFixture::dataPath() + QLatin1Char('/') + scene.task->taskPath())
            .filePath(QStringLiteral("Report.pdf"));
    QVERIFY(ReportFixture::readFile(stored).startsWith("%PDF-1.4\n% fake engine"));
}

// Nothing may still run on the worker when the program object goes.
void TestReportPrintEngine::cleanupTestCase()
{
    QVERIFY(ReportFixture::waitForWorker());
}

REPORT_TEST_MAIN(TestReportPrintEngine)
#include "tst_reportprintengine.moc"

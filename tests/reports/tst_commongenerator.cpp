// The shared header data of a report: logo, address, tester, dates, version and the custom text
// blocks, into all three kinds of data source.

#include "fixtures/reportfixture.h"

#include "reports/commongenerator.h"
#include "reports/csvdatasource.h"
#include "reports/reporttemplate.h"
#include "reports/vrbdatasource.h"
#include "reports/xmldatasource.h"

#include <QTemporaryDir>

using ReportFixture::LogCapture;
using ReportFixture::runOnWorker;
using ReportFixture::waitForWorker;

namespace {

// Keys 0, 1 and 2 hold the headline, the body and the print switch. A block written without key 2,
// as the fourth one in the data file test, has no switch at all, which differs from one set to
// false.
ReportTemplate::TextBlock block(const QString& headline, const QString& body, bool print)
{
    return {{0, headline}, {1, body}, {2, print}};
}

bool build(AbstractReportDataSource& source, Report* report)
{
    return ReportFixture::buildOnWorker<CommonGenerator>(source, report);
}

// Copies the source's tables into keep and returns a pointer into that list, or nullptr if no
// table has the id. The caller must therefore keep the list alive and unchanged for as long as it
// uses the pointer.
const ReportDataTable* table(const AbstractReportDataSource& source, const QString& id,
                             QList<ReportDataTable>& keep)
{
    keep = source.tables();
    for (const ReportDataTable& t : keep)
        if (t.id == id)
            return &t;
    return nullptr;
}

} // namespace

class TestCommonGenerator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dataFileHasHeaderDataAndPrintedBlocks();
    void withoutLogoOrBlocksTheFileIsStillNamed();
    void csvAndCableDatabaseOutputs();
    void reportWithoutTask();

private:
    // Replaces the report's template with a default one altered by change. Settings from an
    // earlier test do not carry over, because the start is a fresh default template.
    bool useTemplate(Report* report, const std::function<void(ReportTemplate&)>& change);
    // Built once in initTestCase and shared by the tests. A test that needs other template
    // settings stores its own report for the same task and cable.
    ReportFixture::Scene m_scene;
};

void TestCommonGenerator::initTestCase()
{
    // The core has to run before makeScene, and the tester must be set before the first report is
    // built, since the tests expect that name in the sources.
    QVERIFY(ReportFixture::startCore());
    m_scene = ReportFixture::makeScene();
    QVERIFY(m_scene.report);
    m_scene.task->setTester(QStringLiteral("Ann & Bob"));
    QVERIFY(waitForWorker());
}

bool TestCommonGenerator::useTemplate(Report* report,
                                      const std::function<void(ReportTemplate&)>& change)
{
    QScopedPointer<ReportTemplate> t(ReportTemplate::createDefaultTemplate());
    change(*t);
    // Waits for the worker only if the template was accepted, so true means that both steps
    // succeeded and a build may follow.
    return report->setTemplate(*t) && waitForWorker();
}

void TestCommonGenerator::dataFileHasHeaderDataAndPrintedBlocks()
{
    QVERIFY(useTemplate(m_scene.report, [](ReportTemplate& t) {
        // The logo is 400 by 100 and the written file is expected to be 200 wide. With its
        // proportions kept it is 50 high, so the pixel at (100, 20) lies inside the picture.
        QImage logo(400, 100, QImage::Format_RGB32);
        logo.fill(Qt::darkGreen);
        QVERIFY(t.setLogo(QPixmap::fromImage(logo)));
        QVERIFY(t.setAddress(QStringLiteral("Main Street 1")));
        // Of these four blocks two are expected in the table: the second is switched off, and the
        // fourth has no switch, which counts as not printed.
        t.setCustomTexts({block(QStringLiteral("First"), QStringLiteral("PD < 10 pC\nA & B"), true),
                          block(QStringLiteral("Second"), QStringLiteral("hidden"), false),
                          block(QStringLiteral("Third"), QStringLiteral("last"), true),
                          {{0, QStringLiteral("No switch")}, {1, QStringLiteral("x")}}});
    }));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, m_scene.report));

    const QString logo = dir.filePath(QStringLiteral("NCReportDataReportLogo.PNG"));
    QCOMPARE(source.parameter(QStringLiteral("CommonLogoFile")).toString(), logo);
    const QImage written(logo);
    // An image that cannot be loaded has width 0, so this also fails if the logo file was not
    // written.
    QCOMPARE(written.width(), 200);
    QCOMPARE(written.pixelColor(100, 20), QColor(Qt::darkGreen));
    QCOMPARE(source.parameter(QStringLiteral("CommonStreetAddress")).toString(),
             QStringLiteral("Main Street 1"));
    QCOMPARE(source.parameter(QStringLiteral("CommonTester")).toString(),
             QStringLiteral("Ann & Bob"));
    QCOMPARE(source.parameter(QStringLiteral("SwVersion")).toString(),
             GlobalConfiguration::instance()->version());
    // The expected text uses the default locale just as the generator's result must, so the test
    // does not depend on the machine's date format.
    QCOMPARE(source.parameter(QStringLiteral("MeasurementDate")).toString(),
             QLocale().toString(m_scene.task->entity().createdAt(), QLocale::ShortFormat));
    for (const char* name : {"CurrentDate", "CurrentDateLabel", "SwVersionLabel",
                             "MeasurementsHeader", "MeasurementDateLabel"})
        QVERIFY2(!source.parameter(QLatin1String(name)).toString().isEmpty(), name);
    // The tester's name goes into this source without a label, while the CSV source gets both.
    QVERIFY(!source.hasParameter(QStringLiteral("CommonTesterLabel")));

    QList<ReportDataTable> keep;
    const ReportDataTable* texts = table(source, QStringLiteral("CustomTextDS"), keep);
    // Guards the pointer, which is null if the table is missing, before it is used below.
    QVERIFY(texts);
    QCOMPARE(texts->columns.size(), 2);
    QCOMPARE(texts->columns.at(0).name, QStringLiteral("Headline"));
    QCOMPARE(texts->columns.at(1).name, QStringLiteral("Body"));
    QCOMPARE(texts->columns.at(1).type, 4);
    // Skipped blocks leave no gap: "Third" moves up to row 1, directly after "First".
    QCOMPARE(texts->rows.size(), 2);
    QCOMPARE(texts->rows.at(0).at(0).toString(), QStringLiteral("First"));
    // Printed as rich text: what the operator typed must come out unchanged.
    QCOMPARE(texts->rows.at(0).at(1).toString(), QStringLiteral("PD &lt; 10 pC<br>A &amp; B"));
    QCOMPARE(texts->rows.at(1).at(0).toString(), QStringLiteral("Third"));
}

void TestCommonGenerator::withoutLogoOrBlocksTheFileIsStillNamed()
{
    // A separate report, so the template without logo and address does not replace the one of the
    // shared report.
    Report* report = ReportFixture::storeReport(m_scene.task, m_scene.cable);
    QVERIFY(report);
    QVERIFY(useTemplate(report, [](ReportTemplate& t) {
        t.setLogo(QPixmap());
        t.setAddress(QString());
        t.setCustomTexts({block(QStringLiteral("Off"), QStringLiteral("x"), false)});
    }));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    // Has to exist before the build, because the messages counted below are logged during it.
    LogCapture log;
    QVERIFY(build(source, report));
    // A missing logo or address is logged once but does not fail the build, which returned true
    // above.
    QVERIFY(log.count({QStringLiteral("[CommonPart]:"),
                       QStringLiteral("Report Logo saving failed!")}) == 1);
    QVERIFY(log.count({QStringLiteral("[CommonPart]:"),
                       QStringLiteral("Report Address is empty!")}) == 1);
    const QString logo = dir.filePath(QStringLiteral("NCReportDataReportLogo.PNG"));
    // The parameter names the path even though no file was written there, so the path alone does
    // not prove that a logo exists.
    QCOMPARE(source.parameter(QStringLiteral("CommonLogoFile")).toString(), logo);
    QVERIFY(!QFile::exists(logo));
    QVERIFY(source.hasParameter(QStringLiteral("CommonStreetAddress")));
    QList<ReportDataTable> keep;
    // With no printed block the table is left out altogether instead of being added without rows.
    QVERIFY(!table(source, QStringLiteral("CustomTextDS"), keep));
}

void TestCommonGenerator::csvAndCableDatabaseOutputs()
{
    QTemporaryDir dir;
    CsvDataSource csv(dir.path());
    QVERIFY(build(csv, m_scene.report));
    QCOMPARE(csv.parameter(QStringLiteral("CommonTester")).toString(), QStringLiteral("Ann & Bob"));
    QCOMPARE(csv.parameter(QStringLiteral("CommonTesterLabel")).toString(),
             QStringLiteral("Tester"));
    for (const char* name : {"CurrentDate", "CurrentDateLabel", "SwVersion", "SwVersionLabel",
                             "MeasurementDateLabel", "MeasurementDate"})
        QVERIFY2(csv.hasParameter(QLatin1String(name)), name);
    // Logo, address and measurement heading go to the XML source but not to this one, and the
    // directory stays empty because no logo is saved.
    for (const char* name : {"CommonLogoFile", "CommonStreetAddress", "MeasurementsHeader"})
        QVERIFY2(!csv.hasParameter(QLatin1String(name)), name);
    QVERIFY(csv.tables().isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());

    // The generator adds nothing to this kind of source, yet the build still has to report
    // success.
    VrbDataSource vrb;
    QVERIFY(build(vrb, m_scene.report));
    QVERIFY(vrb.parameters().isEmpty());
    QVERIFY(vrb.tables().isEmpty());
}

void TestCommonGenerator::reportWithoutTask()
{
    // The report gets no task, so there is no tester or creation date to read. The build must
    // succeed all the same, with an empty tester and "Unknown" as the date.
    Report* report = ReportFixture::core()->reportManager()->createReport(QUuid());
    QVERIFY(report);
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, report));
    QCOMPARE(source.parameter(QStringLiteral("CommonTester")).toString(), QString());
    QCOMPARE(source.parameter(QStringLiteral("MeasurementDate")).toString(),
             QStringLiteral("Unknown"));
}

// The moc include after this line is needed because the Q_OBJECT class is declared in a source
// file, not in a header.
REPORT_TEST_MAIN(TestCommonGenerator)
#include "tst_commongenerator.moc"

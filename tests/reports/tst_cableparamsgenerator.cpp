// The cable section: cable data, both stations as seen from the measuring end with their
// pictures, and the recommendation, into all three kinds of data source.

#include "fixtures/reportfixture.h"

#include "reports/cableparamsgenerator.h"
#include "reports/csvdatasource.h"
#include "reports/reporttemplate.h"
#include "reports/vrbdatasource.h"
#include "reports/xmldatasource.h"

#include <QTemporaryDir>

using ReportFixture::LogCapture;
using ReportFixture::runOnWorker;
using ReportFixture::waitForWorker;

namespace {

// Binds the shared worker helper to CableParamsGenerator, so a test names only the source and the
// report. The result is true for a complete build and false when the generator gives up, as it
// does when the report text parameter is missing.
bool build(AbstractReportDataSource& source, Report* report)
{
    return ReportFixture::buildOnWorker<CableParamsGenerator>(source, report);
}

// Starts from the default template and changes just these two switches, so other sections keep
// their defaults. If setTemplate refuses, the && skips the wait and the caller sees false at once.
// The scoped pointer deletes the template on return, after the wait has ended.
bool useTemplate(Report* report, bool cableData, bool recommendation)
{
    QScopedPointer<ReportTemplate> t(ReportTemplate::createDefaultTemplate());
    t->setCableData(cableData);
    t->setRecommendation(recommendation);
    return report->setTemplate(*t) && waitForWorker();
}

} // namespace

// Each test builds the section into a fresh data source and compares the resulting parameters, and
// for XML also the picture files. The report made in initTestCase is shared, so a test that
// changes it must put it back; tests that need another text or template store a report of their
// own.
class TestCableParamsGenerator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dataFileHoldsCableStationsAndPictures();
    void measuredAtStationBSwapsTheSides();
    void recommendationTexts_data();
    void recommendationTexts();
    void pageHeaderNames_data();
    void pageHeaderNames();
    void switchesAndMissingReportText();
    void csvHasNoPictures();

private:
    // Lives for the whole run. Its task and cable also serve as the base for the extra reports
    // that single tests store.
    ReportFixture::Scene m_scene;
    // The report's own cable object, looked up by id. It belongs to the report side and is not
    // deleted here.
    Cable* m_cable = nullptr;
};

void TestCableParamsGenerator::initTestCase()
{
    QVERIFY(ReportFixture::startCore());
    m_scene = ReportFixture::makeScene();
    QVERIFY(m_scene.report);
    m_scene.report->setText(QStringLiteral("Replace joint 2"));
    // Voltage and number are set on the cable the report returns, not on m_scene.cable, because
    // the generator is expected to print what the report holds.
    m_cable = m_scene.report->cable(m_scene.cable->id());
    QVERIFY(m_cable);
    m_cable->setOperationVoltage(15000.0);
    m_cable->setCableNumber(QStringLiteral("K-17"));
    QVERIFY(useTemplate(m_scene.report, true, true));
}

void TestCableParamsGenerator::dataFileHoldsCableStationsAndPictures()
{
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, m_scene.report));
    // The cable was given 15000, and 15000 / √2 = 10606.6, which is printed in thousands with two
    // decimals as 10.61.
    QCOMPARE(source.parameter(QStringLiteral("CableOperationVoltageRms")).toString(),
             QStringLiteral("10.61"));
    QCOMPARE(source.parameter(QStringLiteral("CableNumber")).toString(), QStringLiteral("K-17"));
    // Three phases of 100 + 300 m.
    QCOMPARE(source.parameter(QStringLiteral("CableLength")).toString(), QStringLiteral("400"));
    QCOMPARE(source.parameter(QStringLiteral("CableLengthUnit")).toString(), QStringLiteral("m"));
    QCOMPARE(source.parameter(QStringLiteral("CableType")).toString(),
             QStringLiteral("Three single-core"));
    QCOMPARE(source.parameter(QStringLiteral("CableTypeId")).toUInt(), 3u);
    QCOMPARE(source.parameter(QStringLiteral("CableStationALocation")).toString(),
             QStringLiteral("North"));
    QCOMPARE(source.parameter(QStringLiteral("CableStationBLocation")).toString(),
             QStringLiteral("South"));
    // Compared with the cable's own switchgear name, since this test does not choose that name
    // itself.
    QCOMPARE(source.parameter(QStringLiteral("CableStationASwitchGear")).toString(),
             m_cable->switchgearA()->name());
    QCOMPARE(source.parameter(QStringLiteral("CableRecommendation")).toString(),
             QStringLiteral("Replace joint 2"));
    QCOMPARE(source.parameter(QStringLiteral("CableDataTitle")).toString(),
             QStringLiteral("Stations"));
    const QString a = dir.filePath(QStringLiteral("NCReportDataStationA.jpg"));
    // The parameter carries the full path inside the directory given to the source, not just the
    // file name.
    QCOMPARE(source.parameter(QStringLiteral("CableStationAImageFile")).toString(), a);
    const QImage pictureA(a);
    // QImage is null both when the file is absent and when it cannot be decoded, so this one check
    // covers both cases.
    QVERIFY(!pictureA.isNull());
    // A reddish spot identifies station A's picture; the swapped test expects blue at the same
    // point. JPEG is lossy, so a threshold is used instead of an exact colour.
    QVERIFY(pictureA.pixelColor(12, 8).red() > 200);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("NCReportDataStationB.jpg"))));
}

void TestCableParamsGenerator::measuredAtStationBSwapsTheSides()
{
    Task* task = m_scene.report->task();
    QVERIFY(task);
    // The task belongs to the shared report, so its station is remembered here and put back below.
    const QUuid before = task->stationId();
    task->setStationId(m_cable->stationB()->id());
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    const bool built = build(source, m_scene.report);
    // Restored before the first check on the build: QVERIFY leaves the function on failure, and
    // the tests that follow would then run with the sides swapped.
    task->setStationId(before);
    QVERIFY(built);
    // "StationA" in a parameter name stands for the measuring end, not for the cable's stationA().
    // With the task at station B, it therefore holds South together with B's switchgear and
    // termination.
    QCOMPARE(source.parameter(QStringLiteral("CableStationALocation")).toString(),
             QStringLiteral("South"));
    QCOMPARE(source.parameter(QStringLiteral("CableStationASwitchGear")).toString(),
             m_cable->switchgearB()->name());
    QCOMPARE(source.parameter(QStringLiteral("CableStationATerminator")).toString(),
             m_cable->terminationB()->name());
    const QImage pictureA(dir.filePath(QStringLiteral("NCReportDataStationA.jpg")));
    // The picture has to swap along with the texts: the file named for station A now shows the
    // blue one.
    QVERIFY(pictureA.pixelColor(12, 8).blue() > 200);
}

void TestCableParamsGenerator::recommendationTexts_data()
{
    // The first column is the stored report text, the second what the XML source must hold, the
    // third what the CSV source must hold.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("rich");
    QTest::addColumn<QString>("plain");
    // A newline becomes <br> in both outputs, so even the plain form keeps this one tag.
    QTest::newRow("line break") << QStringLiteral("one\ntwo") << QStringLiteral("one<br>two")
                                << QStringLiteral("one<br>two");
    // Only the rich form escapes < and &; the plain form passes them through unchanged.
    QTest::newRow("markup characters")
        << QStringLiteral("PD < 10 pC & rising") << QStringLiteral("PD &lt; 10 pC &amp; rising")
        << QStringLiteral("PD < 10 pC & rising");
    // The document type and the surrounding tags disappear, and two paragraphs are joined by one
    // <br>. The entities stay escaped in the rich form and are decoded to <1> in the plain one.
    QTest::newRow("editor html")
        << QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\"><html><body>"
                          "<p>First &lt;1&gt;</p><p>Second</p></body></html>")
        << QStringLiteral("First &lt;1&gt;<br>Second") << QStringLiteral("First <1><br>Second");
}

void TestCableParamsGenerator::recommendationTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, rich);
    QFETCH(QString, plain);
    // Every row stores a new report, so the text of the shared report stays as initTestCase set
    // it.
    Report* report = ReportFixture::storeReport(m_scene.task, m_scene.cable, text);
    QVERIFY(report);
    QVERIFY(useTemplate(report, false, true));
    QTemporaryDir dir;
    XmlDataSource xml(dir.path());
    CsvDataSource csv(dir.path());
    QVERIFY(build(xml, report));
    QVERIFY(build(csv, report));
    QCOMPARE(xml.parameter(QStringLiteral("CableRecommendation")).toString(), rich);
    QCOMPARE(csv.parameter(QStringLiteral("CableRecommendation")).toString(), plain);
}

void TestCableParamsGenerator::pageHeaderNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Thirty characters is the longest name kept whole. A 31st makes the result 27 characters plus
    // one ellipsis, 28 in total, so a shortened name ends up below the limit rather than at it.
    const QString thirty(30, QLatin1Char('x'));
    QTest::newRow("30") << thirty << thirty;
    QTest::newRow("31") << thirty + QLatin1Char('y')
                        << QString(27, QLatin1Char('x')) + QChar(0x2026);
    QTest::newRow("short") << QStringLiteral("North") << QStringLiteral("North");
}

void TestCableParamsGenerator::pageHeaderNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // Called on the class itself, so no report, data source or worker is involved.
    QCOMPARE(CableParamsGenerator::pageHeaderName(name), expected);
}

void TestCableParamsGenerator::switchesAndMissingReportText()
{
    Report* report = ReportFixture::storeReport(m_scene.task, m_scene.cable, QStringLiteral("x"));
    QVERIFY(report);
    QVERIFY(useTemplate(report, false, true));
    QTemporaryDir dir;
    XmlDataSource onlyText(dir.path());
    QVERIFY(build(onlyText, report));
    // Comparing the complete key list, instead of looking up single names, also catches any cable
    // or station parameter that slips through with cable data switched off.
    QCOMPARE(onlyText.parameters().keys(),
             (QStringList{QStringLiteral("CableRecommendation"),
                          QStringLiteral("CableRecommendationLabel")}));

    // This report is put together by hand so that a parameter can be taken away without harming
    // the shared one. Cable, task and template are all set, which leaves the missing text as the
    // cause of the failure.
    Report* bare = ReportFixture::core()->reportManager()->createReport(QUuid());
    QVERIFY(bare);
    QVERIFY(bare->addCable(m_scene.cable));
    QVERIFY(bare->addTask(m_scene.task));
    QVERIFY(useTemplate(bare, true, true));
    bare->removeParameters(QSet<int>{10015}, -1);
    QVERIFY(waitForWorker());
    XmlDataSource missing(dir.path());
    // Created right before the build, so that messages from the setup above do not enter the
    // count.
    LogCapture log;
    QVERIFY(!build(missing, bare));
    QCOMPARE(log.count({QStringLiteral("[CableParamsPart]:"),
                        QStringLiteral("reportText parameter not found in report!")}),
             1);
    // A failed build must leave nothing behind: the source stays empty instead of holding half a
    // section.
    QVERIFY(missing.parameters().isEmpty());
}

void TestCableParamsGenerator::csvHasNoPictures()
{
    QTemporaryDir dir;
    CsvDataSource csv(dir.path());
    QVERIFY(build(csv, m_scene.report));
    QCOMPARE(csv.parameter(QStringLiteral("CableStationALocation")).toString(),
             QStringLiteral("North"));
    QCOMPARE(csv.parameter(QStringLiteral("CableOperationVoltageRms")).toString(),
             QStringLiteral("10.61"));
    QVERIFY(!csv.hasParameter(QStringLiteral("CableStationAImageFile")));
    // The source was given a real directory, so an empty listing shows that the generator wrote no
    // picture, not merely that it left out the parameter.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    VrbDataSource vrb;
    QVERIFY(build(vrb, m_scene.report));
    QVERIFY(!vrb.hasParameter(QStringLiteral("CableStationAImageFile")));
    QCOMPARE(vrb.parameter(QStringLiteral("CableNumber")).toString(), QStringLiteral("K-17"));
}

REPORT_TEST_MAIN(TestCableParamsGenerator)
#include "tst_cableparamsgenerator.moc"

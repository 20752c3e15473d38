// The voltage-withstand and leakage-current sections: which measurements and phases get
// pictures and rows, their numbering, texts and durations, and the data sources that get none.

#include "fixtures/plotsectionfixture.h"

#include "data/displaytexts.h"
#include "reports/csvdatasource.h"
#include "reports/leakcurrentgenerator.h"
#include "reports/reporttemplate.h"
#include "reports/timeplotsection.h"
#include "reports/vrbdatasource.h"
#include "reports/vwdgenerator.h"
#include "reports/xmldatasource.h"

#include <QLocale>
#include <QTemporaryDir>

using namespace PlotSectionFixture;
using ReportFixture::waitForWorker;

namespace {

// Callers name the generator themselves, as in build<VwdGenerator>(source, report), because no
// argument carries its type.
template <typename Generator> bool build(AbstractReportDataSource& source, Report* report)
{
    return ReportFixture::buildOnWorker<Generator>(source, report);
}

// Both switches are set explicitly, so no test depends on what the default template has on. The
// wait comes only after the report has accepted the template; a refusal returns false at once.
bool useTemplate(Report* report, bool vwd, bool leakCurrent)
{
    // The scoped pointer owns the template and deletes it on return, after the wait has ended.
    QScopedPointer<ReportTemplate> t(ReportTemplate::createDefaultTemplate());
    t->setVwdPlots(vwd);
    t->setLeakCurrentPlots(leakCurrent);
    return report->setTemplate(*t) && waitForWorker();
}

// Two samples the span apart, starting at begin.
SeriesPhase stretch(int phase, double seconds, double begin = 0.0)
{
    SeriesPhase p;
    p.phase = phase;
    // The rate is the inverse of the span, so the second sample falls exactly that much after the
    // first: 600 s gives 1/600 samples per second and a sample at begin + 600. The span must not
    // be zero.
    p.sampleRate = 1.0 / seconds;
    p.first = {1e-9f, 3e-9f};
    p.firstBegin = begin;
    p.second = {1000.0f, 2000.0f};
    p.secondBegin = begin;
    return p;
}

// The unit comes from the translation of the ControlWidget context, so the expected text follows
// whichever language is installed instead of fixing "hr." here.
QString hours(const QString& text)
{
    return text + QLatin1Char(' ') + QCoreApplication::translate("ControlWidget", "hr.");
}

} // namespace

// Qt Test runs the slots in the order declared here. The tests that build sections make their own
// scene and temporary folder, so none relies on rows or pictures left by another.
class TestVwdGenerator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void durationText_data();
    void durationText();
    void onePhaseGivesOneRow();
    void rowsNumberedByMeasurementThenPhase();
    void onlyMarkedVoltageTestsCount();
    void durationsInEveryLocale();
    void leakCurrentWithoutVoltage();
    void nothingWritten();
};

// A failure here keeps Qt Test from running the other tests, which need the started core for their
// scenes.
void TestVwdGenerator::initTestCase()
{
    QVERIFY(ReportFixture::startCore());
}

// Runs after each test, also after one that a failed check ended early, so the locale set by
// durationsInEveryLocale cannot reach the next test.
void TestVwdGenerator::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

// The text is the length in whole minutes, rounded: 3580 s is 59.67 min and becomes 1:00, 29 s
// drops to 0:00, and 90 s, exactly 1.5 min, goes up to 0:02. The first row begins at 10 s to show
// that the length counts, not the end. Hours run on past 24.
void TestVwdGenerator::durationText_data()
{
    QTest::addColumn<Timespan>("span");
    QTest::addColumn<QString>("text");
    QTest::newRow("59 min 40 s") << Timespan(10.0, 10.0 + 59 * 60 + 40) << QStringLiteral("1:00");
    QTest::newRow("29 s") << Timespan(0.0, 29.0) << QStringLiteral("0:00");
    QTest::newRow("90 s") << Timespan(0.0, 90.0) << QStringLiteral("0:02");
    QTest::newRow("more than a day")
        << Timespan(0.0, 25 * 3600.0 + 5 * 60) << QStringLiteral("25:05");
    QTest::newRow("no series") << Timespan() << QStringLiteral("0:00");
}

void TestVwdGenerator::durationText()
{
    QFETCH(Timespan, span);
    QFETCH(QString, text);
    QCOMPARE(TimePlotSection::durationText(span), hours(text));
    // A series without points adds nothing to the shown span.
    QCOMPARE(TimePlotSection::shownSpan(span, Timespan()), span);
    QCOMPARE(TimePlotSection::shownSpan(Timespan(), span), span);
}

// Follows one series into a full row: report id, creation time in local short format, mode text,
// phase name, picture path and duration. The 600 s of the series come out as 0:10.
void TestVwdGenerator::onePhaseGivesOneRow()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    Measurement* m = addSeriesTest(scene.task, 7, 32, {stretch(1, 600.0)});
    QVERIFY(m);
    QVERIFY(useTemplate(scene.report, true, false));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build<VwdGenerator>(source, scene.report));
    QCOMPARE(source.parameter(QStringLiteral("VwdHeader")).toString(), QStringLiteral("VWD"));
    QCOMPARE(source.parameter(QStringLiteral("VwdTitle")).toString(), QStringLiteral("VWD"));
    const ReportDataTable t = table(source, QStringLiteral("VwdDS"));
    QCOMPARE(t.columns.size(), 6);
    QCOMPARE(t.rows.size(), 1);
    const QString path =
        QDir(dir.path()).absoluteFilePath(QStringLiteral("NCReportDataVWD_1_L1.png"));
    QCOMPARE(
        t.rows.first(),
        (QVariantList{scene.report->uuid().toString(),
                      QLocale().toString(m->createdAt().toLocalTime(), QLocale::ShortFormat),
                      operationModeText(3, true), GlobalConfiguration::instance()->phaseName(1),
                      path, hours(QStringLiteral("0:10"))}));
    // The picture has to be read while the temporary folder exists. Counting pixels in the phase's
    // colour tells a drawn curve from an empty plot.
    const QImage image(path);
    QVERIFY(!image.isNull());
    QVERIFY(colouredPixels(image, GlobalConfiguration::instance()->phaseColor(1)) > 20);
}

void TestVwdGenerator::rowsNumberedByMeasurementThenPhase()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    // The phases are added as 2, 0, 1, so the expected order 0, 1, 2 can come only from sorting,
    // not from the order of insertion.
    for (int i = 0; i < 2; ++i)
        QVERIFY(addSeriesTest(scene.task, i == 0 ? 4 : 5, 32,
                              {stretch(2, 60.0), stretch(0, 60.0), stretch(1, 60.0)}));
    QVERIFY(useTemplate(scene.report, true, false));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build<VwdGenerator>(source, scene.report));
    const ReportDataTable t = table(source, QStringLiteral("VwdDS"));
    QCOMPARE(t.rows.size(), 6);
    for (int i = 0; i < 6; ++i) {
        // The number runs on through both measurements and does not restart: i = 3, the first
        // phase of the second measurement, gives NCReportDataVWD_4_L0.png.
        const QString name = QStringLiteral("NCReportDataVWD_%1_L%2.png").arg(i + 1).arg(i % 3);
        QCOMPARE(QFileInfo(t.rows.at(i).at(4).toString()).fileName(), name);
        QVERIFY(QFile::exists(t.rows.at(i).at(4).toString()));
    }
}

void TestVwdGenerator::onlyMarkedVoltageTestsCount()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    // A marked pinpointing, an unmarked test and a leakage-current test are not voltage-withstand
    // tests of the section.
    QVERIFY(addSeriesTest(scene.task, 11, 32, {stretch(0, 60.0)}));
    QVERIFY(addSeriesTest(scene.task, 7, 0, {stretch(0, 60.0)}));
    QVERIFY(addSeriesTest(scene.task, 7, 48, {stretch(0, 60.0)}));
    // The one measurement that counts uses phase 2 while the others use phase 0, so the L2 in the
    // file name proves which of them got the row.
    QVERIFY(addSeriesTest(scene.task, 7, 32, {stretch(2, 60.0)}));
    QVERIFY(useTemplate(scene.report, true, true));
    QTemporaryDir dir;
    XmlDataSource vwd(dir.path());
    QVERIFY(build<VwdGenerator>(vwd, scene.report));
    const ReportDataTable t = table(vwd, QStringLiteral("VwdDS"));
    QCOMPARE(t.rows.size(), 1);
    QVERIFY(t.rows.first().at(4).toString().endsWith(QStringLiteral("VWD_1_L2.png")));

    // The second section writes to the same folder; its own file prefix keeps the pictures apart.
    // Its numbering starts at 1 again, and the row belongs to the measurement added with 48.
    XmlDataSource leak(dir.path());
    QVERIFY(build<LeakCurrentGenerator>(leak, scene.report));
    QCOMPARE(leak.parameter(QStringLiteral("LeakCurrentHeader")).toString(),
             QStringLiteral("LeakCurrent"));
    const ReportDataTable l = table(leak, QStringLiteral("LeakCurrentDS"));
    QCOMPARE(l.rows.size(), 1);
    QVERIFY(l.rows.first().at(4).toString().endsWith(QStringLiteral("LeakCurrent_1_L0.png")));
    QVERIFY(colouredPixels(QImage(l.rows.first().at(4).toString()), Qt::red) > 20);
}

void TestVwdGenerator::durationsInEveryLocale()
{
    // In a 12-hour locale an hour is no time of day, and a test may last more than a day.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    // The second phase begins at 100 s and lasts 93660 s, which is 26:01; neither its offset nor
    // the other phase's length enters its duration.
    QVERIFY(addSeriesTest(scene.task, 7, 32,
                          {stretch(0, 59 * 60 + 40.0), stretch(1, 26 * 3600.0 + 60.0, 100.0)}));
    QVERIFY(useTemplate(scene.report, true, false));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build<VwdGenerator>(source, scene.report));
    const ReportDataTable t = table(source, QStringLiteral("VwdDS"));
    QCOMPARE(t.rows.size(), 2);
    QCOMPARE(t.rows.at(0).at(5).toString(), hours(QStringLiteral("1:00")));
    QCOMPARE(t.rows.at(1).at(5).toString(), hours(QStringLiteral("26:01")));
}

// The current runs from 600 s to 4200 s, so the duration is 1:00. A span counted from 0 would give
// 1:10.
void TestVwdGenerator::leakCurrentWithoutVoltage()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    // Current from 10 min on for an hour, no voltage: the shown span does not reach back to 0.
    SeriesPhase current = stretch(0, 3600.0, 600.0);
    current.second.clear();
    QVERIFY(addSeriesTest(scene.task, 7, 48, {current}));
    QVERIFY(useTemplate(scene.report, false, true));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build<LeakCurrentGenerator>(source, scene.report));
    const ReportDataTable t = table(source, QStringLiteral("LeakCurrentDS"));
    QCOMPARE(t.rows.size(), 1);
    QCOMPARE(t.rows.first().at(5).toString(), hours(QStringLiteral("1:00")));
    // The plot draws the two series only together: the picture is the empty plot.
    QVERIFY(!QImage(t.rows.first().at(4).toString()).isNull());
}

// Each case must succeed and yet leave nothing behind: the generators return true even when they
// have nothing to report.
void TestVwdGenerator::nothingWritten()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QVERIFY(addSeriesTest(scene.task, 7, 32, {stretch(0, 60.0)}));
    QVERIFY(addSeriesTest(scene.task, 7, 48, {stretch(0, 60.0)}));
    QTemporaryDir dir;

    // Switched off.
    QVERIFY(useTemplate(scene.report, false, false));
    XmlDataSource off(dir.path());
    QVERIFY(build<VwdGenerator>(off, scene.report));
    QVERIFY(build<LeakCurrentGenerator>(off, scene.report));
    QVERIFY(off.parameters().isEmpty());
    QVERIFY(off.tables().isEmpty());

    // CSV output and the cable-database export.
    QVERIFY(useTemplate(scene.report, true, true));
    CsvDataSource csv(dir.path());
    QVERIFY(build<VwdGenerator>(csv, scene.report));
    QVERIFY(build<LeakCurrentGenerator>(csv, scene.report));
    QVERIFY(csv.tables().isEmpty());
    // This source is given no folder, so a stray picture could land in the working directory; the
    // listing is compared before and after.
    const QStringList before = filesIn(QDir::currentPath());
    VrbDataSource vrb;
    QVERIFY(build<VwdGenerator>(vrb, scene.report));
    QVERIFY(build<LeakCurrentGenerator>(vrb, scene.report));
    QVERIFY(vrb.tables().isEmpty());
    QCOMPARE(filesIn(QDir::currentPath()), before);
    QCOMPARE(filesIn(dir.path()), QStringList());

    // No marked measurement with data: no table and no heading.
    const ReportFixture::Scene empty = ReportFixture::makeScene();
    QVERIFY(empty.report);
    // The measurement carries the mark but has no series at all, so the mark alone must not bring
    // up a heading.
    QVERIFY(addSeriesTest(empty.task, 7, 32, {}));
    QVERIFY(useTemplate(empty.report, true, true));
    XmlDataSource none(dir.path());
    QVERIFY(build<VwdGenerator>(none, empty.report));
    QVERIFY(build<LeakCurrentGenerator>(none, empty.report));
    QVERIFY(none.parameters().isEmpty());
    QVERIFY(none.tables().isEmpty());
}

REPORT_TEST_MAIN(TestVwdGenerator)
#include "tst_vwdgenerator.moc"

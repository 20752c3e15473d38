// The rating section and its picture: the advice wrapper's ratings and picture, and the
// evaluation generator into all three kinds of data source.

#include "fixtures/reportfixture.h"

#include "cables/segment.h"
#include "reports/advicewrapper.h"
#include "reports/csvdatasource.h"
#include "reports/evaluationgenerator.h"
#include "reports/reporttemplate.h"
#include "reports/vrbdatasource.h"
#include "reports/xmldatasource.h"

#include <QTemporaryDir>

#include <limits>

using ReportFixture::LogCapture;
using ReportFixture::runOnWorker;
using ReportFixture::waitForWorker;

namespace {

// The result matters in both directions: most tests need true, while a report without a cable must
// give false.
bool build(AbstractReportDataSource& source, Report* report)
{
    return ReportFixture::buildOnWorker<EvaluationGenerator>(source, report);
}

// Sets the rating switch on a fresh default template and waits for the worker, so a build started
// afterwards sees the new setting.
bool useTemplate(Report* report, bool rating)
{
    QScopedPointer<ReportTemplate> t(ReportTemplate::createDefaultTemplate());
    t->setRating(rating);
    return report->setTemplate(*t) && waitForWorker();
}

// Returns a copy, so the result stays valid without the source's list. If the table is absent, a
// stand-alone one with the id "missing" and no columns or rows comes back, which makes size checks
// fail instead of crashing.
ReportDataTable table(const AbstractReportDataSource& source)
{
    for (const ReportDataTable& t : source.tables())
        if (t.id == QLatin1String("EvaluationDS"))
            return t;
    return ReportDataTable{QStringLiteral("missing"), {}, {}};
}

// Rates terminations A 0.2 and B 0.8 and the segments 0.4, 0.6 (joint), 0.2 on every phase.
void rate(Task* task, const Cable* cable)
{
    // Indexed by the segment's position, so the cable must have positions 0 to 2 on every phase. A
    // longer cable needs more values here, or the lookup reads past the end.
    const double segmentValues[] = {0.4, 0.6, 0.2};
    for (int phase = 0; phase < 3; ++phase) {
        task->setTerminationAEvaluation(phase, cable->terminationA()->id(), 0.2);
        task->setTerminationBEvaluation(phase, cable->terminationB()->id(), 0.8);
        for (const Segment* segment : cable->segments(phase))
            task->setSegmentEvaluation(phase, segment->id(), segmentValues[segment->position()]);
    }
    // 1 means automatic, 0 manual and -1 undecided, as modesAndSwitches shows. The model set next
    // appears as "Median" in the automatic row.
    task->setAutoEvaluation(Task::Tristate(1));
    task->setEvaluationModel(Task::EventSelection(1));
    task->setEvaluationComment(QStringLiteral("Joint 1 of L2 needs watching"));
}

} // namespace

// The tests share one rated scene, so a test that changes its task has to put the old value back.
// The test with out-of-range ratings builds a scene of its own instead.
class TestEvaluationGenerator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ratingTexts_data();
    void ratingTexts();
    void cableAges_data();
    void cableAges();
    void adviceWrapperClampsAndDraws();
    void adviceWrapperWithoutTask();
    void dataFileHasExplanationRowAndPicture();
    void csvRowsPerPhase();
    void modesAndSwitches();
    void cableDatabaseExport();

private:
    ReportFixture::Scene m_scene;
    // The cable as the report returns it for the scene cable's id. Ratings, importance and
    // installation date are set through this one.
    Cable* m_cable = nullptr;
};

void TestEvaluationGenerator::initTestCase()
{
    QVERIFY(ReportFixture::startCore());
    m_scene = ReportFixture::makeScene();
    QVERIFY(m_scene.report);
    m_cable = m_scene.report->cable(m_scene.cable->id());
    rate(m_scene.task, m_cable);
    // Importance 2 is expected as "High" in the XML row and as the plain number in the CSV
    // parameter.
    m_cable->setImportance(2);
    // 3652 days divided by 365.25 is just under 10 years, which rounds to the age "10" that the
    // CSV test expects.
    m_cable->setInstallationDate(QDate::currentDate().addDays(-3652));
    QVERIFY(useTemplate(m_scene.report, true));
}

// The numbers fit the value times five, rounded to the nearest: 0.29 gives 1.45 and so 1, while
// 0.3 gives 1.5 and so 2. Numbers 1 to 4 have a text of their own. 0, 5 and negative numbers read
// "Not rated", but the number itself is not clamped, so -0.4 gives -2.
void TestEvaluationGenerator::ratingTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0 << 0 << "Not rated";
    QTest::newRow("0.2") << 0.2 << 1 << "Inconspicuous";
    QTest::newRow("0.29") << 0.29 << 1 << "Inconspicuous";
    QTest::newRow("0.3") << 0.3 << 2 << "Conspicuous";
    QTest::newRow("0.4") << 0.4 << 2 << "Conspicuous";
    QTest::newRow("0.6") << 0.6 << 3 << "Needs repair";
    QTest::newRow("0.8") << 0.8 << 4 << "Defective";
    QTest::newRow("1.0") << 1.0 << 5 << "Not rated";
    QTest::newRow("negative") << -0.4 << -2 << "Not rated";
}

void TestEvaluationGenerator::ratingTexts()
{
    QFETCH(double, value);
    QFETCH(int, number);
    QFETCH(QString, text);
    QCOMPARE(EvaluationGenerator::ratingNumber(value), number);
    QCOMPARE(EvaluationGenerator::ratingText(value), text);
}

// Ages are in years with at most one decimal: 100 days ahead is -0.27 and shows as "-0.3". A date
// slightly in the future is thus still accepted, but at 165 days ahead, about -0.45, the age
// becomes "Unknown", as it does for an invalid date.
void TestEvaluationGenerator::cableAges_data()
{
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<QString>("text");
    QTest::newRow("ten years") << 3652 << "10";
    QTest::newRow("today") << 0 << "0";
    QTest::newRow("100 days ahead") << -100 << "-0.3";
    QTest::newRow("165 days ahead") << -165 << "Unknown";
    QTest::newRow("invalid") << std::numeric_limits<int>::min() << "Unknown";
}

void TestEvaluationGenerator::cableAges()
{
    QFETCH(int, daysAgo);
    QFETCH(QString, text);
    // A fixed day passed in as today keeps the results independent of the clock.
    const QDate today(2026, 3, 1);
    // The smallest int marks the row without a date. It must be caught before the minus sign,
    // because negating it would overflow.
    const QDate installed =
        daysAgo == std::numeric_limits<int>::min() ? QDate() : today.addDays(-daysAgo);
    QCOMPARE(EvaluationGenerator::cableAgeText(installed, today), text);
}

void TestEvaluationGenerator::adviceWrapperClampsAndDraws()
{
    // A scene of its own, because the ratings 1.7 and -0.4 and the changed station would upset the
    // tests on the shared task.
    ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    Cable* cable = scene.report->cable(scene.cable->id());
    const QList<Segment*> segments = cable->segments(0);
    scene.task->setTerminationAEvaluation(0, cable->terminationA()->id(), 1.7);
    scene.task->setTerminationBEvaluation(0, cable->terminationB()->id(), -0.4);
    scene.task->setSegmentEvaluation(0, segments.first()->id(), 0.6);
    QTemporaryDir dir;
    const QString normal = dir.filePath(QStringLiteral("normal.png"));
    const QString reverted = dir.filePath(QStringLiteral("reverted.png"));
    QHash<int, QHash<int, double>> ratings;
    // Starts as true so that the check for false below can pass only if the wrapper's answer was
    // stored.
    bool fromB = true;
    QVERIFY(runOnWorker([&] {
        AdviceWrapper advice(scene.task, cable);
        ratings = advice.evaluations();
        fromB = advice.measuredAtStationB();
        advice.renderImage(normal, 800, 100);
    }));
    // Ratings are limited to the range 0 to 1, so 1.7 becomes 1 and -0.4 becomes 0. Within a
    // phase, key 0 is termination A, key 1 termination B, and a segment has its position plus 2.
    QCOMPARE(ratings.value(0).value(0), 1.0);
    QCOMPARE(ratings.value(0).value(1), 0.0);
    QCOMPARE(ratings.value(0).value(segments.first()->position() + 2), 0.6);
    QCOMPARE(ratings.keys().size(), 3);
    // Phase 1 was not rated here but still has its five entries: two terminations and three
    // segments.
    QCOMPARE(ratings.value(1).size(), 5);
    QVERIFY(!fromB);
    const QImage picture(normal);
    QCOMPARE(picture.width(), 800);

    // The task's station decides the direction of the drawing. The wrapper is built anew after the
    // change, and the ratings differ at the two ends, so the turned picture has the same size but
    // other pixels.
    scene.task->setStationId(cable->stationB()->id());
    QVERIFY(runOnWorker([&] {
        AdviceWrapper advice(scene.task, cable);
        fromB = advice.measuredAtStationB();
        advice.renderImage(reverted, 800, 100);
    }));
    QVERIFY(fromB);
    const QImage mirrored(reverted);
    QCOMPARE(mirrored.size(), picture.size());
    QVERIFY(mirrored != picture);
}

// Without a task the wrapper can still be created. Drawing then ends with one log message and
// leaves no file behind.
void TestEvaluationGenerator::adviceWrapperWithoutTask()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("none.png"));
    LogCapture log;
    QVERIFY(runOnWorker([&] {
        AdviceWrapper advice(nullptr, m_cable);
        advice.renderImage(file, 800, 100);
    }));
    QCOMPARE(log.count({QStringLiteral("[AdviceWrapper]:"), QStringLiteral("missing information")}),
             1);
    QVERIFY(!QFile::exists(file));
}

void TestEvaluationGenerator::dataFileHasExplanationRowAndPicture()
{
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, m_scene.report));
    QCOMPARE(source.parameter(QStringLiteral("EvaluationTitle")).toString(),
             QStringLiteral("Rating"));
    QCOMPARE(source.parameter(QStringLiteral("AutoEvaluationLabel")).toString(),
             QStringLiteral("Automatic"));
    QCOMPARE(source.parameter(QStringLiteral("AutoEvaluation")).toInt(), 1);
    QVERIFY(source.parameter(QStringLiteral("EvaluationExplanationTextEnglish"))
                .toString()
                .startsWith(QStringLiteral("The automatic interpretation of PD data is purely")));
    // Two blank lines separate three paragraphs.
    QCOMPARE(source.parameter(QStringLiteral("EvaluationExplanationTextGerman"))
                 .toString()
                 .count(QStringLiteral("\n\n")),
             2);
    const ReportDataTable t = table(source);
    QCOMPARE(t.columns.size(), 8);
    QCOMPARE(t.columns.at(4).type, 0);
    // This source gets one row for the whole report, with the ratings shown in the picture,
    // whereas the CSV source gets a row for each part of the cable.
    QCOMPARE(t.rows.size(), 1);
    const QVariantList& row = t.rows.first();
    const QString picture = dir.filePath(QStringLiteral("NCReportDataEvaluation.png"));
    QCOMPARE(row.at(0).toString(), m_scene.report->uuid().toString());
    QCOMPARE(row.at(1).toString(), picture);
    QCOMPARE(row.at(3).toString(), QStringLiteral("Joint 1 of L2 needs watching"));
    QCOMPARE(row.at(5).toString(), QStringLiteral("Median"));
    QCOMPARE(row.at(7).toString(), QStringLiteral("High"));
    const QImage image(picture);
    // The picture takes its width from the configuration. Reading it back also shows that the file
    // at the path in column 1 can be loaded.
    QCOMPARE(image.width(), GlobalConfiguration::instance()->printCablePlanWidth());
}

void TestEvaluationGenerator::csvRowsPerPhase()
{
    QTemporaryDir dir;
    CsvDataSource csv(dir.path());
    QVERIFY(build(csv, m_scene.report));
    QCOMPARE(csv.parameter(QStringLiteral("CableAge")).toString(), QStringLiteral("10"));
    QCOMPARE(csv.parameter(QStringLiteral("CableImportance")).toInt(), 2);
    const ReportDataTable t = table(csv);
    QCOMPARE(t.columns.size(), 6);
    // Three phases with five parts each: two terminations and three segments.
    QCOMPARE(t.rows.size(), 15);
    // Joins a row into one text, so a failed comparison shows the whole row.
    const auto cells = [](const QVariantList& row) {
        QStringList texts;
        for (const QVariant& cell : row)
            texts << cell.toString();
        return texts.join(QLatin1Char('|'));
    };
    // The cells are phase, position along the cable, running index, rating number, rating text and
    // kind of part. Termination A has 0.2, and 0.2 times five gives number 1.
    QCOMPARE(cells(t.rows.at(0)), QStringLiteral("L1|0|0|1|Inconspicuous|Termination"));
    QCOMPARE(cells(t.rows.at(1)), QStringLiteral("L1|0|1|2|Conspicuous|Cable Section"));
    // The joint has no length of its own: it sits at 100, where the next section also starts. Its
    // 0.6 gives number 3.
    QCOMPARE(cells(t.rows.at(2)), QStringLiteral("L1|100|2|3|Needs repair|Joint"));
    QCOMPARE(cells(t.rows.at(3)), QStringLiteral("L1|100|3|1|Inconspicuous|Cable Section"));
    QCOMPARE(cells(t.rows.at(4)), QStringLiteral("L1|400|4|4|Defective|Termination"));
    // Row 5 is the first one of the second phase, so rows are grouped by phase.
    QCOMPARE(cells(t.rows.at(5)).left(3), QStringLiteral("L2|"));

    // From station B: termination B first, segments backwards.
    Task* task = m_scene.task;
    const QUuid before = task->stationId();
    task->setStationId(m_cable->stationB()->id());
    CsvDataSource reverted(dir.path());
    const bool built = build(reverted, m_scene.report);
    // Restored before the result is checked, because a failing QVERIFY leaves the function at once
    // and later tests would then find the task at station B.
    task->setStationId(before);
    QVERIFY(built);
    const ReportDataTable r = table(reverted);
    // Position and index count from the measuring station, so termination B with 0.8 now stands at
    // 0, and termination A moves to 400 with index 4.
    QCOMPARE(cells(r.rows.at(0)), QStringLiteral("L1|0|0|4|Defective|Termination"));
    // Compares from the third cell on, leaving out the phase and the position. The last segment
    // with 0.2 now follows the termination.
    QCOMPARE(cells(r.rows.at(1)).section(QLatin1Char('|'), 2),
             QStringLiteral("1|1|Inconspicuous|Cable Section"));
    QCOMPARE(cells(r.rows.at(4)), QStringLiteral("L1|400|4|1|Inconspicuous|Termination"));
}

void TestEvaluationGenerator::modesAndSwitches()
{
    Task* task = m_scene.task;
    QTemporaryDir dir;
    task->setAutoEvaluation(Task::Tristate(0));
    XmlDataSource manual(dir.path());
    QVERIFY(build(manual, m_scene.report));
    QCOMPARE(manual.parameter(QStringLiteral("AutoEvaluationLabel")).toString(),
             QStringLiteral("Manual"));
    // The model column is filled for automatic ratings only, so it is empty in manual mode.
    QCOMPARE(table(manual).rows.first().at(5).toString(), QString());

    task->setAutoEvaluation(Task::Tristate(-1));
    XmlDataSource undecided(dir.path());
    QVERIFY(build(undecided, m_scene.report));
    // An undecided rating leaves out the whole section, but the build still succeeds.
    QVERIFY(undecided.parameters().isEmpty());
    QVERIFY(undecided.tables().isEmpty());
    // Back to automatic before the next steps. Otherwise the empty result for the switched-off
    // report could come from the undecided mode, and the cable database test would lack its
    // parameters.
    task->setAutoEvaluation(Task::Tristate(1));

    Report* off = ReportFixture::storeReport(m_scene.task, m_scene.cable);
    QVERIFY(useTemplate(off, false));
    XmlDataSource switchedOff(dir.path());
    QVERIFY(build(switchedOff, off));
    QVERIFY(switchedOff.parameters().isEmpty());

    // Has the rated task and the switch turned on but no cable, so the missing cable alone makes
    // the build fail. That is an error, unlike the switched-off section, which succeeds with
    // nothing added.
    Report* noCable = ReportFixture::core()->reportManager()->createReport(QUuid());
    QVERIFY(noCable->addTask(m_scene.task));
    QVERIFY(useTemplate(noCable, true));
    XmlDataSource missing(dir.path());
    LogCapture log;
    QVERIFY(!build(missing, noCable));
    QCOMPARE(
        log.count({QStringLiteral("[EvaluationGenerator]:"), QStringLiteral("no cable found")}), 1);
}

void TestEvaluationGenerator::cableDatabaseExport()
{
    VrbDataSource vrb;
    QVERIFY(build(vrb, m_scene.report));
    // Comparing lists also checks their order, so a new parameter has to be added here in
    // alphabetical place.
    QCOMPARE(
        vrb.parameters().keys(),
        (QStringList{QStringLiteral("AutoEvaluation"), QStringLiteral("AutoEvaluationLabel"),
                     QStringLiteral("AutoEvaluationTitle"), QStringLiteral("EvaluationTitle")}));
    const ReportDataTable t = table(vrb);
    // The id has to be checked as well, since the substitute for a missing table has no columns or
    // rows either. Here the table must exist but be empty.
    QCOMPARE(t.id, QStringLiteral("EvaluationDS"));
    QVERIFY(t.columns.isEmpty());
    QVERIFY(t.rows.isEmpty());
}

REPORT_TEST_MAIN(TestEvaluationGenerator)
#include "tst_evaluationgenerator.moc"

// The joint plan and the cable plan picture of a report, into all three kinds of data source,
// and that a report always draws its own cable whatever task the program has open.

#include "fixtures/reportfixture.h"

#include "cables/segment.h"
#include "devices/taskcontroller.h"
#include "reports/cablesegmentsgenerator.h"
#include "reports/csvdatasource.h"
#include "reports/reporttemplate.h"
#include "reports/vrbdatasource.h"
#include "reports/xmldatasource.h"

#include <QTemporaryDir>

using ReportFixture::LogCapture;
using ReportFixture::runOnWorker;
using ReportFixture::waitForWorker;

namespace {

// Same pattern as in the other section tests: the generator type is fixed here, and the result
// says whether the whole section was built.
bool build(AbstractReportDataSource& source, Report* report)
{
    return ReportFixture::buildOnWorker<CableSegmentsGenerator>(source, report);
}

// Sets only the two plan switches on top of the default template. A refused template returns false
// without waiting.
bool useTemplate(Report* report, bool jointPlan, bool cablePlan)
{
    QScopedPointer<ReportTemplate> t(ReportTemplate::createDefaultTemplate());
    t->setJointPlan(jointPlan);
    t->setCablePlan(cablePlan);
    return report->setTemplate(*t) && waitForWorker();
}

// Returns an empty table when the source has none with this id, so the caller's check on the row
// or column count fails in place of a lookup.
ReportDataTable jointTable(const AbstractReportDataSource& source)
{
    for (const ReportDataTable& t : source.tables())
        if (t.id == QLatin1String("CableJointsDS"))
            return t;
    return ReportDataTable();
}

// Start cell and Typ cell of each row, "|"-joined, to compare a whole table at once.
QStringList rowTexts(const ReportDataTable& table)
{
    QStringList texts;
    for (const QVariantList& row : table.rows) {
        // Every cell is joined in column order, and an empty cell leaves nothing between two bars.
        // "All Phases|-2||All Phases||" is thus six cells, of which the third, fifth and sixth are
        // empty.
        QStringList cells;
        for (const QVariant& cell : row)
            cells.append(cell.toString());
        texts.append(cells.join(QLatin1Char('|')));
    }
    return texts;
}

} // namespace

// Most tests build into a source and compare joint table rows as joined texts; the last two are
// about the plan picture. The scene is shared, so tests that remove segments or need other
// switches work on a scene or report of their own.
class TestCableSegmentsGenerator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void identicalPhasesGiveOneGroup();
    void measuredFromStationBRunsBackwards();
    void segmentsOnOnePhaseOnly();
    void csvHasNoLayoutRows();
    void planWithoutSwitchesIsStillDrawn();
    void reportDrawsItsOwnCable();

private:
    ReportFixture::Scene m_scene;
    // Borrowed from the report in m_scene; station descriptions are set on this object because the
    // report prints its own cable.
    Cable* m_cable = nullptr;
};

void TestCableSegmentsGenerator::initTestCase()
{
    QVERIFY(ReportFixture::startCore());
    m_scene = ReportFixture::makeScene();
    QVERIFY(m_scene.report);
    m_cable = m_scene.report->cable(m_scene.cable->id());
    QVERIFY(m_cable);
    // Two different texts, so that the termination rows show which end of the cable comes first.
    m_cable->stationA()->setDescription(QStringLiteral("North hall"));
    m_cable->stationB()->setDescription(QStringLiteral("South yard"));
    QVERIFY(useTemplate(m_scene.report, true, true));
}

void TestCableSegmentsGenerator::identicalPhasesGiveOneGroup()
{
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, m_scene.report));
    const ReportDataTable table = jointTable(source);
    QCOMPARE(table.columns.size(), 6);
    QCOMPARE(table.columns.at(1).name, QStringLiteral("Start"));
    const QStringList rows = rowTexts(table);
    // The three phases are alike and merge into one group: two heading rows, then termination,
    // section, joint, section and termination.
    QCOMPARE(rows.size(), 7);
    // The second cell is the start position, but negative values mark layout rows: -2 and -3 open
    // the group and -1 stands for a cable section. Only values from 0 upwards are distances.
    QCOMPARE(rows.at(0), QStringLiteral("All Phases|-2||All Phases||"));
    QCOMPARE(rows.at(1), QStringLiteral("All Phases|-3||||"));
    QCOMPARE(rows.at(2), QStringLiteral("All Phases|0||Termination|North hall|"));
    // Only the beginning is compared, because the remaining cells depend on the fixture's segment
    // data. The whole row is printed if the check fails.
    QVERIFY2(rows.at(3).startsWith(QStringLiteral("All Phases|-1|1|Cable Section 100 m|")),
             qPrintable(rows.at(3)));
    // The joint sits where the first section ends, at 100 m, and the far termination follows at
    // 100 + 300 = 400 m.
    QVERIFY2(rows.at(4).startsWith(QStringLiteral("All Phases|100||Joint|")),
             qPrintable(rows.at(4)));
    QVERIFY2(rows.at(5).startsWith(QStringLiteral("All Phases|-1|2|Cable Section 300 m|")),
             qPrintable(rows.at(5)));
    QCOMPARE(rows.at(6), QStringLiteral("All Phases|400||Termination|South yard|"));
    QCOMPARE(source.parameter(QStringLiteral("CableJointsGroupHeader")).toString(),
             QStringLiteral("Segments"));
    QCOMPARE(source.parameter(QStringLiteral("CablePlanImageFile")).toString(),
             dir.filePath(QStringLiteral("NCReportDataCablePlanImage.png")));
    const QImage plan(dir.filePath(QStringLiteral("NCReportDataCablePlanImage.png")));
    // The width comes from the configuration, so the test holds for whatever value is set there.
    QCOMPARE(plan.width(), GlobalConfiguration::instance()->printCablePlanWidth());
}

void TestCableSegmentsGenerator::measuredFromStationBRunsBackwards()
{
    Task* task = m_scene.report->task();
    const QUuid before = task->stationId();
    task->setStationId(m_cable->stationB()->id());
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    const bool built = build(source, m_scene.report);
    // Put back before any check can leave the function, since the tests after this one expect to
    // measure from station A.
    task->setStationId(before);
    QVERIFY(built);
    const QStringList rows = rowTexts(jointTable(source));
    QCOMPARE(rows.size(), 7);
    QCOMPARE(rows.at(2), QStringLiteral("All Phases|0||Termination|South yard|"));
    QVERIFY2(rows.at(3).contains(QStringLiteral("Cable Section 300 m")), qPrintable(rows.at(3)));
    // Seen from station B the 300 m section comes first, which moves the joint from 100 to 300 m.
    // The total stays 400, and the termination texts change places.
    QVERIFY2(rows.at(4).startsWith(QStringLiteral("All Phases|300||Joint|")),
             qPrintable(rows.at(4)));
    QCOMPARE(rows.at(6), QStringLiteral("All Phases|400||Termination|North hall|"));
}

void TestCableSegmentsGenerator::segmentsOnOnePhaseOnly()
{
    // A separate scene, because the segments removed below would be lost to every later test.
    ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    Cable* cable = scene.report->cable(scene.cable->id());
    // Phases count from 0, so this clears the second and third and leaves the first, which the
    // table calls L1.
    for (int phase = 1; phase < 3; ++phase)
        for (const QUuid& id : cable->segmentsOfPhase(unsigned(phase)))
            cable->removeSegment(id);
    QVERIFY(useTemplate(scene.report, true, true));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, scene.report));
    const QStringList rows = rowTexts(jointTable(source));
    // The group keeps its seven rows; only the label changes from "All Phases" to the single
    // phase.
    QCOMPARE(rows.size(), 7);
    for (const QString& row : rows)
        QVERIFY2(row.startsWith(QStringLiteral("L1|")), qPrintable(row));
}

void TestCableSegmentsGenerator::csvHasNoLayoutRows()
{
    QTemporaryDir dir;
    CsvDataSource csv(dir.path());
    QVERIFY(build(csv, m_scene.report));
    const ReportDataTable table = jointTable(csv);
    QCOMPARE(table.columns.at(2).name, QStringLiteral("#"));
    QCOMPARE(table.columns.at(5).name, QStringLiteral("Termination"));
    // Each phase on its own: no merging outside the report engine.
    QCOMPARE(table.rows.size(), 15);
    for (const QVariantList& row : table.rows) {
        // None of the layout marks may reach the CSV table. Even section rows, which carry -1 in
        // the XML table, must have another start value here.
        QVERIFY(row.at(1).toString() != QLatin1String("-2"));
        QVERIFY(row.at(1).toString() != QLatin1String("-3"));
        QVERIFY(row.at(1).toString() != QLatin1String("-1"));
    }
    QCOMPARE(csv.parameter(QStringLiteral("CableJointsTitle")).toString(),
             QStringLiteral("Cable Plan"));
    QVERIFY(!csv.hasParameter(QStringLiteral("CablePlanImage")));
    // The directory was available to the source, so an empty listing shows that no plan picture
    // was drawn into it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());

    VrbDataSource vrb;
    QVERIFY(build(vrb, m_scene.report));
    QVERIFY(!vrb.hasParameter(QStringLiteral("CablePlanImage")));
}

void TestCableSegmentsGenerator::planWithoutSwitchesIsStillDrawn()
{
    // A new report over the same task and cable, so that switching both plans off does not touch
    // the shared one.
    Report* report = ReportFixture::storeReport(m_scene.task, m_scene.cable);
    QVERIFY(report);
    QVERIFY(useTemplate(report, false, false));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, report));
    // With both switches off the picture path is the only parameter left; CablePlanImageFile,
    // which the first test reads with both switches on, is not set.
    QCOMPARE(source.parameters().keys(), QStringList{QStringLiteral("CablePlanImage")});
    QVERIFY(source.tables().isEmpty());
    QVERIFY(!QImage(dir.filePath(QStringLiteral("NCReportDataCablePlanImage.png"))).isNull());
}

void TestCableSegmentsGenerator::reportDrawsItsOwnCable()
{
    // Printed with no task open.
    TaskController* controller = ReportFixture::core()->taskController();
    // A precondition of the whole test: the first picture must be made without an open task, so no
    // earlier test may leave one loaded.
    QVERIFY(!controller->currentTask());
    QTemporaryDir dir;
    // Each build gets its own folder, because the picture's file name is fixed and a second build
    // in the same place would overwrite the first.
    XmlDataSource alone(dir.filePath(QStringLiteral("alone")));
    QDir().mkpath(dir.filePath(QStringLiteral("alone")));
    QVERIFY(build(alone, m_scene.report));
    const QImage own(alone.parameter(QStringLiteral("CablePlanImage")).toString());
    // Two null images compare equal, so without this check the comparison further down could pass
    // with no picture at all.
    QVERIFY(!own.isNull());

    // Another cable of one section only, its task open in the program.
    ReportFixture::Scene other = ReportFixture::makeScene(true);
    QVERIFY(other.report);
    Cable* otherCable = other.report->cable(other.cable->id());
    for (int phase = 0; phase < 3; ++phase) {
        const QList<QUuid> ids = otherCable->segmentsOfPhase(unsigned(phase));
        // Starts at 1 to keep the first section of every phase, which makes this cable's plan
        // visibly different from the shared one.
        for (int i = 1; i < ids.size(); ++i)
            otherCable->removeSegment(ids.at(i));
    }
    QVERIFY(useTemplate(other.report, true, true));
    controller->loadTask(other.task->entityId(), false);
    // The task may not be current as soon as loadTask returns, so events are processed until it
    // is. Building earlier would only repeat the case with no open task.
    QTRY_VERIFY_WITH_TIMEOUT(controller->currentTask() == other.task, 10000);

    QDir().mkpath(dir.filePath(QStringLiteral("older")));
    XmlDataSource older(dir.filePath(QStringLiteral("older")));
    QVERIFY(build(older, m_scene.report));
    // QImage compares contents, so the picture must match the earlier one pixel for pixel although
    // another cable's task is now open.
    QCOMPARE(QImage(older.parameter(QStringLiteral("CablePlanImage")).toString()), own);

    QDir().mkpath(dir.filePath(QStringLiteral("current")));
    XmlDataSource current(dir.filePath(QStringLiteral("current")));
    QVERIFY(build(current, other.report));
    // The counter-check: the other report gives a different picture, so the match above is not
    // just a plan that looks the same for every cable.
    QVERIFY(QImage(current.parameter(QStringLiteral("CablePlanImage")).toString()) != own);
    // Closes the task again, so that the controller is left as this test found it.
    controller->unloadTask();
}

REPORT_TEST_MAIN(TestCableSegmentsGenerator)
#include "tst_cablesegmentsgenerator.moc"

// The IEC summary section: its switch, columns, rows and cells, and the IEC overview records it
// stages for the report.

#include "fixtures/iecfixture.h"

#include "data/displaytexts.h"
#include "db/cablerepository.h"
#include "db/databasemanager.h"
#include "db/overviewentities.h"
#include "db/overviewrepository.h"
#include "reports/csvdatasource.h"
#include "reports/iectablegenerator.h"
#include "reports/reporttemplate.h"
#include "reports/xmldatasource.h"

#include <QTemporaryDir>

using IecFixture::MeasurementSpec;
using IecFixture::PhaseSpec;
using ReportFixture::runOnWorker;

namespace {

// Runs the IEC generator through the fixture's worker helper, writing into a data source that the
// test owns. The source is passed by reference so the test can read its parameters and tables
// after the call, and the return value reports whether the section was generated.
bool build(AbstractReportDataSource& source, Report* report)
{
    return ReportFixture::buildOnWorker<IecTableGenerator>(source, report);
}

// Changes nothing but the IEC switch of the default template, so the other settings are the same
// in both states. The worker is waited for only after setTemplate succeeded, because && stops at
// the first false. The template object is deleted when the function returns.
bool useTemplate(Report* report, bool iecTables)
{
    QScopedPointer<ReportTemplate> t(ReportTemplate::createDefaultTemplate());
    t->setIecTables(iecTables);
    return report->setTemplate(*t) && ReportFixture::waitForWorker();
}

// Searches by id and returns a copy. An unknown id gives a table named "missing" without columns
// or rows, so a test can compare the id or the sizes and gets a plain failure instead of a null
// access.
ReportDataTable table(const AbstractReportDataSource& source, const QString& id)
{
    for (const ReportDataTable& t : source.tables())
        if (t.id == id)
            return t;
    return ReportDataTable{QStringLiteral("missing"), {}, {}};
}

Db::OverviewRepository* overview()
{
    return ReportFixture::core()->databaseManager()->overviewRepository();
}

// Reads what the repository holds at the moment, staged records included. Sorting makes the
// comparison independent of the order in which the records come back. Duplicates are kept, so an
// expected {0, 1, 2} also proves that no phase has two records.
QList<int> storedPhases(const QUuid& reportId)
{
    QList<int> phases;
    for (const Db::IecEntityPtr& entity : overview()->iecEntities(reportId))
        phases.append(entity->phaseIndex());
    std::sort(phases.begin(), phases.end());
    return phases;
}

// Gives every phase the same voltage and charge, so the tests can expect the same cells in all
// rows: 12350 V becomes "12.4" kV and 40e-12 C becomes "40" pC. The frequency alone differs
// between callers, and 0.0 leads to a "-" cell.
PhaseSpec phaseOf(int phase, double frequency)
{
    PhaseSpec spec;
    spec.phase = phase;
    spec.largestAmplitude = 12000.0;
    spec.frequency = frequency;
    spec.voltageAmplitude = 12350.0;
    spec.chargeAmplitude = 40e-12;
    return spec;
}

} // namespace

class TestIecTableGenerator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void switchedOffWritesNothing();
    void rowsColumnsAndCells();
    void withoutCapacity();
    void recordsStagedUntilSave();
    void cableWithoutPhasesKeepsRecords();
    void csvCellsStayInTheirColumns();
};

// Qt Test runs this slot before the other tests and skips them when it fails, so they can rely on
// a started core.
void TestIecTableGenerator::initTestCase()
{
    QVERIFY(ReportFixture::startCore());
}

void TestIecTableGenerator::switchedOffWritesNothing()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QVERIFY(useTemplate(scene.report, false));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, scene.report));
    // With the switch off the generator still reports success, but it must leave no trace in three
    // places: the header parameter, the table and the overview records.
    QVERIFY(!source.parameter(QStringLiteral("IecTableHeader")).isValid());
    QCOMPARE(table(source, QStringLiteral("IecTableDS")).id, QStringLiteral("missing"));
    QVERIFY(storedPhases(scene.report->entityId()).isEmpty());
}

void TestIecTableGenerator::rowsColumnsAndCells()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QVERIFY(useTemplate(scene.report, true));
    // A VLF CR test keeps its voltages as they are: 12350 V prints 12.4 kV at one decimal.
    MeasurementSpec spec;
    // Mode 5 matters for the expected PDIV cell. In mode 3 the voltage is multiplied by 1/√2, so
    // the same 12350 V would come to about 8733 V and print 8.7 kV.
    spec.semantic = 4;
    spec.operationMode = 5;
    spec.phases = {phaseOf(0, 0.0), phaseOf(1, 0.05), phaseOf(2, 50.0)};
    // One phase with a capacitance is enough for the fifteenth column to appear. The other two
    // phases then show "-" in it.
    spec.phases[0].capacitance = 2.2e-7;
    QVERIFY(IecFixture::addMeasurement(scene.task, spec));

    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, scene.report));
    QCOMPARE(source.parameter(QStringLiteral("IecTableHeader")).toString(),
             QStringLiteral("Summary"));
    QCOMPARE(source.parameter(QStringLiteral("IecTableTitle")).toString(),
             QStringLiteral("Summary"));
    const ReportDataTable t = table(source, QStringLiteral("IecTableDS"));
    QCOMPARE(t.columns.size(), 15);
    const QStringList titles = {QStringLiteral("Phase"),
                                QStringLiteral("Disturbance level [pC]"),
                                QStringLiteral("Sensitivity level [pC]"),
                                QStringLiteral("PDIV [kV rms]"),
                                QStringLiteral("PDEV [kV rms]"),
                                QStringLiteral("PD max [pC] (PDIV)"),
                                QStringLiteral("PD max [pC] (1 Uo)"),
                                QStringLiteral("PD Level [pC] (1 Uo)"),
                                QStringLiteral("PD max [pC] (1.7 Uo)"),
                                QStringLiteral("PD Level [pC] (1.7 Uo)"),
                                QStringLiteral("PD max [pC] (2 Uo)"),
                                QStringLiteral("PD Level [pC] (2 Uo)"),
                                QStringLiteral("Frequency [Hz]"),
                                QStringLiteral("Operating Mode")};
    for (int i = 0; i < titles.size(); ++i)
        QCOMPARE(t.columns.at(i).name, titles.at(i));
    // The unit in the capacity title is left open here, so just its beginning is compared. The
    // fourteen titles before it are compared in full.
    QVERIFY(t.columns.at(14).name.startsWith(QStringLiteral("Capacity [")));
    QCOMPARE(t.columns.at(0).type, 4);
    QCOMPARE(t.columns.at(1).type, 3);
    QCOMPARE(t.columns.at(13).type, 4);

    QCOMPARE(t.rows.size(), 3);
    GlobalConfiguration* config = GlobalConfiguration::instance();
    const QStringList frequencies = {QStringLiteral("-"), QStringLiteral("0.05"),
                                     QStringLiteral("50")};
    for (int phase = 0; phase < 3; ++phase) {
        const QVariantList& row = t.rows.at(phase);
        QCOMPARE(row.size(), 15);
        QCOMPARE(row.at(0).toString(), config->phaseName(phase));
        // No disturbance measurement was added to the task, so this cell stays "-" although the
        // row holds other values.
        QCOMPARE(row.at(1).toString(), QStringLiteral("-"));
        QCOMPARE(row.at(3).toString(), QStringLiteral("12.4"));
        QCOMPARE(row.at(5).toString(), QStringLiteral("40"));
        // Mode 5 never contributes to the k × Uo values.
        QCOMPARE(row.at(6).toString(), QStringLiteral("-"));
        QCOMPARE(row.at(12).toString(), frequencies.at(phase));
        QCOMPARE(row.at(13).toString(), operationModeText(5, true));
        // Compares two truth values: phase 0 must have a capacity, phases 1 and 2 must show "-".
        QCOMPARE(row.at(14).toString() == QLatin1String("-"), phase != 0);
    }
    // The records are there right after the build, without a save. They are only staged at this
    // point.
    QCOMPARE(storedPhases(scene.report->entityId()), (QList<int>{0, 1, 2}));
}

void TestIecTableGenerator::withoutCapacity()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QVERIFY(useTemplate(scene.report, true));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, scene.report));
    const ReportDataTable t = table(source, QStringLiteral("IecTableDS"));
    // Without a capacitance in any phase the capacity column is dropped altogether, which leaves
    // 14 columns. The rows do not depend on measurements: the three phases are listed even for an
    // empty task.
    QCOMPARE(t.columns.size(), 14);
    QCOMPARE(t.rows.size(), 3);
    // Nothing measured: every quantity shows "-", the operating mode as well.
    for (const QVariantList& row : t.rows)
        for (int i = 1; i < row.size(); ++i)
            QCOMPARE(row.at(i).toString(), QStringLiteral("-"));
}

void TestIecTableGenerator::recordsStagedUntilSave()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QVERIFY(useTemplate(scene.report, true));
    const QUuid reportId = scene.report->entityId();
    // An earlier, saved record of another phase.
    QSharedPointer<Db::IecEntity> earlier(new Db::IecEntity());
    earlier->setReportId(reportId);
    earlier->setPhaseIndex(7);
    // Staging and saving are separate steps. Both are needed here, because the later load() brings
    // back what was saved and drops what was merely staged.
    QVERIFY(overview()->setIecEntities(reportId, {earlier}));
    QVERIFY(overview()->saveReportData(reportId));

    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, scene.report));
    // The build replaces the report's whole set of records: phase 7 is gone from memory, not kept
    // beside the new phases.
    QCOMPARE(storedPhases(reportId), (QList<int>{0, 1, 2}));
    // A print that saves nothing leaves the stored records as they were.
    QVERIFY(overview()->load());
    QCOMPARE(storedPhases(reportId), QList<int>{7});

    // The load above discarded the staged records, so the section has to be built again before
    // there is anything new to save.
    QVERIFY(build(source, scene.report));
    QVERIFY(overview()->saveReportData(reportId));
    QVERIFY(overview()->load());
    QCOMPARE(storedPhases(reportId), (QList<int>{0, 1, 2}));
}

void TestIecTableGenerator::cableWithoutPhasesKeepsRecords()
{
    Db::DatabaseManager* db = ReportFixture::core()->databaseManager();
    // The cable is made through the repository instead of makeScene, which gives a cable without
    // phases. It has to be added and saved before registerCable, since the record handed over
    // there is looked up again by its id.
    Db::CableEntity entity = db->cableRepository()->createCable(QUuid::createUuid());
    entity.setVoltage(12000.0);
    QVERIFY(db->cableRepository()->add(entity) && db->cableRepository()->save(entity));
    Cable* cable = ReportFixture::core()->cableManager()->registerCable(
        db->cableRepository()->cable(entity.id()));
    QVERIFY(cable);
    Task* task = ReportFixture::storeTask(cable->id());
    QVERIFY(task);
    Report* report = ReportFixture::storeReport(task, cable);
    QVERIFY(report);
    QVERIFY(useTemplate(report, true));
    QSharedPointer<Db::IecEntity> earlier(new Db::IecEntity());
    earlier->setReportId(report->entityId());
    earlier->setPhaseIndex(1);
    QVERIFY(overview()->setIecEntities(report->entityId(), {earlier}));

    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, report));
    const ReportDataTable t = table(source, QStringLiteral("IecTableDS"));
    QCOMPARE(t.columns.size(), 14);
    QVERIFY(t.rows.isEmpty());
    // With no phase to report, the generator leaves the staged records of the report alone.
    // Replacing them with an empty list would lose the record of phase 1.
    QCOMPARE(storedPhases(report->entityId()), QList<int>{1});
}

void TestIecTableGenerator::csvCellsStayInTheirColumns()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QVERIFY(useTemplate(scene.report, true));
    MeasurementSpec spec;
    spec.semantic = 4;
    spec.operationMode = 5;
    spec.phases = {phaseOf(0, 0.05)};
    QVERIFY(IecFixture::addMeasurement(scene.task, spec));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("output.csv"));
    {
        // The inner block ends the life of the data source before the file is read.
        CsvDataSource source(dir.path());
        QVERIFY(build(source, scene.report));
        QVERIFY(source.write());
    }
    const QString text = QString::fromUtf8(ReportFixture::readFile(file));
    int rows = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // A data row is recognised by the name of phase 0 at its start, with or without an opening
        // quotation mark, as a CSV field may be quoted.
        if (!line.startsWith(GlobalConfiguration::instance()->phaseName(0)) &&
            !line.startsWith(QLatin1Char('"') + GlobalConfiguration::instance()->phaseName(0)))
            continue;
        ++rows;
        // A semicolon inside a cell, or a decimal comma turned into a separator, would change the
        // count of 14 fields. trimmed() first removes a carriage return left over from splitting
        // at the line feed.
        QCOMPARE(line.trimmed().split(QLatin1Char(';')).size(), 14);
        QVERIFY(line.contains(QStringLiteral("12.4")));
        QVERIFY(line.contains(QStringLiteral("0.05")));
    }
    // Without this count the test would pass even if no line had matched and none of the checks in
    // the loop had run.
    QCOMPARE(rows, 1);
}

REPORT_TEST_MAIN(TestIecTableGenerator)
#include "tst_iectablegenerator.moc"

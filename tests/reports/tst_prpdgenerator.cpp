// The PRPD section: the merged pattern of a phase over the task's voltage tests, the selected
// phases' pictures and rows, and the data sources that get none.

#include "fixtures/plotsectionfixture.h"

#include "reports/csvdatasource.h"
#include "reports/prpdgenerator.h"
#include "reports/reporttemplate.h"
#include "reports/vrbdatasource.h"
#include "reports/xmldatasource.h"

#include <QTemporaryDir>

#include <algorithm>

using namespace PlotSectionFixture;
using ReportFixture::LogCapture;
using ReportFixture::runOnWorker;
using ReportFixture::waitForWorker;

namespace {

bool build(AbstractReportDataSource& source, Report* report)
{
    return ReportFixture::buildOnWorker<PrPdGenerator>(source, report);
}

bool useTemplate(Report* report, const QHash<int, bool>& phases)
{
    QScopedPointer<ReportTemplate> t(ReportTemplate::createDefaultTemplate());
    for (int phase : {0, 1, 2})
        t->setPrpd(phase, phases.value(phase, false));
    return report->setTemplate(*t) && waitForWorker();
}

// A measurement of the semantic with one PRPD channel per phase of the map, holding its cells.
Measurement* addPrPdMeasurement(Task* task, int semantic, const QHash<int, QList<PrPdCell>>& cells)
{
    Measurement* m = newMeasurement(task, semantic);
    if (!m)
        return nullptr;
    QList<int> phases = cells.keys();
    std::sort(phases.begin(), phases.end());
    QList<ChannelKey> keys;
    for (int phase : qAsConst(phases))
        keys << addChannel(m, 40 + phase, 10, 10008, phase);
    if (!waitForWorker())
        return nullptr;
    for (int i = 0; i < phases.size(); ++i)
        if (keys.at(i).id < 0 || !setPrPd(m, keys.at(i), cells.value(phases.at(i))))
            return nullptr;
    return m;
}

QVector<QVector3D> pattern(Task* task, int phase)
{
    QVector<QVector3D> points;
    PrPdGenerator generator;
    runOnWorker([&] { points = generator.getPrPdData(task, phase); });
    return points;
}

// The box around the green dots of the plot area (the count scale at the right border left out).
QRect dots(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < int(image.width() * 0.9); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() > 180 && c.red() < 120 && c.blue() < 80)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

QString rectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestPrPdGenerator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void patternMergesVoltageTestsOfThePhase();
    void selectedPhasesGetPictures();
    void allPhasesOff();
    void otherDataSources();
};

void TestPrPdGenerator::initTestCase()
{
    QVERIFY(ReportFixture::startCore());
}

void TestPrPdGenerator::patternMergesVoltageTestsOfThePhase()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    const PrPdCell shared{90, 200, 3};
    // Voltage tests of every kind count; the other measurement kinds do not.
    QVERIFY(addPrPdMeasurement(scene.task, 7, {{0, {shared, {10, 150, 1}}}, {1, {{5, 5, 9}}}}));
    QVERIFY(addPrPdMeasurement(scene.task, 4, {{0, {shared}}}));
    QVERIFY(addPrPdMeasurement(scene.task, 5, {{0, {{270, 300, 2}}}}));
    for (int semantic : {2, 6, 10, 11})
        QVERIFY(addPrPdMeasurement(scene.task, semantic, {{0, {{180, 100, 50}}}}));
    // A PRPD channel whose pattern is still empty adds nothing.
    QVERIFY(addPrPdMeasurement(scene.task, 7, {{0, {}}}));
    // A voltage test without PRPD channels is passed over with a warning.
    QVERIFY(newMeasurement(scene.task, 7));

    LogCapture log;
    QVector<QVector3D> points = pattern(scene.task, 0);
    QVERIFY(log.contains(QStringLiteral("PrPdEvent channel not found in report")));
    std::sort(points.begin(), points.end(),
              [](const QVector3D& a, const QVector3D& b) { return a.x() < b.x(); });
    QCOMPARE(points.size(), 3);
    const int phases[] = {10, 90, 270};
    const int charges[] = {150, 200, 300};
    const float counts[] = {1, 6, 2};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(points.at(i).x(), float(phases[i] + 0.5));
        QVERIFY(qAbs(points.at(i).y() / chargeOfBin(charges[i]) - 1.0) < 1e-5);
        QCOMPARE(points.at(i).z(), counts[i]);
    }
    // Phase 1 sees only its own channel; phase 2 has none.
    const QVector<QVector3D> second = pattern(scene.task, 1);
    QCOMPARE(second.size(), 1);
    QCOMPARE(second.first().z(), 9.0f);
    QVERIFY(pattern(scene.task, 2).isEmpty());
}

void TestPrPdGenerator::selectedPhasesGetPictures()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    // A dense cluster left of the middle on L1, none on L3 (no PRPD channel at all).
    QList<PrPdCell> left;
    for (int p = 40; p < 60; ++p)
        for (int q = 150; q < 170; ++q)
            left.append({p, q, 5});
    QVERIFY(addPrPdMeasurement(scene.task, 7, {{0, left}, {1, left}}));
    QVERIFY(useTemplate(scene.report, {{0, true}, {1, false}, {2, true}}));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, scene.report));
    QCOMPARE(source.parameter(QStringLiteral("PrPdHeader")).toString(), QStringLiteral("PRPD"));
    QCOMPARE(source.parameter(QStringLiteral("PrPdTitle")).toString(), QStringLiteral("PRPD"));
    const ReportDataTable t = table(source, QStringLiteral("PrPdDS"));
    QCOMPARE(t.columns.size(), 3);
    QCOMPARE(t.rows.size(), 2);
    GlobalConfiguration* config = GlobalConfiguration::instance();
    QCOMPARE(
        t.rows.at(0),
        (QVariantList{
            scene.report->uuid().toString(), config->phaseName(0),
            QDir(dir.path()).absoluteFilePath(QStringLiteral("NCReportDataPrPdPhaseL1.png"))}));
    QCOMPARE(t.rows.at(1).at(1).toString(), config->phaseName(2));
    QVERIFY(t.rows.at(1).at(2).toString().endsWith(QStringLiteral("PrPdPhaseL3.png")));
    const QImage full(t.rows.at(0).at(2).toString());
    const QImage empty(t.rows.at(1).at(2).toString());
    QVERIFY(!full.isNull());
    QVERIFY(!empty.isNull());
    // The cluster (a count of 5, green on the count scale) is drawn at 40 to 60 degrees, in the
    // lower half of the charge axis; the empty pattern has no dot.
    const QRect cluster = dots(full);
    QVERIFY2(cluster.width() > 10 && cluster.height() > 5, qPrintable(rectText(cluster)));
    QVERIFY2(cluster.center().x() > 0.15 * full.width() &&
                 cluster.center().x() < 0.3 * full.width(),
             qPrintable(rectText(cluster)));
    QVERIFY2(cluster.center().y() > 0.5 * full.height() &&
                 cluster.center().y() < 0.75 * full.height(),
             qPrintable(rectText(cluster)));
    QVERIFY(dots(empty).isNull());
}

void TestPrPdGenerator::allPhasesOff()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QVERIFY(useTemplate(scene.report, {}));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, scene.report));
    QVERIFY(source.hasParameter(QStringLiteral("PrPdHeader")));
    QVERIFY(source.tables().isEmpty());
    QCOMPARE(filesIn(dir.path()), QStringList());
}

void TestPrPdGenerator::otherDataSources()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QVERIFY(addPrPdMeasurement(scene.task, 7, {{0, {{90, 200, 3}}}}));
    QVERIFY(useTemplate(scene.report, {{0, true}, {1, true}, {2, true}}));
    QTemporaryDir dir;
    CsvDataSource csv(dir.path());
    QVERIFY(build(csv, scene.report));
    QVERIFY(csv.parameters().isEmpty());
    QVERIFY(csv.tables().isEmpty());
    QCOMPARE(filesIn(dir.path()), QStringList());

    // The cable-database export has no folder: nothing is drawn into the working folder.
    const QStringList before = filesIn(QDir::currentPath());
    VrbDataSource vrb;
    QVERIFY(build(vrb, scene.report));
    QVERIFY(hasTable(vrb, QStringLiteral("PrPdDS")));
    QVERIFY(table(vrb, QStringLiteral("PrPdDS")).rows.isEmpty());
    QCOMPARE(filesIn(QDir::currentPath()), before);
}

REPORT_TEST_MAIN(TestPrPdGenerator)
#include "tst_prpdgenerator.moc"

// The charge-voltage section: the search for the stretch of a level or of the inception and
// extinction tests, the rows and their order, the pictures of each phase and the failures.

#include "fixtures/plotsectionfixture.h"

#include "reports/chargevoltagegenerator.h"
#include "reports/csvdatasource.h"
#include "reports/reporttemplate.h"
#include "reports/vrbdatasource.h"
#include "reports/xmldatasource.h"

#include <QTemporaryDir>

#include <cmath>

using namespace PlotSectionFixture;
using ReportFixture::LogCapture;
using ReportFixture::runOnWorker;
using ReportFixture::waitForWorker;

namespace {

// The fixture cable's operating voltage (peak, V).
const double Uo = 12000.0;

// Runs the section as a job on the worker and returns the generator's result, so a test can tell a
// failed build from one that wrote nothing.
bool build(AbstractReportDataSource& source, Report* report)
{
    return ReportFixture::buildOnWorker<ChargeVoltageGenerator>(source, report);
}

// A template row maps column numbers to values: column 1 holds the factor of Uo and the phases
// start at column 3. row(1.4, {0, 2}) fills columns 0 to 3 and 5. The factors -2 and -3 are
// markers that ask for the PDIV and PDEV rows instead of a level.
ReportTemplate::Row row(double factor, const QList<int>& phases)
{
    ReportTemplate::Row r{{0, 0.0}, {1, factor}, {2, 0.0}};
    for (int phase : phases)
        r.insert(phase + 3, 2.0);
    return r;
}

// Replaces the table of the default template as a whole, so an empty list gives a section without
// rows.
bool useTemplate(Report* report, const QList<ReportTemplate::Row>& rows)
{
    QScopedPointer<ReportTemplate> t(ReportTemplate::createDefaultTemplate());
    t->setChargeVoltageTable(rows);
    return report->setTemplate(*t) && waitForWorker();
}

QVector<float> constant(int n, double value)
{
    return QVector<float>(n, float(value));
}

// A charge curve that is zero except at the given sample indexes. An index has to be below n, and
// of two pairs with the same index the later one counts.
QVector<float> pulses(int n, const QList<QPair<int, double>>& at)
{
    QVector<float> samples(n, 0.0f);
    for (const auto& pulse : at)
        samples[pulse.first] = float(pulse.second);
    return samples;
}

// Three seconds at 100 Hz: Uo, then 2 Uo, then Uo again with the larger charge.
VoltagePhase levelPhase(int phase)
{
    VoltagePhase p;
    p.phase = phase;
    // Each chunk lasts one second, and the single charge curve spans all three. Its pulses at
    // samples 50, 150 and 250 fall at 0.5, 1.5 and 2.5 s, one in each chunk. The largest charge, 5
    // nC, lies in the chunk of 2 Uo, so a search for Uo that ignored the voltage would pick the
    // wrong stretch.
    p.amplitudeChunks = {constant(100, Uo), constant(100, 2 * Uo), constant(100, Uo)};
    p.charge = pulses(300, {{50, 1e-9}, {150, 5e-9}, {250, 2e-9}});
    return p;
}

// Calls findTimespan on the worker without building a section. The bounds are peak volts, or the
// same marker twice for the inception or extinction tests. The result's measurement is null when
// nothing was found.
ChargeVoltageGenerator::SearchResult search(const QList<Measurement*>& list, double lower,
                                            double upper, int phase)
{
    ChargeVoltageGenerator::SearchResult result;
    ChargeVoltageGenerator generator;
    runOnWorker([&] { result = generator.findTimespan(list, lower, upper, phase); });
    return result;
}

QColor chargeColour(int phase)
{
    return GlobalConfiguration::instance()->phaseColor(phase, GlobalConfiguration::DefaultStyle);
}

} // namespace

// Most tests build a section from a scene, voltage tests and template rows, then read the table
// and the pictures it names. The others call search() and look at the stretch itself, which shows
// a wrong choice more directly than a picture.
class TestChargeVoltageGenerator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsWithoutMeasurements();
    void levelsAndMarkersFindTheirStretch();
    void markerVoltageFallsBackToTestVoltage();
    void levelWindowIsStrict_data();
    void levelWindowIsStrict();
    void equalChargeKeepsTheFirst();
    void sineWindow_data();
    void sineWindow();
    void everyPhaseShowsItsOwnCurves();
    void missingCableFails();
    void otherDataSources();
};

void TestChargeVoltageGenerator::initTestCase()
{
    QVERIFY(ReportFixture::startCore());
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.cable);
    // Amplitudes, voltage texts and file names in these tests are worked out from Uo. If the
    // fixture's cable got another voltage, this would fail here first.
    QCOMPARE(scene.cable->operationVoltage(), Uo);
}

void TestChargeVoltageGenerator::rowsWithoutMeasurements()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    const QList<int> all{0, 1, 2};
    // Five of the seven factors give rows, each for three phases, which makes 15. A level is
    // searched 0.051 to either side of its factor, so 0.05 would start at -0.001 and is dropped
    // like 0.
    QVERIFY(useTemplate(scene.report, {row(-3, all), row(-2, all), row(1, all), row(1.4, all),
                                       row(2, all), row(0, all), row(0.05, all)}));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, scene.report));
    QCOMPARE(source.parameters().size(), 5);
    QCOMPARE(source.parameter(QStringLiteral("ChargeVoltageHeader")).toString(),
             QStringLiteral("Q(t)/U(t)"));
    QCOMPARE(source.parameter(QStringLiteral("ChargeVoltageTitle")).toString(),
             QStringLiteral("Q(t)/U(t)"));
    QCOMPARE(source.parameter(QStringLiteral("NoChargeVoltagePdevPlot")).toString(),
             QStringLiteral("No PDEV found"));
    // The table is written although the task has no measurements. Its rows lack the picture path,
    // and the marker rows lack a voltage too.
    const ReportDataTable t = table(source, QStringLiteral("ChargeVoltageDS"));
    QCOMPARE(t.columns.size(), 6);
    QCOMPARE(t.columns.at(3).type, 3);
    // PDIV rows, then PDEV rows, then the levels in template order; levels reaching below 0
    // give none.
    QCOMPARE(t.rows.size(), 15);
    GlobalConfiguration* config = GlobalConfiguration::instance();
    // Uo, 1.4 Uo and 2 Uo as rms values.
    const QStringList levelTexts{QStringLiteral("8.5kV"), QStringLiteral("11.9kV"),
                                 QStringLiteral("17kV")};
    // Three rows per block, one for each phase: i % 3 is the phase, and from row 6 on (i - 6) / 3
    // is the level. Row 10 is phase 1 at 1.4 Uo, 11.9 kV, being 16800 V divided by the square root
    // of two.
    for (int i = 0; i < 15; ++i) {
        const QVariantList& r = t.rows.at(i);
        QCOMPARE(r.at(0).toString(), config->phaseName(i % 3));
        QCOMPARE(r.at(3).toDouble(), 0.051);
        QCOMPARE(r.at(4).toString(), QString());
        // PDIV comes first although the template lists -3 ahead of -2.
        if (i < 3)
            QCOMPARE(r.mid(1, 5),
                     (QVariantList{QString(), -2.0, 0.051, QString(), QStringLiteral("PDIV")}));
        else if (i < 6)
            QCOMPARE(r.mid(1, 5),
                     (QVariantList{QString(), -3.0, 0.051, QString(), QStringLiteral("PDEV")}));
        else
            QCOMPARE(r.at(1).toString(), levelTexts.at((i - 6) / 3));
    }
    QCOMPARE(filesIn(dir.path()), QStringList());
}

void TestChargeVoltageGenerator::levelsAndMarkersFindTheirStretch()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QVERIFY(addVoltageTest(scene.task, 7, {levelPhase(0)}));
    // Inception: positive amplitude in both chunks; the newest stretch is taken.
    VoltagePhase inception;
    // Neither 0.5 nor 0.9 Uo lies in the window of a level used here, so these chunks cannot serve
    // the rows of 1, 1.4 and 2 Uo.
    inception.amplitudeChunks = {constant(100, 0.5 * Uo), constant(100, 0.9 * Uo)};
    // The only pulse lies in the first chunk, yet the second is expected for a marker. Its choice
    // goes by time, not by charge.
    inception.charge = pulses(200, {{20, 1e-9}});
    inception.inceptionVoltage = 18000.0;
    QVERIFY(addVoltageTest(scene.task, 4, {inception}));
    // Same curves as the inception test, but with the extinction voltage set and the inception
    // voltage cleared, so each marker row can be told by its own voltage.
    VoltagePhase extinction = inception;
    extinction.inceptionVoltage = QVariant();
    extinction.extinctionVoltage = 9000.0;
    QVERIFY(addVoltageTest(scene.task, 5, {extinction}));
    // The template mixes levels and markers on purpose. The table must still start with PDIV and
    // PDEV and then keep the levels as 1, 1.4 and 2.
    QVERIFY(useTemplate(scene.report,
                        {row(1, {0}), row(-3, {0}), row(-2, {0}), row(1.4, {0}), row(2, {0})}));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, scene.report));
    const ReportDataTable t = table(source, QStringLiteral("ChargeVoltageDS"));
    QCOMPARE(t.rows.size(), 5);
    const auto path = [&](const QString& name) {
        return QDir(dir.path()).absoluteFilePath(QStringLiteral("NCReportData") + name);
    };
    const QString l1 = GlobalConfiguration::instance()->phaseName(0);
    // The text shows the rms value and the file name the peak: 18000 V divided by the square root
    // of two is 12.7 kV. In the same way 9000 V becomes 6.4 kV in the next row.
    QCOMPARE(t.rows.at(0), (QVariantList{l1, QStringLiteral("12.7kV"), -2.0, 0.051,
                                         path(QStringLiteral("ChargeVoltagePlot-L1-18000V.png")),
                                         QStringLiteral("PDIV")}));
    QCOMPARE(t.rows.at(1), (QVariantList{l1, QStringLiteral("6.4kV"), -3.0, 0.051,
                                         path(QStringLiteral("ChargeVoltagePlot-L1-9000V.png")),
                                         QStringLiteral("PDEV")}));
    QCOMPARE(t.rows.at(2).mid(1, 4),
             (QVariantList{QStringLiteral("8.5kV"), 1.0, 0.051,
                           path(QStringLiteral("ChargeVoltagePlot-L1-12000V.png"))}));
    // 1.4 Uo is 16800 V, and the chunks hold 12000 and 24000 V. The row keeps its voltage text,
    // but without a stretch there is no picture.
    QCOMPARE(t.rows.at(3).mid(1, 4),
             (QVariantList{QStringLiteral("11.9kV"), 1.4, 0.051, QString()}));
    QCOMPARE(t.rows.at(4).at(4).toString(),
             path(QStringLiteral("ChargeVoltagePlot-L1-24000V.png")));
    for (int i : {0, 1, 2, 4})
        QVERIFY(colouredPixels(QImage(t.rows.at(i).at(4).toString()), chargeColour(0)) > 20);

    // Searched directly: the level's stretch is the chunk with the larger charge, the marker's
    // the newest chunk.
    const ChargeVoltageGenerator::SearchResult level =
        search(scene.task->measurementsOfSemantic(7), Uo * 0.949, Uo * 1.051, 0);
    QVERIFY(level.measurement);
    QCOMPARE(level.timespan.begin(), 2.0);
    // Passing -2 for both bounds asks for the inception search. The second chunk starts after 100
    // samples at 100 Hz, which is 1.0 s.
    const ChargeVoltageGenerator::SearchResult marker =
        search(scene.task->measurementsOfSemantic(4), -2, -2, 0);
    QVERIFY(marker.measurement);
    QCOMPARE(marker.timespan.begin(), 1.0);
}

void TestChargeVoltageGenerator::markerVoltageFallsBackToTestVoltage()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    VoltagePhase withTestVoltage;
    withTestVoltage.phase = 1;
    withTestVoltage.amplitudeChunks = {constant(100, 0.8 * Uo)};
    withTestVoltage.charge = pulses(100, {{20, 1e-9}});
    // There is no inception voltage, so the row has to show this one: 15000 V peak, or 10.6 kV
    // rms.
    withTestVoltage.currentTestVoltage = 15000.0;
    QVERIFY(addVoltageTest(scene.task, 4, {withTestVoltage}));
    // With neither voltage known the stretch is still found and drawn. The text stays empty and
    // the file name gets 0V.
    VoltagePhase bare = withTestVoltage;
    bare.phase = 2;
    bare.currentTestVoltage = QVariant();
    QVERIFY(addVoltageTest(scene.task, 4, {bare}));
    QVERIFY(useTemplate(scene.report, {row(-2, {1, 2})}));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, scene.report));
    const ReportDataTable t = table(source, QStringLiteral("ChargeVoltageDS"));
    QCOMPARE(t.rows.size(), 2);
    QCOMPARE(t.rows.at(0).at(1).toString(), QStringLiteral("10.6kV"));
    QVERIFY(t.rows.at(0).at(4).toString().endsWith(QStringLiteral("-15000V.png")));
    QCOMPARE(t.rows.at(1).at(1).toString(), QString());
    QVERIFY(t.rows.at(1).at(4).toString().endsWith(QStringLiteral("-0V.png")));
}

void TestChargeVoltageGenerator::levelWindowIsStrict_data()
{
    QTest::addColumn<float>("amplitude");
    QTest::addColumn<bool>("found");
    // Whole numbers of this size are exact in a float, so 10510 and 9490 meet the bounds precisely
    // and show that a value on a bound is outside.
    QTest::newRow("at the upper bound") << 10510.0f << false;
    QTest::newRow("just inside") << 10509.0f << true;
    QTest::newRow("at the lower bound") << 9490.0f << false;
    QTest::newRow("middle") << 10000.0f << true;
}

void TestChargeVoltageGenerator::levelWindowIsStrict()
{
    QFETCH(float, amplitude);
    QFETCH(bool, found);
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.task);
    VoltagePhase p;
    p.amplitudeChunks = {constant(100, amplitude)};
    p.charge = pulses(100, {{10, 1e-9}});
    Measurement* m = addVoltageTest(scene.task, 7, {p});
    QVERIFY(m);
    // Uo = 10000 V and k = 1.
    const ChargeVoltageGenerator::SearchResult result = search({m}, 9490.0, 10510.0, 0);
    QCOMPARE(result.measurement != nullptr, found);
}

void TestChargeVoltageGenerator::equalChargeKeepsTheFirst()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.task);
    VoltagePhase p;
    p.amplitudeChunks = {constant(100, Uo)};
    p.charge = pulses(100, {{10, 1e-9}});
    Measurement* first = addVoltageTest(scene.task, 7, {p});
    Measurement* second = addVoltageTest(scene.task, 11, {p});
    QVERIFY(first && second);
    // Both measurements hold the same curves. Searching the list in both orders shows that the
    // place in the list decides a tie, not the semantic or which one was added first.
    QCOMPARE(search({first, second}, Uo * 0.949, Uo * 1.051, 0).measurement, first);
    QCOMPARE(search({second, first}, Uo * 0.949, Uo * 1.051, 0).measurement, second);
}

void TestChargeVoltageGenerator::sineWindow_data()
{
    // Amplitude is present from second `from` to second `to`, and one period is cut around its
    // middle. For 40 to 70 the middle is 55, giving 50 to 60. For 40 to 50 it would be 40 to 50,
    // but the charge starts at 42, so the window moves to 42 to 52. Six seconds of charge from 47
    // cannot hold a period, so they are taken whole, 47 to 53.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<double>("chargeBegin");
    QTest::addColumn<int>("chargeSamples");
    QTest::addColumn<double>("pulseAt");
    QTest::addColumn<double>("begin");
    QTest::addColumn<double>("end");
    // 0.1 Hz: one period is 10 s.
    QTest::newRow("centred") << 40 << 70 << 0.0 << 100 << 55.0 << 50.0 << 60.0;
    QTest::newRow("held at the charge's begin") << 40 << 50 << 42.0 << 58 << 45.0 << 42.0 << 52.0;
    QTest::newRow("charge shorter than a period") << 40 << 70 << 47.0 << 6 << 50.0 << 47.0 << 53.0;
}

void TestChargeVoltageGenerator::sineWindow()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(double, chargeBegin);
    QFETCH(int, chargeSamples);
    QFETCH(double, pulseAt);
    QFETCH(double, begin);
    QFETCH(double, end);
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.task);
    VoltagePhase p;
    // At one sample per second an index is also a time in seconds.
    p.sampleRate = 1.0;
    QVector<float> amplitude(100, 0.0f);
    for (int i = from; i <= to; ++i)
        amplitude[i] = float(Uo);
    p.amplitudeChunks = {amplitude};
    // The pulse is given as a time and has to be turned into an index of the charge curve: 45 with
    // a beginning at 42 is sample 3.
    p.charge = pulses(chargeSamples, {{int(pulseAt - chargeBegin), 1e-9}});
    p.chargeBegin = chargeBegin;
    p.frequency = 0.1;
    // VLF sine.
    Measurement* m = addVoltageTest(scene.task, 7, {p}, 3);
    QVERIFY(m);
    // Depending on whether the stretch ends at sample 70 or 71, its middle is 55 or 55.5. That is
    // why the bounds are compared within half a second.
    const ChargeVoltageGenerator::SearchResult result = search({m}, Uo * 0.949, Uo * 1.051, 0);
    QVERIFY(result.measurement);
    // The stretch found ends at the last sample inside or at the next one.
    QVERIFY2(qAbs(result.timespan.begin() - begin) <= 0.5 &&
                 qAbs(result.timespan.end() - end) <= 0.5,
             qPrintable(result.timespan.toString()));
    // The length may not vary as the bounds do: it is exactly one period of 10 s, except where the
    // charge has fewer than ten samples.
    QVERIFY(qAbs(result.timespan.length() - 10.0) < 1e-9 || chargeSamples < 10);
}

void TestChargeVoltageGenerator::everyPhaseShowsItsOwnCurves()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    // The three phases carry identical curves in one measurement, so colour is the only sign of a
    // curve drawn into another phase's picture.
    QVERIFY(addVoltageTest(scene.task, 7, {levelPhase(0), levelPhase(1), levelPhase(2)}));
    QVERIFY(useTemplate(scene.report, {row(1, {0, 1, 2})}));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, scene.report));
    const ReportDataTable t = table(source, QStringLiteral("ChargeVoltageDS"));
    QCOMPARE(t.rows.size(), 3);
    for (int phase = 0; phase < 3; ++phase) {
        const QImage image(t.rows.at(phase).at(4).toString());
        QVERIFY(!image.isNull());
        for (int other = 0; other < 3; ++other) {
            // Each picture is searched for all three colours: its own must be clearly there and
            // the two others practically absent.
            const int pixels = colouredPixels(image, chargeColour(other));
            if (other == phase)
                QVERIFY2(pixels > 20, qPrintable(QString::number(pixels)));
            else
                QVERIFY2(pixels < 5, qPrintable(QStringLiteral("%1 in %2").arg(other).arg(phase)));
        }
    }
}

void TestChargeVoltageGenerator::missingCableFails()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.task);
    ReportManager* reports = ReportFixture::core()->reportManager();
    // The report has the task but an empty id in place of a cable.
    Report* report = reports->createReport(QUuid());
    QVERIFY(report);
    QVERIFY(report->addTask(scene.task));
    QVERIFY(reports->saveReport(report));
    // An empty table would leave the section nothing to do, so a level is asked for.
    QVERIFY(useTemplate(report, {row(1, {0})}));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    LogCapture log;
    QVERIFY(!build(source, report));
    // Exactly one line may carry both the generator's prefix and the message.
    QCOMPARE(log.count({QStringLiteral("[ChargeVoltageGenerator]:"),
                        QStringLiteral("Cable not found in report")}),
             1);
    // The failure comes before anything is written, so not even the header is left in the source.
    QVERIFY(source.parameters().isEmpty());
    QVERIFY(source.tables().isEmpty());
}

void TestChargeVoltageGenerator::otherDataSources()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QVERIFY(addVoltageTest(scene.task, 7, {levelPhase(0)}));
    QVERIFY(useTemplate(scene.report, {row(1, {0})}));
    QTemporaryDir dir;
    CsvDataSource csv(dir.path());
    // For CSV the section succeeds but writes nothing, although the same measurement and template
    // would give an XML row.
    QVERIFY(build(csv, scene.report));
    QVERIFY(csv.parameters().isEmpty());
    QVERIFY(csv.tables().isEmpty());

    // The VRB source has no directory of its own, so the current one is compared before and after
    // to notice a stray picture.
    const QStringList before = filesIn(QDir::currentPath());
    VrbDataSource vrb;
    QVERIFY(build(vrb, scene.report));
    QVERIFY(table(vrb, QStringLiteral("ChargeVoltageDS")).rows.isEmpty());
    QCOMPARE(filesIn(QDir::currentPath()), before);

    // Without template rows nothing is written.
    QVERIFY(useTemplate(scene.report, {}));
    XmlDataSource none(dir.path());
    QVERIFY(build(none, scene.report));
    QVERIFY(none.parameters().isEmpty());
    QVERIFY(none.tables().isEmpty());
}

// The class with Q_OBJECT is declared in this cpp file, so its moc output has to be included
// below.
REPORT_TEST_MAIN(TestChargeVoltageGenerator)
#include "tst_chargevoltagegenerator.moc"

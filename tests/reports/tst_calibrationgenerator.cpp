// The calibration section: which phases get rows, the values and pictures of each row, and the
// three kinds of data source.

#include "fixtures/plotsectionfixture.h"

#include "core/unitconverter.h"
#include "data/uuidtext.h"
#include "processing/mapping/pdeventdata.h"
#include "reports/calibrationgenerator.h"
#include "reports/csvdatasource.h"
#include "reports/reporttemplate.h"
#include "reports/vrbdatasource.h"
#include "reports/xmldatasource.h"

#include <QTemporaryDir>

#include <cmath>

using Pulses = QList<QPair<double, double>>;
// A type with a comma in its template arguments would reach the macro as two arguments, so the
// alias is registered instead. The registration lets a list of pulse pairs travel through the
// QVariant columns of displayTimespan_data.
Q_DECLARE_METATYPE(Pulses)

using namespace PlotSectionFixture;
using ReportFixture::LogCapture;
using ReportFixture::waitForWorker;

namespace {

// Samples per second. With 1000 samples the curve covers 0 to 0.001 s, so the event times in these
// tests, given in seconds, have to stay below 0.001 to lie on the curve.
constexpr double PdRate = 1e6;
constexpr int PdSamples = 1000; // 1 ms of PD curve

// Runs the whole section as one job of the worker and hands back what the generator returned. A
// test that must look at the job queue while the section is still inside its job cannot use this
// and starts the job itself.
bool build(AbstractReportDataSource& source, Report* report)
{
    return ReportFixture::buildOnWorker<CalibrationGenerator>(source, report);
}

bool useTemplate(Report* report, const QHash<int, bool>& phases)
{
    // The created template belongs to this function and is deleted on return, after setTemplate
    // has used it.
    QScopedPointer<ReportTemplate> t(ReportTemplate::createDefaultTemplate());
    // Writes the flag of each of the four phase numbers, 1000 being the one for all phases
    // together. A phase missing from the hash is switched off explicitly, so {{2, true}} clears 0,
    // 1 and 1000 whatever the default template had chosen.
    for (int phase : {0, 1, 2, 1000})
        t->setPhaseCalibration(phase, phases.value(phase, false));
    // The wait is skipped when setTemplate fails. Otherwise the queued work is finished before a
    // test starts its build.
    return report->setTemplate(*t) && waitForWorker();
}

// The defaults describe a complete calibration of phase 0: one event channel with one pulse pair
// at 0.4 and 0.6 ms, a charge of 100 pC and a length of 1234.5 m. A test changes just the fields
// it is about, and the expected texts repeat these numbers.
struct CalibrationSpec
{
    int phase = 0;
    int semantic = 2;
    // Pulse pairs of each PD event channel.
    QList<QList<QPair<double, double>>> eventChannels = {{{0.0004, 0.0006}}};
    // Invalid: the PD device has no nominal charge.
    QVariant nominalCharge = 100e-12;
    // Charge stored under a second device. It stays invalid except in the test of the fallback.
    QVariant otherDeviceCharge;
    double length = 1234.5;
};

// A calibration measurement with a PD curve of 1 ms (a sine of 1 nC), its event channels, the
// length and velocity it established and the nominal charge.
Measurement* addCalibration(Task* task, const CalibrationSpec& spec)
{
    Measurement* m = newMeasurement(task, spec.semantic);
    if (!m)
        return nullptr;
    // The argument grows by 0.05 rad per sample, so 1000 samples make 50 rad, nearly eight
    // periods. That gives the picture enough curve for the pixel counts.
    QVector<float> samples(PdSamples);
    for (int i = 0; i < PdSamples; ++i)
        samples[i] = float(1e-9 * std::sin(i * 0.05));
    addSamples(m, 1, 10002, spec.phase, PdRate, 0.0, samples);
    // Channel 1 is the PD curve, so the event channels are numbered from 2 in the order of the
    // spec. The expected picture names contain these ids: the second event channel appears as
    // EventChannel3.
    int id = 2;
    QList<ChannelKey> eventKeys;
    for (int i = 0; i < spec.eventChannels.size(); ++i)
        eventKeys << addChannel(m, id++, 3, 10001, spec.phase, 1.0);
    // Length and velocity are stored under an empty device, while the charge is stored per device:
    // once under the default one of addParameter and once under otherDevice().
    addParameter(m, 9, spec.phase, -1, spec.length, QStringLiteral("m"), ManagedDeviceUuid());
    addParameter(m, 10, spec.phase, -1, 1.6e8, QStringLiteral("m/s"), ManagedDeviceUuid());
    addParameter(m, 14, spec.phase, -1, spec.nominalCharge, QStringLiteral("C"));
    addParameter(m, 14, spec.phase, -1, spec.otherDeviceCharge, QStringLiteral("C"), otherDevice());
    // The channels and parameters are worked off before events are put into the channels by key.
    if (!waitForWorker())
        return nullptr;
    // A channel with an empty pulse list still exists in the measurement but gets no events. This
    // is how the case of a calibration without events is made.
    for (int i = 0; i < eventKeys.size(); ++i)
        if (!spec.eventChannels.at(i).isEmpty() &&
            !addEvents(m, eventKeys.at(i), spec.eventChannels.at(i)))
            return nullptr;
    // Null stands for a failure in any of the steps, so a caller needs one QVERIFY on the result.
    return releaseData(m) ? m : nullptr;
}

// The colour is read from the configuration, so the pixel counts keep working when a phase colour
// is changed there.
QColor phaseColour(int phase)
{
    return GlobalConfiguration::instance()->phaseColor(phase, GlobalConfiguration::DefaultStyle);
}

} // namespace

// The tests that build a section share one course: make a scene, add calibrations, choose phases
// in the template, build into a data source, then read its table and the picture files.
// displayTimespan needs none of this, as it calls a static function with plain values.
class TestCalibrationGenerator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void selectedPhasesGiveRowsWithPictures();
    void nothingSelectedWritesNothing();
    void allPhasesCalibration();
    void nominalChargeFallsBackOnlyInDataFile();
    void everyEventChannelGivesItsRow();
    void aCalibrationOfSeveralPhasesPairsEachPhasesOwnChannels();
    void withoutEventsThePdCurveIsPlotted();
    void displayTimespan_data();
    void displayTimespan();
    void otherDataSources();
};

void TestCalibrationGenerator::initTestCase()
{
    // Qt Test runs this slot first and skips the tests when it fails, so they can rely on a
    // started core.
    QVERIFY(ReportFixture::startCore());
}

void TestCalibrationGenerator::selectedPhasesGiveRowsWithPictures()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    // An older calibration of phase 0 loses against the newer one.
    CalibrationSpec older;
    // A length unlike the default 1234.5 makes a row taken from the older calibration visible in
    // the length column.
    older.length = 999.0;
    QVERIFY(addCalibration(scene.task, older));
    QList<Measurement*> calibrations;
    for (int phase : {0, 1, 2}) {
        CalibrationSpec spec;
        spec.phase = phase;
        // Phase 1 gets the other semantic and is also the phase left unselected below, so both
        // expected rows come from calibrations of semantic 2.
        spec.semantic = phase == 1 ? 3 : 2;
        calibrations << addCalibration(scene.task, spec);
        QVERIFY(calibrations.last());
    }
    QVERIFY(useTemplate(scene.report, {{0, true}, {1, false}, {2, true}, {1000, false}}));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    // The read, refresh and free jobs the section queues from inside the print job have run
    // when it returns: nothing of theirs is left for after the print.
    bool built = false;
    QList<BackgroundWorker::JobInfo> unfinished;
    BackgroundWorker* worker = ReportFixture::core()->backgroundWorker();
    LogCapture log;
    // The generator runs directly in this job because the queue has to be read before the job
    // ends. Read after runOnWorker returned, leftover jobs could already have been worked off and
    // the check would prove nothing.
    QVERIFY(ReportFixture::runOnWorker([&] {
        CalibrationGenerator generator;
        built = generator.build(source, scene.report);
        unfinished = worker->unfinishedJobs();
    }));
    QVERIFY(built);
    // The event views are made as what they are, without a complaint about the channel's type.
    QVERIFY(!log.contains(QStringLiteral("invalid type")));
    // Other jobs may be unfinished at this point, so a job counts as left over from the section
    // only when its name contains "Channel".
    for (const BackgroundWorker::JobInfo& job : qAsConst(unfinished))
        QVERIFY2(!job.name.contains(QStringLiteral("Channel")), qPrintable(job.name));
    QCOMPARE(source.parameter(QStringLiteral("CalibrationHeader")).toString(),
             QStringLiteral("Calibration"));
    QCOMPARE(source.parameter(QStringLiteral("CableCalibrationTitle")).toString(),
             QStringLiteral("Calibration"));
    const ReportDataTable t = table(source, QStringLiteral("CableCalibrationDS"));
    QCOMPARE(t.columns.size(), 12);
    QCOMPARE(t.columns.at(3).name, QStringLiteral("PhaseId"));
    QCOMPARE(t.columns.at(3).type, 3);
    QCOMPARE(t.columns.at(11).name, QStringLiteral("CableNominalCharge"));
    QCOMPARE(t.rows.size(), 2);
    // Row i belongs to phases[i], since the unselected phase 1 leaves no gap in the table. The
    // list of calibrations was filled for phases 0, 1 and 2 in turn and is therefore indexed by
    // the phase itself.
    const int phases[] = {0, 2};
    for (int i = 0; i < 2; ++i) {
        const int phase = phases[i];
        const QVariantList& row = t.rows.at(i);
        QCOMPARE(row.at(0).toString(), scene.report->uuid().toString());
        QCOMPARE(row.at(1).toString(), uuidToText(calibrations.at(phase)->entityId()));
        QCOMPARE(row.at(2).toString(), device().toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(row.at(3).toInt(), phase);
        QCOMPARE(row.at(4).toString(), GlobalConfiguration::instance()->phaseName(phase));
        // The name is made of the phase, the id of the PD curve and the id of the event channel,
        // which addCalibration numbers 1 and 2.
        const QString file =
            QStringLiteral("NCReportDataCalibrationPhase%1Channel1EventChannel2.png").arg(phase);
        QCOMPARE(row.at(5).toString(), file);
        QCOMPARE(row.at(6).toString(), QStringLiteral("Cable length"));
        QCOMPARE(row.at(7).toString(), UnitConverter::lengthText(1234.5));
        QCOMPARE(row.at(8).toString(), QStringLiteral("v/2"));
        QCOMPARE(row.at(9).toString(), UnitConverter::velocityText(1.6e8));
        QCOMPARE(row.at(10).toString(), QStringLiteral("Charge"));
        QCOMPARE(row.at(11).toString(), UnitConverter::chargeText(100e-12));
        const QImage image(dir.filePath(file));
        QVERIFY2(!image.isNull(), qPrintable(file));
        // A readable file could still be an empty diagram. The count of pixels in the phase's
        // colour shows that its curve was drawn.
        QVERIFY2(colouredPixels(image, phaseColour(phase)) > 100, qPrintable(file));
    }
    // Two files for four calibrations: neither the older one of phase 0 nor the unselected phase 1
    // leaves a picture behind.
    QCOMPARE(filesIn(dir.path()).size(), 2);
}

void TestCalibrationGenerator::nothingSelectedWritesNothing()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    CalibrationSpec spec;
    spec.phase = 1;
    QVERIFY(addCalibration(scene.task, spec));
    // Phase 0 is selected but has no calibration, phase 1 has one but is not selected.
    QVERIFY(useTemplate(scene.report, {{0, true}, {1000, true}}));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    // Having nothing to write is a success, not a failure, and the header and title parameters
    // stay out together with the table.
    QVERIFY(build(source, scene.report));
    QVERIFY(source.parameters().isEmpty());
    QVERIFY(source.tables().isEmpty());
}

void TestCalibrationGenerator::allPhasesCalibration()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    CalibrationSpec spec;
    spec.phase = 1000;
    QVERIFY(addCalibration(scene.task, spec));
    // Phases 0, 1 and 2 are selected too but have no calibration of their own. The measurement of
    // phase 1000 must not be repeated for them, hence the single row.
    QVERIFY(useTemplate(scene.report, {{0, true}, {1, true}, {2, true}, {1000, true}}));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, scene.report));
    const ReportDataTable t = table(source, QStringLiteral("CableCalibrationDS"));
    QCOMPARE(t.rows.size(), 1);
    QCOMPARE(t.rows.first().at(3).toInt(), 1000);
    QCOMPARE(t.rows.first().at(4).toString(), QStringLiteral("All Phases"));
    const QString file = t.rows.first().at(5).toString();
    QVERIFY(file.contains(QStringLiteral("CalibrationPhase1000")));
    QVERIFY(!QImage(dir.filePath(file)).isNull());
}

void TestCalibrationGenerator::nominalChargeFallsBackOnlyInDataFile()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    CalibrationSpec spec;
    spec.phase = 2;
    // Phase 2 is left with 500 pC at the other device and no charge at the PD device.
    spec.nominalCharge = QVariant();
    spec.otherDeviceCharge = 500e-12;
    QVERIFY(addCalibration(scene.task, spec));
    QVERIFY(useTemplate(scene.report, {{2, true}}));
    QTemporaryDir dir;
    XmlDataSource xml(dir.path());
    QVERIFY(build(xml, scene.report));
    const ReportDataTable t = table(xml, QStringLiteral("CableCalibrationDS"));
    QCOMPARE(t.rows.size(), 1);
    QCOMPARE(t.rows.first().at(11).toString(), UnitConverter::chargeText(500e-12));

    QTemporaryDir csvDir;
    CsvDataSource csv(csvDir.path());
    QVERIFY(build(csv, scene.report));
    const ReportDataTable c = table(csv, QStringLiteral("CableCalibrationDS"));
    QCOMPARE(c.rows.size(), 1);
    // The same measurement gives 500 pC in the XML table and the text of zero here. The charge is
    // column 3 of the four CSV columns but column 11 of the XML ones.
    QCOMPARE(c.rows.first().at(3).toString(), UnitConverter::chargeText(0.0));
}

void TestCalibrationGenerator::everyEventChannelGivesItsRow()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    CalibrationSpec spec;
    spec.phase = 1;
    // Two event channels over one PD curve, with pulses at 0.2 and 0.3 ms and at 0.6 and 0.8 ms.
    // Both rows name Channel1 and differ in the event channel, so each has a picture of its own.
    spec.eventChannels = {{{0.0002, 0.0003}}, {{0.0006, 0.0008}}};
    QVERIFY(addCalibration(scene.task, spec));
    QVERIFY(useTemplate(scene.report, {{1, true}}));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, scene.report));
    const ReportDataTable t = table(source, QStringLiteral("CableCalibrationDS"));
    QCOMPARE(t.rows.size(), 2);
    QCOMPARE(t.rows.at(0).at(5).toString(),
             QStringLiteral("NCReportDataCalibrationPhase1Channel1EventChannel2.png"));
    QCOMPARE(t.rows.at(1).at(5).toString(),
             QStringLiteral("NCReportDataCalibrationPhase1Channel1EventChannel3.png"));
    for (const QVariantList& row : t.rows)
        QVERIFY(colouredPixels(QImage(dir.filePath(row.at(5).toString())), phaseColour(1)) > 50);
}

void TestCalibrationGenerator::aCalibrationOfSeveralPhasesPairsEachPhasesOwnChannels()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    Measurement* m = newMeasurement(scene.task, 2);
    QVERIFY(m);
    QList<ChannelKey> events;
    for (int phase : {0, 1, 2}) {
        QVector<float> samples(PdSamples);
        // The phase number shifts the sine by 0, 1 or 2 rad, so the three curves of this one
        // measurement differ.
        for (int i = 0; i < PdSamples; ++i)
            samples[i] = float(1e-9 * std::sin(i * 0.05 + phase));
        // The ids leave room per phase: phase 0 has curve 1 and events 2, phase 1 has 11 and 12,
        // phase 2 has 21 and 22. A curve paired with another phase's events would show in the file
        // name.
        addSamples(m, 1 + phase * 10, 10002, phase, PdRate, 0.0, samples);
        events << addChannel(m, 2 + phase * 10, 3, 10001, phase, 1.0);
        // The lengths 1000, 1001 and 1002 m reveal a row that took its parameters from another
        // phase.
        addParameter(m, 9, phase, -1, 1000.0 + phase, QStringLiteral("m"), ManagedDeviceUuid());
        addParameter(m, 10, phase, -1, 1.6e8, QStringLiteral("m/s"), ManagedDeviceUuid());
        addParameter(m, 14, phase, -1, 100e-12, QStringLiteral("C"));
    }
    QVERIFY(waitForWorker());
    for (const ChannelKey& key : qAsConst(events))
        QVERIFY(addEvents(m, key, {{0.0004, 0.0006}}));
    QVERIFY(releaseData(m));
    QVERIFY(useTemplate(scene.report, {{0, true}, {1, true}, {2, true}}));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, scene.report));
    // One row per phase, with that phase's curve and events only.
    const ReportDataTable t = table(source, QStringLiteral("CableCalibrationDS"));
    QCOMPARE(t.rows.size(), 3);
    for (int phase : {0, 1, 2}) {
        const QVariantList& row = t.rows.at(phase);
        QCOMPARE(row.at(3).toInt(), phase);
        QCOMPARE(row.at(5).toString(),
                 QStringLiteral("NCReportDataCalibrationPhase%1Channel%2EventChannel%3.png")
                     .arg(phase)
                     .arg(1 + phase * 10)
                     .arg(2 + phase * 10));
        QCOMPARE(row.at(7).toString(), UnitConverter::lengthText(1000.0 + phase));
        QVERIFY(colouredPixels(QImage(dir.filePath(row.at(5).toString())), phaseColour(phase)) >
                50);
    }
    // Pairing each of the three curves with each of the three event channels would have made nine
    // pictures.
    QCOMPARE(filesIn(dir.path()).size(), 3);
}

void TestCalibrationGenerator::withoutEventsThePdCurveIsPlotted()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    CalibrationSpec spec;
    // One event channel without events, not an empty list of channels. The row and its picture are
    // expected all the same.
    spec.eventChannels = {{}};
    QVERIFY(addCalibration(scene.task, spec));
    QVERIFY(useTemplate(scene.report, {{0, true}}));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, scene.report));
    const ReportDataTable t = table(source, QStringLiteral("CableCalibrationDS"));
    QCOMPARE(t.rows.size(), 1);
    const QImage image(dir.filePath(t.rows.first().at(5).toString()));
    QVERIFY(!image.isNull());
    QVERIFY(colouredPixels(image, phaseColour(0)) > 100);
}

void TestCalibrationGenerator::displayTimespan_data()
{
    QTest::addColumn<Pulses>("pulses");
    QTest::addColumn<Timespan>("pdSpan");
    QTest::addColumn<Timespan>("shown");
    // The expected spans are the inner span widened by a quarter of its length on both sides. For
    // the 1 ms curve that is 0.25 ms, giving -0.25 to 1.25 ms. For pulses at 0.4 and 0.6 ms it is
    // 0.05 ms, giving 0.35 to 0.65 ms. The two events leave 0.4 to 0.8 ms, which becomes 0.3 to
    // 0.9 ms.
    const Timespan pd(0.0, 0.001);
    QTest::newRow("no events: the PD curve's span")
        << Pulses() << pd << Timespan(-0.00025, 0.00125);
    QTest::newRow("one event") << Pulses{{0.0004, 0.0006}} << pd << Timespan(0.00035, 0.00065);
    QTest::newRow("pulses in either order")
        << Pulses{{0.0006, 0.0004}} << pd << Timespan(0.00035, 0.00065);
    // Each event narrows the span to the latest first pulse and the earliest second one.
    QTest::newRow("two events") << Pulses{{0.0002, 0.0008}, {0.0004, 0.0009}} << pd
                                << Timespan(0.0003, 0.0009);
}

void TestCalibrationGenerator::displayTimespan()
{
    QFETCH(Pulses, pulses);
    QFETCH(Timespan, pdSpan);
    QFETCH(Timespan, shown);
    QList<PdEventData> events;
    for (const auto& pulse : pulses) {
        PdEventData event;
        event.setTimes(pulse.first, pulse.second);
        events << event;
    }
    const Timespan span = CalibrationGenerator::displayTimespan(events, pdSpan);
    // Checked ahead of the comparison so that an infinite bound is reported with the text of the
    // span.
    QVERIFY2(std::isfinite(span.begin()) && std::isfinite(span.end()), qPrintable(span.toString()));
    QCOMPARE(span, shown);
}

void TestCalibrationGenerator::otherDataSources()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    CalibrationSpec spec;
    spec.phase = 0;
    QVERIFY(addCalibration(scene.task, spec));
    QVERIFY(useTemplate(scene.report, {{0, true}}));

    QTemporaryDir dir;
    CsvDataSource csv(dir.path());
    QVERIFY(build(csv, scene.report));
    const ReportDataTable c = table(csv, QStringLiteral("CableCalibrationDS"));
    // The CSV table carries just the phase name, length, velocity and charge, and no picture is
    // written for it.
    QCOMPARE(c.columns.size(), 4);
    QCOMPARE(c.columns.at(0).name, QStringLiteral("Phase"));
    QCOMPARE(c.columns.at(3).type, 3);
    QCOMPARE(c.rows.size(), 1);
    QCOMPARE(c.rows.first(),
             (QVariantList{GlobalConfiguration::instance()->phaseName(0),
                           UnitConverter::lengthText(1234.5), UnitConverter::velocityText(1.6e8),
                           UnitConverter::chargeText(100e-12)}));
    QCOMPARE(filesIn(dir.path()), QStringList());

    // The VRB source is given no directory, so a stray picture is looked for in the current one by
    // comparing its files before and after the build.
    const QStringList before = filesIn(QDir::currentPath());
    VrbDataSource vrb;
    QVERIFY(build(vrb, scene.report));
    const ReportDataTable v = table(vrb, QStringLiteral("CableCalibrationDS"));
    // The table has its row but no column descriptions.
    QVERIFY(v.columns.isEmpty());
    QCOMPARE(v.rows.size(), 1);
    QCOMPARE(filesIn(QDir::currentPath()), before);
}

// The moc file included after this line is needed because the Q_OBJECT class is declared in a cpp
// file.
REPORT_TEST_MAIN(TestCalibrationGenerator)
#include "tst_calibrationgenerator.moc"

// The IEC quantities of a phase from synthetic voltage-test, disturbance and sensitivity
// measurements stored in channel files, and the IEC overview records made from them.

#include "fixtures/iecfixture.h"

#include "db/overviewentities.h"
#include "db/overviewrepository.h"
#include "pdmodel/pdiecoverview.h"
#include "reports/iectablegenerator.h"

#include <QDirIterator>

#include <cmath>

using IecFixture::constantChunk;
using IecFixture::DataChunk;
using IecFixture::MeasurementSpec;
using IecFixture::PhaseSpec;
using ReportFixture::LogCapture;
using ReportFixture::runOnWorker;

namespace {

// Charges are kept in coulombs, so 4 * pC is 4e-12. The overview values are in coulombs too and
// are divided by this constant before they are compared with picocoulomb figures.
constexpr double pC = 1e-12;
// Makes the window for factor 1.0 easy to read: in the period test 10900 V is inside, while 9000 V
// and 11000 V are already outside.
constexpr double Uo = 10000.0;

// A 100-sample chunk (100 ms) whose first 25 ms hold `head` and the rest `tail`, with a pulse in
// each part.
DataChunk splitChunk(float head, float headPulse, float tail, float tailPulse)
{
    // At one sample per millisecond a 50 Hz period takes 20 samples. The first period therefore
    // ends inside the 25-sample head and contains the pulse at index 10, but not the one at index
    // 60. A wrong period length would let the tail pulse in.
    DataChunk chunk{QVector<float>(100, tail), QVector<float>(100, 0.0f)};
    for (int i = 0; i < 25; ++i)
        chunk.amplitude[i] = head;
    chunk.charge[10] = headPulse;
    chunk.charge[60] = tailPulse;
    return chunk;
}

PhaseSpec phaseOf(int phase, const QList<DataChunk>& chunks, double largest,
                  double frequency = 50.0)
{
    PhaseSpec spec;
    spec.phase = phase;
    spec.chunks = chunks;
    spec.largestAmplitude = largest;
    spec.frequency = frequency;
    return spec;
}

// The mode is a QVariant so that a caller can pass either a number or an invalid value for a
// measurement without a mode.
MeasurementSpec measurementOf(int semantic, QVariant mode, const QList<PhaseSpec>& phases)
{
    MeasurementSpec spec;
    spec.semantic = semantic;
    spec.operationMode = mode;
    spec.phases = phases;
    return spec;
}

// The keys of the result are those of the first factor whatever k is passed, so the tests look up
// PdMaxFactor1 and PdLevelFactor1. The last argument names mode 5, whose measurements contribute
// nothing here. The lambda writes to a local variable, so the worker has to be finished before the
// return.
IecValueSet factorValues(Task* task, int phase, double k)
{
    IecValueSet values;
    runOnWorker([&] {
        values = IecTableGenerator::voltageFactorValues(task->measurementList({4, 5, 7}), phase, k,
                                                        Uo, IecColumn::PdMaxFactor1,
                                                        IecColumn::PdLevelFactor1, {5});
    });
    return values;
}

// An absent key becomes NaN instead of zero. NaN equals none of the numbers the tests expect, so a
// value that was not set cannot pass as a real one.
double number(const IecValueSet& values, int key)
{
    return values.contains(key) ? values.value(key).value.toDouble() : std::nan("");
}

} // namespace

// Needed for the test data columns of this type. The macro must stand in the global namespace and
// before the first addColumn that uses the type.
Q_DECLARE_METATYPE(QList<DataChunk>)

class TestIecValues : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windows_data();
    void windows();
    void median_data();
    void median();
    void noCalibratedChargeSetsNothing();
    void operatingModeOfEarlierOnTie();
    void inceptionAndExtinctionVoltages();
    void sensitivityNeedsStoredRecord();
    void sensitivityOfTheSavedCheckWithoutStoredRecord();
    void damagedChannelFileContributesNothing();
    void recordsNeedThreeFactors();

private:
    // Gives each test a task of its own on the shared cable, so measurements added by one test do
    // not enter the results of another.
    Task* newTask() { return ReportFixture::storeTask(m_scene.cable->id()); }
    // Filled in initTestCase and shared afterwards. The tests use its cable to create their tasks.
    ReportFixture::Scene m_scene;
};

void TestIecValues::initTestCase()
{
    QVERIFY(ReportFixture::startCore());
    m_scene = ReportFixture::makeScene();
    QVERIFY(m_scene.report);
}

void TestIecValues::windows_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<QList<DataChunk>>("chunks");
    QTest::addColumn<double>("pdMax");
    QTest::addColumn<double>("pdLevel");

    // Two chunks lie near Uo with 4 and 8 pC, and the 100 pC chunk at 5000 V lies outside. The
    // expected maximum is thus 8 and the level is the median of 4 and 8, which is 6. If the middle
    // chunk slipped in, the maximum would jump to 100.
    const QList<DataChunk> steps = {constantChunk(100, 10000.0f, 4 * pC),
                                    constantChunk(100, 5000.0f, 100 * pC),
                                    constantChunk(100, 10500.0f, 8 * pC)};
    // The band search takes every stretch inside the window, whatever the frequency.
    QTest::newRow("sinusoidal mode 3") << 3 << 50.0 << steps << 8.0 << 6.0;
    QTest::newRow("sinusoidal mode 7") << 7 << 50.0 << steps << 8.0 << 6.0;
    // Mode 1 with a frequency uses the period window tested below. Without a frequency there is no
    // period to cut out, so it falls back to the band search and gives the same 8 and 6.
    QTest::newRow("no frequency") << 1 << 0.0 << steps << 8.0 << 6.0;
    // Only the first period of each chunk, and only when its maximum is inside the window.
    const QList<DataChunk> split = {splitChunk(10000.0f, 3 * pC, 20000.0f, 50 * pC),
                                    splitChunk(11000.0f, 70 * pC, 10000.0f, 80 * pC),
                                    splitChunk(9000.0f, 90 * pC, 10000.0f, 60 * pC),
                                    splitChunk(10900.0f, 5 * pC, 1000.0f, 40 * pC)};
    // The heads at 10000 V and 10900 V qualify with 3 and 5 pC, giving a maximum of 5 and a median
    // of 4. The heads at 11000 V and 9000 V sit exactly on the bounds and are rejected. Their
    // tails at 10000 V do not help, since the tail is outside the first period.
    QTest::newRow("period window, bounds outside") << 1 << 50.0 << split << 5.0 << 4.0;
    // The zeros are a marker for windows(): they mean that an empty set is expected, not values of
    // zero.
    QTest::newRow("vlf cr excluded") << 5 << 50.0 << steps << 0.0 << 0.0;
}

void TestIecValues::windows()
{
    QFETCH(int, mode);
    QFETCH(double, frequency);
    QFETCH(QList<DataChunk>, chunks);
    QFETCH(double, pdMax);
    QFETCH(double, pdLevel);
    Task* task = newTask();
    QVERIFY(task);
    // The measurement covers phase 1 alone. That leaves phase 0 free for the check at the end of
    // the test.
    QVERIFY(IecFixture::addMeasurement(
        task, measurementOf(7, mode, {phaseOf(1, chunks, 20000.0, frequency)})));
    const IecValueSet values = factorValues(task, 1, 1.0);
    if (pdMax == 0.0) {
        QVERIFY(values.isEmpty());
        return;
    }
    QCOMPARE(values.size(), 2);
    // The charges pass through float samples, so they come back slightly off the double value.
    // Rounding to a thousandth of a picocoulomb removes that difference, which an exact comparison
    // would trip over.
    QCOMPARE(qRound(number(values, IecColumn::PdMaxFactor1) / pC * 1000) / 1000.0, pdMax);
    QCOMPARE(qRound(number(values, IecColumn::PdLevelFactor1) / pC * 1000) / 1000.0, pdLevel);
    QCOMPARE(values.value(IecColumn::PdMaxFactor1).info.decimalPlaces, 0);
    // Another phase has no channels: nothing, and nothing to warn of: the measurement did not
    // measure that phase, so no frequency of it is missing.
    ReportFixture::LogCapture log;
    QVERIFY(factorValues(task, 0, 1.0).isEmpty());
    QCOMPARE(log.count({QStringLiteral("No frequency detected")}), 0);
}

void TestIecValues::median_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("median");
    // The input is deliberately unsorted. Sorted it reads 2, 4, 6, 8, and the mean of the two
    // middle values is 5. Taking the middle of the unsorted list would give 4.
    QTest::newRow("even") << QVector<double>{8, 2, 6, 4} << 5.0;
    QTest::newRow("odd") << QVector<double>{1, 9, 3} << 3.0;
    QTest::newRow("one") << QVector<double>{7} << 7.0;
    QTest::newRow("two") << QVector<double>{7, 1} << 4.0;
}

void TestIecValues::median()
{
    QFETCH(QVector<double>, values);
    QFETCH(double, median);
    QCOMPARE(IecTableGenerator::median(values), median);
}

void TestIecValues::noCalibratedChargeSetsNothing()
{
    Task* task = newTask();
    QVERIFY(task);
    // Zero charge inside the window.
    QVERIFY(IecFixture::addMeasurement(
        task, measurementOf(7, 3, {phaseOf(0, {constantChunk(100, 10000.0f, 0.0f)}, 10000.0)})));
    // Charge, but without calibration factor.
    PhaseSpec uncalibrated = phaseOf(1, {constantChunk(100, 10000.0f, 9 * pC)}, 10000.0);
    // An invalid QVariant stands for a channel without a calibration factor. The 9 pC inside the
    // window must then be dropped, not taken over uncalibrated.
    uncalibrated.calibration = QVariant();
    QVERIFY(IecFixture::addMeasurement(task, measurementOf(4, 3, {uncalibrated})));
    // The two cases use different phases, so they can share one task without influencing each
    // other. In both the set stays empty, rather than holding a zero.
    QVERIFY(factorValues(task, 0, 1.0).isEmpty());
    QVERIFY(factorValues(task, 1, 1.0).isEmpty());
}

void TestIecValues::operatingModeOfEarlierOnTie()
{
    Task* task = newTask();
    QVERIFY(task);
    LogCapture log;
    IecValueSet none;
    runOnWorker([&] { none = IecTableGenerator::operatingModeValue({}, 0); });
    // value() on an absent key returns a default entry, so -1 is the reading both for no entry and
    // for an entry without a mode. The log message shows that the absence was noticed.
    QCOMPARE(IecTableGenerator::modeOf(none.value(IecColumn::OperatingMode).value), -1);
    QVERIFY(log.contains("No operation mode parameter detected in measurement!"));

    QVERIFY(IecFixture::addMeasurement(task, measurementOf(7, 6, {phaseOf(0, {}, 9000.0)})));
    QVERIFY(IecFixture::addMeasurement(task, measurementOf(7, 3, {phaseOf(0, {}, 12000.0)})));
    // Ties with the measurement before it at 12000 V. The first measurement has the smaller
    // amplitude, so mode 6 is ruled out, and the earlier of the two equal ones wins: mode 3, not
    // 7.
    QVERIFY(IecFixture::addMeasurement(task, measurementOf(7, 7, {phaseOf(0, {}, 12000.0)})));
    IecValueSet mode;
    runOnWorker([&] {
        mode = IecTableGenerator::operatingModeValue(task->measurementList({4, 5, 7}), 2);
    });
    // Phase 2 has no amplitude: no measurement is chosen.
    QCOMPARE(IecTableGenerator::modeOf(mode.value(IecColumn::OperatingMode).value), -1);
    runOnWorker([&] {
        mode = IecTableGenerator::operatingModeValue(task->measurementList({4, 5, 7}), 0);
    });
    QCOMPARE(IecTableGenerator::modeOf(mode.value(IecColumn::OperatingMode).value), 3);
    QCOMPARE(mode.value(IecColumn::OperatingMode).info.phaseId, 0);
}

void TestIecValues::inceptionAndExtinctionVoltages()
{
    struct Case
    {
        int mode;
        double factor;
    };
    // Mode 5 takes the voltage unchanged. Mode 3 and an unknown mode (-1) turn a peak value into
    // an rms value, so 12000 V becomes about 8485 V and 8000 V about 5657 V.
    for (const Case& c : {Case{5, 1.0}, Case{3, M_SQRT1_2}, Case{-1, M_SQRT1_2}}) {
        Task* task = newTask();
        QVERIFY(task);
        PhaseSpec both = phaseOf(0, {}, 10000.0);
        both.voltageAmplitude = 12000.0;
        both.chargeAmplitude = 40 * pC;
        // Carries an inception voltage but no charge. Its 15000 V must not replace the 12000 V of
        // the measurement that has both, or voltage and charge in the result would come from
        // different measurements.
        PhaseSpec voltageOnly = phaseOf(0, {}, 10000.0);
        voltageOnly.inceptionVoltage = 15000.0;
        PhaseSpec extinction = phaseOf(0, {}, 10000.0);
        extinction.extinctionVoltage = 8000.0;
        QVERIFY(IecFixture::addMeasurement(task, measurementOf(4, 3, {both})));
        QVERIFY(IecFixture::addMeasurement(task, measurementOf(4, 3, {voltageOnly})));
        QVERIFY(IecFixture::addMeasurement(task, measurementOf(5, 3, {extinction})));
        IecValueSet pdiv;
        IecValueSet pdev;
        runOnWorker([&] {
            pdiv = IecTableGenerator::inceptionVoltageValues(task->measurementsOfSemantic(4), 0,
                                                             c.mode);
            pdev = IecTableGenerator::extinctionVoltageValue(task->measurementsOfSemantic(5), 0,
                                                             c.mode);
        });
        QCOMPARE(pdiv.size(), 2);
        QCOMPARE(number(pdiv, IecColumn::Pdiv), 12000.0 * c.factor);
        QCOMPARE(pdiv.value(IecColumn::Pdiv).info.decimalPlaces, 1);
        // The charge is not scaled with the voltage. It stays at 40 pC in each of the three cases.
        QCOMPARE(number(pdiv, IecColumn::PdMaxAtPdiv), 40 * pC);
        QCOMPARE(pdiv.value(IecColumn::PdMaxAtPdiv).info.decimalPlaces, 0);
        QCOMPARE(number(pdev, IecColumn::Pdev), 8000.0 * c.factor);
    }
}

void TestIecValues::sensitivityNeedsStoredRecord()
{
    Task* task = newTask();
    QVERIFY(task);
    // The check is stored without any phase, so its 20 pC cannot be assigned to phase 1. The level
    // therefore stays empty until a stored record supplies one.
    MeasurementSpec check = measurementOf(10, 3, {});
    check.sensitivityLevel = 20 * pC;
    QVERIFY(IecFixture::addMeasurement(task, check));
    const QUuid reportId = QUuid::createUuid();
    IecValueSet level;
    runOnWorker([&] {
        level =
            IecTableGenerator::sensitivityLevelValue(task->measurementsOfSemantic(10), reportId, 1);
    });
    QVERIFY(level.isEmpty());

    QSharedPointer<Db::IecEntity> stored(new Db::IecEntity());
    stored->setReportId(reportId);
    stored->setPhaseIndex(1);
    stored->setSensitivityLevel(15 * pC);
    Db::OverviewRepository* repository =
        ReportFixture::core()->databaseManager()->overviewRepository();
    QVERIFY(repository->setIecEntities(reportId, {stored}));
    runOnWorker([&] {
        level =
            IecTableGenerator::sensitivityLevelValue(task->measurementsOfSemantic(10), reportId, 1);
    });
    // The stored record's 15 pC is returned, not the 20 pC of the check.
    QCOMPARE(number(level, IecColumn::SensitivityLevel), 15 * pC);
    QCOMPARE(level.value(IecColumn::SensitivityLevel).info.decimalPlaces, 0);
    runOnWorker([&] {
        level =
            IecTableGenerator::sensitivityLevelValue(task->measurementsOfSemantic(10), reportId, 0);
    });
    // The record belongs to phase 1, so phase 0 of the same report gets nothing from it.
    QVERIFY(level.isEmpty());
}

// A report for which no level was picked from a pulse shows the level the task's check of the
// phase was saved with; a picked level wins, and a phase without a check has none.
void TestIecValues::sensitivityOfTheSavedCheckWithoutStoredRecord()
{
    Task* task = newTask();
    QVERIFY(task);
    // The chunk holds neither voltage nor charge. It is there so that the check has a channel for
    // phase 1 and counts as a check of that phase.
    MeasurementSpec first =
        measurementOf(10, 3, {phaseOf(1, {constantChunk(100, 0.0f, 0.0)}, 0.0)});
    first.sensitivityLevel = 50 * pC;
    QVERIFY(IecFixture::addMeasurement(task, first));
    MeasurementSpec later =
        measurementOf(10, 3, {phaseOf(1, {constantChunk(100, 0.0f, 0.0)}, 0.0)});
    later.sensitivityLevel = 20 * pC;
    QVERIFY(IecFixture::addMeasurement(task, later));
    // A fresh id guarantees that no stored record exists for the report yet, so the first lookup
    // has to go to the checks themselves.
    const QUuid reportId = QUuid::createUuid();
    const auto levelOf = [&](int phase) {
        IecValueSet level;
        runOnWorker([&] {
            level = IecTableGenerator::sensitivityLevelValue(task->measurementsOfSemantic(10),
                                                             reportId, phase);
        });
        return level;
    };
    IecValueSet level = levelOf(1);
    // Of the two checks of phase 1 the one added second supplies the level: 20 pC instead of 50
    // pC.
    QCOMPARE(number(level, IecColumn::SensitivityLevel), 20 * pC);
    QCOMPARE(level.value(IecColumn::SensitivityLevel).info.decimalPlaces, 0);
    QVERIFY(levelOf(0).isEmpty());

    QSharedPointer<Db::IecEntity> stored(new Db::IecEntity());
    stored->setReportId(reportId);
    stored->setPhaseIndex(1);
    stored->setSensitivityLevel(10 * pC);
    QVERIFY(ReportFixture::core()->databaseManager()->overviewRepository()->setIecEntities(
        reportId, {stored}));
    QCOMPARE(number(levelOf(1), IecColumn::SensitivityLevel), 10 * pC);
}

void TestIecValues::damagedChannelFileContributesNothing()
{
    Task* task = newTask();
    QVERIFY(task);
    Measurement* good = IecFixture::addMeasurement(
        task, measurementOf(7, 3, {phaseOf(0, {constantChunk(100, 10000.0f, 6 * pC)}, 10000.0)}));
    Measurement* bad = IecFixture::addMeasurement(
        task, measurementOf(7, 3, {phaseOf(0, {constantChunk(100, 10000.0f, 9 * pC)}, 10000.0)}));
    QVERIFY(good && bad);
    // Nothing of the second measurement stays in memory, so its files are read again.
    QVERIFY(runOnWorker([&] {
        // Both the samples and the cache have to go. Otherwise the values would still come from
        // memory and the shortened files would not be noticed.
        for (AbstractChannel* channel : bad->data()->channelsOfDevice(IecFixture::device())) {
            channel->free(InfiniteTimespan);
            channel->freeCache(true);
        }
    }));
    QVERIFY(ReportFixture::waitForWorker());
    // Cut every data file of the second measurement short.
    int damaged = 0;
    QDirIterator it(QDir(ReportFixture::dataPath()).absoluteFilePath(bad->path()), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // Opening for reading and writing keeps the contents, and resize then cuts the file to 8
        // bytes. Files of 16 bytes or less are skipped. The counter rises only when opening and
        // cutting both worked.
        if (file.size() > 16 && file.open(QIODevice::ReadWrite) && file.resize(8))
            ++damaged;
    }
    // Guards the rest of the test: if no file had been cut, the result would say nothing about
    // damaged data.
    QVERIFY(damaged > 0);
    LogCapture log;
    const IecValueSet values = factorValues(task, 0, 1.0);
    // The damaged measurement held 9 pC and would have set the maximum. A result of 6 pC shows
    // that it was left out and that the intact measurement was still evaluated.
    QCOMPARE(qRound(number(values, IecColumn::PdMaxFactor1) / pC), 6);
    QVERIFY(log.contains("[IecTablePart]:"));
}

void TestIecValues::recordsNeedThreeFactors()
{
    const IecValueSet values = {
        {IecColumn::DisturbanceLevel, {1 * pC, ParameterInfo()}},
        {IecColumn::PdMaxFactor1, {5 * pC, ParameterInfo()}},
        {IecColumn::PdLevelFactor3, {7 * pC, ParameterInfo()}},
    };
    const QUuid reportId = QUuid::createUuid();
    // Two factors are too few and four are too many. Both give a null entity and the same message,
    // so the number of factors must be exactly three.
    for (const QVector<double>& factors : {QVector<double>{1.0, 1.7}, {1.0, 1.7, 2.0, 2.5}}) {
        LogCapture log;
        QVERIFY(!IecTableGenerator::createIecEntity(0, reportId, values, factors));
        QCOMPARE(log.count({"[IecTablePart]:", "Error instantiating iecEntity: ",
                            "Not enough voltage factors available!"}),
                 1);
    }
    // The first, second and third factor keys are matched to the factors by position. The maximum
    // of the first factor is therefore found under 1.0 and the level of the third under 2.0.
    const QSharedPointer<Db::IecEntity> entity =
        IecTableGenerator::createIecEntity(2, reportId, values, {1.0, 1.7, 2.0});
    QVERIFY(entity);
    QCOMPARE(entity->phaseIndex(), 2);
    QCOMPARE(entity->reportId(), reportId);
    QCOMPARE(entity->record()->groundNoise(), 1 * pC);
    // A quantity without a value becomes NaN in the record, so it can be told apart from a
    // measured zero. The same holds for a single factor, as the check for 1.7 shows.
    QVERIFY(std::isnan(entity->record()->pdivVoltage()));
    QCOMPARE(entity->record()->maxCharges().value(1.0), 5 * pC);
    QVERIFY(std::isnan(entity->record()->maxCharges().value(1.7)));
    QCOMPARE(entity->record()->medCharges().value(2.0), 7 * pC);
    // Filling reports failure as a text instead of a null pointer. An empty value set and a null
    // entity have messages of their own.
    QCOMPARE(IecTableGenerator::fillIecEntity(entity, {}, {1.0, 1.7, 2.0}),
             QStringLiteral("No data available!"));
    QCOMPARE(IecTableGenerator::fillIecEntity({}, values, {1.0, 1.7, 2.0}),
             QStringLiteral("Iec entity is nullptr!"));
}

REPORT_TEST_MAIN(TestIecValues)
#include "tst_iecvalues.moc"

/*
 * Checks the counting of charge samples and single events into a matrix of phase rows and charge
 * columns. Small tests fix one rule each, such as the edges of the axes, interpolation across the
 * turn, the window, the threshold and the end of the phase channel. The large ones run addSamples
 * on difficult or device-like records and compare the matrix cell by cell with that of
 * referenceSamples, a slow loop that serves as the definition of a correct count. Both get the
 * same binning, samples and edges. allowVectorPath chooses the path addSamples may take, and each
 * record is counted with either choice.
 */
#include "../support/pdlocstatustest.h"
#include "../support/signalgenerator.h"

#include "processing/pdanalysis/prpdaccumulator.h"

#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace PrPdAccumulator;

namespace {

// The first cell, row by row, whose counts differ, with both counts; empty where all agree.
QString firstDifferentCell(const SpbMatrix<unsigned int>& actual,
                           const SpbMatrix<unsigned int>& expected)
{
    // The loop runs over the expected size and reads the other matrix at the same index, so the
    // callers compare rows and columns first. With 501 columns, index 1003 is reported as cell (2,
    // 1).
    for (size_t i = 0; i < expected.size(); ++i) {
        if (actual.data[i] != expected.data[i])
            return QStringLiteral("cell (%1, %2): %3 counted, %4 expected")
                .arg(i / size_t(expected.cols))
                .arg(i % size_t(expected.cols))
                .arg(actual.data[i])
                .arg(expected.data[i]);
    }
    return QString();
}

unsigned int total(const SpbMatrix<unsigned int>& m)
{
    unsigned int s = 0;
    for (size_t i = 0; i < m.size(); ++i)
        s += m.data[i];
    return s;
}

// Rows are phase bins and columns are charge bins, stored row by row: with 501 columns, cell (57,
// 500) is at 57 * 501 + 500 = 29057. The indices are not checked against the size.
unsigned int cell(const SpbMatrix<unsigned int>& m, int phaseBin, int chargeBin)
{
    return m.data[size_t(phaseBin) * size_t(m.cols) + size_t(chargeBin)];
}

// Starts from the defaults, so whatever is not set here, such as the window and the threshold,
// keeps them. The statuses of the setter are dropped: one test passes a value rate of 0 this way
// and expects addSamples to fail with the binning it gets.
PrPdBinning binning(double valueRate, double phaseRate)
{
    PrPdBinning b;
    initPrPdBinning(b);
    setPrPdBinning(b, PrPdBinning::ValueRate, valueRate);
    setPrPdBinning(b, PrPdBinning::PhaseRate, phaseRate);
    return b;
}

// These are edges, not bins: 360 steps of one degree need 361 edges, and 500 logarithmic steps
// over five decades need 501, which makes 100 steps per decade.
struct Axes
{
    QVector<float> phase;
    QVector<float> charge;
    Axes()
    {
        makeEdges(0.0f, 360.0f, 360, false, false, phase);
        makeEdges(1e-12f, 1e-7f, 500, false, true, charge);
    }
};

// The counting as one plain loop over the samples: a search over the edges for both bins and
// the phase reduced with fmod. addSamples must put every sample into the same cell.
void referenceSamples(const PrPdBinning& b, const float* values, int count, const float* phases,
                      int phaseCount, const QVector<float>& phaseEdges,
                      const QVector<float>& chargeEdges, SpbMatrix<unsigned int>& m)
{
    // There is one row and one column per edge rather than per step, 361 by 501 for the system
    // axes, because a value on the last edge itself gets the last index.
    m.allocate(chargeEdges.size(), phaseEdges.size());
    // Rounding may put a position a hair before the first or past the last phase sample; the
    // slack, measured in phase samples, keeps such values in.
    const double slack = 0.00001;
    for (int i = 0; i < count; ++i) {
        const double t = i / b.value(PrPdBinning::ValueRate) + b.value(PrPdBinning::ValueStart);
        // Both conditions are written as negations so that NaN fails them: a NaN charge compares
        // false with the threshold and is skipped. The window includes both of its ends, and the
        // threshold applies to the magnitude.
        if (!(t >= b.value(PrPdBinning::WindowStart) && t <= b.value(PrPdBinning::WindowEnd)) ||
            !(std::fabs(values[i]) > b.value(PrPdBinning::Threshold)))
            continue;
        // The position is in phase samples: at 2e5 charge and 1e5 phase samples per second, with
        // both starting at 0, charge sample 7 lies at 3.5, halfway between phase samples 3 and 4.
        const double p = (t - b.value(PrPdBinning::PhaseStart)) * b.value(PrPdBinning::PhaseRate);
        // Early samples are skipped one by one because later ones may still reach the phase
        // channel. Past its end the loop can stop, since the time only grows with i.
        if (p < -slack)
            continue;
        if (p > phaseCount - 1 + slack)
            break;
        // A position within the slack below 0 has a floor of -1 and is drawn to the first phase
        // sample.
        const int k = std::max(0, int(std::floor(p)));
        // Only the earlier phase sample of the pair is looked at here. The later one goes into
        // phaseAt unchecked, and the sample is then dropped only if binOf finds no row for the
        // result.
        if (!std::isfinite(phases[k]))
            continue;
        const int row = binOf(phaseEdges, phaseAt(k, phaseCount, p, phases));
        const int col = binOf(chargeEdges, values[i]);
        if (row >= 0 && col >= 0)
            ++m.data[size_t(row) * size_t(m.cols) + size_t(col)];
    }
}

// Charge samples that hit every kind of value a bin search can meet: the edges themselves and
// their neighbouring floats, both signs of zero, NaN, infinities, subnormals, values below,
// inside and beyond the axis, of both signs.
std::vector<float> awkwardCharges(int n, const QVector<float>& edges, std::mt19937& random)
{
    const float specials[] = {0.0f,
                              -0.0f,
                              std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::min(),
                              std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::max()};
    // Out of ten kinds, three give charges spread over the decades, two an edge, one the next
    // float above an edge, one the next below, one a special value, and two a value of either sign
    // on a linear scale.
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> edge(0, edges.size() - 1);
    std::uniform_int_distribution<int> special(0, int(std::size(specials)) - 1);
    std::uniform_real_distribution<double> decade(-14.0, -5.0);
    std::uniform_real_distribution<float> linear(-1e-7f, 1e-7f);
    std::vector<float> values(size_t(n), 0.0f);
    for (float& v : values) {
        switch (kind(random)) {
        case 0:
        case 1:
        case 2:
            v = float(std::pow(10.0, decade(random))) * (kind(random) < 2 ? -1.0f : 1.0f);
            break;
        case 3:
        case 4:
            v = edges[edge(random)];
            break;
        case 5:
            v = std::nextafter(edges[edge(random)], std::numeric_limits<float>::infinity());
            break;
        case 6:
            v = std::nextafter(edges[edge(random)], -std::numeric_limits<float>::infinity());
            break;
        case 7:
            v = specials[special(random)];
            break;
        default:
            v = linear(random);
        }
    }
    return values;
}

// A 50 Hz phase in radians with some samples off the turn (below 0, beyond 2 pi and 4 pi, on
// the turn's ends) and some NaN, so that interpolation meets every reduction case.
std::vector<float> awkwardPhases(int n, double rate, std::mt19937& random)
{
    std::vector<float> phases(static_cast<size_t>(n));
    // Of 100 draws, on average one gives NaN, three any value from -20 to 30 rad and two a value
    // at an end of the turn; the rest follow the 50 Hz phase.
    std::uniform_int_distribution<int> odd(0, 99);
    std::uniform_real_distribution<float> anywhere(-20.0f, 30.0f);
    const float ends[] = {0.0f,
                          -0.0f,
                          float(2.0 * M_PI),
                          std::nextafter(float(2.0 * M_PI), 0.0f),
                          float(-2.0 * M_PI),
                          float(4.0 * M_PI)};
    for (int i = 0; i < n; ++i) {
        const int k = odd(random);
        if (k == 0)
            phases[size_t(i)] = std::numeric_limits<float>::quiet_NaN();
        else if (k < 4)
            phases[size_t(i)] = anywhere(random);
        else if (k < 6)
            phases[size_t(i)] = ends[size_t(k - 4 + odd(random) % 4)];
        else
            phases[size_t(i)] = float(std::fmod(2.0 * M_PI * 50.0 * i / rate, 2.0 * M_PI));
    }
    return phases;
}

// The phase of a 50 Hz test voltage in radians, as the phase channel carries it: one turn after
// another, each from 0 up to just below 2 pi.
std::vector<float> steadyPhases(int n, double rate)
{
    std::vector<float> phases(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        phases[size_t(i)] = float(std::fmod(2.0 * M_PI * 50.0 * i / rate, 2.0 * M_PI));
    return phases;
}

// A charge channel at the top of its axis: samples on the last edge (counted in the last bin),
// just below it, and beyond it.
std::vector<float> saturatedCharges(int n, const QVector<float>& edges)
{
    const float top = edges.last();
    // Of every six values, four belong to the last two bins and two lie beyond the axis, so with a
    // steady phase about two thirds of the samples can be counted.
    const float values[] = {top,
                            top,
                            top,
                            std::nextafter(top, 0.0f),
                            std::nextafter(top, std::numeric_limits<float>::infinity()),
                            std::numeric_limits<float>::infinity()};
    std::vector<float> charges(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        charges[size_t(i)] = values[size_t(i) % std::size(values)];
    return charges;
}

} // namespace

class TestPrPdAccumulator : public QObject
{
    Q_OBJECT

private slots:
    void edges_data();
    void edges();
    void systemAxes();
    void binningSettings();
    void phaseAt_data();
    void phaseAt();
    void chargeOnLastEdge();
    void samplesAfterPhaseChannelEnd();
    void samplesInWindowAndAboveThreshold();
    void samplesIntoMatrixOfOtherSize();
    void eventsBeforePhaseChannel();
    void eventsNeedAllocatedMatrix();
    void chargeStreamCountsEveryPulse();
    void samplesLandInTheCellsOfAPlainSearch_data();
    void samplesLandInTheCellsOfAPlainSearch();
    void deviceRecordsLandInTheCellsOfAPlainSearch_data();
    void deviceRecordsLandInTheCellsOfAPlainSearch();
};

void TestPrPdAccumulator::edges_data()
{
    QTest::addColumn<float>("from");
    QTest::addColumn<float>("to");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<bool>("logarithmic");
    QTest::addColumn<PdLocStatus>("status");
    QTest::addColumn<QVector<float>>("expected");
    QTest::newRow("decades") << 1e-12f << 1e-7f << 5 << false << true << PdLocStatus::Ok
                             << QVector<float>{1e-12f, 1e-11f, 1e-10f, 1e-9f, 1e-8f, 1e-7f};
    // Two steps on each side give six edges, and the stretch from -1 to 1 lies between the two
    // halves as one wider step.
    QTest::newRow("mirrored") << 1.0f << 3.0f << 2 << true << false << PdLocStatus::Ok
                              << QVector<float>{-3, -2, -1, 1, 2, 3};
    QTest::newRow("logarithmic from 0")
        << 0.0f << 1.0f << 5 << false << true << PdLocStatus::InvalidParameter << QVector<float>{};
    QTest::newRow("reversed") << 3.0f << 1.0f << 2 << false << false
                              << PdLocStatus::InvalidParameter << QVector<float>{};
    QTest::newRow("no steps") << 1.0f << 3.0f << 0 << false << false
                              << PdLocStatus::InvalidParameter << QVector<float>{};
}

void TestPrPdAccumulator::edges()
{
    QFETCH(float, from);
    QFETCH(float, to);
    QFETCH(int, count);
    QFETCH(bool, mirrored);
    QFETCH(bool, logarithmic);
    QFETCH(PdLocStatus, status);
    QFETCH(QVector<float>, expected);
    // The vector starts with an entry of its own, so that a refused call must empty it and an
    // accepted one must replace it.
    QVector<float> edges{42.0f};
    QCOMPARE(makeEdges(from, to, count, mirrored, logarithmic, edges), status);
    QCOMPARE(edges.size(), expected.size());
    for (int i = 0; i < edges.size(); ++i)
        QVERIFY2(std::fabs(edges[i] - expected[i]) <= 1e-6f * std::fabs(expected[i]),
                 qPrintable(QString::number(i)));
}

void TestPrPdAccumulator::systemAxes()
{
    const Axes axes;
    QCOMPARE(axes.phase.size(), 361);
    for (int i = 0; i <= 360; ++i)
        QCOMPARE(axes.phase[i], float(i));
    QCOMPARE(axes.charge.size(), 501);
    // 100 steps per decade put edge 100 one decade above the start; the tolerance is a millionth
    // of its value.
    QVERIFY(std::fabs(axes.charge[100] - 1e-11f) < 1e-17f);
}

void TestPrPdAccumulator::binningSettings()
{
    PrPdBinning b;
    initPrPdBinning(b);
    QCOMPARE(b.value(PrPdBinning::WindowStart), -INFINITY);
    QCOMPARE(b.value(PrPdBinning::WindowEnd), INFINITY);
    QCOMPARE(setPrPdBinning(b, 1, 0.0), PdLocStatus::InvalidParameter);
    QCOMPARE(setPrPdBinning(b, 3, -1.0), PdLocStatus::InvalidParameter);
    QCOMPARE(setPrPdBinning(b, 4, -1.0), PdLocStatus::Ok);
    // An infinite value is refused here although the window defaults are infinite, so a test that
    // sets up a window with infinite ends writes to the values directly.
    QCOMPARE(setPrPdBinning(b, 8, -INFINITY), PdLocStatus::InvalidParameter);
    QCOMPARE(setPrPdBinning(b, 10, 1.0), PdLocStatus::InvalidParameter);
    QCOMPARE(setPrPdBinning(b, 0, 1.0), PdLocStatus::InvalidParameter);
    // The -1 given for index 4 was the only accepted setting, so it must have reached the
    // threshold and survived the refused calls after it.
    QCOMPARE(b.value(PrPdBinning::Threshold), -1.0);
}

void TestPrPdAccumulator::phaseAt_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("degrees");
    // The phases are 6.2 and 0.1 rad, 0.183 rad apart through the turn. A quarter of that gives
    // 6.246 rad or 357.9 degrees; half gives 6.2916 rad, which is 0.0084 rad or 0.48 degrees after
    // the turn. Interpolating straight down from 6.2 to 0.1 would give about 180 degrees for the
    // half.
    QTest::newRow("quarter sample") << 0.25 << 357.9;
    QTest::newRow("half sample") << 0.5 << 0.48;
    QTest::newRow("on the sample") << 0.0 << 355.234;
}

void TestPrPdAccumulator::phaseAt()
{
    QFETCH(double, position);
    QFETCH(double, degrees);
    const float phases[2] = {6.2f, 0.1f};
    // The qualified name is needed because the test method of the same name hides the function
    // inside this class.
    const float result = PrPdAccumulator::phaseAt(0, 2, position, phases);
    QVERIFY2(std::fabs(result - degrees) < 0.05, qPrintable(QString::number(result)));
    QVERIFY(result >= 0.0f && result < 360.0f);
}

void TestPrPdAccumulator::chargeOnLastEdge()
{
    const Axes axes;
    const float phases[2] = {1.0f, 1.0f};
    // The last edge itself, the next float beyond it and the first edge; the middle one has to be
    // dropped, which leaves a total of 2.
    const float values[3] = {axes.charge.last(), std::nextafter(axes.charge.last(), 1.0f),
                             axes.charge.first()};
    SpbMatrix<unsigned int> m;
    QCOMPARE(addSamples(binning(10.0, 1.0), values, 3, phases, 2, axes.phase, axes.charge, m),
             PdLocStatus::Ok);
    QCOMPARE(m.cols, 501);
    QCOMPARE(m.rows, 361);
    QCOMPARE(total(m), 2u);
    const int phaseBin = int(1.0 * 180.0 / M_PI);
    QCOMPARE(cell(m, phaseBin, 500), 1u);
    QCOMPARE(cell(m, phaseBin, 0), 1u);
}

void TestPrPdAccumulator::samplesAfterPhaseChannelEnd()
{
    const Axes axes;
    const float phases[3] = {0.0f, 1.0f, 2.0f};
    // Ten charge samples at 10 per second against three phase samples at 1 per second: the
    // phase channel ends at 2 s, so samples from 2.1 s on are not counted.
    std::vector<float> values(30, 1e-9f);
    SpbMatrix<unsigned int> m;
    QCOMPARE(
        addSamples(binning(10.0, 1.0), values.data(), 30, phases, 3, axes.phase, axes.charge, m),
        PdLocStatus::Ok);
    // Samples 0 to 20 count, the last of them exactly on the final phase sample at 2 s.
    QCOMPARE(total(m), 21u);
}

void TestPrPdAccumulator::samplesInWindowAndAboveThreshold()
{
    const Axes axes;
    const float phases[2] = {0.5f, 0.5f};
    const float values[6] = {1e-9f, -1e-9f, 5e-10f, 1e-9f, 1e-9f, 1e-9f};
    PrPdBinning b = binning(1.0, 1.0);
    // The threshold looks at the magnitude, so -1e-9 passes 6e-10 and is dropped only because no
    // bin holds it.
    setPrPdBinning(b, PrPdBinning::Threshold, 6e-10);
    setPrPdBinning(b, PrPdBinning::WindowStart, 0.0);
    setPrPdBinning(b, PrPdBinning::WindowEnd, 1.0);
    SpbMatrix<unsigned int> m;
    // Values at 0 s and 1 s are in the window; the negative charge falls into no positive bin.
    QCOMPARE(addSamples(b, values, 6, phases, 2, axes.phase, axes.charge, m), PdLocStatus::Ok);
    QCOMPARE(total(m), 1u);
    // The matrix already has the right size from the call before, so the failure comes from the
    // rate and not from the matrix.
    QCOMPARE(addSamples(binning(0.0, 1.0), values, 6, phases, 2, axes.phase, axes.charge, m),
             PdLocStatus::Failed);
    QCOMPARE(addSamples(b, nullptr, 6, phases, 2, axes.phase, axes.charge, m),
             PdLocStatus::InvalidParameter);
}

void TestPrPdAccumulator::samplesIntoMatrixOfOtherSize()
{
    const Axes axes;
    const float phases[2] = {0.5f, 0.5f};
    const float values[2] = {1e-9f, 1e-9f};
    // An empty matrix is allocated by addSamples, but one that already has a size is refused when
    // it does not fit the axes, and nothing may be counted into it.
    SpbMatrix<unsigned int> m(10, 10);
    QCOMPARE(addSamples(binning(1.0, 1.0), values, 2, phases, 2, axes.phase, axes.charge, m),
             PdLocStatus::InvalidParameter);
    QCOMPARE(total(m), 0u);
}

void TestPrPdAccumulator::eventsBeforePhaseChannel()
{
    const Axes axes;
    const float phases[3] = {1.0f, 2.0f, 3.0f};
    PrPdBinning b = binning(1.0, 1.0);
    setPrPdBinning(b, PrPdBinning::PhaseStart, 10.0);
    SpbMatrix<unsigned int> m;
    // Columns come first, then rows. Events are not counted into an empty matrix, so it has to be
    // allocated beforehand.
    allocate(m, axes.charge.size(), axes.phase.size());
    const QVector<PrPdEventSample> events = {
        {1e-9f, 5.0},   // before the phase channel: takes its first phase
        {1e-9f, 11.0},  // on the second phase sample
        {1e-9f, 12.5},  // after the last phase sample
        {1e-13f, 11.0}, // below the threshold
    };
    // With the channel starting at 10 s, 11 s is position 1 and takes 2 rad, while 12.5 s is
    // position 2.5, past the last position of 2. An event before the start is kept, unlike a
    // charge sample, which referenceSamples skips there.
    QCOMPARE(addEvents(b, phases, 3, events, axes.phase, axes.charge, 1e-12, m), PdLocStatus::Ok);
    QCOMPARE(total(m), 2u);
    const int chargeBin = binOf(axes.charge, 1e-9f);
    QCOMPARE(cell(m, int(1.0 * 180.0 / M_PI), chargeBin), 1u);
    QCOMPARE(cell(m, int(2.0 * 180.0 / M_PI), chargeBin), 1u);
}

void TestPrPdAccumulator::eventsNeedAllocatedMatrix()
{
    const Axes axes;
    const float phases[1] = {1.0f};
    const QVector<PrPdEventSample> events = {{1e-9f, 0.0}};
    SpbMatrix<unsigned int> empty;
    // Neither the empty matrix nor the 3 by 3 one is an error here: the call answers Ok and counts
    // nothing, where addSamples allocates an empty matrix and refuses one of another size.
    QCOMPARE(addEvents(binning(1.0, 1.0), phases, 1, events, axes.phase, axes.charge, 0.0, empty),
             PdLocStatus::Ok);
    QVERIFY(empty.isEmpty());
    SpbMatrix<unsigned int> other(3, 3);
    QCOMPARE(addEvents(binning(1.0, 1.0), phases, 1, events, axes.phase, axes.charge, 0.0, other),
             PdLocStatus::Ok);
    QCOMPARE(total(other), 0u);
}

void TestPrPdAccumulator::chargeStreamCountsEveryPulse()
{
    // 50 Hz test voltage sampled at 10 kS/s, charge pulses at 1000 per second sampled at
    // 100 kS/s over one second: every pulse is counted once, at the phase of its time.
    const Axes axes;
    const int phaseCount = 10000;
    std::vector<float> phases(static_cast<size_t>(phaseCount));
    for (int i = 0; i < phaseCount; ++i)
        phases[size_t(i)] = float(std::fmod(2.0 * M_PI * 50.0 * i / 10000.0, 2.0 * M_PI));
    const std::vector<float> charge =
        TestSignals::chargeStream(99990, 100000.0, 1000.0, 2e-10f, 25);
    // The last charge sample is at 0.99989 s and the last phase sample at 0.9999 s, so no pulse
    // falls off the end of the phase channel.
    PrPdBinning b = binning(100000.0, 10000.0);
    setPrPdBinning(b, PrPdBinning::Threshold, 1e-12);
    SpbMatrix<unsigned int> m;
    QCOMPARE(addSamples(b, charge.data(), int(charge.size()), phases.data(), phaseCount, axes.phase,
                        axes.charge, m),
             PdLocStatus::Ok);
    QCOMPARE(total(m), 1000u);
    // Pulses 1 ms apart at 50 Hz land on 20 phases 18 degrees apart, starting at 4.5 degrees.
    const int chargeBin = binOf(axes.charge, 2e-10f);
    // 4.5 degrees is the middle of row 4, and steps of 18 degrees keep to the middle of a row,
    // which leaves room for rounding. 1000 pulses over 20 rows make 50 each.
    for (int k = 0; k < 20; ++k)
        QCOMPARE(cell(m, 4 + 18 * k, chargeBin), 50u);
}

void TestPrPdAccumulator::samplesLandInTheCellsOfAPlainSearch_data()
{
    QTest::addColumn<int>("axes");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<double>("phaseStart");
    QTest::addColumn<double>("windowStart");
    QTest::addColumn<double>("windowEnd");
    // Charge samples: count at valueRate, awkward (awkwardCharges) or saturated
    // (saturatedCharges); phase samples: phaseCount at phaseRate, awkward (awkwardPhases) or
    // steady (steadyPhases).
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("valueRate");
    QTest::addColumn<bool>("saturated");
    QTest::addColumn<int>("phaseCount");
    QTest::addColumn<double>("phaseRate");
    QTest::addColumn<bool>("steady");
    QTest::addColumn<bool>("vectorPath");

    const double inf = std::numeric_limits<double>::infinity();
    // axes: 0 the system's, 1 mirrored charge edges, 2 unsorted charge edges, 3 edges with
    // repeated values and infinite ends. Each case once on the vector path the processor offers
    // and once on the portable one.
    for (const bool vector : {true, false}) {
        const char* path = vector ? "" : ", portable path";
        QTest::addRow("system axes%s", path) << 0 << 0.0 << 0.0 << -inf << inf << 1000000 << 1e6
                                             << false << 20000 << 2e4 << false << vector;
        QTest::addRow("threshold, phase starting late, window%s", path)
            << 0 << 3e-10 << 0.013 << 0.1 << 0.9 << 1000000 << 1e6 << false << 20000 << 2e4 << false
            << vector;
        QTest::addRow("mirrored charge axis%s", path)
            << 1 << 1e-12 << -0.002 << -inf << inf << 1000000 << 1e6 << false << 20000 << 2e4
            << false << vector;
        QTest::addRow("unsorted charge edges%s", path)
            << 2 << 0.0 << 0.0 << -inf << inf << 1000000 << 1e6 << false << 20000 << 2e4 << false
            << vector;
        QTest::addRow("repeated and infinite edges%s", path)
            << 3 << 0.0 << 0.0 << -inf << inf << 1000000 << 1e6 << false << 20000 << 2e4 << false
            << vector;
        // Rows and pairs of phase samples that change every few samples, so that steps of four
        // or eight samples span two or three of them, and the phase's turn inside a step.
        QTest::addRow("two samples per phase sample, steady phase%s", path)
            << 0 << 0.0 << 0.0 << -inf << inf << 100000 << 2e5 << false << 50000 << 1e5 << true
            << vector;
        QTest::addRow("two samples per phase sample, awkward phase%s", path)
            << 0 << 0.0 << 0.0 << -inf << inf << 100000 << 2e5 << false << 50000 << 1e5 << false
            << vector;
        // The phase starts 0.3 phase samples before the charge, so positions run 0.3, 0.4, 0.5 and
        // so on, and the window opens and closes inside the record.
        QTest::addRow("ten samples per phase sample, odd length, window%s", path)
            << 0 << 0.0 << -0.00003 << 0.0101 << 0.7 << 99997 << 1e5 << false << 10000 << 1e4
            << true << vector;
        QTest::addRow("one sample per phase sample, mirrored charge axis%s", path)
            << 1 << 0.0 << 0.0 << -inf << inf << 50001 << 1e5 << false << 50000 << 1e5 << true
            << vector;
        // Ten phase samples pass per charge sample. The last three charge samples, from 1.0 s on,
        // lie past the last phase sample at 0.99999 s and must be left out.
        QTest::addRow("phase faster than the charge%s", path)
            << 0 << 0.0 << 0.0 << -inf << inf << 10003 << 1e4 << false << 100000 << 1e5 << true
            << vector;
        QTest::addRow("saturated charge%s", path) << 0 << 0.0 << 0.0 << -inf << inf << 100000 << 2e5
                                                  << true << 50000 << 1e5 << true << vector;
        // Phase channels about as short as a step reaches.
        QTest::addRow("seven phase samples%s", path)
            << 0 << 0.0 << 0.0 << -inf << inf << 151 << 2e5 << false << 7 << 1e4 << true << vector;
        // Nine phase samples at 1e4 per second end at position 8, which charge sample 160 reaches;
        // samples 161 to 182 lie past the end and must not be counted.
        QTest::addRow("nine phase samples, awkward%s", path)
            << 0 << 0.0 << 0.0 << -inf << inf << 183 << 2e5 << false << 9 << 1e4 << false << vector;
    }
}

void TestPrPdAccumulator::samplesLandInTheCellsOfAPlainSearch()
{
    QFETCH(int, axes);
    QFETCH(double, threshold);
    QFETCH(double, phaseStart);
    QFETCH(double, windowStart);
    QFETCH(double, windowEnd);
    QFETCH(int, count);
    QFETCH(double, valueRate);
    QFETCH(bool, saturated);
    QFETCH(int, phaseCount);
    QFETCH(double, phaseRate);
    QFETCH(bool, steady);
    QFETCH(bool, vectorPath);
    // The choice of path outlives this row, so the guard puts the former one back, also when a
    // failing check returns early.
    const bool before = allowVectorPath(vectorPath);
    const auto restore = qScopeGuard([before] { allowVectorPath(before); });

    QVector<float> phaseEdges;
    QVector<float> chargeEdges;
    makeEdges(0.0f, 360.0f, 360, false, false, phaseEdges);
    makeEdges(1e-12f, 1e-7f, 500, axes == 1, true, chargeEdges);
    // Two exchanged edges break the ascending order; the count must still agree with what binOf
    // gives for such edges.
    if (axes == 2)
        std::swap(chargeEdges[100], chargeEdges[300]);
    if (axes == 3) {
        chargeEdges = {-std::numeric_limits<float>::infinity(),
                       -1e-9f,
                       0.0f,
                       0.0f,
                       1e-10f,
                       1e-10f,
                       1e-10f,
                       2e-10f,
                       std::numeric_limits<float>::infinity()};
    }

    // The seed depends on the axes alone, so a case meets the same samples on both paths and a
    // failure can be repeated. Charges and phases are drawn from one generator, so swapping the
    // two calls would change the data.
    std::mt19937 random(uint32_t(1234 + axes));
    const std::vector<float> values = saturated ? saturatedCharges(count, chargeEdges)
                                                : awkwardCharges(count, chargeEdges, random);
    const std::vector<float> phases =
        steady ? steadyPhases(phaseCount, phaseRate) : awkwardPhases(phaseCount, phaseRate, random);

    PrPdBinning b = binning(valueRate, phaseRate);
    setPrPdBinning(b, PrPdBinning::Threshold, threshold);
    setPrPdBinning(b, PrPdBinning::PhaseStart, phaseStart);
    // The setter refuses infinite values, so the window goes straight into the array. The setting
    // names count from 1 and the array from 0, hence the - 1.
    b.values[PrPdBinning::WindowStart - 1] = windowStart;
    b.values[PrPdBinning::WindowEnd - 1] = windowEnd;

    SpbMatrix<unsigned int> expected;
    referenceSamples(b, values.data(), count, phases.data(), phaseCount, phaseEdges, chargeEdges,
                     expected);
    SpbMatrix<unsigned int> actual;
    QCOMPARE(addSamples(b, values.data(), count, phases.data(), phaseCount, phaseEdges, chargeEdges,
                        actual),
             PdLocStatus::Ok);
    QCOMPARE(actual.cols, expected.cols);
    QCOMPARE(actual.rows, expected.rows);
    // Most samples are counted, so a sample in a wrong cell cannot hide.
    QVERIFY(total(expected) > unsigned(count / 4));
    const QString differs = firstDifferentCell(actual, expected);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));

    // A second call on the same axes (now from the table kept for them) adds the same again.
    QCOMPARE(addSamples(b, values.data(), count, phases.data(), phaseCount, phaseEdges, chargeEdges,
                        actual),
             PdLocStatus::Ok);
    // Counts are added to what the matrix already holds, so the same record twice must give
    // exactly double in each cell.
    for (size_t i = 0; i < expected.size(); ++i)
        QCOMPARE(actual.data[i], 2 * expected.data[i]);
}

void TestPrPdAccumulator::deviceRecordsLandInTheCellsOfAPlainSearch_data()
{
    // The PD device's charge against the phase of its test voltage (frequency in Hz, the first
    // phase sample's phase in radians), counted from a phase sample well inside the channel;
    // spoiled 1 puts NaN, tiny, negative and off-turn phases among them, 2 infinite ones and NaN
    // (a voltage channel that overflowed).
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("valueRate");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("firstPhase");
    QTest::addColumn<int>("spoiled");
    QTest::addColumn<bool>("vectorPath");
    const double nearTurn = 2.0 * M_PI - 0.1;
    for (const bool vector : {true, false}) {
        const char* path = vector ? "" : ", portable path";
        // At 0.1 Hz one degree lasts 1/36 s, about 5,556 charge samples, so 6,250 samples are
        // slightly more than one row takes, and the full record of 0.5 s covers 18 degrees.
        QTest::addRow("VLF, one sample%s", path) << 1 << 2e5 << 0.1 << 1.0 << 0 << vector;
        QTest::addRow("VLF, seven samples%s", path) << 7 << 2e5 << 0.1 << 1.0 << 0 << vector;
        QTest::addRow("VLF, 6,250 samples%s", path) << 6250 << 2e5 << 0.1 << 1.0 << 0 << vector;
        QTest::addRow("VLF, record%s", path) << 100000 << 2e5 << 0.1 << 1.0 << 0 << vector;
        QTest::addRow("VLF across the turn%s", path)
            << 100000 << 2e5 << 0.1 << nearTurn << 0 << vector;
        QTest::addRow("VLF across the turn, spoiled phases%s", path)
            << 100000 << 2e5 << 0.1 << nearTurn << 1 << vector;
        QTest::addRow("5 Hz, 1.5 samples per phase sample%s", path)
            << 75000 << 1.5e5 << 5.0 << nearTurn << 0 << vector;
        QTest::addRow("1 Hz, three samples per phase sample, spoiled%s", path)
            << 150000 << 3e5 << 1.0 << 0.0 << 1 << vector;
        QTest::addRow("50 Hz across the turn%s", path)
            << 100000 << 2e5 << 50.0 << nearTurn << 0 << vector;
        QTest::addRow("50 Hz, spoiled phases%s", path)
            << 100000 << 2e5 << 50.0 << 0.0 << 1 << vector;
        // At 50 Hz the phase changes row every eleven samples and turns every 4,000.
        QTest::addRow("50 Hz, one sample%s", path) << 1 << 2e5 << 50.0 << nearTurn << 0 << vector;
        QTest::addRow("50 Hz, seven samples%s", path)
            << 7 << 2e5 << 50.0 << nearTurn << 0 << vector;
        QTest::addRow("50 Hz, 6,250 samples across the turn%s", path)
            << 6250 << 2e5 << 50.0 << nearTurn << 0 << vector;
        QTest::addRow("50 Hz, infinite phases%s", path)
            << 100000 << 2e5 << 50.0 << nearTurn << 2 << vector;
    }
}

void TestPrPdAccumulator::deviceRecordsLandInTheCellsOfAPlainSearch()
{
    QFETCH(int, count);
    QFETCH(double, valueRate);
    QFETCH(double, frequency);
    QFETCH(double, firstPhase);
    QFETCH(int, spoiled);
    QFETCH(bool, vectorPath);
    const bool before = allowVectorPath(vectorPath);
    const auto restore = qScopeGuard([before] { allowVectorPath(before); });

    const Axes axes;
    const double phaseRate = 1e5;
    // The charge starts at phase sample 100, and the phase channel reaches past its end.
    const double phaseStart = -100.0 / phaseRate;
    const int phaseCount = int(count / valueRate * phaseRate) + 200;
    std::vector<float> phases(size_t(phaseCount), 0.0f);
    for (int i = 0; i < phaseCount; ++i)
        phases[size_t(i)] =
            float(std::fmod(firstPhase + 2.0 * M_PI * frequency * i / phaseRate, 2.0 * M_PI));
    if (spoiled == 1) {
        const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                             1e-30f,
                             -0.0f,
                             -0.01f,
                             float(2.0 * M_PI),
                             std::nextafter(float(2.0 * M_PI), 0.0f),
                             7.0f,
                             float(4.0 * M_PI)};
        // From sample 150 on, every 997th phase sample takes the next of the eight values in turn,
        // so they lie singly with ordinary samples around them.
        for (int i = 150, n = 0; i < phaseCount; i += 997, ++n)
            phases[size_t(i)] = odd[size_t(n) % std::size(odd)];
    } else if (spoiled == 2) {
        // Single samples and runs of them, so that pairs start, end and lie wholly on them.
        const float overflowed[] = {std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN()};
        for (int i = 150, n = 0; i < phaseCount; i += 613, ++n) {
            // The runs are 1, 2, 3 and 4 samples long in turn, cut off at the end of the channel.
            // The first value of each run moves on by one, and a run of three or more holds all
            // three values.
            for (int j = 0; j <= n % 4 && i + j < phaseCount; ++j)
                phases[size_t(i + j)] = overflowed[size_t(n + j) % std::size(overflowed)];
        }
    }
    // A fixed seed decides which charges the short rows get. With count 1 the check on the total
    // below needs that one sample to be counted, so another seed could draw a NaN or a negative
    // charge and fail the row.
    std::mt19937 random(99);
    const std::vector<float> values = awkwardCharges(count, axes.charge, random);

    PrPdBinning b = binning(valueRate, phaseRate);
    setPrPdBinning(b, PrPdBinning::PhaseStart, phaseStart);
    SpbMatrix<unsigned int> expected;
    referenceSamples(b, values.data(), count, phases.data(), phaseCount, axes.phase, axes.charge,
                     expected);
    SpbMatrix<unsigned int> actual;
    QCOMPARE(addSamples(b, values.data(), count, phases.data(), phaseCount, axes.phase, axes.charge,
                        actual),
             PdLocStatus::Ok);
    QCOMPARE(actual.cols, expected.cols);
    QCOMPARE(actual.rows, expected.rows);
    QVERIFY(total(expected) > unsigned(count / 4));
    const QString differs = firstDifferentCell(actual, expected);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

QTEST_APPLESS_MAIN(TestPrPdAccumulator)
#include "tst_prpdaccumulator.moc"

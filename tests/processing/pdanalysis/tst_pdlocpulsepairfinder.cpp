/*
 * Checks how pulses are paired into candidates and how single criteria then clear or keep the
 * accepted state of those pairs. Small pulse tables go through fill into a PdLocPeakList, prepare
 * runs the finder up to createCandidates, and the tests apply a criterion and read the pairs back
 * with pairsOf or accepted. Timing and peaks have to be set before candidates are created, and
 * candidates before a criterion is applied. Pairs name their pulses by position in the table, so
 * the row order in a test is part of its expectation.
 */
#include "../support/pdlocstatustest.h"

#include "processing/pdanalysis/pdlocpulsepairfinder.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Finder = PdLocPulsePairFinder;
constexpr float Nan = std::numeric_limits<float>::quiet_NaN();

// One row of a test's pulse table. Positions are sample indices, and lowerCutoff is a fraction of
// the sample rate, so 0.01 at 1e8 stands for 1 MHz. The member order matters because the tests
// fill it by brace initialisation.
struct Pulse
{
    int peak;
    float value;
    int start = -1; // -1: the peak's own sample
    int end = -1;
    float lowerCutoff = 0.0f;
};

// The remaining columns get the same constants for every pulse, so pulses differ only in what the
// table states. allocate has to come first, since it provides both the arrays and the count that
// bounds the loop.
void fill(PdLocPeakList& list, const std::vector<Pulse>& pulses)
{
    list.allocate(int(pulses.size()));
    for (int i = 0; i < list.count; ++i) {
        const Pulse& p = pulses[size_t(i)];
        list.peakIndex[i] = p.peak;
        list.startIndex[i] = p.start < 0 ? p.peak : p.start;
        list.endIndex[i] = p.end < 0 ? p.peak : p.end;
        list.peakValue[i] = p.value;
        list.width[i] = 5.0f;
        list.level[i] = 0.0f;
        list.lowerCutoff[i] = p.lowerCutoff;
        list.upperCutoff[i] = 0.1f;
        list.preLevel[i] = 0.0f;
        list.postLevel[i] = 0.0f;
    }
}

// A finder with candidates for the pulses at fs 1e8; no cable length means no distance limit.
void prepare(Finder& finder, const std::vector<Pulse>& pulses, float length = 0.0f,
             float velocity = 0.0f)
{
    // This list is destroyed on return while the tests go on applying criteria, so the helper
    // relies on the finder not needing the caller's list after setPeaks and createCandidates.
    PdLocPeakList list;
    fill(list, pulses);
    finder.setCableTiming(1e8f, length, velocity);
    finder.setPeaks(list);
    // A failing QCOMPARE returns from this helper only; the calling test carries on with whatever
    // pairs the finder then has.
    QCOMPARE(finder.createCandidates(), PdLocStatus::Ok);
}

// Takes a snapshot: flags changed by a later applyCriterion show up only after another call. With
// no pairs the range is empty and so is the vector.
std::vector<PdLocPulsePair> pairsOf(Finder& finder)
{
    PdLocPulsePair* pairs = nullptr;
    int count = 0;
    finder.pairs(&pairs, &count);
    return std::vector<PdLocPulsePair>(pairs, pairs + count);
}

// A pair that does not exist gives false just like a rejected one, so a negative check with this
// helper does not prove that the pair was ever a candidate.
bool accepted(Finder& finder, int first, int second)
{
    for (const PdLocPulsePair& pair : pairsOf(finder)) {
        if (pair.first == first && pair.second == second)
            return pair.has(PdLocPulsePair::Accepted);
    }
    return false;
}

} // namespace

class TestPdLocPulsePairFinder : public QObject
{
    Q_OBJECT
private slots:
    void candidatesWithinFourTravelTimes_data();
    void candidatesWithinFourTravelTimes();
    void withoutCableEveryPairIsACandidate_data();
    void withoutCableEveryPairIsACandidate();
    void criterionRefusals_data();
    void criterionRefusals();
    void polarity_data();
    void polarity();
    void boundsInclusiveOrStrict();
    void secondPulseIsNotAlsoAFirstPulse();
    void trailingHalfOfABipolarDirectPulseIsSkipped();
    void onePairPerSecondPulseKeepsTheLargestDirectPulse();
    void removingEveryRejectedPairLeavesNone();
};

void TestPdLocPulsePairFinder::candidatesWithinFourTravelTimes_data()
{
    QTest::addColumn<int>("distance");
    QTest::addColumn<int>("candidates");
    // dmax = ceil(1e8 x 4 x 1000 / 1.7e8) = 2353 samples
    QTest::newRow("1 sample apart") << 1 << 1;
    // The limit itself still counts: 2353 samples give a pair, and one sample more gives none.
    QTest::newRow("dmax apart") << 2353 << 1;
    QTest::newRow("beyond dmax") << 2354 << 0;
}

void TestPdLocPulsePairFinder::candidatesWithinFourTravelTimes()
{
    QFETCH(int, distance);
    QFETCH(int, candidates);
    Finder finder;
    prepare(finder, {{1000, 1.0f}, {1000 + distance, 1.0f}}, 1000.0f, 1.7e8f);
    QCOMPARE(finder.candidateCount(), candidates);
    const auto pairs = pairsOf(finder);
    QCOMPARE(int(pairs.size()), candidates);
    // Indexing an empty vector is undefined, so the row beyond the limit must not reach these
    // checks.
    if (candidates == 1) {
        QCOMPARE(pairs[0].first, 0);
        QCOMPARE(pairs[0].second, 1);
        QCOMPARE(pairs[0].flags, PdLocPulsePair::InitialFlags);
    }
}

void TestPdLocPulsePairFinder::withoutCableEveryPairIsACandidate_data()
{
    QTest::addColumn<float>("length");
    QTest::addColumn<float>("velocity");
    // NaN is only a marker here: the test then leaves out setCableTiming altogether, whereas the
    // other two rows call it with one unusable value and still expect Ok.
    QTest::newRow("not set") << Nan << Nan;
    QTest::newRow("length not positive") << -1.0f << 1.7e8f;
    QTest::newRow("velocity not positive") << 1000.0f << 0.0f;
}

void TestPdLocPulsePairFinder::withoutCableEveryPairIsACandidate()
{
    QFETCH(float, length);
    QFETCH(float, velocity);
    Finder finder;
    PdLocPeakList list;
    // Three pulses form 3 x 2 / 2 = 3 pairs. The outer two lie 200000000 samples apart, so a
    // distance limit left in force by mistake would lower the count.
    fill(list, {{0, 1.0f}, {1000000, 1.0f}, {200000000, 1.0f}});
    // Without any cable timing the sample rate is unknown too.
    if (!std::isnan(length))
        QCOMPARE(finder.setCableTiming(1e8f, length, velocity), PdLocStatus::Ok);
    finder.setPeaks(list);
    QCOMPARE(finder.createCandidates(), PdLocStatus::Ok);
    QCOMPARE(finder.candidateCount(), 3);
}

void TestPdLocPulsePairFinder::criterionRefusals_data()
{
    QTest::addColumn<int>("criterion");
    QTest::addColumn<float>("lower");
    QTest::addColumn<bool>("sampleRate");
    QTest::addColumn<PdLocStatus>("status");
    // Criterion 1 lies inside the index range 0 to 18 and is refused all the same, with the same
    // status as the indices just outside the range.
    QTest::newRow("velocity range") << 1 << 0.0f << true << PdLocStatus::InvalidParameter;
    QTest::newRow("index 19") << 19 << 0.0f << true << PdLocStatus::InvalidParameter;
    QTest::newRow("index -1") << -1 << 0.0f << true << PdLocStatus::InvalidParameter;
    QTest::newRow("NaN bound") << 0 << Nan << true << PdLocStatus::InvalidParameter;
    QTest::newRow("NaN sample rate") << 0 << 0.0f << false << PdLocStatus::Failed;
}

void TestPdLocPulsePairFinder::criterionRefusals()
{
    QFETCH(int, criterion);
    QFETCH(float, lower);
    QFETCH(bool, sampleRate);
    QFETCH(PdLocStatus, status);
    Finder finder;
    PdLocPeakList list;
    fill(list, {{0, 1.0f}, {10, 1.0f}});
    // Leaving this call out is what makes the sample rate unknown in the last row. In the other
    // rows the limit is 1e8 x 4 x 1000 / 1.6e8 = 2500 samples, so the pair 10 samples apart is a
    // candidate either way.
    if (sampleRate)
        finder.setCableTiming(1e8f, 1000.0f, 1.6e8f);
    finder.setPeaks(list);
    finder.createCandidates();
    QCOMPARE(finder.applyCriterion(criterion, lower, 1.0f), status);
    // A refused criterion must leave the pair as createCandidates made it.
    QCOMPARE(pairsOf(finder)[0].flags, PdLocPulsePair::InitialFlags);
}

// The first pulse is fixed at 1.0, so the sign of the second decides. A lower bound of 0 asks for
// equal signs and 1 for opposite ones; a pulse of value 0 has no sign and passes both.
void TestPdLocPulsePairFinder::polarity_data()
{
    QTest::addColumn<float>("second");
    QTest::addColumn<float>("lower");
    QTest::addColumn<bool>("passes");
    QTest::newRow("same sign, same wanted") << 2.0f << 0.0f << true;
    QTest::newRow("opposite sign, same wanted") << -2.0f << 0.0f << false;
    QTest::newRow("same sign, opposite wanted") << 2.0f << 1.0f << false;
    QTest::newRow("opposite sign, opposite wanted") << -2.0f << 1.0f << true;
    QTest::newRow("zero, same wanted") << 0.0f << 0.0f << true;
    QTest::newRow("zero, opposite wanted") << 0.0f << 1.0f << true;
}

void TestPdLocPulsePairFinder::polarity()
{
    QFETCH(float, second);
    QFETCH(float, lower);
    QFETCH(bool, passes);
    Finder finder;
    prepare(finder, {{0, 1.0f}, {10, second}});
    QCOMPARE(finder.applyCriterion(Finder::Polarity, lower, 0.0f), PdLocStatus::Ok);
    const PdLocPulsePair pair = pairsOf(finder)[0];
    QCOMPARE(pair.has(PdLocPulsePair::PolarityOk), passes);
    QCOMPARE(pair.has(PdLocPulsePair::Accepted), passes);
}

void TestPdLocPulsePairFinder::boundsInclusiveOrStrict()
{
    // Cut-off bounds include their ends: a cut-off of exactly 1 MHz / fs passes [1 MHz, 2 MHz].
    Finder cutoff;
    // The two -1 entries keep the default extents so that the fifth member can be given. The
    // cut-offs are 0.01 and 0.015 of the sample rate, that is 1 MHz and 1.5 MHz, so only the first
    // pulse sits on a bound.
    prepare(cutoff, {{0, 1.0f, -1, -1, 1e6f / 1e8f}, {10, 1.0f, -1, -1, 1.5e6f / 1e8f}});
    QCOMPARE(cutoff.applyCriterion(Finder::LowerCutoff, 1e6f, 2e6f), PdLocStatus::Ok);
    QVERIFY(pairsOf(cutoff)[0].has(PdLocPulsePair::ShapeOk));

    // The time difference is strict: 10 samples at 1e8 equal a lower bound of 1e-7 and fail.
    Finder time;
    prepare(time, {{0, 1.0f}, {10, 1.0f}});
    QCOMPARE(time.applyCriterion(Finder::TimeDifference, 1e-7f, 1.0f), PdLocStatus::Ok);
    QVERIFY(!pairsOf(time)[0].has(PdLocPulsePair::TimeOk));
    QVERIFY(!pairsOf(time)[0].has(PdLocPulsePair::Accepted));
    // Now 1e-7 s lies above the lower bound of 0.9e-7 s. TimeOk follows the latest call, while
    // Accepted only ever goes from set to cleared, so the order in which criteria are applied
    // cannot revive a pair.
    QCOMPARE(time.applyCriterion(Finder::TimeDifference, 0.9e-7f, 1.0f), PdLocStatus::Ok);
    QVERIFY(pairsOf(time)[0].has(PdLocPulsePair::TimeOk));
    QVERIFY(!pairsOf(time)[0].has(PdLocPulsePair::Accepted)); // never accepted again
}

void TestPdLocPulsePairFinder::secondPulseIsNotAlsoAFirstPulse()
{
    Finder finder;
    // The pairs are 0-1, 0-2 and 1-2. Pulse 1 is already the second pulse of 0-1, which rules out
    // 1-2, the pair that starts with it.
    prepare(finder, {{0, 3.0f}, {10, 2.0f}, {20, 1.0f}});
    QCOMPARE(finder.candidateCount(), 3);
    QCOMPARE(finder.applyCriterion(Finder::SecondPulseNotFirst, 0.0f, 0.0f), PdLocStatus::Ok);
    QVERIFY(accepted(finder, 0, 1));
    QVERIFY(accepted(finder, 0, 2));
    QVERIFY(!accepted(finder, 1, 2));
}

void TestPdLocPulsePairFinder::trailingHalfOfABipolarDirectPulseIsSkipped()
{
    // Pulse 0 and 1 are the two halves of one bipolar direct pulse, 2 is its reflection. The
    // largest second pulse of pulse 0 is its own trailing half, so the choice moves on.
    Finder finder;
    // The extents 100 to 104 and 105 to 109 touch and the signs differ, which marks the two
    // halves. By magnitude 4 beats 3, so without that rule 0-1 would win over 0-2.
    prepare(finder, {{102, 5.0f, 100, 104}, {107, -4.0f, 105, 109}, {502, 3.0f, 500, 504}});
    QCOMPARE(finder.applyCriterion(Finder::OnePairPerFirstPulse, 0.0f, 0.0f), PdLocStatus::Ok);
    QVERIFY(!accepted(finder, 0, 1));
    QVERIFY(accepted(finder, 0, 2));
    QVERIFY(accepted(finder, 1, 2)); // the only pair of its own first pulse

    // Without the halves' extents the choice stays with the largest second pulse.
    Finder plain;
    // With start and end both at the peak, samples 102 and 107 no longer adjoin and pulse 1 counts
    // as an ordinary second pulse.
    prepare(plain, {{102, 5.0f}, {107, -4.0f}, {502, 3.0f}});
    QCOMPARE(plain.applyCriterion(Finder::OnePairPerFirstPulse, 0.0f, 0.0f), PdLocStatus::Ok);
    QVERIFY(accepted(plain, 0, 1));
    QVERIFY(!accepted(plain, 0, 2));
}

void TestPdLocPulsePairFinder::onePairPerSecondPulseKeepsTheLargestDirectPulse()
{
    Finder finder;
    // Pulse 2 can follow pulse 0 (2.0) or pulse 1 (5.0), and the larger first pulse wins. Pulse 1
    // has only pulse 0 before it, so 0-1 stays.
    prepare(finder, {{0, 2.0f}, {10, 5.0f}, {20, 1.0f}});
    QCOMPARE(finder.applyCriterion(Finder::OnePairPerSecondPulse, 0.0f, 0.0f), PdLocStatus::Ok);
    QVERIFY(accepted(finder, 0, 1));
    QVERIFY(accepted(finder, 1, 2));
    QVERIFY(!accepted(finder, 0, 2));
}

void TestPdLocPulsePairFinder::removingEveryRejectedPairLeavesNone()
{
    Finder finder;
    prepare(finder, {{0, 1.0f}, {10, 1.0f}, {20, 1.0f}});
    // Every first pulse is 1.0, below the range 5 to 10, so all three pairs are rejected.
    QCOMPARE(finder.applyCriterion(Finder::FirstAmplitude, 5.0f, 10.0f), PdLocStatus::Ok);
    QCOMPARE(finder.removeRejected(), PdLocStatus::Ok);
    QVERIFY(pairsOf(finder).empty());
    // Sorting an empty set of pairs is a success, not an error.
    QCOMPARE(finder.sortPairs(), PdLocStatus::Ok);
}

QTEST_APPLESS_MAIN(TestPdLocPulsePairFinder)
#include "tst_pdlocpulsepairfinder.moc"

#include "../support/pdlocstatustest.h"

#include "processing/pdanalysis/pdlocpeakfinder.h"
#include "processing/pdanalysis/pdlocspectrum.h"

#include <QtTest>

#include <cmath>
#include <vector>

namespace {

struct Run
{
    PdLocStatus status;
    PdLocPeakList peaks;
};

// Runs the finder with edge and tail fractions of 0.2 and 0.01.
void find(const std::vector<float>& x, float threshold, int windowSamples, int referenceBin,
          Run& run, float edgeFraction = 0.2f)
{
    PdLocPeakfinder finder;
    const float settings[3] = {edgeFraction, 0.01f, threshold};
    const int window[2] = {windowSamples, referenceBin};
    run.status = finder.findPeaks(x.data(), int(x.size()), settings, window);
    finder.peaks(run.peaks);
}

} // namespace

class TestPdLocPeakfinder : public QObject
{
    Q_OBJECT
private slots:
    void nothingAboveTheThresholdIsNoPulse();
    void theLastRunIsNeverAPulse();
    void halfWaveBetweenNonPositiveRuns();
    void pulseAtTheStartTakesItsOwnSampleAsPreLevel();
    void halfWaveOfExactZeros();
    void pulseAboveSixtyPercentUpToItsEnd();
    void surroundingLevelsAndSpectrum();
    void invalidArguments_data();
    void invalidArguments();
    void secondRunWithoutPulseKeepsTheList();
};

void TestPdLocPeakfinder::nothingAboveTheThresholdIsNoPulse()
{
    Run run;
    find({0.5f, -0.9f, 0.3f, -1.0f, 0.2f}, 1.0f, 4, 1, run);
    QCOMPARE(run.status, PdLocStatus::Ok);
    QCOMPARE(run.peaks.count, 0);
}

void TestPdLocPeakfinder::theLastRunIsNeverAPulse()
{
    // The last half-wave may be cut off by the record's end.
    Run run;
    find({-0.1f, -0.1f, 0.1f, 2.0f, 0.5f}, 1.0f, 4, 1, run);
    QCOMPARE(run.status, PdLocStatus::Ok);
    QCOMPARE(run.peaks.count, 0);
}

void TestPdLocPeakfinder::halfWaveBetweenNonPositiveRuns()
{
    Run run;
    find({-0.1f, 0.1f, 2.0f, 0.5f, -0.1f, 0.0f}, 1.0f, 4, 1, run);
    QCOMPARE(run.status, PdLocStatus::Ok);
    QCOMPARE(run.peaks.count, 1);
    QCOMPARE(run.peaks.startIndex[0], 1);
    QCOMPARE(run.peaks.endIndex[0], 3);
    QCOMPARE(run.peaks.peakIndex[0], 2);
    QCOMPARE(run.peaks.peakValue[0], 2.0f);
}

void TestPdLocPeakfinder::pulseAtTheStartTakesItsOwnSampleAsPreLevel()
{
    Run run;
    find({3.0f, 5.0f, -0.1f, 0.1f}, 1.0f, 4, 1, run);
    QCOMPARE(run.peaks.count, 1);
    QCOMPARE(run.peaks.startIndex[0], 0);
    QCOMPARE(run.peaks.preLevel[0], 3.0f);
}

void TestPdLocPeakfinder::halfWaveOfExactZeros()
{
    // The non-positive run 0, 0, -5, -1 rises above the threshold; its pulse starts at the first
    // zero and, the sign changing at -5, ends with the zeros.
    Run run;
    find({1.0f, 0.0f, 0.0f, -5.0f, -1.0f, 1.0f}, 2.0f, 4, 1, run);
    QCOMPARE(run.peaks.count, 1);
    QCOMPARE(run.peaks.startIndex[0], 1);
    QCOMPARE(run.peaks.endIndex[0], 2);
    QCOMPARE(run.peaks.peakValue[0], 0.0f);
    QVERIFY(std::isnan(run.peaks.width[0]));
}

void TestPdLocPeakfinder::pulseAboveSixtyPercentUpToItsEnd()
{
    // Peak 3 at index 2: to the left 1 lies below both levels (l(0.6) = 0.6, l(0.4) = 0.9); to
    // the right 2.5 and 2 stay above both, so the edge closes with a line to zero one sample
    // after the end: r(0.6) = 2 + 1 - 1.8 / 2 = 2.1 and r(0.4) = 2 + 1 - 1.2 / 2 = 2.4.
    Run run;
    find({-0.1f, 1.0f, 3.0f, 2.5f, 2.0f, -0.1f, 0.0f}, 1.5f, 4, 1, run);
    QCOMPARE(run.peaks.count, 1);
    QCOMPARE(run.peaks.endIndex[0], 4);
    QVERIFY(std::fabs(run.peaks.width[0] - ((0.6f + 2.1f) + (0.9f + 2.4f)) * 0.5f) < 1e-5f);
}

void TestPdLocPeakfinder::surroundingLevelsAndSpectrum()
{
    // Two pulses in a quiet record: the levels around each come from the other and from the
    // small ripple, and the spectrum of a short window is computed for every pulse.
    std::vector<float> x(600, 0.0f);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (i % 2 ? 0.01f : -0.01f);
    x[100] = -0.2f; // pre-pulse ripple of the first pulse
    x[300] = 4.0f;
    x[301] = 8.0f;
    x[302] = 4.0f;
    x[340] = -6.0f;
    Run run;
    find(x, 1.0f, 32, 4, run);
    QCOMPARE(run.status, PdLocStatus::Ok);
    QCOMPARE(run.peaks.count, 2);
    QCOMPARE(run.peaks.peakIndex[0], 301);
    QCOMPARE(run.peaks.preLevel[0], 0.2f);
    QCOMPARE(run.peaks.postLevel[0], 6.0f);
    QCOMPARE(run.peaks.preLevel[1], 8.0f);
    QCOMPARE(run.peaks.peakValue[1], -6.0f);

    PdLocSpectrum spectrum;
    QCOMPARE(spectrum.compute(x.data(), int(x.size()), 301, 32), PdLocStatus::Ok);
    float level = 0.0f;
    QCOMPARE(spectrum.levelAt(4.0f / 32.0f, &level), PdLocStatus::Ok);
    QCOMPARE(run.peaks.level[0], level);
    float upper = 0.0f;
    QCOMPARE(spectrum.upperCutoff(&upper), PdLocStatus::Ok);
    QCOMPARE(run.peaks.upperCutoff[0], upper);
    QVERIFY(upper > 0.0f && upper <= 0.5f);
}

void TestPdLocPeakfinder::invalidArguments_data()
{
    QTest::addColumn<float>("threshold");
    QTest::addColumn<float>("edgeFraction");
    QTest::addColumn<int>("windowSamples");
    QTest::addColumn<int>("referenceBin");
    QTest::addColumn<PdLocStatus>("status");

    QTest::newRow("threshold 0") << 0.0f << 0.2f << 4 << 1 << PdLocStatus::InvalidParameter;
    QTest::newRow("edge fraction 1.5") << 1.0f << 1.5f << 4 << 1 << PdLocStatus::InvalidParameter;
    QTest::newRow("reference bin N") << 1.0f << 0.2f << 4 << 4 << PdLocStatus::InvalidParameter;
    QTest::newRow("N 0") << 1.0f << 0.2f << 0 << 0 << PdLocStatus::InvalidParameter;
    // The Hamming window needs three points: the pulse is found, its spectrum fails.
    QTest::newRow("N 2") << 1.0f << 0.2f << 2 << 1 << PdLocStatus::Failed;
}

void TestPdLocPeakfinder::invalidArguments()
{
    QFETCH(float, threshold);
    QFETCH(float, edgeFraction);
    QFETCH(int, windowSamples);
    QFETCH(int, referenceBin);
    QFETCH(PdLocStatus, status);
    Run run;
    find({-0.1f, 0.1f, 2.0f, 0.5f, -0.1f}, threshold, windowSamples, referenceBin, run,
         edgeFraction);
    QCOMPARE(run.status, status);
}

void TestPdLocPeakfinder::secondRunWithoutPulseKeepsTheList()
{
    PdLocPeakfinder finder;
    const float settings[3] = {0.2f, 0.01f, 1.0f};
    const int window[2] = {4, 1};
    const std::vector<float> pulse{-0.1f, 0.1f, 2.0f, 0.5f, -0.1f};
    const std::vector<float> quiet{-0.1f, 0.1f, 0.2f, 0.5f, -0.1f};
    QCOMPARE(finder.findPeaks(pulse.data(), 5, settings, window), PdLocStatus::Ok);
    QCOMPARE(finder.findPeaks(quiet.data(), 5, settings, window), PdLocStatus::Ok);
    PdLocPeakList peaks;
    finder.peaks(peaks);
    QCOMPARE(peaks.count, 1);
}

QTEST_APPLESS_MAIN(TestPdLocPeakfinder)
#include "tst_pdlocpeakfinder.moc"

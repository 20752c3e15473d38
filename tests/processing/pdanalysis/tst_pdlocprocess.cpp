/*
 * Tests PdLocProcess from a raw record to located events, in its localisation, sensitivity check,
 * pinpointing and calibration modes. Most tests build a synthetic cable record and a
 * PdLocParameters object, pass both through run() and compare the events with positions and times
 * known from the cable's geometry. The parameters go in by pointer, and a calibration writes its
 * result back into the caller's object, which the tests then read. Parameters have to be set
 * before locate() can work, and an unknown mode number is noticed only there.
 */
#include "../support/pdlocstatustest.h"
#include "../support/signalgenerator.h"

#include "processing/pdanalysis/pdlocprocess.h"

#include <QtTest>

#include <cmath>
#include <vector>

namespace {

using namespace TestSignals;

// A 1000 m cable with v = 1.6e8 m/s recorded at 1.25e8 S/s; a site 300 m from the measuring end
// sends its direct pulse 1.875 us and its reflection 10.625 us after the discharge (8.75 us
// apart), in a little white noise.
const TdrCable Cable{1000.0, 1.6e8, 1.25e8};
// Distance from the measuring end in metres. The time difference of 8.75 us leads back to it: 1000
// - 1.6e8 * 8.75e-6 / 2 = 300.
constexpr double Site = 300.0;
constexpr double Noise = 0.01;

// The default of 4000 samples lasts 32 us, well past the reflection, which arrives 10.625 us after
// the discharge.
std::vector<float> siteRecord(int n = 4000)
{
    TdrPulse pulse;
    pulse.attenuation = 20000.0;
    pulse.broadeningTime = 20e-6;
    return tdrRecord(n, Cable, {{Site, 1.0}}, pulse, Noise, 7);
}

// The three cable values are exactly representable as float, so the casts do not shift the
// expected positions.
PdLocParameters cableParameters()
{
    PdLocParameters p;
    p.setSampleRate(float(Cable.sampleRate));
    p.setCableLength(float(Cable.length));
    p.setCableVelocity(float(Cable.velocity));
    return p;
}

// Uses a new PdLocProcess per call, so nothing carries over between runs except what is written
// into p. The returned status is that of locate(). In calibration mode lengthCalibration selects
// the unknown: the length from a known velocity if true, otherwise the velocity from a known
// length.
PdLocStatus run(PdLocParameters& p, int mode, const std::vector<float>& x,
                QList<PdLocEvent>& events, bool lengthCalibration = false)
{
    PdLocProcess process;
    process.setParameters(&p);
    process.setMode(mode);
    if (lengthCalibration)
        process.calibrateCableLength();
    return process.locate(x.data(), int(x.size()), events);
}

// A calibration record at 1e8 S/s: an injected pulse and its reflection `distance` samples
// later, of width sigma samples (the reflection a little wider).
std::vector<float> calibrationRecord(int distance = 150, double sigma = 3.0)
{
    // The injected pulse sits at sample 500, which is 5 us at 1e8 S/s; the default distance of 150
    // samples is 1.5 us.
    std::vector<float> x = whiteNoise(4000, 0.01, 3);
    addGaussianPulse(x, 500.0, sigma, 1.0);
    addGaussianPulse(x, 500.0 + distance, sigma * 1.2, 0.8);
    return x;
}

} // namespace

class TestPdLocProcess : public QObject
{
    Q_OBJECT
private slots:
    void locatesASiteFromItsReflection();
    void signalRecordedAtTheFarEnd();
    void severalSites();
    void recordOfZeros_data();
    void recordOfZeros();
    void localisationNeedsAVelocity();
    void searchRangeOfTheLocalisation();
    void calibration_data();
    void calibration();
    void calibrationWithoutPairLeavesTheCable();
    void referenceFrequencyInWholeMegahertz();
    void modeAndParameters();
};

void TestPdLocProcess::locatesASiteFromItsReflection()
{
    PdLocParameters p = cableParameters();
    QList<PdLocEvent> events;
    QCOMPARE(run(p, PdLocProcess::Localisation, siteRecord(), events), PdLocStatus::Ok);
    QCOMPARE(events.size(), 1);
    const PdLocEvent& e = events.first();
    // One sample of time difference is 1.6e8 / (2 * 1.25e8) = 0.64 m, so 2 m allows about three
    // samples.
    QVERIFY2(std::fabs(e.position() - Site) <= 2.0, qPrintable(QString::number(e.position())));
    QVERIFY(std::fabs(e.distanceFromFarEnd() - (Cable.length - Site)) <= 2.0);
    QVERIFY(std::fabs(e.timeDifference() - tdrTimeDifference(Cable, Site)) <= 2.0 / 1.25e8);
    QCOMPARE(e.classFlags(), int32_t(MappingEventClass::SystemHigh));
    QVERIFY(!e.fromFarEnd());
    QCOMPARE(e.operationMode(), -1);
    // The reflection has travelled 1700 m against 300 m for the direct pulse, so it must be the
    // weaker of the two.
    QVERIFY(e.amplitude() > e.secondAmplitude() && e.secondAmplitude() > 0.5);
    // The direct pulse arrives 1 us (discharge) + 1.875 us after the start of the record.
    QVERIFY(std::fabs(e.time() - 2.875e-6) <= 1.0 / 1.25e8);
}

void TestPdLocProcess::signalRecordedAtTheFarEnd()
{
    PdLocParameters p = cableParameters();
    // The record is the same as for the near end; only this flag changes, and the position must be
    // mirrored to 1000 - 300 = 700 m.
    p.setMeasuredAtFarEnd(true);
    QList<PdLocEvent> events;
    QCOMPARE(run(p, PdLocProcess::SensitivityCheck, siteRecord(), events), PdLocStatus::Ok);
    QCOMPARE(events.size(), 1);
    const PdLocEvent& e = events.first();
    QVERIFY(e.fromFarEnd());
    QVERIFY(std::fabs(e.position() - (Cable.length - Site)) <= 2.0);
    QVERIFY(std::fabs(e.distanceFromFarEnd() - Site) <= 2.0);
    QCOMPARE(e.classFlags(), int32_t(MappingEventClass::Sensitivity));
}

void TestPdLocProcess::severalSites()
{
    // Two discharges far enough apart in time that their pulse pairs do not interleave.
    TdrPulse pulse;
    // The first pair arrives at 2.25 and 12.25 us, the second at about 29.06 and 33.44 us, all
    // within the 48 us of the record.
    const auto x = tdrRecord(6000, Cable, {{200.0, 1.0, 1e-6}, {650.0, 0.8, 25e-6}}, pulse, Noise);
    PdLocParameters p = cableParameters();
    QList<PdLocEvent> events;
    QCOMPARE(run(p, PdLocProcess::Localisation, x, events), PdLocStatus::Ok);
    QCOMPARE(events.size(), 2);
    QList<double> positions;
    for (const PdLocEvent& e : events)
        positions.append(e.position());
    // Sorted by position, so the test does not depend on the order in which the events are
    // reported.
    std::sort(positions.begin(), positions.end());
    QVERIFY(std::fabs(positions[0] - 200.0) <= 2.0);
    QVERIFY(std::fabs(positions[1] - 650.0) <= 2.0);
}

void TestPdLocProcess::recordOfZeros_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("events");
    QTest::addColumn<int>("flags");
    // Localisation and the sensitivity check still report one default event for a record without
    // pulses, whereas pinpointing reports none.
    QTest::newRow("localisation") << 2 << 1 << int(MappingEventClass::SystemDefault);
    QTest::newRow("sensitivity check") << 3 << 1 << int(MappingEventClass::SystemDefault);
    QTest::newRow("pinpointing") << 4 << 0 << 0;
}

void TestPdLocProcess::recordOfZeros()
{
    // Without noise the threshold cannot be met: no pulse, hence no pair.
    QFETCH(int, mode);
    QFETCH(int, events);
    QFETCH(int, flags);
    PdLocParameters p = cableParameters();
    QList<PdLocEvent> located;
    QCOMPARE(run(p, mode, std::vector<float>(3000, 0.0f), located), PdLocStatus::Ok);
    QCOMPARE(located.size(), events);
    // Without this return, first() below would be called on an empty list.
    if (events == 0)
        return;
    const PdLocEvent& e = located.first();
    QCOMPARE(e.time(), 0.0);
    QCOMPARE(e.secondAmplitude(), 0.0);
    QCOMPARE(e.classFlags(), flags);
    // The expected reflection 2 L / v = 12.5 us lies within the record of 23.99 us.
    QVERIFY(std::fabs(e.secondTime() - 12.5e-6) < 1e-9);
}

void TestPdLocProcess::localisationNeedsAVelocity()
{
    PdLocParameters p = cableParameters();
    // -1 is also what a new PdLocParameters holds, that is, a velocity not yet known. The record
    // itself can be located, so only the velocity causes the refusal.
    p.setCableVelocity(-1.0f);
    QList<PdLocEvent> events;
    QCOMPARE(run(p, PdLocProcess::Localisation, siteRecord(), events),
             PdLocStatus::InvalidParameter);
    QVERIFY(events.isEmpty());
}

void TestPdLocProcess::searchRangeOfTheLocalisation()
{
    PdLocParameters p;
    p.setCableLength(1000.0f);
    p.setAdditionalCableLength(20.0f);
    p.setCableVelocity(150000000.0f);
    PdLocProcess process;
    process.setParameters(&p);
    process.setMode(PdLocProcess::Localisation);
    QList<PdLocEvent> events;
    // Zeros are enough, as the search range follows from the cable and not from any pulse.
    const std::vector<float> x(1000, 0.0f);
    QCOMPARE(process.locate(x.data(), 1000, events), PdLocStatus::Ok);
    QCOMPARE(process.parameters().lowerBound(0), 0.0f);
    // The round trip over both lengths takes 2 * 1020 / 1.5e8 = 13.6 us, and the upper bound lies
    // 2 % above it: 13.872 us.
    QVERIFY(std::fabs(process.parameters().upperBound(0) - 13.872e-6f) < 0.001e-6f);
}

void TestPdLocProcess::calibration_data()
{
    QTest::addColumn<bool>("lengthCalibration");
    QTest::addColumn<float>("velocity");
    QTest::addColumn<float>("expectedLength");
    QTest::addColumn<float>("expectedVelocity");
    // The reflection comes 1.5 us after the pulse, so a 100 m cable gives v = 2 * 100 / 1.5e-6 =
    // 1.333e8 m/s.
    QTest::newRow("velocity") << false << -1.0f << 100.0f << 133333333.0f;
    // The other way round, the velocity is kept and the length becomes 1.5e8 * 1.5e-6 / 2 = 112.5
    // m, replacing the 100 m set before.
    QTest::newRow("length") << true << 150000000.0f << 112.5f << 150000000.0f;
}

void TestPdLocProcess::calibration()
{
    QFETCH(bool, lengthCalibration);
    QFETCH(float, velocity);
    QFETCH(float, expectedLength);
    QFETCH(float, expectedVelocity);
    PdLocParameters p;
    p.setSampleRate(1e8f);
    p.setCableLength(100.0f);
    p.setCableVelocity(velocity);
    QList<PdLocEvent> events;
    QCOMPARE(run(p, PdLocProcess::Calibration, calibrationRecord(), events, lengthCalibration),
             PdLocStatus::Ok);
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().classFlags(), int32_t(MappingEventClass::SystemHigh));
    // The tolerance is far below the sample spacing of 10 ns, so the difference must be exactly
    // 150 samples.
    QVERIFY(std::fabs(events.first().timeDifference() - 1.5e-6) < 1e-12);
    QVERIFY(std::fabs(p.cableLength() - expectedLength) <= expectedLength * 1e-5f);
    QVERIFY(std::fabs(p.cableVelocity() - expectedVelocity) <= expectedVelocity * 1e-5f);
    // The learned model switches its criteria on for the localisation.
    QVERIFY(p.isEnabled(8, 2) && p.isEnabled(9, 4) && p.isEnabled(4, 2));
    // The pair (4, 2) is on but (4, 4) must stay off, so the calibration does not simply enable
    // everything.
    QVERIFY(!p.isEnabled(4, 4));
}

void TestPdLocProcess::calibrationWithoutPairLeavesTheCable()
{
    PdLocParameters p;
    p.setSampleRate(1e8f);
    p.setCableLength(100.0f);
    std::vector<float> x = whiteNoise(2000, 0.01, 3);
    addGaussianPulse(x, 500.0, 3.0, 1.0); // injected, no reflection
    QList<PdLocEvent> events;
    QCOMPARE(run(p, PdLocProcess::Calibration, x, events), PdLocStatus::Ok);
    QCOMPARE(events.size(), 1);
    // The lone pulse is still reported, at 500 samples = 5 us, but with no class flag set.
    QCOMPARE(events.first().classFlags(), 0);
    QVERIFY(std::fabs(events.first().time() - 500e-8) < 1e-12);
    QCOMPARE(p.cableLength(), 100.0f);
    // Still the initial value: without a reflection there is no time difference to derive a
    // velocity from.
    QCOMPARE(p.cableVelocity(), -1.0f);
}

void TestPdLocProcess::referenceFrequencyInWholeMegahertz()
{
    // Pulses of 400 ns on a 1000 m cable, 15 us apart: the reflection's upper cut-off in the
    // 1 us analysis window lies near 1.8 MHz and is stored in whole megahertz, never below 1 MHz.
    PdLocParameters p;
    p.setSampleRate(1e8f);
    p.setCableLength(1000.0f);
    QList<PdLocEvent> events;
    QCOMPARE(run(p, PdLocProcess::Calibration, calibrationRecord(1500, 40.0), events),
             PdLocStatus::Ok);
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().classFlags(), int32_t(MappingEventClass::SystemHigh));
    // The fraction is dropped, not rounded: 1.8 MHz becomes 1 MHz, where rounding would give 2
    // MHz.
    QCOMPARE(p.referenceFrequency(), 1000000.0f);
}

void TestPdLocProcess::modeAndParameters()
{
    PdLocProcess process;
    QCOMPARE(process.parameters(), PdLocParameters());
    QCOMPARE(process.setApplyCalibration(true), PdLocStatus::InvalidParameter);
    QList<PdLocEvent> events;
    const float x[3] = {0.0f, 1.0f, 0.0f};
    // Has to come before setParameters(): a valid record without parameters gives Failed, whereas
    // a null record with parameters, below, gives InvalidParameter.
    QCOMPARE(process.locate(x, 3, events), PdLocStatus::Failed);

    PdLocParameters p = cableParameters();
    QCOMPARE(process.setParameters(nullptr), PdLocStatus::InvalidParameter);
    QCOMPARE(process.setParameters(&p), PdLocStatus::Ok);
    QCOMPARE(process.locate(nullptr, 3, events), PdLocStatus::InvalidParameter);
    QCOMPARE(process.setMode(3), PdLocStatus::Ok);
    QCOMPARE(process.setMode(0), PdLocStatus::InvalidParameter);
    // The refused mode 0 must leave the earlier mode 3 in place.
    QCOMPARE(process.mode(), 3);
    // setMode() accepts a number that belongs to no mode, so its Ok does not mean that locate()
    // will work.
    QCOMPARE(process.setMode(9), PdLocStatus::Ok);
    QCOMPARE(process.locate(x, 3, events), PdLocStatus::Failed); // unknown mode fails late
    QVERIFY(events.isEmpty());
}

QTEST_APPLESS_MAIN(TestPdLocProcess)
#include "tst_pdlocprocess.moc"

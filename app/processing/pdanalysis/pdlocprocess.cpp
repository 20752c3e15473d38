/*
 * Turns one record into discharge events. locate measures the noise, finds the pulses above a
 * multiple of it, lets the pair finder form and filter pulse pairs and appends an event for each
 * pair left, or one for the largest sample if there is none and the mode allows it. setSearchRange
 * writes bounds into the shared parameter record and configurePairFinder reads them back, so their
 * order matters. In calibration mode the first pair supplies model values, which stay in the
 * members and are written to the parameters for later runs.
 */
#include "processing/pdanalysis/pdlocprocess.h"

#include "processing/pdanalysis/pdlocpeakfinder.h"
#include "processing/pdanalysis/pdlocpulsepairfinder.h"
#include "processing/pdanalysis/pdlocspectrum.h"

#include <cmath>
#include <limits>

namespace {

constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
// As a threshold this lets no finite sample through, since the peak finder tests with a strict
// greater-than.
constexpr float MaxFloat = 3.4028235e38f;
// Round trip over the cable with 2 % margin.
constexpr float RoundTripMargin = 2.04f;
// Index of the velocity limits within the lower and upper bounds. It is not a pair criterion:
// applyCriterion refuses index 1.
constexpr int VelocityRange = 1;

// Criteria in the order they are applied; the pairs that survive one are what the next one
// chooses among.
constexpr int CriterionOrder[] = {
    PdLocPulsePairFinder::TimeDifference,
    PdLocPulsePairFinder::AmplitudeRatio,
    PdLocPulsePairFinder::FirstAmplitude,
    PdLocPulsePairFinder::Polarity,
    PdLocPulsePairFinder::PulseWidth,
    PdLocPulsePairFinder::PreLevelRatio,
    PdLocPulsePairFinder::PostLevelRatio,
    PdLocPulsePairFinder::FirstPulseWidthModel,
    PdLocPulsePairFinder::SecondPulseWidthModel,
    PdLocPulsePairFinder::WidthGrowth,
    PdLocPulsePairFinder::LevelAttenuation,
    PdLocPulsePairFinder::AmplitudeAttenuation,
    PdLocPulsePairFinder::LowerCutoff,
    PdLocPulsePairFinder::UpperCutoff,
    PdLocPulsePairFinder::OnePairPerFirstPulse,
    PdLocPulsePairFinder::OnePairPerSecondPulse,
    PdLocPulsePairFinder::SecondPulseNotFirst,
    PdLocPulsePairFinder::FarEndOrigin,
};

// Criteria the calibration switches on or off with the model values it learns.
constexpr int CalibratedCriteria[] = {4, 5, 7, 8, 9};

} // namespace

// NaN marks model values not learned yet; m_calibrated is what gates their use.
PdLocProcess::PdLocProcess()
    : m_timeDifference(Nan)
    , m_firstAmplitude(Nan)
    , m_secondAmplitude(Nan)
    , m_firstWidth(Nan)
    , m_secondWidth(Nan)
    , m_levelDifference(Nan)
    , m_frequency(Nan)
{
    m_peaks.reset();
}

PdLocProcess::~PdLocProcess()
{
    m_peaks.free();
}

PdLocStatus PdLocProcess::setParameters(PdLocParameters* parameters)
{
    if (!parameters)
        return PdLocStatus::InvalidParameter;
    m_parameters = parameters;
    return PdLocStatus::Ok;
}

PdLocParameters PdLocProcess::parameters() const
{
    return m_parameters ? *m_parameters : PdLocParameters();
}

// Only selects which quantity a later calibration run solves for; locate does the work when the
// mode is Calibration.
PdLocStatus PdLocProcess::calibrateVelocity()
{
    m_lengthCalibration = false;
    return PdLocStatus::Ok;
}

PdLocStatus PdLocProcess::calibrateCableLength()
{
    m_lengthCalibration = true;
    return PdLocStatus::Ok;
}

PdLocStatus PdLocProcess::setApplyCalibration(bool apply)
{
    if (!m_parameters)
        return PdLocStatus::InvalidParameter;
    m_parameters->setApplyCalibration(apply);
    // Values learned earlier take effect at once. Before the first calibration this call changes
    // nothing, and its status is not passed on, so the caller still gets Ok.
    if (apply)
        applyCalibrationResults();
    return PdLocStatus::Ok;
}

// Rejects only 0. Another unknown mode is stored and makes locate end with Failed in
// setSearchRange, as does a run before the first setMode.
PdLocStatus PdLocProcess::setMode(int mode)
{
    if (mode == 0)
        return PdLocStatus::InvalidParameter;
    m_mode = mode;
    return PdLocStatus::Ok;
}

PdLocStatus PdLocProcess::locate(const float* values, int count, QList<PdLocEvent>& events)
{
    if (!m_parameters)
        return PdLocStatus::Failed;
    if (!values || count <= 0)
        return PdLocStatus::InvalidParameter;
    PdLocParameters& p = *m_parameters;
    m_pairs = nullptr;
    m_pairCount = 0;

    const float fs = p.sampleRate();
    const float windowLength = fs * p.windowLength();
    // Window length in samples and the bin of the reference frequency in it, both rounded to the
    // nearest integer. At 100 MHz a 1 us window has 100 samples, and 10 MHz falls on bin 10.
    const int window[2] = {int(std::floor(windowLength + 0.5f)),
                           int(std::floor(p.referenceFrequency() * windowLength / fs + 0.5f))};

    PdLocStatus status = PdLoc::noiseLevel(values, count, &m_noiseLevel);
    if (status != PdLocStatus::Ok)
        return status;
    float threshold = m_noiseLevel * p.noiseFactor();
    // The negated comparison also catches NaN. A record with zero noise level gets a threshold
    // that yields no pulses instead of one that every nonzero sample passes.
    if (!(threshold > 0.0f) || !PdLoc::isFinite(threshold))
        threshold = MaxFloat;

    {
        // A new peak finder starts with an empty list. findPeaks leaves its list alone when it
        // finds nothing, so the copy below then clears the pulses of the previous run.
        PdLocPeakfinder peakfinder;
        const float settings[3] = {p.edgeFraction(), p.tailFraction(), threshold};
        status = peakfinder.findPeaks(values, count, settings, window);
        if (status != PdLocStatus::Ok)
            return status;
        peakfinder.peaks(m_peaks);
    }

    PdLocPulsePairFinder finder;
    // Needed before createCandidates, which derives the largest distance between paired pulses
    // from the sample rate, length and velocity.
    finder.setCableTiming(fs, p.cableLength(), p.cableVelocity());
    status = finder.setPeaks(m_peaks);
    if (status == PdLocStatus::Ok)
        status = finder.createCandidates();
    if (status == PdLocStatus::Ok)
        status = setSearchRange();
    if (status == PdLocStatus::Ok)
        status = configurePairFinder(finder);
    if (status != PdLocStatus::Ok) {
        m_pairs = nullptr;
        m_pairCount = 0;
        return status;
    }

    // Runs before the events are built so that their distances already use the learned length or
    // velocity. The time difference covers the way to the far end and back: 12.5 us at 1.6e8 m/s
    // gives 1000 m, and 1000 m with 12.5 us gives 1.6e8 m/s.
    if (m_mode == Calibration) {
        analyseCalibration(values, count);
        applyCalibrationResults();
        if (m_calibrated) {
            if (m_lengthCalibration)
                p.setCableLength(p.cableVelocity() * m_timeDifference * 0.5f);
            else
                p.setCableVelocity(p.cableLength() * 2.0f / m_timeDifference);
        }
    }

    const int before = events.size();
    status = appendPairEvents(events);
    // The size comparison also covers a failed appendPairEvents, whose status is replaced by Ok
    // once the substitute event is in the list. Pinpointing returns without an event instead.
    if (m_mode != Pinpointing && events.size() == before) {
        appendUnpairedEvent(values, count, events);
        status = PdLocStatus::Ok;
    }
    // The pairs belong to the finder, which ends with this run.
    m_pairs = nullptr;
    m_pairCount = 0;
    return status;
}

// Must run after the noise measurement, because the amplitude bound of the normal modes is a
// multiple of m_noiseLevel. The bounds are written into the caller's parameter record and stay
// there after the run.
PdLocStatus PdLocProcess::setSearchRange()
{
    PdLocParameters& p = *m_parameters;
    if (!(p.cableLength() > 0.0f))
        return PdLocStatus::InvalidParameter;
    switch (m_mode) {
    case Calibration:
        // Round-trip times for the fastest and the slowest velocity allowed.
        p.setLowerBound(PdLocPulsePairFinder::TimeDifference,
                        2.0f * p.cableLength() / p.upperBound(VelocityRange));
        // The slowest velocity gives the longest time, so the lower velocity limit sets the upper
        // time bound. For 1000 m and limits of 1.6e8 and 2e8 m/s the window is 10 us to 12.5 us.
        p.setUpperBound(PdLocPulsePairFinder::TimeDifference,
                        2.0f * p.cableLength() / p.lowerBound(VelocityRange));
        p.setLowerBound(PdLocPulsePairFinder::FirstAmplitude, 0.0f);
        return PdLocStatus::Ok;
    case Localisation:
    case SensitivityCheck:
    case Pinpointing:
        if (!(p.cableVelocity() > 0.0f))
            return PdLocStatus::InvalidParameter;
        p.setLowerBound(PdLocPulsePairFinder::TimeDifference, 0.0f);
        // For 1000 m without additional length and 1.6e8 m/s the bound is 2040 / 1.6e8 = 12.75 us,
        // against an exact round trip of 12.5 us.
        p.setUpperBound(PdLocPulsePairFinder::TimeDifference,
                        (p.cableLength() + p.additionalCableLength()) * RoundTripMargin /
                            p.cableVelocity());
        p.setLowerBound(PdLocPulsePairFinder::FirstAmplitude, p.amplitudeFactor() * m_noiseLevel);
        return PdLocStatus::Ok;
    default:
        return PdLocStatus::Failed;
    }
}

// Hands the model values to the finder, runs the criteria enabled for the mode in their fixed
// order and publishes the sorted result. The setParameter results are not checked: a value that is
// not finite is refused and stays NaN in this new finder.
PdLocStatus PdLocProcess::configurePairFinder(PdLocPulsePairFinder& finder)
{
    const PdLocParameters& p = *m_parameters;
    finder.setCableTiming(p.sampleRate(), p.cableLength(), p.cableVelocity());
    finder.setParameter(PdLocPulsePairFinder::BroadeningTime, p.broadeningTime());
    finder.setParameter(PdLocPulsePairFinder::ReferenceWidth, p.referenceWidth());
    // Level loss per second at the reference frequency, the inverse of the division in
    // applyCalibrationResults. A loss of 12 at 2 MHz over 10 us is stored as 0.6, which gives
    // 1.2e6 per second here and 12 again over 10 us.
    finder.setParameter(PdLocPulsePairFinder::LevelAttenuationRate,
                        p.spectralAttenuation() * p.referenceFrequency());
    finder.setParameter(PdLocPulsePairFinder::TimeTolerance, p.timeTolerance());
    finder.setParameter(PdLocPulsePairFinder::Attenuation, p.attenuation());
    for (const int criterion : CriterionOrder) {
        if (!p.isEnabled(criterion, m_mode))
            continue;
        const PdLocStatus status =
            finder.applyCriterion(criterion, p.lowerBound(criterion), p.upperBound(criterion));
        // A criterion that is not strict only takes the Accepted flag from its failing pairs,
        // which stay in the array. The next strict criterion removes them too, because
        // removeRejected looks at that flag alone. A criterion that could not be evaluated removes
        // nothing.
        if (status == PdLocStatus::Ok && p.isStrict(criterion))
            finder.removeRejected();
    }
    PdLocStatus status = finder.sortPairs();
    if (status != PdLocStatus::Ok)
        return status;
    PdLocPulsePair* pairs = nullptr;
    int count = 0;
    status = finder.pairs(&pairs, &count);
    if (status != PdLocStatus::Ok)
        return status;
    // The array belongs to the finder, so this pointer is valid only while the finder in locate
    // lives and creates no new candidates.
    m_pairs = pairs;
    m_pairCount = count;
    return PdLocStatus::Ok;
}

// Learns from the first pair only. After sortPairs it has the strongest first pulse and, among the
// pairs of that pulse, the strongest second one. If there is no pair, the values of an earlier
// calibration stay untouched.
PdLocStatus PdLocProcess::analyseCalibration(const float* values, int count)
{
    if (m_pairCount < 1 || !m_pairs || !m_parameters || !m_peaks.peakIndex || !m_peaks.width ||
        !m_peaks.peakValue)
        return PdLocStatus::Failed;
    const PdLocParameters& p = *m_parameters;
    const float fs = p.sampleRate();
    const int window = int(std::floor(fs * p.windowLength() + 0.5f));
    const PdLocPulsePair& pair = m_pairs[0];
    const int first = pair.first;
    const int second = pair.second;

    // The reference frequency is the reflected pulse's upper cut-off in whole megahertz, at
    // least 1 MHz: the far-end reflection has lost the most of its upper band.
    PdLocSpectrum spectrum;
    float cutoff = 0.0f;
    spectrum.compute(values, count, m_peaks.peakIndex[second], window);
    spectrum.upperCutoff(&cutoff);
    // The cut-off is a fraction of the sample rate. At 100 MHz a cut-off of 0.0372 is 3.72 MHz and
    // becomes 3 MHz.
    float frequency = float(std::floor(double(fs) * cutoff * 0.000001) * 1000000.0);
    // Also replaces NaN, for which the comparison is false.
    if (!(frequency >= 1000000.0f))
        frequency = 1000000.0f;
    float secondLevel = Nan;
    float firstLevel = Nan;
    // The level of the second pulse must be read before the same spectrum object is computed for
    // the first one. Both levels are taken at the same frequency so that their difference is the
    // loss between the pulses.
    spectrum.levelAt(frequency / fs, &secondLevel);
    spectrum.compute(values, count, m_peaks.peakIndex[first], window);
    const PdLocStatus status = spectrum.levelAt(frequency / fs, &firstLevel);

    m_frequency = frequency;
    // Peak positions and widths are in samples, the learned values in seconds: peaks at samples
    // 500 and 1500 are 10 us apart at 100 MHz.
    m_timeDifference = float(m_peaks.peakIndex[second] - m_peaks.peakIndex[first]) / fs;
    m_firstWidth = m_peaks.width[first] / fs;
    m_secondWidth = m_peaks.width[second] / fs;
    m_firstAmplitude = m_peaks.peakValue[first];
    m_secondAmplitude = m_peaks.peakValue[second];
    m_levelDifference = firstLevel - secondLevel;
    m_calibrated = true;
    return status;
}

// Converts the measured pair into model parameters and enables the criteria that depend on them.
// locate calls it after analysis in calibration mode, and setApplyCalibration calls it to bring
// back stored results.
PdLocStatus PdLocProcess::applyCalibrationResults()
{
    if (!m_parameters || !m_calibrated)
        return PdLocStatus::Failed;
    PdLocParameters& p = *m_parameters;
    if (!(p.cableLength() > 0.0f)) {
        // Without a cable length these criteria are switched off in the three modes after
        // Calibration.
        for (const int criterion : CalibratedCriteria) {
            for (int mode = Localisation; mode <= Pinpointing; ++mode)
                p.setEnabled(criterion, mode, false);
        }
        return PdLocStatus::InvalidParameter;
    }
    // Exponential decay rate per second. Amplitudes of 2 and 1 at 10 us distance give 0.693 / 10
    // us = 69300 per second, and the AmplitudeAttenuation criterion raises it back to a factor of
    // 2 over that time.
    p.setAttenuation(std::log(m_firstAmplitude / m_secondAmplitude) / m_timeDifference);
    p.setEnabled(PdLocPulsePairFinder::AmplitudeAttenuation, Localisation, true);
    p.setEnabled(PdLocPulsePairFinder::AmplitudeAttenuation, SensitivityCheck, true);
    p.setReferenceFrequency(m_frequency);
    p.setSpectralAttenuation(m_levelDifference / m_frequency / m_timeDifference);
    p.setEnabled(PdLocPulsePairFinder::LevelAttenuation, Localisation, true);
    p.setEnabled(PdLocPulsePairFinder::LevelAttenuation, SensitivityCheck, true);
    // The bounds of the width models are relative deviations, hence the + 1. A lower bound of -0.5
    // and a first width of 100 ns allow pulses from 50 ns; an upper bound of 0.5 and a second
    // width of 200 ns allow them up to 1.5 * 200 * 1.5 = 450 ns.
    p.setLowerBound(PdLocPulsePairFinder::PulseWidth,
                    (p.lowerBound(PdLocPulsePairFinder::FirstPulseWidthModel) + 1.0f) *
                        m_firstWidth);
    p.setUpperBound(PdLocPulsePairFinder::PulseWidth,
                    (p.upperBound(PdLocPulsePairFinder::SecondPulseWidthModel) + 1.0f) *
                        m_secondWidth * 1.5f);
    p.setReferenceWidth(m_firstWidth);
    p.setBroadeningTimeFromWidths(m_timeDifference, m_firstWidth, m_secondWidth);
    for (const int criterion : {7, 8, 9}) {
        for (int mode = Localisation; mode <= Pinpointing; ++mode)
            p.setEnabled(criterion, mode, true);
    }
    return PdLocStatus::Ok;
}

// Derives the distances from the two times of the event, so both must be set before the call.
void PdLocProcess::setDistances(PdLocEvent& event) const
{
    const PdLocParameters& p = *m_parameters;
    event.setTimeDifference(event.time(), event.secondTime());
    event.setDistanceFromFarEnd(event.timeDifference(), p.cableVelocity());
    event.setPosition(event.timeDifference(), p.cableVelocity(), p.cableLength());
}

PdLocStatus PdLocProcess::appendPairEvents(QList<PdLocEvent>& events) const
{
    if (m_pairCount <= 0)
        return PdLocStatus::Ok;
    if (!m_pairs || !m_peaks.peakIndex || !m_peaks.peakValue)
        return PdLocStatus::Failed;
    const PdLocParameters& p = *m_parameters;
    const double fs = p.sampleRate();
    for (int i = 0; i < m_pairCount; ++i) {
        const PdLocPulsePair& pair = m_pairs[i];
        PdLocEvent event;
        // A sensitivity check takes the end from the parameters; the other modes take it from the
        // flag the FarEndOrigin criterion leaves on the pair.
        event.setFromFarEnd(m_mode == SensitivityCheck ? p.measuredAtFarEnd()
                                                       : pair.has(PdLocPulsePair::FarEnd));
        event.setAmplitude(m_peaks.peakValue[pair.first]);
        event.setSecondAmplitude(m_peaks.peakValue[pair.second]);
        event.setFirstTimeFromSample(m_peaks.peakIndex[pair.first], fs);
        event.setSecondTimeFromSample(m_peaks.peakIndex[pair.second], fs);
        setDistances(event);
        event.setClassFlags(m_mode == SensitivityCheck ? MappingEventClass::Sensitivity
                                                       : MappingEventClass::SystemHigh);
        // setDistances measures from the far end. For an event from there the two distances change
        // places: position 700 m and far-end distance 300 m become 300 m and 700 m. The position
        // is saved first because setPosition overwrites it.
        if (event.fromFarEnd()) {
            const double position = event.position();
            event.setPosition(event.distanceFromFarEnd());
            event.setDistanceFromFarEnd(position);
        }
        events.append(event);
    }
    return PdLocStatus::Ok;
}

// Reports the sample of largest magnitude, the earliest one if several are equal, and places the
// missing reflection one round trip later with amplitude 0.
void PdLocProcess::appendUnpairedEvent(const float* values, int count,
                                       QList<PdLocEvent>& events) const
{
    const PdLocParameters& p = *m_parameters;
    int m = 0;
    for (int i = 1; i < count; ++i) {
        if (std::fabs(values[i]) > std::fabs(values[m]))
            m = i;
    }
    const float fs = p.sampleRate();
    const float t = float(m) / fs;
    const float duration = float(count - 1) / fs;
    const float expected = p.cableLength() * 2.0f / p.cableVelocity() + t;

    PdLocEvent event;
    event.setAmplitude(values[m]);
    event.setSecondAmplitude(0.0);
    event.setTime(t);
    // The second time never lies past the end of the record. A peak at 2 us with a 12.5 us round
    // trip expects 14.5 us; a 10 us record limits that to 10 us. An infinite or NaN expectation
    // also ends up at the record end.
    event.setSecondTime(expected <= duration ? expected : duration);
    setDistances(event);
    event.setFromFarEnd(false);
    event.setClassFlags(m_mode == Calibration ? 0 : MappingEventClass::SystemDefault);
    events.append(event);
}

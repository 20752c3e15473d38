/*
 * Runs stored events through the amplitude and test-voltage windows and sorts the record pointers
 * of those that pass by phase. Both passes measure an event before testing it, so the largest
 * values and the position range also cover rejected events. The pointers lead into the caller's
 * events, so a later change made through them changes those events. Set the windows before
 * converting, because a pass is not repeated when they change.
 */
#include "processing/mapping/pdeventconverter.h"

#include <QtMath>

#include <algorithm>
#include <limits>

// The bounds start at the limits of double, so no event fails a window until one is set. The test
// for a positive test voltage still applies.
PdEventConverter::PdEventConverter()
    : m_amplitudeMin(-std::numeric_limits<double>::max())
    , m_amplitudeMax(std::numeric_limits<double>::max())
    , m_testVoltageMin(-std::numeric_limits<double>::max())
    , m_testVoltageMax(std::numeric_limits<double>::max())
{}

PdEventConverter::~PdEventConverter() = default;

void PdEventConverter::setAmplitudeRange(double min, double max)
{
    m_amplitudeMin = min;
    m_amplitudeMax = max;
}

void PdEventConverter::setTestVoltageWindow(const QPair<double, double>& range, double tolerance,
                                            double peakOperatingVoltage)
{
    // A tolerance of 0.1 at a peak of 10 widens 5 to 20 into 4 to 21. A tolerance that is not
    // positive, or a negative peak, leaves the range as given.
    const double widening =
        (tolerance > 0.0 && peakOperatingVoltage >= 0.0) ? tolerance * peakOperatingVoltage : 0.0;
    const double min = range.first - widening;
    m_testVoltageMin = min > 0.0 ? min : 0.0;
    m_testVoltageMax = range.second + widening;
}

bool PdEventConverter::accepts(const PdEventData& event) const
{
    return accepts(event.amplitude(), event.testVoltage(), event.operationMode());
}

void PdEventConverter::reset()
{
    m_positionMin = 0.0;
    m_positionMax = 0.0;
    m_maxAmplitude = 0.0;
    m_maxTestVoltage = 0.0;
    // Drops the record pointers of the previous pass, whose events may be gone by now.
    m_acceptedByPhase.clear();
}

void PdEventConverter::measure(const PdEventData& event)
{
    m_maxAmplitude = std::max(m_maxAmplitude, qAbs(event.amplitude()));
    m_maxTestVoltage = std::max(m_maxTestVoltage, qAbs(event.testVoltage()));
    // An event 30 from one end and 70 from the other contributes both values, so the range holds
    // its position counted from either end.
    const double lo = std::min(event.position(), event.distanceFromFarEnd());
    const double hi = std::max(event.position(), event.distanceFromFarEnd());
    if (!m_positionRangeSet) {
        m_positionMin = lo;
        m_positionMax = hi;
        m_positionRangeSet = true;
    } else {
        m_positionMin = std::min(m_positionMin, lo);
        m_positionMax = std::max(m_positionMax, hi);
    }
}

void PdEventConverter::convert(QHash<PdEventId, PdEventData>& events)
{
    reset();
    // Detach now: the accepted lists keep pointers into the hash's values.
    events.detach();
    for (auto it = events.begin(); it != events.end(); ++it) {
        PdEventData& event = it.value();
        measure(event);
        if (accepts(event))
            m_acceptedByPhase[event.phaseId()].append(event.eventRecord());
        else
            m_rejectedIds.insert(it.key());
    }
}

void PdEventConverter::convert(const QVector<PdEventData*>& events, std::vector<char>& accepted,
                               bool collectAccepted)
{
    reset();
    accepted.assign(size_t(events.size()), 0);
    for (int i = 0; i < events.size(); ++i) {
        PdEventData& event = *events.at(i);
        measure(event);
        if (!accepts(event))
            continue;
        accepted[size_t(i)] = 1;
        if (collectAccepted)
            m_acceptedByPhase[event.phaseId()].append(event.eventRecord());
    }
}

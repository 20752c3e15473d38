/*
 * Holds the samples of one test-voltage period, admits only those inside its timespan and finds
 * the largest charge by a linear search.
 */
#include "processing/vwd/vwdfilterinterval.h"

VwdFilterInterval::VwdFilterInterval(const Timespan& timespan, QObject* parent)
    : QObject(parent)
    , m_timespan(timespan)
{}

bool VwdFilterInterval::addDataPoint(const VwdDataPoint& point)
{
    if (point.time < 0.0 || m_dataPoints.contains(point) || !m_timespan.contains(point.time))
        return false;
    m_dataPoints.append(point);
    return true;
}

int VwdFilterInterval::removeDataPoint(const VwdDataPoint& point)
{
    // Compares with the tolerance of VwdDataPoint, so near-equal points go too; returns how many
    // were removed.
    return m_dataPoints.removeAll(point);
}

VwdDataPoint VwdFilterInterval::maxChargeDataPoint() const
{
    if (m_dataPoints.isEmpty())
        return VwdDataPoint{-1.0, 0.0, 0.0};
    VwdDataPoint best = m_dataPoints.first();
    for (const VwdDataPoint& point : m_dataPoints) {
        // Strictly greater, so among equal charges the one added first is kept.
        if (point.charge > best.charge)
            best = point;
    }
    return best;
}

void VwdFilterInterval::start(const Timespan& timespan)
{
    if (timespan.isValid() && timespan != m_timespan)
        m_timespan = timespan;
    m_started = true;
    emit intervalStarted(timespan.begin());
}

void VwdFilterInterval::finish(const Timespan& timespan)
{
    // Points now outside the shortened timespan stay here until the manager moves them.
    if (timespan.isValid() && timespan != m_timespan)
        m_timespan = timespan;
    m_finished = true;
}

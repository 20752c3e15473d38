/*
 * Cuts the test voltage into consecutive periods and files each charge/voltage pair under the
 * period that contains its time. The periods sit in a map keyed by their start, so the last entry
 * is the newest and the key must follow whenever a start moves. manageTestVoltageIntervals() makes
 * sure that a started period exists, asks the subclass through isIntervalFinished() whether it is
 * over, and if so closes it and opens the next. Samples may come before any test voltage; they
 * then create a period that is started later.
 */
#include "processing/vwd/vwdintervalmanager.h"

#include "processing/vwd/vwdintervalfilterlogger.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

// End of a running period, replaced by the real end in finishCurrentInterval().
constexpr double OpenEnd = std::numeric_limits<double>::max();

void trace(double time, const char* text)
{
    VwdIntervalFilterLogger::instance()->log(time, QString::fromLatin1(text));
}

} // namespace

VwdIntervalManager::VwdIntervalManager(QObject* parent)
    : QObject(parent)
{}

QSharedPointer<VwdFilterInterval> VwdIntervalManager::lastInterval() const
{
    if (m_intervals.isEmpty())
        return {};
    return m_intervals.last();
}

void VwdIntervalManager::manageTestVoltageIntervals(TestVoltageChunk testVoltageChunk,
                                                    Timespan chunkTimespan, double zeroCrossingTime)
{
    Timespan span;
    // A valid chunk span takes precedence; a zero crossing counts only without one and only when
    // positive.
    if (chunkTimespan.isValid())
        span = chunkTimespan;
    else if (zeroCrossingTime > 0.0)
        span = Timespan(zeroCrossingTime, zeroCrossingTime);
    else
        return;

    if (m_intervals.isEmpty()) {
        createInterval(span.begin(), true);
        trace(span.begin(), "New initial interval");
        // createInterval() refuses a negative start, so the map can still be empty here.
        if (m_intervals.isEmpty()) {
            qWarning() << "[VwdIntervalManager]"
                       << "Failed to add initial VwdFilterInterval!";
            return;
        }
    }

    const QSharedPointer<VwdFilterInterval> newest = lastInterval();
    if (!newest->isStarted())
        startInterval(span.begin(), newest);

    // Asked once per update, because the answer can change the subclass's counters or its last
    // crossing.
    if (isIntervalFinished(testVoltageChunk, zeroCrossingTime))
        finishCurrentInterval(span);
}

bool VwdIntervalManager::createInterval(double start, bool startIt)
{
    if (start < 0.0)
        return false;
    QSharedPointer<VwdFilterInterval> interval(new VwdFilterInterval(Timespan(start, OpenEnd)));
    m_intervals.insert(start, interval);
    if (startIt)
        interval->start(Timespan(start, OpenEnd));
    return true;
}

void VwdIntervalManager::startInterval(double start,
                                       const QSharedPointer<VwdFilterInterval>& interval)
{
    const Timespan old = interval->timespan();
    // The key is the start time, so the entry is taken out under the old start and put back under
    // the new one. The caller's shared pointer keeps the period alive in between.
    m_intervals.remove(old.begin());
    m_intervals.insert(start, interval);
    interval->start(Timespan(start, old.end()));
}

bool VwdIntervalManager::finishCurrentInterval(const Timespan& span)
{
    if (!span.isValid()) {
        qWarning() << "[VwdIntervalManager]"
                   << "Failed to add next VwdFilterInterval!";
        return false;
    }
    // The boundary lies half a chunk before the chunk: a span from 10.0 to 10.4 starts the new
    // period at 9.8. A span from 0.1 to 0.5 would give -0.1 and is raised to 0, as
    // createInterval() rejects negative starts. A zero crossing has length 0 and is itself the
    // boundary.
    double newStart = span.begin() - 0.5 * span.length();
    if (newStart <= 0.0)
        newStart = 0.0;

    // Fetched before the new period is inserted, since lastInterval() would return that one
    // afterwards.
    const QSharedPointer<VwdFilterInterval> newest = lastInterval();
    if (newest)
        newest->finish(Timespan(newest->timespan().begin(), newStart));

    createInterval(newStart, true);
    trace(newStart, "interval finished: create new");

    if (m_intervals.size() >= 2) {
        auto it = m_intervals.end();
        const QSharedPointer<VwdFilterInterval> newestNow = *(--it);
        const QSharedPointer<VwdFilterInterval> previous = *(--it);
        // Samples filed while the end was still open may lie past the new boundary. With a
        // boundary of 9.8, a sample at 9.9 moves to the newest period. The list is a copy, so
        // removing points does not disturb the loop.
        const QVector<VwdDataPoint> points = previous->dataPoints();
        for (const VwdDataPoint& point : points) {
            if (previous->timespan().contains(point.time))
                continue;
            if (!newestNow->timespan().contains(point.time))
                continue;
            previous->removeDataPoint(point);
            newestNow->addDataPoint(point);
            trace(point.time, "Move dataPoint to newest interval");
        }
    }
    return true;
}

bool VwdIntervalManager::addDataPoint(const VwdDataPoint& point)
{
    if (point.time < 0.0)
        return false;

    if (m_intervals.isEmpty()) {
        // Left unstarted, so that the next test-voltage update can move its start to the real
        // span.
        createInterval(point.time, false);
        trace(point.time, "Needed to create interval before data could be added");
        const bool added = m_intervals.value(point.time)->addDataPoint(point);
        trace(point.time, "Add to new interval");
        Q_UNUSED(added)
        return true;
    }

    // Searches from the newest period backwards, so where two periods contain the same time the
    // newer one gets the point. A point older than the last RecentIntervalCount periods is refused
    // with a warning.
    int searched = 0;
    for (auto it = m_intervals.end(); it != m_intervals.begin() && searched < RecentIntervalCount;
         ++searched) {
        --it;
        if ((*it)->timespan().contains(point.time)) {
            trace(point.time, "Add to existing interval");
            return (*it)->addDataPoint(point);
        }
    }
    qWarning() << "[VwdIntervalManager]"
               << "Failed to add VwdDataPoint to a filter interval!";
    return false;
}

bool VwdIntervalManagerDefault::isIntervalFinished(const TestVoltageChunk& chunk,
                                                   double zeroCrossingTime)
{
    Q_UNUSED(chunk)
    Q_UNUSED(zeroCrossingTime)
    const QSharedPointer<VwdFilterInterval> newest = lastInterval();
    // A period ends at the first test-voltage update after it has received a sample; an empty one
    // stays open.
    return newest && !newest->dataPoints().isEmpty();
}

bool VwdIntervalManagerWavor::isIntervalFinished(const TestVoltageChunk& chunk,
                                                 double zeroCrossingTime)
{
    Q_UNUSED(chunk)
    if (zeroCrossingTime > m_lastZeroCrossingTime) {
        // Remembered so that the same crossing, or an earlier one, cannot end a second period.
        m_lastZeroCrossingTime = zeroCrossingTime;
        return true;
    }
    return false;
}

bool VwdIntervalManagerCrSlope::isIntervalFinished(const TestVoltageChunk& chunk,
                                                   double zeroCrossingTime)
{
    Q_UNUSED(zeroCrossingTime)
    const quint8 previous = m_chunkCounter;
    // Cycles between 1 and 2: with alternating slopes, a count of 1 becomes 2 and the period goes
    // on, and the next chunk finds 2, ends it and sets 1 again.
    m_chunkCounter = previous < 2 ? quint8(previous + 1) : quint8(1);

    bool sameDirection = false;
    if (chunk.size() >= 2) {
        const double first = chunk.first().y();
        const double last = chunk.last().y();
        // A value that is not a number counts as falling.
        const int falling = (std::isnan(first) || std::isnan(last) || last <= first) ? 1 : 0;
        // Two chunks in a row with the same slope end the period at once and restart the count at
        // 1. Chunks with fewer than two points advance the count but leave the remembered slope
        // alone.
        sameDirection = falling == m_lastSlopeFalling;
        m_lastSlopeFalling = falling;
        if (sameDirection)
            m_chunkCounter = 1;
    }
    return previous >= 2 || sameDirection;
}

/*
 * Pairs charge and voltage samples that arrive separately and hands the pairs to an interval
 * manager, which sorts them into test-voltage periods. Charge and voltage wait in two maps keyed
 * by time until a partner turns up, while test-voltage chunks and zero crossings go straight to
 * the manager and can open a new period. The slots that read a view move its span forward after
 * taking samples, so that it next delivers only later ones. Results are read back through
 * maxDataPoints(), which refreshes a cached list of maxima on demand.
 */
#include "processing/vwd/vwddataintervalfilter.h"

#include "data/channels/abstractchannel.h"
#include "processing/vwd/vwdintervalfilterlogger.h"
#include "processing/vwd/vwdintervalmanager.h"
#include "viewmodels/channelview.h"

#include <QDebug>

#include <limits>

namespace {

constexpr double Largest = std::numeric_limits<double>::max();
// Charge and voltage samples closer than this belong to one instant.
constexpr double PairingWindow = 0.01;
// The views publish only samples at least this much later than the last one taken.
constexpr double ViewAdvance = 0.01;

} // namespace

VwdDataIntervalFilter::VwdDataIntervalFilter(int operationMode, int observerKey, QObject* parent)
    : QObject(parent)
    , m_observerKey(observerKey)
    , m_operationMode(operationMode)
{
    createIntervalManager();
}

VwdDataIntervalFilter::~VwdDataIntervalFilter() = default;

void VwdDataIntervalFilter::createIntervalManager()
{
    // The mode picks the rule by which a period ends. A mode not listed, such as 4, gets no
    // manager at all, so m_manager has to be tested before each use.
    switch (m_operationMode) {
    case 0:
    case 1:
    case 8:
    case 9:
        m_manager = new VwdIntervalManagerDefault(this);
        break;
    case 2:
    case 5:
        m_manager = new VwdIntervalManagerCrSlope(this);
        break;
    case 3:
    case 6:
    case 7:
        m_manager = new VwdIntervalManagerWavor(this);
        break;
    default:
        m_manager = nullptr;
        break;
    }
}

void VwdDataIntervalFilter::setView(QSharedPointer<ChannelView>& held,
                                    const QSharedPointer<ChannelView>& view, int observerKey,
                                    void (VwdDataIntervalFilter::*slot)(int))
{
    // A view meant for another observer, a null view and the view already held are all ignored, so
    // a held view can be exchanged but not cleared here.
    if (observerKey != m_observerKey || !view || view == held)
        return;
    // Without this the replaced view would go on calling the slot, which by then reads the new
    // one.
    if (held)
        disconnect(held.data(), nullptr, this, nullptr);
    held = view;
    // Connected before the span is requested, so that data published while the view handles the
    // request also reaches the slot.
    connect(held.data(), &AbstractChannelView::dataChanged, this, slot);
    held->setViewTimespan(Timespan(0.0, Largest), 0.0);
}

void VwdDataIntervalFilter::setTestVoltageView(QSharedPointer<ChannelView> view, int observerKey)
{
    setView(m_testVoltageView, view, observerKey, &VwdDataIntervalFilter::processTestVoltageChunks);
}

void VwdDataIntervalFilter::setChargeView(QSharedPointer<ChannelView> view, int observerKey)
{
    setView(m_chargeView, view, observerKey, &VwdDataIntervalFilter::aggregateCharge);
}

void VwdDataIntervalFilter::setVoltageView(QSharedPointer<ChannelView> view, int observerKey)
{
    setView(m_voltageView, view, observerKey, &VwdDataIntervalFilter::aggregateVoltage);
}

void VwdDataIntervalFilter::reset(int operationMode)
{
    if (!m_pendingCharge.isEmpty() || !m_pendingVoltage.isEmpty() || !m_maxPoints.isEmpty()) {
        m_pendingCharge.clear();
        m_pendingVoltage.clear();
        m_maxPoints.clear();
    }
    // Has to be set before createIntervalManager(), which reads it. The views and their
    // connections outlive the reset; the old manager and its periods do not.
    m_operationMode = operationMode;
    delete m_manager;
    m_manager = nullptr;
    createIntervalManager();
}

void VwdDataIntervalFilter::handleZeroCrossingTime(double zeroCrossingTime)
{
    // The default Timespan counts as invalid, which makes the manager fall back to the zero
    // crossing as its span.
    if (m_manager)
        m_manager->manageTestVoltageIntervals(TestVoltageChunk(), Timespan(), zeroCrossingTime);
}

void VwdDataIntervalFilter::aggregateCharge(int observerKey)
{
    aggregate(m_chargeView, m_pendingCharge, observerKey);
}

void VwdDataIntervalFilter::aggregateVoltage(int observerKey)
{
    aggregate(m_voltageView, m_pendingVoltage, observerKey);
}

void VwdDataIntervalFilter::aggregate(const QSharedPointer<ChannelView>& view, PendingMap& pending,
                                      int observerKey)
{
    if (!m_chargeView || !m_voltageView) {
        qWarning() << "[VwdDataIntervalFilter]"
                   << "Charge and Voltage ChannelViews must be set for the filter to operate!";
        return;
    }
    if (observerKey != m_observerKey)
        return;
    const QVector<QPointF> points = view->points();
    if (points.isEmpty())
        return;
    for (const QPointF& point : points) {
        // The first sample taken for a time wins; a later one with the same key is dropped.
        if (!pending.contains(point.x()))
            pending.insert(point.x(), point);
    }
    // Must come before the matching, which may empty the map and leave lastKey() without a key to
    // return. With a last key of 3.20 the view continues from 3.21.
    view->setViewTimespan(Timespan(pending.lastKey() + ViewAdvance, Largest), 0.0);
    feedMatchedDataPoints(matchDataPoints());
}

QVector<VwdDataPoint> VwdDataIntervalFilter::matchDataPoints()
{
    QVector<VwdDataPoint> matched;
    if (m_pendingCharge.isEmpty() || m_pendingVoltage.isEmpty())
        return matched;
    QVector<double> pairedCharges;
    for (auto charge = m_pendingCharge.cbegin(); charge != m_pendingCharge.cend(); ++charge) {
        const double t = charge.key();
        // The voltage map is ordered, so the first key at or above the window's begin is the
        // earliest candidate; this keeps the search short however many samples wait unpaired.
        auto voltage = m_pendingVoltage.lowerBound(t - PairingWindow);
        // For a charge at 5.000 the window runs from 4.990 to 5.010. With voltages at 4.985, 4.995
        // and 5.002 the one at 4.995 is taken: the earliest in the window, not the closest. A
        // charge without a partner stays pending for a later delivery.
        if (voltage == m_pendingVoltage.end() || voltage.key() > t + PairingWindow)
            continue;
        const VwdDataPoint point{t, charge.value().y(), voltage.value().y()};
        // Each voltage sample serves one charge only, so it is removed before the next charge
        // searches.
        m_pendingVoltage.erase(voltage);
        pairedCharges.append(t);
        if (!matched.contains(point))
            matched.append(point);
    }
    // Removed after the loop, because erasing inside it would invalidate the iterator that walks
    // this map.
    for (double t : pairedCharges)
        m_pendingCharge.remove(t);
    return matched;
}

void VwdDataIntervalFilter::feedMatchedDataPoints(const QVector<VwdDataPoint>& points)
{
    if (points.isEmpty() || !m_manager)
        return;
    for (const VwdDataPoint& point : points) {
        VwdIntervalFilterLogger::instance()->log(point);
        m_manager->addDataPoint(point);
        // Sent after the manager has been given the point, so a listener that calls
        // maxDataPoints() sees its effect.
        emit dataChanged(m_observerKey);
    }
}

void VwdDataIntervalFilter::processTestVoltageChunks(int observerKey)
{
    if (!m_testVoltageView)
        return;
    const TestVoltageChunk chunk = m_testVoltageView->points().toList();
    if (observerKey != m_observerKey || !m_manager || chunk.isEmpty())
        return;
    VwdIntervalFilterLogger::instance()->log(chunk);
    const Timespan chunkTimespan(chunk.first().x(), chunk.last().x());
    const int before = m_manager->intervals().size();
    m_manager->manageTestVoltageIntervals(chunk, chunkTimespan, 0.0);
    // The count changes when a first or a further period is created. Moving the start of a waiting
    // period keeps the count and sends no signal.
    if (m_manager->intervals().size() != before)
        emit dataChanged(m_observerKey);
    m_testVoltageView->setViewTimespan(Timespan(chunkTimespan.end() + ViewAdvance, Largest), 0.0);
}

void VwdDataIntervalFilter::refreshMaxDataPoints()
{
    if (!m_manager)
        return;
    const auto& intervals = m_manager->intervals();
    const int count = intervals.size();
    const int start = count <= VwdIntervalManager::RecentIntervalCount
                          ? 0
                          : count - VwdIntervalManager::RecentIntervalCount;
    // The newest periods can still gain points, so their cached maxima are dropped and found
    // again; the manager's addDataPoint() searches no further back than this. The test matters
    // because resize() on a shorter list would pad it with default points.
    if (m_maxPoints.size() > start)
        m_maxPoints.resize(start);
    int index = 0;
    for (auto it = intervals.cbegin(); it != intervals.cend(); ++it, ++index) {
        if (index < start)
            continue;
        const VwdDataPoint best = (*it)->maxChargeDataPoint();
        // A negative time marks a period that holds no sample yet.
        if (best.time < 0.0 || m_maxPoints.contains(best))
            continue;
        m_maxPoints.append(best);
    }
}

QVector<VwdDataPoint> VwdDataIntervalFilter::maxDataPoints(const Timespan& span)
{
    refreshMaxDataPoints();
    // These two spans stand for the whole measurement and skip the search.
    if ((span.begin() == 0.0 && span.end() == Largest) ||
        (span.begin() == -Largest && span.end() == Largest))
        return m_maxPoints;
    int first = -1;
    int last = -1;
    // Relies on the maxima being in time order. For times 1, 3, 5, 7 and a span from 2 to 6, first
    // is 1 and last is 2, which gives 3 and 5. For a span from 3.5 to 4.5, first is 2 and last is
    // 1, so the result is empty.
    for (int i = 0; i < m_maxPoints.size(); ++i) {
        if (first < 0 && m_maxPoints.at(i).time >= span.begin())
            first = i;
        if (m_maxPoints.at(i).time <= span.end())
            last = i;
    }
    if (first < 0 || last < first)
        return {};
    return m_maxPoints.mid(first, last - first + 1);
}

QVector<Timespan> VwdDataIntervalFilter::intervalTimespans(int count, bool fromEnd) const
{
    QVector<Timespan> result;
    if (!m_manager)
        return result;
    const auto& intervals = m_manager->intervals();
    const int n = intervals.size();
    const int limit = count < 0 ? n : count;
    // With 10 periods and a count of 3, fromEnd skips 7 and returns the last three; otherwise the
    // first three are returned. A count above n skips nothing, and a negative count ignores
    // fromEnd.
    const int skip = (fromEnd && count >= 0) ? qMax(n - count, 0) : 0;
    int index = 0;
    for (auto it = intervals.cbegin(); it != intervals.cend() && result.size() < limit;
         ++it, ++index) {
        if (index >= skip)
            result.append((*it)->timespan());
    }
    return result;
}

int VwdDataIntervalFilter::testVoltagePhaseId() const
{
    // Without a view or a channel the result is -1.
    const QSharedPointer<AbstractChannel> channel =
        m_testVoltageView ? m_testVoltageView->channel() : nullptr;
    return channel ? channel->channelInfo().phaseId : -1;
}

int VwdDataIntervalFilter::recentIntervalCount() const
{
    return VwdIntervalManager::RecentIntervalCount;
}

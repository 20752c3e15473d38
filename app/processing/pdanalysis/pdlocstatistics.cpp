/*
 * Sorts events into a histogram of one value, read through a getter, and classes each event by how
 * crowded its bin is. The central path is classify: it filters the events by class, builds the
 * histogram, derives the thresholds if they are automatic, writes the system class back into the
 * events and gathers runs of crowded bins into clusters. Its histogram, means and medians stay in
 * the object for the later queries, whereas histogramOf works on a local histogram and leaves them
 * alone. The remaining methods filter events, find extremes or overwrite values with a getter or
 * setter given by the caller.
 */
#include "processing/pdanalysis/pdlocstatistics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

bool hasNull(const QList<PdLocEvent*>& events)
{
    return std::any_of(events.cbegin(), events.cend(), [](const PdLocEvent* e) { return !e; });
}

// Takes a copy because nth_element reorders the values. An empty list gives 0.
double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + long(mid), values.end());
    const double upper = values[mid];
    if (values.size() % 2 != 0)
        return upper;
    // After nth_element nothing before mid exceeds the upper middle value, so the largest of that
    // part is the lower middle one. For 1, 4, 2, 9 these are 4 and 2, and the median is 3.
    const double lower = *std::max_element(values.begin(), values.begin() + long(mid));
    return (lower + upper) * 0.5;
}

bool isFiniteDouble(double v)
{
    return std::isfinite(v);
}

} // namespace

PdLocStatistics::PdLocStatistics(double rangeStart, double rangeEnd, PdLocEventGetter getter,
                                 PdLocEventSetter setter)
    : m_getter(getter)
    , m_setter(setter)
    , m_rangeStart(rangeStart)
    , m_rangeEnd(rangeEnd)
{}

PdLocStatistics::~PdLocStatistics() = default;

PdLocStatus PdLocStatistics::setRange(double start, double end)
{
    // The negated comparison rejects an empty range as well as a reversed one.
    if (!isFiniteDouble(start) || !isFiniteDouble(end) || !(start < end))
        return PdLocStatus::InvalidParameter;
    m_rangeStart = start;
    m_rangeEnd = end;
    return PdLocStatus::Ok;
}

PdLocStatus PdLocStatistics::range(double* start, double* end) const
{
    if (start)
        *start = m_rangeStart;
    if (end)
        *end = m_rangeEnd;
    return PdLocStatus::Ok;
}

PdLocStatus PdLocStatistics::setThresholds(double high, double low)
{
    if (!isFiniteDouble(high) || !isFiniteDouble(low) || high < 0.0 || low < 0.0 || high < low)
        return PdLocStatus::InvalidParameter;
    m_highThreshold = high;
    m_lowThreshold = low;
    // Fixed thresholds switch the automatic ones off; otherwise the next classify would overwrite
    // them.
    m_autoThresholds = false;
    return PdLocStatus::Ok;
}

PdLocStatus PdLocStatistics::thresholds(double* high, double* low) const
{
    if (high)
        *high = m_highThreshold;
    if (low)
        *low = m_lowThreshold;
    return PdLocStatus::Ok;
}

PdLocStatus PdLocStatistics::setBinning(bool autoThresholds, double minThreshold, double binWidth)
{
    // A bin width of 0 is accepted here, but buildHistogram then refuses to run until a positive
    // width is set.
    if (!isFiniteDouble(minThreshold) || !isFiniteDouble(binWidth) || minThreshold < 0.0 ||
        binWidth < 0.0)
        return PdLocStatus::InvalidParameter;
    m_autoThresholds = autoThresholds;
    m_minThreshold = minThreshold;
    m_binWidth = binWidth;
    return PdLocStatus::Ok;
}

// Needs a positive bin width, which callers check beforehand. The quotient is bounded while still
// a double, because converting a larger value to int is undefined.
int PdLocStatistics::binCount() const
{
    // A range narrower than one bin width still gets one bin over the whole range.
    const double n = std::floor((m_rangeEnd - m_rangeStart) / m_binWidth);
    const int bins = n < 1.0 ? 1 : (n > double(INT32_MAX) ? INT32_MAX : int(n));
    const double maxBins = std::min(m_maxBins, double(INT32_MAX));
    return std::min(int(unsigned(maxBins)), bins);
}

QList<double> PdLocStatistics::binEdges() const
{
    QList<double> edges;
    if (!(m_rangeEnd > m_rangeStart) || !(m_binWidth > 0.0) || !(m_maxBins > 0.0))
        return edges;
    const double span = m_rangeEnd - m_rangeStart;
    // The width is stretched so that whole bins fill the range: 0 to 10 with a bin width of 3
    // gives 3 bins of about 3.33.
    const double width = span / binCount();
    // The edges are shifted down by half a width, so the bins are centred on the range start, the
    // range end and the steps between. For 0 to 10 in 4 bins the width is 2.5, last is 5 and the
    // six edges run from -1.25 to 11.25.
    const double last = span / width + 1.0;
    for (int i = 0; i <= last; ++i)
        edges.append(m_rangeStart - width / 2.0 + i * width);
    return edges;
}

// Returns a bin number counted from 1, with 0 for a value outside the edges or NaN. A value on an
// edge belongs to the bin that starts there, so one equal to the last edge gets the number
// edges.size().
int PdLocStatistics::binOf(const QList<double>& edges, double value)
{
    if (edges.isEmpty() || !(value <= edges.last()))
        return 0;
    return int(std::upper_bound(edges.cbegin(), edges.cend(), value) - edges.cbegin());
}

void PdLocStatistics::automaticThresholds(int64_t binned, double* high, double* low) const
{
    // The high threshold is 2.5 times the average number of events per bin, but at least the
    // minimum threshold. For 100 events in 4 bins that is 62.5, rounded up to 63, and the low
    // threshold becomes 32.
    const double f = double(binned) / binCount() * 2.5;
    const double h = std::ceil(std::max(f, m_minThreshold));
    if (high)
        *high = h;
    if (low)
        *low = std::ceil(h * 0.5);
}

int32_t PdLocStatistics::systemClassOf(int64_t count, int64_t high, int64_t low)
{
    using namespace MappingEventClass;
    // Both comparisons are strict: a count equal to a threshold falls into the class below.
    if (count > high)
        return SystemHigh;
    if (count > low)
        return SystemMedium;
    return SystemLow;
}

bool PdLocStatistics::keepsClass(int32_t effectiveClass, int32_t mask)
{
    using namespace MappingEventClass;
    const int32_t user = effectiveClass & UserMask;
    const int32_t system = effectiveClass & SystemMask;
    // User bits, when present, decide alone and the system bits are ignored. Each bit that counts
    // must also be in the mask; an event with neither kind of bit is kept.
    return user ? (user & ~mask) == 0 : (system & ~mask) == 0;
}

void PdLocStatistics::setSystemClass(PdLocEvent& event, int32_t systemClass)
{
    // Replaces just the system bits, so a class given by the user survives a new classification.
    event.setClassFlags((event.effectiveClass() & ~MappingEventClass::SystemMask) | systemClass);
}

PdLocStatus PdLocStatistics::buildHistogram(const QList<PdLocEvent*>& events,
                                            Histogram& histogram) const
{
    histogram = Histogram();
    if (!(m_rangeEnd > m_rangeStart) || !(m_binWidth > 0.0) || !(m_maxBins > 0.0))
        return PdLocStatus::InvalidParameter;
    if (events.isEmpty())
        return PdLocStatus::Ok;
    // Without a getter each event counts as 0, which keeps values parallel to the events.
    for (const PdLocEvent* e : events)
        histogram.values.append(m_getter ? m_getter(*e) : 0.0);

    histogram.edges = binEdges();
    // There are as many counts as edges, one more than there are intervals; the last count takes
    // values exactly on the last edge.
    histogram.counts.fill(0, histogram.edges.size());
    histogram.binOfEvent.reserve(histogram.values.size());
    for (double v : histogram.values) {
        const int k = binOf(histogram.edges, v);
        if (k > 0)
            ++histogram.counts[k - 1];
        // Events outside the edges are recorded too, with 0, so that this list keeps the same
        // order and length as the values.
        histogram.binOfEvent.append(k);
    }
    return PdLocStatus::Ok;
}

PdLocStatus PdLocStatistics::classify(const QList<PdLocEvent*>& events)
{
    // Earlier results are cleared before any check, so after a failure or with no events the
    // queries return nothing from a previous run.
    m_last = Histogram();
    m_clusterMeans.clear();
    m_clusterMedians.clear();
    if (hasNull(events))
        return PdLocStatus::InvalidParameter;

    const QList<PdLocEvent*> taken = withClasses(events, ClassifyMask);
    if (taken.isEmpty())
        return PdLocStatus::Ok;
    const PdLocStatus status = buildHistogram(taken, m_last);
    if (status != PdLocStatus::Ok)
        return status;

    if (m_autoThresholds) {
        // Only events that landed in a bin enter the average; those outside the edges don't raise
        // the thresholds. The derived values replace the stored ones, so thresholds() reports them
        // afterwards.
        int64_t total = 0;
        for (int32_t c : m_last.counts)
            total += c;
        if (m_last.counts.isEmpty())
            total = taken.size();
        automaticThresholds(total, &m_highThreshold, &m_lowThreshold);
    }
    if (taken.size() != m_last.binOfEvent.size())
        return PdLocStatus::Failed;

    const int64_t high = int64_t(m_highThreshold);
    const int64_t low = int64_t(m_lowThreshold);
    for (int i = 0; i < taken.size(); ++i) {
        const int k = m_last.binOfEvent[i];
        // An event outside the edges has a count of 0 and therefore ends up in the low class.
        const int64_t c = k > 0 ? m_last.counts[k - 1] : 0;
        setSystemClass(*taken[i], systemClassOf(c, high, low));
    }

    // Clusters: runs of crowded bins with consecutive numbers, in ascending order.
    std::vector<std::vector<double>> clusters;
    // Starting at -2 means that bin 0 does not look like the continuation of a run. With counts 5,
    // 6, 1, 7 and a high threshold of 4, bins 0 and 1 form one cluster and bin 3 a second.
    int previous = -2;
    for (int bin = 0; bin < m_last.counts.size(); ++bin) {
        if (m_last.counts[bin] <= high)
            continue;
        if (bin != previous + 1 || clusters.empty())
            clusters.emplace_back();
        for (int i = 0; i < taken.size(); ++i) {
            // Bin numbers in binOfEvent start at 1, while the loop index starts at 0.
            if (m_last.binOfEvent[i] == bin + 1)
                clusters.back().push_back(m_last.values[i]);
        }
        previous = bin;
    }
    for (const std::vector<double>& cluster : clusters) {
        double s = 0.0;
        for (double v : cluster)
            s += v;
        m_clusterMeans.append(cluster.empty() ? 0.0 : s / double(cluster.size()));
        // Mean and median are appended together, so the same index in both lists refers to the
        // same cluster.
        m_clusterMedians.append(medianOf(cluster));
    }
    return PdLocStatus::Ok;
}

QList<double> PdLocStatistics::clusterMeanValues() const
{
    return m_clusterMeans;
}

QList<double> PdLocStatistics::clusterMedianValues() const
{
    return m_clusterMedians;
}

PdLocHistogram PdLocStatistics::toResult(const Histogram& histogram, bool edges)
{
    PdLocHistogram result;
    if (edges) {
        result.first = histogram.edges;
    } else {
        // Gives the bin centres instead of the edges, hence one entry fewer than counts. Edges
        // -1.25 and 1.25 give the centre 0.
        for (int i = 0; i + 1 < histogram.edges.size(); ++i)
            result.first.append((histogram.edges[i] + histogram.edges[i + 1]) / 2.0);
    }
    result.second = histogram.counts;
    return result;
}

PdLocHistogram PdLocStatistics::histogramOf(const QList<PdLocEvent*>& events, int32_t classMask,
                                            bool edges) const
{
    if (hasNull(events))
        return PdLocHistogram();
    const QList<PdLocEvent*> taken = withClasses(events, classMask);
    Histogram histogram;
    // Invalid settings and an empty selection both yield an empty result, so the caller can't tell
    // them apart.
    if (taken.isEmpty() || buildHistogram(taken, histogram) != PdLocStatus::Ok)
        return PdLocHistogram();
    return toResult(histogram, edges);
}

PdLocHistogram PdLocStatistics::lastHistogram(bool edges) const
{
    return toResult(m_last, edges);
}

QList<PdLocEvent*> PdLocStatistics::withoutValuesIn(const QList<PdLocEvent*>& events,
                                                    PdLocEventGetter getter, double low,
                                                    double high, bool inside) const
{
    QList<PdLocEvent*> result;
    for (PdLocEvent* e : events) {
        if (!e)
            continue;
        // Without a getter there is nothing to test, and each non-null event is kept. A NaN value
        // counts as outside the range.
        if (getter) {
            const double v = getter(*e);
            const bool within = v >= low && v < high;
            // Without the inside flag only the events within [low, high) are kept.
            if (within == inside)
                continue;
        }
        result.append(e);
    }
    return result;
}

QList<PdLocEvent*> PdLocStatistics::withClasses(const QList<PdLocEvent*>& events,
                                                int32_t mask) const
{
    QList<PdLocEvent*> result;
    for (PdLocEvent* e : events) {
        if (e && keepsClass(e->effectiveClass(), mask))
            result.append(e);
    }
    return result;
}

double PdLocStatistics::maximumValue(const QList<PdLocEvent*>& events,
                                     PdLocEventGetter getter) const
{
    // This start value is also the result when no event could be read, so callers must expect it
    // for an empty list. A NaN is passed over, because comparing it with the result is false.
    double result = -DBL_MAX;
    for (const PdLocEvent* e : events) {
        if (e && getter)
            result = std::max(result, getter(*e));
    }
    return result;
}

double PdLocStatistics::minimumValue(const QList<PdLocEvent*>& events,
                                     PdLocEventGetter getter) const
{
    double result = DBL_MAX;
    for (const PdLocEvent* e : events) {
        if (e && getter)
            result = std::min(result, getter(*e));
    }
    return result;
}

PdLocStatus PdLocStatistics::setValuesInRange(const QList<PdLocEvent*>& events, double low,
                                              double high, double newValue, PdLocEventGetter getter,
                                              PdLocEventSetter setter)
{
    // Everything is checked before the first write, so a rejected call leaves the events
    // unchanged.
    if (hasNull(events) || !isFiniteDouble(low) || !isFiniteDouble(high) ||
        !isFiniteDouble(newValue) || !getter || !setter)
        return PdLocStatus::InvalidParameter;
    for (PdLocEvent* e : events) {
        const double v = getter(*e);
        // The upper bound is excluded: with 2 and 5, a value of 2 is replaced and 5 stays. If low
        // is not below high, nothing matches.
        if (v >= low && v < high)
            setter(*e, newValue);
    }
    return PdLocStatus::Ok;
}

/*
 * Turns the located events of one phase into a position histogram and a list of important
 * positions, with PdLocStatistics doing the computing. classify() is the full pass: it moves
 * events near the ends, classifies them and stores both results under the phase. The const methods
 * below it expose single steps of that pass for callers that keep counts themselves, and store
 * nothing here. Each step builds its own PdLocStatistics from the current range, so setRange() has
 * to come first.
 */
#include "processing/mapping/mappingeventstatisticsprocessor.h"

#include "processing/pdanalysis/pdlocstatistics.h"

#include <QDebug>

#include <algorithm>

namespace {

double positionOf(const PdLocEvent& event)
{
    return event.position();
}

void setPositionOf(PdLocEvent& event, double value)
{
    event.setPosition(value);
}

} // namespace

MappingEventStatisticsProcessor::MappingEventStatisticsProcessor() = default;

MappingEventStatisticsProcessor::~MappingEventStatisticsProcessor() = default;

void MappingEventStatisticsProcessor::setRange(double min, double max)
{
    m_rangeMin = min;
    m_rangeMax = max;
}

void MappingEventStatisticsProcessor::classify(const QList<PdLocEvent*>& events, int phase)
{
    // Indexing creates the entry, so a phase without events ends up with empty results rather than
    // those of an earlier call.
    m_histograms[phase].clear();
    m_importantPositions[phase].clear();
    if (events.isEmpty())
        return;

    PdLocStatistics statistics(m_rangeMin, m_rangeMax, &positionOf, &setPositionOf);
    // Must precede classify(), so that the moved events are counted at the end they belong to.
    pullOntoEnds(events);

    const PdLocStatus status = statistics.classify(events);
    if (status != PdLocStatus::Ok) {
        const int code = static_cast<int>(status);
        if (code == 2)
            qWarning() << "[MappingEventStatisticsProcessor]:"
                       << "Classification failed because of invalid parameter!";
        else if (code == 3)
            qWarning() << "[MappingEventStatisticsProcessor]:"
                       << "Classification failed because out of memory!";
        else
            qWarning() << "[MappingEventStatisticsProcessor]:"
                       << "Classification failed!";
    }

    // The class mask goes into the histogram only; the important positions below are taken without
    // it.
    const PdLocHistogram histogram =
        statistics.histogramOf(events, m_classMask, m_histogramAtEdges);
    setHistogram(phase, histogram.first, histogram.second);

    setImportantPositions(phase, m_useMedians ? statistics.clusterMedianValues()
                                              : statistics.clusterMeanValues());
}

// Writes the new positions into the events themselves. The margin is 1 % of the range maximum but
// at least 3: a maximum of 1000 gives 10, so -4 becomes 0 and 1006 becomes 1000, while a maximum
// of 200 gives 3.
void MappingEventStatisticsProcessor::pullOntoEnds(const QList<PdLocEvent*>& events) const
{
    PdLocStatistics statistics(m_rangeMin, m_rangeMax, &positionOf, &setPositionOf);
    // Locating has an error of a few metres: events just beyond an end belong to that end.
    const double margin = std::max(0.01 * m_rangeMax, 3.0);
    statistics.setValuesInRange(events, -margin, 0.0, 0.0, &positionOf, &setPositionOf);
    statistics.setValuesInRange(events, m_rangeMax, m_rangeMax + margin, m_rangeMax, &positionOf,
                                &setPositionOf);
}

QList<double> MappingEventStatisticsProcessor::binEdges() const
{
    return PdLocStatistics(m_rangeMin, m_rangeMax, &positionOf, &setPositionOf).binEdges();
}

void MappingEventStatisticsProcessor::thresholds(int64_t binned, int64_t* high, int64_t* low) const
{
    double h = 0.0;
    double l = 0.0;
    // Depends on the number of binned events, not on the events. The casts drop the fraction, so
    // 12.7 becomes 12.
    PdLocStatistics(m_rangeMin, m_rangeMax, &positionOf, &setPositionOf)
        .automaticThresholds(binned, &h, &l);
    *high = int64_t(h);
    *low = int64_t(l);
}

QList<double>
MappingEventStatisticsProcessor::importantPositionsOf(const QList<PdLocEvent*>& crowded,
                                                      int64_t high, int64_t low) const
{
    // The crowded bins hold the same events, so the same counts, as among all events; the others
    // are empty here and so not crowded: the clusters come out the same.
    PdLocStatistics statistics(m_rangeMin, m_rangeMax, &positionOf, &setPositionOf);
    // Set from outside because thresholds derived from this subset would follow its smaller count.
    statistics.setThresholds(double(high), double(low));
    statistics.classify(crowded);
    return m_useMedians ? statistics.clusterMedianValues() : statistics.clusterMeanValues();
}

void MappingEventStatisticsProcessor::setHistogram(int phase, const QList<double>& edges,
                                                   const QVector<int32_t>& counts)
{
    // The shorter list decides: 5 edges with 4 counts give 4 points, each pairing an edge with the
    // count of the same index.
    const int count = std::min(edges.size(), counts.size());
    QVector<QPointF>& points = m_histograms[phase];
    points.clear();
    points.reserve(count);
    for (int i = 0; i < count; ++i)
        points.append(QPointF(edges.at(i), counts.at(i)));
}

void MappingEventStatisticsProcessor::setImportantPositions(int phase,
                                                            const QList<double>& positions)
{
    m_importantPositions[phase] = positions;
}

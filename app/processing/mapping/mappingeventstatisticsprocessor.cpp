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
    m_histograms[phase].clear();
    m_importantPositions[phase].clear();
    if (events.isEmpty())
        return;

    PdLocStatistics statistics(m_rangeMin, m_rangeMax, &positionOf, &setPositionOf);

    // Locating has an error of a few metres: events just beyond an end belong to that end.
    const double margin = std::max(0.01 * m_rangeMax, 3.0);
    statistics.setValuesInRange(events, -margin, 0.0, 0.0, &positionOf, &setPositionOf);
    statistics.setValuesInRange(events, m_rangeMax, m_rangeMax + margin, m_rangeMax, &positionOf,
                                &setPositionOf);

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

    const PdLocHistogram histogram =
        statistics.histogramOf(events, m_classMask, m_histogramAtEdges);
    const int count = std::min(histogram.first.size(), histogram.second.size());
    QVector<QPointF>& points = m_histograms[phase];
    points.reserve(count);
    for (int i = 0; i < count; ++i)
        points.append(QPointF(histogram.first.at(i), histogram.second.at(i)));

    m_importantPositions[phase] =
        m_useMedians ? statistics.clusterMedianValues() : statistics.clusterMeanValues();
}

#pragma once

#include "processing/pdanalysis/pdlocevent.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QVector>

// Position statistics of the accepted events of one phase: pulls events just beyond the cable
// ends onto the ends, gives each event its system class, and yields the position histogram and
// the important positions (cluster centres).
class MappingEventStatisticsProcessor
{
public:
    MappingEventStatisticsProcessor();
    virtual ~MappingEventStatisticsProcessor();

    void setClassMask(int mask) { m_classMask = mask; }
    void setRange(double min, double max);
    void setHistogramAtEdges(bool atEdges) { m_histogramAtEdges = atEdges; }
    void setUseMedians(bool useMedians) { m_useMedians = useMedians; }

    // Changes the records: positions near the ends and the system class bits.
    void classify(const QList<PdLocEvent*>& events, int phase);

    // What classify() does in parts, for a caller that keeps the bins of accepted events from
    // one pass to the next: pulls events just beyond the ends onto them; the bin edges and the
    // class thresholds for that many binned events; the important positions of the events of
    // the crowded bins under those thresholds; and a histogram of per-bin counts.
    void pullOntoEnds(const QList<PdLocEvent*>& events) const;
    QList<double> binEdges() const;
    void thresholds(int64_t binned, int64_t* high, int64_t* low) const;
    QList<double> importantPositionsOf(const QList<PdLocEvent*>& crowded, int64_t high,
                                       int64_t low) const;
    void setHistogram(int phase, const QList<double>& edges, const QVector<int32_t>& counts);
    void setImportantPositions(int phase, const QList<double>& positions);

    const QHash<int, QVector<QPointF>>& histograms() const { return m_histograms; }
    const QHash<int, QList<double>>& importantPositions() const { return m_importantPositions; }

private:
    int m_classMask = 0;
    double m_rangeMin = 0.0;
    double m_rangeMax = 0.0;
    bool m_histogramAtEdges = false;
    bool m_useMedians = false;
    QHash<int, QVector<QPointF>> m_histograms;
    QHash<int, QList<double>> m_importantPositions;
};

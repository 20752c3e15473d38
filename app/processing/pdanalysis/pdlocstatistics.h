#pragma once

#include "processing/pdanalysis/pdlocevent.h"
#include "processing/pdanalysis/pdlocstatus.h"

#include <QList>
#include <QPair>
#include <QVector>

// Reads or writes the one event value the statistics work on (the mapping uses the position).
using PdLocEventGetter = double (*)(const PdLocEvent&);
using PdLocEventSetter = void (*)(PdLocEvent&, double);
// x values (bin centres or edges) and the counts of a histogram.
using PdLocHistogram = QPair<QList<double>, QVector<int32_t>>;

class InterfacePdLocStatistics
{
public:
    virtual ~InterfacePdLocStatistics() = default;
    virtual PdLocStatus setRange(double start, double end) = 0;
    virtual PdLocStatus range(double* start, double* end) const = 0;
    virtual PdLocStatus setThresholds(double high, double low) = 0;
    virtual PdLocStatus thresholds(double* high, double* low) const = 0;
    virtual PdLocStatus setBinning(bool autoThresholds, double minThreshold, double binWidth) = 0;
    virtual PdLocStatus classify(const QList<PdLocEvent*>& events) = 0;
    virtual QList<double> clusterMeanValues() const = 0;
    virtual QList<double> clusterMedianValues() const = 0;
    virtual PdLocHistogram histogramOf(const QList<PdLocEvent*>& events, int32_t classMask,
                                       bool edges) const = 0;
    virtual PdLocHistogram lastHistogram(bool edges) const = 0;
    virtual QList<PdLocEvent*> withoutValuesIn(const QList<PdLocEvent*>& events,
                                               PdLocEventGetter getter, double low, double high,
                                               bool inside) const = 0;
    virtual QList<PdLocEvent*> withClasses(const QList<PdLocEvent*>& events,
                                           int32_t mask) const = 0;
    virtual double maximumValue(const QList<PdLocEvent*>& events,
                                PdLocEventGetter getter) const = 0;
    virtual double minimumValue(const QList<PdLocEvent*>& events,
                                PdLocEventGetter getter) const = 0;
    virtual PdLocStatus setValuesInRange(const QList<PdLocEvent*>& events, double low, double high,
                                         double newValue, PdLocEventGetter getter,
                                         PdLocEventSetter setter) = 0;
};

// Evaluates located PD events along the cable: a histogram of one event value, a class for every
// event by how crowded its bin is (a PD site yields many events at one place, false locations
// scatter), and clusters of neighbouring crowded bins with their mean and median value.
class PdLocStatistics : public InterfacePdLocStatistics
{
public:
    // Every class bit except Sensitivity, SystemDefault and UserRejected.
    static constexpr int32_t ClassifyMask = -329;

    PdLocStatistics(double rangeStart, double rangeEnd, PdLocEventGetter getter,
                    PdLocEventSetter setter);
    ~PdLocStatistics() override;

    PdLocStatus setRange(double start, double end) override;
    PdLocStatus range(double* start, double* end) const override;
    PdLocStatus setThresholds(double high, double low) override;
    PdLocStatus thresholds(double* high, double* low) const override;
    PdLocStatus setBinning(bool autoThresholds, double minThreshold, double binWidth) override;
    PdLocStatus classify(const QList<PdLocEvent*>& events) override;
    QList<double> clusterMeanValues() const override;
    QList<double> clusterMedianValues() const override;
    PdLocHistogram histogramOf(const QList<PdLocEvent*>& events, int32_t classMask,
                               bool edges) const override;
    PdLocHistogram lastHistogram(bool edges) const override;
    QList<PdLocEvent*> withoutValuesIn(const QList<PdLocEvent*>& events, PdLocEventGetter getter,
                                       double low, double high, bool inside) const override;
    QList<PdLocEvent*> withClasses(const QList<PdLocEvent*>& events, int32_t mask) const override;
    double maximumValue(const QList<PdLocEvent*>& events, PdLocEventGetter getter) const override;
    double minimumValue(const QList<PdLocEvent*>& events, PdLocEventGetter getter) const override;
    PdLocStatus setValuesInRange(const QList<PdLocEvent*>& events, double low, double high,
                                 double newValue, PdLocEventGetter getter,
                                 PdLocEventSetter setter) override;

    // What classify() and histogramOf() work with, for a caller that keeps the bins of its
    // events itself: the bin edges over the range; the bin of a value, the number of edges not
    // greater than it (0 beyond the last edge, as for a value before the first); the thresholds
    // classify() takes for that many events in the bins where they are automatic; the system
    // class of an event in a bin of that count; whether withClasses() keeps an event of the
    // effective class; and the class an event is given.
    QList<double> binEdges() const;
    static int binOf(const QList<double>& edges, double value);
    void automaticThresholds(int64_t binned, double* high, double* low) const;
    static int32_t systemClassOf(int64_t count, int64_t high, int64_t low);
    static bool keepsClass(int32_t effectiveClass, int32_t mask);
    static void setSystemClass(PdLocEvent& event, int32_t systemClass);

private:
    struct Histogram
    {
        QList<double> values;
        QList<double> edges;
        QVector<int32_t> counts;
        QVector<int32_t> binOfEvent;
    };

    PdLocStatus buildHistogram(const QList<PdLocEvent*>& events, Histogram& histogram) const;
    int binCount() const;
    static PdLocHistogram toResult(const Histogram& histogram, bool edges);

    bool m_autoThresholds = true;
    PdLocEventGetter m_getter;
    PdLocEventSetter m_setter;
    double m_highThreshold = 0.0;
    double m_lowThreshold = 0.0;
    double m_rangeStart;
    double m_rangeEnd;
    double m_binWidth = 5.0;
    double m_minThreshold = 3.0;
    double m_maxBins = 100.0;
    Histogram m_last;
    QList<double> m_clusterMeans;
    QList<double> m_clusterMedians;
};

#pragma once

#include "data/pdeventid.h"
#include "processing/mapping/pdeventdata.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QSet>
#include <QVector>

class MappingEvent;
class PdEventChannelView;

// The model behind a mapping view: collects the PD events of PD event channels and, on
// process(), filters them by amplitude, test voltage and class, builds the mapping events per
// phase, the extremes for sliders and axes and, on request, position histograms and important
// positions. Used from one thread at a time; it holds no lock.
class MappingEventContainer
{
public:
    // process() phase that stands for every phase of the statistics.
    static constexpr int AllPhases = 1000;

    MappingEventContainer();
    MappingEventContainer(const MappingEventContainer&) = delete;
    MappingEventContainer& operator=(const MappingEventContainer&) = delete;
    virtual ~MappingEventContainer();

    void addEvents(const PdEventChannelView& view);
    void addEvents(const QList<PdEventData>& events);
    void removeEvents(const QSet<PdEventId>& ids);
    void clearEvents();

    void setAmplitudeRange(double min, double max);
    void setCableRange(double min, double max);
    void setTestVoltageRange(double min, double max, double tolerance, double peakOperatingVoltage);
    void setClassMask(int mask);

    bool isDirty() const { return m_dirty; }
    void process(int phase, bool acceptAllEvents, bool withStatistics);

    QSet<int> eventIdsOfPhase(int phase) const;
    QVector<MappingEvent*> mappingEventsOfPhase(int phase) const;
    QVector<QPointF> histogramOfPhase(int phase) const;
    QList<double> importantPositionsOfPhase(int phase) const;
    // The shown events of the phase by id, and as points (position in metres, charge) and values
    // (charge) in the order of mappingEventsOfPhase; empty for an unknown phase.
    QHash<PdEventId, MappingEvent*> eventsOfPhase(int phase) const;
    QVector<QPointF> eventPoints(int phase) const;
    QVector<double> eventValues(int phase) const;
    double maxAmplitude() const;
    double maxAmplitudeShown() const;
    double maxTestVoltage() const;
    double maxTestVoltageShown() const;
    QPair<double, double> extent() const;
    MappingEvent* event(const PdEventId& id, PdEventData* out = nullptr) const;
    QList<int> phases() const;

private:
    void resetResults();
    void deleteMappingEvents();
    void buildMappingEvents(const QSet<PdEventId>& rejectedIds);
    void warnWhenDirty() const;

    bool m_dirty = false;
    QHash<int, QVector<MappingEvent*>> m_mappingEventsByPhase;
    QHash<int, QSet<int>> m_eventIdsByPhase;
    QHash<PdEventId, MappingEvent*> m_mappingEvents;
    QHash<PdEventId, PdEventData> m_events;
    QHash<int, QVector<QPointF>> m_histograms;
    QHash<int, QList<double>> m_importantPositions;
    QPair<double, double> m_amplitudeRange;
    QPair<double, double> m_cableRange;
    QPair<double, double> m_testVoltageRange;
    QPair<double, double> m_extent;
    int m_classMask = 0;
    double m_maxAmplitude = 0.0;
    double m_maxAmplitudeShown = 0.0;
    double m_maxTestVoltage = 0.0;
    double m_maxTestVoltageShown = 0.0;
    double m_testVoltageTolerance = 0.0;
    double m_peakOperatingVoltage = 0.0;
};

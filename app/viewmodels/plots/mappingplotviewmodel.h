#pragma once

#include "cables/viewmodels/abstractlistviewmodel.h"
#include "data/pdeventid.h"
#include "data/timespan.h"
#include "plots/mappingeventclass.h"
#include "processing/mapping/mappingeventcontainer.h"
#include "viewmodels/abstractplotviewmodel.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QSet>
#include <QSharedPointer>
#include <QTimer>
#include <QVector>

class MappingEvent;
class PdEventChannelView;
class PlotCursor;

// What the mapping keeps of one followed measurement.
struct PdEventViewEntry
{
    QString label;
    QSharedPointer<PdEventChannelView> view;
    // The ids this entry last put into the container.
    QSet<PdEventId> eventIds;
};

// Feeds the PD mapping plot of one phase: merges the PD events of every followed measurement
// into one container, lets it classify, filter and count them, publishes the results with the
// important positions as cursors, and carries the operator's edits back to the measurements.
class MappingPlotViewModel : public AbstractPlotViewModel
{
    Q_OBJECT
public:
    explicit MappingPlotViewModel(QObject* parent = nullptr);
    ~MappingPlotViewModel() override;

    double timeOffset() const override;
    const Timespan& viewTimespan() const override;

    void setVisibleEventClasses(int flags);
    int visibleEventClasses() const { return m_visibleEventClasses; }
    void setFiltersBypassed(bool bypassed);
    QPair<double, double> measurementExtent() const { return m_measurementExtent; }
    double maxAmplitude() const { return m_maxAmplitude; }
    double maxTestVoltage() const { return m_maxTestVoltage; }
    QList<PlotCursor*> importantPositionCursors() const { return m_importantPositionCursors; }
    QHash<PdEventId, MappingEvent*> phaseEvents() const;
    // The shown events of the phase followed by those that belong to every phase.
    QVector<MappingEvent*> events() const;
    // The events that joined events() since the last call, in its order of phase and common
    // events, and the ids of the events that left it (a filter hid them): true when that is all
    // that changed in it, so that a reader holding what events() gave at the last call holds
    // the current events by taking out these and adding those. False, with both empty, on the
    // first call and where it changed otherwise.
    bool takeChanges(QVector<MappingEvent*>& added, QVector<int>& removedIds);
    QVector<QPointF> histogram() const;
    QSet<int> eventIds() const;
    // Null when the id is none of the followed events.
    MappingEvent* event(const PdEventId& id) const;
    // Handed to the conversion of the events when they are processed.
    void setTdrMode(bool tdrMode) { m_tdrMode = tdrMode; }
    bool tdrMode() const { return m_tdrMode; }
    QVector<QPointF> eventPoints() const;
    QVector<double> eventValues() const;
    // The channel that holds the event; null when no followed measurement has it.
    QSharedPointer<AbstractChannel> eventChannel(const PdEventId& id) const;
    bool isNearEndEvent(const PdEventId& id) const;
    Measurement* measurementOfEvent(const PdEventId& id) const;
    void moveEventsTo(const QList<PdEventId>& ids, bool nearEnd);
    void removeEvents(const QList<PdEventId>& ids);
    void setEventClassification(const QList<PdEventId>& ids, MappingEventClass::Flag userFlag);

    bool addMeasurement(DataContainerObserver& observer) override;
    void removeMeasurement(DataContainerObserver& observer) override;
    void channelAdded(DataContainer& container, int observerKey,
                      QSharedPointer<const AbstractChannel> channel, bool isTask) override;
    void channelRemoving(int observerKey, QSharedPointer<const AbstractChannel> channel,
                         bool isTask) override;

signals:
    void eventsChanged(int phaseId);
    void importantPositionCursorsChanged();
    void maxAmplitudeChanged(double maxAmplitude);
    void maxAmplitudeFilteredChanged(double maxAmplitude);
    void maxTestVoltageChanged(double maxTestVoltage);
    void maxTestVoltageFilteredChanged(double maxTestVoltage);
    void measurementExtentChanged();

public:
    using AbstractPlotViewModel::setViewTimespan;

public slots:
    void setViewTimespan(const Timespan& timespan, double timeOffset) override;
    void setAmplitudeRange(double min, double max);
    void setTestVoltageRange(double min, double max, double tolerance, double peakOpVoltage);
    void setTestVoltageRange(double min, double max, double tolerance);
    void setTestVoltageRange(double min, double max);
    void processEventContainer();
    void computeCableParams() override;
    void onEventViewChanged(int token);
    void onProcessTimerTimeout();

private:
    // The ids grouped by the PD-event channel of the followed view that holds them.
    QList<QPair<ChannelKey, QList<PdEventId>>> eventsByChannel(const QList<PdEventId>& ids) const;

    QTimer m_processTimer;
    MappingEventContainer m_container;
    double m_maxAmplitude = 0.0;
    double m_maxAmplitudeFiltered = 0.0;
    double m_maxTestVoltage = 0.0;
    double m_maxTestVoltageFiltered = 0.0;
    QList<PlotCursor*> m_importantPositionCursors;
    QHash<int, PdEventViewEntry*> m_entries;
    QPair<double, double> m_measurementExtent{0.0, 0.0};
    int m_visibleEventClasses = 0x17F;
    bool m_filtersBypassed = false;
    bool m_tdrMode = false;
    Timespan m_nullTimespan;
};

// The important positions the operator clicked at one spot, for picking one: phase and
// position, with the cursor id under Qt::UserRole of the position cell.
class ImportantPositionsListViewModel : public AbstractListViewModel
{
    Q_OBJECT
public:
    explicit ImportantPositionsListViewModel(QObject* parent = nullptr);

    // Positions of one phase with the same whole number share a row.
    void addPosition(int cursorId, int phase, unsigned position);
};

#pragma once

#include "plots/mappingeventclass.h"
#include "ui/plotscreens/uimappingevent.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

class MappingPlot;

// The event selection of the reporting screen: which PD events are selected on its mapping plot
// and which event classes are shown. It turns the plot's id sets into event lists for the screen
// and stores a sensitivity level taken from a selected event in the report's IEC overview.
//
// While a print or share job holds the report, the report belongs to the worker: the overview
// takes the level at once, and the report is saved when the manager reports the job's end.
class ReportingViewModel : public QObject
{
    Q_OBJECT
public:
    ReportingViewModel();
    ~ReportingViewModel() override;

    // An earlier mapping view stays connected.
    void setMappingView(MappingPlot* mappingView);
    QList<UiMappingEvent> selectedEvents() const;
    void saveSensitivity(const QUuid& reportUuid, int phaseIndex, double sensitivityLevel);

signals:
    void switchedEvent();
    void acceptedEventsVisibilityChanged(bool visible);
    void rejectedEventsVisibilityChanged(bool visible);
    void unknownEventsVisibilityChanged(bool visible);
    void unlocalizedEventsVisibilityChanged(bool visible);
    void sensitivityEventsVisibilityChanged(bool visible);
    void phaseVisibilityChanged(int phaseId, bool visible);
    void eventEditingEnabledChanged(bool enabled);
    void eventNavigationEnabledChanged(bool enabled);
    void selectedEventIsNearEndChanged(bool nearEnd);
    void selectedEventClassificationChanged(MappingEventClass::Flags classification);
    void eventsSelected(QList<UiMappingEvent> events);
    void allEventsDeselected();

public slots:
    void onAcceptedEventsVisibilityChanged(bool visible);
    void onRejectedEventsVisibilityChanged(bool visible);
    void onUnknownEventsVisibilityChanged(bool visible);
    void onUnlocalizedEventsVisibilityChanged(bool visible);
    void onSensitivityEventsVisibilityChanged(bool visible);
    void onMappingEventsSelected(QSet<int> eventIds);
    void onMappingEventsDeselected(QSet<int> eventIds);

public:
    bool sensitivityEventsVisible() const { return m_sensitivityEventsVisible; }
    bool unlocalizedEventsVisible() const { return m_unlocalizedEventsVisible; }
    bool rejectedEventsVisible() const { return m_rejectedEventsVisible; }
    bool unknownEventsVisible() const { return m_unknownEventsVisible; }
    bool acceptedEventsVisible() const { return m_acceptedEventsVisible; }
    QSet<int> selectedEventIds() const { return m_selectedEventIds; }

private slots:
    void onReportBusyChanged(const QUuid& reportUuid, bool busy);

private:
    // Sets the level in the report's IEC overview of the phase, made when missing.
    static void setLevel(const QUuid& reportUuid, int phaseIndex, double sensitivityLevel);
    static void saveReport(const QUuid& reportUuid);

    bool m_sensitivityEventsVisible = false;
    bool m_unlocalizedEventsVisible = false;
    bool m_rejectedEventsVisible = false;
    bool m_unknownEventsVisible = false;
    bool m_acceptedEventsVisible = true;
    QSet<int> m_selectedEventIds;
    QPointer<MappingPlot> m_mappingView;
    // Levels saved while a job held their report: report → phase → level.
    QHash<QUuid, QHash<int, double>> m_pendingSensitivities;
};

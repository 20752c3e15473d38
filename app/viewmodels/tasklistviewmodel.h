#pragma once

#include "cables/viewmodels/abstractlistviewmodel.h"

#include <QUuid>

class ReferenceObserver;

// Every measurement task of the task manager, one row each: cable, station, tester and creation
// time, stored and report state, the counts per measurement kind and per source operation mode,
// and the rating. Rows follow the tasks and the cables and stations they refer to.
class TaskListViewModel : public AbstractListViewModel
{
    Q_OBJECT
public:
    static constexpr int ValueRole = Qt::UserRole;
    static constexpr int ColumnCount = 21;

    explicit TaskListViewModel(QObject* parent = nullptr);
    ~TaskListViewModel() override;

public slots:
    void onTaskAdded(const QUuid& taskId);
    void onTaskRemoving(const QUuid& taskId);
    void onTaskChanged(const QUuid& taskId);
    void onTaskCurrentReportChanged(const QUuid& taskId);
    void onCableAdded(const QUuid& cableId);
    void onCableRemoving(const QUuid& cableId);
    void onStationAdded(const QUuid& stationId);
    void onStationRemoving(const QUuid& stationId);

private:
    void setHeaders();

    // The cable observer first, the station observer second.
    ReferenceObserver* m_cableObserver;
    ReferenceObserver* m_stationObserver;
};

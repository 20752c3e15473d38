#pragma once

#include "data/datacontainerobserver.h"
#include "data/datacontaineruuid.h"
#include "viewmodels/measurementfilter.h"

#include <QPointer>
#include <QSet>
#include <QUuid>

class Task;

// Watches one task for a screen: reports the task's cable and which of its measurements match
// the registered filters, each report tagged with the observer's key.
class TaskObserver : public DataContainerObserver
{
    Q_OBJECT
public:
    explicit TaskObserver(int observerKey, QObject* parent = nullptr);
    ~TaskObserver() override;

    void setTask(Task* task);
    Task* task() const { return m_task.data(); }
    void addMeasurementFilter(const MeasurementFilter& filter);
    void addMeasurementFilters(const QSet<DataContainer*>& measurements);
    // Replaces the filters; only the measurements that stop or start matching are reported.
    void setMeasurementFilters(const QSet<MeasurementFilter>& filters);
    void clearMeasurementFilters();

signals:
    void cableIdChanged(QUuid cableId, int key);
    void measurementAdded(MeasurementUuid measurementUuid, int key);
    void measurementRemoving(MeasurementUuid measurementUuid, int key);
    void measurementsChanged(int key);

public slots:
    void onCableIdChanged(const QUuid& cableId);
    void onMeasurementAdded(const MeasurementUuid& measurementUuid);
    void onMeasurementRemoving(const MeasurementUuid& measurementUuid);
    void computeChangedMeasurements();
    void onDestroyed(Task* pTask);

private:
    QPointer<Task> m_task;
    QSet<MeasurementFilter> m_filters;
    QSet<MeasurementUuid> m_matched;
    // Announced as leaving by the task, which still lists them until it has let them go.
    QSet<MeasurementUuid> m_leaving;
};

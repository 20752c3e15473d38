#pragma once

#include "cables/viewmodels/abstractlistviewmodel.h"

#include <QMetaObject>
#include <QPointer>

class Task;

// Which kinds of measurement the task already holds, one row per kind and one column per phase,
// checked where the task has at least one.
class TaskMeasurementSemanticListViewModel : public AbstractListViewModel
{
    Q_OBJECT
public:
    explicit TaskMeasurementSemanticListViewModel(QObject* parent = nullptr);

    // The task is not owned: one that is deleted counts as no task.
    void setTask(Task* task, int phase);
    bool hasDisturbanceLevel(int phase) const;
    // -1 when the kind has no row yet.
    int rowOfKind(int kind) const;

public slots:
    void updateData();

private:
    QPointer<Task> m_task;
    int m_phase = -1;
    QMetaObject::Connection m_taskConnection;
};

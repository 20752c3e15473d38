#pragma once

#include "data/jobs/abstractjob.h"

namespace Jobs {

// Counts the inconsistencies between the database and the data folder (tasks without folder or
// with a missing or invalid cable, task folders no task claims) and, in repairing mode, removes
// the broken tasks and deletes the unclaimed folders.
class DatabaseDefragmentation : public AbstractJob
{
    Q_OBJECT
public:
    // 1 repairs; any other value only counts.
    explicit DatabaseDefragmentation(int mode);

    bool execute() override;

signals:
    void defragmentationChanged(int defragmentation, int countAllTasks);

public slots:
    void onDeleteFinished();

private:
    int m_mode;
    int m_defragmentation = 0;
    int m_countAllTasks = 0;
};

} // namespace Jobs

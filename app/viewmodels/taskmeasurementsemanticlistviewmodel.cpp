/*
 * Turns a task's nested counts, by phase and then by kind, into a fixed set of rows with a check
 * mark per phase. setTask follows one task at a time and fills the rows at once; after that the
 * task's changed signal drives updateData. The kind number doubles as the row id, which is how
 * rowOfKind finds a row again.
 */
#include "viewmodels/taskmeasurementsemanticlistviewmodel.h"

#include "core/globalconfiguration.h"
#include "data/jobs/taskjobs.h"
#include "devices/task.h"

namespace {

constexpr int DisturbanceLevel = 6;

struct KindRow
{
    int kind;
    const char* text;
};

// updateData walks the table in this order. The translation context must stay the class name,
// because tr() looks the marked texts up under it.
const KindRow kindRows[] = {
    {6, QT_TRANSLATE_NOOP("TaskMeasurementSemanticListViewModel", "Disturbance Level")},
    {4, QT_TRANSLATE_NOOP("TaskMeasurementSemanticListViewModel", "PDIV")},
    {5, QT_TRANSLATE_NOOP("TaskMeasurementSemanticListViewModel", "PDEV")},
    {7, QT_TRANSLATE_NOOP("TaskMeasurementSemanticListViewModel", "Measurement")},
    {10, QT_TRANSLATE_NOOP("TaskMeasurementSemanticListViewModel", "Sensitivity")},
    {11, QT_TRANSLATE_NOOP("TaskMeasurementSemanticListViewModel", "Pinpointing")},
};

} // namespace

TaskMeasurementSemanticListViewModel::TaskMeasurementSemanticListViewModel(QObject* parent)
    : AbstractListViewModel(parent)
{
    const QList<int> phases = GlobalConfiguration::phaseList(false, false);
    setColumnCount(GlobalConfiguration::phaseCount(false, false) + 1);
    setColumn(0, 0);
    setHeaderData(0, Qt::Horizontal, tr("Type"));
    for (int phase : phases) {
        // Column 0 holds the kind's name, so a phase sits one column to the right of its number:
        // phase 0 in column 1, phase 2 in column 3.
        setColumn(phase + 1, phase + 1);
        setHeaderData(phase + 1, Qt::Horizontal, GlobalConfiguration::instance()->phaseName(phase));
    }
}

void TaskMeasurementSemanticListViewModel::setTask(Task* task, int phase)
{
    // Cut first, so that the former task can no longer trigger updates. On the first call the
    // connection is still empty and this does nothing.
    disconnect(m_taskConnection);
    m_task = task;
    m_phase = phase;
    if (!task)
        return;
    m_taskConnection = connect(task, &DataContainer::changed, this,
                               &TaskMeasurementSemanticListViewModel::updateData);
    updateData();
}

bool TaskMeasurementSemanticListViewModel::hasDisturbanceLevel(int phase) const
{
    const Task* task = m_task;
    // A phase or kind without an entry reads as 0, so no separate lookup is needed.
    return task && task->measurementSemanticInfo().value(phase).value(DisturbanceLevel) > 0;
}

int TaskMeasurementSemanticListViewModel::rowOfKind(int kind) const
{
    // Must build the id from the same unsigned kind that updateData passes to updateRow.
    const QModelIndex index = indexById(rowId(unsigned(kind)), 0);
    return index.isValid() ? index.row() : -1;
}

void TaskMeasurementSemanticListViewModel::updateData()
{
    const Task* task = m_task;
    if (!task)
        return;
    const MeasurementSemanticInfo info = task->measurementSemanticInfo();
    const QList<int> phases = GlobalConfiguration::phaseList(false, false);
    for (const KindRow& row : kindRows) {
        QList<ItemRoleData> cells;
        cells.append({0, tr(row.text), Qt::DisplayRole, QVariant()});
        for (int phase : phases) {
            const int count = info.value(phase).value(row.kind);
            cells.append({phase + 1, count, Qt::ToolTipRole, QVariant()});
            cells.append({phase + 1, count >= 1 ? int(Qt::Checked) : int(Qt::Unchecked),
                          Qt::CheckStateRole, QVariant()});
        }
        updateRow(unsigned(row.kind), cells);
    }
}

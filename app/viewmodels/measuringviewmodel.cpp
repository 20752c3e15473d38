#include "viewmodels/measuringviewmodel.h"

#include "devices/measurementmanager.h"

MeasuringViewModel::MeasuringViewModel(MeasurementManager* manager, QObject* parent)
    : QObject(parent)
    , m_manager(manager)
{
    if (manager) {
        connect(manager, &MeasurementManager::operationModeChanged, this,
                [this](OperationMode mode) { setOperationMode(mode); });
        connect(manager, &MeasurementManager::finished, this,
                [this](bool relax, MeasurementUuid) { emit measurementFinished(relax); });
    }
}

void MeasuringViewModel::setRoutineState(int state)
{
    if (state == m_routineState)
        return;
    if ((m_routineState == 0) != (state == 0) && m_manager)
        m_manager->stop();
    m_routineState = state;
    emit routineStateChanged(state);
}

void MeasuringViewModel::setCompleted(bool completed)
{
    if (completed == m_completed)
        return;
    m_completed = completed;
    emit completedChanged(completed);
}

void MeasuringViewModel::setRoutineOperationMode(int mode)
{
    m_routineOperationMode = mode;
}

void MeasuringViewModel::setOperationMode(int mode)
{
    if (mode == m_operationMode)
        return;
    m_operationMode = mode;
    emit operationModeChanged(OperationMode(mode));
}

#pragma once

#include "devices/operationmode.h"

#include <QObject>
#include <QPointer>

class MeasurementManager;

// What the measuring screen shows and the automatic test routine keeps: the routine state, its
// completed flag, the operation mode the routine runs in and the manager's current one.
class MeasuringViewModel : public QObject
{
    Q_OBJECT
public:
    explicit MeasuringViewModel(MeasurementManager* manager, QObject* parent = nullptr);

    int routineState() const { return m_routineState; }
    // Switching the routine on or off first stops the devices of the run normally.
    void setRoutineState(int state);
    bool isCompleted() const { return m_completed; }
    void setCompleted(bool completed);
    int routineOperationMode() const { return m_routineOperationMode; }
    void setRoutineOperationMode(int mode);
    int operationMode() const { return m_operationMode; }
    void setOperationMode(int mode);

signals:
    void routineStateChanged(int state);
    void completedChanged(bool completed);
    void measurementFinished(bool isNormalStop);
    void chargeAmplitudeChanged(double chargeAmplitude);
    void testroutineStepCounterChanged(double stepCounter);
    void operationModeChanged(OperationMode operationMode);

private:
    QPointer<MeasurementManager> m_manager;
    int m_routineState = 0;
    bool m_completed = false;
    int m_routineOperationMode = -1;
    int m_operationMode = -1;
};

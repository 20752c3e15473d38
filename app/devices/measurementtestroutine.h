#pragma once

#include "devices/operationmode.h"
#include "devices/testroutine.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QTimer>

class MeasuringViewModel;

// Runs the automatic test routine of the measuring screen: disturbance level, the routine's
// voltage steps, PDIV and (for damped-AC modes) PDEV, one after the other. It starts and saves
// measurements only through its signals to the measuring screen.
class MeasurementTestRoutine : public QObject
{
    Q_OBJECT
public:
    using StepPair = QPair<int, double>;

    MeasurementTestRoutine(MeasuringViewModel* viewModel, QObject* parent = nullptr);

    void startRoutine();
    void stopRoutine();
    void setMeasuring(bool measuring);
    void setTestRoutine(const TestRoutine& routine);
    QList<StepPair> stepListForState(int state) const;
    QList<StepPair> adjustStepList(const QList<StepPair>& list) const;

    // For tests: the start guard, exit, change and entry delays.
    void setIntervals(int startGuardMs, int exitMs, int changeMs, int entryMs);
    // True right after a measurement started: an end within this guard does not end the step.
    bool isStartGuarded() const { return m_startGuardTimer.isActive(); }
    int inceptionStep() const { return m_inceptionStep; }
    double chargeThreshold() const { return m_chargeThreshold; }

signals:
    void startTestroutineMeasurement();
    void saveTestroutineMeasurement(int semantic);

public slots:
    void changeTestroutineState();
    void onTestroutineEntryState();
    void onTestroutineExitState();
    void onMeasurementFinished(bool isNormalStop);
    void onStepCounter(double stepCounter);
    void onChargeAmplitude(double chargeAmplitude);
    void onOperationMode(OperationMode operationMode);

private:
    void stopTimers();
    void endRoutine();

    TestRoutine m_routine;
    MeasuringViewModel* m_viewModel;
    QTimer m_startGuardTimer;
    QTimer m_exitTimer;
    QTimer m_changeTimer;
    QTimer m_entryTimer;
    int m_startGuardMs = 20;
    int m_stepCounter = 0;
    int m_inceptionStep = 0;
    double m_chargeThreshold = 0.0;
};

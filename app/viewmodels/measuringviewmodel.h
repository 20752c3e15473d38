#pragma once

#include "data/parameters/parameterviewmodel.h"
#include "devices/deviceobserver.h"
#include "devices/manageddeviceuuid.h"
#include "devices/operationmode.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class ManagedDevice;
class MeasurementManager;
class TaskController;

// The state behind the live measurement and pinpointing screens: whether a measurement can start
// and whether one runs, what the current measurement's overflow, maximum charge, amplitude and
// step counter read, and which test-routine step is active. The test routine keeps its step
// state here; the measurement manager and the task controller come from the core context.
class MeasuringViewModel : public QObject
{
    Q_OBJECT
public:
    using PhaseMapping = QHash<int, int>;

    explicit MeasuringViewModel(QObject* parent = nullptr);
    ~MeasuringViewModel() override;

    // The parameters the model follows on the current measurement, shared by every instance.
    static const QList<ParameterFilter>& parameterFilters();

    // False while the screen is not ready, whatever the devices say.
    bool isStartable() const;
    // The screen has made its parts (the device panels reset the devices' settings): until then
    // nothing starts, and a change of the devices' state is passed on once it is ready.
    void setScreenReady(bool ready);
    bool isMeasuring() const;
    void addDevice(ManagedDevice* device);
    QList<ManagedDevice*> devicesOfSemantics(const QList<int>& deviceSemantics) const;
    int operationMode() const;

    bool isPinpointing() const { return m_pinpointing; }
    void setPinpointing(bool pinpointing);
    bool hasUnsavedMeasurement() const { return m_unsavedMeasurement; }
    void setUnsavedMeasurement(bool unsaved) { m_unsavedMeasurement = unsaved; }
    int routineState() const { return m_routineState; }
    // Switching the routine on or off first stops the devices of the run normally.
    void setRoutineState(int state);
    bool isRoutineCompleted() const { return m_routineCompleted; }
    void setRoutineCompleted(bool completed) { m_routineCompleted = completed; }
    int lastTestOperationMode() const { return m_lastTestOperationMode; }
    void setLastTestOperationMode(int mode) { m_lastTestOperationMode = mode; }

signals:
    void isStartableChanged(bool startable);
    void isMeasuringChanged(bool measuring);
    void isPinpointigChanged(bool pinpointing);
    void isRoutineStateChanged(int state);
    void measurementStartRequested();
    void measurementFinished(bool isNormalStop);
    void measurementSaveRequested(int dataContainerSemantic);
    void pdevPreparationRequested(bool showPDEVcursor);
    void tagAsVwdRequested(bool isVwd);
    void nextMeasurementRequested();
    void readyToStartMeasurement();
    void measuringStarted();
    void overflowChanged(bool overflow);
    void maxChargeChanged(double maxCharge);
    void chargeAmplitudeChanged(double chargeAmplitude);
    void testroutineStepCounterChanged(double stepCounter);
    void operationModeChanged(OperationMode operationMode);
    void phaseMappingChanged(const MeasuringViewModel::PhaseMapping& mapping,
                             const ManagedDeviceUuid& deviceId);

public slots:
    void requestNextMeasurement();
    void setOperationMode(int mode);
    void onStartNextMeasurement();
    void onDeviceConnectionChanged();
    void onParameterChanged(int key);
    void onReadyToStartMeasurement();
    void onNewMeasurementSet();
    void writeHvSourceSerialNo(bool connected);

private:
    MeasurementManager* measurementManager() const;
    TaskController* taskController() const;

    ParameterViewModel m_model;
    DeviceObserver m_observer;
    // The observed devices in the order they were added.
    QList<QPointer<ManagedDevice>> m_devices;
    bool m_routineCompleted = false;
    bool m_unsavedMeasurement = false;
    bool m_pinpointing = false;
    bool m_screenReady = true;
    bool m_startableHeld = false;
    int m_routineState = 0;
    int m_lastTestOperationMode = -1;
};

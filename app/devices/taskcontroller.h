#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>

class AbstractTaskDataSource;
class Cable;
class DeviceManager;
class ManagedDevice;
class Measurement;
class MeasurementManager;
class Report;
class ReportManager;
class ReportTemplate;
class Task;

// Drives the operator's work: the current task, its measurements, and the working mode of the
// program. Making another task current or leaving a measuring mode never leaves a device running
// unwatched: an active run is cancelled first.
class TaskController : public QObject
{
    Q_OBJECT
public:
    enum ControllerState
    {
        Main = 0,
        MeasurementTask = 1,
        Calibration = 2,
        Measurement = 3,
        Settings = 4,
        Reporting = 5,
        SensitivityCheck = 6,
        PinPointing = 7,
    };
    Q_ENUM(ControllerState)

    static constexpr int StartTimeoutMs = 120000;

    // Null collaborators are taken from the core context.
    explicit TaskController(QObject* parent = nullptr,
                            MeasurementManager* measurementManager = nullptr,
                            DeviceManager* deviceManager = nullptr,
                            AbstractTaskDataSource* tasks = nullptr);

    bool initialize();

    int mode() const { return m_mode; }
    void setMode(int mode);
    void requestMode(int mode);

    Task* currentTask() const;
    QUuid currentTaskUuid() const { return m_currentTaskUuid; }
    void setCurrentMeasurementTask(const QUuid& taskUuid);
    ::Measurement* currentMeasurement() const;
    QUuid newTaskUuid() const { return m_newTaskUuid; }

    Task* createNewTask(const QDateTime& creationTime);
    void loadTask(const QUuid& taskId, bool renew);
    void unloadTask();
    bool deleteTask(const QUuid& taskId);
    bool cleanupTask(const QUuid& taskId);
    // Deletes every task of the cable, then the cable, then its stations no other cable uses.
    // Stops at the first step that fails, so a cable never outlives its tasks' removal
    // unnoticed; true only when everything went.
    bool removeCable(const QUuid& cableId);
    // The cable being edited; null when there is none or it has gone.
    Cable* currentCable() const;
    // Makes the cable manager's cable with the id current; returns it, null when unknown.
    Cable* setCurrentCable(const QUuid& cableId);
    // A new unsaved three-core cable with two new stations becomes current; null when any step
    // failed, with nothing of it left behind.
    Cable* createNewCable();

    void openDevices(bool measuringDevicesOnly);
    ManagedDevice* managedDeviceOfSemantic(int deviceSemantic) const;
    void startCurrentMeasurement(int dataContainerSemantic);
    void requestNextMeasurement();

    // The report of the current task, made with its task info when it has none yet.
    bool prepareReport();
    bool createTaskInfo(Report* report);
    bool reportBelongsToTask(const QUuid& taskId, const QUuid& reportId) const;
    Report* currentReport() const;
    bool isPrintingReport() const;
    bool isSharingReport() const;

signals:
    void currentMeasurementTaskChanged(const QUuid& taskUuid);
    void currentMeasurementChanged();
    // devicesWithoutData: the measuring devices of which the saved recording holds nothing.
    void currentMeasurementSaved(int semantic, const QStringList& devicesWithoutData);
    void modeChanged(int state);
    void modeChangedRequested(int state);
    void mainModeEntered();
    void currentMeasurementStarted();
    void currentMeasurementFinished(bool relax);
    void readyToStartMeasurement();
    void startLoadingTask(const QUuid& taskUuid);
    void finishedLoadingTask(const QUuid& taskUuid, bool successfull);
    void taskUnloaded();
    void printingReportChanged(bool printing);
    void printingProgressChanged(int progress);
    void sharingReportChanged(bool sharing);
    void sharingProgressChanged(int progress);
    void reportCreated(const QUuid& reportUuid);
    void reportPrinted(const QUuid& reportUuid);
    void reportShared(const QUuid& reportUuid);

public slots:
    // Stores the current cable with its stations. On failure everything in memory stays as it
    // is, so the operator can mend it and try again; false without a current cable.
    bool saveCurrentCable();
    // Drops the current cable's edits: a new cable is removed, a stored one reloaded.
    void cancelCurrentCable();
    void cancelNewTask();
    void saveCurrentTask();
    void saveNewTask();
    void cancelCurrentMeasurement();
    void newMeasurement(int dataContainerSemantic);
    void newMeasurement();
    void saveCurrentMeasurement(int dataContainerSemantic);
    void saveCurrentMeasurement();
    void onCurrentMeasurementSaved();
    // The report takes a copy of the template; an empty target path prints into a temporary
    // folder (PDF and cable-database output), a CSV output goes to the target path.
    void printNewReport(ReportTemplate* temp, const QString& targetPath);
    void printNewReport(ReportTemplate* temp);
    bool saveCurrentReport();
    void shareCurrentReport();

private:
    MeasurementManager* measurementManager() const;
    DeviceManager* deviceManager() const;
    AbstractTaskDataSource* tasks() const;
    ReportManager* reportManager() const;
    // Stops a run that is still starting or running before its task or devices go away.
    void cancelActiveRun();
    // Operation mode -1 leaves the manager's mode as it is.
    void enterMeasuringMode(int operationMode, int measurementKind, bool measuringDevicesOnly);
    void closeDevicesOf(Task* task);
    // Marks the task as continued and dates it now.
    void renewForResume(Task* task);
    // Ends the relay of a task's loading signals.
    void dropLoadingRelays();

    int m_mode = Main;
    QUuid m_currentTaskUuid;
    QUuid m_newTaskUuid;
    QPointer<::Measurement> m_currentMeasurement;
    // Per measurement being saved: its measuring devices that handed it no data.
    QHash<QUuid, QStringList> m_devicesWithoutData;
    QUuid m_currentReportUuid;
    // An id, not a pointer: reloading the cable manager replaces its cable objects.
    QUuid m_currentCableId;
    // The loading task's startLoadingMeasurements and finishedLoadingMeasurements, relayed as
    // startLoadingTask and finishedLoadingTask until its load has finished.
    QList<QMetaObject::Connection> m_loadingRelays;
    MeasurementManager* m_measurementManager;
    DeviceManager* m_deviceManager;
    AbstractTaskDataSource* m_tasks;
};

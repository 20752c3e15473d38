/*
 * Declares the single object through which the rest of the program reaches its managers, queues
 * jobs and hears of worker and database changes. The manager pointers are set in the constructor
 * and never reassigned, so the getters hand out the same objects for its whole life. The managers
 * can be reached earlier, but are ready for use only once init() has returned true. shutdown() is
 * the counterpart and has to run while the event loop's objects still exist, because it waits for
 * queued jobs.
 */
#pragma once

#include "core/diskspacechecker.h"
#include "core/singleton.h"
#include "data/jobs/abstractjob.h"

#include <QHash>
#include <QObject>
#include <QSharedPointer>

// Forward declarations suffice as these classes appear only as pointers or template arguments;
// code that calls into one includes its header itself.
class BackgroundWorker;
class CableManager;
class ChannelPlotViewRepository;
class ChannelViewRepository;
class DataExchangeManager;
class DeviceManager;
class JobHandle;
class MeasurementManager;
class ParameterViewRepository;
class ProcessingService;
class ReportManager;
class TaskController;
class TaskManager;
class ViewService;
namespace Db {
class DatabaseManager;
} // namespace Db

// The program's service locator: creates and owns every manager, the background worker and the
// disk-space checker, initialises them at start-up and stops them at shut-down.
class CoreContext : public QObject, public Singleton<CoreContext>
{
    Q_OBJECT
public:
    using Singleton<CoreContext>::instance;

    // Longest time shut-down waits for queued jobs before it stops the worker.
    static constexpr qint64 ShutdownDrainTimeoutMs = 60000;

    // Registers the value types that travel through queued connections; safe to call repeatedly.
    static void registerMetaTypes();

    // Call once after construction; on false the program has no complete set of managers.
    bool init();

    // Takes ownership of the job, and returns an empty handle for null.
    QSharedPointer<JobHandle> addJob(AbstractJob* job);
    QSharedPointer<JobHandle> addJob(const AbstractJobSharedPtr& job);
    bool isWorkerThreadBusy() const;
    QHash<QString, QString> databaseLibraryVersions() const;

    // The getters lend their objects: ownership stays here, so callers must not delete them.
    BackgroundWorker* backgroundWorker() const { return m_backgroundWorker; }
    Db::DatabaseManager* databaseManager() const { return m_databaseManager; }
    CableManager* cableManager() const { return m_cableManager; }
    DeviceManager* deviceManager() const { return m_deviceManager; }
    MeasurementManager* measurementManager() const { return m_measurementManager; }
    ReportManager* reportManager() const { return m_reportManager; }
    TaskManager* taskManager() const { return m_taskManager; }
    DataExchangeManager* dataExchangeManager() const { return m_dataExchangeManager; }
    ChannelViewRepository* channelViewRepository() const { return m_channelViewRepository; }
    ChannelPlotViewRepository* channelPlotViewRepository() const
    {
        return m_channelPlotViewRepository;
    }
    ParameterViewRepository* parameterViewRepository() const { return m_parameterViewRepository; }
    ProcessingService* processingService() const { return m_processingService; }
    ViewService* viewService() const { return m_viewService; }
    TaskController* taskController() const { return m_taskController; }
    DiskSpaceChecker* diskSpaceChecker() { return &m_diskSpaceChecker; }

signals:
    void backgroundWorkerStarted();
    void backgroundWorkerFinished();
    // Sent before the reload begins; databaseReloaded follows with the outcome, whether it worked
    // or not.
    void startDatabaseReload();
    void databaseReloaded(bool success);

public slots:
    void shutdown();
    bool reloadDb();
    void onAvailableDiskSpaceChanged(qint64 megaBytes);
    void onDiskVolumeUnreadable(const QString& folder);

private:
    // Lets the singleton template reach the private constructor and destructor, so no other code
    // can make or delete an instance.
    friend class Singleton<CoreContext>;
    CoreContext();
    ~CoreContext() override;

    void createFolders();
    bool initManagers();
    void removeTemporaryPdfFiles();

    // Held by value, so it is destroyed after the destructor's body but before the QObject base
    // deletes the managers.
    DiskSpaceChecker m_diskSpaceChecker;
    // Has no QObject parent; the destructor deletes it, as it does the processing and view
    // services.
    BackgroundWorker* m_backgroundWorker = nullptr;
    Db::DatabaseManager* m_databaseManager = nullptr;
    CableManager* m_cableManager = nullptr;
    DeviceManager* m_deviceManager = nullptr;
    MeasurementManager* m_measurementManager = nullptr;
    ReportManager* m_reportManager = nullptr;
    TaskManager* m_taskManager = nullptr;
    DataExchangeManager* m_dataExchangeManager = nullptr;
    ChannelViewRepository* m_channelViewRepository = nullptr;
    ChannelPlotViewRepository* m_channelPlotViewRepository = nullptr;
    ParameterViewRepository* m_parameterViewRepository = nullptr;
    ProcessingService* m_processingService = nullptr;
    ViewService* m_viewService = nullptr;
    TaskController* m_taskController = nullptr;
    // Set by the first shutdown() and never reset, so later calls return at once.
    bool m_shutDown = false;
    // Limits the debug line about free space to the first figure received.
    bool m_diskSpaceLogged = false;
};

extern template class Singleton<CoreContext>;

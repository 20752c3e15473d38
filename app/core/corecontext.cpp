/*
 * Builds the program's managers, brings them up in a fixed order and takes them down again. The
 * constructor only creates the objects; init() registers the metatypes, makes the folders, starts
 * the worker and then initialises one manager after another, stopping at the first failure. Jobs
 * from the rest of the program pass through addJob() to the background worker. shutdown() first
 * lets queued jobs finish, then stops the managers and finally the worker. Disk-space figures
 * arrive by signal from the checker and end in the log.
 */
#include "core/corecontext.h"

#include "db/unusablerecords.h"

#include "cables/cablebuilder.h"
#include "cables/cablemanager.h"
#include "core/backgroundworker.h"
#include "core/globalconfiguration.h"
#include "core/programmodes.h"
#include "core/statustype.h"
#include "core/tal/talserversocket.h"
#include "core/taskmanager.h"
#include "data/bytearrayptr.h"
#include "data/channelinfo.h"
#include "data/channelkey.h"
#include "data/datacontainer.h"
#include "data/datacontaineruuid.h"
#include "data/jobs/jobhandle.h"
#include "data/jobs/measurementfetchallresult.h"
#include "data/jobs/taskjobs.h"
#include "data/metadata.h"
#include "data/parameterinfo.h"
#include "data/parameters/parameterviewrepository.h"
#include "data/parameters/pdlocatorparams.h"
#include "data/pdeventid.h"
#include "data/timespan.h"
#include "db/databasemanager.h"
#include "devices/devicemanager.h"
#include "devices/devicepluginuuid.h"
#include "devices/devicesemantic.h"
#include "devices/interface/channeldata.h"
#include "devices/manageddevice.h"
#include "devices/manageddeviceuuid.h"
#include "devices/measurementmanager.h"
#include "devices/operationmode.h"
#include "devices/operationmodeinfo.h"
#include "devices/taskcontroller.h"
#include "exchange/dataexchangemanager.h"
#include "plots/abstractplotwidget.h"
#include "processing/processors/processingservice.h"
#include "reports/report.h"
#include "reports/reportjobs.h"
#include "reports/reportmanager.h"
#include "viewmodels/channelplotviewrepository.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/viewservice.h"

#include "recordstore/databaseconfig.h"

#include <qxtlogger.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// The one explicit instantiation that the header's extern template declaration refers to; without
// it the program would not link.
template class Singleton<CoreContext>;

namespace {
const char tag[] = "[CoreContext]:";
} // namespace

CoreContext::CoreContext()
    : m_diskSpaceChecker(GlobalConfiguration::instance()->dataPath(),
                         GlobalConfiguration::instance()->criticalDiskCheckInterval())
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    // A negative timeout from the configuration is raised to zero: -5 becomes 0, while 200 stays
    // 200. The worker gets no parent, so the destructor has to delete it.
    m_backgroundWorker =
        new BackgroundWorker(qMax<qint64>(0, config->workerThreadBusyTimeout()), false);
    // The embedded default database lives in the data folder.
    RecordStore::Database::DatabaseConfig::SetDefaultFolder(config->dataPath());
    // Created after the default folder is set, so that folder is already in place for whatever the
    // manager does. It comes before the cable, report and task managers because they receive its
    // pointer.
    m_databaseManager =
        new Db::DatabaseManager(config->isVerrunMode(), config->connectionString(), this);
    m_cableManager = new CableManager(m_databaseManager, this);
    m_deviceManager = new DeviceManager(this);
    // Devices receive the program's modes with their settings.
    connect(ProgramModes::instance(), &ProgramModes::modesChanged, m_deviceManager,
            &DeviceManager::refreshManagedDeviceSettings);
    m_measurementManager = new MeasurementManager(this);
    m_reportManager = new ReportManager(m_databaseManager, this);
    m_taskManager = new TaskManager(m_databaseManager, this);
    m_dataExchangeManager = new DataExchangeManager(this);
    m_channelViewRepository = new ChannelViewRepository(this);
    m_channelPlotViewRepository = new ChannelPlotViewRepository(this);
    m_parameterViewRepository = new ParameterViewRepository(this);
    // This service and the view service below are created without a parent, so unlike the managers
    // they are deleted by hand in the destructor.
    m_processingService = new ProcessingService();
    m_viewService = new ViewService();
    m_taskController = new TaskController(this);
}

// The managers are children of this object and are deleted by the QObject base after this body has
// run. The worker is therefore gone before any manager is, and no job can outlive the managers
// through it.
CoreContext::~CoreContext()
{
    delete m_backgroundWorker;
    delete m_processingService;
    delete m_viewService;
}

// A queued connection copies its arguments into an event and looks their types up by name. A type
// that is missing here makes Qt drop such a call with a run-time warning, not a compile error, so
// add new signal argument types to this list.
void CoreContext::registerMetaTypes()
{
    qRegisterMetaType<CableBuilder::SegmentData>("CableBuilder::SegmentData");
    qRegisterMetaType<ChannelKey>("ChannelKey");
    qRegisterMetaType<ManagedDeviceUuid>("ManagedDeviceUuid");
    qRegisterMetaType<QList<int>>("QList<int>");
    // The name is written in Qt's normalised form, without a space after the comma, as it appears
    // in a normalised signal signature.
    qRegisterMetaType<QHash<int, int>>("QHash<int,int>");
    qRegisterMetaType<ManagedDevice::State>("ManagedDevice::State");
    qRegisterMetaType<MeasurementUuid>("MeasurementUuid");
    qRegisterMetaType<TaskUuid>("TaskUuid");
    qRegisterMetaType<Jobs::MeasurementFetchAllResult>("Jobs::MeasurementFetchAllResult");
    qRegisterMetaType<MeasurementSemanticInfo>("MeasurementSemanticInfo");
    qRegisterMetaType<OperationModeHash>("OperationModeHash");
    qRegisterMetaType<OperationMode>("OperationMode");
    qRegisterMetaType<OperationModeInfo>("OperationModeInfo");
    qRegisterMetaType<ByteArrayPtr>("ByteArrayPtr");
    qRegisterMetaType<ParameterKey>("ParameterKey");
    qRegisterMetaType<ParameterInfo>("ParameterInfo");
    qRegisterMetaType<ReportUuid>("ReportUuid");
    qRegisterMetaType<ChannelPlotUuid>("ChannelPlotUuid");
    // For a pointer type only the pointer is copied into the queued event. The report must still
    // exist when the receiver runs; the same holds for DataContainer* below.
    qRegisterMetaType<Report*>("Report*");
    qRegisterMetaType<StatusType>("StatusType");
    qRegisterMetaType<Timespan>("Timespan");
    qRegisterMetaType<Metadata>("Metadata");
    qRegisterMetaType<PdEventId>("PdEventId");
    qRegisterMetaType<DataContainerUuid>("DataContainerUuid");
    qRegisterMetaType<ChannelInfo>("ChannelInfo");
    qRegisterMetaType<DevicePluginUuid>("DevicePluginUuid");
    qRegisterMetaType<DeviceSemantic>("DeviceSemantic");
    qRegisterMetaType<ChannelData>("ChannelData");
    qRegisterMetaType<DataContainer*>("DataContainer*");
    qRegisterMetaType<GlobalConfiguration::Stylesheets>("GlobalConfiguration::Stylesheets");
    qRegisterMetaType<PdLocatorParams>("PdLocatorParams");
    qRegisterMetaType<TalServerSocket::InformationParts>("TalServerSocket::InformationParts");
    // Registering a sequential container also registers its conversion to a sequential
    // iterable, so generic code (views, formatters, files) can read the IEC factor list.
    qRegisterMetaType<QVector<double>>("QVector<double>");
    AbstractJob::registerMetaType();
    AbstractPlotWidget::registerMetaTypes();
}

// Returns false as soon as one manager fails; the worker is already running by then, but the
// disk-space checks have not been started. Metatypes come first because the worker's signals may
// cross threads, and folders come before the managers because the embedded database lives in the
// data folder.
bool CoreContext::init()
{
    registerMetaTypes();
    createFolders();

    // Both worker signals are passed on as signals of this object. They are connected before
    // start() so that the first change to busy is not missed.
    connect(m_backgroundWorker, &BackgroundWorker::started, this,
            &CoreContext::backgroundWorkerStarted);
    connect(m_backgroundWorker, &BackgroundWorker::finished, this,
            &CoreContext::backgroundWorkerFinished);
    // Started ahead of the managers, so a job that one of them queues while initialising finds the
    // worker running.
    m_backgroundWorker->start();

    if (!initManagers())
        return false;
    // The operator hears of stored rows that could not be used once the window is there.
    QMetaObject::invokeMethod(
        this, [] { Db::UnusableRecords::notifyOperator(); }, Qt::QueuedConnection);

    // The checker is handed the data folder only now that it exists: the volume of a folder
    // that is still missing cannot be found.
    m_diskSpaceChecker.setFolder(GlobalConfiguration::instance()->dataPath());
    // Qt::UniqueConnection keeps a repeated connect from delivering each figure twice, which would
    // double the warnings.
    connect(&m_diskSpaceChecker, &DiskSpaceChecker::availableDiskSpaceRetrieved, this,
            &CoreContext::onAvailableDiskSpaceChanged, Qt::UniqueConnection);
    connect(&m_diskSpaceChecker, &DiskSpaceChecker::volumeUnreadable, this,
            &CoreContext::onDiskVolumeUnreadable, Qt::UniqueConnection);
    // This only starts the timer, so the first figure arrives one full check interval later.
    m_diskSpaceChecker.start();
    return true;
}

// A folder that cannot be made is logged and does not stop the start-up. Without the data folder
// the template folder is not attempted, as it would lie inside it.
void CoreContext::createFolders()
{
    const QString cachePath = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!QDir().mkpath(cachePath))
        qWarning() << tag << "Can't create temp location path!";
    else
        Jobs::ReportPrint::removeUnfinishedWorkFolders();

    const QString dataPath = GlobalConfiguration::instance()->dataPath();
    QDir dataDir(dataPath);
    if (!dataDir.exists() && !QDir().mkpath(dataPath)) {
        qWarning() << tag << "Could not create data directory" << dataPath;
        return;
    }
    const QString templatePath = dataDir.absoluteFilePath(QStringLiteral("template"));
    if (!QDir().mkpath(templatePath))
        qWarning() << tag << "Can't create template directory in" << templatePath;
}

// Initialises in a fixed order and leaves at the first failure, so later managers stay
// uninitialised. The database comes first because other managers were built on it, and the task
// controller comes last. Insert a new manager after those it depends on.
bool CoreContext::initManagers()
{
    // Always returns false, so that each check below can log its message and leave in one
    // statement.
    const auto fail = [](const char* message) {
        qxtLog->critical(tag, message);
        return false;
    };
    // Stores the outcome in the manager itself as well as returning it. The database manager and
    // the task controller are called directly and do not go through this step.
    const auto initialize = [](AbstractManager* manager) {
        manager->m_initialized = manager->initialize();
        return manager->m_initialized;
    };
    if (!m_databaseManager->init())
        return fail("Can't initialize DatabaseManager!");
    if (!initialize(m_deviceManager))
        return fail("Can't initialize DeviceManager!");
    if (!initialize(m_cableManager))
        return fail("Can't initialize CableManager!");
    if (!initialize(m_taskManager))
        return fail("Can't initialize TaskManager!");
    if (!initialize(m_reportManager))
        return fail("Can't initialize ReportManager!");
    if (!initialize(m_measurementManager))
        return fail("Can't initialize MeasurementManager!");
    if (!initialize(m_dataExchangeManager))
        return fail("Can't initialize DataExchangeManager!");
    if (!m_taskController->initialize())
        return fail("Can't initialize Controller!");
    return true;
}

// Takes ownership: the job is wrapped in a shared pointer and the caller must not delete it or
// wrap it a second time. A null job is not queued and yields an empty handle, so callers that may
// pass null have to check the result.
QSharedPointer<JobHandle> CoreContext::addJob(AbstractJob* job)
{
    if (!job)
        return {};
    return addJob(AbstractJobSharedPtr(job));
}

QSharedPointer<JobHandle> CoreContext::addJob(const AbstractJobSharedPtr& job)
{
    return m_backgroundWorker->addJob(job);
}

bool CoreContext::isWorkerThreadBusy() const
{
    return m_backgroundWorker->isThreadBusy();
}

QHash<QString, QString> CoreContext::databaseLibraryVersions() const
{
    return m_databaseManager->libraryVersions();
}

// Receivers connected directly to startDatabaseReload run before the database is touched, so they
// can let go of what they hold from it. databaseReloaded follows on failure too, with false, which
// means every start signal is matched by an end signal.
bool CoreContext::reloadDb()
{
    if (!m_databaseManager)
        return false;
    emit startDatabaseReload();
    const bool success = m_databaseManager->reload();
    emit databaseReloaded(success);
    Db::UnusableRecords::notifyOperator();
    return success;
}

// The checker emits only when the whole-megabyte figure changes. With a threshold of 500, a fall
// from 500 to 499 warns, a second reading of 499 is silent, and 498 warns again. Exactly 500 does
// not warn.
void CoreContext::onAvailableDiskSpaceChanged(qint64 megaBytes)
{
    // The first figure of a run tells which volume is watched; later changes would flood the log.
    if (!m_diskSpaceLogged) {
        m_diskSpaceLogged = true;
        qxtLog->debug(QStringLiteral("Free disk space of %1: %2 MB")
                          .arg(QDir::toNativeSeparators(m_diskSpaceChecker.folder()))
                          .arg(megaBytes));
    }
    if (megaBytes < GlobalConfiguration::instance()->criticalDiskSpaceThreshold())
        qxtLog->warning("[UI]:", "There are only ", megaBytes, " MB of disk space left!");
}

// Comes once per outage: the checker reports again only after the volume was readable in between
// or its folder was set anew.
void CoreContext::onDiskVolumeUnreadable(const QString& folder)
{
    qxtLog->warning("[UI]:", QStringLiteral("The free disk space of %1 cannot be read!")
                                 .arg(QDir::toNativeSeparators(folder)));
}

// The order matters: queued jobs run out while the managers still work, then the managers stop,
// then the worker. Only the first call has an effect.
void CoreContext::shutdown()
{
    // The main window's close and the application's last-window-closed signal both end here.
    if (m_shutDown)
        return;
    // Set before the drain, because waiting there processes this thread's events and a second
    // close signal could enter this method again.
    m_shutDown = true;

    // Saves and deletions queued before the close must still run before the managers and the
    // worker stop; drain logs what is still queued once the bound has passed.
    m_backgroundWorker->drain(ShutdownDrainTimeoutMs);

    // The managers built on the database manager are shut down before it is, so it is still up
    // while they finish.
    m_reportManager->shutdown();
    m_measurementManager->shutdown();
    m_cableManager->shutdown();
    m_taskManager->shutdown();
    m_deviceManager->shutdown();
    m_databaseManager->shutdown();
    m_dataExchangeManager->shutdown();
    // The worker is stopped after all managers, so it is still there while they shut down.
    m_backgroundWorker->stop();
    removeTemporaryPdfFiles();
}

// Runs after the worker was told to stop, so files that jobs were using are no longer needed. Only
// files directly in the cache folder are removed, and the pattern is case-sensitive: "a.pdf" goes,
// "a.PDF" stays. A file that cannot be removed is passed over silently.
void CoreContext::removeTemporaryPdfFiles()
{
    const QDir cacheDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    const QFileInfoList files =
        cacheDir.entryInfoList({QStringLiteral("*.pdf")},
                               QDir::Files | QDir::Hidden | QDir::CaseSensitive, QDir::Unsorted);
    for (const QFileInfo& file : files)
        QFile::remove(file.absoluteFilePath());
}

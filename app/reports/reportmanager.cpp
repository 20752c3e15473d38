/*
 * Keeps the registry of reports by id, fills it from the database, and runs print and share jobs
 * for them on the background worker. A start method marks the report busy, moves it with its tasks
 * into the worker thread and queues the job; the job's result signal comes back to a handler here,
 * which clears the flags and tells the operator the outcome. Finished PDF prints and shares are
 * also saved to the database on the way. Changes to the table of reports happen under the write
 * lock, and signals are emitted after that lock is released.
 */
#include "reports/reportmanager.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "data/data.h"
#include "data/filecopy.h"
#include "db/databasemanager.h"
#include "db/overviewentities.h"
#include "db/overviewrepository.h"
#include "db/reportrepository.h"
#include "devices/task.h"
#include "reports/report.h"
#include "reports/reportjobs.h"
#include "reports/reportprintdata.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QReadLocker>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QStandardPaths>
#include <QWriteLocker>

#include <algorithm>

namespace {

const char Tag[] = "[ReportManager]:";
const QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const char LayoutResource[] = ":/reports/report.xml";

// Null when there is no core context. addReport() then finds no task and rejects the entity, so no
// stored report is loaded without the core.
AbstractTaskDataSource* taskRegistry()
{
    CoreContext* core = CoreContext::existingInstance();
    return core ? core->taskManager() : nullptr;
}

CableManager* cableRegistry()
{
    CoreContext* core = CoreContext::existingInstance();
    return core ? core->cableManager() : nullptr;
}

// Strictly "later than", as the sort needs: two reports created at the same moment compare false
// both ways, and the stable sort leaves them in the order of the table.
bool newestFirst(const Report* a, const Report* b)
{
    return a->createdAt() > b->createdAt();
}

} // namespace

ReportManager::ReportManager(Db::DatabaseManager* databaseManager, QObject* parent)
    : AbstractManager(5, parent)
    , m_databaseManager(databaseManager)
{}

ReportManager::~ReportManager()
{
    // The pointers are copied out first, so the table is already empty when the reports are
    // deleted and a lookup during the deletion finds nothing instead of a half-destroyed report.
    const QList<Report*> reports = m_reports.values();
    {
        QWriteLocker locker(&m_reportsLock);
        m_reports.clear();
    }
    qDeleteAll(reports);
}

// Also run by reload(), so its steps must cope with a second call: ids still registered are
// skipped, an existing logo is kept, and the layout file is replaced only if the configuration
// says so. A failure in a step is logged and doesn't change the result.
bool ReportManager::initialize()
{
    loadReports();
    prepareLogo();
    prepareLayoutFile();
    return true;
}

void ReportManager::loadReports()
{
    Db::ReportRepository* repository =
        m_databaseManager ? m_databaseManager->reportRepository() : nullptr;
    if (!repository)
        return;
    AbstractTaskDataSource* tasks = taskRegistry();
    for (const Db::ReportEntity* stored : repository->reports()) {
        Db::ReportEntity copy(*stored);
        copy.setSemantic(DataContainerSemanticReport);
        // Null here means that the id is already registered, or that the task or its cable is
        // unknown. The stored record stays in the database in either case; it just gets no object.
        Report* report = addReport(copy);
        if (!report)
            continue;
        report->addTask(tasks ? tasks->task(stored->taskId()) : nullptr);
        for (const QUuid& fileId : stored->fileIds())
            report->addReportFile(fileId);
    }
}

// An existing logo is kept with its content, and just its permissions are renewed. A missing one
// is made from the configured logo file.
void ReportManager::prepareLogo()
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    QFile target(config->reportLogoTemplatePath());
    if (target.exists()) {
        if (!target.setPermissions(OwnerOnly))
            qWarning() << Tag << "Could not set initial permissions: " << target.errorString();
        return;
    }
    updateLogo(config->reportLogoFile());
}

void ReportManager::prepareLayoutFile()
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    const QString target = config->reportTemplateFile();
    // The built-in layout is used where it lies; only a layout file in the file system is kept
    // up to date, and always from the built-in one.
    if (target.startsWith(QLatin1Char(':')) || target.startsWith(QLatin1String("qrc:")))
        return;
    // A layout file that is missing is copied whatever the option says. One that exists is
    // replaced only with the overwrite option, so without it the operator's edits survive a
    // restart.
    if (QFileInfo::exists(target) && !config->isOverwriteReportTemplate())
        return;
    const QString source = QString::fromLatin1(LayoutResource);
    QString error;
    if (!copyFileReplacing(source, target, OwnerOnly, &error)) {
        qWarning() << Tag << "Can't copy report template file" << source << "to" << target << error;
    }
}

// Writes the given picture, shrunk if needed, to the logo path used by the report template. Any
// failure before the commit leaves the logo already there as it was.
void ReportManager::updateLogo(const QString& logoFile)
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    const QImage configured(config->reportLogoFile());
    QImage image(logoFile);
    // The width of the configured logo bounds both sides of the new one. With a limit of 400, a
    // picture of 1000 x 1600 becomes 400 x 640 by the first step and 250 x 400 by the second; the
    // proportions are kept. If the configured logo can't be read, the limit is 0, scaling gives a
    // null image and nothing is written.
    const int limit = configured.width();
    if (image.width() > limit)
        image = image.scaledToWidth(limit, Qt::FastTransformation);
    if (image.height() > limit)
        image = image.scaledToHeight(limit, Qt::FastTransformation);

    const QString target = config->reportLogoTemplatePath();
    QSaveFile file(target);
    // The image goes to a device, so the format is named from the target's suffix: "logo.png"
    // gives "png".
    const QByteArray format = QFileInfo(target).suffix().toLatin1();
    bool saved = !image.isNull() && file.open(QIODevice::WriteOnly);
    if (saved) {
        // Set before the first byte is written, so the picture isn't readable by others while it
        // is being saved. The file takes the target's name only at commit().
        file.setPermissions(OwnerOnly);
        saved = image.save(&file, format.isEmpty() ? nullptr : format.constData()) && file.commit();
        if (!saved)
            file.cancelWriting();
    }
    if (!saved) {
        qWarning() << Tag << "Could not save new logo file" << logoFile << file.errorString();
        return;
    }
    QFile written(target);
    if (!written.setPermissions(OwnerOnly))
        qWarning() << Tag << "Could not set permissions for " << target << written.errorString();
}

// Replaces the idle reports by fresh objects made from the stored records. Pointers to the old
// objects must not be kept past the reportRemoving signal.
void ReportManager::reload()
{
    // A report that a job holds stays registered as it is; loading skips its id.
    QList<Report*> forgotten;
    // The reports to drop are collected first, because removing entries during the loop would
    // invalidate its iterator.
    for (Report* report : qAsConst(m_reports)) {
        if (isReportBusy(report->uuid()))
            qWarning() << Tag << "Report" << report->uuid() << "is busy!";
        else
            forgotten.append(report);
    }
    // Emitted while the reports are still registered, so a slot can look up the one that is about
    // to go.
    for (Report* report : forgotten)
        emit reportRemoving(report->uuid());
    {
        QWriteLocker locker(&m_reportsLock);
        for (Report* report : forgotten)
            m_reports.remove(report->uuid());
    }
    // Deletion waits for the event loop, so callers further up the stack that still hold a pointer
    // don't lose it at once. Until then old and new objects with the same id exist side by side,
    // but only the new one is registered.
    for (Report* report : forgotten)
        report->deleteLater();
    initialize();
}

void ReportManager::shutdown() {}

void ReportManager::notificationAcknowledged(int) {}

// Registers a stored record as a report owned by the manager. It needs an id, a known task and
// that task's cable. Null is returned for a missing one of these and also for an id already
// present, so null doesn't mean that the report is absent.
Report* ReportManager::addReport(const Db::ReportEntity& entity)
{
    if (entity.isNull() || entity.id().isNull()) {
        qWarning() << Tag << "ReportEntity has no id!";
        return nullptr;
    }
    const QUuid id = entity.id();
    if (m_reports.contains(id))
        return nullptr;

    auto* report = new Report(entity, Data(), this);
    AbstractTaskDataSource* tasks = taskRegistry();
    CableManager* cables = cableRegistry();
    Task* task = tasks ? tasks->task(entity.taskId()) : nullptr;
    Cable* cable = (task && cables) ? cables->cable(task->cableId()) : nullptr;
    if (task && cable) {
        report->addCable(cable);
        report->addTask(task);
        // The loading constructor has put a non-empty text already; setting it again would be
        // one worker job per stored report.
        if (entity.recommendation().isEmpty())
            report->setText(QString());
        {
            // The inner block ends the write lock before reportAdded is emitted. A directly
            // connected slot may call report(), which takes the read lock and would otherwise
            // block for good.
            QWriteLocker locker(&m_reportsLock);
            m_reports.insert(id, report);
        }
        emit reportAdded(id);
    } else {
        delete report;
        report = nullptr;
    }
    if (!m_reports.contains(id)) {
        qWarning().nospace() << Tag << " Unable to add report with id: " << id
                             << " of task: " << entity.taskId();
    }
    return report;
}

// Makes a new report under the given id, or under a fresh one when the id is null. Unlike
// addReport() it asks for no task or cable; those can be added to the report afterwards.
Report* ReportManager::createReport(const QUuid& reportId)
{
    Db::ReportRepository* repository =
        m_databaseManager ? m_databaseManager->reportRepository() : nullptr;
    const QUuid id = reportId.isNull() ? QUuid::createUuid() : reportId;
    if (!repository || m_reports.contains(id))
        return nullptr;
    auto* report = new Report(id, this);
    // The record is stored before the report is registered, so a failed insert leaves nothing in
    // the table and nobody has been told of the report.
    if (!repository->addReport(report->reportEntity())) {
        delete report;
        return nullptr;
    }
    // The record is read back so that the report carries what the repository now holds for it. If
    // nothing comes back, the report keeps the values it was constructed with.
    const QList<Db::ReportEntity*> stored = repository->reports({id});
    if (!stored.isEmpty() && stored.first())
        report->importEntity(*stored.first());
    {
        QWriteLocker locker(&m_reportsLock);
        m_reports.insert(report->entityId(), report);
    }
    emit reportAdded(report->entityId());
    return report;
}

// The lookup that takes the read lock, for callers outside the manager's thread. The lock covers
// the lookup and not the life of the returned report, which is null for an unknown id.
Report* ReportManager::report(const QUuid& reportId) const
{
    QReadLocker locker(&m_reportsLock);
    return m_reports.value(reportId);
}

QList<Report*> ReportManager::reports() const
{
    QList<Report*> result = m_reports.values();
    std::stable_sort(result.begin(), result.end(), newestFirst);
    return result;
}

QList<Report*> ReportManager::reportsOfTask(const QUuid& taskId) const
{
    QList<Report*> result;
    for (Report* report : m_reports) {
        for (const Task* task : report->tasks()) {
            if (task->entityId() == taskId) {
                result.append(report);
                // One match is enough; going on would list the report twice if the same task
                // appeared twice in it.
                break;
            }
        }
    }
    std::stable_sort(result.begin(), result.end(), newestFirst);
    return result;
}

bool ReportManager::isReportDeletable(const QUuid& reportId) const
{
    const Report* registered = report(reportId);
    return registered && !isReportBusy(reportId) && registered->tasks().isEmpty();
}

// Deletes the record and then the object. A busy report is refused, because a job on the worker is
// using it.
bool ReportManager::removeReport(const QUuid& reportId)
{
    Report* report = m_reports.value(reportId);
    if (!report) {
        qWarning() << Tag << "Can't find Report" << reportId;
        return false;
    }
    if (isReportBusy(reportId)) {
        qWarning() << Tag << "Report" << reportId << "is busy!";
        return false;
    }
    Db::ReportRepository* repository =
        m_databaseManager ? m_databaseManager->reportRepository() : nullptr;
    // The database goes first: when it refuses, the report stays registered and usable and no
    // signal has been sent.
    if (!repository || !repository->removeReport(report->reportEntity()))
        return false;
    // Listeners are told while the report can still be looked up; after this the entry goes, and
    // then the object itself, immediately and not through the event loop.
    emit reportRemoving(reportId);
    {
        QWriteLocker locker(&m_reportsLock);
        m_reports.remove(reportId);
    }
    delete report;
    return true;
}

// Loads the record afresh and puts it into the existing object, so pointers to the report stay
// valid. When the record can't be found, the report keeps its present values.
bool ReportManager::refreshReport(const QUuid& reportId)
{
    Report* report = m_reports.value(reportId);
    if (!report) {
        qWarning() << Tag << "Can't find Report" << reportId;
        return false;
    }
    if (!report->isPersistent()) {
        qWarning() << Tag << "ReportEntity was never saved in backend!";
        return false;
    }
    Db::ReportRepository* repository =
        m_databaseManager ? m_databaseManager->reportRepository() : nullptr;
    if (!repository)
        return false;
    bool found = false;
    Db::ReportEntity loaded = repository->loadReport(reportId, &found);
    if (!found || loaded.isNull())
        return false;
    loaded.setSemantic(DataContainerSemanticReport);
    report->importEntity(loaded);
    return true;
}

bool ReportManager::saveReport(Report* report)
{
    return report && saveReportData(report);
}

// Writes the report's record, then the section records unless a job has stored them already. The
// result speaks for the report's record alone: a failure with the section records is logged and
// still gives true.
bool ReportManager::saveReportData(Report* report)
{
    if (!report) {
        qWarning() << Tag << "Can't find Report";
        return false;
    }
    Db::ReportRepository* repository =
        m_databaseManager ? m_databaseManager->reportRepository() : nullptr;
    // Saving works on a copy. The report takes it back through importEntity() only after success,
    // so a failed save leaves the report as it was.
    Db::ReportEntity entity(report->reportEntity());
    // The record's setters leave its state alone; a stored record is written again only when
    // it is marked as changed.
    if (entity.isUnchanged())
        entity.setEntityState(2);
    if (!repository || !repository->saveReport(entity)) {
        qWarning() << Tag << "Can't save ReportEntity!";
        return false;
    }
    report->importEntity(entity);
    if (Task* task = report->task())
        emit taskCurrentReportChanged(task->entityId(), report->uuid());
    if (m_sectionRecordsStored)
        return true;
    Db::OverviewRepository* overviews =
        m_databaseManager ? m_databaseManager->overviewRepository() : nullptr;
    if (!overviews || !overviews->saveReportData(report->uuid())) {
        qWarning() << Tag
                   << "Can't save IecOverviews, MappingEvents, Summary and TaskInfo for Report "
                   << report->uuid();
    }
    return true;
}

// The error text is set here when the report or the repository is missing; otherwise the pointer
// is handed on to the repository. The pointer may be null in the first case.
QByteArray ReportManager::reportFileData(const QUuid& reportId, QString* error) const
{
    const Report* report = m_reports.value(reportId);
    Db::ReportRepository* repository =
        m_databaseManager ? m_databaseManager->reportRepository() : nullptr;
    if (!report || !repository) {
        const QString text = QStringLiteral("Can't find Report %1").arg(reportId.toString());
        qWarning().noquote() << Tag << text;
        if (error)
            *error = text;
        return QByteArray();
    }
    return repository->reportFileData(report->reportEntity(), error);
}

bool ReportManager::hasTaskInfo(const QUuid& reportId) const
{
    Db::OverviewRepository* overviews =
        m_databaseManager ? m_databaseManager->overviewRepository() : nullptr;
    return m_reports.contains(reportId) && overviews &&
           !overviews->taskInfoEntities(reportId).isEmpty();
}

// Stores a new record with an id of its own at each call and doesn't look for an earlier one;
// hasTaskInfo() tells whether the report has one already.
bool ReportManager::createTaskInfo(const QUuid& reportId, const QString& softwareVersion,
                                   const QString& systemType, const QString& serialNumber,
                                   const QDateTime& calibrationDate)
{
    if (!m_reports.contains(reportId)) {
        qWarning() << Tag << "Failed to create task info for report: " << reportId
                   << " - no report found for this id!";
        return false;
    }
    Db::OverviewRepository* overviews =
        m_databaseManager ? m_databaseManager->overviewRepository() : nullptr;
    if (!overviews)
        return false;
    auto info = Db::TaskInfoEntityPtr::create();
    info->setId(QUuid::createUuid());
    info->setReportId(reportId);
    info->setSoftwareVersion(softwareVersion);
    info->setSystemType(systemType);
    info->setSerialNumber(serialNumber);
    info->setCalibrationDate(calibrationDate);
    return overviews->addTaskInfoEntity(info);
}

QString ReportManager::exportReport(const QUuid& reportId, const QString& targetPath, bool replace,
                                    bool silent)
{
    return exportFile(reportId, targetPath, replace, silent, QFileDevice::Permissions());
}

// Copies the report's PDF to the target and returns the target path, or an empty string on any
// failure. With silent set, the operator gets no message and the caller has just the returned path
// to go by.
QString ReportManager::exportFile(const QUuid& reportId, const QString& targetPath, bool replace,
                                  bool silent, QFileDevice::Permissions permissions)
{
    const Report* report = m_reports.value(reportId);
    const QString source = report ? report->pdfFilePath() : QString();
    bool exported = false;
    // Refused before the disk is touched: a report without a PDF, an empty target, an existing
    // target without replace, and a target that is the source itself, which a replacing copy must
    // not write over.
    if (!source.isEmpty() && QFileInfo(source).isFile() && !targetPath.isEmpty() &&
        (replace || !QFileInfo::exists(targetPath)) && !isSameFilePath(source, targetPath)) {
        if (QDir().mkpath(QFileInfo(targetPath).absolutePath())) {
            QString error;
            exported = copyFileReplacing(source, targetPath, permissions, &error);
            if (!exported)
                qWarning() << Tag << "Can't export" << source << "to" << targetPath << error;
        }
    }
    if (!silent) {
        if (exported)
            notifyInfo(tr("Report exported"), -1);
        else
            notifyWarning(tr("Failed to export report!"), -1);
    }
    return exported ? targetPath : QString();
}

QString ReportManager::temporaryPdfPath(const QUuid& reportId)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!QDir().mkpath(cache)) {
        qWarning() << Tag << "Can't create cache folder" << cache;
        return QString();
    }
    // Id128 gives 32 hexadecimal digits without braces or dashes, so the name is fine on any file
    // system, and a fresh one per call keeps two callers from sharing a copy.
    const QString name = QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".pdf");
    return exportFile(reportId, QDir(cache).filePath(name), true, true, OwnerOnly);
}

void ReportManager::printReport(const QUuid& reportId)
{
    startPrint(reportId);
}

void ReportManager::shareReport(const QUuid& reportId)
{
    startShare(reportId);
}

// Queues a print if none is running and the report is free. The checks come before the first
// change of state, so a refused call leaves no flag set.
void ReportManager::startPrint(const QUuid& reportId)
{
    if (m_printing) {
        qWarning() << Tag << "Already printing!";
        return;
    }
    Report* report = m_reports.value(reportId);
    if (!report) {
        qWarning() << Tag << "Can't find Report" << reportId;
        return;
    }
    // A second job on the same report would find it in the worker thread or moved back under
    // the first one's hands.
    if (isReportBusy(reportId)) {
        qWarning() << Tag << "Report" << reportId << "is busy!";
        return;
    }
    CoreContext* core = CoreContext::existingInstance();
    // A job that never runs would hold the report and the flag for good.
    if (!core || !core->backgroundWorker() || core->backgroundWorker()->isStopped()) {
        qWarning() << Tag << "Can't print Report" << reportId << "without the background worker";
        return;
    }
    // Taken while the report still belongs to this thread; after the move below its data must not
    // be read from here.
    const ReportPrintData snapshot(*report);
    auto* job = new Jobs::ReportPrint(GlobalConfiguration::instance()->reportTemplateFile(),
                                      report->outputPath(), snapshot);
    // Connected before the job is queued, so that no result can be missed. The signals come from
    // the worker thread and the slots therefore run later, in the manager's own thread.
    connect(job, &Jobs::ReportPrint::finishedPdf, this, &ReportManager::onPrintFinished);
    connect(job, &Jobs::ReportPrint::finishedCsv, this, &ReportManager::onCsvCreationDone);
    connect(job, &Jobs::ReportPrint::finishedVrb, this, &ReportManager::onVrbCreationDone);
    connect(job, &Jobs::ReportPrint::progessChanged, this, &ReportManager::setPrintProgess);
    setPrinting(true);
    if (m_printProgress != 0) {
        m_printProgress = 0;
        emit printingProgressChanged(0);
    }
    // Remembered because the CSV and VRB handlers accept just the result flag and need the id to
    // release the report.
    m_printReportUuid = reportId;
    setReportBusy(reportId, true);
    // The job may start as soon as it is queued, and it must find the report in its thread.
    report->moveWithTasksToThread(core->backgroundWorker()->workerThread());
    core->addJob(job);
}

// Unlike prints, several shares can be pending at once as long as they are for different reports.
// They have one progress value in common.
void ReportManager::startShare(const QUuid& reportId)
{
    Report* report = m_reports.value(reportId);
    if (!report) {
        qWarning() << Tag << "Can't find Report" << reportId;
        return;
    }
    if (isReportBusy(reportId)) {
        qWarning() << Tag << "Report" << reportId << "is busy!";
        return;
    }
    CoreContext* core = CoreContext::existingInstance();
    // A job that never runs would hold the report and the flag for good.
    if (!core || !core->backgroundWorker() || core->backgroundWorker()->isStopped()) {
        qWarning() << Tag << "Can't share Report" << reportId << "without the background worker";
        return;
    }
    auto* job = new Jobs::ReportShare(reportId);
    connect(job, &Jobs::ReportShare::finished, this, &ReportManager::onShareFinished);
    connect(job, &Jobs::ReportShare::progessChanged, this, &ReportManager::setShareProgess);
    setSharing(true);
    if (m_shareProgress != 0) {
        m_shareProgress = 0;
        emit sharingProgressChanged(0);
    }
    // Counts the queued shares. With two pending, the first end takes the count from 2 to 1 and
    // sharing stays on; the second takes it to 0 and switches it off.
    ++m_pendingShares;
    setReportBusy(reportId, true);
    // The job reads copies on the worker, never the cable registry's objects.
    report->copyCables();
    report->moveWithTasksToThread(core->backgroundWorker()->workerThread());
    core->addJob(job);
}

// Common last step of a PDF print and a share. A print passes dated to stamp the report with the
// current time; a share leaves the date alone.
bool ReportManager::saveFinishedReport(const QUuid& reportUuid, bool dated)
{
    Report* report = m_reports.value(reportUuid);
    if (!report) {
        qWarning() << Tag << "Can't find print report for saving!";
        return false;
    }
    if (dated)
        report->setDate(QDateTime::currentDateTime());
    // The job has stored the task's summary and the section records on the worker; looking
    // through every record again would hold the GUI thread for nothing.
    const QScopedValueRollback<bool> stored(m_sectionRecordsStored, true);
    // The save runs before the rollback object is destroyed, so the flag is set throughout it and
    // has its former value again on return.
    return report->save();
}

void ReportManager::setPrinting(bool printing)
{
    if (m_printing == printing)
        return;
    m_printing = printing;
    emit printingChanged(printing);
}

void ReportManager::setSharing(bool sharing)
{
    if (m_sharing == sharing)
        return;
    m_sharing = sharing;
    emit sharingChanged(sharing);
}

void ReportManager::setReportBusy(const QUuid& reportUuid, bool busy)
{
    // Nothing to do when the set already says what is asked: busy and present, or free and absent.
    // The signal therefore marks real changes only.
    if (busy == m_busyReports.contains(reportUuid))
        return;
    if (busy)
        m_busyReports.insert(reportUuid);
    else
        m_busyReports.remove(reportUuid);
    emit reportBusyChanged(reportUuid, busy);
}

// The PDF's content isn't used here, because the job has stored the file itself. A print whose
// record can't be saved is reported as failed too.
void ReportManager::onPrintFinished(bool result, const QUuid& reportUuid, const QByteArray&)
{
    bool outcome = false;
    if (result) {
        outcome = saveFinishedReport(reportUuid, true);
    } else {
        // The report stays: it holds the operator's recommendation and picked plots, and the
        // previous PDF is still in the task folder.
        qWarning() << Tag << "Printing of report" << reportUuid << "failed!";
    }
    // The flags are cleared before the outcome is announced, so a slot on reportPrinted can start
    // the next print or share of the same report.
    setPrinting(false);
    m_printReportUuid = QUuid();
    setReportBusy(reportUuid, false);
    if (outcome) {
        notifyInfo(tr("Report generated"), -1);
        emit reportPrinted(reportUuid);
    } else {
        notifyError(tr("Report generation failed!"), -1);
    }
}

void ReportManager::onShareFinished(bool result, const QUuid& reportUuid)
{
    // The copies made by startShare() are dropped whether the share succeeded or not, and before
    // the report is saved.
    if (Report* report = m_reports.value(reportUuid))
        report->dropCableCopies();
    bool outcome = false;
    if (result)
        outcome = saveFinishedReport(reportUuid, false);
    else
        qWarning() << Tag << "Sharing of report" << reportUuid << "failed!";
    m_pendingShares = qMax(0, m_pendingShares - 1);
    if (m_pendingShares == 0)
        setSharing(false);
    setReportBusy(reportUuid, false);
    if (outcome) {
        notifyInfo(tr("Report shared"), -1);
        emit reportShared(reportUuid);
    } else {
        notifyError(tr("Report sharing failed!"), -1);
    }
}

void ReportManager::onCsvCreationDone(bool result)
{
    setPrinting(false);
    // Kept in a local because the member is reset before the report is released. The report isn't
    // saved after a CSV export, so its date stays as it was.
    const QUuid printed = m_printReportUuid;
    m_printReportUuid = QUuid();
    setReportBusy(printed, false);
    if (result)
        notifyInfo(tr("CVS generated"), -1);
    else
        notifyError(tr("CSV generation failed!"), -1);
}

// Same ending as for CSV: the print flag and the busy mark are released on success and failure
// alike, and the report's record isn't saved from here.
void ReportManager::onVrbCreationDone(bool result)
{
    setPrinting(false);
    const QUuid printed = m_printReportUuid;
    m_printReportUuid = QUuid();
    setReportBusy(printed, false);
    if (result)
        notifyInfo(tr("Exported into VRB"), -1);
    else
        notifyError(tr("Export into VRB failed!"), -1);
}

// Takes the number alone and drops the id the job sends with it, which is enough since one print
// runs at a time. Repeated values are not passed on.
void ReportManager::setPrintProgess(int progress)
{
    if (m_printProgress == progress)
        return;
    m_printProgress = progress;
    emit printingProgressChanged(progress);
}

void ReportManager::setShareProgess(int progress)
{
    if (m_shareProgress == progress)
        return;
    m_shareProgress = progress;
    emit sharingProgressChanged(progress);
}

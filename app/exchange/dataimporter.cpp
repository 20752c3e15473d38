/*
 * Links the wizard, the plugin's import session and the three import steps, and holds the context
 * they work on. Installing a context connects the session's signals; a changed configuration then
 * loads the readers, and validateImport judges the source from what they read. Preparing, choosing
 * and copying are passed on to the cable, task and report steps, while the session's answers come
 * back through the slots and lambdas here. A run ends in acceptImport, which stores step by step,
 * or in rejectImport, which releases the session and discards; both then reload the managers.
 */
#include "exchange/dataimporter.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "exchange/cablenode.h"
#include "exchange/cablereaderinterface.h"
#include "exchange/dataimportsession.h"
#include "exchange/importcontext.h"
#include "exchange/tasknode.h"
#include "exchange/taskreaderinterface.h"
#include "reports/reportmanager.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <qxtlogger.h>

namespace {

// Looked for in the source folder by validateImport. Where it exists, a task's cable is matched by
// a case-insensitive findCable instead of by its uuid, and the match needs no further comparison.
const QString StartMask = QStringLiteral("StartMask.dat");

// Null while there is no core, so callers test the result before use.
CableManager* cableManager()
{
    CoreContext* core = CoreContext::existingInstance();
    return core ? core->cableManager() : nullptr;
}

} // namespace

// The steps receive the importer while it is still being built and its context is null. As members
// die in reverse order of declaration, they also go before the context.
DataImporter::DataImporter(QObject* parent)
    : DataImporterProgress(parent)
    , m_cableStep(this)
    , m_taskStep(this)
    , m_reportStep(this)
    , m_status(this)
{}

// Defined here because the header only declares ImportContext, and unique_ptr needs the complete
// type to delete it.
DataImporter::~DataImporter() = default;

void DataImporter::setContext(ImportContext* context)
{
    // Must come before the reset, while the old session can still be reached. It also cuts the
    // lambdas below, since they are connected with this object as their receiver, and keeps a
    // reinstalled context from having each signal connected twice.
    if (m_context && m_context->session)
        disconnect(m_context->session, nullptr, this, nullptr);
    // Resetting a unique_ptr to the pointer it already holds would delete the context and leave it
    // dangling.
    if (context != m_context.get())
        m_context.reset(context);
    // Both steps start afresh even when the same context is installed again.
    m_cableStep.dropPreparation();
    m_taskStep.resetLoading();
    if (m_context && m_context->session) {
        DataImportSession* session = m_context->session;
        connect(session, &DataImportSession::configurationChanged, this,
                &DataImporter::onImportConfigurationChanged);
        connect(session, &DataImportSession::measurementDataRequestAccepted, this,
                &DataImporter::onMeasurementDataRequestAccepted);
        connect(session, &DataImportSession::measurementDataRequestFinished, this,
                &DataImporter::onMeasurementDataRequestFinished);
        connect(session, &DataImportSession::measurementDataRequestFailed, this,
                &DataImporter::onMeasurementLoadingFailed);
        // Not slots of their own, so that the numbered slots keep their indexes.
        connect(session, &DataImportSession::measurementDataProgress, this,
                [this](int queryMeasurementId, qint64 bytesCopied, qint64 bytesTotal) {
                    m_taskStep.onMeasurementDataProgress(queryMeasurementId, bytesCopied,
                                                         bytesTotal);
                });
        // The two outcomes of a report copy meet in one handler, told apart by the flag.
        connect(session, &DataImportSession::reportCopyFinished, this,
                [this](const QUuid& reportId) { m_reportStep.onReportCopyEnded(reportId, true); });
        connect(session, &DataImportSession::reportCopyFailed, this,
                [this](const QUuid& reportId) { m_reportStep.onReportCopyEnded(reportId, false); });
        connect(session, &DataImportSession::channelDataAvailable, this,
                &DataImporter::onChannelDataAvailable);
        connect(session, &DataImportSession::requestConfigurationValue, this,
                &DataImporter::onConfigurationValueRequested);
        connect(session, &DataImportSession::changeConfigurationValue, this,
                &DataImporter::onChangeConfigurationValue);
    }
    // Emitted for a null or unchanged context as well, so listeners have to query the context
    // again.
    emit importContextChanged();
}

DataImportSession* DataImporter::session() const
{
    return m_context ? m_context->session : nullptr;
}

// Stops at the first obstacle and leaves its text in the status: no source folder, no task reader,
// a cable missing locally, then no tasks. The readers must have loaded the source before, as
// nothing is loaded here.
bool DataImporter::validateImport(bool importCables, bool importTasks)
{
    const QString folder = session() ? session()->sourceDirectory() : QString();
    if (folder.isEmpty()) {
        m_status.message = tr("No import file selected");
        return false;
    }
    // A folder that is not empty came from a session, and a session from a context, so m_context
    // needs no test here.
    TaskReaderInterface* tasks = m_context->taskReader;
    if (!tasks) {
        // The checks below work on tasks, so without a task reader a choice that leaves tasks out
        // passes at once.
        if (!importTasks)
            return true;
        m_status.message = tr("No tasks can be imported from the selected import file");
        return false;
    }
    // Leaving the cables out means that every task which can be handed over must find its cable in
    // the local database. This is checked whether or not tasks are to be imported.
    if (!importCables) {
        CableManager* cables = cableManager();
        const QList<QUuid> localCables = cables ? cables->cableIds() : QList<QUuid>();
        const bool startMask = QFileInfo::exists(QDir(folder).filePath(StartMask));
        bool allFound = true;
        for (const QUuid& id : tasks->takeTasks()) {
            const QSharedPointer<TaskNode> task = tasks->takeTask(id);
            // One the source cannot hand over asks for no cable: the task step names it.
            if (task && !task->problem().isEmpty())
                continue;
            // A task whose cable the source lacks can never find a local one.
            const QSharedPointer<CableNode> cable = task ? task->cable() : nullptr;
            bool found = false;
            if (cable) {
                const QUuid cableId = startMask && cables
                                          ? cables->findCable(*cable, Qt::CaseInsensitive)
                                          : cable->uuid();
                // Being stored locally is not enough without the start mask: a local cable of the
                // same uuid must also be the same or have a compatible structure. With the mask,
                // the lookup by fields has already decided.
                found =
                    localCables.contains(cableId) && (startMask || m_cableStep.isSameCable(cable) ||
                                                      m_cableStep.hasCompatibleStructure(cable));
            }
            // One miss decides for the whole source: hits of true, false, true give false. A
            // source without tasks stays true and is left to the task check below.
            allFound = allFound && found;
        }
        if (!allFound) {
            m_status.message =
                localCables.isEmpty()
                    ? tr("Cable import is required: The cable database is empty")
                    : tr("Cable import is required: No matching cable is found locally.");
            return false;
        }
        m_status.message.clear();
    }
    if (importTasks) {
        if (tasks->takeTasks().isEmpty()) {
            m_status.message = tr("Task import not possible: The import file contains no tasks.");
            return false;
        }
        m_status.message.clear();
    }
    return true;
}

bool DataImporter::prepareCableImport()
{
    return m_cableStep.prepareCableImport();
}

bool DataImporter::applyCableChoices(const QSet<QUuid>& keptCables,
                                     const QSet<QUuid>& chosenReplacements)
{
    return m_cableStep.applyCableChoices(keptCables, chosenReplacements);
}

bool DataImporter::isSameCable(const QSharedPointer<CableNode>& node) const
{
    return m_cableStep.isSameCable(node);
}

bool DataImporter::hasCompatibleStructure(const QSharedPointer<CableNode>& node) const
{
    return m_cableStep.hasCompatibleStructure(node);
}

bool DataImporter::ratingsEqual(const QSharedPointer<CableNode>& node) const
{
    return m_cableStep.ratingsEqual(node);
}

// Stores cables, tasks and reports in that order, then has the database and the managers reloaded
// even if a step failed. The result is true only if all three steps succeeded.
bool DataImporter::acceptImport()
{
    m_cableStep.dropPreparation();
    if (!m_context)
        return false;
    bool stored = m_cableStep.storeCables();
    // The call stands left of && so that it runs whatever came before. If the cables fail and the
    // tasks succeed, commitTasks has still run and stored stays false; the same holds for the
    // reports.
    stored = m_taskStep.commitTasks() && stored;
    stored = m_reportStep.storeReports() && stored;
    CoreContext* core = CoreContext::existingInstance();
    if (core)
        core->reloadDb();
    m_taskStep.cleanUp();
    if (CableManager* cables = cableManager())
        cables->reload();
    if (core && core->taskManager())
        core->taskManager()->reload();
    if (core && core->reportManager())
        core->reportManager()->reload();
    return stored;
}

void DataImporter::rejectImport()
{
    // Done ahead of the guard, so that a cable preparation under way ends even without a session.
    m_cableStep.dropPreparation();
    if (!m_context || !m_context->session)
        return;
    // Released first: a copy of the source that is still on its way stops, and takes away
    // what it staged, before the staging folders are removed.
    m_context->session->release();
    CoreContext* core = CoreContext::existingInstance();
    if (core)
        core->reloadDb();
    if (CableManager* cables = cableManager())
        cables->reload();
    // The order matters: measurement folders go before the call that discards empty task folders,
    // which could otherwise still hold them.
    m_taskStep.discardNewMeasurementFolders();
    m_taskStep.cleanUp();
    m_taskStep.discardEmptyNewTaskFolders();
    if (core && core->taskManager())
        core->taskManager()->reload();
    if (core && core->reportManager())
        core->reportManager()->reload();
}

bool DataImporter::prepareTaskImport()
{
    return m_taskStep.prepareTaskImport();
}

bool DataImporter::startDataImport(const QSet<QUuid>& keptTasks, const QSet<QUuid>& chosenUpdates)
{
    return m_taskStep.startDataImport(keptTasks, chosenUpdates);
}

// Goes from the query id to a uuid through the context's map, then asks one task after another for
// that uuid until one has it. An unknown id yields the null uuid and ends before the search.
Measurement* DataImporter::measurementForQuery(int queryId) const
{
    if (!m_context)
        return nullptr;
    const QUuid uuid = m_context->measurementByQueryId.value(queryId);
    if (uuid.isNull())
        return nullptr;
    for (Task* task : CoreContext::instance()->taskManager()->tasks()) {
        if (Measurement* measurement = task->measurement(uuid))
            return measurement;
    }
    return nullptr;
}

int DataImporter::pendingTaskCount() const
{
    // The queue of the task step: the task being loaded and those after it.
    return m_context ? m_taskStep.taskQueue.size() : 0;
}

// Three staged tasks and two chosen updates give 5; without a context it is 0.
int DataImporter::taskCount() const
{
    return m_context ? m_context->importedTasks.size() + m_context->tasksToUpdate.size() : 0;
}

bool DataImporter::offerReports(const QSet<QUuid>& keptTasks, const QSet<QUuid>& chosenUpdates)
{
    return m_reportStep.offerReports(keptTasks, chosenUpdates);
}

bool DataImporter::selectReport(const QUuid& reportId)
{
    return m_reportStep.selectReport(reportId);
}

bool DataImporter::deselectReport(const QUuid& reportId)
{
    return m_reportStep.deselectReport(reportId);
}

// Counts by looking up the task of each ticked report. With two reports ticked for task A and one
// for task B, A gives 2 and the null uuid gives 3.
int DataImporter::selectedReportCount(const QUuid& taskId) const
{
    if (taskId.isNull())
        return m_reportStep.selectedReports.size();
    int count = 0;
    for (const QUuid& reportId : m_reportStep.selectedReports)
        count += m_reportStep.reportTasks.value(reportId) == taskId ? 1 : 0;
    return count;
}

// Tries the node's own uuid, then a search by its fields, then the sole cable of this import. A
// uuid on the node is returned as it is, without asking whether such a cable is stored.
QUuid DataImporter::taskCableId(const QSharedPointer<TaskNode>& node) const
{
    const QSharedPointer<CableNode> cable = node ? node->cable() : nullptr;
    if (!cable)
        return QUuid();
    if (!cable->uuid().isNull())
        return cable->uuid();
    CableManager* cables = cableManager();
    const QUuid found = cables ? cables->findCable(*cable, Qt::CaseInsensitive) : QUuid();
    if (!found.isNull() || !m_context || !cables)
        return found;
    // A source without cable identity holds the one cable of its start mask, which the cable
    // step took (or referenced); once the operator has completed it on the cable page (its
    // cities set its location) its fields no longer find it, and it is still that cable.
    QSet<QUuid> taken = m_context->importedCables;
    // United as sets, so a cable that is both imported and referenced counts once.
    taken.unite(m_context->referencedCables);
    // Only a single candidate is conclusive: imported {A} and referenced {} give A, while imported
    // {A} and referenced {B} give the null uuid. The manager must also know the cable.
    if (taken.size() == 1 && cables->cable(*taken.cbegin()))
        return *taken.cbegin();
    return QUuid();
}

QString DataImporter::importNote() const
{
    // Translated at the first call and reused from then on.
    static const QString note = tr("Imported via %1 on %2");
    // The field width of 0 means the blank is never used as padding.
    return note.arg(m_context ? m_context->pluginName : QString())
        .arg(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat), 0, QLatin1Char(' '));
}

// Loads both readers from the newly configured source and resets the session if either fails. The
// signal at the end goes out in every case, also without a context, so its receivers must validate
// for themselves.
void DataImporter::onImportConfigurationChanged()
{
    if (m_context) {
        bool loaded = true;
        // As load() stands left of &&, the task reader is loaded even after the cable reader has
        // failed.
        if (m_context->cableReader)
            loaded = m_context->cableReader->load() && loaded;
        if (m_context->taskReader)
            loaded = m_context->taskReader->load() && loaded;
        if (!loaded && m_context->session) {
            // Named before the reset, which may forget the path.
            qxtLog->warning("[DataImporter]:", "The import source could not be read:",
                            m_context->session->sourcePath());
            m_context->session->reset();
        }
    }
    emit importConfigurationChanged();
}

// The variant is dropped: the task step gets no argument and relies on its own state for which
// task is meant.
void DataImporter::onTaskLoadingFinished(QVariant)
{
    m_taskStep.onTaskLoadingFinished();
}

void DataImporter::onCalibrationMeasurementsLoaded()
{
    m_taskStep.onCalibrationMeasurementsLoaded();
}

void DataImporter::onCalibrationDataAvailable(int queryMeasurementId)
{
    m_taskStep.onCalibrationDataAvailable(queryMeasurementId);
}

void DataImporter::onMeasurementDataRequestFinished(int queryMeasurementId, int requestType)
{
    m_taskStep.onMeasurementDataRequestFinished(queryMeasurementId, requestType);
}

// Shares the handler of finished requests, with request type 1 standing for a copy; the query slot
// below passes 0.
void DataImporter::onMeasurementDataCopyFinished(int queryMeasurementId)
{
    onMeasurementDataRequestFinished(queryMeasurementId, 1);
}

void DataImporter::onMeasurementDataQueryFinished(int queryMeasurementId)
{
    onMeasurementDataRequestFinished(queryMeasurementId, 0);
}

void DataImporter::onMeasurementLoadingFailed(int queryMeasurementId, int requestType)
{
    m_taskStep.onMeasurementLoadingFailed(queryMeasurementId, requestType);
}

void DataImporter::onMeasurementDataRequestAccepted(int queryMeasurementId, int requestType)
{
    m_taskStep.onMeasurementDataRequestAccepted(queryMeasurementId, requestType);
}

void DataImporter::onChannelDataAvailable(int measurementId, int channelId, int token)
{
    m_taskStep.onChannelDataAvailable(measurementId, channelId, token);
}

// The answer goes out as a signal of the session, with plugin name and key repeated so that a
// receiver can tell which request it belongs to.
void DataImporter::onConfigurationValueRequested(const QString& pluginName, const QString& key)
{
    if (!m_context || !m_context->session)
        return;
    const QVariant value = GlobalConfiguration::instance()->pluginValue(pluginName, key);
    emit m_context->session->configurationValueChanged(pluginName, key, value);
}

// Needs no context, unlike the request above, and sends no signal back to the session itself.
void DataImporter::onChangeConfigurationValue(const QString& pluginName, const QString& key,
                                              const QVariant& data)
{
    GlobalConfiguration::instance()->setPluginValue(pluginName, key, data);
}

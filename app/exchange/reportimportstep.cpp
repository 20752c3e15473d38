#include "exchange/importsteps.h"

#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/taskmanager.h"
#include "data/pathguard.h"
#include "db/databasemanager.h"
#include "db/overviewrepository.h"
#include "devices/task.h"
#include "exchange/dataimporter.h"
#include "exchange/dataimportsession.h"
#include "exchange/importcontext.h"
#include "exchange/reportnode.h"
#include "exchange/tasknode.h"
#include "exchange/taskreaderinterface.h"
#include "reports/report.h"
#include "reports/reportmanager.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

#include <qxtlogger.h>

namespace {

const char Tag[] = "[DataImporter]:";
const QString ReportFileName = QStringLiteral("Report.pdf");

// The source holds the task's "Report.pdf" under the task's full relative path, where the
// export places it and the reader copies it from. When something lies there that cannot be
// taken (a link out of the source's folder, a folder, a named pipe), `why` tells what and why.
bool sourceHoldsReport(const DataImportSession* session, const TaskNode& task,
                       QString* why = nullptr)
{
    const QString folder = session ? session->sourceDirectory() : QString();
    const QString path = task.record().path;
    if (folder.isEmpty() || path.isEmpty())
        return false;
    const QString relative = path + QLatin1Char('/') + ReportFileName;
    const PathGuard::Verdict verdict = PathGuard::checkRead(folder, relative);
    if (!verdict.allowed) {
        // Nothing there is no report; something there that the guard refuses is one missed.
        if (why && QFileInfo(QDir(folder).filePath(relative)).isSymLink())
            *why = QStringLiteral("%1 (%2)").arg(QDir(folder).filePath(relative), verdict.reason);
        return false;
    }
    const QFileInfo file(verdict.absolutePath);
    if (file.exists() && !file.isFile()) {
        if (why)
            *why = QStringLiteral("%1 (not a file)").arg(verdict.absolutePath);
        return false;
    }
    return file.isFile();
}

QList<QUuid> sorted(QList<QUuid> ids)
{
    std::sort(ids.begin(), ids.end(),
              [](const QUuid& a, const QUuid& b) { return a.toString() < b.toString(); });
    return ids;
}

// A stored report is re-read by Report::save before it is written, which would drop the date
// and task the import gave it: the updated record is written as it stands, with the text.
bool saveImported(ReportManager* reports, Report* report)
{
    if (!report->isPersistent())
        return report->save();
    Db::ReportEntity record(report->reportEntity()); // shares the report's record
    record.setRecommendation(report->text());
    return reports->saveReport(report);
}

} // namespace

ImportContext* ReportImportStep::context() const
{
    return m_importer ? m_importer->context() : nullptr;
}

ImportContext* ReportImportStep::sessionContext(int line) const
{
    ImportContext* ctx = context();
    if (!ctx)
        qxtLog->warning(Tag, "No importContext found", line);
    else if (!ctx->session)
        qxtLog->warning(Tag, "No session in import context found", line);
    return ctx && ctx->session ? ctx : nullptr;
}

bool ReportImportStep::belongsTo(const QUuid& reportId, const QUuid& localTaskId) const
{
    const auto entry = reportTasks.constFind(reportId);
    if (entry == reportTasks.constEnd() || localTaskId.isNull())
        return false;
    if (entry.value() == localTaskId)
        return true;
    // A task without identity of its own got a fresh local uuid.
    const ImportContext* ctx = context();
    return ctx && ctx->importedTasks.value(entry.value()) == localTaskId;
}

void ReportImportStep::registerTaskReport(const QSharedPointer<TaskNode>& taskNode)
{
    const ImportContext* ctx = context();
    if (!ctx || !taskNode)
        return;
    const QSharedPointer<ReportNode> report = taskNode->latestReport();
    if (!report)
        return;
    QString why;
    if (!sourceHoldsReport(ctx->session, *taskNode, &why)) {
        if (!why.isEmpty()) {
            // Not the export's file: its report is not offered, and the operator learns why.
            qxtLog->warning(Tag, "Report of the source cannot be taken, not offered:", why);
            refusedReports.insert(taskNode->uuid(), why);
        }
        return;
    }
    const QList<QUuid>& tasks = report->record().taskUuids;
    // A report node that names no task belongs to the task that carries it.
    reportTasks.insert(report->uuid(), tasks.isEmpty() ? taskNode->uuid() : tasks.first());
}

bool ReportImportStep::offerReports(const QSet<QUuid>& keptTasks, const QSet<QUuid>& chosenUpdates)
{
    const ImportContext* ctx = context();
    if (!ctx || !ctx->taskReader)
        return false;
    QSet<QUuid> ids = keptTasks;
    ids.unite(chosenUpdates);
    for (const QUuid& id : sorted(ids.values())) {
        const QSharedPointer<TaskNode> task = ctx->taskReader->takeTask(id);
        const QSharedPointer<ReportNode> report = task ? task->latestReport() : nullptr;
        if (!report)
            continue;
        const bool update = ctx->updateCandidates.contains(id);
        const bool offered = update ? chosenUpdates.contains(id) : keptTasks.contains(id);
        if (offered && sourceHoldsReport(ctx->session, *task))
            emit m_importer->reportToImport(report->uuid(), id, report->record().createdAt);
    }
    return true;
}

bool ReportImportStep::selectReport(const QUuid& reportId)
{
    if (!selectedReports.contains(reportId))
        selectedReports.append(reportId);
    return true;
}

bool ReportImportStep::deselectReport(const QUuid& reportId)
{
    selectedReports.removeOne(reportId);
    return true;
}

bool ReportImportStep::copyReports()
{
    ImportContext* ctx = sessionContext(__LINE__);
    if (!ctx)
        return false;
    if (!ctx->taskReader) {
        qxtLog->warning(Tag, "No task reader found", __LINE__);
        return false;
    }
    const QUuid current = m_importer->taskStep().currentTask;
    QVector<QUuid> reports;
    for (const QUuid& reportId : sorted(reportTasks.keys())) {
        if (selectedReports.contains(reportId) && belongsTo(reportId, current))
            reports.append(reportId);
    }
    if (reports.isEmpty())
        return true;
    // Awaited before the reader is asked: it may report an end inside the call.
    for (const QUuid& reportId : qAsConst(reports))
        m_pendingCopies.insert(reportId, current);
    const int generation = m_generation;
    QTimer::singleShot(m_importer->taskStep().deliveryTimeoutMs, m_importer,
                       [this, reports, generation] {
                           if (generation != m_generation)
                               return;
                           QVector<QUuid> givenUp;
                           for (const QUuid& reportId : reports) {
                               if (m_pendingCopies.contains(reportId))
                                   givenUp.append(reportId);
                           }
                           if (givenUp.isEmpty())
                               return;
                           // Stopped before they count as failed: a copy that arrived later
                           // would lie in "temp" beside a report record that knows nothing of it.
                           if (ImportContext* ctx = context(); ctx && ctx->taskReader)
                               ctx->taskReader->cancelReportCopies(givenUp);
                           for (const QUuid& reportId : qAsConst(givenUp)) {
                               qxtLog->warning(Tag, "Source silent, report not copied in time:",
                                               reportId.toString());
                               m_givenUp.insert(reportId, m_pendingCopies.value(reportId));
                               copyEnded(reportId, false);
                           }
                       });
    const QVector<QUuid> failed = ctx->taskReader->copyReports(reports);
    bool result = true;
    for (const QUuid& reportId : qAsConst(reports)) {
        if (failed.contains(reportId) && m_pendingCopies.contains(reportId))
            copyEnded(reportId, false);
        result = result && !failedReports.contains(reportId);
    }
    return result;
}

void ReportImportStep::onReportCopyEnded(const QUuid& reportId, bool copied)
{
    if (m_pendingCopies.contains(reportId))
        copyEnded(reportId, copied);
}

void ReportImportStep::copyEnded(const QUuid& reportId, bool copied)
{
    const QUuid task = m_pendingCopies.take(reportId);
    ImportContext* ctx = context();
    if (copied && ctx) {
        ctx->copiedReports.insert(reportId);
        emit m_importer->reportImportFinished(reportId);
    } else {
        qxtLog->warning(Tag, "Report could not be imported:", reportId.toString(), "task",
                        task.toString());
        failedReports.insert(reportId);
        emit m_importer->reportImportFailed(reportId);
    }
    if (m_pendingCopies.isEmpty())
        m_importer->taskStep().reportCopiesEnded();
}

void ReportImportStep::forgetCopies()
{
    m_pendingCopies.clear();
    m_givenUp.clear();
    ++m_generation;
}

bool ReportImportStep::copyGivenUp(const QUuid& taskId) const
{
    for (auto it = m_givenUp.cbegin(); it != m_givenUp.cend(); ++it) {
        if (it.value() == taskId || belongsTo(it.key(), taskId))
            return true;
    }
    return false;
}

void ReportImportStep::dropCopiedReports(const QUuid& taskId)
{
    ImportContext* ctx = context();
    if (!ctx)
        return;
    for (auto it = ctx->copiedReports.begin(); it != ctx->copiedReports.end();) {
        if (belongsTo(*it, taskId)) {
            qxtLog->warning(Tag, "Report not imported, the data of its task were not committed:",
                            it->toString(), "task", taskId.toString());
            it = ctx->copiedReports.erase(it);
        } else {
            ++it;
        }
    }
}

bool ReportImportStep::storeReports()
{
    ImportContext* ctx = sessionContext(__LINE__);
    if (!ctx)
        return false;
    CoreContext* core = CoreContext::existingInstance();
    ReportManager* reports = core ? core->reportManager() : nullptr;
    TaskManager* tasks = core ? core->taskManager() : nullptr;
    CableManager* cables = core ? core->cableManager() : nullptr;
    Db::OverviewRepository* overviews =
        core && core->databaseManager() ? core->databaseManager()->overviewRepository() : nullptr;
    if (!ctx->taskReader || !reports || !tasks || !cables)
        return ctx->copiedReports.isEmpty();

    // What the source held and the operator took is not all there.
    bool result = failedReports.isEmpty();
    for (auto it = refusedReports.cbegin(); it != refusedReports.cend(); ++it) {
        if (ctx->importedTasks.contains(it.key()) || ctx->tasksToUpdate.contains(it.key())) {
            qxtLog->warning(Tag, "Report of the task not imported, its file could not be taken:",
                            it.value(), "task", it.key().toString());
            result = false;
        }
    }
    const QString dataPath = ctx->session->dataPath();
    QSet<QUuid> created;
    QList<Report*> createdReports;
    for (const QUuid& id : ctx->taskReader->takeTasks()) {
        const QSharedPointer<TaskNode> node = ctx->taskReader->takeTask(id);
        const QSharedPointer<ReportNode> reportNode = node ? node->latestReport() : nullptr;
        if (!reportNode || !ctx->copiedReports.contains(reportNode->uuid()))
            continue;
        const QUuid reportId = reportNode->uuid();
        Task* task = tasks->task(ctx->importedTasks.value(id, id));
        Cable* cable = task ? cables->cable(task->cableId()) : nullptr;
        if (!task || !cable) {
            qxtLog->warning(Tag, "Error while importing report: ", reportId.toString());
            result = false;
            continue;
        }
        // The local task's own path: for an update it equals the node's, and a new task's path
        // passed the guard when the task was made.
        const QString outputPath = task->taskPath();
        const PathGuard::Verdict folder = PathGuard::checkStored(dataPath, outputPath);
        const QString file =
            folder.allowed ? QDir(folder.absolutePath).filePath(ReportFileName) : QString();
        const bool fileThere = !file.isEmpty() && QFileInfo(file).isFile();
        Report* report = reports->report(reportId);
        // The task's measurements were replaced: what was evaluated from the old ones goes, but
        // only for a report that is then stored again.
        if (fileThere && task->hasReport() && overviews &&
            !(overviews->removeMappingEntities(overviews->mappingEntities(reportId)) &&
              overviews->removeSummaryEntities(overviews->summaryEntities(reportId)))) {
            qxtLog->warning(Tag, "Could not remove the old evaluation of report",
                            reportId.toString());
            result = false;
        }
        const bool stored = report != nullptr;
        if (!report)
            report = reports->createReport(reportId);
        if (!report) {
            qxtLog->warning(Tag, "Could not create report", reportId.toString());
            result = false;
            continue;
        }
        // The document keeps minutes: a stored date within that minute is the same date, finer,
        // and stays.
        const QDateTime date = reportNode->record().createdAt;
        const QDateTime local = report->date();
        if (!stored || !local.isValid() || !date.isValid() ||
            local.toSecsSinceEpoch() / 60 != date.toSecsSinceEpoch() / 60)
            report->setDate(date);
        report->setOutputPath(outputPath);
        report->addTask(task);
        report->addCable(cable);
        report->setText(QString());
        if (fileThere) {
            created.insert(reportId);
            createdReports.append(report);
        } else {
            qxtLog->warning(Tag, "Could not find report file in filesystem",
                            QFileInfo(QDir(dataPath).filePath(outputPath)).absoluteFilePath() +
                                QLatin1Char('/') + ReportFileName);
            result = false;
        }
    }

    QSet<QUuid> notFound = ctx->copiedReports;
    notFound.subtract(created);
    QList<Report*> candidates = reports->reports();
    candidates.append(createdReports);
    QSet<QUuid> saved;
    for (Report* report : qAsConst(candidates)) {
        const QUuid reportId = report->entityId();
        if (saved.contains(reportId))
            continue;
        const Db::ReportEntity& entity = report->reportEntity();
        const bool save = (entity.isNew() && !notFound.contains(reportId)) ||
                          (entity.isModified() && created.contains(reportId));
        if (!save)
            continue;
        // The report of a task whose record was refused would name a task that is not stored,
        // or change what belongs to the stored one.
        const QList<Task*> owners = report->tasks();
        if (std::any_of(owners.cbegin(), owners.cend(), [this](const Task* task) {
                return task && m_importer->taskStep().recordRefused(task->entityId());
            })) {
            qxtLog->warning(Tag, "Report not stored, the record of its task could not be stored:",
                            reportId.toString());
            result = false;
            continue;
        }
        saved.insert(reportId);
        if (!(created.contains(reportId) ? saveImported(reports, report) : report->save())) {
            qxtLog->warning(Tag, "Could not save imported report", reportId.toString());
            result = false;
        }
    }
    return result;
}

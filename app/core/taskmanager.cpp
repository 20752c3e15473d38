/*
 * Mirrors the rows of the task repository as live Task objects and carries additions, saves and
 * removals back to the repository. New tasks go through registerNew, which stores the row before
 * the object is made, while initialize makes objects from rows that are already stored. Task rows
 * are reached through Private::tasks(), which may be null, so the methods that use it also have an
 * answer for running without a database. The checks on folders and cables only read and return
 * lists; shutdown is the place that judges incomplete tasks and removes them.
 */
#include "core/taskmanager.h"

#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/datacontainer.h"
#include "data/pathguard.h"
#include "db/cablerepository.h"
#include "db/databasemanager.h"
#include "db/ratingrepository.h"
#include "db/reportrepository.h"
#include "db/taskrepository.h"
#include "db/unusablerecords.h"
#include "devices/task.h"
#include "reports/report.h"
#include "reports/reportmanager.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QSet>

namespace {

const char Tag[] = "[TaskManager]:";

QString dataPath()
{
    return GlobalConfiguration::instance()->dataPath();
}

} // namespace

struct TaskManager::Private
{
    // Borrowed: nothing here deletes it, so it has to outlive the task manager.
    Db::DatabaseManager* databaseManager = nullptr;

    // Null without a database manager, so callers test the result before they use it.
    Db::TaskRepository* tasks() const
    {
        return databaseManager ? databaseManager->taskRepository() : nullptr;
    }
};

TaskManager::TaskManager(Db::DatabaseManager* databaseManager, QObject* parent)
    : AbstractManager(6, parent)
    , d(std::make_unique<Private>())
{
    d->databaseManager = databaseManager;
}

// Defined here because unique_ptr can delete Private only where the struct is complete.
TaskManager::~TaskManager() = default;

// The first group of a UUID has eight hex digits: 3f2504e0-4f89-... yields 3F2504E0. The time has
// a resolution of one second, so this part keeps apart names made within the same second.
QString TaskManager::newTaskFolderName()
{
    const QStringList parts =
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().split(QLatin1Char('-'));
    const QString shortId =
        parts.isEmpty() || parts.first().isEmpty() ? QStringLiteral("XXXXXXXX") : parts.first();
    return QStringLiteral("Task_%1_%2")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")), shortId);
}

bool TaskManager::initialize()
{
    // Running without a repository counts as success and leaves the registry as it is.
    Db::TaskRepository* repository = d->tasks();
    if (!repository)
        return true;
    QList<Db::TaskEntity> entities;
    // The rows are copied out first, so the folder check, the cable look-ups and addTask run after
    // the iteration over the repository has ended.
    repository->forEachEntity([&](const Db::TaskEntity& entity) { entities.append(entity); });
    Db::CableRepository* cables =
        d->databaseManager ? d->databaseManager->cableRepository() : nullptr;
    // The folders of every row are judged against the data folder resolved once.
    QStringList folders;
    folders.reserve(entities.size());
    // Deleted rows are included although their verdict is not used: row numbers must stay the same
    // in entities, folders and verdicts.
    for (const Db::TaskEntity& entity : std::as_const(entities))
        folders.append(entity.taskPath());
    const QVector<PathGuard::Verdict> verdicts = PathGuard::checkStoredEach(dataPath(), folders);
    for (int row = 0; row < entities.size(); ++row) {
        Db::TaskEntity entity = entities.at(row);
        // Rows that cannot be used are named; what the program makes of them stays as it was.
        if (!entity.isDeleted()) {
            const PathGuard::Verdict& verdict = verdicts.at(row);
            if (!verdict.allowed)
                Db::UnusableRecords::report(
                    QStringLiteral("tasks"), entity.id(),
                    QStringLiteral("folder \"%1\" is refused: %2")
                        .arg(entity.taskPath(), verdict.reason));
            // A task not yet given its cable has none; one naming a cable that is gone is named.
            const QUuid cableId = entity.cableId();
            // An id that is not stored shows itself by the returned entity carrying a different
            // id.
            if (cables && !cableId.isNull() && cables->cable(cableId).id() != cableId)
                Db::UnusableRecords::report(
                    QStringLiteral("tasks"), entity.id(),
                    QStringLiteral("its cable %1 is not stored")
                        .arg(cableId.toString(QUuid::WithoutBraces)));
        }
        // Deleted rows and rows reported above arrive here as well; the checks name a row but do
        // not hold it back.
        entity.setSemantic(DataContainerSemanticTask);
        addTask(entity);
    }
    return true;
}

// Storing comes first: when the repository is absent or refuses the row, the result is null and no
// live task exists without a record.
Task* TaskManager::registerNew(const Db::TaskEntity& entity)
{
    Db::TaskRepository* repository = d->tasks();
    if (!repository || !repository->add(entity))
        return nullptr;
    return addTask(entity);
}

Task* TaskManager::createTask()
{
    const QDir dataFolder(dataPath());
    QString name;
    // Another name is drawn while the data folder already has an entry of that name. Nothing is
    // created on disk here; only the row stored by registerNew records the name.
    do {
        name = newTaskFolderName();
    } while (dataFolder.exists(name));
    Db::TaskEntity entity{QUuid()};
    entity.setTaskPath(name);
    return registerNew(entity);
}

Task* TaskManager::createTask(const QUuid& id, const QString& path)
{
    // Checked before anything is stored, so a refused path leaves no row behind. The row keeps the
    // path as it was given, not the absolute path of the verdict.
    const PathGuard::Verdict verdict = PathGuard::checkStored(dataPath(), path);
    if (!verdict.allowed) {
        qWarning().noquote() << Tag << "Refused task" << id.toString() << ":" << verdict.reason;
        return nullptr;
    }
    Db::TaskEntity entity(id);
    entity.setTaskPath(path);
    return registerNew(entity);
}

Task* TaskManager::createTaskIfAbsent(const QUuid& id, const QString& path)
{
    Db::TaskRepository* repository = d->tasks();
    // Null can thus mean already stored, no repository, or a refusal inside createTask; callers
    // cannot tell these apart from the result.
    if (!repository || repository->contains(id, path))
        return nullptr;
    return createTask(id, path);
}

void TaskManager::reload()
{
    clear();
    initialize();
    // Sent last, so receivers find the registry refilled; it is sent whatever initialize returned.
    emit reloadFinished();
}

bool TaskManager::isDatabaseLoaded() const
{
    // No database manager counts as not loaded, which keeps shutdown from removing tasks.
    return d->databaseManager && d->databaseManager->isLoaded();
}

QStringList TaskManager::taskFolderNames() const
{
    // Links are left out: a link named like a task folder may point anywhere.
    return QDir(dataPath())
        .entryList({QStringLiteral("Task_*")},
                   QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                   QDir::NoSort);
}

QStringList TaskManager::orphanTaskFolders() const
{
    const QStringList names = taskFolderNames();
    // Counts the live rows per path. A deleted row claims nothing, so its folder is an orphan
    // unless a live row names it too.
    QHash<QString, int> claimed;
    if (Db::TaskRepository* repository = d->tasks()) {
        repository->forEachEntity([&](const Db::TaskEntity& entity) {
            if (!entity.isDeleted())
                ++claimed[entity.taskPath()];
        });
    }
    const QDir dataFolder(dataPath());
    QStringList result;
    for (const QString& name : names) {
        auto it = claimed.find(name);
        // Each match uses up one claim: two live rows naming Task_A give a count of 2, the folder
        // Task_A lowers it to 1 and is not listed.
        if (it != claimed.end() && it.value() > 0) {
            --it.value();
            continue;
        }
        result.append(dataFolder.absoluteFilePath(name));
    }
    return result;
}

QList<QUuid> TaskManager::tasksWithoutFolder() const
{
    const QStringList listed = taskFolderNames();
    const QSet<QString> names(listed.cbegin(), listed.cend());
    QList<QUuid> result;
    if (Db::TaskRepository* repository = d->tasks()) {
        repository->forEachEntity([&](const Db::TaskEntity& entity) {
            // A task fresh from createTask is listed too until its folder exists. The comparison
            // is with the Task_* names only, so a folder reached through a link counts as absent.
            if (!entity.isDeleted() && !names.contains(entity.taskPath()))
                result.append(entity.id());
        });
    }
    return result;
}

QList<QUuid> TaskManager::tasksWithInvalidCable() const
{
    QList<QUuid> result;
    Db::TaskRepository* repository = d->tasks();
    Db::CableRepository* cables =
        d->databaseManager ? d->databaseManager->cableRepository() : nullptr;
    // Without both repositories no cable can be judged, and the empty result then does not mean
    // that all cables are valid.
    if (!repository || !cables)
        return result;
    repository->forEachEntity([&](const Db::TaskEntity& entity) {
        if (entity.isDeleted())
            return;
        const Db::CableEntity cable = cables->cable(entity.cableId());
        if (!cable.validate() || cable.isDeleted())
            result.append(entity.id());
    });
    return result;
}

QSet<QUuid> TaskManager::reportedTasks() const
{
    QSet<QUuid> result;
    Db::ReportRepository* reports =
        d->databaseManager ? d->databaseManager->reportRepository() : nullptr;
    if (reports) {
        for (const Db::ReportEntity* report : reports->reportsOfTasks())
            result.insert(report->taskId());
    }
    return result;
}

// True is the answer that keeps a task, so doubtful cases return it. The look-up in the set comes
// first because it spares the walk through the folder.
bool TaskManager::holdsMeasuredWork(const Db::TaskEntity& entity, const QSet<QUuid>& reported) const
{
    if (reported.contains(entity.id()))
        return true;
    const PathGuard::Verdict verdict = PathGuard::checkStored(dataPath(), entity.taskPath());
    if (!verdict.allowed || verdict.isLink)
        return true;
    QDirIterator it(
        verdict.absolutePath,
        {QStringLiteral("*.measurement"), QStringLiteral("*.dat"), QStringLiteral("Report.pdf")},
        QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    // One matching file at any depth is enough, so the walk stops there. Linked subfolders are not
    // entered, and a missing folder gives false.
    return it.hasNext();
}

void TaskManager::shutdown()
{
    const bool cleanUp = GlobalConfiguration::instance()->isDataCleanUp();
    // After a failed load every task may look incomplete; nothing is judged then.
    const bool loaded = isDatabaseLoaded();
    if (cleanUp && !loaded)
        qWarning() << Tag << "The database was not loaded completely; no task is cleaned up";

    QSet<QUuid> reported;
    bool reportedRead = false;
    for (Task* task : tasks()) {
        // Done for every task before its validity is asked, also when data clean-up is switched
        // off.
        task->cleanupMeasurements();
        if (task->isValid())
            continue;
        const Db::TaskEntity entity = task->taskEntity();
        const QString id = entity.id().toString();
        const QString path = entity.taskPath();
        // A save still running or failed means the folder holds work not yet on disk as such.
        if (cleanUp && loaded && !reportedRead) {
            // Read at the first incomplete task and reused for the others, so an exit without
            // incomplete tasks does not read the reports.
            reported = reportedTasks();
            reportedRead = true;
        }
        // The folder search stands last and runs only when the cheaper conditions already permit
        // removal.
        if (cleanUp && loaded && !task->hasUnsettledSaves() &&
            !holdsMeasuredWork(entity, reported)) {
            qWarning().noquote() << Tag << "Deleting task" << id << "in" << path << "from database";
            removeTask(entity.id());
        } else {
            // Only logged: the task stays when clean-up is off, the load was incomplete, saves are
            // unsettled or measured work was found.
            qWarning().noquote() << Tag << "Would delete task" << id << "in" << path
                                 << "from database";
        }
    }
    // The folder deletions of tasks and unsaved measurements are queued; they must run before
    // the worker stops. Returns at once when nothing is queued.
    if (CoreContext* core = CoreContext::existingInstance()) {
        if (BackgroundWorker* worker = core->backgroundWorker())
            worker->drain(BackgroundWorker::DrainTimeoutMs);
    }
}

void TaskManager::notificationAcknowledged(int) {}

bool TaskManager::onTaskAdded(Task* task)
{
    emit taskAdded(task->entityId());
    return true;
}

bool TaskManager::removeTaskEntity(const Db::TaskEntity& entity)
{
    // A false return means that nothing else happened: the reports stay and taskRemoving is not
    // sent.
    Db::TaskRepository* repository = d->tasks();
    if (!repository || !repository->remove(entity))
        return false;
    // Only once the task row is gone: a task that stays keeps its reports.
    if (CoreContext* core = CoreContext::existingInstance()) {
        if (ReportManager* reports = core->reportManager()) {
            for (Report* report : reports->reportsOfTask(entity.id()))
                reports->removeReport(report->uuid());
        }
    }
    // Comes after the repository accepted the removal and the reports were removed, so receivers
    // must not count on finding either of them.
    emit taskRemoving(entity.id());
    return true;
}

Db::TaskEntity TaskManager::loadTaskEntity(const QUuid& id, bool* ok)
{
    Db::TaskRepository* repository = d->tasks();
    if (!repository) {
        if (ok)
            *ok = false;
        // An entity around a null record stands for a task that could not be read.
        return Db::TaskEntity(std::shared_ptr<PD::Entities::PdTask>());
    }
    return repository->refresh(id, ok);
}

bool TaskManager::saveTaskEntity(const Db::TaskEntity& entity)
{
    Db::TaskRepository* repository = d->tasks();
    if (!repository)
        return false;
    // A rating whose task id is null means that the task has no rating.
    const bool withRating = !entity.rating().taskId().isNull();
    // A rated task may not have a row yet, so one is added before the save. The result of add is
    // not looked at; the save below decides.
    if (withRating && !repository->contains(entity.id(), entity.taskPath()))
        repository->add(entity);
    // The task's record first: a rating is never stored for a task whose record was refused.
    if (!repository->save(entity))
        return false;
    if (withRating) {
        // The database manager cannot be null here, because a repository was obtained through it
        // above. The outcome of storing the rating does not change the returned value, which
        // speaks for the task record alone.
        if (Db::RatingRepository* ratings = d->databaseManager->ratingRepository())
            ratings->save(entity.rating());
    }
    return true;
}

QStringList TaskManager::testerNames() const
{
    QStringList names;
    for (const Task* task : tasks()) {
        const QString tester = task ? task->tester().trimmed() : QString();
        // Names are compared with case but sorted without it: "Lab" and "lab" both stay and end up
        // side by side.
        if (!tester.isEmpty() && !names.contains(tester))
            names.append(tester);
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

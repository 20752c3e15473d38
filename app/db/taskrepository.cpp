/*
 * Caches the stored tasks together with their ratings and writes task changes to the database.
 * load starts the station and report repositories, reads the rows and then joins each task with
 * its rating from the rating repository's index. add puts a task into the cache, and save and
 * remove accept only tasks that are cached, so a new task goes through add before save. cacheLock
 * guards the cache; the methods release it before they call others that lock it themselves.
 */
#include "db/taskrepository.h"

#include "db/databasemanager.h"
#include "db/ratingrepository.h"
#include "db/recordwrites.h"
#include "db/reportrepository.h"
#include "db/stationrepository.h"

#include "pdmodel/pdtask.h"

#include <optional>

namespace Db {

namespace {

const char* const Tag = "[TaskRepository]:";

using Ferra::Entities::Enumerations::EntityState;
using PD::Entities::PdTask;

RecordStore::CollectionPointer<PdTask>
collection(const std::shared_ptr<RecordStore::RepositoryManager>& manager)
{
    if (!manager || !manager->PdRepositories())
        return nullptr;
    return manager->PdRepositories()->Tasks();
}

} // namespace

TaskRepository::TaskRepository(QObject* parent)
    : AbstractRepository(parent)
{}

TaskRepository::~TaskRepository() = default;

void TaskRepository::shutdown() {}

// Starts a repository on first use. One that is initialized already counts as ready without
// another init; a missing manager or repository gives false.
bool TaskRepository::prepare(AbstractRepository* repository) const
{
    const auto manager = databaseManager();
    return manager && repository && (repository->isInitialized() || repository->init(manager));
}

bool TaskRepository::prepareDependencies() const
{
    const auto manager = databaseManager();
    // Stops at the first failure, so the report repository is not started when the station
    // repository fails.
    return manager && prepare(manager->stationRepository()) && prepare(manager->reportRepository());
}

bool TaskRepository::load()
{
    {
        // The lock covers just the clearing and is not held while other repositories start and the
        // rows are read. Until the loop below fills it again, and after any failure, the cache is
        // empty.
        QWriteLocker lock(&cacheLock);
        m_cache.clear();
    }
    if (!prepareDependencies())
        return false;
    QHash<QUuid, std::shared_ptr<PdTask>> records;
    if (!RecordWrites::readAll(collection(repositoryManager()), records))
        return false;
    const auto manager = databaseManager();
    RatingRepository* ratingRepository = manager ? manager->ratingRepository() : nullptr;
    // Ratings are optional: if their repository is not ready, the index stays empty and the tasks
    // load without ratings.
    const RatingRepository::Index ratings =
        prepare(ratingRepository) ? ratingRepository->index() : RatingRepository::Index();
    QWriteLocker lock(&cacheLock);
    for (const auto& record : std::as_const(records)) {
        TaskEntity* task = m_cache.insert(record->Id(), TaskEntity(record));
        attachRating(task, ratings);
    }
    return true;
}

bool TaskRepository::add(const TaskEntity& task)
{
    const QUuid id = task.id();
    std::optional<TaskEntity> cached;
    {
        QReadLocker lock(&cacheLock);
        if (const auto* entry = m_cache.find(id))
            cached = *entry;
    }
    // The check works on a copy with the lock released, since remove locks cacheLock itself.
    if (!mayAdd(task, cached ? &*cached : nullptr, Tag, "TaskEntity",
                [&] { return remove(*cached); }))
        return false;

    // The parameter is const, so the rating's task id is filled in on a copy, and that copy is
    // what gets cached.
    TaskEntity copy(task);
    const auto manager = databaseManager();
    RatingRepository* ratings = manager ? manager->ratingRepository() : nullptr;
    if (ratings && ratings->isInitialized()) {
        RatingEntity& rating = copy.rating();
        // A rating that already names a task keeps that id.
        if (rating.taskId().isNull())
            rating.setTaskId(id);
        ratings->add(rating);
    }
    QWriteLocker lock(&cacheLock);
    m_cache.insert(id, copy);
    return true;
}

bool TaskRepository::contains(const QUuid& id, const QString& path) const
{
    QReadLocker lock(&cacheLock);
    // Either match is enough: a task with an unknown id still counts as contained when a cached
    // task has the same taskPath.
    if (m_cache.contains(id))
        return true;
    for (const TaskEntity* task : m_cache.all()) {
        if (task->taskPath() == path)
            return true;
    }
    return false;
}

QList<TaskEntity*> TaskRepository::entities() const
{
    QReadLocker lock(&cacheLock);
    return m_cache.all();
}

void TaskRepository::forEachEntity(const std::function<void(const TaskEntity&)>& visit) const
{
    // The read lock is held during all visits, so the visitor must not call load, add, remove,
    // save or refresh; they need the write lock and would block forever.
    QReadLocker lock(&cacheLock);
    for (const TaskEntity* task : m_cache.all())
        visit(*task);
}

QHash<QUuid, TaskEntity*> TaskRepository::tasksOfCable(const QUuid& cableId) const
{
    QReadLocker lock(&cacheLock);
    QHash<QUuid, TaskEntity*> result;
    for (TaskEntity* task : m_cache.all()) {
        // A null cableId selects the tasks that have no cable. The pointers lead to the cached
        // wrappers, not to copies.
        if (task->cableId() == cableId)
            result.insert(task->id(), task);
    }
    return result;
}

void TaskRepository::attachRating(TaskEntity* task, const RatingRepository::Index& ratings)
{
    if (!task)
        return;
    RatingEntity* rating = ratings.byTaskWithoutCable.value(task->id());
    if (!rating)
        return;
    // Must come before setRating, which refuses a rating with a null task id. The id is written to
    // the indexed rating itself, not just to the task's copy.
    if (rating->taskId().isNull())
        rating->setTaskId(task->id());
    task->setRating(*rating);
}

TaskEntity TaskRepository::refresh(const QUuid& id, bool* valid)
{
    if (valid)
        *valid = false;
    // The result is not checked; the row is fetched even if a dependency did not start.
    prepareDependencies();
    const auto tasks = collection(repositoryManager());
    std::shared_ptr<PdTask> record;
    if (tasks)
        record = tasks->GetById(id);
    QWriteLocker lock(&cacheLock);
    TaskEntity* cached = m_cache.find(id);
    // An uncached task is not added, even if its row exists; the caller gets a wrapper without a
    // record and valid stays false.
    if (!cached)
        return TaskEntity(std::shared_ptr<PdTask>());
    cached->setEntity(record);
    // isNull is tested as well because GetById may have delivered no record, which setEntity has
    // just passed to the wrapper.
    if (valid)
        *valid = !cached->isNull() && cached->isValid();
    return *cached;
}

// Gate for save and remove; missingText completes the warning for the calling method. The read
// lock ends on return, so the caller can take the write lock afterwards.
bool TaskRepository::isCached(const TaskEntity& task, const char* missingText) const
{
    if (!task.isValid()) {
        qWarning() << Tag << "TaskEntity id not valid!";
        return false;
    }
    QReadLocker lock(&cacheLock);
    if (!m_cache.contains(task.id())) {
        qWarning() << Tag << "TaskEntity" << task.id() << missingText;
        return false;
    }
    return true;
}

bool TaskRepository::remove(const TaskEntity& task)
{
    if (!isCached(task, "does not exist in repository!"))
        return false;
    const QUuid id = task.id();
    // The row goes first: a task whose row stays must keep its rating.
    const auto tasks = collection(repositoryManager());
    if (!tasks || !tasks->Delete({task.taskRecord()}))
        return false;
    {
        QWriteLocker lock(&cacheLock);
        m_cache.take(id);
    }
    const auto manager = databaseManager();
    RatingRepository* ratings = manager ? manager->ratingRepository() : nullptr;
    // The task's row is already gone here, so a rating that cannot be removed only causes a
    // warning and remove still returns true.
    if (ratings && ratings->isInitialized() && !task.rating().isNull() &&
        !ratings->remove(task.rating()))
        qWarning() << Tag << "TaskEntity" << id << "removed, but its rating could not be removed";
    return true;
}

bool TaskRepository::save(const TaskEntity& task)
{
    if (!isCached(task, "not contained in repository!"))
        return false;
    const QUuid id = task.id();
    const auto tasks = collection(repositoryManager());
    const auto record = task.taskRecord();
    // Stays empty while all goes well; otherwise it completes the warning below, for instance "Can
    // not update TaskEntity" and the id.
    QString word;
    switch (task.entity()->EntityState()) {
    case EntityState::New:
        if (contains(id, task.taskPath())) {
            if (!tasks || !tasks->Insert({record}))
                word = QStringLiteral("insert");
        } else {
            word = QStringLiteral("not attached");
        }
        break;
    case EntityState::Modified:
        if (!tasks || !tasks->Update({record}))
            word = QStringLiteral("update");
        break;
    case EntityState::Deleted:
        if (contains(id, task.taskPath())) {
            if (!remove(task))
                word = QStringLiteral("delete");
            else
                return true;
        }
        break;
    // A record in any other state needs no database write and only goes on to the cache update.
    default:
        break;
    }
    if (!word.isEmpty()) {
        qWarning().noquote() << Tag << "Can not" << word << "TaskEntity" << id.toString();
        return false;
    }
    QWriteLocker lock(&cacheLock);
    // A removed task has returned earlier, so it does not get here. The false differs from
    // StationRepository::save, which also caches stations that are new to it; a task was already
    // required to be cached above.
    m_cache.bringInLine(id, task, false);
    return true;
}

} // namespace Db

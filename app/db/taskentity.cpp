/*
 * Wraps a PdTask record and carries the task's rating beside it. The simple fields get their
 * accessors from one macro that goes through RecordAccess, while the device list is converted
 * between texts and ids by hand. The rating lives in the wrapper and is not written into the task
 * record; TaskRepository attaches it on load and passes it to the rating repository.
 */
#include "db/taskentity.h"

#include "db/recordaccess.h"

#include "pdmodel/pdtask.h"

namespace Db {

namespace {
const char* const Tag = "[TaskEntity]:";
} // namespace

using Ferra::Entities::Enumerations::EntityState;
using PD::Entities::PdTask;

// The null id tells the other constructor to keep the id the new record already has.
TaskEntity::TaskEntity()
    : TaskEntity(QUuid())
{}

TaskEntity::TaskEntity(const QUuid& id)
    : DataContainerEntity(std::make_shared<PdTask>())
{
    if (!id.isNull())
        entity()->SetId(id);
    entity()->SetEntityState(EntityState::New);
    taskRecord()->SetCreationDate(QDateTime::currentDateTime());
    // Setting the date must not make the fresh record look changed.
    entity()->SetEntityState(EntityState::New);
}

TaskEntity::TaskEntity(std::shared_ptr<PdTask> record)
    : DataContainerEntity(std::move(record))
{}

TaskEntity::TaskEntity(const TaskEntity& other) = default;
TaskEntity& TaskEntity::operator=(const TaskEntity& other) = default;
TaskEntity::~TaskEntity() = default;

std::shared_ptr<PdTask> TaskEntity::taskRecord() const
{
    return typed<PdTask>();
}

// Defines one getter and one setter per line below. The cableId line, for example, yields
// cableId(), which reads task.CableId() or falls back to a null QUuid, and setCableId(), which
// calls task.SetCableId(value).
#define DB_TASK_FIELD(Type, getter, setter, recordGetter, recordSetter, fallback)                  \
    Type TaskEntity::getter() const                                                                \
    {                                                                                              \
        return RecordAccess::read(taskRecord(), Tag, Type(fallback),                               \
                                  [](PdTask& task) { return Type(task.recordGetter()); });         \
    }                                                                                              \
    void TaskEntity::setter(const Type& value)                                                     \
    {                                                                                              \
        RecordAccess::write(taskRecord(), Tag, [&](PdTask& task) { task.recordSetter(value); });   \
    }

// Type must convert from what the record's getter returns, and the record's names must be given
// exactly as PdTask spells them; for recommendations, getter and setter differ in more than the
// prefix.
DB_TASK_FIELD(QUuid, cableId, setCableId, CableId, SetCableId, QUuid())
DB_TASK_FIELD(QUuid, stationId, setStationId, StationId, SetStationId, QUuid())
DB_TASK_FIELD(QDateTime, creationDate, setCreationDate, CreationDate, SetCreationDate, QDateTime())
DB_TASK_FIELD(QString, tester, setTester, Tester, SetTester, QString())
DB_TASK_FIELD(QString, taskPath, setTaskPath, Path, SetPath, QString())
DB_TASK_FIELD(QString, comment, setComment, Comment, SetComment, QString())
DB_TASK_FIELD(QString, recommendations, setRecommendations, OndixRecommentations,
              SetOndixRecommentation, QString())

#undef DB_TASK_FIELD

QSet<QUuid> TaskEntity::devices() const
{
    return RecordAccess::read(taskRecord(), Tag, QSet<QUuid>(), [](PdTask& task) {
        QSet<QUuid> result;
        for (const QString& text : task.Devices()) {
            // QUuid yields a null id for text it cannot parse. The texts "{A}", "abc" and "{A}",
            // with A a valid id, give a set holding A once.
            const QUuid id(text);
            if (!id.isNull())
                result.insert(id);
        }
        return result;
    });
}

void TaskEntity::setDevices(const QSet<QUuid>& devices)
{
    RecordAccess::write(taskRecord(), Tag, [&](PdTask& task) {
        // devices() can parse this braced form again. The order of the list is not fixed, because
        // QSet has none.
        QStringList texts;
        for (const QUuid& id : devices)
            texts.append(id.toString(QUuid::WithBraces));
        task.SetDevices(texts);
    });
}

bool TaskEntity::setRating(const RatingEntity& rating)
{
    // A refused rating leaves the earlier one in place. The non-const rating() bypasses this
    // check, which TaskRepository::add uses to fill in a missing task id.
    if (rating.taskId().isNull()) {
        qWarning() << Tag << "ratingEntity has no taskId!";
        return false;
    }
    m_rating = rating;
    return true;
}

} // namespace Db

#pragma once

#include "db/datacontainerentity.h"
#include "db/ratingentity.h"

#include <QSet>

namespace PD::Entities {
class PdTask;
}

namespace Db {

// Wrapper of a stored task record together with the task's rating. The record's own `Path` is
// the task folder relative to the data folder; the wrapper's `path` is separate from it.
class TaskEntity : public DataContainerEntity
{
public:
    // Without an id the record keeps the fresh id it was made with.
    TaskEntity();
    explicit TaskEntity(const QUuid& id);
    explicit TaskEntity(std::shared_ptr<PD::Entities::PdTask> record);
    TaskEntity(const TaskEntity& other);
    TaskEntity& operator=(const TaskEntity& other);
    ~TaskEntity() override;

    QUuid cableId() const;
    void setCableId(const QUuid& id);
    QUuid stationId() const;
    void setStationId(const QUuid& id);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& date);
    QString tester() const;
    void setTester(const QString& tester);
    QString taskPath() const;
    void setTaskPath(const QString& path);
    QString comment() const;
    void setComment(const QString& comment);
    // Texts that are no uuid are skipped.
    QSet<QUuid> devices() const;
    void setDevices(const QSet<QUuid>& devices);
    QString recommendations() const;
    void setRecommendations(const QString& text);

    const RatingEntity& rating() const { return m_rating; }
    RatingEntity& rating() { return m_rating; }
    // Refused when the rating names no task.
    bool setRating(const RatingEntity& rating);

    std::shared_ptr<PD::Entities::PdTask> taskRecord() const;

private:
    RatingEntity m_rating;
};

} // namespace Db

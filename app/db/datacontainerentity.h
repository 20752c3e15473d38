#pragma once

#include "db/abstractentity.h"

#include <QString>

namespace Db {

// Base of the wrappers of data containers (tasks, measurements, reports, channel plots,
// ratings, Cordbook measures). Path and semantic belong to whoever holds the wrapper, not to the
// shared entity: separately made wrappers of one entity keep their own.
class DataContainerEntity : public AbstractEntity
{
public:
    // A fresh plain entity, left in the state the entity base gives it.
    DataContainerEntity();
    explicit DataContainerEntity(EntityPointer entity);
    DataContainerEntity(const DataContainerEntity& other);
    DataContainerEntity& operator=(const DataContainerEntity& other);
    ~DataContainerEntity() override;

    // Same entity object, equal path and equal semantic.
    bool operator==(const DataContainerEntity& other) const;
    bool operator!=(const DataContainerEntity& other) const { return !(*this == other); }

    QDateTime createdAt() const;
    void setCreatedAt(const QDateTime& createdAt);
    QString path() const;
    void setPath(const QString& path);
    // A `DataContainerSemantic` value; -1 for a null wrapper.
    int semantic() const;
    void setSemantic(int semantic);
    QUuid id() const;

private:
    QString m_path;
    qint32 m_semantic = 0;
};

} // namespace Db

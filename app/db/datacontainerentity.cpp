/*
 * Adds a path and a semantic number to the record wrapper of the entity base, both held in the
 * wrapper itself. On a null wrapper the getters give empty values or -1, and the path and semantic
 * setters log and drop the value, so nothing set there shows up later.
 */
#include "db/datacontainerentity.h"

namespace Db {

namespace {
const char* const Tag = "[DataContainerEntity]:";
} // namespace

DataContainerEntity::DataContainerEntity()
    : AbstractEntity(std::make_shared<Ferra::Entities::Entity>())
{}

DataContainerEntity::DataContainerEntity(EntityPointer entity)
    : AbstractEntity(std::move(entity))
{}

DataContainerEntity::DataContainerEntity(const DataContainerEntity& other) = default;
DataContainerEntity& DataContainerEntity::operator=(const DataContainerEntity& other) = default;
DataContainerEntity::~DataContainerEntity() = default;

bool DataContainerEntity::operator==(const DataContainerEntity& other) const
{
    return AbstractEntity::operator==(other) && m_path == other.m_path &&
           m_semantic == other.m_semantic;
}

QDateTime DataContainerEntity::createdAt() const
{
    // The null test has to come first, because entity() is dereferenced below.
    if (isNull()) {
        logNull(Tag);
        return QDateTime();
    }
    return entity()->Timestamp();
}

void DataContainerEntity::setCreatedAt(const QDateTime& createdAt)
{
    setTimestamp(createdAt);
}

QString DataContainerEntity::path() const
{
    return isNull() ? QString() : m_path;
}

void DataContainerEntity::setPath(const QString& path)
{
    if (isNull()) {
        logNull(Tag);
        return;
    }
    m_path = path;
}

int DataContainerEntity::semantic() const
{
    // -1 keeps a null wrapper apart from a fresh one, whose semantic starts at 0.
    return isNull() ? -1 : m_semantic;
}

void DataContainerEntity::setSemantic(int semantic)
{
    if (isNull()) {
        logNull(Tag);
        return;
    }
    m_semantic = semantic;
}

QUuid DataContainerEntity::id() const
{
    return isNull() ? QUuid() : AbstractEntity::id();
}

} // namespace Db

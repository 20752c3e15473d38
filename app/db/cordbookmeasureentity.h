#pragma once

#include "db/datacontainerentity.h"

#include "recordstore/cordbookmeasure.h"

namespace Db {

// Wrapper of a measurement shared with the Cordbook cable database.
class CordbookMeasureEntity : public DataContainerEntity
{
public:
    explicit CordbookMeasureEntity(std::shared_ptr<RecordStore::Entities::CordbookMeasure> measure);
    ~CordbookMeasureEntity() override;

    QUuid cableId() const;
    std::shared_ptr<RecordStore::Entities::CordbookMeasure> measure() const;
};

} // namespace Db

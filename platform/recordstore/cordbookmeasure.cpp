/*
 * A record that gets a random id when it has none; each setter returns early on an unchanged
 * value, otherwise stores it before changing the entity state and notifying.
 */
#include "recordstore/cordbookmeasure.h"

namespace RecordStore::Entities {

CordbookMeasure::CordbookMeasure()
{
    if (Id().isNull())
        SetId(QUuid::createUuid());
}

CordbookMeasure::~CordbookMeasure() = default;

void CordbookMeasure::SetMeasureId(int measureId)
{
    if (m_measureId == measureId)
        return;
    m_measureId = measureId;
    changeEntityState();
    notify(this, 3);
}

void CordbookMeasure::SetCableId(const QUuid& cableId)
{
    if (m_cableId == cableId)
        return;
    m_cableId = cableId;
    changeEntityState();
    notify(this, 4);
}

} // namespace RecordStore::Entities

#pragma once

#include "ferraentity/entity.h"

#include <QUuid>

namespace RecordStore::Entities {

// A measurement exchanged with the Cordbook cable database: its measure number and its cable.
class CordbookMeasure : public Ferra::Entities::Entity
{
public:
    CordbookMeasure();
    ~CordbookMeasure() override;

    int MeasureId() const { return m_measureId; }
    void SetMeasureId(int measureId);
    const QUuid& CableId() const { return m_cableId; }
    void SetCableId(const QUuid& cableId);

private:
    int m_measureId = 0;
    QUuid m_cableId;
};

} // namespace RecordStore::Entities

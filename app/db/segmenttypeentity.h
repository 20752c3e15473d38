#pragma once

#include "db/abstracttranslatableentity.h"

#include <QUuid>

namespace Cables::Entities {
class SegmentType;
}

namespace Db {

// A segment kind of the catalogue: a cable piece or a joint.
class SegmentTypeEntity : public AbstractTranslatableEntity
{
public:
    // The ids the program treats as the kind of cable pieces and the kind of joints.
    static const QUuid CableTypeId;
    static const QUuid JointTypeId;

    // A fresh record in state New.
    SegmentTypeEntity();
    explicit SegmentTypeEntity(EntityPointer entity);
    SegmentTypeEntity(const SegmentTypeEntity& other);
    SegmentTypeEntity& operator=(const SegmentTypeEntity& other);
    ~SegmentTypeEntity() override;

    QString name() const override;
    void setName(const QString& name) override;
    QString translateName(const QString& text) const override;

    bool isCable() const;
    void setIsCable(bool isCable);

    std::shared_ptr<Cables::Entities::SegmentType> segmentType() const;
};

} // namespace Db

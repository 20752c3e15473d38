#pragma once

#include "db/abstracttranslatableentity.h"

#include <QUuid>

namespace Cables::Entities {
class SegmentDetail;
}

namespace Db {

class SegmentInsulationEntity;
class SegmentTypeEntity;

// A cable design or joint design of the catalogue: its segment type, its insulation and, for
// cable pieces, its own propagation velocity.
class SegmentDescriptionEntity : public AbstractTranslatableEntity
{
public:
    // The descriptions of a cable piece and of a joint nobody knows more about.
    static const QUuid UnknownCablePieceId;
    static const QUuid UnknownJointId;

    // A fresh record in state New; given the id when it is not null.
    explicit SegmentDescriptionEntity(const QUuid& id = QUuid());
    explicit SegmentDescriptionEntity(EntityPointer entity);
    SegmentDescriptionEntity(const SegmentDescriptionEntity& other);
    SegmentDescriptionEntity& operator=(const SegmentDescriptionEntity& other);
    ~SegmentDescriptionEntity() override;

    QString name() const override;
    void setName(const QString& name) override;
    QString translateName(const QString& text) const override;

    QUuid insulationId() const;
    QUuid typeId() const;
    void setInsulation(const SegmentInsulationEntity& insulation);
    void setType(const SegmentTypeEntity& type);
    bool isFavorite() const;
    void setFavorite(bool favorite);

    bool isJoint() const;
    bool isCableType() const;
    bool isUnknown() const;

    // Metres per second; joints have none (0), a null wrapper gives -1.
    double velocity() const;
    bool hasVelocity() const;
    // The velocity stored with the type itself (0 for a joint type or when none is set) and
    // whether it is above 0; no fallback to the insulation.
    double ownVelocity() const;
    bool hasOwnVelocity() const;
    // Ignored for joints, which carry no velocity of their own.
    void setVelocity(double velocity);
    void clearVelocity();

    std::shared_ptr<Cables::Entities::SegmentDetail> detail() const;
};

} // namespace Db

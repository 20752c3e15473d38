#pragma once

#include "cables/cables_global.h"
#include "cables/interfaces/isegmentdetail.h"
#include "cables/interfaces/iserializeable.h"

#include <ferraentity/entity.h>

#include <QJsonObject>

#include <memory>

namespace Cables::Entities {

struct SegmentDetailPrivate;

// A kind of cable section: its insulation, its type and its propagation velocity.
class CABLES_EXPORT SegmentDetail : public Ferra::Entities::Entity,
                                    public Interfaces::ISegmentDetail,
                                    public Interfaces::ISerializeable,
                                    public std::enable_shared_from_this<SegmentDetail>
{
public:
    // Used when neither the detail nor its insulation knows a velocity, in metres per second.
    static constexpr double FallbackVelocity = 160000000.0;

    SegmentDetail();
    ~SegmentDetail() override;

    static std::shared_ptr<SegmentDetail> fromJson(QJsonObject json);
    QJsonObject toJson() override;

    const QUuid& Id() const override;

    std::shared_ptr<Interfaces::IInsulation> Insulation() override;
    std::shared_ptr<Interfaces::ISegmentType> Type() override;
    double Velocity() const override;
    // The velocity stored with this detail itself, without falling back; 0 when none is set.
    double OwnVelocity() const;
    const QString& Name() const override;
    bool IsFavorite() const override;
    void SetInsulation(std::shared_ptr<Interfaces::IInsulation> insulation) override;
    void SetType(std::shared_ptr<Interfaces::ISegmentType> type) override;
    void SetVelocity(const double& velocity) override;
    void SetName(const QString& name) override;
    void SetIsFavorite(const bool& favorite) override;

    const QUuid& InsulationId() const;
    void SetInsulationId(const QUuid& id);
    const QUuid& TypeId() const;
    void SetTypeId(const QUuid& id);

private:
    const std::unique_ptr<SegmentDetailPrivate> d;
};

} // namespace Cables::Entities

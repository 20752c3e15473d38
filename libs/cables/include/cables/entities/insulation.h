/*
 * Holds the name and propagation velocity of an insulation material behind IInsulation, with
 * conversion to and from JSON.
 */
#pragma once

#include "cables/cables_global.h"
#include "cables/interfaces/iinsulation.h"
#include "cables/interfaces/iserializeable.h"

#include <ferraentity/entity.h>

#include <QJsonObject>

#include <memory>

namespace Cables::Entities {

struct InsulationPrivate;

// An insulation material with its propagation velocity in metres per second.
class CABLES_EXPORT Insulation : public Ferra::Entities::Entity,
                                 public Interfaces::IInsulation,
                                 public Interfaces::ISerializeable,
                                 public std::enable_shared_from_this<Insulation>
{
public:
    Insulation();
    // Defined out of line because the unique_ptr needs the complete InsulationPrivate to delete
    // it.
    ~Insulation() override;

    static std::shared_ptr<Insulation> fromJson(QJsonObject json);
    QJsonObject toJson() override;

    const QUuid& Id() const override;

    const QString& Name() const override;
    // A SegmentDetail can fall back on this velocity when it has none of its own, so a change here
    // can reach the details that refer to this insulation.
    double Velocity() const override;
    void SetName(const QString& name) override;
    void SetVelocity(const double& velocity) override;

private:
    const std::unique_ptr<InsulationPrivate> d;
};

} // namespace Cables::Entities

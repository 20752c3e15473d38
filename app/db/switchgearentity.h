#pragma once

#include "db/abstracttranslatableentity.h"

#include <QUuid>

namespace Cables::Entities {
class Switchgear;
}

namespace Db {

// A switch-gear kind of the catalogue.
class SwitchGearEntity : public AbstractTranslatableEntity
{
public:
    static const QUuid UnknownId;
    static const QUuid OilInsulatedId;
    static const QUuid AirInsulatedId;
    static const QUuid Sf6Id;
    static const QUuid CarbondioxideId;
    // `switchgearKind` of a switch gear the user defined.
    static constexpr int UserDefinedKind = 1000;

    // Wraps a stored switch gear, bringing an old spelling of its name into today's.
    explicit SwitchGearEntity(EntityPointer entity);
    SwitchGearEntity(const SwitchGearEntity& other);
    SwitchGearEntity& operator=(const SwitchGearEntity& other);
    ~SwitchGearEntity() override;

    QString name() const override;
    void setName(const QString& name) override;
    QString translateName(const QString& text) const override;

    // 0 Unknown, 1 oil-insulated, 2 air-insulated, 3 SF6, 4 carbon dioxide, 1000 user-defined.
    int switchgearKind() const;

    std::shared_ptr<Cables::Entities::Switchgear> switchgear() const;
};

} // namespace Db

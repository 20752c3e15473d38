/*
 * Keeps the name of a switchgear behind ISwitchgear and converts it to and from JSON.
 */
#pragma once

#include "cables/cables_global.h"
#include "cables/interfaces/iserializeable.h"
#include "cables/interfaces/iswitchgear.h"

#include <ferraentity/entity.h>

#include <QJsonObject>

#include <memory>

namespace Cables::Entities {

struct SwitchgearPrivate;

// The switchgear at one end of a cable.
class CABLES_EXPORT Switchgear : public Ferra::Entities::Entity,
                                 public Interfaces::ISwitchgear,
                                 public Interfaces::ISerializeable,
                                 public std::enable_shared_from_this<Switchgear>
{
public:
    Switchgear();
    // Needs SwitchgearPrivate to be complete, so it cannot be defaulted inside the class.
    ~Switchgear() override;

    static std::shared_ptr<Switchgear> fromJson(QJsonObject json);
    QJsonObject toJson() override;

    // The value to hand to Cable::SetSwitchgearAId or SetSwitchgearBId when a cable is linked by
    // id.
    const QUuid& Id() const override;

    const QString& Name() const override;
    void SetName(const QString& name) override;

private:
    const std::unique_ptr<SwitchgearPrivate> d;
};

} // namespace Cables::Entities

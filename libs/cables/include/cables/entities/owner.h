/*
 * Keeps the name of a cable owner behind IOwner and converts it to and from JSON; a cable refers
 * to it by shared pointer or by id.
 */
#pragma once

#include "cables/cables_global.h"
#include "cables/interfaces/iowner.h"
#include "cables/interfaces/iserializeable.h"

#include <ferraentity/entity.h>

#include <QJsonObject>

#include <memory>

namespace Cables::Entities {

struct OwnerPrivate;

// The owner of a cable.
class CABLES_EXPORT Owner : public Ferra::Entities::Entity,
                            public Interfaces::IOwner,
                            public Interfaces::ISerializeable,
                            public std::enable_shared_from_this<Owner>
{
public:
    Owner();
    // The body belongs where OwnerPrivate is complete, or the unique_ptr could not delete it.
    ~Owner() override;

    static std::shared_ptr<Owner> fromJson(QJsonObject json);
    QJsonObject toJson() override;

    const QUuid& Id() const override;

    const QString& Name() const override;
    void SetName(const QString& name) override;

private:
    const std::unique_ptr<OwnerPrivate> d;
};

} // namespace Cables::Entities

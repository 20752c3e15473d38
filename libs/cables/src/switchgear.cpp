/*
 * Implements a named, tracked entity: the name lives in a private struct, while id, state and
 * observers come from Entity.
 */
#include "cables/entities/switchgear.h"

#include "entityhelpers.h"

namespace Cables::Entities {

using namespace Internal;

namespace {

enum Property
{
    NameProperty = 3
};

const QString ClassTag = QStringLiteral("switchgear");

} // namespace

struct SwitchgearPrivate
{
    QString name;
};

Switchgear::Switchgear()
    : d(std::make_unique<SwitchgearPrivate>())
{}

Switchgear::~Switchgear() = default;

const QUuid& Switchgear::Id() const
{
    return Entity::Id();
}

std::shared_ptr<Switchgear> Switchgear::fromJson(QJsonObject json)
{
    return namedFromJson<Switchgear>(json);
}

QJsonObject Switchgear::toJson()
{
    return namedToJson(*this, ClassTag);
}

const QString& Switchgear::Name() const
{
    return d->name;
}

void Switchgear::SetName(const QString& name)
{
    if (storeIfDifferent(d->name, name)) {
        // The state moves before observers are told, so one that reads EntityState inside update
        // already sees Modified on an entity that was Unchanged.
        changeEntityState();
        notify(this, NameProperty);
    }
}

} // namespace Cables::Entities

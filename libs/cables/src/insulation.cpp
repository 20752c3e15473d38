/*
 * Implements the insulation record, a name and a velocity behind a private struct. A setter that
 * finds a different value stores it, calls changeEntityState and then notifies the observers with
 * a Property number. fromJson builds an object through these setters, and toJson writes the same
 * fields back with a class tag.
 */
#include "cables/entities/insulation.h"

#include "entityhelpers.h"

namespace Cables::Entities {

using namespace Internal;
using Ferra::Entities::Enumerations::EntityState;

namespace {

enum Property
{
    NameProperty = 3,
    VelocityProperty = 4
};

const QString ClassTag = QStringLiteral("insulation");

} // namespace

struct InsulationPrivate
{
    QString name;
    double velocity = 0.0;
};

Insulation::Insulation()
    : d(std::make_unique<InsulationPrivate>())
{}

Insulation::~Insulation() = default;

const QUuid& Insulation::Id() const
{
    return Entity::Id();
}

// Missing keys give a null id, an empty name and velocity 0.0 instead of a failure.
std::shared_ptr<Insulation> Insulation::fromJson(QJsonObject json)
{
    auto insulation = std::make_shared<Insulation>();
    insulation->SetId(readId(json, QStringLiteral("id")));
    insulation->SetName(readText(json, QStringLiteral("name")));
    insulation->SetVelocity(readNumber(json, QStringLiteral("velocity")));
    // Comes after the setters, whose changeEntityState calls could otherwise decide the final
    // state.
    insulation->SetEntityState(EntityState::New);
    return insulation;
}

QJsonObject Insulation::toJson()
{
    QJsonObject json = header(Id(), ClassTag);
    json.insert(QStringLiteral("name"), Name());
    json.insert(QStringLiteral("velocity"), Velocity());
    return json;
}

const QString& Insulation::Name() const
{
    return d->name;
}

double Insulation::Velocity() const
{
    return d->velocity;
}

void Insulation::SetName(const QString& name)
{
    if (storeIfDifferent(d->name, name)) {
        changeEntityState();
        notify(this, NameProperty);
    }
}

void Insulation::SetVelocity(const double& velocity)
{
    if (storeIfDifferent(d->velocity, velocity)) {
        changeEntityState();
        notify(this, VelocityProperty);
    }
}

} // namespace Cables::Entities

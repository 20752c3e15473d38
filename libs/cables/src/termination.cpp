/*
 * Implements a named, tracked entity that stores its name itself and relies on Entity for id,
 * state and observers.
 */
#include "cables/entities/termination.h"

#include "entityhelpers.h"

namespace Cables::Entities {

using namespace Internal;

namespace {

enum Property
{
    NameProperty = 3
};

const QString ClassTag = QStringLiteral("termination");

} // namespace

struct TerminationPrivate
{
    QString name;
};

Termination::Termination()
    : d(std::make_unique<TerminationPrivate>())
{}

// Defaulted here, after TerminationPrivate is complete, because a unique_ptr can't delete an
// incomplete type.
Termination::~Termination() = default;

const QUuid& Termination::Id() const
{
    return Entity::Id();
}

std::shared_ptr<Termination> Termination::fromJson(QJsonObject json)
{
    return namedFromJson<Termination>(json);
}

QJsonObject Termination::toJson()
{
    return namedToJson(*this, ClassTag);
}

const QString& Termination::Name() const
{
    return d->name;
}

void Termination::SetName(const QString& name)
{
    // Setting the name it already has must not mark a stored entity Modified.
    if (storeIfDifferent(d->name, name)) {
        changeEntityState();
        notify(this, NameProperty);
    }
}

} // namespace Cables::Entities

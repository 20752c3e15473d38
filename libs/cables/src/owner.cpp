/*
 * Implements the owner record, whose one field besides the id is a name; the JSON form is left to
 * the helpers shared by name-only entities.
 */
#include "cables/entities/owner.h"

#include "entityhelpers.h"

namespace Cables::Entities {

using namespace Internal;

namespace {

enum Property
{
    NameProperty = 3
};

const QString ClassTag = QStringLiteral("owner");

} // namespace

struct OwnerPrivate
{
    QString name;
};

Owner::Owner()
    : d(std::make_unique<OwnerPrivate>())
{}

Owner::~Owner() = default;

const QUuid& Owner::Id() const
{
    return Entity::Id();
}

// The helper sets the state to New last, after SetName has run.
std::shared_ptr<Owner> Owner::fromJson(QJsonObject json)
{
    return namedFromJson<Owner>(json);
}

QJsonObject Owner::toJson()
{
    return namedToJson(*this, ClassTag);
}

const QString& Owner::Name() const
{
    return d->name;
}

// Setting the same name again neither changes the state nor notifies.
void Owner::SetName(const QString& name)
{
    if (storeIfDifferent(d->name, name)) {
        changeEntityState();
        notify(this, NameProperty);
    }
}

} // namespace Cables::Entities

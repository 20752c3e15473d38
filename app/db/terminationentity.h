/*
 * Declares a copyable wrapper around a shared termination record, through which the program reads,
 * renames and translates a termination kind.
 */
#pragma once

#include "db/abstracttranslatableentity.h"

namespace Cables::Entities {
class Termination;
}

namespace Db {

// A cable-termination kind of the catalogue.
class TerminationEntity : public AbstractTranslatableEntity
{
public:
    // The default argument gives an empty wrapper, which the repository returns when it has
    // nothing to offer.
    explicit TerminationEntity(EntityPointer entity = nullptr);
    TerminationEntity(const TerminationEntity& other);
    TerminationEntity& operator=(const TerminationEntity& other);
    ~TerminationEntity() override;

    QString name() const override;
    void setName(const QString& name) override;
    QString translateName(const QString& text) const override;

    std::shared_ptr<Cables::Entities::Termination> termination() const;
};

} // namespace Db

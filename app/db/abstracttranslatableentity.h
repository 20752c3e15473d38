#pragma once

#include "db/abstractentity.h"

#include <QString>

namespace Db {

// Base of the cable catalogue items whose names are stored untranslated and shown translated.
class AbstractTranslatableEntity : public AbstractEntity
{
public:
    explicit AbstractTranslatableEntity(EntityPointer entity);
    AbstractTranslatableEntity(const AbstractTranslatableEntity& other);
    AbstractTranslatableEntity& operator=(const AbstractTranslatableEntity& other);
    ~AbstractTranslatableEntity() override;

    virtual QString name() const = 0;
    virtual void setName(const QString& name) = 0;
    // Looks a text up in the derived class's own translation context.
    virtual QString translateName(const QString& text) const = 0;

    // The stored name looked up first in the shared catalogue context, then in the class's own;
    // a name in neither comes back unchanged.
    QString translatedName() const;

    // The context every catalogue name is looked up in first.
    static const char* const CatalogueContext;

private:
    // Two texts that travel with copies of the wrapper; this layer neither sets nor reads them.
    QString m_auxiliaryText;
    QString m_auxiliaryComment;
};

} // namespace Db

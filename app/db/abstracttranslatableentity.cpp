/*
 * Translates a stored name in two passes, the second working on the result of the first.
 * QCoreApplication::translate() returns its source text when it finds no translation, so a name
 * unknown to the shared catalogue still reaches the derived class's translateName() as stored.
 */
#include "db/abstracttranslatableentity.h"

#include <QCoreApplication>

namespace Db {

const char* const AbstractTranslatableEntity::CatalogueContext = "OmnibaseTranslation";

AbstractTranslatableEntity::AbstractTranslatableEntity(EntityPointer entity)
    : AbstractEntity(std::move(entity))
{}

AbstractTranslatableEntity::AbstractTranslatableEntity(const AbstractTranslatableEntity& other) =
    default;
AbstractTranslatableEntity&
AbstractTranslatableEntity::operator=(const AbstractTranslatableEntity& other) = default;
AbstractTranslatableEntity::~AbstractTranslatableEntity() = default;

QString AbstractTranslatableEntity::translatedName() const
{
    const QByteArray source = name().toUtf8();
    const QString catalogue =
        QCoreApplication::translate(CatalogueContext, source.constData(), nullptr, -1);
    return translateName(catalogue);
}

} // namespace Db

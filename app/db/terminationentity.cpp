/*
 * Adds typed access and translation to a shared catalogue record. Reads and writes hand the typed
 * record to RecordAccess together with the log tag, and translateName turns a built-in name into
 * display text.
 */
#include "db/terminationentity.h"

#include "db/recordaccess.h"

#include "cables/entities/termination.h"

#include <QCoreApplication>

namespace Db {

namespace {
const char* const Tag = "[TerminationEntity]:";
} // namespace

using Cables::Entities::Termination;

TerminationEntity::TerminationEntity(EntityPointer entity)
    : AbstractTranslatableEntity(std::move(entity))
{}

TerminationEntity::TerminationEntity(const TerminationEntity& other) = default;
TerminationEntity& TerminationEntity::operator=(const TerminationEntity& other) = default;
TerminationEntity::~TerminationEntity() = default;

std::shared_ptr<Termination> TerminationEntity::termination() const
{
    return typed<Termination>();
}

QString TerminationEntity::name() const
{
    // The record pointer is passed on as it is instead of being dereferenced here; the empty
    // string goes along as the fallback value.
    return RecordAccess::read(termination(), Tag, QString(),
                              [](const Termination& termination) { return termination.Name(); });
}

void TerminationEntity::setName(const QString& name)
{
    RecordAccess::write(termination(), Tag,
                        [&](Termination& termination) { termination.SetName(name); });
}

QString TerminationEntity::translateName(const QString& text) const
{
    // The text is known only at run time, so lupdate cannot collect it from here. Context and
    // disambiguation must match the translation entries, otherwise Qt returns the text unchanged.
    return QCoreApplication::translate("Termination", text.toUtf8().constData(),
                                       "Translated name of termination");
}

} // namespace Db

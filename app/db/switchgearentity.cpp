/*
 * Wraps a Switchgear record, brings one old name spelling into line and derives a kind number from
 * the record's id. The constructor sends the stored name through setName, so the correction
 * happens as soon as a record is wrapped. Names serve display and translation, while
 * switchgearKind goes by id alone.
 */
#include "db/switchgearentity.h"

#include "db/recordaccess.h"

#include "cables/entities/switchgear.h"

#include <QCoreApplication>

namespace Db {

namespace {
const char* const Tag = "[SwitchGearEntity]:";
} // namespace

using Cables::Entities::Switchgear;

// SwitchGearRepository::checkDefaults inserts its rows under these ids. If one changed, rows
// stored under the old id would count as user-defined and a second row would be inserted.
const QUuid SwitchGearEntity::UnknownId(QStringLiteral("{016831D8-0D3A-4E30-B568-ECB848EC2A01}"));
const QUuid
    SwitchGearEntity::OilInsulatedId(QStringLiteral("{eac9d561-33ad-427a-96e4-281fed01593c}"));
const QUuid
    SwitchGearEntity::AirInsulatedId(QStringLiteral("{210d4c62-6512-474f-be59-9a36faf651ad}"));
const QUuid SwitchGearEntity::Sf6Id(QStringLiteral("{aece3e84-1d24-422b-9886-f761c84d949c}"));
const QUuid
    SwitchGearEntity::CarbondioxideId(QStringLiteral("{5465b6d7-d100-4d3d-80f4-7a2a2cc1c5f8}"));

SwitchGearEntity::SwitchGearEntity(EntityPointer entity)
    : AbstractTranslatableEntity(std::move(entity))
{
    // Writes the name back through setName: "CarbonDioxide" becomes "Carbondioxide", other names
    // stay as they are. Virtual calls in a constructor resolve to this class, so an override
    // further down would not run.
    if (switchgear())
        setName(name());
}

SwitchGearEntity::SwitchGearEntity(const SwitchGearEntity& other) = default;
SwitchGearEntity& SwitchGearEntity::operator=(const SwitchGearEntity& other) = default;
SwitchGearEntity::~SwitchGearEntity() = default;

std::shared_ptr<Switchgear> SwitchGearEntity::switchgear() const
{
    return typed<Switchgear>();
}

QString SwitchGearEntity::name() const
{
    return RecordAccess::read(switchgear(), Tag, QString(),
                              [](const Switchgear& switchgear) { return switchgear.Name(); });
}

void SwitchGearEntity::setName(const QString& name)
{
    // "Carbondioxide" is the text the translations know; the other spelling is still found in
    // older databases and imports.
    const QString stored =
        name == QLatin1String("CarbonDioxide") ? QStringLiteral("Carbondioxide") : name;
    RecordAccess::write(switchgear(), Tag,
                        [&](Switchgear& switchgear) { switchgear.SetName(stored); });
}

QString SwitchGearEntity::translateName(const QString& text) const
{
    // Context and disambiguation text must match the translation files; without a match Qt returns
    // the text unchanged.
    return QCoreApplication::translate("SwitchGear", text.toUtf8().constData(),
                                       "Translated name of switchgear");
}

int SwitchGearEntity::switchgearKind() const
{
    const QUuid own = id();
    if (own == OilInsulatedId)
        return 1;
    if (own == AirInsulatedId)
        return 2;
    if (own == Sf6Id)
        return 3;
    if (own == CarbondioxideId)
        return 4;
    if (own == UnknownId)
        return 0;
    // Also the result for a null id, since it equals none of the built-in ones.
    return UserDefinedKind;
}

} // namespace Db

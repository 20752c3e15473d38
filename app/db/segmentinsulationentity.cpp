/*
 * Wraps an insulation record and works out the colour it is drawn in. The built-in materials are
 * recognised by their fixed ids: insulationKind turns the id into a number and displayColor turns
 * that number into a colour. An insulation with any other id gets a colour computed from the id,
 * so it looks the same on every start without being stored. A colour set on the wrapper goes
 * before both and is kept in the wrapper, not in the record.
 */
#include "db/segmentinsulationentity.h"

#include "db/recordaccess.h"

#include "cables/entities/insulation.h"

#include <QCoreApplication>

namespace Db {

namespace {
const char* const Tag = "[SegmentInsulationEntity]:";
// Colours from the id alone may come out too dark to tell apart on the dark screens.
constexpr int LeastValue = 92;
// Out of 255, so derived colours are slightly transparent while the built-in ones are opaque.
constexpr int DerivedAlpha = 190;
} // namespace

using Cables::Entities::Insulation;
using Ferra::Entities::Enumerations::EntityState;

// SegmentInsulationRepository::checkDefaults looks for its default rows under these ids. With a
// changed id, a stored row would count as user-defined and a further default row would be
// inserted.
const QUuid
    SegmentInsulationEntity::UnknownId(QStringLiteral("{43186217-0E5C-47C8-B00A-C4B186CA2CDA}"));
const QUuid SegmentInsulationEntity::PeId(QStringLiteral("{8b49cf33-5a01-4996-ae0c-61565844d1af}"));
const QUuid
    SegmentInsulationEntity::XlpeId(QStringLiteral("{9e942235-9d3b-4baa-8e84-bab5d8311e59}"));
const QUuid
    SegmentInsulationEntity::PilcId(QStringLiteral("{5bd7187b-a313-44df-a2de-e7003fe33e7d}"));
const QUuid
    SegmentInsulationEntity::EprId(QStringLiteral("{2d75a45d-9222-4748-a875-d3627eaa81ea}"));
const QUuid
    SegmentInsulationEntity::PvcId(QStringLiteral("{cf88ec6a-643a-429f-ab7a-376df6eb1ad8}"));
const QUuid
    SegmentInsulationEntity::MixedId(QStringLiteral("{74922196-D604-4B23-9ABE-35244B4F2E4A}"));

SegmentInsulationEntity::SegmentInsulationEntity()
    : AbstractTranslatableEntity(std::make_shared<Insulation>())
{
    entity()->SetEntityState(EntityState::New);
}

SegmentInsulationEntity::SegmentInsulationEntity(EntityPointer entity)
    : AbstractTranslatableEntity(std::move(entity))
{}

SegmentInsulationEntity::SegmentInsulationEntity(const SegmentInsulationEntity& other) = default;
SegmentInsulationEntity&
SegmentInsulationEntity::operator=(const SegmentInsulationEntity& other) = default;
SegmentInsulationEntity::~SegmentInsulationEntity() = default;

std::shared_ptr<Insulation> SegmentInsulationEntity::insulation() const
{
    return typed<Insulation>();
}

QString SegmentInsulationEntity::name() const
{
    return RecordAccess::read(insulation(), Tag, QString(),
                              [](const Insulation& insulation) { return insulation.Name(); });
}

void SegmentInsulationEntity::setName(const QString& name)
{
    RecordAccess::write(insulation(), Tag,
                        [&](Insulation& insulation) { insulation.SetName(name); });
}

QString SegmentInsulationEntity::translateName(const QString& text) const
{
    // The context and the disambiguation text are part of the key in the translation files. If
    // either differs from them, Qt returns the name untranslated.
    return QCoreApplication::translate("SegmentInsulation", text.toUtf8().constData(),
                                       "Translated name of segment insulation");
}

double SegmentInsulationEntity::velocity() const
{
    return RecordAccess::read(insulation(), Tag, 0.0,
                              [](const Insulation& insulation) { return insulation.Velocity(); });
}

void SegmentInsulationEntity::setVelocity(double velocity)
{
    RecordAccess::write(insulation(), Tag,
                        [&](Insulation& insulation) { insulation.SetVelocity(velocity); });
}

int SegmentInsulationEntity::insulationKind() const
{
    const QUuid own = id();
    // The numbers must match the cases in displayColor; a kind without a case there falls through
    // to the colour derived from the id.
    const std::pair<const QUuid*, int> kinds[] = {{&UnknownId, 0}, {&PeId, 1},  {&XlpeId, 2},
                                                  {&PilcId, 3},    {&EprId, 4}, {&PvcId, 5},
                                                  {&MixedId, 6}};
    for (const auto& [known, kind] : kinds) {
        if (own == *known)
            return kind;
    }
    return UserDefinedKind;
}

QColor SegmentInsulationEntity::displayColor() const
{
    // A default-constructed QColor is invalid, so setting one brings the built-in or derived
    // colour back.
    if (m_color.isValid())
        return m_color;
    switch (insulationKind()) {
    case 0:
        return QColor(128, 128, 128);
    case 1:
        return QColor(255, 0, 0);
    case 2:
        return QColor(0, 255, 0);
    case 3:
        return QColor(0, 0, 255);
    case 4:
        return QColor(0, 165, 165);
    case 5:
        return QColor(165, 0, 165);
    case 6:
        return QColor(255, 165, 0);
    default:
        // data1 is the first 32 bits of the id, of which the lower 24 become red, green and blue.
        // Ids that agree in those bits share a colour.
        return displayColorFromRgb(id().data1);
    }
}

QColor SegmentInsulationEntity::displayColorFromRgb(quint32 rgb)
{
    // The top byte is forced to opaque. For example, 0x00102030 becomes red 16, green 32, blue 48,
    // which has an HSV value of 48.
    const QColor plain = QColor::fromRgb(QRgb(rgb | 0xff000000u));
    int hue = 0;
    int saturation = 0;
    int value = 0;
    plain.getHsv(&hue, &saturation, &value);
    // Only the brightness is raised: the value 48 becomes 92, while 200 would stay 200. Hue and
    // saturation are kept, and so is the hue of -1 that Qt reports for greys, which fromHsv
    // accepts.
    return QColor::fromHsv(hue, saturation, qMax(value, LeastValue), DerivedAlpha);
}

} // namespace Db

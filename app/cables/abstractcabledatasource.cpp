/*
 * Turns database records into program objects, at most one for each id in a registry, and answers
 * look-ups by id, name, number or station. The register methods go through registerIn(), which
 * returns the object already there or creates and appends a new one. Registered cables are also
 * filed by case-folded number, and a signal from the cable moves them when the number changes.
 * Cables hold only the ids of their stations, switchgears and terminations and come back here to
 * resolve them. Temporary cables have a registry of their own, outside the number index.
 */
#include "cables/abstractcabledatasource.h"

#include "cables/cable.h"
#include "cables/segmentdescription.h"
#include "cables/segmentisolation.h"
#include "cables/segmenttype.h"
#include "cables/station.h"
#include "cables/switchgear.h"
#include "cables/terminator.h"
#include "db/cableentity.h"
#include "db/segmentdescriptionentity.h"
#include "db/segmentinsulationentity.h"
#include "db/segmenttypeentity.h"
#include "db/stationentity.h"
#include "db/switchgearentity.h"
#include "db/terminationentity.h"

namespace {

// The entity's id, null for a missing entity (without the record layer's warning).
QUuid idOf(const Db::AbstractEntity& entity)
{
    return entity.isNull() ? QUuid() : entity.id();
}

// The registry's type is a template parameter because the class keeps that type private, so a free
// function cannot name it. The object enters the registry only after its constructor has returned;
// a look-up of its id during construction finds nothing.
template <class Registry, class Object, class Entity>
Object* registerIn(Registry& registry, const Entity& entity, AbstractCableDataSource* source)
{
    const QUuid id = idOf(entity);
    // Without this check, records lacking an id would all share one entry under the null id.
    if (id.isNull())
        return nullptr;
    // The first record wins: a second one with the same id neither replaces nor updates the
    // object.
    if (Object* registered = registry.value(id))
        return registered;
    auto* created = new Object(entity, source);
    registry.insert(id, created);
    return created;
}

// Walks the list in the order given, so among equal names the one registered first is returned.
template <class Object> Object* firstNamed(const QList<Object*>& objects, const QString& name)
{
    for (Object* object : objects) {
        if (QString::compare(object->name(), name, Qt::CaseInsensitive) == 0)
            return object;
    }
    return nullptr;
}

} // namespace

AbstractCableDataSource::AbstractCableDataSource() = default;

// Cables go first, while the stations and other objects they look up by id are still registered.
// The number index holds bare pointers and is emptied right after them.
AbstractCableDataSource::~AbstractCableDataSource()
{
    m_cables.destroyAll();
    m_cablesByNumber.clear();
    m_numberEntries.clear();
    m_temporaryCables.destroyAll();
    m_segmentDescriptions.destroyAll();
    m_segmentIsolations.destroyAll();
    m_segmentTypes.destroyAll();
    m_stations.destroyAll();
    m_switchGears.destroyAll();
    m_terminators.destroyAll();
}

// Temporary cables stay, as do the cable types. The sequence counter is not reset either; only the
// relative order of its values matters, so later cables simply continue from the last number.
void AbstractCableDataSource::clearRegistries()
{
    m_cables.destroyAll();
    m_cablesByNumber.clear();
    m_numberEntries.clear();
    m_segmentDescriptions.destroyAll();
    m_segmentIsolations.destroyAll();
    m_segmentTypes.destroyAll();
    m_stations.destroyAll();
    m_switchGears.destroyAll();
    m_terminators.destroyAll();
}

bool AbstractCableDataSource::unregisterCable(const QUuid& id)
{
    Cable* cable = m_cables.take(id);
    if (cable) {
        // Must come before the entry is removed, since unindexCable() reads from it the key under
        // which the cable is filed.
        unindexCable(cable);
        m_numberEntries.remove(cable);
    }
    delete cable;
    return cable != nullptr;
}

// Cables keep only the station's id, so afterwards stationA() or stationB() of a cable that used
// it gives null instead of a stale pointer.
bool AbstractCableDataSource::unregisterStation(const QUuid& id)
{
    Station* station = m_stations.take(id);
    delete station;
    return station != nullptr;
}

// The caller has to take over the object: once out of the registry, it is no longer destroyed by
// clearRegistries() or the destructor.
SegmentDescription* AbstractCableDataSource::takeSegmentDescription(const QUuid& id)
{
    return m_segmentDescriptions.take(id);
}

Cable* AbstractCableDataSource::temporaryCable(const QUuid& id) const
{
    return m_temporaryCables.value(id);
}

QHash<QUuid, Cable*> AbstractCableDataSource::temporaryCables() const
{
    return m_temporaryCables.objects;
}

Cable* AbstractCableDataSource::registerCable(const Db::CableEntity& entity)
{
    // Asked before registerIn(), whose result looks the same for a new and a known cable. Without
    // it a repeated registration would connect the signal twice and give the cable a later place
    // in the order.
    const bool known = m_cables.value(idOf(entity)) != nullptr;
    Cable* cable = registerIn<Registry<Cable>, Cable>(m_cables, entity, this);
    if (!cable || known)
        return cable;
    // The entry with its sequence number has to exist before indexCable(), which sorts by it. The
    // key is still empty here and is filled in there.
    m_numberEntries.insert(cable, NumberEntry{QString(), ++m_cableSequence});
    indexCable(cable);
    // A new number, set or re-read from the database, moves the cable in the index. The
    // connection goes with the cable.
    QObject::connect(cable, &Cable::cableNumberChanged, cable, [this, cable] {
        // A cable without an entry is not indexed. Going on would let indexCable() create an entry
        // with sequence 0 and file the cable again.
        if (!m_numberEntries.contains(cable))
            return;
        // Out first, then in: unindexCable() needs the old key, which indexCable() overwrites.
        unindexCable(cable);
        indexCable(cable);
    });
    return cable;
}

// Expects an entry with the cable's sequence number and no earlier listing of the cable, as it
// does not look for duplicates.
void AbstractCableDataSource::indexCable(Cable* cable)
{
    NumberEntry& entry = m_numberEntries[cable];
    entry.key = cable->cableNumber().toCaseFolded();
    QList<Cable*>& numbered = m_cablesByNumber[entry.key];
    // Mostly appended: a renumbered cable goes back to its place in registration order.
    int place = numbered.size();
    // Walks back over cables registered later. With sequences 2, 5, 9 in the list and a cable of
    // sequence 4, place goes from 3 to 2 to 1 and stops at 2, giving 2, 4, 5, 9.
    while (place > 0 && m_numberEntries.value(numbered.at(place - 1)).sequence > entry.sequence)
        --place;
    numbered.insert(place, cable);
}

// Works from the stored key, not from the cable's number, which has already changed when the
// signal arrives: a cable renumbered from "K1" to "K2" is still filed under "k1". The entry itself
// stays, so the cable keeps its sequence number.
void AbstractCableDataSource::unindexCable(const Cable* cable)
{
    const auto entry = m_numberEntries.constFind(cable);
    if (entry == m_numberEntries.constEnd())
        return;
    const auto numbered = m_cablesByNumber.find(entry->key);
    if (numbered != m_cablesByNumber.end()) {
        numbered->removeOne(const_cast<Cable*>(cable));
        // Empty lists are dropped, or every number ever used would leave a key behind.
        if (numbered->isEmpty())
            m_cablesByNumber.erase(numbered);
    }
}

// Folds the number the same way as indexCable(), which is what makes letter case irrelevant. An
// unknown number gives an empty list.
QList<Cable*> AbstractCableDataSource::cablesNumbered(const QString& number) const
{
    return m_cablesByNumber.value(number.toCaseFolded());
}

SegmentDescription*
AbstractCableDataSource::registerSegmentDescription(const Db::SegmentDescriptionEntity& entity)
{
    return registerIn<Registry<SegmentDescription>, SegmentDescription>(m_segmentDescriptions,
                                                                        entity, this);
}

SegmentIsolation*
AbstractCableDataSource::registerSegmentIsolation(const Db::SegmentInsulationEntity& entity)
{
    return registerIn<Registry<SegmentIsolation>, SegmentIsolation>(m_segmentIsolations, entity,
                                                                    this);
}

SegmentType* AbstractCableDataSource::registerSegmentType(const Db::SegmentTypeEntity& entity)
{
    return registerIn<Registry<SegmentType>, SegmentType>(m_segmentTypes, entity, this);
}

Station* AbstractCableDataSource::registerStation(const Db::StationEntity& entity)
{
    return registerIn<Registry<Station>, Station>(m_stations, entity, this);
}

SwitchGear* AbstractCableDataSource::registerSwitchGear(const Db::SwitchGearEntity& entity)
{
    return registerIn<Registry<SwitchGear>, SwitchGear>(m_switchGears, entity, this);
}

Terminator* AbstractCableDataSource::registerTerminator(const Db::TerminationEntity& entity)
{
    return registerIn<Registry<Terminator>, Terminator>(m_terminators, entity, this);
}

// The order of the list becomes the registration order, which decides the first match in look-ups
// by name. Records without an id are passed over.
void AbstractCableDataSource::registerCables(const QList<Db::CableEntity>& entities)
{
    for (const Db::CableEntity& entity : entities)
        registerCable(entity);
}

void AbstractCableDataSource::registerSegmentDescriptions(
    const QList<Db::SegmentDescriptionEntity>& entities)
{
    for (const Db::SegmentDescriptionEntity& entity : entities)
        registerSegmentDescription(entity);
}

void AbstractCableDataSource::registerSegmentIsolations(
    const QList<Db::SegmentInsulationEntity>& entities)
{
    for (const Db::SegmentInsulationEntity& entity : entities)
        registerSegmentIsolation(entity);
}

void AbstractCableDataSource::registerSegmentTypes(const QList<Db::SegmentTypeEntity>& entities)
{
    for (const Db::SegmentTypeEntity& entity : entities)
        registerSegmentType(entity);
}

void AbstractCableDataSource::registerStations(const QList<Db::StationEntity>& entities)
{
    for (const Db::StationEntity& entity : entities)
        registerStation(entity);
}

Cable* AbstractCableDataSource::registerTemporaryCable(const Db::CableEntity& entity)
{
    // The dropped cable belongs to whoever made it.
    m_temporaryCables.take(idOf(entity));
    // With the slot emptied above, registerIn() always creates a new cable here, or gives null for
    // a record without an id. The cable gets no entry in the number index.
    return registerIn<Registry<Cable>, Cable>(m_temporaryCables, entity, this);
}

// Both containers are emptied together, because values() looks up each id of the order in the
// hash. destroyAll() would delete the cables, which belong to others.
void AbstractCableDataSource::clearTemporaryCables()
{
    m_temporaryCables.objects.clear();
    m_temporaryCables.order.clear();
}

Cable* AbstractCableDataSource::cable(const QUuid& id) const
{
    return m_cables.value(id);
}

SegmentDescription* AbstractCableDataSource::segmentDescription(const QUuid& id) const
{
    return m_segmentDescriptions.value(id);
}

SegmentIsolation* AbstractCableDataSource::segmentIsolation(const QUuid& id) const
{
    return m_segmentIsolations.value(id);
}

SegmentType* AbstractCableDataSource::segmentType(const QUuid& id) const
{
    return m_segmentTypes.value(id);
}

Station* AbstractCableDataSource::station(const QUuid& id) const
{
    return m_stations.value(id);
}

SwitchGear* AbstractCableDataSource::switchGear(const QUuid& id) const
{
    return m_switchGears.value(id);
}

Terminator* AbstractCableDataSource::terminator(const QUuid& id) const
{
    return m_terminators.value(id);
}

// Goes through the virtual cable(), so a derived source that overrides it decides here too.
bool AbstractCableDataSource::containsCable(const QUuid& id) const
{
    return !id.isNull() && cable(id) != nullptr;
}

QList<Cable*> AbstractCableDataSource::cables() const
{
    return m_cables.values();
}

QList<SegmentDescription*> AbstractCableDataSource::segmentDescriptions() const
{
    return m_segmentDescriptions.values();
}

QList<SegmentIsolation*> AbstractCableDataSource::segmentIsolations() const
{
    return m_segmentIsolations.values();
}

QList<SegmentType*> AbstractCableDataSource::segmentTypes() const
{
    return m_segmentTypes.values();
}

QList<Station*> AbstractCableDataSource::stations() const
{
    return m_stations.values();
}

QList<SwitchGear*> AbstractCableDataSource::switchGears() const
{
    return m_switchGears.values();
}

QList<Terminator*> AbstractCableDataSource::terminators() const
{
    return m_terminators.values();
}

// Reads this source's own registry, unlike cables(), which a derived class may override.
QList<QUuid> AbstractCableDataSource::cableIds() const
{
    return m_cables.order;
}

// Compares ids, not pointers, so another object for the same station matches as well. A cable with
// the station at both ends is listed once, and an end whose station is not registered never
// matches.
QList<QUuid> AbstractCableDataSource::cableIdsOfStation(const Station* station) const
{
    QList<QUuid> result;
    if (!station)
        return result;
    const QUuid stationId = station->id();
    for (const QUuid& id : m_cables.order) {
        // Needs no null check: insert() and take() change the order and the hash together, so each
        // id listed has its object.
        const Cable* cable = m_cables.value(id);
        const Station* a = cable->stationA();
        const Station* b = cable->stationB();
        if ((a && a->id() == stationId) || (b && b->id() == stationId))
            result.append(id);
    }
    return result;
}

Station* AbstractCableDataSource::stationByName(const QString& name) const
{
    return firstNamed(m_stations.values(), name);
}

SwitchGear* AbstractCableDataSource::switchGearByName(const QString& name) const
{
    return firstNamed(m_switchGears.values(), name);
}

Terminator* AbstractCableDataSource::terminatorByName(const QString& name) const
{
    return firstNamed(m_terminators.values(), name);
}

SegmentDescription*
AbstractCableDataSource::segmentDescriptionByName(const QString& name,
                                                  const SegmentTypeTest& test) const
{
    for (SegmentDescription* description : m_segmentDescriptions.values()) {
        const SegmentType* type = description->segmentType();
        // An empty test accepts any type. Filtering before the name is compared lets a later
        // description be found when an earlier one of the same name has the wrong type.
        if (!type || (test && !test(type)))
            continue;
        if (QString::compare(description->name(), name, Qt::CaseInsensitive) == 0)
            return description;
    }
    return nullptr;
}

// Kind 0 marks the fallback; with several of that kind the one registered first is taken.
SegmentIsolation* AbstractCableDataSource::defaultSegmentIsolation() const
{
    for (SegmentIsolation* isolation : m_segmentIsolations.values()) {
        if (isolation->kind() == 0)
            return isolation;
    }
    return nullptr;
}

SwitchGear* AbstractCableDataSource::defaultSwitchGear() const
{
    for (SwitchGear* switchGear : m_switchGears.values()) {
        if (switchGear->kind() == 0)
            return switchGear;
    }
    return nullptr;
}

Terminator* AbstractCableDataSource::defaultTerminator() const
{
    // Nothing is ever registered under the null id.
    return m_terminators.value(QUuid());
}

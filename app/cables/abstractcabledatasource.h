#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>

class Cable;
class SegmentDescription;
class SegmentIsolation;
class SegmentType;
class Station;
class SwitchGear;
class Terminator;
namespace Db {
class CableEntity;
class SegmentDescriptionEntity;
class SegmentInsulationEntity;
class SegmentTypeEntity;
class StationEntity;
class SwitchGearEntity;
class TerminationEntity;
} // namespace Db

// The registry of the program's cable objects: makes them from database entities, owns them and
// finds them by id, by name or as the default of their kind. Every registry iterates in
// registration order, so "the first match" is the same on every run. GUI thread only.
class AbstractCableDataSource
{
public:
    // Tells whether a segment type qualifies, e.g. &SegmentType::isCable.
    using SegmentTypeTest = std::function<bool(const SegmentType*)>;

    AbstractCableDataSource();
    // Destroys every object still registered, temporary cables included.
    virtual ~AbstractCableDataSource();

    AbstractCableDataSource(const AbstractCableDataSource&) = delete;
    AbstractCableDataSource& operator=(const AbstractCableDataSource&) = delete;

    virtual bool reloadCable(Cable* cable) = 0;
    virtual bool reloadSegmentDescription(SegmentDescription* description) = 0;
    virtual bool reloadSegmentIsolation(SegmentIsolation* isolation) = 0;
    virtual bool reloadStation(Station* station) = 0;
    virtual bool saveCable(Cable* cable) = 0;
    virtual bool saveSegmentDescription(SegmentDescription* description) = 0;
    virtual bool saveSegmentIsolation(SegmentIsolation* isolation) = 0;
    virtual bool saveStation(Station* station) = 0;

    // Each gives the object registered under the entity's id, made when there is none yet, or
    // null for an entity without id. An object already registered keeps its entity.
    Cable* registerCable(const Db::CableEntity& entity);
    SegmentDescription* registerSegmentDescription(const Db::SegmentDescriptionEntity& entity);
    SegmentIsolation* registerSegmentIsolation(const Db::SegmentInsulationEntity& entity);
    SegmentType* registerSegmentType(const Db::SegmentTypeEntity& entity);
    Station* registerStation(const Db::StationEntity& entity);
    SwitchGear* registerSwitchGear(const Db::SwitchGearEntity& entity);
    Terminator* registerTerminator(const Db::TerminationEntity& entity);
    void registerCables(const QList<Db::CableEntity>& entities);
    void registerSegmentDescriptions(const QList<Db::SegmentDescriptionEntity>& entities);
    void registerSegmentIsolations(const QList<Db::SegmentInsulationEntity>& entities);
    void registerSegmentTypes(const QList<Db::SegmentTypeEntity>& entities);
    void registerStations(const QList<Db::StationEntity>& entities);

    // Always a new cable object for the entity; a temporary cable it replaces is dropped, not
    // destroyed: whoever made it through the data source still owns it.
    Cable* registerTemporaryCable(const Db::CableEntity& entity);
    // Drops the temporary cables without destroying them.
    void clearTemporaryCables();
    // Null when there is none under the id.
    Cable* temporaryCable(const QUuid& id) const;
    QHash<QUuid, Cable*> temporaryCables() const;

    // A derived source may answer these two from objects it shares with another source.
    virtual Cable* cable(const QUuid& id) const;
    SegmentDescription* segmentDescription(const QUuid& id) const;
    SegmentIsolation* segmentIsolation(const QUuid& id) const;
    SegmentType* segmentType(const QUuid& id) const;
    Station* station(const QUuid& id) const;
    SwitchGear* switchGear(const QUuid& id) const;
    Terminator* terminator(const QUuid& id) const;
    bool containsCable(const QUuid& id) const;

    virtual QList<Cable*> cables() const;
    QList<SegmentDescription*> segmentDescriptions() const;
    QList<SegmentIsolation*> segmentIsolations() const;
    QList<SegmentType*> segmentTypes() const;
    QList<Station*> stations() const;
    QList<SwitchGear*> switchGears() const;
    QList<Terminator*> terminators() const;
    QList<QUuid> cableIds() const;
    // The registered cables whose number compares equal without regard to letter case, in
    // registration order; kept by an index that follows every registration, removal and change
    // of number, so the look-up costs the same for ten cables as for thousands.
    QList<Cable*> cablesNumbered(const QString& number) const;
    // The cables with the station at end A or end B; empty for null.
    QList<QUuid> cableIdsOfStation(const Station* station) const;
    // The selectable cable design codes; empty until a derived class fills them.
    QList<int> cableTypes() const { return m_cableTypes; }
    // The design code a cable created without one gets: three single-core cables.
    int defaultCableType() const { return 3; }

    // Names compare without regard to letter case; the first match wins.
    Station* stationByName(const QString& name) const;
    SwitchGear* switchGearByName(const QString& name) const;
    Terminator* terminatorByName(const QString& name) const;
    // Only types whose segment type is registered, and passes the test when one is given.
    SegmentDescription* segmentDescriptionByName(const QString& name,
                                                 const SegmentTypeTest& test = {}) const;

    // The fallback insulation and switchgear; null when not registered.
    SegmentIsolation* defaultSegmentIsolation() const;
    SwitchGear* defaultSwitchGear() const;
    // There is no default termination: always null.
    Terminator* defaultTerminator() const;

protected:
    void setCableTypes(const QList<int>& cableTypes) { m_cableTypes = cableTypes; }
    // Each destroys the object registered under the id; false when there is none.
    bool unregisterCable(const QUuid& id);
    bool unregisterStation(const QUuid& id);
    // Drops the type from the registry without destroying it; null when it is not registered.
    SegmentDescription* takeSegmentDescription(const QUuid& id);
    // Destroys every registered object but the temporary cables; pointers to them are invalid
    // afterwards.
    void clearRegistries();

private:
    // Objects by id, and their ids in registration order.
    template <class T> struct Registry
    {
        QHash<QUuid, T*> objects;
        QList<QUuid> order;

        T* value(const QUuid& id) const { return objects.value(id); }
        void insert(const QUuid& id, T* object)
        {
            objects.insert(id, object);
            order.append(id);
        }
        T* take(const QUuid& id)
        {
            order.removeOne(id);
            return objects.take(id);
        }
        QList<T*> values() const
        {
            QList<T*> result;
            result.reserve(order.size());
            for (const QUuid& id : order)
                result.append(objects.value(id));
            return result;
        }
        // Destroys the objects in registration order.
        void destroyAll()
        {
            const QList<T*> all = values();
            objects.clear();
            order.clear();
            qDeleteAll(all);
        }
    };

    // The number index of the registered cables (temporary ones are not in it).
    void indexCable(Cable* cable);
    void unindexCable(const Cable* cable);

    Registry<Cable> m_cables;
    // Registered cables by their number folded to one letter case, each list in registration
    // order; each cable's key and its place in that order.
    struct NumberEntry
    {
        QString key;
        quint64 sequence = 0;
    };
    QHash<QString, QList<Cable*>> m_cablesByNumber;
    QHash<const Cable*, NumberEntry> m_numberEntries;
    quint64 m_cableSequence = 0;
    Registry<Cable> m_temporaryCables;
    Registry<SegmentDescription> m_segmentDescriptions;
    Registry<SegmentIsolation> m_segmentIsolations;
    Registry<SegmentType> m_segmentTypes;
    Registry<Station> m_stations;
    Registry<SwitchGear> m_switchGears;
    Registry<Terminator> m_terminators;
    QList<int> m_cableTypes;
};

// Objects that are also a cable data source (a report) can be cast to it by name.
Q_DECLARE_INTERFACE(AbstractCableDataSource, "AbstractCableDataSource")

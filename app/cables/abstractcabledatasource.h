#pragma once

#include <QHash>
#include <QList>
#include <QUuid>

class Cable;
namespace Db {
class CableEntity;
class CableRepository;
} // namespace Db

// The registry of the program's cable objects: makes them from database entities, owns them and
// finds them by id. Lives in the GUI thread.
class AbstractCableDataSource
{
public:
    AbstractCableDataSource();
    virtual ~AbstractCableDataSource();

    AbstractCableDataSource(const AbstractCableDataSource&) = delete;
    AbstractCableDataSource& operator=(const AbstractCableDataSource&) = delete;

    // The cable registered under the entity's id, made when there is none yet; null for an
    // entity without id. An existing cable keeps its record.
    Cable* registerCable(const Db::CableEntity& entity);
    void registerCables(const QList<Db::CableEntity>& entities);

    // Null when no cable is registered under the id.
    Cable* cable(const QUuid& id) const;
    bool containsCable(const QUuid& id) const;
    QList<Cable*> cables() const;
    QList<QUuid> cableIds() const;
    // The registered cables with the station at end A or end B; empty for the null id.
    QList<Cable*> cablesOfStation(const QUuid& stationId) const;
    // The design code a cable created without one gets: three single-core cables.
    int defaultCableType() const { return 3; }
    // Where the cables are stored; null for a registry that keeps them in memory only.
    virtual Db::CableRepository* cableRepository() const { return nullptr; }

protected:
    // Destroys every registered cable; pointers to them are invalid afterwards.
    // Deletes the cable object registered under the id; false when there is none.
    bool unregisterCable(const QUuid& id);
    void clearCables();

private:
    QHash<QUuid, Cable*> m_cables;
};

#pragma once

#include "cables/abstractcabledatasource.h"
#include "core/abstractmanager.h"

#include <QUuid>

namespace Db {
class CableRepository;
class DatabaseManager;
class StationEntity;
} // namespace Db

// Keeps the cables of the database and their model objects; the program's cable registry.
class CableManager : public AbstractManager, public AbstractCableDataSource
{
    Q_OBJECT
public:
    explicit CableManager(Db::DatabaseManager* databaseManager, QObject* parent = nullptr);

    bool initialize() override;
    void shutdown() override;
    void notificationAcknowledged(int token) override;

    // Deletes the cable's record (a cable never stored has none) and its object; false when the
    // cable is unknown or its record could not be deleted.
    bool removeCable(const QUuid& id);
    // Registers a new cable under the id (a fresh one for the null id); its record is written
    // by Cable::save. Null on failure.
    Cable* addCable(const QUuid& id);
    // Stores a new station under the id; the repository's record, or null on failure.
    Db::StationEntity* addStation(const QUuid& id);
    Db::CableRepository* cableRepository() const override;
    // Deletes the stored station; false when it is not stored or the deletion failed.
    bool removeStation(const QUuid& id);

signals:
    void cableAdded(const QUuid& id);
    void stationAdded(const QUuid& id);

public slots:
    // Discards every cable object and registers the database's cables anew; pointers taken
    // before are invalid afterwards, holders look the cables up again by id.
    void reload();

private:
    void loadCables();

    Db::DatabaseManager* m_databaseManager = nullptr;
};

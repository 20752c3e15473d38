#pragma once

#include "cables/abstractcabledatasource.h"
#include "core/abstractmanager.h"

#include <QUuid>

namespace Db {
class CableRepository;
class DatabaseManager;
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
    // Stores a new station under the id and registers it; null on failure.
    Station* addStation(const QUuid& id);
    // Deletes the stored station and its object; false when it is not stored or the deletion
    // failed.
    bool removeStation(const QUuid& id);

    // Re-reads the cable with its stations; false when it cannot be read.
    bool reloadCable(Cable* cable) override;
    // Writes the cable with its stations, phases and segments, all or nothing, and takes the
    // stored record back.
    bool saveCable(Cable* cable) override;
    // The catalogue and the stations are written with the cables that use them.
    bool reloadSegmentDescription(SegmentDescription* description) override;
    bool reloadSegmentIsolation(SegmentIsolation* isolation) override;
    bool reloadStation(Station* station) override;
    bool saveSegmentDescription(SegmentDescription* description) override;
    bool saveSegmentIsolation(SegmentIsolation* isolation) override;
    bool saveStation(Station* station) override;

signals:
    void cableAdded(const QUuid& id);
    void stationAdded(const QUuid& id);

public slots:
    // Discards every cable-model object and registers the database's anew; pointers taken
    // before are invalid afterwards, holders look the objects up again by id.
    void reload();

private:
    Db::CableRepository* cableRepository() const;
    void loadCatalogue();
    void loadCables();

    Db::DatabaseManager* m_databaseManager = nullptr;
};

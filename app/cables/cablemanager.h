#pragma once

#include "cables/abstractcabledatasource.h"
#include "core/abstractmanager.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

class CableNode;
namespace Db {
class CableRepository;
class DatabaseManager;
class RatingEntity;
} // namespace Db

// The program's live cable database: fills the registries from the database at start-up and
// after every database reload, adds, re-reads, stores and removes single objects and announces
// every addition and removal. GUI thread only.
class CableManager : public AbstractManager, public AbstractCableDataSource
{
    Q_OBJECT
    Q_INTERFACES(AbstractCableDataSource)
public:
    explicit CableManager(Db::DatabaseManager* databaseManager, QObject* parent = nullptr);

    bool initialize() override;
    void shutdown() override;
    void notificationAcknowledged(int token) override;

    // Each creates a new object under the id (a fresh one for the null id where allowed) that
    // reaches the database at its first successful save; null on failure.
    Cable* addCable(const QUuid& id);
    Station* addStation(const QUuid& id);
    SegmentDescription* addSegmentDescription(const QUuid& id = QUuid());
    // Registered apart from the database's cables; never stored. A temporary cable dropped
    // from the registry is destroyed with the manager at the latest.
    Cable* addTemporaryCable(const QUuid& id);

    // Delete the stored record (a new one only leaves the caches) and the object.
    bool removeCable(const QUuid& id);
    bool removeStation(const QUuid& id);
    // Refused while a segment uses the type. The object stays alive for those who still show
    // it and is deleted later.
    bool removeSegmentDescription(const QUuid& id);

    bool reloadCable(Cable* cable) override;
    bool reloadSegmentDescription(SegmentDescription* description) override;
    bool reloadSegmentIsolation(SegmentIsolation* isolation) override;
    bool reloadStation(Station* station) override;
    // Writes the cable with its stations, phases and segments, then its ratings, all or
    // nothing.
    bool saveCable(Cable* cable) override;
    bool saveSegmentDescription(SegmentDescription* description) override;
    bool saveSegmentIsolation(SegmentIsolation* isolation) override;
    bool saveStation(Station* station) override;

    SegmentDescription* defaultCableDescription() const;
    SegmentDescription* defaultJointDescription() const;
    static QUuid defaultJointDescriptionId();

    // The first cable whose number, location and end station names all compare equal; a
    // missing station compares as an empty name. Null id when none does.
    QUuid findCable(const QString& stationA, const QString& stationB, const QString& number,
                    const QString& location, Qt::CaseSensitivity sensitivity) const;
    QUuid findCable(const CableNode& node, Qt::CaseSensitivity sensitivity) const;
    bool containsCableNumber(const QString& number, const Cable* except,
                             Qt::CaseSensitivity sensitivity) const;
    bool hasStoredCables() const;
    // The cable's own rating, its tasks' ratings and those of its cable-database measurements.
    QList<Db::RatingEntity*> cableRatings(const QUuid& cableId) const;
    void rebuildLocationMaps();
    void notify(int statusType, const QString& title, const QString& text);

signals:
    void cableAdded(const QUuid& id);
    void cableRemoving(const QUuid& id);
    void segmentIsolationAdded(const QUuid& id);
    void segmentIsolationRemoving(const QUuid& id);
    void segmentDescriptionAdded(const QUuid& id);
    void segmentDescriptionRemoving(const QUuid& id);
    void stationAdded(const QUuid& id);
    void stationRemoving(const QUuid& id);

public slots:
    // Discards every cable-model object and registers the database's anew; pointers taken
    // before are invalid afterwards, holders look the objects up again by id.
    void reload();

private:
    Db::CableRepository* cableRepository() const;
    void load();
    // Marks the cable record modified when one of its parts changed; false when nothing of the
    // cable needs writing.
    bool prepareCableWrite(Cable* cable) const;

    Db::DatabaseManager* m_databaseManager = nullptr;
};

#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

namespace RecordStore {
class RepositoryManager;
namespace Interfaces {
class IConfig;
}
} // namespace RecordStore

namespace Db {

class AbstractRepository;
class CableRepository;
class CordbookMeasuresRepository;
class OverviewRepository;
class RatingRepository;
class ReportRepository;
class SegmentDescriptionRepository;
class SegmentInsulationRepository;
class SegmentRepository;
class SegmentTypeRepository;
class StationRepository;
class SwitchGearRepository;
class TaskRepository;
class TerminationRepository;

// The one object through which the program reaches its database: it turns the connection
// string (or the test-van default) into a record-store configuration, connects, and owns,
// initialises and reloads the thirteen repositories in a fixed order.
class DatabaseManager : public QObject
{
    Q_OBJECT
public:
    // The repositories in the order init and reload run them.
    enum class Repository
    {
        Report,
        SegmentInsulation,
        SegmentType,
        SegmentDescription,
        Segment,
        CordbookMeasures,
        Rating,
        SwitchGear,
        Termination,
        Station,
        Cable,
        Task,
        Overview
    };
    static constexpr int RepositoryCount = 13;

    // Connection names of the test-van mode and of a connection string given otherwise.
    static const char* const VerrunConnectionName;
    static const char* const CustomConnectionName;

    DatabaseManager(bool verrunMode, const QString& connectionString, QObject* parent = nullptr);
    ~DatabaseManager() override;

    // Opens the database and starts reading its large tables on threads of their own, so that
    // a later init finds them read while the caller does other work; init opens and reads
    // itself when this was not called. Whatever fails here is logged once and fails that init.
    void startReading();
    bool init();
    bool reload();
    void shutdown();
    QHash<QString, QString> libraryVersions() const;

    bool isInitialized() const;
    // The last init or reload read every repository; false before init and after a failure,
    // when the caches may hold less than the database.
    bool isLoaded() const;
    std::shared_ptr<RecordStore::RepositoryManager> repositoryManager() const;
    // The active configuration.
    std::shared_ptr<RecordStore::Interfaces::IConfig> configuration() const;
    // Why the given connection string cannot be used; empty when it can (or none was given).
    QString configurationProblem() const;

    CableRepository* cableRepository() const;
    RatingRepository* ratingRepository() const;
    ReportRepository* reportRepository() const;
    SegmentDescriptionRepository* segmentDescriptionRepository() const;
    TaskRepository* taskRepository() const;
    SegmentTypeRepository* segmentTypeRepository() const;
    StationRepository* stationRepository() const;
    SegmentInsulationRepository* segmentInsulationRepository() const;
    SwitchGearRepository* switchGearRepository() const;
    TerminationRepository* terminationRepository() const;
    SegmentRepository* segmentRepository() const;
    CordbookMeasuresRepository* cordbookMeasuresRepository() const;
    OverviewRepository* overviewRepository() const;

    // Puts another repository into a slot before init, for tests; it must derive from the
    // slot's class. False, and nothing changed, otherwise.
    bool replaceRepository(Repository slot, std::unique_ptr<AbstractRepository> repository);

signals:
    void initialized();
    void reloaded();

private:
    // The database opened from the configuration; false, with a warning, when it cannot be.
    bool open();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace Db

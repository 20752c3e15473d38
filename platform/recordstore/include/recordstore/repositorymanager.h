/*
 * Groups the collections of one connected database into units for cable, PD and Cordbook records
 * and hands them out through a manager. RecordStoreFacade::Connect makes the manager once the
 * schema is in place; a caller asks it for a unit and the unit for a collection. The units set
 * nothing themselves: their fields are private, and RepositoryManager fills them as a friend.
 * Shared pointers are returned, so a caller works on the manager's own collections. The manager
 * keeps the connection beside them, which a transaction over several collections needs.
 */
#pragma once

#include "recordstore/collection.h"

#include <memory>

namespace Cables::Entities {
class Cable;
class Insulation;
class Phase;
class Rating;
class Segment;
class SegmentDetail;
class SegmentType;
class Station;
class Switchgear;
class Termination;
} // namespace Cables::Entities

namespace PD::Entities {
class PdIecOverview;
class PdMappingEvent;
class PdReport;
class PdSummary;
class PdTask;
class PdTaskInfo;
} // namespace PD::Entities

namespace RecordStore {

namespace Database {
class Connection;
}
namespace Entities {
class CordbookMeasure;
}
namespace Repositories {
class PdFileRepository;
}

template <class T> using CollectionPointer = std::shared_ptr<Repositories::Collection<T>>;

// The collections of the cables library's records.
class CableUnit
{
public:
    // The const of these getters covers the unit's own fields and not the collection: the pointer
    // taken from a const unit still gives a collection that is not const.
    CollectionPointer<Cables::Entities::Rating> Ratings() const { return m_ratings; }
    CollectionPointer<Cables::Entities::Station> Stations() const { return m_stations; }
    CollectionPointer<Cables::Entities::Cable> Cables() const { return m_cables; }
    CollectionPointer<Cables::Entities::Phase> Phases() const { return m_phases; }
    CollectionPointer<Cables::Entities::Segment> Segments() const { return m_segments; }
    CollectionPointer<Cables::Entities::Insulation> Insulations() const { return m_insulations; }
    CollectionPointer<Cables::Entities::SegmentDetail> SegmentDetails() const
    {
        return m_segmentDetails;
    }
    CollectionPointer<Cables::Entities::SegmentType> SegmentTypes() const { return m_segmentTypes; }
    CollectionPointer<Cables::Entities::Termination> Terminations() const { return m_terminations; }
    CollectionPointer<Cables::Entities::Switchgear> Switchgears() const { return m_switchgears; }

private:
    friend class RepositoryManager;
    // Null until the manager fills them, so a unit made on its own gives null pointers.
    CollectionPointer<Cables::Entities::Rating> m_ratings;
    CollectionPointer<Cables::Entities::Station> m_stations;
    CollectionPointer<Cables::Entities::Cable> m_cables;
    CollectionPointer<Cables::Entities::Phase> m_phases;
    CollectionPointer<Cables::Entities::Segment> m_segments;
    CollectionPointer<Cables::Entities::Insulation> m_insulations;
    CollectionPointer<Cables::Entities::SegmentDetail> m_segmentDetails;
    CollectionPointer<Cables::Entities::SegmentType> m_segmentTypes;
    CollectionPointer<Cables::Entities::Termination> m_terminations;
    CollectionPointer<Cables::Entities::Switchgear> m_switchgears;
};

// The collections of the PD records.
class PdUnit
{
public:
    CollectionPointer<PD::Entities::PdTask> Tasks() const { return m_tasks; }
    CollectionPointer<PD::Entities::PdReport> Reports() const { return m_reports; }
    // Given as the derived type because the flag for reading the PDF bytes exists on
    // PdFileRepository; a pointer to the plain collection would not offer it.
    std::shared_ptr<Repositories::PdFileRepository> Files() const { return m_files; }
    CollectionPointer<PD::Entities::PdMappingEvent> MappingEvents() const
    {
        return m_mappingEvents;
    }
    CollectionPointer<PD::Entities::PdIecOverview> IecOverviews() const { return m_iecOverviews; }
    CollectionPointer<PD::Entities::PdSummary> Summaries() const { return m_summaries; }
    CollectionPointer<PD::Entities::PdTaskInfo> TaskInfos() const { return m_taskInfos; }

private:
    friend class RepositoryManager;
    CollectionPointer<PD::Entities::PdTask> m_tasks;
    CollectionPointer<PD::Entities::PdReport> m_reports;
    std::shared_ptr<Repositories::PdFileRepository> m_files;
    CollectionPointer<PD::Entities::PdMappingEvent> m_mappingEvents;
    CollectionPointer<PD::Entities::PdIecOverview> m_iecOverviews;
    CollectionPointer<PD::Entities::PdSummary> m_summaries;
    CollectionPointer<PD::Entities::PdTaskInfo> m_taskInfos;
};

// The measurements shared with the Cordbook cable database.
class CordbookUnit
{
public:
    CollectionPointer<Entities::CordbookMeasure> Measures() const { return m_measures; }

private:
    friend class RepositoryManager;
    CollectionPointer<Entities::CordbookMeasure> m_measures;
};

// Every collection of one connected database; made by RecordStoreFacade::Connect.
class RepositoryManager
{
public:
    // Connect passes a connection whose schema it has just prepared; the collections rely on those
    // tables and columns being there.
    explicit RepositoryManager(std::shared_ptr<Database::Connection> connection);
    ~RepositoryManager();

    RepositoryManager(const RepositoryManager&) = delete;
    RepositoryManager& operator=(const RepositoryManager&) = delete;

    std::shared_ptr<CableUnit> CableRepositories() const { return m_cables; }
    std::shared_ptr<PdUnit> PdRepositories() const { return m_pd; }
    std::shared_ptr<CordbookUnit> CordbookRepositories() const { return m_cordbook; }

    // Refers to the manager's own pointer, so copy it to keep the connection longer than the
    // manager.
    const std::shared_ptr<Database::Connection>& connection() const { return m_connection; }

private:
    // Lives beside the cable tables' mappings.
    static void fillCableUnit(CableUnit& unit,
                              const std::shared_ptr<Database::Connection>& connection);

    // Declared before the units, so it is set first and let go last. Each TableGateway shares
    // ownership of its connection too, so the connection lasts until the last holder is gone.
    std::shared_ptr<Database::Connection> m_connection;
    std::shared_ptr<CableUnit> m_cables;
    std::shared_ptr<PdUnit> m_pd;
    std::shared_ptr<CordbookUnit> m_cordbook;
};

} // namespace RecordStore

/*
 * Builds all records in memory first, linked by their ids, and then hands them to the store in one
 * insert per kind. CableTable gives the sizes, and fillCableTable walks cables, their phases and
 * their segments in nested loops, collecting each kind in its own vector. Ids are read before
 * anything is inserted, so the links rely on entities having their id from construction.
 */
#pragma once

// Writes a cable table of the wanted size straight through the record store, for the benchmarks
// that load it: stations, cables with a rating each, phases and segments.

#include "db/segmentdescriptionentity.h"
#include "recordstore/repositorymanager.h"

#include "cables/entities/cable.h"
#include "cables/entities/phase.h"
#include "cables/entities/rating.h"
#include "cables/entities/segment.h"
#include "cables/entities/station.h"

#include <QList>
#include <QUuid>

#include <memory>
#include <vector>

namespace BenchSupport {

// The defaults give 1000 ratings, 3000 phases and 30000 segments, with 500 m of cable per phase.
struct CableTable
{
    int cables = 1000;
    // Must be above zero when there are cables, because it is the divisor that picks their
    // stations.
    int stations = 200;
    int phasesPerCable = 3;
    int segmentsPerPhase = 10;
    // Sections and joints take turns; otherwise every segment is a 50 m section.
    bool joints = false;
    // Ends A and B take these in turn; none leaves the terminations unset.
    QList<QUuid> terminations;
};

// Returns true only when all five inserts succeed.
inline bool fillCableTable(const std::shared_ptr<RecordStore::RepositoryManager>& manager,
                           const CableTable& table)
{
    const auto unit = manager->CableRepositories();
    std::vector<std::shared_ptr<Cables::Entities::Station>> stations;
    for (int i = 0; i < table.stations; ++i) {
        auto station = std::make_shared<Cables::Entities::Station>();
        station->SetName(QStringLiteral("Station %1").arg(i));
        stations.push_back(station);
    }
    std::vector<std::shared_ptr<Cables::Entities::Cable>> cables;
    std::vector<std::shared_ptr<Cables::Entities::Phase>> phases;
    std::vector<std::shared_ptr<Cables::Entities::Segment>> segments;
    std::vector<std::shared_ptr<Cables::Entities::Rating>> ratings;
    const int ends = table.terminations.size();
    for (int c = 0; c < table.cables; ++c) {
        auto cable = std::make_shared<Cables::Entities::Cable>();
        cable->SetNumber(QStringLiteral("K-%1").arg(c));
        // Neighbouring stations are joined in a ring: with 200 stations, cable 199 runs from
        // station 199 to station 0, and cable 200 starts at station 0 again.
        cable->SetStationAId(stations[std::size_t(c % table.stations)]->Id());
        cable->SetStationBId(stations[std::size_t((c + 1) % table.stations)]->Id());
        if (ends > 0) {
            // With two entries cable 0 gets 0 and 1, cable 1 gets 1 and 0; a single entry serves
            // both ends.
            cable->SetTerminationAId(table.terminations.at(c % ends));
            cable->SetTerminationBId(table.terminations.at((c + 1) % ends));
        }
        cables.push_back(cable);
        auto rating = std::make_shared<Cables::Entities::Rating>();
        rating->SetCableID(cable->Id());
        ratings.push_back(rating);
        for (int p = 0; p < table.phasesPerCable; ++p) {
            auto phase = std::make_shared<Cables::Entities::Phase>();
            phase->SetCableId(cable->Id());
            phase->SetIndex(unsigned(p));
            phases.push_back(phase);
            for (int s = 0; s < table.segmentsPerPhase; ++s) {
                // Odd positions become joints of length 0, so ten segments make five sections and
                // five joints, 250 m in all.
                const bool joint = table.joints && s % 2 == 1;
                auto segment = std::make_shared<Cables::Entities::Segment>();
                segment->SetPhaseId(phase->Id());
                segment->SetDetailId(joint ? Db::SegmentDescriptionEntity::UnknownJointId
                                           : Db::SegmentDescriptionEntity::UnknownCablePieceId);
                segment->SetIndex(unsigned(s));
                segment->SetLength(joint ? 0.0 : 50.0);
                segments.push_back(segment);
            }
        }
    }
    // Records that others refer to go in first: stations before cables, cables before phases,
    // phases before segments. The first failed insert stops the rest.
    return unit->Stations()->Insert(stations) && unit->Cables()->Insert(cables) &&
           unit->Phases()->Insert(phases) && unit->Segments()->Insert(segments) &&
           unit->Ratings()->Insert(ratings);
}

} // namespace BenchSupport

#pragma once

#include "cables/abstractcabledatasource.h"
#include "exchange/cablenode.h"
#include "exchange/evaluationnode.h"
#include "exchange/segmentdescriptionnode.h"
#include "exchange/segmentnode.h"
#include "exchange/stationnode.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSharedPointer>
#include <QUuid>

class Cable;
class DataExchangeNode;
class Segment;
class SegmentDescription;
class Station;
class SwitchGear;
class Terminator;

namespace Db {
class RatingEntity;
}

// Turns the program's cables into exchange nodes and back. The export half enters every node it
// makes in the registries of the export's tree, so that what several cables or tasks share
// occurs once.
class CableConverter
{
public:
    // The cable's node with its stations, segments and rating; the node already made for the
    // same cable in this export when there is one. Never null.
    static QSharedPointer<CableNode> toCableNode(const Cable* cable, DataExchangeNode& registries);
    static CableRecord cableRecord(const Cable* cable);
    // One cable end; each of the three may be null.
    static StationRecord stationRecord(const Station* station, const Terminator* terminator,
                                       const SwitchGear* switchGear);
    static SegmentRecord segmentRecord(const Segment* segment);
    static SegmentDescriptionRecord segmentDescriptionRecord(const SegmentDescription* description);
    // A new segment node, with the description node of this export.
    static QSharedPointer<SegmentNode> toSegmentNode(const Segment* segment,
                                                     DataExchangeNode& registries);
    // Attaches the node of the cable's rating.
    static void toEvaluationNode(DataExchangeNode& registries,
                                 const QSharedPointer<CableNode>& cableNode, const Cable* cable);
    // The node of a rating over the cable's phases, segments and ends: the one already made for
    // the same stored rating in this export, else a new one. A rating without a stored record
    // gets a node of its own.
    static QSharedPointer<EvaluationNode> evaluationNode(DataExchangeNode& registries,
                                                         const Db::RatingEntity& rating,
                                                         const Cable* cable);

    // -- Import: a cable node of a source becomes a cable of the cable model.

    // A new cable of the model, with its descriptions, stations, ends, segments and rating; null
    // when the node lacks a station or a phase cannot be built (a new cable is then removed).
    static Cable* createCable(const QSharedPointer<CableNode>& node);
    // The same as a temporary cable beside the stored one of the same id, for a comparison.
    static Cable* createTemporaryCable(const QSharedPointer<CableNode>& node);
    static void importSegmentDescriptions(const CableNode& node);
    static void applyCableRecord(Cable* cable, const CableRecord& record);
    static void applyStations(Cable* cable, const CableNode& node);
    static Station* stationForNode(const StationNode* node);
    static SwitchGear* switchGearForNode(const StationNode* node);
    static Terminator* terminatorForNode(const StationNode* node);
    // Name, city, description and, where one can be read safely, the picture.
    static void applyStationNode(Station* station, const StationNode& node);
    static void applyEvaluation(const CableNode& node, Cable* cable);
    // The evaluation's record into the rating and, when asked, its values of every phase on
    // the cable's ends (null ids without a cable) and segments.
    static void applyEvaluationRecord(const EvaluationNode& evaluation, const Cable* cable,
                                      bool withValues, Db::RatingEntity& rating);
    static QSharedPointer<EvaluationNode> emptyEvaluationNode(const QUuid& cableId);
    // Removes a cable with those of its stations that are neither stored nor used by another
    // cable of the model.
    static void removeCable(const QUuid& cableId);

    // -- Update: a stored cable brought in line with a node of the same cable.

    // Per phase, pairs of a stored segment's id and the segment node's identity.
    using SegmentPairs = QMap<int, QList<QPair<QUuid, QUuid>>>;
    // 0 without a description.
    static uint segmentFingerprint(const Segment& segment, bool newFingerprint);
    static uint segmentFingerprint(const SegmentNode& segment, bool newFingerprint);
    static bool segmentMatches(const Segment* stored, const QSharedPointer<const SegmentNode>& node,
                               bool newFingerprint);
    static bool segmentUuidsAreNew(const Cable* stored, const CableNode& node);
    static SegmentPairs matchSegmentsByPosition(const CableNode& node);
    static SegmentPairs matchSegmentsByFingerprint(const CableNode& node);
    static QHash<int, QList<QUuid>> nodeSegmentUuids(const CableNode& node);
    static bool remapSegmentReferences(const CableNode& node);
    static bool applySegmentUuids(const CableNode& node);
    static bool updateStations(const CableNode& node);
    static bool updateSwitchGearIds(const CableNode& node);
    static bool updateTerminationIds(const CableNode& node);
    static bool stationDiffers(const Station* station, const StationNode& node);
    static bool updateCableUuids(const CableNode& node);

    // The description a segment node stands for: the registered one with the description node's
    // id, else one whose name (ignoring case) is the description node's name, then the segment
    // node's own name with its white space collapsed, both among the types passing the test;
    // else the default cable or joint type. Null when none of them is registered.
    static QUuid segmentDescriptionId(const SegmentNode& segment,
                                      const SegmentDescriptionNode* description,
                                      const AbstractCableDataSource::SegmentTypeTest& test = {});

private:
    static Cable* buildCable(const QSharedPointer<CableNode>& node, bool temporary);
    static QSharedPointer<StationNode> stationNode(DataExchangeNode& registries,
                                                   const StationRecord& record);
};

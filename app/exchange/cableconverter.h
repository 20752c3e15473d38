#pragma once

#include "cables/abstractcabledatasource.h"
#include "exchange/cablenode.h"
#include "exchange/evaluationnode.h"
#include "exchange/segmentdescriptionnode.h"
#include "exchange/segmentnode.h"
#include "exchange/stationnode.h"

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

    // The description a segment node stands for: the registered one with the description node's
    // id, else one whose name (ignoring case) is the description node's name, then the segment
    // node's own name with its white space collapsed, both among the types passing the test;
    // else the default cable or joint type. Null when none of them is registered.
    static QUuid segmentDescriptionId(const SegmentNode& segment,
                                      const SegmentDescriptionNode* description,
                                      const AbstractCableDataSource::SegmentTypeTest& test = {});

private:
    static QSharedPointer<StationNode> stationNode(DataExchangeNode& registries,
                                                   const StationRecord& record);
};

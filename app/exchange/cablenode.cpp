/*
 * Builds one cable's part of an exchange tree and reads it back from the child list. Segments,
 * stations and ratings go in as children, while the node itself remembers just the phases added
 * and, for either cable end, the name and uuid of its station. The getters search the children
 * again on every call, so they return what the tree holds at that moment.
 */
#include "exchange/cablenode.h"

#include "exchange/evaluationnode.h"
#include "exchange/segmentdescriptionnode.h"
#include "exchange/segmentnode.h"
#include "exchange/stationnode.h"

#include <QCoreApplication>
#include <QDebug>

// The uuid takes no part, so records with different uuids can be equal. Ends are compared in
// order: the same cable with A and B swapped is unequal.
bool operator==(const CableRecord& a, const CableRecord& b)
{
    return a.number == b.number && a.location == b.location && a.owner == b.owner &&
           a.terminationA == b.terminationA && a.terminationB == b.terminationB &&
           a.switchgearA == b.switchgearA && a.switchgearB == b.switchgearB;
}

QString cableTypeName(int cableType)
{
    switch (cableType) {
    case 1:
        return QCoreApplication::translate("CableNode", "Single-core");
    case 2:
        return QCoreApplication::translate("CableNode", "Three-core");
    case 3:
        return QCoreApplication::translate("CableNode", "Three single-core");
    default:
        return QString();
    }
}

void CableNode::addSegment(const QSharedPointer<SegmentNode>& segment)
{
    if (!segment)
        return;
    // The set drops repeats: segments of phases 1, 1 and 2 make phases() give 1 and 2.
    m_phases.insert(segment->record().phase);
    addChild(segment);
}

QList<QSharedPointer<const SegmentNode>> CableNode::segments(int phase) const
{
    QList<QSharedPointer<const SegmentNode>> result;
    for (const QSharedPointer<const SegmentNode>& segment : childrenOfType<SegmentNode>(false)) {
        if (segment->record().phase == phase)
            result.append(segment);
    }
    return result;
}

QList<QSharedPointer<SegmentDescriptionNode>> CableNode::segmentDescriptions() const
{
    // True also reaches below the direct children, as descriptions hang under the segments.
    return mutableChildrenOfType<SegmentDescriptionNode>(true);
}

void CableNode::setStationA(const QSharedPointer<StationNode>& station)
{
    setStation(m_stationA, station);
}

void CableNode::setStationB(const QSharedPointer<StationNode>& station)
{
    setStation(m_stationB, station);
}

QSharedPointer<StationNode> CableNode::stationA() const
{
    return station(m_stationA);
}

QSharedPointer<StationNode> CableNode::stationB() const
{
    return station(m_stationB);
}

void CableNode::setStation(End& end, const QSharedPointer<StationNode>& station)
{
    if (!station) {
        qWarning() << "[CableNode]: "
                   << "StationNode is 0";
        return;
    }
    // Either value marks the end as taken, so a station known by name alone still blocks a second
    // one.
    if (!end.name.isEmpty() || !end.uuid.isNull()) {
        qWarning() << "[CableNode]: "
                   << "Station already set: " << end.name << end.uuid;
        return;
    }
    end.name = station->record().location;
    end.uuid = station->record().uuid;
    addChild(station);
}

QSharedPointer<StationNode> CableNode::station(const End& end) const
{
    const QList<QSharedPointer<StationNode>> stations = mutableChildrenOfType<StationNode>(false);
    // The uuid is tried first, so two stations with the same location stay apart. The location is
    // the fallback when no child has that uuid; the first match in child order wins.
    if (!end.uuid.isNull()) {
        for (const QSharedPointer<StationNode>& station : stations) {
            if (station->record().uuid == end.uuid)
                return station;
        }
    }
    if (!end.name.isEmpty()) {
        for (const QSharedPointer<StationNode>& station : stations) {
            if (station->record().location == end.name)
                return station;
        }
    }
    return nullptr;
}

void CableNode::setEvaluation(const QSharedPointer<EvaluationNode>& evaluation)
{
    if (this->evaluation())
        qWarning() << "[CableNode]: "
                   << "Already has a evaluation!";
    addChild(evaluation);
}

QSharedPointer<EvaluationNode> CableNode::evaluation() const
{
    const QList<QSharedPointer<EvaluationNode>> found = collectChildren<EvaluationNode>(false);
    // Taking the last child lets a newer rating win without removing the older one from the tree.
    return found.isEmpty() ? nullptr : found.last();
}

/*
 * Builds lookup tables by uuid over the nodes below a given node; each method names a node type
 * and leaves the walk to one shared template. A table is a snapshot, so children added later are
 * missing from it.
 */
#include "exchange/basenode.h"

#include "exchange/cablenode.h"
#include "exchange/reportnode.h"
#include "exchange/segmentdescriptionnode.h"
#include "exchange/segmentisolationnode.h"
#include "exchange/stationnode.h"
#include "exchange/tasknode.h"

namespace {

template <typename T> QHash<QUuid, QSharedPointer<T>> byId(const BaseNode& node)
{
    QHash<QUuid, QSharedPointer<T>> result;
    // The walk is breadth first and insert replaces an equal key, so a deeper node displaces a
    // shallower one with the same uuid; nodes with a null uuid share one entry.
    for (const QSharedPointer<T>& found : node.collectChildren<T>(true))
        result.insert(found->uuid(), found);
    return result;
}

} // namespace

BaseNode::~BaseNode() = default;

QHash<QUuid, QSharedPointer<CableNode>> BaseNode::cablesById() const
{
    return byId<CableNode>(*this);
}

QHash<QUuid, QSharedPointer<ReportNode>> BaseNode::reportsById() const
{
    return byId<ReportNode>(*this);
}

QHash<QUuid, QSharedPointer<SegmentDescriptionNode>> BaseNode::segmentDescriptionsById() const
{
    return byId<SegmentDescriptionNode>(*this);
}

QHash<QUuid, QSharedPointer<SegmentIsolationNode>> BaseNode::segmentIsolationsById() const
{
    return byId<SegmentIsolationNode>(*this);
}

QHash<QUuid, QSharedPointer<StationNode>> BaseNode::stationsById() const
{
    return byId<StationNode>(*this);
}

QHash<QUuid, QSharedPointer<TaskNode>> BaseNode::tasksById() const
{
    return byId<TaskNode>(*this);
}

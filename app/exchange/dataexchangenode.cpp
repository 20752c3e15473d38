/*
 * Gathers the cables and tasks of an exchange and keeps tables of nodes by uuid, so that a node
 * needed in several places can be shared. A builder asks a find method first and, on null, creates
 * the node and registers it. Registering only makes a node findable; it does not put it into the
 * tree.
 */
#include "exchange/dataexchangenode.h"

#include "exchange/cablenode.h"
#include "exchange/evaluationnode.h"
#include "exchange/reportnode.h"
#include "exchange/segmentdescriptionnode.h"
#include "exchange/stationnode.h"
#include "exchange/tasknode.h"

void DataExchangeNode::appendCable(const QSharedPointer<CableNode>& cable)
{
    if (!cable)
        return;
    addChild(cable);
    // This table is separate from m_cableNodes: findCableNode does not see an appended cable until
    // registerCableNode is called for it.
    m_cables.insert(cable->uuid(), cable);
}

void DataExchangeNode::appendTask(const QSharedPointer<TaskNode>& task)
{
    if (!task)
        return;
    addChild(task);
    m_tasks.insert(task->uuid(), task);
}

QSharedPointer<CableNode> DataExchangeNode::findCableNode(const QUuid& cableUuid) const
{
    // Counted before the search, so misses count as well; the other find methods do the same.
    ++m_lookUps;
    return m_cableNodes.value(cableUuid);
}

void DataExchangeNode::registerCableNode(const QSharedPointer<CableNode>& node)
{
    if (node)
        m_cableNodes.insert(node->uuid(), node);
}

// Only the uuid is compared. A record with the same uuid but another location still gets the
// existing node, which keeps the record it was created with.
QSharedPointer<StationNode> DataExchangeNode::findStationNode(const StationRecord& record) const
{
    ++m_lookUps;
    return m_stationNodes.value(record.uuid);
}

QSharedPointer<StationNode> DataExchangeNode::createStationNode(const StationRecord& record)
{
    auto node = QSharedPointer<StationNode>::create(record);
    // Does not look for an existing node: a second call with the same uuid makes later searches
    // return the new one, so call findStationNode first.
    m_stationNodes.insert(record.uuid, node);
    return node;
}

QSharedPointer<SegmentDescriptionNode>
DataExchangeNode::findSegmentDescriptionNode(const QUuid& uuid) const
{
    ++m_lookUps;
    return m_segmentDescriptionNodes.value(uuid);
}

void DataExchangeNode::registerSegmentDescriptionNode(
    const QSharedPointer<SegmentDescriptionNode>& node)
{
    if (node)
        m_segmentDescriptionNodes.insert(node->uuid(), node);
}

QSharedPointer<EvaluationNode>
DataExchangeNode::findEvaluationNode(const QUuid& ratingRecordId) const
{
    ++m_lookUps;
    return ratingRecordId.isNull() ? nullptr : m_evaluationNodes.value(ratingRecordId);
}

void DataExchangeNode::registerEvaluationNode(const QUuid& ratingRecordId,
                                              const QSharedPointer<EvaluationNode>& node)
{
    // A rating without a stored record has no identity to be found by again.
    if (node && !ratingRecordId.isNull())
        m_evaluationNodes.insert(ratingRecordId, node);
}

QSharedPointer<ReportNode> DataExchangeNode::findReportNode(const QUuid& reportUuid) const
{
    ++m_lookUps;
    return m_reportNodes.value(reportUuid);
}

void DataExchangeNode::registerReportNode(const QSharedPointer<ReportNode>& node)
{
    if (node)
        m_reportNodes.insert(node->uuid(), node);
}

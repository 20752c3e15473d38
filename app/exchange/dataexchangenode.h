#pragma once

#include "exchange/basenode.h"

#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QUuid>

class CableNode;
class EvaluationNode;
class ReportNode;
class SegmentDescriptionNode;
class StationNode;
class TaskNode;
struct StationRecord;

// The root of an exchange tree: the cables and tasks of one export or of one file read.
class DataExchangeNode : public BaseNode
{
public:
    // What reading a file into this tree gave.
    enum State
    {
        Read = 0,
        VersionNotSupported = 1,
        NotParsed = 2,
        NoFacet = 3,
        RootEmpty = 4,
        NothingRead = 5,
    };

    DataExchangeNode() = default;

    // Null is ignored. A second node of one uuid replaces the first in the look-up; both stay
    // children.
    void appendCable(const QSharedPointer<CableNode>& cable);
    void appendTask(const QSharedPointer<TaskNode>& task);

    QList<QUuid> cableIds() const { return m_cables.keys(); }
    QList<QUuid> taskIds() const { return m_tasks.keys(); }
    QSharedPointer<CableNode> cable(const QUuid& uuid) const { return m_cables.value(uuid); }
    QSharedPointer<TaskNode> task(const QUuid& uuid) const { return m_tasks.value(uuid); }

    int state() const { return m_state; }
    void setState(int state) { m_state = state; }

    // The export registries: every node the converters made for this tree, so that a cable,
    // station, description, rating or report that several parts of the export share occurs
    // once. Cables, stations, descriptions and reports are found by their uuid, ratings by the
    // identity of their stored record; the registries own no more than the tree does. Null
    // when nothing is registered.
    QSharedPointer<CableNode> findCableNode(const QUuid& cableUuid) const;
    void registerCableNode(const QSharedPointer<CableNode>& node);
    QSharedPointer<StationNode> findStationNode(const StationRecord& record) const;
    // A new station node from the record, registered.
    QSharedPointer<StationNode> createStationNode(const StationRecord& record);
    QSharedPointer<SegmentDescriptionNode> findSegmentDescriptionNode(const QUuid& uuid) const;
    void registerSegmentDescriptionNode(const QSharedPointer<SegmentDescriptionNode>& node);
    QSharedPointer<EvaluationNode> findEvaluationNode(const QUuid& ratingRecordId) const;
    void registerEvaluationNode(const QUuid& ratingRecordId,
                                const QSharedPointer<EvaluationNode>& node);
    QSharedPointer<ReportNode> findReportNode(const QUuid& reportUuid) const;
    void registerReportNode(const QSharedPointer<ReportNode>& node);
    // How often a registry was asked, for the benchmark of building large exports.
    qint64 registryLookUps() const { return m_lookUps; }

private:
    QHash<QUuid, QSharedPointer<CableNode>> m_cables;
    QHash<QUuid, QSharedPointer<TaskNode>> m_tasks;
    int m_state = NothingRead;
    QHash<QUuid, QSharedPointer<CableNode>> m_cableNodes;
    QHash<QUuid, QSharedPointer<StationNode>> m_stationNodes;
    QHash<QUuid, QSharedPointer<SegmentDescriptionNode>> m_segmentDescriptionNodes;
    QHash<QUuid, QSharedPointer<EvaluationNode>> m_evaluationNodes;
    QHash<QUuid, QSharedPointer<ReportNode>> m_reportNodes;
    mutable qint64 m_lookUps = 0;
};

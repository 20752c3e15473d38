#pragma once

#include "exchange/basenode.h"

#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QUuid>

class CableNode;
class TaskNode;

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

private:
    QHash<QUuid, QSharedPointer<CableNode>> m_cables;
    QHash<QUuid, QSharedPointer<TaskNode>> m_tasks;
    int m_state = NothingRead;
};

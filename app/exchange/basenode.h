#pragma once

#include <QHash>
#include <QList>
#include <QQueue>
#include <QSharedPointer>
#include <QUuid>

class CableNode;
class ReportNode;
class SegmentDescriptionNode;
class SegmentIsolationNode;
class StationNode;
class TaskNode;

// A node of an exchange tree. Every node holds its children in the order they were added; the
// nodes form a tree (no node lies below itself) that one thread uses at a time.
class BaseNode
{
public:
    BaseNode() = default;
    virtual ~BaseNode();

    // A null child is ignored.
    void addChild(const QSharedPointer<BaseNode>& child)
    {
        if (child)
            m_children.append(child);
    }
    const QList<QSharedPointer<BaseNode>>& children() const { return m_children; }

    // The nodes of kind T below this node, breadth first: with recursive false only the direct
    // children. The node itself is never part of the result; null children are skipped. The
    // pointers share ownership with the tree.
    template <typename T> QList<QSharedPointer<const T>> childrenOfType(bool recursive) const
    {
        QList<QSharedPointer<const T>> result;
        QQueue<const BaseNode*> queue;
        queue.enqueue(this);
        while (!queue.isEmpty()) {
            const BaseNode* node = queue.dequeue();
            const QList<QSharedPointer<BaseNode>> children = node->m_children;
            for (const QSharedPointer<BaseNode>& child : children) {
                if (!child)
                    continue;
                if (recursive)
                    queue.enqueue(child.data());
                const QSharedPointer<const T> typed = qSharedPointerDynamicCast<const T>(child);
                if (typed)
                    result.append(typed);
            }
        }
        return result;
    }

    // The same nodes in the same order, for callers that change them.
    template <typename T> QList<QSharedPointer<T>> mutableChildrenOfType(bool recursive) const
    {
        QList<QSharedPointer<T>> result;
        for (const QSharedPointer<const T>& node : childrenOfType<T>(recursive))
            result.append(qSharedPointerConstCast<T>(node));
        return result;
    }

    // Shorthand over the walk for callers that change what they find.
    template <typename T> QList<QSharedPointer<T>> collectChildren(bool recursive) const
    {
        return mutableChildrenOfType<T>(recursive);
    }

    // Every node of that kind below this node by its record's uuid; of equal uuids the one found
    // last wins.
    QHash<QUuid, QSharedPointer<CableNode>> cablesById() const;
    QHash<QUuid, QSharedPointer<ReportNode>> reportsById() const;
    QHash<QUuid, QSharedPointer<SegmentDescriptionNode>> segmentDescriptionsById() const;
    QHash<QUuid, QSharedPointer<SegmentIsolationNode>> segmentIsolationsById() const;
    QHash<QUuid, QSharedPointer<StationNode>> stationsById() const;
    QHash<QUuid, QSharedPointer<TaskNode>> tasksById() const;

private:
    QList<QSharedPointer<BaseNode>> m_children;
};

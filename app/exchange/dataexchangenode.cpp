#include "exchange/dataexchangenode.h"

#include "exchange/cablenode.h"
#include "exchange/tasknode.h"

void DataExchangeNode::appendCable(const QSharedPointer<CableNode>& cable)
{
    if (!cable)
        return;
    addChild(cable);
    m_cables.insert(cable->uuid(), cable);
}

void DataExchangeNode::appendTask(const QSharedPointer<TaskNode>& task)
{
    if (!task)
        return;
    addChild(task);
    m_tasks.insert(task->uuid(), task);
}

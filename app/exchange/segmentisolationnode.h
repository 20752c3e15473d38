#pragma once

#include "exchange/basenode.h"

#include <QUuid>

// A segment insulation named by a file: only its identity travels.
class SegmentIsolationNode : public BaseNode
{
public:
    explicit SegmentIsolationNode(const QUuid& uuid = QUuid())
        : m_uuid(uuid)
    {}

    const QUuid& uuid() const { return m_uuid; }

private:
    QUuid m_uuid;
};

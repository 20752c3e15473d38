#pragma once

#include "exchange/basenode.h"

#include <QString>
#include <QUuid>

// A cable or joint type as it travels in an exchange tree.
struct SegmentDescriptionRecord
{
    QUuid uuid;
    QUuid isolationUuid;
    QString name;
    // 1 cable, 2 joint.
    int segmentType = 1;
    // Propagation velocity in m/s; 0 for none of its own.
    double velocity = 0.0;
};

// "Cable", "Joint"; empty for anything else.
QString segmentTypeName(int segmentType);

class SegmentDescriptionNode : public BaseNode
{
public:
    explicit SegmentDescriptionNode(
        const SegmentDescriptionRecord& record = SegmentDescriptionRecord())
        : m_record(record)
    {}

    const SegmentDescriptionRecord& record() const { return m_record; }
    const QUuid& uuid() const { return m_record.uuid; }

private:
    SegmentDescriptionRecord m_record;
};

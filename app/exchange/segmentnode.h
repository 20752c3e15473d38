#pragma once

#include "exchange/basenode.h"

#include <QDate>
#include <QString>
#include <QUuid>

class SegmentDescriptionNode;

// A segment of a cable as it travels in an exchange tree.
struct SegmentRecord
{
    QUuid uuid;
    QString descriptionalText;
    QDate installationDate;
    // 0 .. 2.
    int phase = 0;
    // Whole metres; 0 for a joint.
    int length = 0;
    bool isJoint = false;
};

class SegmentNode : public BaseNode
{
public:
    explicit SegmentNode(const SegmentRecord& record = SegmentRecord())
        : m_record(record)
    {}

    const SegmentRecord& record() const { return m_record; }
    void setRecord(const SegmentRecord& record) { m_record = record; }

    // A second description is added all the same and is the one that counts.
    void setSegmentDescription(const QSharedPointer<SegmentDescriptionNode>& description);
    // The last description child; null when there is none.
    QSharedPointer<SegmentDescriptionNode> segmentDescription() const;

private:
    SegmentRecord m_record;
};

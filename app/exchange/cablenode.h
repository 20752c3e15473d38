#pragma once

#include "exchange/basenode.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

class EvaluationNode;
class SegmentDescriptionNode;
class SegmentNode;
class StationNode;

// A cable as it travels in an exchange tree.
struct CableRecord
{
    QUuid uuid;
    int fileVersion = 0;
    QString number;
    // The cable's city.
    QString location;
    QString comment;
    QString owner;
    QUuid terminationA;
    QUuid terminationB;
    QUuid switchgearA;
    QUuid switchgearB;
    // 0 unknown, 1 single-core, 2 three-core, 3 three single-core.
    int cableType = 0;
    // U0 in kV.
    double operationVoltage = 0.0;
    // Whole metres over all phases.
    int length = 0;
    // 0 .. 3.
    int importance = 0;
    QDate installationDate;
    QDateTime lastModified;
};

// Two records stand for the same cable when number, location, owner and both ends agree.
bool operator==(const CableRecord& a, const CableRecord& b);
inline bool operator!=(const CableRecord& a, const CableRecord& b)
{
    return !(a == b);
}

// "Single-core", "Three-core", "Three single-core"; empty for anything else.
QString cableTypeName(int cableType);

// A cable node: its segments, its two stations and the descriptions below them.
class CableNode : public BaseNode
{
public:
    explicit CableNode(const CableRecord& record = CableRecord())
        : m_record(record)
    {}

    const CableRecord& record() const { return m_record; }
    const QUuid& uuid() const { return m_record.uuid; }

    // A null segment is ignored.
    void addSegment(const QSharedPointer<SegmentNode>& segment);
    // The phases of the segments added, in no particular order.
    QList<int> phases() const { return m_phases.values(); }
    // The direct segment children of the phase, in child order.
    QList<QSharedPointer<const SegmentNode>> segments(int phase) const;
    QList<QSharedPointer<SegmentDescriptionNode>> segmentDescriptions() const;

    // An end already set keeps its station; the call only warns.
    void setStationA(const QSharedPointer<StationNode>& station);
    void setStationB(const QSharedPointer<StationNode>& station);
    QSharedPointer<StationNode> stationA() const;
    QSharedPointer<StationNode> stationB() const;

    // A second rating is added all the same and is the one that counts.
    void setEvaluation(const QSharedPointer<EvaluationNode>& evaluation);
    QSharedPointer<EvaluationNode> evaluation() const;

private:
    struct End
    {
        QString name;
        QUuid uuid;
    };
    void setStation(End& end, const QSharedPointer<StationNode>& station);
    QSharedPointer<StationNode> station(const End& end) const;

    CableRecord m_record;
    End m_stationA;
    End m_stationB;
    QSet<int> m_phases;
};

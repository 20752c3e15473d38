#pragma once

#include "exchange/basenode.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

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
    double voltage = 0.0;
    double length = 0.0;
    int importance = 0;
    QDate installationDate;
    QDateTime lastChange;
};

// A cable node: its segments, its two stations and the descriptions below them.
class CableNode : public BaseNode
{
public:
    explicit CableNode(const CableRecord& record = CableRecord())
        : m_record(record)
    {}

    const CableRecord& record() const { return m_record; }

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

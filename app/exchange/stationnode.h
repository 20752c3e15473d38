#pragma once

#include "exchange/basenode.h"

#include <QString>
#include <QUuid>

// A station as it travels in an exchange tree.
struct StationRecord
{
    QUuid uuid;
    // The station's name.
    QString location;
    QString city;
    // The picture as Base64 PNG text.
    QString imageData;
    QString imagePath;
    QString description;
    QString switchgearName;
    QUuid switchgearUuid;
    QString terminationName;
    QUuid terminationUuid;
};

class StationNode : public BaseNode
{
public:
    explicit StationNode(const StationRecord& record = StationRecord())
        : m_record(record)
    {}

    const StationRecord& record() const { return m_record; }
    const QUuid& uuid() const { return m_record.uuid; }

private:
    StationRecord m_record;
};

#pragma once

#include <QMetaType>
#include <QString>

class QDebug;

// Description of a channel: what it holds, in which unit, for which phase.
struct ChannelInfo
{
    // Channel number within its device (or container); becomes ChannelKey::id.
    qint32 id = -1;
    QString name;
    QString desc;
    QString unit;
    // Data type code of the elements (2 float, 3 PD events, 4 bool, 5 double, 6 signed char,
    // 7 short, 8 int, 10 PRPD matrix).
    qint32 type = -1;
    qint32 semantic = -1;
    qint32 phaseId = -1;
    double sampleRate = 0.0;
    // Kept in memory only: such a channel gets a backend that stores nothing.
    bool isTransient = false;
};

QDebug operator<<(QDebug debug, const ChannelInfo& info);

Q_DECLARE_METATYPE(ChannelInfo)

#pragma once

#include <QMetaType>
#include <QString>

// Description of a channel: what it holds, in which unit, for which phase.
struct ChannelInfo
{
    qint32 id = -1;
    QString name;
    QString desc;
    QString unit;
    qint32 type = -1;
    qint32 semantic = -1;
    qint32 phaseId = -1;
    double sampleRate = 0.0;
    bool isTransient = false;
};

Q_DECLARE_METATYPE(ChannelInfo)

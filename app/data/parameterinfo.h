#pragma once

#include <QMetaType>
#include <QString>

class QDebug;

// What a parameter is: id, names, unit, semantic, phase and a few flags. A plain record,
// copied by value.
struct ParameterInfo
{
    // Shared with the device plugins; becomes ParameterKey::id.
    int id = -1;
    QString name;
    QString description;
    QString baseunit;
    int semantic = -1;
    bool isReadOnly = false;
    bool isTransient = false;
    // The channel the parameter belongs to; -1 for none.
    int channelId = -1;
    // Kind of unit, deciding the SI prefix policy of the formatter.
    int unitSemantic = 0;
    int decimalPlaces = 3;
    int phaseId = -1;
    // A fresh descriptor is hidden until a definition says otherwise.
    bool isHidden = true;

    bool belongsToChannel(int channel) const { return channel == channelId; }
};

QDebug operator<<(QDebug debug, const ParameterInfo& info);

Q_DECLARE_METATYPE(ParameterInfo)

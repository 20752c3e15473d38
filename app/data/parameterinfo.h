#pragma once

#include <QString>

// What a parameter is: id, names, unit, semantic, phase and a few flags. A plain record,
// copied by value.
struct ParameterInfo
{
    int id = -1;
    QString name;
    QString description;
    QString baseunit;
    int semantic = -1;
    bool isReadOnly = false;
    bool isTransient = false;
    int channelId = -1;
    // Kind of unit, deciding the SI prefix policy of the formatter.
    int unitSemantic = 0;
    int decimalPlaces = 3;
    int phaseId = -1;
    // A fresh descriptor is hidden until a definition says otherwise.
    bool isHidden = true;
};

#pragma once

#include <QDateTime>
#include <QString>

// What an HV source tells about itself; all empty or null when the source did not identify.
struct HvSourceInfo
{
    QString softwareVersion;
    QString name;
    QString serialNumber;
    QDateTime calibrationDate;
};

/*
 * Turns a segment type number into a display name.
 */
#include "exchange/segmentdescriptionnode.h"

#include <QCoreApplication>

QString segmentTypeName(int segmentType)
{
    // Translated at each call, so the name follows the translator installed then.
    switch (segmentType) {
    case 1:
        return QCoreApplication::translate("SegmentDescriptionNode", "Cable");
    case 2:
        return QCoreApplication::translate("SegmentDescriptionNode", "Joint");
    default:
        return QString();
    }
}

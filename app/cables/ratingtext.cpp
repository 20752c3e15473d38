/*
 * Looks the translation up at every call, so a text fetched after a language change is in the new
 * language.
 */
#include "cables/ratingtext.h"

#include <QObject>

QString ratingText(int rating)
{
    switch (rating) {
    case 1:
        return QObject::tr("Inconspicuous");
    case 2:
        return QObject::tr("Conspicuous");
    case 3:
        return QObject::tr("Needs repair");
    case 4:
        return QObject::tr("Defective");
    default:
        return QObject::tr("Not rated");
    }
}

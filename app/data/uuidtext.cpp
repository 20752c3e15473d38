/*
 * Turns uuids into upper-case text by cutting off the braces.
 */
#include "data/uuidtext.h"

QString uuidToText(const QUuid& uuid)
{
    const QString text = uuid.toString().toUpper();
    return text.mid(1, text.size() - 2);
}

QString createUuidText()
{
    return uuidToText(QUuid::createUuid());
}

#pragma once

#include <QString>
#include <QUuid>

// The canonical text of a uuid in upper case, without braces (36 characters).
QString uuidToText(const QUuid& uuid);
QString createUuidText();

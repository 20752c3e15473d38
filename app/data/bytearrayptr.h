#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QSharedPointer>

using ByteArrayPtr = QSharedPointer<QByteArray>;

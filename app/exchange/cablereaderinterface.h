#pragma once

#include <QList>
#include <QSharedPointer>
#include <QUuid>

class CableNode;

// Reads the cables of an import session's source. The operations keep their order (see
// DataExchangePluginInterface).
class CableReaderInterface
{
public:
    // False when nothing could be read.
    virtual bool load() = 0;
    virtual QList<QUuid> takeCables() = 0;
    // A reader that has the cable reports cableDataAvailable on its session first.
    virtual bool hasCable(const QUuid& id) = 0;
    // Null when unknown.
    virtual QSharedPointer<CableNode> takeCable(const QUuid& id) = 0;

protected:
    ~CableReaderInterface() = default;
};

#pragma once

#include <QSharedPointer>

class DataExchangeNode;

// Writes an exchange tree to the target of its export session, which reports the progress and
// the end. The operations keep their order (see DataExchangePluginInterface).
class DataExportInterface
{
public:
    virtual void start(QSharedPointer<DataExchangeNode> root) = 0;
    // True when the request was taken.
    virtual bool cancel() = 0;

protected:
    ~DataExportInterface() = default;
};

#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace RecordStore::Database {

// What happened to a database server's connections, for the operator. Told from whichever thread
// noticed it, the server watch's own thread included.
struct ConnectionEvent
{
    enum class Kind
    {
        // A connection went away and the server does not answer; told once per outage.
        ServerUnreachable,
        // The server answers again after ServerUnreachable; told once.
        ServerBack,
        // A write was not stored because the connection went away during it or could not be
        // opened for it; told for every such write.
        WriteLost,
    };

    Kind kind = Kind::ServerUnreachable;
    // Host, port and database; never a password.
    QString server;
    // The driver's or the watch's own reason; empty for ServerBack.
    QString reason;
    // The tables the lost write was to change, where known.
    QStringList tables;
};

using ConnectionEventHandler = std::function<void(const ConnectionEvent& event)>;

// Set by the program; none by default. Called from any thread.
void setConnectionEventHandler(ConnectionEventHandler handler);
void reportConnectionEvent(const ConnectionEvent& event);

} // namespace RecordStore::Database

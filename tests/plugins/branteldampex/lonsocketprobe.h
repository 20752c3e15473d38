#pragma once

#include "common/lon/lonsocket.h"

#include <QMetaObject>
#include <QThread>

// The LON stack's port seam for tests: the interface peer listens on a port of its own choosing.
class LonSocketProbe
{
public:
    static void setPort(LonSocket& socket, quint16 port) { socket.m_portOverride = port; }
    // The LON socket the owner made in its own thread, with the port set there. Seen from
    // another thread the socket is listed among the owner's children while it is still being
    // constructed, before its port seam is initialised to none: a port written then is lost and
    // the socket opens the interface's own port. Null while the owner has no socket yet.
    static LonSocket* setPortInOwnerThread(QObject& owner, quint16 port)
    {
        LonSocket* socket = nullptr;
        QMetaObject::invokeMethod(
            &owner,
            [&] {
                socket = owner.findChild<LonSocket*>();
                if (socket)
                    socket->m_portOverride = port;
            },
            owner.thread() == QThread::currentThread() ? Qt::DirectConnection
                                                       : Qt::BlockingQueuedConnection);
        return socket;
    }
};

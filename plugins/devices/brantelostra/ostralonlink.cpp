/*
 * Passes each operation of the link on to one LonSocket and chains that socket's signals to the
 * link's own of the same name, so the handler deals only with the abstract link.
 */
#include "ostralonlink.h"

LonSocketLink::LonSocketLink(QObject* parent)
    : OstraLonLink(parent)
    , m_socket(new LonSocket(this))
{
    // The link keeps no state of its own; the socket is its child and is deleted with it.
    connect(m_socket, &LonSocket::connected, this, &OstraLonLink::connected);
    connect(m_socket, &LonSocket::disconnected, this, &OstraLonLink::disconnected);
    connect(m_socket, &LonSocket::error, this, &OstraLonLink::error);
    connect(m_socket, &LonSocket::stateChanged, this, &OstraLonLink::stateChanged);
    connect(m_socket, &LonSocket::readyRead, this, &OstraLonLink::readyRead);
}

void LonSocketLink::open(const QString& host, const LonSocketConfig& config)
{
    m_socket->open(host, config);
}

void LonSocketLink::close()
{
    m_socket->close();
}

bool LonSocketLink::write(const LonSocketData& packet)
{
    return m_socket->write(packet);
}

QList<LonSocketData> LonSocketLink::readPackets()
{
    return m_socket->readPackets();
}

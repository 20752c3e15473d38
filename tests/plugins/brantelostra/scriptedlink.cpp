/*
 * Plays the source's end of the handler's link in memory, with no socket: write() keeps packets
 * for the test, deliver() queues packets that readPackets() hands over once, and opening stops at
 * ConnectingState until the test calls connectNow().
 */
#include "scriptedlink.h"

#include <QTimer>

void ScriptedLink::open(const QString& openHost, const LonSocketConfig& openConfig)
{
    host = openHost;
    config = openConfig;
    ++opens;
    emit stateChanged(QAbstractSocket::ConnectingState);
}

void ScriptedLink::close()
{
    ++closes;
    emit stateChanged(QAbstractSocket::ClosingState);
    // Queued to the event loop, so disconnected arrives after close() has returned to its caller
    // and not from inside it.
    if (reportsClose)
        QTimer::singleShot(0, this, &ScriptedLink::dropNow);
}

bool ScriptedLink::write(const LonSocketData& packet)
{
    written << packet;
    return true;
}

QList<LonSocketData> ScriptedLink::readPackets()
{
    QList<LonSocketData> packets;
    // The swap empties the queue, so a second read without a new delivery returns nothing.
    packets.swap(m_incoming);
    return packets;
}

void ScriptedLink::connectNow()
{
    emit stateChanged(QAbstractSocket::ConnectedState);
    emit connected();
}

void ScriptedLink::dropNow()
{
    emit stateChanged(QAbstractSocket::UnconnectedState);
    emit disconnected();
}

void ScriptedLink::deliver(quint8 selectorHi, quint8 selectorLo, const QByteArray& data,
                           const QDateTime& stamp)
{
    m_incoming << LonSocketData(stamp.isValid() ? stamp : QDateTime::currentDateTime(),
                                LonDataSelector(selectorHi, selectorLo), data);
    emit readyRead();
}

QList<NVD_PDM_TO_VLF> ScriptedLink::requests() const
{
    QList<NVD_PDM_TO_VLF> result;
    for (const LonSocketData& packet : written)
        if (packet.selector().node() == 0x16 && packet.selector().nv() == 0x41)
            result << NVD_PDM_TO_VLF(packet.data());
    return result;
}

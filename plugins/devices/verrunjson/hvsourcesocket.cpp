/*
 * Supplies the socket base class and the bounded wait for outgoing bytes.
 */
#include "hvsourcesocket.h"

#include <QElapsedTimer>

HvSourceSocket::HvSourceSocket(QObject* parent)
    : QObject(parent)
{}

HvSourceSocket::~HvSourceSocket() = default;

// The limit covers the whole call: with 500 ms allowed and 200 spent, the next wait gets 300.
bool writeOutSocket(QAbstractSocket& socket, int msecs)
{
    QElapsedTimer clock;
    clock.start();
    socket.flush();
    while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState) {
        const qint64 left = msecs - clock.elapsed();
        if (left <= 0 || !socket.waitForBytesWritten(int(left)))
            break;
    }
    return socket.bytesToWrite() == 0;
}

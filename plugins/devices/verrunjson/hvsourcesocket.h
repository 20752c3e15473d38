#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

// The byte stream to the test van, whatever carries it: the adapter reads and writes JSON text
// through this and does not care whether it travels plain or framed.
class HvSourceSocket : public QObject
{
    Q_OBJECT
public:
    explicit HvSourceSocket(QObject* parent = nullptr);
    ~HvSourceSocket() override;

    virtual void close() = 0;
    virtual void connectToHost(const QHostAddress& address, quint16 port) = 0;
    virtual void connectToHost(const QString& host, quint16 port) = 0;
    virtual void disconnectFromHost() = 0;
    virtual bool reset() = 0;
    virtual void abort() = 0;
    virtual bool flush() = 0;
    virtual QByteArray readAll() = 0;
    // The bytes handed on; 0 while no connection can take them, -1 when they were refused.
    virtual qint64 write(const QByteArray& bytes) = 0;
    virtual QAbstractSocket::SocketError error() const = 0;
    virtual QString errorString() const = 0;
    virtual QAbstractSocket::SocketState state() const = 0;
    // Hands every byte written so far to the network, waiting at most msecs; false when some
    // were still left.
    virtual bool writeOut(int msecs) = 0;

signals:
    void connected();
    void disconnected();
    void error(QAbstractSocket::SocketError error);
    void stateChanged(QAbstractSocket::SocketState socketState);
    void readyRead();
};

// Waits, bounded, until the socket has handed every written byte to the network.
bool writeOutSocket(QAbstractSocket& socket, int msecs);

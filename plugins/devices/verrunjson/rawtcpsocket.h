#pragma once

#include "hvsourcesocket.h"

class QTcpSocket;

// The plain link: the JSON text travels unchanged over one TCP connection, without any framing.
// The van's documents are cut out of the stream by the reader.
class RawTcpSocket : public HvSourceSocket
{
    Q_OBJECT
public:
    explicit RawTcpSocket(QObject* parent = nullptr);
    ~RawTcpSocket() override;

    void close() override;
    void connectToHost(const QHostAddress& address, quint16 port) override;
    void connectToHost(const QString& host, quint16 port) override;
    void disconnectFromHost() override;
    bool reset() override;
    void abort() override;
    bool flush() override;
    QByteArray readAll() override;
    qint64 write(const QByteArray& bytes) override;
    QAbstractSocket::SocketError error() const override;
    QString errorString() const override;
    QAbstractSocket::SocketState state() const override;
    bool writeOut(int msecs) override;

private:
    void createSocket();

    QTcpSocket* m_socket = nullptr;
};

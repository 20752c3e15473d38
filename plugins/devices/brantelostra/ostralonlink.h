#pragma once

// The protocol handler's way to the LON network: the operations and signals of LonSocket, so
// that a test can put a scripted source in its place. The real link is a LonSocket, made in the
// handler's own thread.

#include "common/lon/lonsocket.h"

#include <QAbstractSocket>
#include <QList>
#include <QObject>

class OstraLonLink : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void open(const QString& host, const LonSocketConfig& config) = 0;
    virtual void close() = 0;
    virtual bool write(const LonSocketData& packet) = 0;
    virtual QList<LonSocketData> readPackets() = 0;

signals:
    void connected();
    void disconnected();
    void error(QAbstractSocket::SocketError socketError, QString errorMessage);
    void stateChanged(QAbstractSocket::SocketState state);
    void readyRead();
};

class LonSocketLink : public OstraLonLink
{
    Q_OBJECT

public:
    explicit LonSocketLink(QObject* parent = nullptr);

    void open(const QString& host, const LonSocketConfig& config) override;
    void close() override;
    bool write(const LonSocketData& packet) override;
    QList<LonSocketData> readPackets() override;

    // For tests only.
    LonSocket& socket() { return *m_socket; }

private:
    LonSocket* m_socket;
};

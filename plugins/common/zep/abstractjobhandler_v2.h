#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

// A job of the protocol handler: it serves the answers of a fixed set of command numbers and
// asks for command frames through `sendZepCommand`.
class AbstractJobHandler_v2 : public QObject
{
    Q_OBJECT
public:
    explicit AbstractJobHandler_v2(QObject* parent = nullptr);

    virtual QList<quint16> commands() const = 0;

signals:
    void sendZepCommand(quint16 command, const QByteArray& cmdData);

public slots:
    virtual void onZepPacket(quint16 command, quint16 stateCode, quint16 ackCode,
                             const QByteArray& cmdData) = 0;
};

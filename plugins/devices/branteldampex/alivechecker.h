#pragma once

#include <QByteArray>
#include <QObject>

class QTimer;

// Answers the controller's alive packets and watches that they keep coming: a watchdog,
// restarted by every alive packet while it runs, reports a controller silent for its time-out.
class AliveChecker : public QObject
{
    Q_OBJECT
public:
    AliveChecker(quint8 firstId, quint8 secondId, int timeoutMs, QObject* parent = nullptr);

    bool isActive() const;
    int timeoutMs() const;

signals:
    void send(qint8 nodeId, qint8 nvId, const QByteArray& data);
    void timeout();
    void fatalErrorState();

public slots:
    void onLonPacket(const QByteArray& data);
    void setTimeout(int timeout);
    void activate();
    void deactivate(int status);

private:
    quint8 m_firstId;
    quint8 m_secondId;
    QTimer* m_watchdog;
};

#pragma once

#include "core/statustype.h"

#include <QObject>

// Common base of the managers that the core context owns. The manager number is also the sender
// id of its notifications, so an acknowledgement finds its way back to the right manager.
class AbstractManager : public QObject
{
    Q_OBJECT
public:
    explicit AbstractManager(int managerId, QObject* parent = nullptr);

    int managerId() const { return m_managerId; }
    // Whether the core context's start-up initialised this manager. A start-up that stopped at
    // an earlier manager leaves it false.
    bool isInitialized() const { return m_initialized; }

    virtual bool initialize() = 0;
    virtual void shutdown() = 0;
    virtual void notificationAcknowledged(int token) = 0;

    // Report a status message to the operator under this manager's number; the token comes back
    // through ackNotification when the operator acknowledges it.
    void notifyInfo(const QString& text, int token);
    void notifyError(const QString& text, int token);
    void notifyWarning(const QString& text, int token);

signals:
    void notification(StatusType statusType, const QString& text, int senderId, int token = -1);

public slots:
    void ackNotification(int receiverId, int token);

private:
    friend class CoreContext;

    const int m_managerId;
    bool m_initialized = false;
};

#include "core/abstractmanager.h"

AbstractManager::AbstractManager(int managerId, QObject* parent)
    : QObject(parent)
    , m_managerId(managerId)
{}

void AbstractManager::ackNotification(int receiverId, int token)
{
    if (receiverId == m_managerId)
        notificationAcknowledged(token);
}

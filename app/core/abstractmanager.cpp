/*
 * Stamps every outgoing status message with the manager's own number and passes an incoming
 * acknowledgement on only if it carries that number, so one acknowledgement signal can be
 * connected to several managers.
 */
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

void AbstractManager::notifyInfo(const QString& text, int token)
{
    emit notification(StatusInformation, text, m_managerId, token);
}

void AbstractManager::notifyError(const QString& text, int token)
{
    emit notification(StatusError, text, m_managerId, token);
}

void AbstractManager::notifyWarning(const QString& text, int token)
{
    emit notification(StatusWarning, text, m_managerId, token);
}

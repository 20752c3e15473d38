/*
 * Stores each posted message under a mutex and then announces it by signals, whose receivers may
 * read the list back.
 */
#include "core/messenger.h"

template class Singleton<Messenger>;

Messenger::Messenger()
{
    qRegisterMetaType<Message>("Message");
}

void Messenger::addMessage(int type, const QString& title, const QString& text)
{
    const Message message(type, title, text, true);
    int count = 0;
    {
        QMutexLocker locker(&m_mutex);
        m_messages.insert(message.id(), message);
        count = m_messages.size();
    }
    // The lock is released by now: a directly connected slot may call messages(), which would
    // deadlock on this non-recursive mutex.
    emit newMessage(message);
    emit messageCountChanged(count);
}

int Messenger::messageCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_messages.size();
}

QList<Message> Messenger::messages() const
{
    QMutexLocker locker(&m_mutex);
    return m_messages.values();
}

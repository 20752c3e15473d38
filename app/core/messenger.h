/*
 * Declares the shared message store, whose three public functions each take the mutex and may
 * therefore be called from different threads.
 */
#pragma once

#include "core/message.h"
#include "core/singleton.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>

// Process-wide list of the messages shown to the operator; messages are never removed.
class Messenger : public QObject, public Singleton<Messenger>
{
    Q_OBJECT
public:
    using Singleton<Messenger>::instance;

    void addMessage(int type, const QString& title, const QString& text);
    int messageCount() const;
    QList<Message> messages() const;

signals:
    void newMessage(const Message& sendMessage);
    void messageCountChanged(int count);

private:
    friend class Singleton<Messenger>;
    Messenger();

    mutable QMutex m_mutex;
    // Keyed by message id, so values() returns the messages in the order they were built.
    QMap<int, Message> m_messages;
};

extern template class Singleton<Messenger>;

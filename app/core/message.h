/*
 * A value type that is filled by its constructor and has no setters, so copies can be passed
 * between threads and read without locking.
 */
#pragma once

#include <QColor>
#include <QDateTime>
#include <QMetaType>
#include <QPixmap>
#include <QString>

// One message shown to the operator while the program runs.
class Message
{
public:
    enum MessageType
    {
        Info = 0,
        Warning = 1,
        Success = 2,
        Error = 3,
        Debug = 4,
        NoType = 5,
    };

    // A default message takes no number from the counter: it has id 0, type NoType and an invalid
    // time.
    Message() = default;
    Message(int type, const QString& title, const QString& text, bool posted);

    int id() const { return m_id; }
    int type() const { return m_type; }
    QString title() const { return m_title; }
    QString text() const { return m_text; }
    QDateTime time() const { return m_time; }
    int count() const { return m_count; }
    bool isPosted() const { return m_posted; }

    QColor color() const;
    QPixmap icon() const;

    static QString typeText(int type);

private:
    int m_id = 0;
    int m_type = NoType;
    QString m_title;
    QString m_text;
    QDateTime m_time;
    int m_count = 0;
    bool m_posted = false;
};

// Lets a message be stored in a QVariant and, once Messenger has registered the type, travel
// through queued signals.
Q_DECLARE_METATYPE(Message)

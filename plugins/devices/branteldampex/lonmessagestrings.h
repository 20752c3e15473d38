#pragma once

#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>

class EventStrings;

// The names and texts of the damped-AC controller's words: safety-state texts, the names and
// classes of the controller's and the PC's events, their operator texts and the controller
// state names; every table is built by the constructor.
class LonMessageStrings : public QObject
{
    Q_OBJECT
public:
    using Key = QPair<int, int>;

    struct EventEntry
    {
        QString name;
        int eventClass;
    };

    explicit LonMessageStrings(QObject* parent = nullptr);
    ~LonMessageStrings() override;

    QString safetyText(int code) const;
    QString stateName(int state) const;
    QString eventName(const Key& key) const;
    QString eventText(const Key& key) const;
    // The notification level of the event's class; -1 for an event nobody is told of.
    int statusTypeOf(const Key& key) const;

private:
    QHash<int, QString> m_safetyTexts;
    QHash<Key, EventEntry*> m_events;
    EventStrings* m_eventStrings;
    QHash<int, QString> m_stateNames;
};

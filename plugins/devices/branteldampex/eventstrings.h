#pragma once

#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>

// The operator's texts of the damped-AC controller's events, by event key (class, code): 17 for
// the controller's own events, 18 for the PC's events as the controller reports them back.
class EventStrings : public QObject
{
    Q_OBJECT
public:
    using Key = QPair<int, int>;

    explicit EventStrings(QObject* parent = nullptr);

    // Empty for a key without a text.
    QString text(const Key& key) const;

private:
    QHash<Key, QString> m_events;
};

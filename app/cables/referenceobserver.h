#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>

// Tells a list model which rows to refresh when an object they refer to changes. A row's
// object is a source, the objects it refers to are its destinations; both are known by id only.
// Every operation works per entry, so a change costs a lookup plus one signal per referring
// source. GUI thread only.
class ReferenceObserver : public QObject
{
    Q_OBJECT
public:
    explicit ReferenceObserver(QObject* parent = nullptr);
    ~ReferenceObserver() override;

    // Makes the set the source's complete set of destinations; an empty set is kept as well.
    void setDestinations(const QUuid& sourceId, const QSet<QUuid>& destinationIds);
    void setDestination(const QUuid& sourceId, const QUuid& destinationId);

    QSet<QUuid> destinationsOf(const QUuid& sourceId) const { return m_sources.value(sourceId); }
    QSet<QUuid> sourcesOf(const QUuid& destinationId) const
    {
        return m_destinations.value(destinationId);
    }

public slots:
    void removeSource(const QUuid& sourceId);
    void removeDestination(const QUuid& destinationId);
    void clearSources();
    // Reports every source that refers to the destination, once each, before it returns.
    void destinationChanged(const QUuid& destinationId);

signals:
    void sourceChanged(const QUuid& sourceId);

private:
    QHash<QUuid, QSet<QUuid>> m_sources;
    QHash<QUuid, QSet<QUuid>> m_destinations;
};

/*
 * Keeps two mirrored maps, from source to destinations and from destination to sources, so that a
 * change is reported without a search through all sources. Every method that edits one map makes
 * the matching edit in the other. Sets that become empty may stay in either map and simply report
 * nothing.
 */
#include "cables/referenceobserver.h"

ReferenceObserver::ReferenceObserver(QObject* parent)
    : QObject(parent)
{}

ReferenceObserver::~ReferenceObserver() = default;

// Replaces rather than merges. Going from {A, B} to {B, C} takes the source out of A and B, then
// enters it under B and C. An equal set returns early and touches nothing.
void ReferenceObserver::setDestinations(const QUuid& sourceId, const QSet<QUuid>& destinationIds)
{
    const auto current = m_sources.constFind(sourceId);
    if (current != m_sources.constEnd()) {
        if (current.value() == destinationIds)
            return;
        for (const QUuid& destination : current.value())
            m_destinations[destination].remove(sourceId);
        m_sources.remove(sourceId);
    }
    m_sources.insert(sourceId, destinationIds);
    for (const QUuid& destination : destinationIds)
        m_destinations[destination].insert(sourceId);
}

void ReferenceObserver::setDestination(const QUuid& sourceId, const QUuid& destinationId)
{
    setDestinations(sourceId, QSet<QUuid>{destinationId});
}

void ReferenceObserver::removeSource(const QUuid& sourceId)
{
    const auto found = m_sources.find(sourceId);
    if (found == m_sources.end())
        return;
    // Copied first, because erasing the entry destroys the set that the loop needs.
    const QSet<QUuid> destinations = found.value();
    m_sources.erase(found);
    for (const QUuid& destination : destinations) {
        const auto entry = m_destinations.find(destination);
        if (entry != m_destinations.end())
            entry.value().remove(sourceId);
    }
}

// The sources stay registered, if need be with an empty set.
void ReferenceObserver::removeDestination(const QUuid& destinationId)
{
    const auto found = m_destinations.find(destinationId);
    if (found == m_destinations.end())
        return;
    const QSet<QUuid> sources = found.value();
    m_destinations.erase(found);
    for (const QUuid& source : sources) {
        const auto entry = m_sources.find(source);
        if (entry != m_sources.end())
            entry.value().remove(destinationId);
    }
}

void ReferenceObserver::clearSources()
{
    // removeSource erases from m_sources, so the loop runs over a copy of the keys.
    const QList<QUuid> sources = m_sources.keys();
    for (const QUuid& source : sources)
        removeSource(source);
}

void ReferenceObserver::destinationChanged(const QUuid& destinationId)
{
    const auto found = m_destinations.constFind(destinationId);
    if (found == m_destinations.constEnd())
        return;
    // A slot may change the observer while the signals go out.
    const QSet<QUuid> sources = found.value();
    for (const QUuid& source : sources)
        emit sourceChanged(source);
}

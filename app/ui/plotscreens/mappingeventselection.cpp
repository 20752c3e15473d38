/*
 * Keeps the selected mapping events and works out which event comes next or before. setEvents
 * sorts the navigation list with precedes, and nextEvent and previousEvent search the part of it
 * inside an area by the same order, which the binary search relies on. The selection is held
 * twice, as references and as a set of ids; the stash parks the ids alone.
 */
#include "mappingeventselection.h"

#include "plots/mappingevent.h"

#include <algorithm>

// Events equal in phase, charge and time precede each other in neither direction. Example: phase 0
// with charge 500 comes first, then phase 0 with charge 200, then phase 1 with charge 900.
bool MappingEventSelection::precedes(const UiMappingEvent& a, const UiMappingEvent& b)
{
    if (!a.event || !b.event)
        return false;
    if (a.phaseId != b.phaseId)
        return a.phaseId < b.phaseId;
    if (a.event->charge() != b.event->charge())
        return a.event->charge() > b.event->charge();
    return a.event->time() < b.event->time();
}

void MappingEventSelection::setEvents(const QList<UiMappingEvent>& events)
{
    m_navigation.clear();
    m_navigation.reserve(events.size());
    for (const UiMappingEvent& event : events)
        m_navigation.append(event);
    std::sort(m_navigation.begin(), m_navigation.end(), &MappingEventSelection::precedes);
    m_orderDirty = false;
}

void MappingEventSelection::select(const UiMappingEvent& event)
{
    setSelection({event});
}

void MappingEventSelection::setSelection(const QList<UiMappingEvent>& events)
{
    m_selection.clear();
    m_selectedIds.clear();
    for (const UiMappingEvent& event : events) {
        // An empty reference is dropped, so selecting one leaves both containers empty.
        if (!event.event)
            continue;
        m_selection.append(event);
        m_selectedIds.insert(event.event->id());
    }
}

UiMappingEvent MappingEventSelection::current() const
{
    return m_selection.isEmpty() ? UiMappingEvent() : m_selection.first();
}

void MappingEventSelection::stashSelection()
{
    m_stash.append(m_selectedIds);
}

// Restores the ids alone; m_selection is not touched.
void MappingEventSelection::popSelection()
{
    if (m_stash.isEmpty()) {
        m_selectedIds.clear();
        return;
    }
    m_selectedIds = m_stash.takeLast();
}

QVector<UiMappingEvent> MappingEventSelection::inside(const QRectF& area) const
{
    if (area.isNull())
        return m_navigation;
    // The sides are put in order first, as a caller may pass a rectangle with a negative height.
    // Events on the border count as inside.
    const double xLow = std::min(area.left(), area.right());
    const double xHigh = std::max(area.left(), area.right());
    const double yLow = std::min(area.top(), area.bottom());
    const double yHigh = std::max(area.top(), area.bottom());
    QVector<UiMappingEvent> result;
    for (const UiMappingEvent& event : m_navigation) {
        const double x = event.event->position();
        const double y = event.event->charge();
        if (xLow <= x && x <= xHigh && yLow <= y && y <= yHigh)
            result.append(event);
    }
    return result;
}

UiMappingEvent MappingEventSelection::nextEvent(const QRectF& area) const
{
    if (m_navigation.isEmpty())
        return {};
    const UiMappingEvent now = current();
    if (!now.event)
        return m_navigation.first();
    const QVector<UiMappingEvent> list = inside(area);
    auto it = std::lower_bound(list.cbegin(), list.cend(), now, &MappingEventSelection::precedes);
    if (it == list.cend())
        return {};
    // Steps over the current event and its equals. From C in a list of A, B and C this reaches the
    // end, and the result wraps to A.
    while (it != list.cend() && !precedes(now, *it) && !precedes(*it, now))
        ++it;
    return it == list.cend() ? list.first() : *it;
}

UiMappingEvent MappingEventSelection::previousEvent(const QRectF& area) const
{
    if (m_navigation.isEmpty())
        return {};
    const QVector<UiMappingEvent> list = inside(area);
    const UiMappingEvent now = current();
    if (!now.event)
        return list.isEmpty() ? UiMappingEvent() : list.last();
    auto it = std::lower_bound(list.cbegin(), list.cend(), now, &MappingEventSelection::precedes);
    if (it == list.cend())
        return {};
    // The current event is at or before the front of the list, so the step back wraps to the last
    // one.
    if (it == list.cbegin())
        return list.last();
    return *(it - 1);
}

#pragma once

#include "ui/plotscreens/uimappingevent.h"

#include <QList>
#include <QRectF>
#include <QSet>
#include <QVector>

// The selection of the mapping plot with its navigation order (phase, then falling charge, then
// time) and the stack of selections parked while a filter is dragged.
class MappingEventSelection
{
public:
    // a comes before b; references without event are unordered.
    static bool precedes(const UiMappingEvent& a, const UiMappingEvent& b);

    void setEvents(const QList<UiMappingEvent>& events);
    const QVector<UiMappingEvent>& events() const { return m_navigation; }
    void select(const UiMappingEvent& event);
    void setSelection(const QList<UiMappingEvent>& events);
    QList<UiMappingEvent> selection() const { return m_selection; }
    QSet<int> selectedIds() const { return m_selectedIds; }
    UiMappingEvent current() const;
    void stashSelection();
    void popSelection();
    int stashDepth() const { return m_stash.size(); }

    // The step from the current event inside the area (a null area is no restriction); empty
    // when there is none.
    UiMappingEvent nextEvent(const QRectF& area) const;
    UiMappingEvent previousEvent(const QRectF& area) const;

    void setRefreshing(bool refreshing) { m_refreshing = refreshing; }
    bool isRefreshing() const { return m_refreshing; }
    void setOrderDirty(bool dirty) { m_orderDirty = dirty; }
    bool isOrderDirty() const { return m_orderDirty; }

private:
    QVector<UiMappingEvent> inside(const QRectF& area) const;

    QVector<UiMappingEvent> m_navigation;
    QList<UiMappingEvent> m_selection;
    QSet<int> m_selectedIds;
    QVector<QSet<int>> m_stash;
    bool m_refreshing = false;
    bool m_orderDirty = true;
};

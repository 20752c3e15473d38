/*
 * Holds the PD events handed over by the worker and gives readers copies of them. Each accessor
 * takes the view's lock for itself, so two calls in a row, such as events() and then eventIds(),
 * may see different fillings if setEvents() runs in between. setEvents() emits dataChanged after a
 * change, while clear() empties the view without a signal.
 */
#include "viewmodels/pdeventchannelview.h"

#include <limits>

PdEventChannelView::PdEventChannelView(const QSharedPointer<AbstractChannel>& channel, int token,
                                       QObject* parent)
    : AbstractChannelView(PdEvent, channel,
                          ViewConfig{Timespan(0.0, std::numeric_limits<double>::max()), 0.0}, token,
                          parent)
{}

PdEventChannelView::~PdEventChannelView()
{
    clear();
}

bool PdEventChannelView::isEmpty() const
{
    QReadLocker locker(&m_lock);
    return m_events.isEmpty();
}

bool PdEventChannelView::clear()
{
    QWriteLocker locker(&m_lock);
    if (m_events.isEmpty())
        return false;
    m_events.clear();
    m_eventIds.clear();
    return true;
}

QList<PdEventData> PdEventChannelView::events() const
{
    QReadLocker locker(&m_lock);
    return m_events;
}

QSet<PdEventId> PdEventChannelView::eventIds() const
{
    QReadLocker locker(&m_lock);
    return m_eventIds;
}

QPair<double, double> PdEventChannelView::positionRange() const
{
    QReadLocker locker(&m_lock);
    return m_positionRange;
}

bool PdEventChannelView::containsEvent(const PdEventId& id) const
{
    QReadLocker locker(&m_lock);
    return m_eventIds.contains(id);
}

void PdEventChannelView::setEvents(const QList<PdEventData>& events,
                                   const QPair<double, double>& positionRange)
{
    {
        // One step under the lock: a reader on another thread that handles the report late
        // reads either the old events or the new ones, never an emptied view in between.
        QWriteLocker locker(&m_lock);
        // The position range is left as it is in this case too.
        if (events.isEmpty() && m_events.isEmpty())
            return;
        m_events = events;
        m_positionRange = positionRange;
        m_eventIds.clear();
        m_eventIds.reserve(events.size());
        for (const PdEventData& event : events)
            m_eventIds.insert(event.id());
    }
    // Emitted after the lock is released: a directly connected reader calling events() would
    // otherwise wait for a write lock its own thread holds.
    emit dataChanged(token());
}

#pragma once

#include "data/pdeventid.h"
#include "processing/mapping/pdeventdata.h"
#include "viewmodels/abstractchannelview.h"

#include <QList>
#include <QPair>
#include <QSet>

// The view of a PD event channel: the events of the wanted span as display records with the set
// of their ids, and the range of PD site positions over all events of the channel. The worker
// fills it, the GUI thread reads copies; both go through the view's lock.
class PdEventChannelView : public AbstractChannelView
{
    Q_OBJECT
public:
    // The view starts with the whole time axis from 0 on; the phase is the channel's.
    PdEventChannelView(const QSharedPointer<AbstractChannel>& channel, int token,
                       QObject* parent = nullptr);
    ~PdEventChannelView() override;

    bool isEmpty() const override;
    // Drops the events and their ids; the position range stays. False when there were none.
    bool clear() override;

    QList<PdEventData> events() const;
    QSet<PdEventId> eventIds() const;
    // Smallest and largest PD site position in metres; both 0 until the first setEvents.
    QPair<double, double> positionRange() const;
    bool containsEvent(const PdEventId& id) const;
    // Replaces the held events in one step, then dataChanged follows once. Nothing happens while
    // both the view and the list are empty.
    void setEvents(const QList<PdEventData>& events, const QPair<double, double>& positionRange);

private:
    QList<PdEventData> m_events;
    QSet<PdEventId> m_eventIds;
    QPair<double, double> m_positionRange{0.0, 0.0};
};

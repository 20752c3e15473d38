#pragma once

#include "processing/mapping/pdeventdata.h"
#include "viewmodels/abstractchannelview.h"

#include <QList>

// The view of a PD event channel: the channel's valid events as mapping records. The worker
// fills it, the GUI thread reads copies; both go through the view's lock.
class PdEventChannelView : public AbstractChannelView
{
    Q_OBJECT
public:
    PdEventChannelView(const QSharedPointer<AbstractChannel>& channel, int phaseId, int token,
                       QObject* parent = nullptr);

    bool isEmpty() const override;
    bool clear() override;

    int phaseId() const { return m_phaseId; }
    QList<PdEventData> events() const;
    void setEvents(const QList<PdEventData>& events);
    // Rereads the valid events of the view's channel; false when it is no PD event channel.
    bool refresh();

private:
    const int m_phaseId;
    QList<PdEventData> m_events;
};

#include "viewmodels/pdeventchannelview.h"

#include "data/channels/pdeventchannel.h"

PdEventChannelView::PdEventChannelView(const QSharedPointer<AbstractChannel>& channel, int phaseId,
                                       int token, QObject* parent)
    : AbstractChannelView(PdEvent, channel, ViewConfig(), token, parent)
    , m_phaseId(phaseId)
{}

bool PdEventChannelView::isEmpty() const
{
    QReadLocker locker(&m_lock);
    return m_events.isEmpty();
}

bool PdEventChannelView::clear()
{
    QWriteLocker locker(&m_lock);
    const bool changed = !m_events.isEmpty();
    m_events.clear();
    return changed;
}

QList<PdEventData> PdEventChannelView::events() const
{
    QReadLocker locker(&m_lock);
    return m_events;
}

void PdEventChannelView::setEvents(const QList<PdEventData>& events)
{
    QWriteLocker locker(&m_lock);
    m_events = events;
}

bool PdEventChannelView::refresh()
{
    const QSharedPointer<AbstractChannel> source = channel();
    const auto* pdChannel = dynamic_cast<const PdEventChannel*>(source.data());
    if (!pdChannel)
        return false;
    QList<int> indices;
    const PdEventWithIdList records = pdChannel->events(&indices);
    QList<PdEventData> events;
    events.reserve(records.size());
    for (int i = 0; i < records.size(); ++i) {
        const PdLocEvent& record = *records.at(i).first;
        PdEventData data(records.at(i).second, indices.value(i), pdChannel->key(), m_phaseId);
        // The mapping shows magnitudes and keeps the signs apart.
        data.setAmplitudes(qAbs(record.amplitude()), qAbs(record.secondAmplitude()));
        data.setPolarities(record.amplitude() >= 0.0, record.secondAmplitude() >= 0.0);
        data.setTimes(record.time(), record.secondTime());
        data.setPositions(record.position(), record.distanceFromFarEnd());
        data.setClassification(record.effectiveClass());
        data.setNearEnd(!record.fromFarEnd());
        data.setOperationMode(record.operationMode());
        data.setTestVoltage(record.testVoltage());
        events.append(data);
    }
    setEvents(events);
    return true;
}

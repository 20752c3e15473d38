/*
 * Fills the event record kept inside each mapping event, passing paired values on together so that
 * neither half goes stale. Polarities stay beside the record.
 */
#include "processing/mapping/pdeventdata.h"

PdEventData::PdEventData() = default;

PdEventData::PdEventData(const PdEventId& id, int index, const ChannelKey& channelKey, int phaseId)
    : m_id(id)
    , m_index(index)
    , m_channelKey(channelKey)
    , m_phaseId(phaseId)
    , m_isNull(false)
{}

PdEventData::~PdEventData() = default;

void PdEventData::setAmplitudes(double first, double second)
{
    m_event.setAmplitude(first);
    m_event.setSecondAmplitude(second);
}

void PdEventData::setTimes(double first, double second)
{
    m_event.setTime(first);
    m_event.setSecondTime(second);
}

void PdEventData::setPositions(double position, double distanceFromFarEnd)
{
    m_event.setPosition(position);
    m_event.setDistanceFromFarEnd(distanceFromFarEnd);
}

void PdEventData::setClassification(int classification)
{
    // Bits outside the mask are dropped. Reading back goes through effectiveClass(), so with
    // several class bits set the getter can return fewer than were written.
    m_event.setClassFlags(classification & MappingEventClass::AllClassesMask);
}

void PdEventData::setPolarities(bool first, bool second)
{
    m_firstAmplitudePositive = first;
    m_secondAmplitudePositive = second;
}

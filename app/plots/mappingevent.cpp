/*
 * Registers the classification flag types with Qt and builds an event, whose position is converted
 * from metres to the display length unit once, on construction; a later change of that unit leaves
 * existing events as they are.
 */
#include "plots/mappingevent.h"

#include "core/globalconfiguration.h"

#include <mutex>

void MappingEventClass::registerMetaTypes()
{
    static std::once_flag once;
    // Further calls, from other threads too, find the registration done.
    std::call_once(once, [] {
        qRegisterMetaType<MappingEventClass::Flag>("MappingEventClass::Flag");
        qRegisterMetaType<MappingEventClass::Flags>("MappingEventClass::Flags");
    });
}

MappingEvent::MappingEvent(int id, double positionMeters, double charge, bool polarity, double time,
                           double time2, double voltage, int classification, int mode,
                           int phaseIndex)
    : m_id(id)
    , m_position(GlobalConfiguration::instance()->metersToDisplayLength(positionMeters))
    , m_charge(charge)
    , m_classification(classification)
    , m_time(time)
    , m_time2(time2)
    , m_voltage(voltage)
    , m_mode(mode)
    , m_polarity(polarity)
    , m_phaseIndex(phaseIndex)
{}

MappingEvent::~MappingEvent() = default;

bool MappingEvent::polarity() const
{
    return m_polarity;
}

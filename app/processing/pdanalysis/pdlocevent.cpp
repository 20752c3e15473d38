/*
 * Holds the arithmetic of one located event: sample indices become times, a time difference
 * becomes a position, and class bits are reduced to the class that counts. The setters do not
 * trigger each other, so a caller computes times, then their difference, then the positions. The
 * record has a fixed byte layout, which is checked when the code is built.
 */
#include "processing/pdanalysis/pdlocevent.h"

#include <cstring>

PdLocEvent::PdLocEvent()
{
    // Zeroes the padding bytes along with the fields. This holds only while the class has no
    // virtual functions and no members that manage memory. The mode must be set afterwards, or it
    // would be wiped to 0.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    m_operationMode = -1;
}

void PdLocEvent::checkLayout()
{
    // These checks run at compile time, so the function need not be called. Moving or resizing a
    // field breaks the build here.
    static_assert(offsetof(PdLocEvent, m_removed) == 0, "removed at 0");
    static_assert(offsetof(PdLocEvent, m_padding1) == 1, "padding at 1");
    static_assert(offsetof(PdLocEvent, m_fromFarEnd) == 8, "fromFarEnd at 8");
    static_assert(offsetof(PdLocEvent, m_padding2) == 9, "padding at 9");
    static_assert(offsetof(PdLocEvent, m_amplitude) == 16, "amplitude at 16");
    static_assert(offsetof(PdLocEvent, m_secondAmplitude) == 24, "secondAmplitude at 24");
    static_assert(offsetof(PdLocEvent, m_time) == 32, "time at 32");
    static_assert(offsetof(PdLocEvent, m_secondTime) == 40, "secondTime at 40");
    static_assert(offsetof(PdLocEvent, m_timeDifference) == 48, "timeDifference at 48");
    static_assert(offsetof(PdLocEvent, m_position) == 56, "position at 56");
    static_assert(offsetof(PdLocEvent, m_distanceFromFarEnd) == 64, "distanceFromFarEnd at 64");
    static_assert(offsetof(PdLocEvent, m_testVoltage) == 72, "testVoltage at 72");
    static_assert(offsetof(PdLocEvent, m_reserved) == 80, "reserved at 80");
    static_assert(offsetof(PdLocEvent, m_classFlags) == 88, "classFlags at 88");
    static_assert(offsetof(PdLocEvent, m_operationMode) == 92, "operationMode at 92");
}

void PdLocEvent::clearPadding()
{
    std::memset(m_padding1, 0, sizeof(m_padding1));
    std::memset(m_padding2, 0, sizeof(m_padding2));
}

double PdLocEvent::setFirstTimeFromSample(double sampleIndex, double sampleRate)
{
    // Sample 250 at 125000000 samples per second gives 2 microseconds. The rate must not be 0.
    m_time = sampleIndex / sampleRate;
    return m_time;
}

double PdLocEvent::setSecondTimeFromSample(double sampleIndex, double sampleRate)
{
    m_secondTime = sampleIndex / sampleRate;
    return m_secondTime;
}

void PdLocEvent::setTimeDifference(double firstTime, double secondTime)
{
    m_timeDifference = secondTime - firstTime;
}

void PdLocEvent::setPosition(double timeDifference, double velocity, double cableLength)
{
    // The delay covers the distance twice, hence the half. With a length of 1000 m, 4 microseconds
    // and 160 m per microsecond, the far end is 320 m away and the position is 680 m. Nothing is
    // clamped, so a long delay gives a negative position.
    m_position = cableLength - timeDifference * velocity * 0.5;
}

void PdLocEvent::setDistanceFromFarEnd(double timeDifference, double velocity)
{
    m_distanceFromFarEnd = timeDifference * velocity * 0.5;
}

int32_t PdLocEvent::effectiveClass() const
{
    return effectiveClassOf(m_classFlags);
}

int32_t PdLocEvent::effectiveClassOf(int32_t flags)
{
    using namespace MappingEventClass;
    // The strongest system bit wins: high and low together give high. Low and default are not
    // ranked and can both remain.
    int32_t system = 0;
    if (flags & SystemHigh)
        system = SystemHigh;
    else if (flags & SystemMedium)
        system = SystemMedium;
    else
        system = flags & (SystemLow | SystemDefault);

    // The user bits are ranked on their own, in the order tested, so unknown with rejected gives
    // unknown. With none set only the system part is returned.
    int32_t user = 0;
    if (flags & UserValid)
        user = UserValid;
    else if (flags & Sensitivity)
        user = Sensitivity;
    else if (flags & UserUnknown)
        user = UserUnknown;
    else if (flags & UserRejected)
        user = UserRejected;
    return system | user;
}

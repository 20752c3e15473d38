#pragma once

#include "processing/pdanalysis/pdloceventclass.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <type_traits>

// One located PD event. PD event chunks store these records byte for byte, so the layout below
// is a file format: 96 bytes, little-endian, fields at fixed offsets.
class PdLocEvent
{
public:
    PdLocEvent();

    // Zeroes the padding after removed and after fromFarEnd; call before storing.
    void clearPadding();

    bool isRemoved() const { return m_removed; }
    void setRemoved(bool removed) { m_removed = removed; }
    bool fromFarEnd() const { return m_fromFarEnd; }
    void setFromFarEnd(bool fromFarEnd) { m_fromFarEnd = fromFarEnd; }

    double amplitude() const { return m_amplitude; }
    void setAmplitude(double value) { m_amplitude = value; }
    double secondAmplitude() const { return m_secondAmplitude; }
    void setSecondAmplitude(double value) { m_secondAmplitude = value; }

    double time() const { return m_time; }
    void setTime(double value) { m_time = value; }
    double secondTime() const { return m_secondTime; }
    void setSecondTime(double value) { m_secondTime = value; }
    // Both store and return sampleIndex / sampleRate.
    double setFirstTimeFromSample(double sampleIndex, double sampleRate);
    double setSecondTimeFromSample(double sampleIndex, double sampleRate);

    double timeDifference() const { return m_timeDifference; }
    void setTimeDifference(double value) { m_timeDifference = value; }
    void setTimeDifference(double firstTime, double secondTime);

    double position() const { return m_position; }
    void setPosition(double value) { m_position = value; }
    // velocity is the full propagation velocity; the pulse travels the distance twice.
    void setPosition(double timeDifference, double velocity, double cableLength);

    double distanceFromFarEnd() const { return m_distanceFromFarEnd; }
    void setDistanceFromFarEnd(double value) { m_distanceFromFarEnd = value; }
    void setDistanceFromFarEnd(double timeDifference, double velocity);

    double testVoltage() const { return m_testVoltage; }
    void setTestVoltage(double value) { m_testVoltage = value; }
    double reserved() const { return m_reserved; }

    int32_t classFlags() const { return m_classFlags; }
    void setClassFlags(int32_t flags) { m_classFlags = flags; }
    // The stored flags reduced to one system and one user class.
    int32_t effectiveClass() const;
    static int32_t effectiveClassOf(int32_t flags);

    int32_t operationMode() const { return m_operationMode; }
    void setOperationMode(int32_t mode) { m_operationMode = mode; }

private:
    bool m_removed;
    uint8_t m_padding1[7];
    bool m_fromFarEnd;
    uint8_t m_padding2[7];
    double m_amplitude;
    double m_secondAmplitude;
    double m_time;
    double m_secondTime;
    double m_timeDifference;
    double m_position;
    double m_distanceFromFarEnd;
    double m_testVoltage;
    double m_reserved;
    int32_t m_classFlags;
    int32_t m_operationMode;

    static void checkLayout();
};

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "stored PD events are little-endian");
static_assert(sizeof(PdLocEvent) == 96, "stored PD events are 96 bytes");
static_assert(sizeof(bool) == 1, "stored PD event flags are one byte");
static_assert(std::is_trivially_copyable<PdLocEvent>::value, "PD events are copied as bytes");
static_assert(std::is_standard_layout<PdLocEvent>::value, "PD event offsets are fixed");

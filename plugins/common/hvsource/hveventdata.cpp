/*
 * Holds the records in which a source reports measurements, messages, status flags and its safety
 * circuit. A measurement setter writes the value together with its mark, so a reader can tell a
 * delivered 0.0 from a value that was not delivered. The flag word is tested by a mask or turned
 * into text for display.
 */
#include "common/hvsource/hveventdata.h"

#include <QDebug>
#include <QStringList>

void MeasurementEventData::setCurrent(double current)
{
    m_current = current;
    m_values |= ValueCurrent;
}

void MeasurementEventData::setVoltage(double voltage)
{
    m_voltage = voltage;
    m_values |= ValueVoltage;
}

void MeasurementEventData::setCurrentMean(double currentMean)
{
    m_currentMean = currentMean;
    m_values |= ValueCurrentMean;
}

void MeasurementEventData::setVoltageMean(double voltageMean)
{
    m_voltageMean = voltageMean;
    m_values |= ValueVoltageMean;
}

void MeasurementEventData::setRemaining(const TestDuration& remaining)
{
    m_remaining = remaining;
    m_values |= ValueRemaining;
}

void MeasurementEventData::setCapacitance(double capacitance)
{
    m_capacitance = capacitance;
    m_values |= ValueCapacitance;
}

void MeasurementEventData::setFrequency(double frequency)
{
    m_frequency = frequency;
    m_values |= ValueFrequency;
}

// Marks and numbers both count: clearValueFlags() leaves the old numbers in place, so two records
// with the same marks can still differ by a value that neither marks as present.
bool MeasurementEventData::operator==(const MeasurementEventData& other) const
{
    return m_values == other.m_values && m_current == other.m_current &&
           m_voltage == other.m_voltage && m_currentMean == other.m_currentMean &&
           m_voltageMean == other.m_voltageMean && m_remaining == other.m_remaining &&
           m_capacitance == other.m_capacitance && m_frequency == other.m_frequency;
}

MessageEventData::MessageEventData(int statusType, const QString& message)
    : m_statusType(statusType)
    , m_message(message)
{}

MessageEventData::MessageEventData(int statusType, const QString& message, const QString& language,
                                   const QString& translatedMessage)
    : m_statusType(statusType)
    , m_message(message)
    , m_language(language)
    , m_translatedMessage(translatedMessage)
{}

bool MessageEventData::operator==(const MessageEventData& other) const
{
    return m_statusType == other.m_statusType && m_message == other.m_message &&
           m_language == other.m_language && m_translatedMessage == other.m_translatedMessage;
}

QString statusFlagsText(const QMap<int, bool>& setFlags)
{
    // The order of this table is the order of the text, so a new flag belongs at the place of its
    // value, highest first.
    static const struct
    {
        int flag;
        const char* text;
    } texts[] = {{StatusDischarging, "Discharging"},
                 {StatusParamsLocked, "ParamsLocked"},
                 {StatusStarted, "Started"},
                 {StatusHvRequested, "HvRequested"},
                 {StatusHv, "Hv"},
                 {StatusReady, "Ready"}};
    QStringList parts;
    for (const auto& entry : texts) {
        // Only the key counts: an entry of StatusHv with the value false still yields "Hv".
        if (setFlags.contains(entry.flag))
            parts << QLatin1String(entry.text);
    }
    return parts.join(QStringLiteral(", "));
}

StatusChangeEventData::StatusChangeEventData(StatusFlags flags)
    : m_flags(flags)
{}

bool StatusChangeEventData::testFlag(int mask) const
{
    // Without this case a zero mask would match every flag word, since the comparison below would
    // read 0 == 0.
    if (mask == 0)
        return int(m_flags) == 0;
    // With the flags 0x03 the mask 0x01 passes, while 0x05 fails because 0x04 is not set.
    return (int(m_flags) & mask) == mask;
}

SafetyCircuitEventData::SafetyCircuitEventData(int state)
    : m_state(state)
{}

QDebug operator<<(QDebug debug, const SafetyCircuitEventData& data)
{
    // Puts the caller's quoting back on return, as noquote() changes the stream itself.
    QDebugStateSaver saver(debug);
    debug.noquote() << QStringLiteral("%1").arg(data.state());
    return debug;
}

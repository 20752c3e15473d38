#pragma once

#include "common/hvsource/testduration.h"

#include <QFlags>
#include <QMap>
#include <QMetaType>
#include <QString>

class QDebug;

// Measured values of a source; the flag set says which of them the source delivered.
class MeasurementEventData
{
public:
    enum ValueFlag
    {
        ValueCurrent = 0x01,
        ValueVoltage = 0x02,
        ValueCurrentMean = 0x04,
        ValueVoltageMean = 0x08,
        ValueRemaining = 0x10,
        ValueCapacitance = 0x20,
        ValueFrequency = 0x40,
    };
    Q_DECLARE_FLAGS(Values, ValueFlag)

    // A setter stores its value and marks it present; only clearValueFlags clears the marks.
    void setCurrent(double current);
    void setVoltage(double voltage);
    void setCurrentMean(double currentMean);
    void setVoltageMean(double voltageMean);
    void setRemaining(const TestDuration& remaining);
    void setCapacitance(double capacitance);
    void setFrequency(double frequency);

    Values values() const { return m_values; }
    // Whether any of the seven value marks is set; higher bits are not looked at.
    bool hasValues() const { return (int(m_values) & 0x7F) != 0; }
    // Clears every mark and keeps the values, for a record that is filled again each time.
    void clearValueFlags() { m_values = Values(); }
    bool testValue(ValueFlag flag) const { return m_values.testFlag(flag); }
    double current() const { return m_current; }
    double voltage() const { return m_voltage; }
    double currentMean() const { return m_currentMean; }
    double voltageMean() const { return m_voltageMean; }
    TestDuration remaining() const { return m_remaining; }
    double capacitance() const { return m_capacitance; }
    double frequency() const { return m_frequency; }

    bool operator==(const MeasurementEventData& other) const;

private:
    Values m_values;
    double m_current = 0.0;
    double m_voltage = 0.0;
    double m_currentMean = 0.0;
    double m_voltageMean = 0.0;
    TestDuration m_remaining;
    double m_capacitance = 0.0;
    double m_frequency = 0.0;
};

// A message of the source for the operator. The status type is the kind of device notification
// it becomes (StatusType: 0 information, 1 error, 2 warning).
class MessageEventData
{
public:
    MessageEventData() = default;
    MessageEventData(int statusType, const QString& message);
    MessageEventData(int statusType, const QString& message, const QString& language,
                     const QString& translatedMessage);

    int statusType() const { return m_statusType; }
    QString message() const { return m_message; }
    QString language() const { return m_language; }
    QString translatedMessage() const { return m_translatedMessage; }

    bool operator==(const MessageEventData& other) const;

private:
    int m_statusType = 0;
    QString m_message;
    QString m_language = QStringLiteral("undefined");
    QString m_translatedMessage;
};

enum StatusFlag
{
    StatusReady = 0x01,
    StatusHv = 0x02,
    StatusHvRequested = 0x04,
    StatusStarted = 0x08,
    StatusParamsLocked = 0x10,
    StatusDischarging = 0x20,
};
Q_DECLARE_FLAGS(StatusFlags, StatusFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(StatusFlags)

// The texts of the set flags from the highest flag to the lowest, joined by ", "
// ("Discharging, Hv, Ready"). The map holds the set flags only; its values are not read.
QString statusFlagsText(const QMap<int, bool>& setFlags);

// The complete flag word after a change.
class StatusChangeEventData
{
public:
    StatusChangeEventData() = default;
    explicit StatusChangeEventData(StatusFlags flags);

    StatusFlags flags() const { return m_flags; }
    // All bits of the mask set; a zero mask only when no flag is set.
    bool testFlag(int mask) const;

    bool operator==(const StatusChangeEventData& other) const { return m_flags == other.m_flags; }

private:
    StatusFlags m_flags;
};

// The safety circuit: 0 closed, 0x1 open for another or an unknown reason, 0x2 open at the
// emergency switch, 0x4 open at the interlock.
class SafetyCircuitEventData
{
public:
    SafetyCircuitEventData() = default;
    explicit SafetyCircuitEventData(int state);

    int state() const { return m_state; }
    bool isClosed() const { return m_state == 0; }

    bool operator==(const SafetyCircuitEventData& other) const { return m_state == other.m_state; }

private:
    int m_state = 0;
};

QDebug operator<<(QDebug debug, const SafetyCircuitEventData& data);

Q_DECLARE_OPERATORS_FOR_FLAGS(MeasurementEventData::Values)
Q_DECLARE_METATYPE(MeasurementEventData)
Q_DECLARE_METATYPE(MessageEventData)
Q_DECLARE_METATYPE(StatusChangeEventData)
Q_DECLARE_METATYPE(SafetyCircuitEventData)

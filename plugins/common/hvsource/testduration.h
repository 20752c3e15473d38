#pragma once

#include <QFlags>
#include <QMetaType>
#include <QTime>

class QDebug;

// The length of a test: a time (a time of day read as a duration from 00:00:00) or a number
// of shots. Each bit of the type is tested on its own.
class TestDuration
{
public:
    enum TypeFlag
    {
        TestDurationUndefined = 0,
        TestDurationTime = 0x1,
        TestDurationShotCount = 0x2,
    };
    Q_DECLARE_FLAGS(Type, TypeFlag)

    TestDuration() = default;
    explicit TestDuration(const QTime& time);
    explicit TestDuration(int shotCount);

    bool isValid() const { return m_type != TestDurationUndefined; }
    Type type() const { return m_type; }
    QTime time() const { return m_time; }
    int shotCount() const { return m_shotCount; }

    bool operator==(const TestDuration& other) const
    {
        return m_type == other.m_type && m_time == other.m_time && m_shotCount == other.m_shotCount;
    }
    bool operator!=(const TestDuration& other) const { return !(*this == other); }

private:
    Type m_type = TestDurationUndefined;
    QTime m_time;
    int m_shotCount = 0;
};

// "TestDuration [shotcount = 3, time = 00:30:00]", each part only when its bit is set.
QDebug operator<<(QDebug debug, const TestDuration& duration);

Q_DECLARE_OPERATORS_FOR_FLAGS(TestDuration::Type)
Q_DECLARE_METATYPE(TestDuration)

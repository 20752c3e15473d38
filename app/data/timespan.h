#pragma once

#include <QMetaType>
#include <QString>
#include <QTime>
#include <QtGlobal>

class QDebug;

// Closed interval of time in seconds on the measurement time axis; serves absolute positions and
// durations alike. The default value is the null timespan (0, -1), which is invalid.
//
// The interval operations treat [b, e] as a rectangle of width max(e - b, 0): a span of zero
// length contains and intersects nothing, and spans that only touch do not intersect. Chunk
// caches, change sets and views depend on exactly these rules.
class Timespan
{
public:
    Timespan() = default;
    Timespan(double begin, double end)
        : m_begin(begin)
        , m_end(end)
    {}

    double begin() const { return m_begin; }
    double end() const { return m_end; }

    // Store t when it keeps the span valid; with force a t on the wrong side swaps the ends
    // instead. False when nothing was stored.
    bool setBegin(double t, bool force);
    bool setEnd(double t, bool force);

    bool isValid() const { return m_end >= m_begin; }
    bool isNull() const { return m_begin == 0.0 && m_end == -1.0; }
    bool isEmpty() const { return !isValid() || length() == 0.0; }
    double length() const { return m_end > m_begin ? m_end - m_begin : 0.0; }
    double center() const { return m_begin + length() / 2.0; }

    bool contains(const Timespan& other) const;
    bool contains(double t) const;
    bool intersects(const Timespan& other) const;
    // [0, 0] when both are valid but do not intersect; the null span when either is invalid.
    Timespan intersected(const Timespan& other) const;
    bool containsOrIntersects(const Timespan& other) const;
    Timespan& unite(const Timespan& other);
    Timespan& normalize();

    // rounding 1: nearest second, 2: nearest minute, 3: nearest hour, else to the millisecond.
    // The time of day wraps after 24 hours.
    QTime lengthAsTime(int rounding) const;
    QString toString() const;

    // Shifting by one first makes values near zero compare sensibly.
    bool operator==(const Timespan& other) const;
    bool operator!=(const Timespan& other) const { return !(*this == other); }
    bool operator<(const Timespan& other) const
    {
        if (m_begin < other.m_begin)
            return true;
        if (other.m_begin < m_begin)
            return false;
        return m_end < other.m_end;
    }

    static bool beginLessThan(const Timespan& a, const Timespan& b)
    {
        return a.m_begin < b.m_begin;
    }
    // Times whose nanosecond count does not fit in 64 bits (and non-finite times) come back
    // unchanged.
    static double roundToNanoseconds(double t);

private:
    bool containsInstant(double t) const;

    double m_begin = 0.0;
    double m_end = -1.0;
};

QDebug operator<<(QDebug debug, const Timespan& timespan);

// All data of a channel, whatever its time.
extern const Timespan InfiniteTimespan;
// All data from time 0 on.
extern const Timespan PositiveTimespan;

Q_DECLARE_METATYPE(Timespan)

/*
 * Implements the arithmetic of time spans held as two doubles. The setters store only values that
 * leave begin at or below end, and the queries turn invalid spans away before comparing any
 * bounds. Combining two spans yields an ordinary span again, so results can be fed into further
 * calls.
 */
#include "data/timespan.h"

#include <QDebug>

#include <cmath>
#include <limits>

const Timespan InfiniteTimespan(std::numeric_limits<double>::lowest(),
                                std::numeric_limits<double>::max());
const Timespan PositiveTimespan(0.0, std::numeric_limits<double>::max());

namespace {

// The difference may be at most 1e-12 of the smaller magnitude: near 1000 s, values up to 1 ns
// apart are equal. Zero matches only zero.
bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1000000000000.0 <= std::min(std::abs(a), std::abs(b));
}

constexpr double MSecsPerDay = 24.0 * 60.0 * 60.0 * 1000.0;

} // namespace

bool Timespan::setBegin(double t, bool force)
{
    if (t <= m_end) {
        m_begin = t;
        return true;
    }
    if (!force)
        return false;
    // The old end becomes the begin: a forced begin of 8 on [2, 5] gives [5, 8].
    m_begin = m_end;
    m_end = t;
    return true;
}

bool Timespan::setEnd(double t, bool force)
{
    if (t >= m_begin) {
        m_end = t;
        return true;
    }
    if (!force)
        return false;
    // Mirror case: a forced end of 1 on [2, 5] gives [1, 2]. The old begin must be copied before
    // it is overwritten.
    m_end = m_begin;
    m_begin = t;
    return true;
}

bool Timespan::containsInstant(double t) const
{
    return length() > 0.0 && m_begin <= t && t <= m_end;
}

bool Timespan::contains(double t) const
{
    if (!isValid()) {
        qDebug() << Q_FUNC_INFO << "Timespan is not valid!";
        return false;
    }
    return containsInstant(t);
}

bool Timespan::contains(const Timespan& other) const
{
    if (!isValid() || !other.isValid())
        return false;
    // A zero-length span is tested as an instant: [3, 3] lies in [1, 5].
    if (other.length() > 0.0)
        return length() > 0.0 && m_begin <= other.m_begin && other.m_end <= m_end;
    return containsInstant(other.m_begin);
}

bool Timespan::intersects(const Timespan& other) const
{
    if (!isValid() || !other.isValid() || length() <= 0.0 || other.length() <= 0.0)
        return false;
    return m_begin < other.m_end && other.m_begin < m_end;
}

Timespan Timespan::intersected(const Timespan& other) const
{
    if (!isValid() || !other.isValid())
        return Timespan();
    if (!intersects(other))
        return Timespan(0.0, 0.0);
    return Timespan(std::max(m_begin, other.m_begin), std::min(m_end, other.m_end));
}

bool Timespan::containsOrIntersects(const Timespan& other) const
{
    // contains() adds the zero-length spans that intersects() rejects.
    return contains(other) || intersects(other);
}

// An invalid span is neutral here, so a default Timespan can start an accumulation. Gaps are
// covered too: [0, 1] and [4, 5] give [0, 5].
Timespan& Timespan::unite(const Timespan& other)
{
    if (!isValid()) {
        *this = other;
        return *this;
    }
    if (!other.isValid())
        return *this;
    m_begin = std::min(m_begin, other.m_begin);
    m_end = std::max(m_end, other.m_end);
    return *this;
}

Timespan& Timespan::normalize()
{
    // Without the null check, (0, -1) would turn into the valid span [-1, 0].
    if (!isNull() && m_begin > m_end)
        std::swap(m_begin, m_end);
    return *this;
}

QTime Timespan::lengthAsTime(int rounding) const
{
    // The milliseconds are reduced to one day before they become an int: a span of weeks (or
    // an all-time span) gives the same wrapped time of day instead of an overflow.
    double msecs = std::trunc(length() * 1000.0);
    // 90000 s reduces to 01:00. The length of InfiniteTimespan overflows to infinity and counts as
    // 0.
    msecs = std::isfinite(msecs) ? std::fmod(msecs, MSecsPerDay) : 0.0;
    QTime time = QTime(0, 0).addMSecs(int(msecs));
    // Rounding adds half a unit, then drops the smaller fields; 23:59:45 to the minute wraps to
    // 00:00.
    switch (rounding) {
    case 1:
        time = time.addMSecs(500);
        return QTime(time.hour(), time.minute(), time.second());
    case 2:
        time = time.addSecs(30);
        return QTime(time.hour(), time.minute());
    case 3:
        time = time.addSecs(1800);
        return QTime(time.hour(), 0);
    default:
        return time;
    }
}

QString Timespan::toString() const
{
    return QStringLiteral("[%1, %2)").arg(m_begin, 0, 'g', 10).arg(m_end, 0, 'g', 10);
}

// Approximate, while operator< is exact: spans that compare equal here can still be separate keys
// in a QMap.
bool Timespan::operator==(const Timespan& other) const
{
    return fuzzyEqual(m_begin + 1.0, other.m_begin + 1.0) &&
           fuzzyEqual(m_end + 1.0, other.m_end + 1.0);
}

double Timespan::roundToNanoseconds(double t)
{
    // 2^63: the first value whose conversion to a 64-bit integer is no longer defined.
    constexpr double Limit = 9223372036854775808.0;
    const double scaled = t * 1e9 + 0.5;
    if (!std::isfinite(scaled) || scaled >= Limit || scaled <= -Limit)
        return t;
    return double(qint64(scaled)) / 1e9;
}

QDebug operator<<(QDebug debug, const Timespan& timespan)
{
    debug.nospace() << "[" << QString::number(timespan.begin(), 'g', 10) << ", "
                    << QString::number(timespan.end(), 'g', 10) << ")";
    return debug.space();
}

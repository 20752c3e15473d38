#pragma once

#include <QMetaType>
#include <QtGlobal>

// Closed interval of time in seconds on the measurement time axis. The default value is the null
// timespan (0, -1), which is invalid.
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

    bool isValid() const { return m_end >= m_begin; }
    bool isNull() const { return m_begin == 0.0 && m_end == -1.0; }

    // Shifting by one first makes values near zero compare sensibly.
    bool operator==(const Timespan& other) const
    {
        return qFuzzyCompare(m_begin + 1.0, other.m_begin + 1.0) &&
               qFuzzyCompare(m_end + 1.0, other.m_end + 1.0);
    }
    bool operator!=(const Timespan& other) const { return !(*this == other); }

    bool operator<(const Timespan& other) const
    {
        if (m_begin < other.m_begin)
            return true;
        if (other.m_begin < m_begin)
            return false;
        return m_end < other.m_end;
    }

private:
    double m_begin = 0.0;
    double m_end = -1.0;
};

Q_DECLARE_METATYPE(Timespan)

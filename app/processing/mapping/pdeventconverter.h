#pragma once

#include "data/pdeventid.h"
#include "processing/mapping/pdeventdata.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QVector>

#include <vector>

// One pass over the stored events of a mapping container: applies the amplitude and
// test-voltage windows, sorts the accepted records per phase and measures the largest amplitude,
// the largest test voltage and the position range of all events.
class PdEventConverter
{
public:
    PdEventConverter();
    virtual ~PdEventConverter();

    void setAmplitudeRange(double min, double max);
    // The window is widened on both sides by tolerance x peakOperatingVoltage; its lower end
    // never drops below 0.
    void setTestVoltageWindow(const QPair<double, double>& range, double tolerance,
                              double peakOperatingVoltage);
    void setAcceptAllEvents(bool acceptAll) { m_acceptAllEvents = acceptAll; }

    // The accepted lists point into events, which must outlive the results and not detach.
    void convert(QHash<PdEventId, PdEventData>& events);
    // The same pass over events in the given order, without collecting ids: accepted[i] tells
    // whether events[i] passed, and the accepted lists are filled only when collectAccepted is
    // set. rejectedIds() stays empty.
    void convert(const QVector<PdEventData*>& events, std::vector<char>& accepted,
                 bool collectAccepted);

    bool accepts(const PdEventData& event) const;
    // Defined here: the container asks it of every event on each filter change.
    bool accepts(double amplitude, double testVoltage, int operationMode) const
    {
        if (m_acceptAllEvents)
            return true;
        if (!fuzzyEqual(amplitude, m_amplitudeMax) &&
            (qAbs(amplitude) < m_amplitudeMin || qAbs(amplitude) > m_amplitudeMax))
            return false;
        if (operationMode != DisturbanceLevelMode && operationMode != SensitivityCheckMode &&
            !(testVoltage > 0.0))
            return false;
        if (!fuzzyEqual(testVoltage, m_testVoltageMax) &&
            (qAbs(testVoltage) < m_testVoltageMin || qAbs(testVoltage) > m_testVoltageMax))
            return false;
        return true;
    }

    bool positionRangeSet() const { return m_positionRangeSet; }
    double positionMin() const { return m_positionMin; }
    double positionMax() const { return m_positionMax; }
    const QSet<PdEventId>& rejectedIds() const { return m_rejectedIds; }
    const QHash<int, QList<PdLocEvent*>>& acceptedByPhase() const { return m_acceptedByPhase; }
    double maxAmplitude() const { return m_maxAmplitude; }
    double maxTestVoltage() const { return m_maxTestVoltage; }
    bool acceptAllEvents() const { return m_acceptAllEvents; }
    double amplitudeMin() const { return m_amplitudeMin; }
    double amplitudeMax() const { return m_amplitudeMax; }
    double testVoltageMin() const { return m_testVoltageMin; }
    double testVoltageMax() const { return m_testVoltageMax; }

private:
    static constexpr int DisturbanceLevelMode = 4;
    static constexpr int SensitivityCheckMode = 10;

    // Window bounds come from slider values that went through unit conversions; an event sitting
    // exactly on the upper bound must not fall out by rounding.
    static bool fuzzyEqual(double a, double b)
    {
        return qAbs(a - b) * 1000000000000.0 <= qMin(qAbs(a), qAbs(b));
    }

    void reset();
    void measure(const PdEventData& event);

    bool m_positionRangeSet = false;
    double m_positionMin = 0.0;
    double m_positionMax = 0.0;
    QSet<PdEventId> m_rejectedIds;
    QHash<int, QList<PdLocEvent*>> m_acceptedByPhase;
    double m_maxAmplitude = 0.0;
    double m_maxTestVoltage = 0.0;
    bool m_acceptAllEvents = false;
    double m_amplitudeMin;
    double m_amplitudeMax;
    double m_testVoltageMin;
    double m_testVoltageMax;
};

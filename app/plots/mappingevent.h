#pragma once

#include "plots/mappingeventclass.h"

// One located PD event handed to the mapping plot. Its creator owns it; the plot keeps only ids
// and copies of what it draws. The position is kept in the display length unit.
class MappingEvent
{
public:
    MappingEvent(int id, double positionMeters, double charge, bool polarity, double time,
                 double time2, double voltage, int classification, int mode, int phaseIndex);
    virtual ~MappingEvent();

    int id() const { return m_id; }
    double position() const { return m_position; }
    double charge() const { return m_charge; }
    int classification() const { return m_classification; }
    void setClassification(int classification) { m_classification = classification; }
    double time() const { return m_time; }
    double time2() const { return m_time2; }
    double voltage() const { return m_voltage; }
    int mode() const { return m_mode; }
    bool polarity() const;
    int phaseIndex() const { return m_phaseIndex; }

private:
    int m_id;
    double m_position;
    double m_charge;
    int m_classification;
    double m_time;
    double m_time2;
    double m_voltage;
    int m_mode;
    bool m_polarity;
    int m_phaseIndex;
};

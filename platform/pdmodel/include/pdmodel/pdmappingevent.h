/*
 * Keeps the measured values of one site and the id of the report it belongs to. Every setter uses
 * setField with its own property number, 3 to 10, so a value equal to the stored one neither marks
 * the record changed nor notifies.
 */
#pragma once

#include "pdmodel/pdrecord.h"

#include <QUuid>

namespace PD::Entities {

// One located PD site of a report.
class PdMappingEvent : public PdRecord
{
public:
    PdMappingEvent();
    ~PdMappingEvent() override;

    const QUuid& reportId() const { return m_reportId; }
    void setReportId(const QUuid& id) { setField(m_reportId, id, 3); }
    double load() const { return m_load; }
    void setLoad(double value) { setField(m_load, value, 4); }
    int phaseIndex() const { return m_phaseIndex; }
    void setPhaseIndex(int index) { setField(m_phaseIndex, index, 5); }
    int classification() const { return m_classification; }
    void setClassification(int value) { setField(m_classification, value, 6); }
    bool polarity() const { return m_polarity; }
    // A fresh record already holds false, so setting false on it is no change and sends no
    // notification.
    void setPolarity(bool value) { setField(m_polarity, value, 7); }
    double voltage() const { return m_voltage; }
    void setVoltage(double value) { setField(m_voltage, value, 8); }
    double position() const { return m_position; }
    void setPosition(double value) { setField(m_position, value, 9); }
    int mode() const { return m_mode; }
    void setMode(int value) { setField(m_mode, value, 10); }

private:
    QUuid m_reportId;
    double m_load = 0.0;
    // No phase is chosen yet at -1; a first setPhaseIndex(0) therefore differs and is reported.
    int m_phaseIndex = -1;
    int m_classification = 0;
    bool m_polarity = false;
    double m_voltage = 0.0;
    double m_position = 0.0;
    int m_mode = 0;
};

} // namespace PD::Entities

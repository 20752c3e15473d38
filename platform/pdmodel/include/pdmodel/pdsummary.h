/*
 * Collects the states of a report's checks and its highest applied voltage in one change-tracked
 * record that names the report by id. The states are independent flags: no setter touches another
 * flag, and no overall verdict is computed here. Property numbers run from 3 to 13 in the order of
 * the accessors and must stay distinct, since a notification carries only the record and that
 * number.
 */
#pragma once

#include "pdmodel/pdrecord.h"

#include <QUuid>

namespace PD::Entities {

// The pass/fail summary of a report.
class PdSummary : public PdRecord
{
public:
    PdSummary();
    ~PdSummary() override;

    const QUuid& reportId() const { return m_reportId; }
    void setReportId(const QUuid& id) { setField(m_reportId, id, 3); }
    bool pdivState() const { return m_pdivState; }
    void setPdivState(bool state) { setField(m_pdivState, state, 4); }
    bool pdevState() const { return m_pdevState; }
    void setPdevState(bool state) { setField(m_pdevState, state, 5); }
    bool noiseState() const { return m_noiseState; }
    void setNoiseState(bool state) { setField(m_noiseState, state, 6); }
    bool dataState() const { return m_dataState; }
    void setDataState(bool state) { setField(m_dataState, state, 7); }
    bool vwdState() const { return m_vwdState; }
    void setVwdState(bool state) { setField(m_vwdState, state, 8); }
    bool dacPosState() const { return m_dacPosState; }
    void setDacPosState(bool state) { setField(m_dacPosState, state, 9); }
    bool dacNegState() const { return m_dacNegState; }
    void setDacNegState(bool state) { setField(m_dacNegState, state, 10); }
    bool vlfCrState() const { return m_vlfCrState; }
    void setVlfCrState(bool state) { setField(m_vlfCrState, state, 11); }
    // State of the sine-wave VLF test.
    bool sineVlfState() const { return m_sineVlfState; }
    void setSineVlfState(bool state) { setField(m_sineVlfState, state, 12); }
    double maxAppliedVoltage() const { return m_maxAppliedVoltage; }
    // The value is stored as given, with no comparison against the previous maximum, so a lower
    // voltage replaces a higher one.
    void setMaxAppliedVoltage(double voltage) { setField(m_maxAppliedVoltage, voltage, 13); }

private:
    QUuid m_reportId;
    // The states start at false, which therefore stands both for a state set to false and for one
    // that was never set.
    bool m_pdivState = false;
    bool m_pdevState = false;
    bool m_noiseState = false;
    bool m_dataState = false;
    bool m_vwdState = false;
    bool m_dacPosState = false;
    bool m_dacNegState = false;
    bool m_vlfCrState = false;
    bool m_sineVlfState = false;
    double m_maxAppliedVoltage = 0.0;
};

} // namespace PD::Entities

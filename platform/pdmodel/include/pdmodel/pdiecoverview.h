/*
 * Carries the figures of one phase as a change-tracked record, linked to its report by id alone.
 * Setters go through setField: an equal value is ignored, a different one is stored, marks the
 * record changed and sends a notification. The numbers 3 to 12 tell the receiver which field
 * changed, so a new field needs a number of its own.
 */
#pragma once

#include "pdmodel/pdrecord.h"

#include <QMap>
#include <QUuid>

namespace PD::Entities {

// The values of the IEC summary table for one phase of a report.
class PdIecOverview : public PdRecord
{
public:
    // Test voltage -> charge.
    using ChargeMap = QMap<double, double>;

    PdIecOverview();
    ~PdIecOverview() override;

    const QUuid& reportId() const { return m_reportId; }
    void setReportId(const QUuid& id) { setField(m_reportId, id, 3); }
    int phaseIndex() const { return m_phaseIndex; }
    void setPhaseIndex(int index) { setField(m_phaseIndex, index, 4); }
    double groundNoise() const { return m_groundNoise; }
    // As with the other double fields, storing NaN twice marks the record changed both times.
    void setGroundNoise(double value) { setField(m_groundNoise, value, 5); }
    double sensitivityLevel() const { return m_sensitivityLevel; }
    void setSensitivityLevel(double value) { setField(m_sensitivityLevel, value, 6); }
    double frequency() const { return m_frequency; }
    void setFrequency(double value) { setField(m_frequency, value, 7); }
    double pdivVoltage() const { return m_pdivVoltage; }
    void setPdivVoltage(double value) { setField(m_pdivVoltage, value, 8); }
    double pdevVoltage() const { return m_pdevVoltage; }
    void setPdevVoltage(double value) { setField(m_pdevVoltage, value, 9); }
    double pdivMaxCharge() const { return m_pdivMaxCharge; }
    void setPdivMaxCharge(double value) { setField(m_pdivMaxCharge, value, 10); }
    const ChargeMap& maxCharges() const { return m_maxCharges; }
    // The map is compared and replaced as a whole: to add one voltage, copy the map, insert into
    // the copy and set that, which gives one notification.
    void setMaxCharges(const ChargeMap& charges) { setField(m_maxCharges, charges, 11); }
    const ChargeMap& medCharges() const { return m_medCharges; }
    void setMedCharges(const ChargeMap& charges) { setField(m_medCharges, charges, 12); }

private:
    QUuid m_reportId;
    // Starts at -1, so setting phase 0 on a fresh record counts as a change.
    int m_phaseIndex = -1;
    double m_groundNoise = 0.0;
    double m_sensitivityLevel = 0.0;
    double m_frequency = 0.0;
    double m_pdivVoltage = 0.0;
    double m_pdevVoltage = 0.0;
    double m_pdivMaxCharge = 0.0;
    ChargeMap m_maxCharges;
    ChargeMap m_medCharges;
};

} // namespace PD::Entities

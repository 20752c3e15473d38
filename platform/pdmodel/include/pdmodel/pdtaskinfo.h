/*
 * Stores descriptive data about the test system beside the report it names by id, with the
 * compare-then-store setters of PdRecord. The values are kept as given, with no check of their
 * format.
 */
#pragma once

#include "pdmodel/pdrecord.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace PD::Entities {

// System and calibration data of the test behind a report.
class PdTaskInfo : public PdRecord
{
public:
    PdTaskInfo();
    ~PdTaskInfo() override;

    const QUuid& reportId() const { return m_reportId; }
    void setReportId(const QUuid& id) { setField(m_reportId, id, 3); }
    const QString& softwareVersion() const { return m_softwareVersion; }
    // A null and an empty QString compare equal, so setting "" on a fresh record changes nothing.
    void setSoftwareVersion(const QString& text) { setField(m_softwareVersion, text, 4); }
    const QString& systemType() const { return m_systemType; }
    void setSystemType(const QString& text) { setField(m_systemType, text, 5); }
    const QString& serialNumber() const { return m_serialNumber; }
    void setSerialNumber(const QString& text) { setField(m_serialNumber, text, 6); }
    const QDateTime& calibrationDate() const { return m_calibrationDate; }
    void setCalibrationDate(const QDateTime& date) { setField(m_calibrationDate, date, 7); }

private:
    QUuid m_reportId;
    QString m_softwareVersion;
    QString m_systemType;
    QString m_serialNumber;
    // Invalid until set; check isValid() before using it.
    QDateTime m_calibrationDate;
};

} // namespace PD::Entities

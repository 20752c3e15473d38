/*
 * Describes one job as a change-tracked record that refers to its cable and station by id, so
 * neither object has to be loaded with it. Setters compare before they store, and equality is that
 * of the Qt type, which decides what counts as a change.
 */
#pragma once

#include "pdmodel/pdrecord.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace PD::Entities {

// One diagnosis job: its cable and station, the folder of its data and who did it.
class PdTask : public PdRecord
{
public:
    PdTask();
    ~PdTask() override;

    const QUuid& CableId() const { return m_cableId; }
    void SetCableId(const QUuid& id) { setField(m_cableId, id, 3); }
    const QUuid& StationId() const { return m_stationId; }
    void SetStationId(const QUuid& id) { setField(m_stationId, id, 4); }
    const QDateTime& CreationDate() const { return m_creationDate; }
    // QDateTime compares moments: 12:00 UTC equals 14:00 at UTC+2, so setting the second over the
    // first keeps the first, time zone included.
    void SetCreationDate(const QDateTime& date) { setField(m_creationDate, date, 5); }
    const QString& Tester() const { return m_tester; }
    void SetTester(const QString& tester) { setField(m_tester, tester, 6); }
    const QString& Path() const { return m_path; }
    void SetPath(const QString& path) { setField(m_path, path, 7); }
    const QString& Comment() const { return m_comment; }
    void SetComment(const QString& comment) { setField(m_comment, comment, 8); }
    const QStringList& Devices() const { return m_devices; }
    // Order counts in the comparison, so the same devices in another sequence are a change.
    void SetDevices(const QStringList& devices) { setField(m_devices, devices, 9); }
    const QString& OndixRecommentations() const { return m_recommendations; }
    void SetOndixRecommentation(const QString& text) { setField(m_recommendations, text, 10); }

private:
    QUuid m_cableId;
    QUuid m_stationId;
    QDateTime m_creationDate;
    QString m_tester;
    QString m_path;
    QString m_comment;
    QStringList m_devices;
    QString m_recommendations;
};

} // namespace PD::Entities

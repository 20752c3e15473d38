#pragma once

#include "exchange/taskreaderinterface.h"

#include <QObject>

class DataImportSession;

namespace OndixImporter {

class OndixSession;

// Offers the one task of an oscillating-wave folder with its measurements and hands their
// channel data over as the session's load queue delivers them.
class OndixTaskReader : public QObject, public TaskReaderInterface
{
    Q_OBJECT
public:
    // The parent is the session read from; a session of another kind counts as none.
    explicit OndixTaskReader(DataImportSession* session);

    // Parses and scans the folder (once per task node); true when it holds "StartMask.dat".
    bool load() override;
    // One new id while the task has a measurement, else none.
    QList<QUuid> takeTasks() override;
    QSharedPointer<TaskNode> takeTask(const QUuid& id) override;
    QVariant parameterData(int queryId, int parameterId) override;
    bool requestMeasurementData(int queryId) override;
    bool takeChannelData(int queryId, int token, ChannelData* data) override;
    // The format has no measurement folder to copy.
    bool copyMeasurementData(int queryId) override;
    QSharedPointer<MeasurementNode> measurementInfo(int queryId) override;
    // No report file is copied: every id comes back.
    QVector<QUuid> copyReports(const QVector<QUuid>& reportIds) override;

private:
    OndixSession* m_session = nullptr;
};

} // namespace OndixImporter

#pragma once

#include "exchange/taskreaderinterface.h"

#include <QHash>
#include <QObject>
#include <QStringList>

class KelImportSession;

// Reads the tasks of the chosen "data.keld" and stages what the import needs of them in the
// program's data folder: a measurement folder a/b/c goes to a/b/temp/c, a task's "Report.pdf" to
// its task folder's "temp". Nothing is read from outside the document's folder or written
// outside the data folder. A cancel takes the report copies away again.
class KelTaskReader : public QObject, public TaskReaderInterface
{
    Q_OBJECT
public:
    explicit KelTaskReader(KelImportSession* session);

    bool load() override;
    QList<QUuid> takeTasks() override;
    QSharedPointer<TaskNode> takeTask(const QUuid& id) override;
    // This format carries no parameter values and no channel data.
    QVariant parameterData(int queryId, int parameterId) override;
    bool requestMeasurementData(int queryId) override;
    bool takeChannelData(int queryId, int token, ChannelData* data) override;
    bool copyMeasurementData(int queryId) override;
    QSharedPointer<MeasurementNode> measurementInfo(int queryId) override;
    QVector<QUuid> copyReports(const QVector<QUuid>& reportIds) override;

    // The staging folder of a measurement path, absolute below the data folder; empty, with a
    // warning, for a path without a folder.
    QString measurementTargetFolder(const QString& measurementPath) const;

public slots:
    void onCancelRequested();

private:
    void indexMeasurements();
    // The staging folder relative to the data folder; empty without a folder.
    QString stagingFolder(const QString& measurementPath) const;

    KelImportSession* m_session = nullptr;
    QHash<int, QSharedPointer<MeasurementNode>> m_measurements;
    // The session's document the index was made from.
    int m_indexedGeneration = -1;
    QStringList m_copiedFiles;
};

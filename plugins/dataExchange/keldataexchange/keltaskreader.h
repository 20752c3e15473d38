#pragma once

#include "exchange/taskreaderinterface.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <memory>

class KelImportSession;
struct PendingCopy;

// Reads the tasks of the chosen "data.keld" and stages what the import needs of them in the
// program's data folder: a measurement folder a/b/c goes to a/b/temp/c, a task's "Report.pdf" to
// its task folder's "temp". Nothing is read from outside the document's folder or written
// outside the data folder. A cancel takes the report copies away again.
//
// A measurement's folder is copied on a worker thread of the reader's own, one folder after
// the other in the order asked for: copyMeasurementData checks what it can at once and returns,
// the end (finished or failed, with why on the node) comes back queued on the session's thread,
// and while a copy goes on the session reports its progress. A cancel (the session's release)
// stops the running copy between two pieces of a file, waits for it, and removes what it had
// staged; the copies asked for after it report nothing. Report files are copied the same way, on
// the same worker, their ends reported through the session's reportCopyFinished / Failed.
class KelTaskReader : public QObject, public TaskReaderInterface
{
    Q_OBJECT
public:
    explicit KelTaskReader(KelImportSession* session);
    ~KelTaskReader() override;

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
    // Waits for a running copy of them to stop (within one piece of the file), never lets one
    // not begun begin, and removes the files those copies placed.
    void cancelReportCopies(const QVector<QUuid>& reportIds) override;

    // The staging folder of a measurement path, absolute below the data folder; empty, with a
    // warning, for a path without a folder.
    QString measurementTargetFolder(const QString& measurementPath) const;

public slots:
    void onCancelRequested();

private:
    void indexMeasurements();
    // The staging folder relative to the data folder; empty without a folder.
    QString stagingFolder(const QString& measurementPath) const;
    // The end of a copy, on the session's thread; empty `why` when it arrived whole. The query
    // id is that of a measurement's copy.
    void copyEnded(int queryId, const std::shared_ptr<PendingCopy>& copy, const QString& why);
    // Stops every copy not reported yet, waits until the worker let go of it, and removes what
    // those copies staged.
    void stopCopies();

    KelImportSession* m_session = nullptr;
    QHash<int, QSharedPointer<MeasurementNode>> m_measurements;
    // The session's document the index was made from.
    int m_indexedGeneration = -1;
    QStringList m_copiedFiles;
    // The copies asked for whose end is not reported yet.
    QList<std::shared_ptr<PendingCopy>> m_copies;
    // Per report whose copies are on their way: how many, and whether one arrived.
    struct ReportCopies
    {
        int pending = 0;
        bool arrived = false;
    };
    QHash<QUuid, ReportCopies> m_reportCopies;
    QThreadPool m_copier;
};

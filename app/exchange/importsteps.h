#pragma once

#include "data/timespan.h"
#include "exchange/stagedfoldercommit.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QUuid>
#include <QVector>

#include <deque>
#include <functional>

class Cable;
class CableNode;
class DataImporter;
class PdEventChannelView;
class QTimer;
class Task;
class TaskNode;
struct ImportContext;

// The cable step of an import: which cables of the source are new, which a local cable stands
// for, which differ and may replace the local one; it stages, replaces and stores them. It
// keeps no state of its own: everything lies in the importer's context.
class CableImportStep
{
public:
    explicit CableImportStep(DataImporter* importer)
        : m_importer(importer)
    {}

    bool prepareCableImport();
    // The same over several calls, so a caller can give the event loop its turn between
    // cables: beginCableImport takes the source's list of cables (false without a reader), each
    // prepareNextCable sorts the next one and answers whether cables are left. A new context
    // drops the cables not sorted yet.
    bool beginCableImport();
    bool prepareNextCable();
    bool isPreparingCables() const { return !m_toPrepare.empty(); }
    void dropPreparation() { m_toPrepare.clear(); }
    // True when every staged new cable was kept.
    bool applyCableChoices(const QSet<QUuid>& keptCables, const QSet<QUuid>& chosenReplacements);
    bool syncTaskCables(const QList<QUuid>& importTaskIds);
    // False when something could not be stored.
    bool storeCables();

    // Against the local cable of the node's cable uuid; false without one or without a node.
    bool isSameCable(const QSharedPointer<CableNode>& node) const;
    bool hasCompatibleStructure(const QSharedPointer<CableNode>& node) const;
    bool ratingsEqual(const Cable* cable, const QSharedPointer<CableNode>& node) const;
    bool ratingsEqual(const QSharedPointer<CableNode>& node) const;

    void importCable(const QUuid& id);
    void referenceCable(const QUuid& id);
    void resyncCable(const QUuid& id);
    void replaceCables();

private:
    ImportContext* context() const;
    QSharedPointer<CableNode> node(const QUuid& id) const;
    // Sorts one cable of the source: referenced, re-synchronised, offered for replacement or
    // staged as new.
    void prepareCable(const QUuid& id);

    DataImporter* m_importer = nullptr;
    // The source's cables not sorted yet, in the reader's order.
    std::deque<QUuid> m_toPrepare;
};

// The task step of an import: the tasks waiting for their data, and the loading under way. The
// queue and the signals carry import ids; the step translates them through importedTasks, so a
// task of the source without identity of its own (which gets a fresh local uuid) is handled like
// the others. Every way out of loading a task, failures included, ends in onTaskLoadingFinished
// through a marker job, so the import always reaches importFinished.
class TaskImportStep
{
public:
    explicit TaskImportStep(DataImporter* importer)
        : m_importer(importer)
    {}

    // Also forgets the report copies under way: their ends change nothing any more.
    void resetLoading();

    // Stages the tasks of the source as new tasks or offers them for update; false when one of
    // them could not be taken (it is reported through taskImportRejected).
    bool prepareTaskImport();
    // The same over several calls, so a caller can give the event loop its turn between tasks:
    // beginTaskImport takes the source's list of tasks (false without a reader), each
    // prepareNextTask stages the next one and answers whether tasks are left, and
    // preparedTaskImport answers what prepareTaskImport would have. A clean-up or a new context
    // drops the tasks not staged yet.
    bool beginTaskImport();
    bool prepareNextTask();
    bool isPreparingTasks() const { return !m_toPrepare.empty(); }
    bool preparedTaskImport() const { return m_prepared; }
    bool startDataImport(const QSet<QUuid>& keptTasks, const QSet<QUuid>& chosenUpdates);
    // Saves the staged and updated tasks and moves their copied folders in; false when
    // something could not be stored.
    bool commitTasks();
    // Whether the accept could not store the record of the local task: nothing that belongs to
    // it (its report) is stored either.
    bool recordRefused(const QUuid& localTaskId) const
    {
        return m_unstoredTasks.contains(localTaskId);
    }
    // Removes the staging folders of the tasks of the import and resets the loading.
    void cleanUp();
    // A reject: the measurement folders that staging made for the new tasks go, so that the
    // new tasks' folders are left empty.
    void discardNewMeasurementFolders();
    // A reject, after the staging folders went: a new task's folder that holds no file any more
    // goes too. Left behind, the next import of the same source would find it and refuse the
    // task.
    void discardEmptyNewTaskFolders();

    // The importer's slots.
    void onTaskLoadingFinished();
    void onCalibrationMeasurementsLoaded();
    void onCalibrationDataAvailable(int queryId);
    void onMeasurementDataRequestFinished(int queryId, int requestType);
    void onMeasurementLoadingFailed(int queryId, int requestType);
    void onMeasurementDataRequestAccepted(int queryId, int requestType);
    // A copy that goes on is no silent source; its progress is passed on while it is awaited.
    void onMeasurementDataProgress(int queryId, qint64 bytesCopied, qint64 bytesTotal);
    // The report copies of the task being loaded ended: a loading end that waited for them
    // goes on.
    void reportCopiesEnded();
    void onChannelDataAvailable(int queryId, int channelId, int token);

    // How long a calibration's PD-event view may stay silent after its delivery finished before
    // the calibration counts as failed.
    int calibrationTimeoutMs = 30000;
    // How long an accepted request may go without a word of the source (its acceptance, a
    // chunk, its end) before its measurement counts as failed.
    int deliveryTimeoutMs = 120000;
    // The file operations of the folder commit; the real ones when null.
    StagedFolderCommit::FileOperations* fileOperations = nullptr;

    // The first one is being loaded.
    QList<QUuid> taskQueue;
    QUuid currentTask;
    int remainingCalibrations = 0;
    int remainingMeasurements = 0;
    QHash<int, QSharedPointer<PdEventChannelView>> calibrationViews;

private:
    // The tasks this import made, in the order of their ids.
    QList<const Task*> newTasks() const;
    // What the loading of one task brought, by local task uuid; the commit of an update's
    // folders relies on it.
    struct Delivery
    {
        int requested = 0;
        int failed = 0;
        bool ended = false;
    };
    // A request of the import, from its issue on.
    struct Request
    {
        // The local task.
        QUuid task;
        // 0: channel data; 1: a copy of the measurement's folder.
        int type = 0;
        // The source reported its end, or its silence ended it: what follows is surplus.
        bool ended = false;
        // Counted as a failure of its task.
        bool failed = false;
        // Its data as delivered are not whole: it fails at its end.
        bool spoiled = false;
        // A calibration judged on its view before its delivery ended: 1 passed, -1 failed; the
        // verdict holds once the delivery ends.
        int verdict = 0;
        // Since the last word of the source about it.
        QElapsedTimer heard;
        // Per channel, the span of the data appended last.
        QHash<int, Timespan> appended;
    };

    ImportContext* context() const;
    bool importTask(const QUuid& id);
    bool loadNextTask();
    bool updateNextTask();
    bool loadTaskData(const QUuid& id);
    // Issues the requests of the task's measurements of the semantics; the number of accepted
    // requests in accepted.
    bool requestMeasurements(const QUuid& id, const QSet<int>& semantics, int* accepted);
    // A failure exit of the loading: the queue moves on.
    void skipTask();
    // Runs the step after every job queued so far on the background worker; dropped when the
    // loading was reset meanwhile.
    void queueMarker(const QVariant& data, std::function<void(const QVariant&)> step);
    void queueTaskLoadingFinished(const QUuid& id);
    void queueImportFinished();
    // The local uuid of an import id, or null.
    QUuid localId(const QUuid& importId) const;
    // The import id of the local task being loaded.
    QUuid currentImportId() const;
    bool isCalibrationQuery(int queryId, bool* known) const;
    void done(int queryId, bool calibration);
    // Counts the request's failure for its task, once.
    void failed(int queryId);
    // Logs the line naming a measurement that did not come, as the source names it.
    void nameLostMeasurement(int queryId, const QUuid& task) const;
    // A request is issued: from now on the source's silence about it is bounded.
    void track(int queryId, const QUuid& localTask, int requestType);
    void heard(int queryId);
    // The source reports the end of a request; false, logged, when it had ended before.
    bool deliveryEnds(int queryId, bool calibration);
    // The delivered data of the request are not whole, for the reason logged with it.
    void spoil(int queryId, const char* why, int channelId);
    void loadingFailed(int queryId, int requestType);
    // Ends every request the source has been silent about for too long.
    void checkSilence();
    void finishMeasurement(int queryId);
    void watchCalibration(int queryId);
    void calibrationDelivered(int queryId);
    void judgeCalibration(int queryId, bool passed);
    bool commitMeasurementData(const QUuid& taskId);
    // The measurement folders the import made for a new task and did not store.
    void discardMeasurementFoldersOf(const Task* task) const;
    // The task's folder, when it holds no file.
    void discardFolderIfEmpty(const Task* task) const;

    DataImporter* m_importer = nullptr;
    // Query ids requested in the running pass and not yet done.
    QSet<int> m_outstanding;
    // Every request of the import by query id; dropped with the loading.
    QHash<int, Request> m_requests;
    QTimer* m_watchdog = nullptr;
    // Set while a pass issues its requests: answers given at once must not end the pass early.
    bool m_issuing = false;
    int m_generation = 0;
    // The tasks of the source not staged yet, and whether every one so far could be taken.
    std::deque<QUuid> m_toPrepare;
    bool m_prepared = true;
    QHash<QUuid, Delivery> m_deliveries;
    // Updates that were refused while loading: nothing of them is stored.
    QSet<QUuid> m_rejectedUpdates;
    // Tasks whose record the accept could not store: nothing of them is stored, and the
    // clean-up takes away what the import made of the new ones.
    QSet<QUuid> m_unstoredTasks;
    // The task's loading ended while its report files were still being copied.
    bool m_loadingEndAwaitsReports = false;
};

// The report step of an import: the reports of the source by their task, and those ticked. A
// report's file comes along only with its task's data: the reader stages it in the task folder's
// "temp", the commit of the task's folders moves it in, and accepting creates or updates the
// report.
class ReportImportStep
{
public:
    explicit ReportImportStep(DataImporter* importer)
        : m_importer(importer)
    {}

    // Remembers the report of a task being staged or offered for update, when the source holds
    // the task's "Report.pdf".
    void registerTaskReport(const QSharedPointer<TaskNode>& taskNode);
    // Offers (reportToImport) the report of each kept new task and each chosen update whose
    // file the source holds; false without a task reader.
    bool offerReports(const QSet<QUuid>& keptTasks, const QSet<QUuid>& chosenUpdates);
    bool selectReport(const QUuid& reportId);
    bool deselectReport(const QUuid& reportId);
    // Has the reader stage the ticked reports of the task being loaded; false when the step
    // failed or a copy failed at once. A copy may end later (reportImportFinished or
    // reportImportFailed, the reader's end or the silence bound of the task step's
    // deliveryTimeoutMs); the loading of the task ends only after every one of its copies.
    bool copyReports();
    // The reader's end of a copy it began; one not awaited (given up, or of a reset) changes
    // nothing.
    void onReportCopyEnded(const QUuid& reportId, bool copied);
    // Copies begun and not ended yet.
    bool copying() const { return !m_pendingCopies.isEmpty(); }
    // The loading was reset: the copies under way are no longer awaited.
    void forgetCopies();
    // Whether a report copy for the local task was given up after the silence bound: a file of
    // it in the task's "temp" is not the report the import stores.
    bool copyGivenUp(const QUuid& taskId) const;
    // The task's folder was left as it was: the report file staged for it never reached it, so
    // its report is not created or updated on accept. Takes the local task uuid.
    void dropCopiedReports(const QUuid& taskId);
    // Creates or updates and saves the reports whose files were copied; false when one of them
    // could not be stored.
    bool storeReports();

    QHash<QUuid, QUuid> reportTasks;
    QVector<QUuid> selectedReports;
    // Tasks (by their source uuid) whose "Report.pdf" the source holds but that cannot be taken
    // (a link out of the source, not a file), with the line that named it: an accept of such a
    // task is not complete.
    QHash<QUuid, QString> refusedReports;
    // Ticked reports whose copy failed.
    QSet<QUuid> failedReports;

private:
    ImportContext* context() const;
    // The context when it has a session; null, with the warning naming the caller's line,
    // otherwise.
    ImportContext* sessionContext(int line) const;
    // Whether the report's task (an import id) is the local task.
    bool belongsTo(const QUuid& reportId, const QUuid& localTaskId) const;
    void copyEnded(const QUuid& reportId, bool copied);

    DataImporter* m_importer = nullptr;
    // The copies begun and not ended, with the local task they were made for.
    QHash<QUuid, QUuid> m_pendingCopies;
    // The copies given up after the silence bound, the same way.
    QHash<QUuid, QUuid> m_givenUp;
    int m_generation = 0;
};

// Why the chosen source cannot be imported; empty after a validation that passed.
class ImportStatus
{
public:
    explicit ImportStatus(DataImporter* importer)
        : m_importer(importer)
    {}

    QString message;

private:
    DataImporter* m_importer = nullptr;
};

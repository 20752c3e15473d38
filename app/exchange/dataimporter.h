#pragma once

#include "exchange/importsteps.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <QVariant>

#include <memory>

class CableNode;
class DataImportSession;
class Measurement;
class TaskNode;
struct ImportContext;

// The importer's signals that came after its numbered signals and slots. They live in a base of
// their own because moc puts every signal of a class before its slots: declared in DataImporter,
// one more signal would move every numbered slot up by one.
class DataImporterProgress : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // The files of a measurement being copied, on their way: bytes copied so far of the bytes to
    // copy (0 when not known). Only for a copy the import awaits; its end is
    // measurementImportFinished or measurementImportFailed as for any measurement.
    void measurementImportProgress(int queryMeasurementId, qint64 bytesCopied, qint64 bytesTotal);
};

// The back end of the import wizard: it holds the context of the chosen format, tells whether
// the chosen source can be imported, stages its cables (and, through its task and report steps,
// its tasks, measurements and reports) in the program's managers, and on accept stores what was
// staged; on reject the managers are reloaded and nothing stored changes. Signals and slots keep
// their order: the wizard's pages rely on it. GUI thread only.
class DataImporter : public DataImporterProgress
{
    Q_OBJECT
public:
    explicit DataImporter(QObject* parent = nullptr);
    ~DataImporter() override;

    // Takes the context over and drops the one installed before (also for none).
    void setContext(ImportContext* context);
    bool hasContext() const { return m_context != nullptr; }
    ImportContext* context() const { return m_context.get(); }
    // Null without a context.
    DataImportSession* session() const;

    // Whether the source can be imported with the page's choices; statusMessage says why not.
    bool validateImport(bool importCables, bool importTasks);
    QString statusMessage() const { return m_status.message; }

    bool prepareCableImport();
    // The same a cable at a time, for a page that sorts them over passes of the event loop:
    // beginCableImport (false without a reader), then prepareNextCable until it answers that
    // no cable is left.
    bool beginCableImport() { return m_cableStep.beginCableImport(); }
    bool prepareNextCable() { return m_cableStep.prepareNextCable(); }
    bool isPreparingCables() const { return m_cableStep.isPreparingCables(); }
    bool applyCableChoices(const QSet<QUuid>& keptCables, const QSet<QUuid>& chosenReplacements);
    // The comparisons of the cable page, for a cable node of the source.
    bool isSameCable(const QSharedPointer<CableNode>& node) const;
    bool hasCompatibleStructure(const QSharedPointer<CableNode>& node) const;
    bool ratingsEqual(const QSharedPointer<CableNode>& node) const;

    // The task page: the tasks of the source staged as new tasks (taskImported) or offered for
    // update (taskUpdateNeeded); a task that cannot be taken is reported by taskImportRejected.
    // False when one of them could not be taken.
    bool prepareTaskImport();
    // The same a task at a time, for a page that stages them over passes of the event loop:
    // beginTaskImport (false without a reader), then prepareNextTask until it answers that no
    // task is left. A reject drops the tasks not staged yet.
    bool beginTaskImport() { return m_taskStep.beginTaskImport(); }
    bool prepareNextTask() { return m_taskStep.prepareNextTask(); }
    bool isPreparingTasks() const { return m_taskStep.isPreparingTasks(); }
    // The conclusion page: drops the unticked staged tasks and loads the measurement data of
    // the kept ones and the chosen updates, one task after another; importFinished ends it,
    // whatever failed on the way.
    bool startDataImport(const QSet<QUuid>& keptTasks, const QSet<QUuid>& chosenUpdates);

    // The program measurement created for a measurement of the source, or null.
    Measurement* measurementForQuery(int queryId) const;
    // Tasks still waiting in the task step's loading queue (the one being loaded among them).
    int pendingTaskCount() const;
    // Tasks of the import: staged ones and those chosen for update.
    int taskCount() const;
    // The report page: the reports of the kept tasks and chosen updates, offered through
    // reportToImport, and the operator's ticks (the reports whose files come along with their
    // task's data; both answer true).
    bool offerReports(const QSet<QUuid>& keptTasks, const QSet<QUuid>& chosenUpdates);
    bool selectReport(const QUuid& reportId);
    bool deselectReport(const QUuid& reportId);
    // The ticked reports of the task; of every task for the null uuid.
    int selectedReportCount(const QUuid& taskId) const;
    // The local cable a task of the source belongs to: its cable node's uuid, or for a node
    // without one the stored cable that its stations and cable data describe, else the one cable
    // the cable step took from such a source; null without a node.
    QUuid taskCableId(const QSharedPointer<TaskNode>& node) const;

    // Stores what was staged; false when something could not be stored (it is logged).
    bool acceptImport();
    // Reloads what was staged away and releases the session; nothing without a context.
    void rejectImport();

    // "Imported via <format> on <date>", for empty comments of what was imported.
    QString importNote() const;

    CableImportStep& cableStep() { return m_cableStep; }
    TaskImportStep& taskStep() { return m_taskStep; }
    ReportImportStep& reportStep() { return m_reportStep; }

signals:
    void importConfigurationChanged();
    void importContextChanged();
    void importFinished();
    void cableImported(const QUuid& id);
    void cableReferenced(const QUuid& id);
    void taskImported(const QUuid& id);
    void cableReplaceNeeded(const QUuid& id);
    void taskImportRejected();
    void taskUpdateNeeded(const QUuid& id);
    void taskDataLoadingStarted(const QUuid& coreTaskId);
    void taskDataLoadingFinished(const QUuid& coreTaskId);
    void measurementDataRequested(int queryMeasurementId, int requestType);
    void measurementImportFailed(int queryMeasurementId, int requestType);
    void measurementImportFinished(int queryMeasurementId, int requestType);
    void reportToImport(const QUuid& reportId, const QUuid& taskId, const QDateTime& creationDate);
    void reportImportFinished(const QUuid& reportId);
    void reportImportFailed(const QUuid& reportId);

public slots:
    void onImportConfigurationChanged();
    // The task step's slots: measurement data arriving from the source.
    void onTaskLoadingFinished(QVariant data);
    void onCalibrationMeasurementsLoaded();
    void onCalibrationDataAvailable(int queryMeasurementId);
    void onMeasurementDataRequestFinished(int queryMeasurementId, int requestType);
    void onMeasurementDataCopyFinished(int queryMeasurementId);
    void onMeasurementDataQueryFinished(int queryMeasurementId);
    void onMeasurementLoadingFailed(int queryMeasurementId, int requestType);
    void onMeasurementDataRequestAccepted(int queryMeasurementId, int requestType);
    void onChannelDataAvailable(int measurementId, int channelId, int token);
    void onConfigurationValueRequested(const QString& pluginName, const QString& key);
    void onChangeConfigurationValue(const QString& pluginName, const QString& key,
                                    const QVariant& data);

private:
    std::unique_ptr<ImportContext> m_context;
    CableImportStep m_cableStep;
    TaskImportStep m_taskStep;
    ReportImportStep m_reportStep;
    ImportStatus m_status;
};

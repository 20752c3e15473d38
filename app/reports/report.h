#pragma once

#include "cables/abstractcabledatasource.h"
#include "data/datacontainer.h"
#include "data/datacontaineruuid.h"
#include "db/reportentity.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

class Cable;
class ChannelPlot;
class Data;
class ReportFile;
class ReportManager;
class ReportTemplate;
class Task;
class QThread;
namespace Db {
class ChannelPlotEntity;
} // namespace Db

// One report of one task: the task, the cable it prints, the channel plots picked for it, its text
// and template, its date and where a CSV output goes. The report manager creates, loads,
// refreshes, saves and deletes it.
//
// A report shares its task's cable object with the cable registry, so thousands of stored
// reports hold no cable objects of their own. While a print or share job runs on the worker,
// the report's own cable registries hold copies made for that job, and the cable lookups answer
// from them.
class Report : public DataContainer, public AbstractCableDataSource
{
    Q_OBJECT
    Q_INTERFACES(AbstractCableDataSource)
public:
    // A stored report, as loaded.
    Report(const Db::ReportEntity& entity, const Data& data, ReportManager* manager);
    // A new report under the id, dated now.
    Report(const QUuid& uuid, ReportManager* manager);
    ~Report() override;

    ReportUuid uuid() const { return ReportUuid(entityId()); }
    const Db::ReportEntity& reportEntity() const { return *m_reportEntity; }
    ReportManager* manager() const { return m_manager; }
    QDateTime date() const;
    bool setDate(const QDateTime& date);

    void setText(const QString& text);
    // The text last given to the report; what a save falls back to when the parameter view
    // cannot be refreshed in time.
    QString text() const { return m_text; }
    bool setTemplate(const ReportTemplate& reportTemplate);
    // Never null; the caller owns it.
    ReportTemplate* getTemplate() const;
    // Named on first use: a unique path in the temporary folder, nothing made on disk.
    QString outputPath() const;
    bool setOutputPath(const QString& path);

    bool addTask(Task* task);
    QList<Task*> tasks() const;
    Task* task() const;
    Task* findTask(const QUuid& taskId) const;

    // Shares the cable; false for null.
    bool addCable(Cable* cable);
    // The job's copy when one is registered, else the shared cable.
    Cable* cable(const QUuid& id) const override;
    QList<Cable*> cables() const override;
    // Registers copies of the shared cables with their segment descriptions, insulations, types,
    // switchgears, terminations and stations, for a job that reads them on the worker; false
    // when a piece the cable has could not be registered.
    bool copyCables();
    // Destroys the job's copies; the lookups answer from the shared cables again.
    void dropCableCopies();

    ChannelPlot* addChannelPlot(const Db::ChannelPlotEntity& entity, const Data& data);
    ChannelPlot* addChannelPlot(int kind);
    bool removeChannelPlot(const ChannelPlotUuid& key);
    ChannelPlot* channelPlot(const ChannelPlotUuid& key) const;
    QList<ChannelPlot*> channelPlots(int kind = -1) const;

    ReportFile* addReportFile(const QUuid& fileId);
    QList<ReportFile*> reportFiles() const { return m_reportFiles.values(); }

    // "Report.pdf" in the task folder when it exists; empty otherwise or when the task's stored
    // folder is refused by the path guard.
    QString pdfFilePath() const;
    bool pdfExists() const;

    void moveWithTasksToThread(QThread* thread);

    bool setEntity(const Db::DataContainerEntity& entity) override;
    // Reads the report again through its manager.
    bool reload() override;
    bool save() override;

    // The report's cable objects are copies for printing; they are neither re-read nor stored.
    bool reloadCable(Cable*) override { return false; }
    bool reloadSegmentDescription(SegmentDescription*) override { return false; }
    bool reloadSegmentIsolation(SegmentIsolation*) override { return false; }
    bool reloadStation(Station*) override { return false; }
    bool saveCable(Cable*) override { return false; }
    bool saveSegmentDescription(SegmentDescription*) override { return false; }
    bool saveSegmentIsolation(SegmentIsolation*) override { return false; }
    bool saveStation(Station*) override { return false; }

signals:
    void isPersistentChanged(bool persistent);
    void channelPlotAdded(ChannelPlotUuid channelPlotUuid);
    void channelPlotRemoving(ChannelPlotUuid channelPlotUuid);
    void reportFileListChanged(QUuid reportId);
    void taskAdded(QUuid taskUuid);
    void taskRemoving(QUuid taskUuid);
    void destroyed(Report* pReport);

public slots:
    void onTaskDestroyed(QObject* taskAsObject);

private:
    Report(Db::ReportEntity* ownedEntity, const Data& data, ReportManager* manager);
    Report(Db::ReportEntity* ownedEntity, ReportManager* manager);
    void removeTask(const QUuid& taskId, QObject* taskObject);
    ChannelPlot* enterChannelPlot(ChannelPlot* plot);
    static QString freshOutputPath();
    QList<Cable*> sharedCables() const;

    Db::ReportEntity* m_reportEntity;
    ReportManager* m_manager;
    QString m_text;
    mutable QString m_outputPath;
    // The shared cables in the order they were added; an id outlives its object when the cable
    // registry reloads, and is then looked up again.
    QList<QPair<QUuid, QPointer<Cable>>> m_sharedCables;
    QList<QUuid> m_taskIds;
    QHash<QObject*, QUuid> m_taskObjects;
    QHash<ChannelPlotUuid, ChannelPlot*> m_channelPlots;
    QList<ChannelPlotUuid> m_channelPlotOrder;
    QHash<QUuid, ReportFile*> m_reportFiles;
};

Q_DECLARE_METATYPE(Report*)

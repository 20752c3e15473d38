#pragma once

#include "cables/abstractcabledatasource.h"
#include "data/datacontainer.h"
#include "data/datacontaineruuid.h"
#include "db/reportentity.h"

#include <QDateTime>
#include <QHash>
#include <QList>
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

// One report of one task: the task, the cable data it prints (held in its own cable registries),
// the channel plots picked for it, its text and template, its date and where a CSV output goes.
// The report manager creates, loads, refreshes, saves and deletes it.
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
    QString outputPath() const { return m_outputPath; }
    bool setOutputPath(const QString& path);

    bool addTask(Task* task);
    QList<Task*> tasks() const;
    Task* task() const;
    Task* findTask(const QUuid& taskId) const;

    bool addCable(const Cable* cable);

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

    Db::ReportEntity* m_reportEntity;
    ReportManager* m_manager;
    QString m_text;
    QString m_outputPath;
    QList<QUuid> m_taskIds;
    QHash<QObject*, QUuid> m_taskObjects;
    QHash<ChannelPlotUuid, ChannelPlot*> m_channelPlots;
    QList<ChannelPlotUuid> m_channelPlotOrder;
    QHash<QUuid, ReportFile*> m_reportFiles;
};

Q_DECLARE_METATYPE(Report*)

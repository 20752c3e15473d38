#pragma once

#include "data/datacontainerobserver.h"
#include "data/datacontaineruuid.h"

#include <QSet>
#include <QUuid>

class Report;

// Follows one report for a view model: besides the channels and parameters its filters select,
// it relays the tasks and channel plots the report gains and loses, each tagged with the
// observer's key. Switching to another report, or losing the report, reaches the receiver as the
// removal of everything announced so far, followed by the additions of the new report.
class ReportObserver : public DataContainerObserver
{
    Q_OBJECT
public:
    explicit ReportObserver(int key, QObject* parent = nullptr);
    ~ReportObserver() override;

    // Null detaches.
    void setReport(Report* report);
    // Null when none is observed or it was destroyed.
    Report* report() const;

signals:
    void channelPlotAdded(ChannelPlotUuid channelPlotUuid, int key);
    void channelPlotRemove(ChannelPlotUuid channelPlotUuid, int key);
    void taskAdded(QUuid taskId, int key);
    void taskRemoved(QUuid taskId, int key);

public slots:
    void onTaskAdded(QUuid taskId);
    void onTaskRemoved(QUuid taskId);
    void onChannelPlotAdded(ChannelPlotUuid channelPlotUuid);
    void onChannelPlotRemove(ChannelPlotUuid channelPlotUuid);
    void onDestroyed(Report* pReport);

private:
    QSet<ChannelPlotUuid> m_channelPlots;
    QSet<QUuid> m_tasks;
};

/*
 * Keeps receivers in step with one report's tasks and channel plots. Switching reports withdraws
 * what was announced for the old one, then connects to the new one and announces its present
 * content; later changes arrive through the slots. Both paths update the same two sets of ids,
 * which is how a switch knows what to withdraw.
 */
#include "reports/reportobserver.h"

#include "devices/task.h"
#include "reports/report.h"
#include "viewmodels/channelplot.h"

ReportObserver::ReportObserver(int key, QObject* parent)
    : DataContainerObserver(key, parent)
{}

ReportObserver::~ReportObserver() = default;

Report* ReportObserver::report() const
{
    // The cast also gives null for a container that is not a Report.
    return qobject_cast<Report*>(dataContainer());
}

void ReportObserver::setReport(Report* report)
{
    Report* old = this->report();
    setDataContainer(report);
    // Setting the same report again announces nothing a second time.
    if (report == old)
        return;

    if (old) {
        // Cut before the removals go out, so no late signal of the old report mixes with them.
        disconnect(old, nullptr, this, nullptr);
        // Copies: a receiver may call back into the observer.
        const QSet<ChannelPlotUuid> plots = m_channelPlots;
        for (const ChannelPlotUuid& uuid : plots) {
            m_channelPlots.remove(uuid);
            emit channelPlotRemove(uuid, observerKey());
        }
        const QSet<QUuid> tasks = m_tasks;
        for (const QUuid& id : tasks) {
            m_tasks.remove(id);
            emit taskRemoved(id, observerKey());
        }
    }
    if (!report)
        return;

    // Connected before the loop below, so a task added while the present ones are announced is
    // relayed too.
    connect(report, &Report::taskAdded, this, &ReportObserver::onTaskAdded, Qt::UniqueConnection);
    connect(report, &Report::taskRemoving, this, &ReportObserver::onTaskRemoved,
            Qt::UniqueConnection);
    for (const Task* task : report->tasks()) {
        const QUuid id = task->entityId();
        m_tasks.insert(id);
        emit taskAdded(id, observerKey());
    }
    connect(report, &Report::channelPlotAdded, this, &ReportObserver::onChannelPlotAdded,
            Qt::UniqueConnection);
    connect(report, &Report::channelPlotRemoving, this, &ReportObserver::onChannelPlotRemove,
            Qt::UniqueConnection);
    for (const ChannelPlot* plot : report->channelPlots()) {
        const ChannelPlotUuid uuid = plot->entityId();
        m_channelPlots.insert(uuid);
        emit channelPlotAdded(uuid, observerKey());
    }
    // QObject has a destroyed signal of its own, so the overload that carries a Report is picked
    // by type.
    connect(report, QOverload<Report*>::of(&Report::destroyed), this,
            QOverload<Report*>::of(&ReportObserver::onDestroyed));
}

void ReportObserver::onTaskAdded(QUuid taskId)
{
    m_tasks.insert(taskId);
    emit taskAdded(taskId, observerKey());
}

void ReportObserver::onTaskRemoved(QUuid taskId)
{
    m_tasks.remove(taskId);
    emit taskRemoved(taskId, observerKey());
}

void ReportObserver::onChannelPlotAdded(ChannelPlotUuid channelPlotUuid)
{
    m_channelPlots.insert(channelPlotUuid);
    emit channelPlotAdded(channelPlotUuid, observerKey());
}

void ReportObserver::onChannelPlotRemove(ChannelPlotUuid channelPlotUuid)
{
    m_channelPlots.remove(channelPlotUuid);
    emit channelPlotRemove(channelPlotUuid, observerKey());
}

void ReportObserver::onDestroyed(Report*)
{
    setReport(nullptr);
}

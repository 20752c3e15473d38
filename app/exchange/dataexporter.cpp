#include "exchange/dataexporter.h"

#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/taskmanager.h"
#include "data/jobs/taskjobs.h"
#include "devices/task.h"
#include "exchange/cableconverter.h"
#include "exchange/dataexchangenode.h"
#include "exchange/dataexportinterface.h"
#include "exchange/dataexportsession.h"
#include "exchange/exportcontext.h"
#include "exchange/taskconverter.h"

#include <QDebug>

namespace {

Task* findTask(const QUuid& id)
{
    CoreContext* core = CoreContext::existingInstance();
    TaskManager* tasks = core ? core->taskManager() : nullptr;
    return tasks ? tasks->task(id) : nullptr;
}

} // namespace

DataExporter::DataExporter(QObject* parent)
    : QObject(parent)
    , m_slicer(this, [this] { return startSlice(); })
{}

DataExporter::~DataExporter() = default;

void DataExporter::setContext(ExportContext* context)
{
    if (m_context && m_context->session())
        disconnect(m_context->session(), nullptr, this, nullptr);
    if (context != m_context.get())
        m_context.reset(context);
    m_taskWasFetched.clear();
    if (m_context && m_context->session())
        connect(m_context->session(), &DataExportSession::exportFinished, this,
                &DataExporter::exportFinished);
}

DataExportSession* DataExporter::session() const
{
    return m_context ? m_context->session() : nullptr;
}

void DataExporter::start()
{
    // Without an exporter no plugin would ever report the end the wizard waits for.
    if (!m_context || !m_context->session() || !m_context->exporter()) {
        qWarning() << "[DataExporter]: No exporter in export context";
        emit exportFinished(false);
        return;
    }
    m_cablesLeft = m_context->cableIds.values();
    m_tasksLeft = m_context->taskIds.values();
    m_context->pendingTaskIds = m_context->taskIds;
    m_starting = true;
    // The first slice comes with the next pass: the pass of the start has the wizard's own
    // page to show.
    m_slicer.schedule();
}

bool DataExporter::startSlice()
{
    if (!m_starting || !m_context)
        return false;
    while (m_slicer.hasTime() && (!m_cablesLeft.isEmpty() || !m_tasksLeft.isEmpty())) {
        if (!m_cablesLeft.isEmpty())
            startCable(m_cablesLeft.takeFirst());
        else
            startTask(m_tasksLeft.takeFirst());
    }
    if (!m_cablesLeft.isEmpty() || !m_tasksLeft.isEmpty())
        return true;
    m_starting = false;
    if (m_context->pendingTaskIds.isEmpty())
        finish();
    return false;
}

void DataExporter::startCable(const QUuid& id)
{
    CoreContext* core = CoreContext::existingInstance();
    CableManager* cables = core ? core->cableManager() : nullptr;
    if (const Cable* cable = cables ? cables->cable(id) : nullptr)
        root().appendCable(CableConverter::toCableNode(cable, root()));
}

void DataExporter::startTask(const QUuid& id)
{
    Task* task = findTask(id);
    if (!task) {
        m_context->pendingTaskIds.remove(id);
        return;
    }
    if (task->isLoaded()) {
        m_taskWasFetched.insert(id, true);
        onTaskReadyToExport(QVariant(id));
        return;
    }
    // A load someone else started is waited for, not repeated, and what it brought stays; so do
    // the measurements of a task measured in this session, which the load only completes.
    const bool loading = task->isLoading();
    m_taskWasFetched.insert(id, loading || !task->measurementIds().isEmpty());
    if (!loading)
        task->loadMeasurements();
    // The worker runs its jobs in order: the marker ends after the load, and the load's own
    // result reaches the task before the marker's.
    auto* marker = new Jobs::MarkerJob(QVariant(id));
    connect(marker, &Jobs::MarkerJob::finished, this, &DataExporter::onTaskReadyToExport,
            Qt::QueuedConnection);
    CoreContext::instance()->addJob(marker);
}

void DataExporter::cancel()
{
    if (DataExportSession* exportSession = session())
        exportSession->release();
}

void DataExporter::onTaskReadyToExport(QVariant taskIdVariant)
{
    if (!m_context)
        return;
    const QUuid id = taskIdVariant.toUuid();
    if (Task* task = findTask(id)) {
        root().appendTask(TaskConverter::toTaskNode(task, root()));
        if (!m_taskWasFetched.value(id, false))
            task->freeMeasurements();
    }
    m_taskWasFetched.remove(id);
    if (m_context->pendingTaskIds.remove(id) && m_context->pendingTaskIds.isEmpty() && !m_starting)
        finish();
}

DataExchangeNode& DataExporter::root()
{
    if (!m_root)
        m_root = std::make_unique<DataExchangeNode>();
    return *m_root;
}

void DataExporter::finish()
{
    if (!m_context || !m_context->exporter())
        return;
    // The plugin owns the tree from here; a start with nothing left to export hands it null.
    QSharedPointer<DataExchangeNode> tree(m_root.release());
    m_context->exporter()->start(tree);
}

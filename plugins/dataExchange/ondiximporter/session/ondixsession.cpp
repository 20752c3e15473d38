/*
 * Runs the import of one folder, from the change of the source path to the last chunk of samples.
 * A new path discards the parsers, load queue and entries, then parses the start mask, whose task
 * node takes the measurements that the folder scan creates. Data requests go to the load queue,
 * whose signals are turned into the session's own. Entries are owned here as raw pointers and live
 * until the next reset, while their nodes are shared with the task node.
 */
#include "session/ondixsession.h"

#include "exchange/measurementnode.h"
#include "exchange/tasknode.h"
#include "model/ondixmeasuremententry.h"
#include "parsers/ondixtaskparser.h"
#include "parsers/startmaskparser.h"
#include "session/channeldataloadqueue.h"
#include "widget/ondixconfigurationwidget.h"

#include <QDir>
#include <QFileInfo>
#include <QLayout>

#include <algorithm>

namespace OndixImporter {

namespace {

constexpr int IdCounterStart = 1000;

} // namespace

OndixSession::OndixSession(QObject* parent)
    : DataImportSession(parent)
{
    // Creates the parsers and the queue, which most methods use without a null check.
    resetState();
    connect(this, &DataImportSession::sourcePathChanged, this, &OndixSession::onSourcePathChanged);
}

OndixSession::~OndixSession()
{
    dropMeasurements();
    // A running load is waited for; its receivers may be gone, so nothing is answered.
    m_loadQueue.reset();
}

bool OndixSession::isValid()
{
    return !sourceDirectory().isEmpty();
}

void OndixSession::reset()
{
    if (!sourceDirectory().isEmpty())
        setSourcePath(QString());
}

void OndixSession::createConfigurationWidget(QLayout* layout)
{
    auto* widget = new OndixConfigurationWidget(this);
    if (layout)
        layout->addWidget(widget);
}

void OndixSession::release()
{
    // The queue stays usable, but it still counts the dropped ids as held: a new request for one
    // of them fails at once until resetState() builds another queue.
    answerDropped(m_loadQueue->stop());
}

void OndixSession::answerDropped(const QList<int>& ids)
{
    for (int id : ids) {
        noteProblem(id, QStringLiteral("the import stopped before its data were loaded"));
        emit measurementDataRequestFailed(id, 0);
    }
}

void OndixSession::noteProblem(int id, const QString& reason)
{
    // The program names a measurement that failed by the reason its node holds.
    // What the scan found wrong with its files stays in front.
    const OndixMeasurementEntry* entry = m_entries.value(id);
    const QSharedPointer<MeasurementNode> node = entry ? entry->measurementNode() : nullptr;
    // A reason already contained in the text is not added twice; otherwise "a" followed by "b"
    // reads "a; b".
    if (!node || reason.isEmpty() || node->problem().contains(reason))
        return;
    node->setProblem(node->problem().isEmpty() ? reason
                                               : node->problem() + QStringLiteral("; ") + reason);
}

void OndixSession::setCodecName(const QString& name)
{
    if (name == m_codecName)
        return;
    m_codecName = name;
    // Without a source there is nothing to read again; the name is kept and applies to the next
    // folder, since resetState() leaves it alone.
    if (!sourceDirectory().isEmpty())
        emit configurationChanged();
}

OndixMeasurementEntry* OndixSession::createMeasurement(const OndixMeasurementInfo& info,
                                                       const MeasurementInfo& nodeInfo)
{
    const QSharedPointer<TaskNode> task =
        m_startMaskParser ? m_startMaskParser->taskNode() : QSharedPointer<TaskNode>();
    if (!task)
        return nullptr;
    const auto node = QSharedPointer<MeasurementNode>::create();
    node->setInfo(nodeInfo);
    auto* entry = new OndixMeasurementEntry;
    entry->setInfo(info);
    entry->setNode(node);
    // The task node assigns the id, so the entry can be filed only after the node was added there.
    const int id = task->addMeasurement(node);
    entry->setId(id);
    m_entries.insert(id, entry);
    m_idsByKind[nodeInfo.semantic].insert(id);
    return entry;
}

QList<int> OndixSession::measurementIds(int kind) const
{
    QList<int> ids;
    // Kind 0 stands for all entries, so measurements whose semantic is 0 cannot be listed
    // separately.
    if (kind == 0) {
        ids = m_entries.keys();
    } else {
        for (int id : m_idsByKind.value(kind)) {
            if (m_entries.contains(id))
                ids << id;
        }
    }
    // Hash and set iteration have no fixed order; sorting makes the result repeatable.
    std::sort(ids.begin(), ids.end());
    return ids;
}

OndixMeasurementEntry* OndixSession::measurementEntry(int id) const
{
    return m_entries.value(id);
}

bool OndixSession::prepareMeasurement(int id)
{
    OndixMeasurementEntry* entry = m_entries.value(id);
    if (!entry)
        return false;
    // loadFolder() runs over all entries on each call; this keeps the voltages and details from
    // being added again.
    if (entry->isPrepared())
        return true;
    m_startMaskParser->addPhaseVoltages(entry);
    m_taskParser->addMeasurementDetails(entry);
    entry->setPrepared();
    return true;
}

void OndixSession::dropMeasurements()
{
    // Pointers handed out by createMeasurement() and measurementEntry() dangle from here on. Both
    // containers are emptied so that no lookup finds a deleted entry.
    qDeleteAll(m_entries);
    m_entries.clear();
    m_idsByKind.clear();
}

bool OndixSession::loadFolder()
{
    const QString folder = sourceDirectory();
    const bool hasStartMask =
        !folder.isEmpty() &&
        QFileInfo::exists(QDir(folder).filePath(QStringLiteral("StartMask.dat")));
    // The result is not needed here: a failure shows in the error text and in the task node tested
    // below.
    m_startMaskParser->parse();
    // Without a folder there is nothing to say about one; what was said of the last stays.
    if (!folder.isEmpty())
        m_sourceProblem = m_startMaskParser->errorText();
    // A folder is scanned once per task node: a repeated load would file every measurement a
    // second time.
    const QSharedPointer<TaskNode> task = m_startMaskParser->taskNode();
    if (task && m_scannedTaskNode != task) {
        m_taskParser->parse();
        // Held weakly, so remembering the scanned node does not keep it alive.
        m_scannedTaskNode = task;
    }
    for (int id : measurementIds(0))
        prepareMeasurement(id);
    // Tells only that the file exists; it is true even when parsing it failed, and sourceProblem()
    // then holds the reason.
    return hasStartMask;
}

bool OndixSession::requestCable(const QUuid& id)
{
    emit cableDataAvailable(id);
    return true;
}

bool OndixSession::requestMeasurementData(int id)
{
    OndixMeasurementEntry* entry = m_entries.value(id);
    if (!entry)
        return false;
    // Sent before the queue is asked, so that a refusal, which is answered within this call,
    // cannot arrive ahead of the acceptance.
    emit measurementDataRequestAccepted(id, 0);
    // The queue loads and answers a measurement once; a repeated request would otherwise wait
    // for ever.
    if (!m_loadQueue->requestMeasurement(*entry)) {
        if (entry->measurementNode() && entry->measurementNode()->problem().isEmpty())
            noteProblem(id, QStringLiteral("its data were requested again; they are handed "
                                           "out once"));
        emit measurementDataRequestFailed(id, 0);
    }
    // True means that the id was known and a signal answers the request, even if that signal was
    // the failure just sent.
    return true;
}

bool OndixSession::takeChannelData(int, int token, ChannelData& data)
{
    // The token alone identifies the chunk, as tokens are unique across all queues. One issued by
    // a queue that was since replaced finds nothing.
    return m_loadQueue->takeChannelData(token, data);
}

void OndixSession::onMeasurementDataRequestFinished(qint32 id)
{
    emit measurementDataRequestFinished(id, 0);
}

void OndixSession::onMeasurementDataRequestFailed(qint32 id)
{
    // The queue stores its failure text before it emits the signal, so the text can be read here.
    noteProblem(id, m_loadQueue->failureText(id));
    emit measurementDataRequestFailed(id, 0);
}

void OndixSession::resetState()
{
    m_channelIdCounter = IdCounterStart;
    m_parameterIdCounter = IdCounterStart;
    QList<int> dropped;
    if (m_loadQueue) {
        // Waits for the running loads, so none is still working when the old queue is replaced
        // below. The constructor's call finds no queue yet.
        dropped = m_loadQueue->stop();
        m_loadQueue->disconnect(this);
    }
    // Named while their entries are still there.
    for (int id : qAsConst(dropped))
        noteProblem(id, QStringLiteral("the import stopped before its data were loaded"));
    // The old parser's hold on its cable and task nodes ends here; nodes that others share live
    // on.
    m_startMaskParser = std::make_unique<StartMaskParser>(this);
    m_taskParser = std::make_unique<OndixTaskParser>(this);
    m_loadQueue = std::make_unique<Io::ChannelDataLoadQueue>(this);
    connect(m_loadQueue.get(), &Io::ChannelDataLoadQueue::measurementLoadingFinished, this,
            &OndixSession::onMeasurementDataRequestFinished);
    connect(m_loadQueue.get(), &Io::ChannelDataLoadQueue::measurementLoadingFailed, this,
            &OndixSession::onMeasurementDataRequestFailed);
    connect(m_loadQueue.get(), &Io::ChannelDataLoadQueue::channelDataAvailable, this,
            &DataImportSession::channelDataAvailable);
    dropMeasurements();
    m_scannedTaskNode.clear();
    // Answered last, so that a receiver which calls back into the session meets the new parsers,
    // the new queue and no stale entries. The entries are gone by now, which is why the reasons
    // were noted above; noteProblem() does nothing this time.
    answerDropped(dropped);
}

void OndixSession::onSourcePathChanged()
{
    // Runs for an empty path too, so clearing the source also stops the loads and drops the
    // entries.
    resetState();
    if (sourceDirectory().isEmpty())
        return;
    // Placed after the return for an empty path, so that clearing the source keeps the text about
    // the last folder.
    m_sourceProblem.clear();
    loadFolder();
}

} // namespace OndixImporter

#include "session/ondixsession.h"

#include "exchange/measurementnode.h"
#include "exchange/tasknode.h"
#include "model/ondixmeasuremententry.h"
#include "parsers/ondixtaskparser.h"
#include "parsers/startmaskparser.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace OndixImporter {

namespace {

constexpr int IdCounterStart = 1000;

} // namespace

OndixSession::OndixSession(QObject* parent)
    : DataImportSession(parent)
{
    resetState();
    connect(this, &DataImportSession::sourcePathChanged, this, &OndixSession::onSourcePathChanged);
}

OndixSession::~OndixSession()
{
    dropMeasurements();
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

void OndixSession::createConfigurationWidget(QLayout*) {}

void OndixSession::release() {}

void OndixSession::setCodecName(const QString& name)
{
    if (name == m_codecName)
        return;
    m_codecName = name;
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
    const int id = task->addMeasurement(node);
    entry->setId(id);
    m_entries.insert(id, entry);
    m_idsByKind[nodeInfo.semantic].insert(id);
    return entry;
}

QList<int> OndixSession::measurementIds(int kind) const
{
    QList<int> ids;
    if (kind == 0) {
        ids = m_entries.keys();
    } else {
        for (int id : m_idsByKind.value(kind)) {
            if (m_entries.contains(id))
                ids << id;
        }
    }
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
    if (entry->isPrepared())
        return true;
    m_startMaskParser->addPhaseVoltages(entry);
    m_taskParser->addMeasurementDetails(entry);
    entry->setPrepared();
    return true;
}

void OndixSession::dropMeasurements()
{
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
    m_startMaskParser->parse();
    // A folder is scanned once per task node: a repeated load would file every measurement a
    // second time.
    const QSharedPointer<TaskNode> task = m_startMaskParser->taskNode();
    if (task && m_scannedTaskNode != task) {
        m_taskParser->parse();
        m_scannedTaskNode = task;
    }
    for (int id : measurementIds(0))
        prepareMeasurement(id);
    return hasStartMask;
}

bool OndixSession::requestCable(const QUuid& id)
{
    emit cableDataAvailable(id);
    return true;
}

void OndixSession::resetState()
{
    m_channelIdCounter = IdCounterStart;
    m_parameterIdCounter = IdCounterStart;
    m_startMaskParser = std::make_unique<StartMaskParser>(this);
    m_taskParser = std::make_unique<OndixTaskParser>(this);
    dropMeasurements();
    m_scannedTaskNode.clear();
}

void OndixSession::onSourcePathChanged()
{
    resetState();
    if (sourceDirectory().isEmpty())
        return;
    loadFolder();
}

} // namespace OndixImporter

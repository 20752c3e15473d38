/*
 * Keeps the nodes of one measurement in hash tables by id and by semantic, and turns them into a
 * load request. setNode has to come first, because it creates the index that the add functions
 * fill and the lookups read. Before that, additions are dropped silently and lookups report
 * nothing found. The request combines the id and path from the scanned info with the kind of the
 * node and the filed channels.
 */
#include "model/ondixmeasuremententry.h"

#include "data/channelhelper.h"
#include "exchange/channelnode.h"
#include "exchange/measurementnode.h"
#include "exchange/parameternode.h"

#include <algorithm>

namespace OndixImporter {

namespace {

bool isCalibrationKind(int kind)
{
    return kind == 1 || kind == 2;
}

constexpr int ZeroVoltageKind = 3;

} // namespace

OndixMeasurementEntry::OndixMeasurementEntry() = default;

OndixMeasurementEntry::~OndixMeasurementEntry() = default;

// Replaces the whole index, so channels and parameters filed earlier are no longer found, while
// the info and the prepared flag stay as they were.
void OndixMeasurementEntry::setNode(const QSharedPointer<MeasurementNode>& node)
{
    m_index = std::make_unique<Index>();
    m_index->node = node;
}

QSharedPointer<MeasurementNode> OndixMeasurementEntry::measurementNode() const
{
    return m_index ? m_index->node : QSharedPointer<MeasurementNode>();
}

void OndixMeasurementEntry::addChannel(const ChannelInfo& info)
{
    if (!m_index)
        return;
    const auto node = QSharedPointer<ChannelNode>::create(QUuid(), QUuid(), info);
    m_index->channelsById.insert(info.id, node);
    // Two channels with different ids but one semantic both stay reachable by id, while this table
    // returns the one added last.
    m_index->channelsBySemantic.insert(info.semantic, node);
    if (m_index->node)
        m_index->node->addChild(node);
}

void OndixMeasurementEntry::addParameter(const ParameterInfo& info, const QVariant& value)
{
    if (!m_index)
        return;
    const auto node = QSharedPointer<ParameterNode>::create(QUuid(), QUuid(), info, value);
    node->setValue(value);
    m_index->parametersById.insert(info.id, node);
    m_index->parametersBySemantic.insert(info.semantic, node);
    if (m_index->node)
        m_index->node->addChild(node);
}

bool OndixMeasurementEntry::channelInfoById(int id, ChannelInfo& out) const
{
    if (!m_index)
        return false;
    // QHash gives a null pointer for an unknown id, which the next check turns into false before
    // out is touched.
    const QSharedPointer<ChannelNode> node = m_index->channelsById.value(id);
    if (!node)
        return false;
    out = node->info();
    return true;
}

bool OndixMeasurementEntry::channelInfoBySemantic(int semantic, ChannelInfo& out) const
{
    if (!m_index)
        return false;
    const QSharedPointer<ChannelNode> node = m_index->channelsBySemantic.value(semantic);
    if (!node)
        return false;
    out = node->info();
    return true;
}

QList<int> OndixMeasurementEntry::channelIds() const
{
    if (!m_index)
        return {};
    QList<int> ids = m_index->channelsById.keys();
    // In the order the channels were numbered, so that every load reads them alike.
    std::sort(ids.begin(), ids.end());
    return ids;
}

QVariant OndixMeasurementEntry::parameterValue(int parameterId) const
{
    if (!m_index)
        return QVariant();
    const QSharedPointer<ParameterNode> node = m_index->parametersById.value(parameterId);
    return node ? node->value() : QVariant();
}

QSharedPointer<ParameterNode> OndixMeasurementEntry::parameterBySemantic(int semantic) const
{
    return m_index ? m_index->parametersBySemantic.value(semantic)
                   : QSharedPointer<ParameterNode>();
}

Io::ChannelLoaderInputData OndixMeasurementEntry::loadRequest() const
{
    Io::ChannelLoaderInputData request;
    request.measurementId = m_info.id;
    request.sourcePath = m_info.path;
    const QSharedPointer<MeasurementNode> node = measurementNode();
    // Without a node the kind is 0, which matches no special case and leaves both flags false.
    const int kind = node ? node->semantic() : 0;
    request.calibration = isCalibrationKind(kind);
    request.zeroVoltage = kind == ZeroVoltageKind;
    // Kinds 1 and 2 request the raw PD channel alone, or no channel if none is filed. Kind 3 sets
    // zeroVoltage and goes on to the loop, so channels with ids 4, 1 and 2 are requested as 1, 2,
    // 4.
    if (request.calibration) {
        ChannelInfo pd;
        if (channelInfoBySemantic(ChannelSemantic::PdRaw, pd))
            request.channels << pd;
        return request;
    }
    for (int id : channelIds()) {
        ChannelInfo info;
        if (channelInfoById(id, info))
            request.channels << info;
    }
    return request;
}

} // namespace OndixImporter

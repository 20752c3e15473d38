#pragma once

#include "io/channelloader.h"
#include "model/ondixmeasurementinfo.h"

#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QVariant>

#include <memory>

class ChannelNode;
class MeasurementNode;
class ParameterNode;
struct ChannelInfo;
struct ParameterInfo;

namespace OndixImporter {

// The import session's record of one imported measurement: its node with the channel and
// parameter nodes filed by id and by semantic, and what the scanner learnt of it.
class OndixMeasurementEntry
{
public:
    OndixMeasurementEntry();
    ~OndixMeasurementEntry();

    void setInfo(const OndixMeasurementInfo& info) { m_info = info; }
    void setId(int id) { m_info.id = id; }
    void setPath(const QString& path) { m_info.path = path; }
    const OndixMeasurementInfo& info() const { return m_info; }

    // A new, empty index for the node.
    void setNode(const QSharedPointer<MeasurementNode>& node);
    QSharedPointer<MeasurementNode> measurementNode() const;

    // Both file the new node under its id and its semantic (replacing one of the same key) and
    // append it to the measurement node.
    void addChannel(const ChannelInfo& info);
    void addParameter(const ParameterInfo& info, const QVariant& value);

    // False, out unchanged, when there is no such channel.
    bool channelInfoById(int id, ChannelInfo& out) const;
    bool channelInfoBySemantic(int semantic, ChannelInfo& out) const;
    QList<int> channelIds() const;
    // Invalid when there is no such parameter.
    QVariant parameterValue(int parameterId) const;
    QSharedPointer<ParameterNode> parameterBySemantic(int semantic) const;

    Io::ChannelLoaderInputData loadRequest() const;

    // The header details and phase voltages were added; a repeated load adds them only once.
    bool isPrepared() const { return m_prepared; }
    void setPrepared() { m_prepared = true; }

private:
    struct Index
    {
        QSharedPointer<MeasurementNode> node;
        QHash<int, QSharedPointer<ChannelNode>> channelsById;
        QHash<int, QSharedPointer<ChannelNode>> channelsBySemantic;
        QHash<int, QSharedPointer<ParameterNode>> parametersById;
        QHash<int, QSharedPointer<ParameterNode>> parametersBySemantic;
    };

    std::unique_ptr<Index> m_index;
    OndixMeasurementInfo m_info;
    bool m_prepared = false;
};

} // namespace OndixImporter

/*
 * Holds the description of one measurement channel together with the uuids of its container and
 * device, fixed at construction and read through plain getters.
 */
#pragma once

#include "data/channelinfo.h"
#include "exchange/basenode.h"

#include <QUuid>

// One channel of a measurement.
class ChannelNode : public BaseNode
{
public:
    // The info is copied into the node, so later changes to the caller's object do not show here.
    ChannelNode(const QUuid& containerUuid, const QUuid& deviceUuid, const ChannelInfo& info)
        : m_containerUuid(containerUuid)
        , m_deviceUuid(deviceUuid)
        , m_info(info)
    {}

    const QUuid& containerUuid() const { return m_containerUuid; }
    const QUuid& deviceUuid() const { return m_deviceUuid; }
    const ChannelInfo& info() const { return m_info; }
    qint32 id() const { return m_info.id; }
    // The text getters return references into the node; copy the string if it must outlive the
    // node.
    const QString& name() const { return m_info.name; }
    const QString& desc() const { return m_info.desc; }
    const QString& unit() const { return m_info.unit; }
    qint32 type() const { return m_info.type; }
    qint32 semantic() const { return m_info.semantic; }
    qint32 phaseId() const { return m_info.phaseId; }
    double sampleRate() const { return m_info.sampleRate; }
    bool isTransient() const { return m_info.isTransient; }

private:
    QUuid m_containerUuid;
    QUuid m_deviceUuid;
    ChannelInfo m_info;
};

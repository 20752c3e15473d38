/*
 * Ties a parameter's description to its value and to the uuids of a container and a device, as one
 * node of the exchange tree. All four are copied in at construction; after that setValue() is the
 * one setter here, and the other methods read from the stored copies.
 */
#pragma once

#include "data/parameterinfo.h"
#include "exchange/basenode.h"

#include <QUuid>
#include <QVariant>

class QDebug;

// One parameter of a measurement with its value.
class ParameterNode : public BaseNode
{
public:
    ParameterNode(const QUuid& containerUuid, const QUuid& deviceUuid, const ParameterInfo& info,
                  const QVariant& value)
        : m_containerUuid(containerUuid)
        , m_deviceUuid(deviceUuid)
        , m_info(info)
        , m_value(value)
    {}

    const QUuid& containerUuid() const { return m_containerUuid; }
    const QUuid& deviceUuid() const { return m_deviceUuid; }
    const ParameterInfo& info() const { return m_info; }
    int id() const { return m_info.id; }
    const QString& name() const { return m_info.name; }
    const QString& description() const { return m_info.description; }
    const QString& baseunit() const { return m_info.baseunit; }
    int semantic() const { return m_info.semantic; }
    bool isReadOnly() const { return m_info.isReadOnly; }
    bool isTransient() const { return m_info.isTransient; }
    int channelId() const { return m_info.channelId; }

    const QVariant& value() const { return m_value; }
    // Replaces the whole value; its type is not compared with the info.
    void setValue(const QVariant& value) { m_value = value; }

private:
    // Both uuids are kept as given, a null one too.
    QUuid m_containerUuid;
    QUuid m_deviceUuid;
    ParameterInfo m_info;
    QVariant m_value;
};

// "ParameterNode [name=… id=… value=… unit=…]".
QDebug operator<<(QDebug debug, const ParameterNode& node);

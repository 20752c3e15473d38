#include "devices/interface/abstractdevice.h"

#include <QCoreApplication>
#include <QVariantMap>

namespace {
const char maxVoltagesProperty[] = "MaxVoltages";
} // namespace

AbstractDevice::AbstractDevice(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<QList<int>>();
    connect(this, &AbstractDevice::opened, this, &AbstractDevice::refreshOpenAndStartable,
            Qt::UniqueConnection);
    connect(this, &AbstractDevice::closed, this, &AbstractDevice::refreshOpenAndStartable,
            Qt::UniqueConnection);
    connect(this, &AbstractDevice::opened, this, &AbstractDevice::onOpen, Qt::UniqueConnection);
    connect(this, &AbstractDevice::closed, this, &AbstractDevice::onClose, Qt::UniqueConnection);
}

void AbstractDevice::onParameterRegistered(int) {}

void AbstractDevice::onChannelRegistered(int) {}

QString AbstractDevice::serialNumber() const
{
    return settings().value(QStringLiteral("SerialNumber")).toString();
}

QString AbstractDevice::deviceId() const
{
    return QStringLiteral("%1-%2").arg(serialNumber()).arg(deviceSemantic());
}

QList<int> AbstractDevice::channels() const
{
    return m_channels.keys();
}

bool AbstractDevice::channelInfo(int channelId, ChannelInfo& info) const
{
    const auto it = m_channels.constFind(channelId);
    if (it == m_channels.constEnd())
        return false;
    info = it.value();
    return true;
}

bool AbstractDevice::parameterInfo(int parameterId, ParameterInfo& info) const
{
    const auto it = m_parameters.constFind(parameterId);
    if (it == m_parameters.constEnd())
        return false;
    info = it.value();
    return true;
}

QList<int> AbstractDevice::parameters() const
{
    QList<int> ids;
    for (auto it = m_parameters.constBegin(); it != m_parameters.constEnd(); ++it) {
        if (!it.value().isHidden)
            ids.append(it.key());
    }
    return ids;
}

bool AbstractDevice::isOpenAndStartable() const
{
    return m_openAndStartable;
}

void AbstractDevice::setStartable(bool startable)
{
    if (startable == m_startable)
        return;
    m_startable = startable;
    refreshOpenAndStartable();
}

void AbstractDevice::onOpen()
{
    if (!qApp)
        return;
    QVariantMap voltages = qApp->property(maxVoltagesProperty).toMap();
    voltages.insert(deviceId(), maximumVoltage());
    qApp->setProperty(maxVoltagesProperty, voltages);
}

void AbstractDevice::onClose()
{
    if (!qApp)
        return;
    QVariantMap voltages = qApp->property(maxVoltagesProperty).toMap();
    voltages.remove(deviceId());
    qApp->setProperty(maxVoltagesProperty, voltages);
}

void AbstractDevice::refreshOpenAndStartable()
{
    const bool openAndStartable = isOpen() && m_startable;
    if (openAndStartable == m_openAndStartable)
        return;
    m_openAndStartable = openAndStartable;
    emit openAndStartableChanged(openAndStartable);
}

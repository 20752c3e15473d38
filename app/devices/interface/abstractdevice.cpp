/*
 * Supplies what devices have in common: registries of channels and parameters, an id built from
 * the settings, and the combined open-and-startable state. A derived device fills the registries
 * through the register methods, which check the input, store a description and then run a virtual
 * hook. When it emits opened or closed, the constructor's connections recompute the combined state
 * and then update a map of maximum voltages kept as a property of the application object. isOpen()
 * must therefore already give the new state when either signal goes out.
 */
#include "devices/interface/abstractdevice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QVariantMap>

namespace {
const char maxVoltagesProperty[] = "MaxVoltages";
} // namespace

AbstractDevice::AbstractDevice(QObject* parent)
    : QObject(parent)
{
    // Queued connections can carry the id list of parameterChanged() only if its type is
    // registered.
    qRegisterMetaType<QList<int>>();
    // Slots on direct connections run in the order they were connected, so
    // openAndStartableChanged() goes out before onOpen() has entered the voltage.
    connect(this, &AbstractDevice::opened, this, &AbstractDevice::refreshOpenAndStartable,
            Qt::UniqueConnection);
    connect(this, &AbstractDevice::closed, this, &AbstractDevice::refreshOpenAndStartable,
            Qt::UniqueConnection);
    connect(this, &AbstractDevice::opened, this, &AbstractDevice::onOpen, Qt::UniqueConnection);
    connect(this, &AbstractDevice::closed, this, &AbstractDevice::onClose, Qt::UniqueConnection);
}

// The hooks do nothing by default, so a derived device overrides only those it needs.
void AbstractDevice::parameterRegistered(int) {}

void AbstractDevice::createChunkCreator(int) {}

bool AbstractDevice::registerChannel(int id, const QString& name, int phaseId, int semantic,
                                     int type, const QString& unit, double sampleRate,
                                     const QString& description, bool isTransient)
{
    if (m_channels.contains(id)) {
        qWarning() << "[AbstractDevice]:"
                   << "Channel" << id << "already registered!";
        return false;
    }
    // -1 stands for no phase, which a parameter may have but a channel may not.
    if (phaseId == -1) {
        qWarning() << "[AbstractDevice]:"
                   << "Phase id is undefined! Channel:" << id;
        return false;
    }

    ChannelInfo info;
    info.id = id;
    info.name = name;
    info.desc = description;
    info.unit = unit;
    info.type = type;
    info.semantic = semantic;
    info.phaseId = phaseId;
    info.sampleRate = sampleRate;
    info.isTransient = isTransient;
    // Stored before the hook runs, so createChunkCreator() can already look the channel up with
    // channelInfo().
    m_channels.insert(id, info);
    createChunkCreator(id);
    return true;
}

bool AbstractDevice::registerParameter(int id, const QString& name, int semantic,
                                       const QString& unit, int channelId, int phaseId,
                                       int unitSemantic, const QString& description,
                                       int decimalPlaces, bool isReadOnly, bool isHidden,
                                       bool isTransient)
{
    // A parameter belongs to a channel, to a phase or, with -1 for both, to the device as a whole.
    if (channelId != -1 && phaseId != -1) {
        qWarning() << "[AbstractDevice]:"
                   << "Parameter" << name << "with id" << id
                   << "can't be registered because phaseId and channelId is set!";
        return false;
    }
    // The object's own list decides, so a hidden id may be registered again and a derived
    // device may claim ids it answers itself.
    if (parameters().contains(id)) {
        qWarning() << "[AbstractDevice]:"
                   << "Parameter " << name << "with id" << id << "is already registered!";
        return false;
    }
    // A channelId of -1 means no channel and passes. Otherwise the channel must exist first, which
    // is why channels are registered before the parameters that name them.
    if (channelId >= 0 && !m_channels.contains(channelId)) {
        qWarning() << "[AbstractDevice]:"
                   << "Parameter channel" << channelId << "of parameter" << name << "with id" << id
                   << "is not registered!";
        return false;
    }

    ParameterInfo info;
    info.id = id;
    info.name = name;
    info.description = description;
    info.baseunit = unit;
    info.semantic = semantic;
    info.isReadOnly = isReadOnly;
    info.isTransient = isTransient;
    info.channelId = channelId;
    info.unitSemantic = unitSemantic;
    info.decimalPlaces = decimalPlaces;
    info.phaseId = phaseId;
    info.isHidden = isHidden;
    // For a hidden id registered again, insert() replaces the earlier description.
    m_parameters.insert(id, info);
    parameterRegistered(id);
    return true;
}

bool AbstractDevice::registerParameterSimple(int id, const QString& name, int semantic,
                                             bool isHidden)
{
    return registerParameter(id, name, semantic, QString(), -1, -1, 0, QString(), 6, false,
                             isHidden, false);
}

bool AbstractDevice::hasParameter(int parameterId) const
{
    return m_parameters.contains(parameterId);
}

bool AbstractDevice::updateParameterInfo(int parameterId, const ParameterInfo& info)
{
    const auto it = m_parameters.find(parameterId);
    if (it == m_parameters.end())
        return false;
    // The whole description is replaced, so a changed isHidden makes the id appear in parameters()
    // or vanish from it.
    it.value() = info;
    return true;
}

void AbstractDevice::notifyWarning(const QString& text, int token)
{
    emit notification(StatusWarning, text, token);
}

QString AbstractDevice::serialNumber() const
{
    // Read from the settings on each call; without the entry the result is an empty string.
    return settings().value(QStringLiteral("SerialNumber")).toString();
}

QString AbstractDevice::deviceId() const
{
    // Serial number "123" with semantic 1 gives "123-1", so an HV source and a PD device with
    // equal serial numbers keep different ids.
    return QStringLiteral("%1-%2").arg(serialNumber()).arg(deviceSemantic());
}

QList<int> AbstractDevice::channels() const
{
    // The ids come from a hash, so their order is not defined; callers that need one must sort.
    return m_channels.keys();
}

bool AbstractDevice::channelInfo(int channelId, ChannelInfo& info) const
{
    const auto it = m_channels.constFind(channelId);
    // On an unknown id the caller's info is left untouched, so the return value has to be checked
    // first.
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
    // There is no application object before it is created or after it is gone, and then no place
    // to keep the map.
    if (!qApp)
        return;
    // toMap() returns a copy, and an empty one while the property is not set. The change takes
    // effect only through setProperty() below.
    QVariantMap voltages = qApp->property(maxVoltagesProperty).toMap();
    voltages.insert(deviceId(), maximumVoltage());
    qApp->setProperty(maxVoltagesProperty, voltages);
}

void AbstractDevice::onClose()
{
    if (!qApp)
        return;
    QVariantMap voltages = qApp->property(maxVoltagesProperty).toMap();
    // The entry is found only if deviceId() is the same as at opening, so serial number and
    // semantic must not change while the device is open.
    voltages.remove(deviceId());
    qApp->setProperty(maxVoltagesProperty, voltages);
}

void AbstractDevice::refreshOpenAndStartable()
{
    const bool openAndStartable = isOpen() && m_startable;
    if (openAndStartable == m_openAndStartable)
        return;
    // Stored before the signal, so a slot that asks isOpenAndStartable() gets the new value. If an
    // open device is made not startable and then closed, only the first step emits, since the
    // result is already false at the second.
    m_openAndStartable = openAndStartable;
    emit openAndStartableChanged(openAndStartable);
}

/*
 * Holds what the adapters of all HV sources have in common: the registration of the types their
 * signals carry, a cautious default for the link question, and the texts of states and device
 * parameters for logs. The texts come from Qt's enumeration data, so they follow the enumerators
 * in the header.
 */
#include "common/hvsource/abstracthvdeviceadapter.h"

#include <QDebug>
#include <QMetaEnum>

AbstractHvDeviceAdapter::AbstractHvDeviceAdapter(QObject* parent)
    : QObject(parent)
{
    // Qt finds the argument types of a queued signal by name, so the registered names must match
    // the spelling in the signal declarations, class prefix included.
    qRegisterMetaType<AbstractHvDeviceAdapter::HvDeviceStates>(
        "AbstractHvDeviceAdapter::HvDeviceStates");
    qRegisterMetaType<AbstractHvDeviceAdapter::SafetyCircuit>(
        "AbstractHvDeviceAdapter::SafetyCircuit");
    qRegisterMetaType<AbstractHvDeviceAdapter::MeasurementData>(
        "AbstractHvDeviceAdapter::MeasurementData");
    qRegisterMetaType<AbstractHvDeviceAdapter::DeviceParameters>(
        "AbstractHvDeviceAdapter::DeviceParameters");
}

bool AbstractHvDeviceAdapter::isLinkWritable() const
{
    return false;
}

bool AbstractHvDeviceAdapter::isHvActiveState(HvDeviceStates state)
{
    // Activating and parameter confirmation do not count here, whereas discharging does; the
    // protocol handler's isHvOnState draws the line differently.
    switch (state) {
    case HvDeviceHvSourceActive:
    case HvDeviceReadyForShot:
    case HvDeviceShotPause:
    case HvDeviceDischarging:
        return true;
    default:
        return false;
    }
}

QString AbstractHvDeviceAdapter::enumValueText(const char* enumerationName, int value)
{
    const QMetaObject& meta = staticMetaObject;
    const int index = meta.indexOfEnumerator(enumerationName);
    if (index >= 0) {
        // valueToKey gives null for a number without an enumerator; 99 in HvDeviceStates then
        // reads "HvDeviceStates::99".
        if (const char* key = meta.enumerator(index).valueToKey(value))
            return QLatin1String(key);
    }
    return QStringLiteral("%1::%2").arg(QLatin1String(enumerationName)).arg(value);
}

QString AbstractHvDeviceAdapter::hvDeviceStateText(int state)
{
    return enumValueText("HvDeviceStates", state);
}

QString AbstractHvDeviceAdapter::safetyCircuitText(int state)
{
    return enumValueText("SafetyCircuit", state);
}

QDebug operator<<(QDebug debug, AbstractHvDeviceAdapter::HvDeviceStates state)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << AbstractHvDeviceAdapter::hvDeviceStateText(state);
    return debug;
}

QDebug operator<<(QDebug debug, const AbstractHvDeviceAdapter::DeviceParameters& parameters)
{
    // Six significant digits: 12500 prints as 12500, 1234567 as 1.23457e+06.
    const auto number = [](double value) { return QString::number(value, 'g', 6); };
    const auto time = [](const QTime& value) {
        return value.isNull() ? QString() : value.toString(QStringLiteral("hh:mm:ss"));
    };
    QString text = QStringLiteral("version %1 modes %2: ")
                       .arg(parameters.version)
                       .arg(parameters.modes.size());
    for (auto it = parameters.modes.constBegin(); it != parameters.modes.constEnd(); ++it) {
        const AbstractHvDeviceAdapter::OperationModeParameters& limits = it.value();
        // All texts go into one arg() call, so a percent sign in a mode's name is not taken for a
        // placeholder.
        text += QStringLiteral("%1 (%2-%3V %4-%5A %6-%7); ")
                    .arg(it.key().toString(), number(limits.voltageRange.first),
                         number(limits.voltageRange.second), number(limits.currentRange.first),
                         number(limits.currentRange.second), time(limits.timeRange.first),
                         time(limits.timeRange.second));
    }
    // Restores the caller's quoting and spacing settings after noquote().
    QDebugStateSaver saver(debug);
    debug.noquote() << text << "current mode" << parameters.currentMode;
    return debug;
}

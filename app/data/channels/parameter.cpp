/*
 * Holds one value behind a mutex and tells a setter whether it changed anything; both accessors
 * log a foreign thread and carry on.
 */
#include "data/channels/parameter.h"

#include <QDebug>

Parameter::Parameter(const ParameterInfo& info, const DataContainerUuid& containerUuid,
                     const ManagedDeviceUuid& deviceUuid, const QVariant& value)
    : m_parameterInfo(info)
    , m_key(containerUuid, deviceUuid, info.id)
    , m_value(value)
{}

Parameter::~Parameter() = default;

void Parameter::checkAccess() const
{
    if (!checkAccessThread())
        qWarning() << Q_FUNC_INFO << "Thread context must be the access thread!";
}

QVariant Parameter::value() const
{
    checkAccess();
    const QMutexLocker locker(&m_valueMutex);
    return m_value;
}

bool Parameter::setValue(const QVariant& v)
{
    checkAccess();
    const QMutexLocker locker(&m_valueMutex);
    // Comparing and assigning under one lock keeps two setters from both reporting the same
    // change.
    if (v == m_value)
        return false;
    m_value = v;
    return true;
}

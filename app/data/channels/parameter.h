#pragma once

#include "data/channelkey.h"
#include "data/channels/threadaccessguard.h"
#include "data/parameterinfo.h"

#include <QMutex>
#include <QSharedPointer>
#include <QVariant>

// One named, typed value of a data container: a device setting, a property of the measurement
// or a value that belongs to one channel. Its key and descriptor never change; its value is read
// and set from its access thread (a call from elsewhere is reported and carried out). A call from
// another thread is still safe: the value itself is guarded, so a reader never sees it half set.
class Parameter : public ThreadAccessGuard
{
public:
    // Origin bits, shared with the parameter and channel filters.
    enum Scope
    {
        ContainerScope = 1,
        DeviceScope = 2,
    };

    Parameter(const ParameterInfo& info, const DataContainerUuid& containerUuid,
              const ManagedDeviceUuid& deviceUuid, const QVariant& value);
    virtual ~Parameter();

    const ParameterInfo& parameterInfo() const { return m_parameterInfo; }
    const ParameterKey& key() const { return m_key; }
    const ManagedDeviceUuid& deviceUuid() const { return m_key.deviceUuid; }
    bool isDeviceParameter() const { return !m_key.deviceUuid.isNull(); }
    int scope() const { return isDeviceParameter() ? DeviceScope : ContainerScope; }
    int phaseId() const { return m_parameterInfo.phaseId; }

    QVariant value() const;
    // False when v equals the current value (QVariant equality, so 2.0 equals 2).
    bool setValue(const QVariant& v);

private:
    void checkAccess() const;

    ParameterInfo m_parameterInfo;
    ParameterKey m_key;
    mutable QMutex m_valueMutex;
    QVariant m_value;
};

using ParameterPtr = QSharedPointer<Parameter>;

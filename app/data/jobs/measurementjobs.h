#pragma once

#include "data/channelkey.h"
#include "data/jobs/abstractjob.h"

#include <QList>
#include <QSharedPointer>

class Data;

namespace Jobs {

// Writes the PD-locator parameters of a measurement's raw PD channels from the cable data and
// refreshes the views of what changed.
class MeasurementSetupData : public AbstractJob
{
    Q_OBJECT
public:
    MeasurementSetupData(const QSharedPointer<Data>& containerData,
                         const QSharedPointer<Data>& controllerData, bool polarityCheck);

    bool execute() override;

private:
    QSharedPointer<Data> m_containerData;
    QSharedPointer<Data> m_controllerData;
    bool m_polarityCheck;
};

// Gives the controller data the container's parameter values; a calibration starts again from
// calibration factors of 1.
class MeasurementResetController : public AbstractJob
{
    Q_OBJECT
public:
    MeasurementResetController(const QSharedPointer<Data>& containerData,
                               const QSharedPointer<Data>& controllerData, bool calibration);

    bool execute() override;

private:
    QSharedPointer<Data> m_containerData;
    QSharedPointer<Data> m_controllerData;
    bool m_calibration;
};

// Recomputes what depends on changed parameters and refreshes the views of what that changed.
class MeasurementUpdateParameter : public AbstractJob
{
    Q_OBJECT
public:
    MeasurementUpdateParameter(const QSharedPointer<Data>& data, const ParameterKey& key,
                               bool calibration);
    MeasurementUpdateParameter(const QSharedPointer<Data>& data, const QList<ParameterKey>& keys,
                               bool calibration);

    bool execute() override;

    const QList<ParameterKey>& keys() const { return m_keys; }
    bool isCalibration() const { return m_calibration; }

private:
    QSharedPointer<Data> m_data;
    QList<ParameterKey> m_keys;
    bool m_calibration;
};

} // namespace Jobs

/*
 * Gives the control panel typed access to an HV source by turning its getters and setters into
 * reads and writes of parameter ids. Numbers are read through value(), which answers 0.0 for a
 * missing device, a missing value or an unusable type; writes go through write(), which reports
 * acceptance as a bool. A device has to be attached with setSource() first: until then reads give
 * defaults and writes return false.
 */
#include "common/hvsource/hvsourcecontrolviewmodel.h"

#include "common/hvsource/hvsourcesbase.h"

#include <QDebug>

HvSourceControlViewModel::HvSourceControlViewModel(const char* logTag, QObject* parent)
    : AbstractControlViewModel(parent)
    , logTag(logTag)
{}

void HvSourceControlViewModel::setSource(HvSourcesBase* device, bool forwardDeviceParameters)
{
    if (device == source())
        return;
    if (source()) {
        // These signals go out before attachDevice(), so voltage() and current() still read the
        // device that is being left.
        emit stateFlagsChanged();
        emit voltageChanged(voltage());
        emit currentChanged(current());
    }
    attachDevice(device, forwardDeviceParameters);
}

double HvSourceControlViewModel::value(int parameterId) const
{
    if (!source()) {
        qDebug().noquote() << logTag << Q_FUNC_INFO << "no device";
        return 0.0;
    }
    const QVariant variant = source()->parameterValue(parameterId);
    if (!variant.isValid()) {
        qDebug().noquote() << logTag << Q_FUNC_INFO << "invalid variant";
        return 0.0;
    }
    // canConvert() judges the type alone: a text passes here even when it holds no number, and is
    // caught by the ok flag further down.
    if (!variant.canConvert<double>()) {
        qDebug().noquote() << logTag << Q_FUNC_INFO << "invalid variant type" << variant.userType()
                           << variant.typeName();
        return 0.0;
    }
    if (variant.userType() == QMetaType::Double)
        return variant.toDouble();
    bool ok = false;
    const double number = variant.toDouble(&ok);
    if (!ok) {
        // A text, say, that is no number.
        qDebug().noquote() << logTag << Q_FUNC_INFO << "invalid variant type" << variant.userType()
                           << variant.typeName();
        return 0.0;
    }
    return number;
}

bool HvSourceControlViewModel::write(int parameterId, const QVariant& value)
{
    // The source is tested first, so nothing is called without a device. Status 0 means accepted,
    // which includes a value that was accepted without changing anything.
    return source() && source()->setParameterValue(parameterId, value) == 0;
}

bool HvSourceControlViewModel::testStateFlag(int flag)
{
    return testWord(stateFlags(), flag);
}

// No device, no value and a wrong type all give the same default record; only the warning in the
// log tells them apart.
OperationModeInfo HvSourceControlViewModel::operationMode() const
{
    if (!source()) {
        qWarning().noquote() << logTag << Q_FUNC_INFO << "no device given";
        return OperationModeInfo();
    }
    const QVariant variant = source()->parameterValue(HvSourcesBase::ParamOperationModeInfo);
    if (!variant.isValid()) {
        qWarning().noquote() << logTag << Q_FUNC_INFO << "invalid variant given";
        return OperationModeInfo();
    }
    if (!variant.canConvert<OperationModeInfo>()) {
        qWarning().noquote() << logTag << Q_FUNC_INFO << "invalid variant type given"
                             << variant.userType() << variant.typeName();
        return OperationModeInfo();
    }
    return variant.value<OperationModeInfo>();
}

// Falls back to a default duration like operationMode() does to a default mode, but without a line
// in the log.
TestDuration HvSourceControlViewModel::testDuration()
{
    if (!source())
        return TestDuration();
    const QVariant variant = source()->parameterValue(HvSourcesBase::ParamTestDuration);
    if (!variant.isValid() || !variant.canConvert<TestDuration>())
        return TestDuration();
    return variant.value<TestDuration>();
}

double HvSourceControlViewModel::maximalTestVoltage()
{
    return value(HvSourcesBase::ParamMaximalNominalTestVoltage);
}

double HvSourceControlViewModel::nominalTestVoltage()
{
    return value(HvSourcesBase::ParamNominalVoltageSet);
}

double HvSourceControlViewModel::maximalUserTestVoltage()
{
    return value(HvSourcesBase::ParamMaximalUserTestVoltage);
}

double HvSourceControlViewModel::voltage()
{
    return value(HvSourcesBase::ParamVoltage);
}

double HvSourceControlViewModel::current()
{
    return value(HvSourcesBase::ParamCurrent);
}

double HvSourceControlViewModel::cableOperationVoltage()
{
    return value(HvSourcesBase::ParamCableOperatingVoltage);
}

QList<QPair<int, double>> HvSourceControlViewModel::testRoutineSteps()
{
    return source() ? source()->testRoutineFromVariant() : QList<QPair<int, double>>();
}

bool HvSourceControlViewModel::isTestRoutineActive()
{
    // Compared as a QVariant holding 2, so a state that has not been set, an invalid QVariant,
    // reads as not active.
    return source() &&
           source()->parameterValue(HvSourcesBase::ParamTestRoutineState) == QVariant(2);
}

// False also when the source refuses the mode, for instance a change to another mode than noise
// while the high voltage is on; the caller then has to ask again after the switch-off.
bool HvSourceControlViewModel::setOperationMode(OperationModeInfo mode)
{
    return write(HvSourcesBase::ParamOperationModeInfo, QVariant::fromValue(mode));
}

bool HvSourceControlViewModel::setTestDuration(TestDuration duration)
{
    return write(HvSourcesBase::ParamTestDuration, QVariant::fromValue(duration));
}

bool HvSourceControlViewModel::setNominalTestVoltage(double volts)
{
    return write(HvSourcesBase::ParamNominalVoltageSet, volts);
}

bool HvSourceControlViewModel::setMaximalTestVoltage(double volts)
{
    return write(HvSourcesBase::ParamMaximalNominalTestVoltage, volts);
}

bool HvSourceControlViewModel::setTestRoutineStep(int step)
{
    return write(HvSourcesBase::ParamTestRoutineStep, step);
}

bool HvSourceControlViewModel::setTestRoutineStepCount(int count)
{
    return write(HvSourcesBase::ParamTestRoutineStepCount, count);
}

bool HvSourceControlViewModel::setMaximalUserTestVoltage(double volts)
{
    return write(HvSourcesBase::ParamMaximalUserTestVoltage, volts);
}

void HvSourceControlViewModel::hvDischarge()
{
    // On an open source this stop also drops a start that is still waiting for the high voltage to
    // go off.
    if (source())
        source()->stop(false);
}

/*
 * Answers the view model's getters and requests straight from the parameters of the attached
 * source and keeps no values of its own. Numeric reads pass through number(), requests through
 * write(), and the structured values are unpacked from a QVariant. The paths that reach the source
 * check source() first, so before setDevice() the getters give zero or default-constructed values
 * and the requests return false. The state flags are the exception: they come from the word the
 * base class keeps.
 */
#include "testcontrolviewmodel.h"

#include "testhvsource.h"

TestControlViewModel::TestControlViewModel(QObject* parent)
    : AbstractControlViewModel(parent)
{}

void TestControlViewModel::setDevice(TestHvSource* device)
{
    attachDevice(device);
}

TestHvSource* TestControlViewModel::source() const
{
    // The cast is unchecked and relies on setDevice() accepting nothing but a TestHvSource. A null
    // device stays null, which is what the callers test for.
    return static_cast<TestHvSource*>(device());
}

double TestControlViewModel::number(int parameterId) const
{
    if (!source())
        return 0.0;
    bool ok = false;
    // A value that does not convert to a number leaves ok false and reads as 0.0, so a caller
    // cannot tell an unset parameter from a real zero.
    const double value = source()->parameterValue(parameterId).toDouble(&ok);
    return ok ? value : 0.0;
}

bool TestControlViewModel::write(int parameterId, const QVariant& value)
{
    // The source answers 0 for an accepted value. The && keeps a missing source from being
    // dereferenced and turns it into false.
    return source() && source()->setParameterValue(parameterId, value) == 0;
}

bool TestControlViewModel::testStateFlag(int flag)
{
    return testWord(stateFlags(), flag);
}

OperationModeInfo TestControlViewModel::operationMode() const
{
    if (!source())
        return OperationModeInfo();
    const QVariant value = source()->parameterValue(HvSourcesBase::ParamOperationModeInfo);
    // An unset or foreign value gives a default-constructed mode, which callers recognise by
    // isValid() being false.
    return value.canConvert<OperationModeInfo>() ? value.value<OperationModeInfo>()
                                                 : OperationModeInfo();
}

TestDuration TestControlViewModel::testDuration()
{
    if (!source())
        return TestDuration();
    const QVariant value = source()->parameterValue(HvSourcesBase::ParamTestDuration);
    return value.canConvert<TestDuration>() ? value.value<TestDuration>() : TestDuration();
}

double TestControlViewModel::maximalTestVoltage()
{
    return number(HvSourcesBase::ParamMaximalNominalTestVoltage);
}

double TestControlViewModel::nominalTestVoltage()
{
    return number(HvSourcesBase::ParamNominalVoltageSet);
}

double TestControlViewModel::maximalUserTestVoltage()
{
    return number(HvSourcesBase::ParamMaximalUserTestVoltage);
}

double TestControlViewModel::voltage()
{
    return number(HvSourcesBase::ParamVoltage);
}

double TestControlViewModel::current()
{
    return number(HvSourcesBase::ParamCurrent);
}

double TestControlViewModel::cableOperationVoltage()
{
    return number(HvSourcesBase::ParamCableOperatingVoltage);
}

QList<QPair<int, double>> TestControlViewModel::testRoutineSteps()
{
    return source() ? source()->testRoutineFromVariant() : QList<QPair<int, double>>();
}

QPair<double, double> TestControlViewModel::currentRange() const
{
    // The mode is read anew at each call, so the range follows a mode change without anything to
    // refresh.
    return source() ? source()->limits(operationMode()).currentRange : QPair<double, double>();
}

QPair<double, double> TestControlViewModel::voltageRange(const OperationModeInfo& mode) const
{
    // Takes the caller's mode instead of the one in force, so a range can be asked for before that
    // mode is selected.
    return source() ? source()->limits(mode).voltageRange : QPair<double, double>();
}

QPair<QTime, QTime> TestControlViewModel::timeRange() const
{
    // Without a source both times are null QTime values; check isValid() before comparing with
    // them.
    return source() ? source()->limits(operationMode()).timeRange : QPair<QTime, QTime>();
}

QList<OperationModeInfo> TestControlViewModel::operationModeList()
{
    return source() ? source()->modes() : QList<OperationModeInfo>();
}

bool TestControlViewModel::isTestRoutineActive()
{
    return source() &&
           source()->parameterValue(HvSourcesBase::ParamTestRoutineState) == QVariant(2);
}

bool TestControlViewModel::setOperationMode(OperationModeInfo mode)
{
    return write(HvSourcesBase::ParamOperationModeInfo, QVariant::fromValue(mode));
}

bool TestControlViewModel::setTestDuration(TestDuration duration)
{
    return write(HvSourcesBase::ParamTestDuration, QVariant::fromValue(duration));
}

bool TestControlViewModel::setNominalTestVoltage(double volts)
{
    // While a test runs, the source's set handler also passes this value on to the protocol
    // handler.
    return write(HvSourcesBase::ParamNominalVoltageSet, volts);
}

bool TestControlViewModel::setMaximalTestVoltage(double volts)
{
    return write(HvSourcesBase::ParamMaximalNominalTestVoltage, volts);
}

bool TestControlViewModel::setTestRoutineStep(int step)
{
    return write(HvSourcesBase::ParamTestRoutineStep, step);
}

bool TestControlViewModel::setTestRoutineStepCount(int count)
{
    return write(HvSourcesBase::ParamTestRoutineStepCount, count);
}

bool TestControlViewModel::setMaximalUserTestVoltage(double volts)
{
    return write(HvSourcesBase::ParamMaximalUserTestVoltage, volts);
}

void TestControlViewModel::hvDischarge()
{
    // The slot has no result, so a discharge without a source is dropped silently.
    if (source())
        source()->stop(false);
}

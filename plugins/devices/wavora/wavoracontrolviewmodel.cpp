#include "wavoracontrolviewmodel.h"

#include "wavora.h"

#include <QDebug>

namespace {

const char* const logTag = "[Wavora view model]";

} // namespace

WavoraControlViewModel::WavoraControlViewModel(QObject* parent)
    : AbstractControlViewModel(parent)
{}

Wavora* WavoraControlViewModel::wavora() const
{
    return static_cast<Wavora*>(device());
}

void WavoraControlViewModel::setDevice(Wavora* device)
{
    if (device == wavora())
        return;
    if (wavora()) {
        emit stateFlagsChanged();
        emit voltageChanged(voltage());
        emit currentChanged(current());
    }
    attachDevice(device);
}

double WavoraControlViewModel::value(int parameterId) const
{
    if (!wavora()) {
        qDebug().noquote() << logTag << Q_FUNC_INFO << "no device";
        return 0.0;
    }
    const QVariant variant = wavora()->parameterValue(parameterId);
    if (!variant.isValid()) {
        qDebug().noquote() << logTag << Q_FUNC_INFO << "invalid variant";
        return 0.0;
    }
    if (!variant.canConvert<double>()) {
        qDebug().noquote() << logTag << Q_FUNC_INFO << "invalid variant type" << variant.userType()
                           << variant.typeName();
        return 0.0;
    }
    if (variant.userType() == QMetaType::Double)
        return variant.toDouble();
    bool ok = false;
    const double number = variant.toDouble(&ok);
    return ok ? number : 0.0;
}

bool WavoraControlViewModel::write(int parameterId, const QVariant& value)
{
    return wavora() && wavora()->setParameterValue(parameterId, value) == 0;
}

bool WavoraControlViewModel::testStateFlag(int flag)
{
    return testWord(stateFlags(), flag);
}

OperationModeInfo WavoraControlViewModel::operationMode() const
{
    if (!wavora()) {
        qWarning().noquote() << logTag << Q_FUNC_INFO << "no device given";
        return OperationModeInfo();
    }
    const QVariant variant = wavora()->parameterValue(HvSourcesBase::ParamOperationModeInfo);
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

TestDuration WavoraControlViewModel::testDuration()
{
    if (!wavora())
        return TestDuration();
    const QVariant variant = wavora()->parameterValue(HvSourcesBase::ParamTestDuration);
    if (!variant.isValid() || !variant.canConvert<TestDuration>())
        return TestDuration();
    return variant.value<TestDuration>();
}

double WavoraControlViewModel::maximalTestVoltage()
{
    return value(HvSourcesBase::ParamMaximalNominalTestVoltage);
}

double WavoraControlViewModel::nominalTestVoltage()
{
    return value(HvSourcesBase::ParamNominalVoltageSet);
}

double WavoraControlViewModel::maximalUserTestVoltage()
{
    return value(HvSourcesBase::ParamMaximalUserTestVoltage);
}

double WavoraControlViewModel::voltage()
{
    return value(HvSourcesBase::ParamVoltage);
}

double WavoraControlViewModel::current()
{
    return value(HvSourcesBase::ParamCurrent);
}

double WavoraControlViewModel::cableOperationVoltage()
{
    return value(HvSourcesBase::ParamCableOperatingVoltage);
}

QList<QPair<int, double>> WavoraControlViewModel::testRoutineSteps()
{
    return wavora() ? wavora()->testRoutineFromVariant() : QList<QPair<int, double>>();
}

QPair<double, double> WavoraControlViewModel::currentRange() const
{
    if (!wavora())
        return {0.0, 0.0};
    const QPair<double, double> range = wavora()->currentRange();
    qDebug().noquote() << logTag << Q_FUNC_INFO << operationMode().toString() << range;
    return range;
}

QPair<double, double> WavoraControlViewModel::voltageRange(const OperationModeInfo& mode) const
{
    if (!wavora())
        return {0.0, 0.0};
    const QPair<double, double> range = wavora()->voltageRange(mode);
    qDebug().noquote() << logTag << Q_FUNC_INFO << operationMode().toString() << range;
    return range;
}

QPair<QTime, QTime> WavoraControlViewModel::timeRange() const
{
    if (!wavora())
        return {QTime(), QTime()};
    const QPair<QTime, QTime> range = wavora()->timeRange();
    qDebug().noquote() << logTag << Q_FUNC_INFO << operationMode().toString() << range;
    return range;
}

QList<OperationModeInfo> WavoraControlViewModel::operationModeList()
{
    return wavora() ? wavora()->operationModeList() : QList<OperationModeInfo>();
}

bool WavoraControlViewModel::isTestRoutineActive()
{
    return wavora() &&
           wavora()->parameterValue(HvSourcesBase::ParamTestRoutineState) == QVariant(2);
}

bool WavoraControlViewModel::setOperationMode(OperationModeInfo mode)
{
    return write(HvSourcesBase::ParamOperationModeInfo, QVariant::fromValue(mode));
}

bool WavoraControlViewModel::setTestDuration(TestDuration duration)
{
    return write(HvSourcesBase::ParamTestDuration, QVariant::fromValue(duration));
}

bool WavoraControlViewModel::setNominalTestVoltage(double volts)
{
    return write(HvSourcesBase::ParamNominalVoltageSet, volts);
}

bool WavoraControlViewModel::setMaximalTestVoltage(double volts)
{
    return write(HvSourcesBase::ParamMaximalNominalTestVoltage, volts);
}

bool WavoraControlViewModel::setTestRoutineStep(int step)
{
    return write(HvSourcesBase::ParamTestRoutineStep, step);
}

bool WavoraControlViewModel::setTestRoutineStepCount(int count)
{
    return write(HvSourcesBase::ParamTestRoutineStepCount, count);
}

bool WavoraControlViewModel::setMaximalUserTestVoltage(double volts)
{
    return write(HvSourcesBase::ParamMaximalUserTestVoltage, volts);
}

void WavoraControlViewModel::hvDischarge()
{
    if (wavora())
        wavora()->stop(false);
}

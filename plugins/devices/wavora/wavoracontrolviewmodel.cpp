/*
 * Gives the control panel the ranges and operation modes of the attached source by forwarding each
 * call to the device. Without a device the getters answer with neutral values: zero ranges,
 * invalid times or an empty mode list, so callers need no check of their own.
 */
#include "wavoracontrolviewmodel.h"

#include "wavora.h"

#include <QDebug>

WavoraControlViewModel::WavoraControlViewModel(QObject* parent)
    : HvSourceControlViewModel("[Wavora view model]", parent)
{}

Wavora* WavoraControlViewModel::wavora() const
{
    // The cast is unchecked, so the base class must only ever hold a Wavora, which setDevice
    // ensures by its parameter type. A null source stays null.
    return static_cast<Wavora*>(source());
}

void WavoraControlViewModel::setDevice(Wavora* device)
{
    setSource(device);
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

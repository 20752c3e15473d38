/*
 * Serves the HV control panel's questions about ranges and modes by passing them to the device set
 * as the source, so nothing is cached here and each answer is the device's present one.
 */
#include "vrjsoncontrolviewmodel.h"

#include "verrunjson.h"

#include <QDebug>

VrJsonControlViewModel::VrJsonControlViewModel(QObject* parent)
    : HvSourceControlViewModel("[VR JSON view model]", parent)
{}

VerrunJson* VrJsonControlViewModel::verrun() const
{
    // The unchecked cast relies on setDevice() being the way a source gets in, since it takes only
    // a VerrunJson.
    return static_cast<VerrunJson*>(source());
}

void VrJsonControlViewModel::setDevice(VerrunJson* device)
{
    setSource(device, true);
}

QPair<double, double> VrJsonControlViewModel::currentRange() const
{
    return verrun() ? verrun()->currentRange() : QPair<double, double>(0.0, 0.0);
}

QPair<double, double> VrJsonControlViewModel::voltageRange(const OperationModeInfo&) const
{
    if (!verrun()) {
        qDebug().noquote() << logTag << Q_FUNC_INFO << "no device";
        return {0.0, 0.0};
    }
    return verrun()->voltageRange();
}

QPair<QTime, QTime> VrJsonControlViewModel::timeRange() const
{
    return verrun() ? verrun()->timeRange() : QPair<QTime, QTime>(QTime(), QTime());
}

QList<OperationModeInfo> VrJsonControlViewModel::operationModeList()
{
    return verrun() ? verrun()->operationModeList() : QList<OperationModeInfo>();
}

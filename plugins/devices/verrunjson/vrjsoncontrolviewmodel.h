#pragma once

#include "common/hvsource/hvsourcecontrolviewmodel.h"

class VerrunJson;

// The view model of the HV control panel for the test van: every value is a parameter of the van
// device or one of its accessors for the selected mode's limits and its mode list, every request
// a parameter write. The device is guarded: once it is gone the model answers its empty values.
class VrJsonControlViewModel : public HvSourceControlViewModel
{
    Q_OBJECT
public:
    explicit VrJsonControlViewModel(QObject* parent = nullptr);

    void setDevice(VerrunJson* device);
    VerrunJson* verrun() const;

    QPair<double, double> currentRange() const override;
    // The selected mode's range that the van reported last, whatever mode is given.
    QPair<double, double> voltageRange(const OperationModeInfo& mode) const override;
    QPair<QTime, QTime> timeRange() const override;
    QList<OperationModeInfo> operationModeList() override;
};

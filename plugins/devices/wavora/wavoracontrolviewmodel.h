#pragma once

#include "common/hvsource/hvsourcecontrolviewmodel.h"

class Wavora;

// The view model of the HV control panel for the VLF sine source: reads and writes the
// source's parameters by id and turns its notifications into the panel's signals. It keeps no
// value of its own; every value is read from the device when asked for.
class WavoraControlViewModel : public HvSourceControlViewModel
{
    Q_OBJECT
public:
    explicit WavoraControlViewModel(QObject* parent = nullptr);

    // Attaches the device (not owned); the one attached already changes nothing. Leaving a
    // device announces the flags and its last voltage and current once more.
    void setDevice(Wavora* device);
    Wavora* wavora() const;

    QPair<double, double> currentRange() const override;
    QPair<double, double> voltageRange(const OperationModeInfo& mode) const override;
    QPair<QTime, QTime> timeRange() const override;
    QList<OperationModeInfo> operationModeList() override;
};

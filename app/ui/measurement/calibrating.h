#pragma once

#include "ui/kit/baseform.h"

// The calibration screen: the operator injects a known charge and calibrates the TDR plot by
// cable length or by propagation velocity.
class Calibrating : public BaseForm
{
    Q_OBJECT
public:
    Calibrating(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll, QVBoxLayout* sidebarBottom,
                QWidget* parent = nullptr);

signals:
    void calibrationStarted();
    void calibrationRunning(bool running);
};

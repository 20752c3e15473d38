#pragma once

#include "ui/kit/baseform.h"

namespace SensitivityCheck {

// The sensitivity check screen: the operator checks which charge the set-up still detects.
class Sensitivity : public BaseForm
{
    Q_OBJECT
public:
    Sensitivity(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll, QVBoxLayout* sidebarBottom,
                QWidget* parent = nullptr);

signals:
    void sensitivityCheckStarted();
    void sensitivityCheckRunning(bool isRunning);
};

} // namespace SensitivityCheck

#pragma once

#include "devices/operationmode.h"

#include <QList>
#include <QWidget>

class HvSystemDummy;

namespace Ui {
class HvSystemDummyControlWidget;
}

// The control panel of the manually operated source: the operation mode. Without develop mode
// it offers the sine mode alone; the panel is greyed out while the noise mode is active.
class HvSystemDummyControlWidget : public QWidget
{
    Q_OBJECT
public:
    HvSystemDummyControlWidget(HvSystemDummy* device, bool developMode, QWidget* parent = nullptr);
    ~HvSystemDummyControlWidget() override;

signals:
    void operationModeChanged(OperationMode operationMode);

public slots:
    void onParameterChanged(QList<int> parameters);
    void on_operationModeCombo_currentIndexChanged(int index);

private:
    void fillOperationModes();

    Ui::HvSystemDummyControlWidget* m_ui;
    HvSystemDummy* m_device;
    bool m_developMode;
};

#pragma once

#include <QList>
#include <QWidget>

class HvSystemDummy;

namespace Ui {
class HvSystemDummyExpertWidget;
}

// The expert panel of the manually operated source: the nominal test voltage (kV), single-shot
// or continuous operation with a stop for the latter, and the HV source type.
class HvSystemDummyExpertWidget : public QWidget
{
    Q_OBJECT
public:
    explicit HvSystemDummyExpertWidget(HvSystemDummy* device, QWidget* parent = nullptr);
    ~HvSystemDummyExpertWidget() override;

signals:
    void hvSourceTypeChanged(int type);
    void testVoltageChanged(double voltage);
    void singleShotModeChanged(bool enabled);
    void cancelContinousMode();

public slots:
    void onParameterChanged(QList<int> parameters);
    void onVoltageChanged(double voltage);
    void on_stopContinousModeButton_clicked();
    void on_singleShotRadioButton_clicked();
    void on_continousRadioButton_clicked();
    void onValueFixed();
    void on_hvSourceTypeLineEdit_editingFinished();

private:
    Ui::HvSystemDummyExpertWidget* m_ui;
    HvSystemDummy* m_device;
};

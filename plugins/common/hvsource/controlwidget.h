#pragma once

#include "common/hvsource/testduration.h"
#include "devices/operationmodeinfo.h"

#include <QKeySequence>
#include <QPointer>
#include <QVariantHash>
#include <QWidget>

class AbstractControlViewModel;

namespace Ui {
class ControlWidget;
}

// The control panel of every HV source: connection, operation mode, test duration or shot
// count, maximal and nominal test voltage (kV peak, kV rms or multiples of Uo) and the HV state
// with its picture. It talks to the source only through its control view model and shows the
// values the view model reports back.
class ControlWidget : public QWidget
{
    Q_OBJECT
public:
    enum VoltageType
    {
        VoltageTypePeak = 0,
        VoltageTypeRms = 1,
        VoltageTypeUo = 2,
    };

    enum HvState
    {
        HvStateOff = 0,
        HvStateRequested = 1,
        HvStateOn = 2,
        HvStateEmergencyStop = 3,
        HvStateInterlock = 4,
        HvStateSafetyCircuitOpen = 5,
    };

    explicit ControlWidget(QWidget* parent = nullptr);
    ~ControlWidget() override;

    void connectViewModel(AbstractControlViewModel* viewModel);
    // The device's settings, which hold the panel's keyboard shortcuts ("ShortcutHvOperationMode"
    // steps the operation mode, "ShortcutHvOff" is the HV-off button's); installs them.
    void setShortcutSettings(const QVariantHash& settings);
    void installShortcuts();
    // The key sequence of a key of the shortcut settings; empty when missing or unparsable.
    QKeySequence shortcutKeySequence(const QString& key) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void onCableOperationVoltageChanged(double operationVoltagePeak);
    void onNominalTestVoltageSet(bool result, double voltagePeak);
    void onOperationModeSet(bool result, OperationModeInfo operationModeInfo);
    void onStateFlagsChanged();
    void onTestDurationSet(bool result, TestDuration testDuration);
    void onVoltageChanged(double voltagePeak);
    void onVoltageTypeChanged(int id);
    void onVoltageRangeChanged(bool force);
    void onVoltageRangeChanged();
    void onDeviceParametersChanged();
    void onVoltageValueChanged(double value);
    void onDurationEditingFinished();
    void onOperationModeListChanged();
    void onDurationSpinBoxValueChanged(int value);
    void onOperationModeComboCurrentIndexChanged(int index);
    void switchOperationMode();
    void onSpinboxVoltageRangeValueChanged(double maxVoltage_kV);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onMaximalUserTestVoltageChanged(double volts);
    void connectDeviceSignals();
    // The test length, voltage range and voltage of the mode in force, as they are.
    void showModeValues();
    void fillOperationModeList();
    void updateControls();
    void updateStateImage();
    void arrangeModeRow();
    void updateVoltageRange(bool force);
    void updateVoltageSpinBoxRange();
    void updateVoltageSpinBoxStep();
    double toDisplayVoltage(double volts) const;
    // The waveform factor of the mode in force: 1 for VLF CR Test, else the square root of 2.
    double waveformFactor() const;
    // The voltage of 1 x Uo in peak volts for the mode in force.
    double uoPeak() const;
    double otherDevicesVoltageLimit(double maximum) const;
    void retranslateUi();

    Ui::ControlWidget* m_ui;
    // Guarded: a view model may go before the panel that shows it.
    QPointer<AbstractControlViewModel> m_viewModel;
    QVariantHash m_shortcutSettings;
    int m_voltageType = VoltageTypeUo;
    const double m_sqrt2;
    bool m_deviceSignalsConnected = false;
    int m_hvState = HvStateOff;
};

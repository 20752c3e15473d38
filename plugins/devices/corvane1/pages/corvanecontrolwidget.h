#pragma once

#include "pages/corvanebasewidget.h"
#include "pages/corvanegaintranslator.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class QComboBox;

namespace Ui {
class CorvaneControlWidget;
}

// The measurement control page of the first-generation device, beside a running measurement:
// the Q range (or, in measurement mode 1, the bandwidth), the number of periods, a bar with the
// device's measurement state, and in expert mode eight pages of device settings (gains, system
// gating, trigger, timings, multiplexer, ADC inversion, temperatures, device information).
// Every control shows what the device's parameter store holds and writes back into it; a
// control whose change waits for the device carries the property "changingParam". A "Not
// Connected" placeholder stands in while the device is not connected or gone.
class CorvaneControlWidget : public CorvaneBaseWidget
{
    Q_OBJECT
public:
    explicit CorvaneControlWidget(ParameterHandler* parameterHandler, QWidget* parent = nullptr);
    ~CorvaneControlWidget() override;

    bool isExpertMode() const { return expertModeFlag; }

    // "100 pC", "2 µC": the charge in coulomb in its unit, with no decimals.
    static QString chargeText(double coulomb);
    // "-500 µs", "10 s": a time in nanoseconds in its unit, with no decimals.
    static QString timeText(double nanoseconds);

public slots:
    void onDeviceConnected() override;
    void onDeviceDisconnected(int status) override;
    void onSetTriggerSources(const QList<QPair<int, QString>>& sources);
    void onSetMeasurementStates(const QHash<int, QString>& states);
    void onExpertMode(bool mode);
    void onStarted();
    void onReady(bool ready);
    void onStopped(int status);
    void onParameterStatusChanged(int parameterId, int status) override;
    void onGrpBandwidthValueChanged(int value);
    void onGrpTestVoltageGainValueChanged(int value);
    void on_comboAquQTime_activated(int index);
    void on_comboAquQPretriggerTime_activated(int index);
    void on_comboAquPdTime_activated(int index);
    void on_comboAquPdPretriggerTime_activated(int index);
    void on_comboAquTimeOut_activated(int index);
    void on_comboTriggerSource_activated(int index);
    void on_chkboxPowerExtGain_clicked(bool checked);
    void on_sliderGain_valueChanged(int value);
    void on_spinboxTriggerLevel_editingFinished();
    void on_spinboxPeriods_editingFinished();
    void on_comboQRange_activated(int index);
    void onSliderData(qint32 minimum, qint32 maximum, qint32 value, double gain);
    void onGainExternalPower(bool value);
    void onGainBandwidth(PdBandwidthStates bandwidth);
    void on_comboMutexChannel0_activated(int index);
    void on_comboMutexChannel1_activated(int index);
    void on_chkboxMutexGating_clicked(bool checked);
    void on_chkboxMutexDualMode_clicked(bool checked);
    void on_chkboxGainCompensation_clicked(bool checked);
    void on_chkboxAdc0Invert_clicked(bool checked);
    void on_chkboxAdc1Invert_clicked(bool checked);
    void on_chkboxAdc2Invert_clicked(bool checked);
    void on_chkboxAdc3Invert_clicked(bool checked);
    void on_sliderSystemGatingGain_valueChanged(int value);
    void on_sliderUserGatingGain_valueChanged(int value);
    void on_sliderSystemGatingGain_sliderReleased();
    void on_sliderUserGatingGain_sliderReleased();
    void on_spinboxSystemGatingLevel_valueChanged(int arg1);
    void on_spinboxSystemGatingHoldtime_valueChanged(int arg1);
    void on_checkSystemGatingActive_clicked(bool checked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitExpertArea();
    QVariant storedValue(int parameterId) const;
    void writeValue(int parameterId, const QVariant& value);
    void applyReading(int parameterId);
    void markChanging(int parameterId);
    void updateModeVisibility(int mode);
    void showMeasurementState(int state);
    void selectCharge(QComboBox* combo, const QVariant& value);
    void addTimeItem(QComboBox* combo, const QVariant& value);
    void showTime(int parameterId, const QVariant& value);
    void showTrigger(const QVariant& value);
    void showPeriods();
    void showDeviceInfo();
    void showGatingValues(const QVariant& value);
    void writeComboData(int parameterId, QComboBox* combo, int index, QVariant::Type type);
    void writeTriggerEntry(int entry, int value);
    void writeGatingEntry(int entry, int value);
    void onStoreGone();

    Ui::CorvaneControlWidget* ui;
    QHash<int, QString> measurementStateNames;
    QHash<int, QComboBox*> comboByParameter;
    QHash<int, int> progressByState;
    CorvaneGainTranslator* gainTranslator;
    bool expertModeFlag = false;
};

#pragma once

#include "pages/corvanebasewidget_v2.h"

#include <QHash>
#include <QMap>
#include <QSharedPointer>

#include <memory>

class QComboBox;
class QDoubleSpinBox;

namespace Ui {
class CorvaneControlWidget_v2;
}

// The compact page beside a running measurement: the Q range (the charge range of the
// measurement), the relative trigger level for localisation, the PD bandwidth and a bar with the
// device's measurement state; a "Not Connected" placeholder while the device is not connected.
class CorvaneControlWidget_v2 : public CorvaneBaseWidget_v2
{
    Q_OBJECT
public:
    CorvaneControlWidget_v2(QSharedPointer<ParameterHandler> userParameters,
                            QSharedPointer<ParameterHandler> deviceParameters,
                            QWidget* parent = nullptr);
    ~CorvaneControlWidget_v2() override;

public slots:
    void onDeviceConnected() override;
    void onDeviceDisconnected(int status) override;
    // Measurement state number -> display name.
    void onSetMeasurementStates(const QHash<int, QString>& states);
    void onStarted();
    void onReady(bool ready);
    void onStopped(int status);
    void onUserParameterStatusChanged(int parameterId, int status) override;
    void onDeviceParameterStatusChanged(int parameterId, int status) override;
    void onGrpBandwidthValueChanged(int value);
    void onGrpSystemGatingBandwidthValueChanged(int value);
    void onGrpUserGatingBandwidthValueChanged(int value);
    void onGrpTestVoltageGainValueChanged(int value);
    void onComboBox_activated(int index);
    void onDoubleSpinBox_editingFinished();
    void on_sliderChargeTriggerRelative_valueChanged(int value);

private:
    void applyParameterStatus(int parameterId, int status);
    void showMeasurementState(int state);
    void showTriggerLevel();
    void selectCharge(QComboBox* combo, const QVariant& value);

    std::unique_ptr<Ui::CorvaneControlWidget_v2> m_ui;
    QHash<int, QString> m_measurementStates;
    QMap<int, QComboBox*> m_comboParameters;
    QMap<int, QDoubleSpinBox*> m_spinParameters;
    QMap<int, int> m_stateBarPositions;
};

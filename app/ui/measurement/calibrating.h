#pragma once

#include "devices/manageddeviceuuid.h"
#include "ui/kit/baseform.h"

#include <QHash>
#include <QPointer>

class CalibrationControlWidget;
class CalibrationModeWidget;
class CalibrationViewModel;
class ChargeVoltagePlot;
class DeviceObserver;
class ParameterViewModel;
class PhaseSelectionWidget;
class QVBoxLayout;
class Splitter;
class TdrPlot;

// The calibration screen: the operator injects a known charge and calibrates the TDR plot by
// cable length or by propagation velocity, reads the measured charge with the charge cursor and
// saves the calibration as a measurement of the task.
class Calibrating : public BaseForm
{
    Q_OBJECT
public:
    struct Ui
    {
        QVBoxLayout* verticalLayout = nullptr;
        Splitter* splitter = nullptr;
        TdrPlot* tdrPlot = nullptr;
        ChargeVoltagePlot* chargePlot = nullptr;
    };

    Calibrating(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll, QVBoxLayout* sidebarBottom,
                QWidget* parent = nullptr);
    ~Calibrating() override;

    const Ui& ui() const { return *m_ui; }
    CalibrationModeWidget* modeWidget() const;
    CalibrationControlWidget* controlWidget() const;
    PhaseSelectionWidget* phaseSelection(const ManagedDeviceUuid& uuid) const
    {
        return m_phaseSelectionWidgets.value(uuid);
    }
    bool hasUnsavedData() const { return m_unsavedData; }

signals:
    void calibrationStarted();
    void calibrationRunning(bool running);

public slots:
    void makeScreenshot();
    void onChargeCursorValueChanged(qreal value);
    void onParameterChanged(int key);
    void onCurrentMeasurementChanged();
    void onCurrentMeasurementFinished();
    void onDeviceConnectionChanged();
    void onStartCalibration();
    void onSaveCalibration();
    void onExit();
    void onCalibrationInvalid(bool invalid);
    void onCalibrationModeChanged(int semantic);
    void onPhaseMappingChangedByWidget(const QHash<int, int>& mapping,
                                       const ManagedDeviceUuid& uuid);
    void onPhaseMappingChangedByDevice(const QHash<int, int>& mapping,
                                       const ManagedDeviceUuid& uuid);

private:
    void setupUi();
    void setupSidebar();

    Ui* m_ui = nullptr;
    CalibrationViewModel* m_viewModel = nullptr;
    ParameterViewModel* m_parameterViewModel = nullptr;
    DeviceObserver* m_deviceObserver = nullptr;
    QPointer<CalibrationModeWidget> m_modeWidget;
    QPointer<CalibrationControlWidget> m_controlWidget;
    bool m_failureReported = false;
    bool m_unsavedData = false;
    bool m_exitQuestionOpen = false;
    QHash<ManagedDeviceUuid, PhaseSelectionWidget*> m_phaseSelectionWidgets;
};

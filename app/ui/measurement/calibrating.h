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
class DevicePhaseSelections;
class ManagedDevice;
class ParameterViewModel;
class PartQueue;
class PhaseSelectionWidget;
class QVBoxLayout;
class Splitter;
class TdrPlot;

// The calibration screen: the operator injects a known charge and calibrates the TDR plot by
// cable length or by propagation velocity, reads the measured charge with the charge cursor and
// saves the calibration as a measurement of the task. The screen shows with its side-bar menu
// and control panel; its plots, device panels and set-up panel are made in the passes after
// (built), or at once when something asks for them.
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

    const Ui& ui() const;
    CalibrationModeWidget* modeWidget() const;
    CalibrationControlWidget* controlWidget() const;
    PhaseSelectionWidget* phaseSelection(const ManagedDeviceUuid& uuid) const;
    bool hasUnsavedData() const { return m_unsavedData; }
    // Whether every part of the screen is made.
    bool isBuilt() const;

signals:
    // Every part of the screen is made.
    void built();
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

private:
    void setupUi();
    void setupSidebar();
    void makeTdrPlot();
    void makeChargePlot();
    void makeDevicePanel(ManagedDevice* device);
    // Gives the device the mapping its phase selection tells.
    void applyPhaseMapping(const QHash<int, int>& mapping, const ManagedDeviceUuid& uuid);
    void makeModeWidget();
    void scaleTdrPlot();
    // Makes what is still queued; false while a part is being made.
    bool ensureBuilt() const;

    Ui* m_ui = nullptr;
    PartQueue* m_parts = nullptr;
    DevicePhaseSelections* m_selections = nullptr;
    QVBoxLayout* m_sidebarScrollLayout = nullptr;
    CalibrationViewModel* m_viewModel = nullptr;
    ParameterViewModel* m_parameterViewModel = nullptr;
    DeviceObserver* m_deviceObserver = nullptr;
    QPointer<CalibrationModeWidget> m_modeWidget;
    QPointer<CalibrationControlWidget> m_controlWidget;
    bool m_failureReported = false;
    bool m_unsavedData = false;
    bool m_exitQuestionOpen = false;
    // The length and velocity reached the screen before its TDR plot was made.
    bool m_scalePending = false;
};

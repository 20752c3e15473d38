#pragma once

#include "devices/manageddeviceuuid.h"
#include "ui/kit/baseform.h"
#include "ui/measurement/calibrationcontrolwidget.h"

#include <QByteArray>
#include <QHash>
#include <QVariant>

class DeviceObserver;
class DevicePhaseSelections;
class ManagedDevice;
class ParameterViewModel;
class PartQueue;
class PhaseSelectionWidget;
class QVBoxLayout;
class TdrPlot;

namespace SensitivityCheck {

class ModeWidget;
class SensitivityViewModel;

// The sensitivity check screen: the operator checks which charge the set-up still detects,
// injecting pulses of a chosen level, re-filtering the recording and saving the check. The
// screen shows with its side-bar menu and control panel; its TDR plot, device panels and set-up
// panel are made in the passes after (built), or at once when something asks for them.
class Sensitivity : public BaseForm
{
    Q_OBJECT
public:
    Sensitivity(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll, QVBoxLayout* sidebarBottom,
                QWidget* parent = nullptr);
    ~Sensitivity() override;

    TdrPlot* tdrPlot() const;
    ModeWidget* modeWidget() const;
    CalibrationControlWidget* controlWidget() const { return m_controlWidget; }
    PhaseSelectionWidget* phaseSelection(const ManagedDeviceUuid& uuid) const;
    // Whether every part of the screen is made.
    bool isBuilt() const;

signals:
    // Every part of the screen is made.
    void built();
    void sensitivityCheckStarted();
    void sensitivityCheckRunning(bool isRunning);

public slots:
    void onExit();
    void onCurrentMeasurementChanged();
    void startSensitivityCheck();
    void saveSensitivityCheck();
    void filterSensitivityCheck();
    void onFilterParameterChanged(int semantic, const QVariant& value);
    void onParameterChanged(int key);
    void updateControlWidget();
    void setPhaseMappingOnDevice(const QHash<int, int>& mapping, const ManagedDeviceUuid& uuid);
    void configureFilterButton(ControlState state);

private:
    void setupSidebar();
    void makeTdrPlot();
    void makeDevicePanel(ManagedDevice* device);
    void makeModeWidget();
    // Makes what is still queued; false while a part is being made.
    bool ensureBuilt() const;

    PartQueue* m_parts = nullptr;
    DevicePhaseSelections* m_selections = nullptr;
    QVBoxLayout* m_sidebarScrollLayout = nullptr;
    DeviceObserver* m_deviceObserver = nullptr;
    SensitivityViewModel* m_viewModel = nullptr;
    ParameterViewModel* m_parameterViewModel = nullptr;
    CalibrationControlWidget* m_controlWidget = nullptr;
    ModeWidget* m_modeWidget = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    TdrPlot* m_tdrPlot = nullptr;
    QByteArray m_filterFingerprint;
    // Whether the devices measure: a running measurement is never re-filtered.
    bool m_running = false;
};

} // namespace SensitivityCheck

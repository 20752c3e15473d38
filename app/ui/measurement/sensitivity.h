#pragma once

#include "devices/manageddeviceuuid.h"
#include "ui/kit/baseform.h"
#include "ui/measurement/calibrationcontrolwidget.h"

#include <QByteArray>
#include <QHash>
#include <QVariant>

class DeviceObserver;
class ParameterViewModel;
class PhaseSelectionWidget;
class QVBoxLayout;
class TdrPlot;

namespace SensitivityCheck {

class ModeWidget;
class SensitivityViewModel;

// The sensitivity check screen: the operator checks which charge the set-up still detects,
// injecting pulses of a chosen level, re-filtering the recording and saving the check.
class Sensitivity : public BaseForm
{
    Q_OBJECT
public:
    Sensitivity(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll, QVBoxLayout* sidebarBottom,
                QWidget* parent = nullptr);
    ~Sensitivity() override;

    TdrPlot* tdrPlot() const { return m_tdrPlot; }
    ModeWidget* modeWidget() const { return m_modeWidget; }
    CalibrationControlWidget* controlWidget() const { return m_controlWidget; }
    PhaseSelectionWidget* phaseSelection(const ManagedDeviceUuid& uuid) const
    {
        return m_phaseSelectionWidgets.value(uuid);
    }

signals:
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
    void setPhaseMappingOnSelectionWidget(const QHash<int, int>& mapping,
                                          const ManagedDeviceUuid& uuid);
    void configureFilterButton(ControlState state);

private:
    void setupSidebar();

    DeviceObserver* m_deviceObserver = nullptr;
    SensitivityViewModel* m_viewModel = nullptr;
    ParameterViewModel* m_parameterViewModel = nullptr;
    CalibrationControlWidget* m_controlWidget = nullptr;
    ModeWidget* m_modeWidget = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    TdrPlot* m_tdrPlot = nullptr;
    QHash<ManagedDeviceUuid, PhaseSelectionWidget*> m_phaseSelectionWidgets;
    QByteArray m_filterFingerprint;
    // Whether the devices measure: a running measurement is never re-filtered.
    bool m_running = false;
};

} // namespace SensitivityCheck

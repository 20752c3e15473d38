#pragma once

#include "devices/manageddeviceuuid.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class DeviceManager;
class ManagedDevice;
class QListWidgetItem;

namespace Ui {
class DeviceSettingsListWidget;
}

// The device page of the settings screen: the configured devices with the selected device's
// identification and configuration widget; devices are added, edited and removed here, a new
// device is linked to the devices of the other kind, and a double click opens a device's debug
// widget in a window of its own.
class DeviceSettingsListWidget : public QWidget
{
    Q_OBJECT
public:
    // Device kinds and widget kinds of the device contract.
    static constexpr int HvSource = 0;
    static constexpr int PdDevice = 1;
    static constexpr int ConfigurationWidget = 1;
    static constexpr int DebugWidget = 4;

    explicit DeviceSettingsListWidget(QWidget* parent = nullptr);
    ~DeviceSettingsListWidget() override;

    void setDeviceManager(DeviceManager* manager);
    void reloadDevices();
    // The device of the current row (row 0 is made current when none is); null when the list is
    // empty or the manager no longer knows the device.
    ManagedDevice* currentDevice();
    // Routes the new device to every listed device of the other kind (each PD device to each HV
    // source, first and second phase 0), leaving a route that exists already alone.
    void linkDevice(const ManagedDeviceUuid& uuid);

public slots:
    void onCurrentDeviceChanged();
    void onDeviceDoubleClicked(QListWidgetItem* item);
    void onDeviceParameterChanged(const QList<int>& parameterIds, const ManagedDeviceUuid& uuid);
    void onAddClicked();
    void onEditClicked();
    void onRemoveClicked();
    void retranslateUi();

private:
    ManagedDevice* deviceOf(const QListWidgetItem* item) const;
    void selectDevice(const ManagedDeviceUuid& uuid);
    void clearDeviceWidget();
    void fitListToNames();

    // The width the form gives the list and its buttons.
    static constexpr int ListColumnWidth = 280;

    std::unique_ptr<Ui::DeviceSettingsListWidget> m_ui;
    QPointer<DeviceManager> m_manager;
};

#pragma once

#include <QWidget>

#include <memory>

class DeviceManager;
class ManagedDevice;

namespace Ui {
class DeviceSettingsInfoWidget;
}

// The identification strip of the selected device: its picture, its name and its plugin's.
class DeviceSettingsInfoWidget : public QWidget
{
    Q_OBJECT
public:
    DeviceSettingsInfoWidget(DeviceManager* manager, ManagedDevice* device,
                             QWidget* parent = nullptr);
    ~DeviceSettingsInfoWidget() override;

private:
    std::unique_ptr<Ui::DeviceSettingsInfoWidget> m_ui;
};

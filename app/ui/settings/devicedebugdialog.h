#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

class ManagedDevice;

namespace Ui {
class DeviceDebugDialog;
}

// A device's debug widget in a window of its own, titled after the device.
class DeviceDebugDialog : public QDialog
{
    Q_OBJECT
public:
    DeviceDebugDialog(ManagedDevice* device, QWidget* parent = nullptr);
    ~DeviceDebugDialog() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateTitle();

    std::unique_ptr<Ui::DeviceDebugDialog> m_ui;
    QPointer<ManagedDevice> m_device;
};

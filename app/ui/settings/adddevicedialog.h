#pragma once

#include "devices/manageddeviceuuid.h"

#include <QDialog>
#include <QPointer>
#include <QUuid>

#include <memory>

class DeviceManager;

namespace Ui {
class AddDeviceDialog;
}

// Adds a device of a chosen plugin, or edits the name and note of an existing device. The
// device's group in the device settings file is written on accept; a new device is then created
// through the device manager, and a group the manager refuses (a serial number already
// registered) is removed again, so that no trace of it stays.
class AddDeviceDialog : public QDialog
{
    Q_OBJECT
public:
    AddDeviceDialog(DeviceManager* manager, QWidget* parent = nullptr);
    AddDeviceDialog(const ManagedDeviceUuid& uuid, DeviceManager* manager,
                    QWidget* parent = nullptr);
    ~AddDeviceDialog() override;

    // The device an accepted add dialog created; null when none was created (refused or edited).
    ManagedDeviceUuid createdDeviceUuid() const { return m_createdUuid; }

public slots:
    void accept() override;
    void onPluginSelectionChanged();
    void onCompleteChanged();

private:
    QUuid currentPluginUuid() const;
    bool isAdding() const { return m_uuid.isNull(); }

    std::unique_ptr<Ui::AddDeviceDialog> m_ui;
    ManagedDeviceUuid m_uuid;
    ManagedDeviceUuid m_createdUuid;
    QPointer<DeviceManager> m_manager;
};

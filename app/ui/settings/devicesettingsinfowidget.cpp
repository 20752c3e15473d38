/*
 * Fills a small form once, in the constructor, from a device and its plugin. It doesn't follow
 * later changes, so a renamed device needs a new strip, which the device list builds whenever it
 * rebuilds its panel.
 */
#include "ui/settings/devicesettingsinfowidget.h"

#include "ui_devicesettingsinfowidget.h"

#include "devices/devicemanager.h"
#include "devices/manageddevice.h"

DeviceSettingsInfoWidget::DeviceSettingsInfoWidget(DeviceManager* manager, ManagedDevice* device,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::DeviceSettingsInfoWidget>())
{
    m_ui->setupUi(this);
    // Without a device the form keeps the contents it was designed with.
    if (!device)
        return;
    m_ui->customDeviceName->setText(device->name());
    // The plugin's name is found through the manager by the device's uuid; without a manager that
    // label stays as the form has it.
    if (manager)
        m_ui->pluginDeviceName->setText(manager->pluginName(manager->pluginUuid(device->uuid())));
    const QPixmap icon = device->icon();
    // A device without a picture leaves the form's own symbol in place.
    if (!icon.isNull()) {
        m_ui->deviceSymbol->setPixmapTinted(false);
        m_ui->deviceSymbol->setPixmap(icon);
    }
}

DeviceSettingsInfoWidget::~DeviceSettingsInfoWidget() = default;

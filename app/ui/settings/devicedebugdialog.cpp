/*
 * Lets a device build its debug widget into the dialog's layout and keeps the window title in the
 * current language.
 */
#include "ui/settings/devicedebugdialog.h"

#include "ui_devicedebugdialog.h"

#include "devices/manageddevice.h"

#include <QEvent>

namespace {

// Has the same value as DeviceSettingsListWidget::DebugWidget, which the list tests for before it
// opens this dialog; the two must stay equal.
constexpr int DebugWidgetKind = 4;

} // namespace

DeviceDebugDialog::DeviceDebugDialog(ManagedDevice* device, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DeviceDebugDialog>())
    , m_device(device)
{
    m_ui->setupUi(this);
    updateTitle();
    // Without a device the dialog opens with no debug widget.
    if (device)
        device->createWidget(DebugWidgetKind, m_ui->verticalLayout);
}

DeviceDebugDialog::~DeviceDebugDialog() = default;

void DeviceDebugDialog::updateTitle()
{
    // The guarded pointer turns null when the device is destroyed, and the title then carries an
    // empty name.
    setWindowTitle(tr("%1 - Debug Dialog").arg(m_device ? m_device->name() : QString()));
}

void DeviceDebugDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        updateTitle();
}

/*
 * Lists the manager's devices and shows a panel for the current one, made of an identification
 * strip and the device's own configuration widget. Rows hold uuids, not pointers, and each use
 * looks the device up in the manager again. A change of row rebuilds the panel; adding, editing
 * and removing rebuild the whole list and then select by uuid. The manager has to be set before
 * the list is loaded, and parameter changes of a device are saved as soon as it reports them.
 */
#include "ui/settings/devicesettingslistwidget.h"

#include "ui_devicesettingslistwidget.h"

#include "core/globalconfiguration.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "ui/kit/label.h"
#include "ui/kit/messageboxes.h"
#include "ui/settings/adddevicedialog.h"
#include "ui/settings/devicedebugdialog.h"
#include "ui/settings/devicesettingsinfowidget.h"

#include <QApplication>
#include <QLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

DeviceSettingsListWidget::DeviceSettingsListWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::DeviceSettingsListWidget>())
{
    m_ui->setupUi(this);
    connect(m_ui->listDevices, &QListWidget::currentRowChanged, this,
            &DeviceSettingsListWidget::onCurrentDeviceChanged);
    connect(m_ui->listDevices, &QListWidget::itemDoubleClicked, this,
            &DeviceSettingsListWidget::onDeviceDoubleClicked);
    connect(m_ui->addButton, &QPushButton::clicked, this, &DeviceSettingsListWidget::onAddClicked);
    connect(m_ui->editButton, &QPushButton::clicked, this,
            &DeviceSettingsListWidget::onEditClicked);
    connect(m_ui->removeButton, &QPushButton::clicked, this,
            &DeviceSettingsListWidget::onRemoveClicked);
    connect(GlobalConfiguration::instance(), &GlobalConfiguration::languageChanged, this,
            &DeviceSettingsListWidget::retranslateUi);
}

DeviceSettingsListWidget::~DeviceSettingsListWidget() = default;

// Only stores the manager; the list stays as it is until reloadDevices() is called.
void DeviceSettingsListWidget::setDeviceManager(DeviceManager* manager)
{
    m_manager = manager;
}

// Gives null for a missing row, a missing manager or a device removed since the list was filled,
// so callers have to test the result.
ManagedDevice* DeviceSettingsListWidget::deviceOf(const QListWidgetItem* item) const
{
    if (!item || !m_manager)
        return nullptr;
    return m_manager->managedDevice(item->data(Qt::UserRole).value<ManagedDeviceUuid>());
}

// Empties and refills the list, then makes row 0 current, which builds the panel through the row
// signal. Callers that want another device current select it afterwards.
void DeviceSettingsListWidget::reloadDevices()
{
    QListWidget* list = m_ui->listDevices;
    {
        // Clearing would otherwise report a row change and rebuild the panel in the middle of the
        // reload.
        const QSignalBlocker blocker(list);
        list->clear();
    }
    // Called by hand because the blocked clear reported nothing, and the old device's panel would
    // stay.
    if (!m_manager) {
        onCurrentDeviceChanged();
        return;
    }
    // The fallback symbols are recoloured to the list's text colour so that they match the names
    // beside them.
    const QColor textColor = list->palette().color(QPalette::Text);
    {
        const QSignalBlocker blocker(list);
        for (const ManagedDeviceUuid& uuid : m_manager->managedDeviceUuids()) {
            const ManagedDevice* device = m_manager->managedDevice(uuid);
            // A device without a name gets no row, which also keeps it out of linkDevice(), since
            // that walks the rows.
            if (!device || device->name().isEmpty())
                continue;
            auto* item = new QListWidgetItem(device->name());
            item->setToolTip(m_manager->pluginName(m_manager->pluginUuid(uuid)));
            QPixmap icon = device->icon();
            // The device's own picture comes first; a symbol for its kind is used only when it has
            // none.
            if (icon.isNull()) {
                if (device->deviceSemantic() == HvSource)
                    icon = recolorPixmap(
                        QStringLiteral("://icons/default/misc/electro_devices.png"), textColor);
                else if (device->deviceSemantic() == PdDevice)
                    icon = recolorPixmap(QStringLiteral("://icons/default/misc/stethoscope.png"),
                                         textColor);
                else // the device an import registers for its data-exchange format
                    icon = recolorPixmap(QStringLiteral("://icons/default/misc/import.png"),
                                         textColor);
            }
            if (!icon.isNull())
                item->setIcon(QIcon(icon));
            // This is the key that deviceOf() and selectDevice() read back.
            item->setData(Qt::UserRole, QVariant::fromValue(uuid));
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            list->addItem(item);
        }
        // Sorted before a row is chosen, so row 0 is the first name in order and not the first
        // device the manager returned.
        list->sortItems(Qt::AscendingOrder);
    }
    fitListToNames();
    // An empty list has no row to report, so the panel is cleared by a direct call.
    if (list->count() > 0)
        list->setCurrentRow(0);
    else
        onCurrentDeviceChanged();
}

// The list's column is as wide as its longest name needs at the current font, beside the
// vertical scroll bar that many devices bring, and never narrower than the form gives it: a
// name is read whole, not scrolled to sideways. The bar's width is its own (the style sheet
// makes it touch-wide), not the style's default extent.
void DeviceSettingsListWidget::fitListToNames()
{
    QListWidget* list = m_ui->listDevices;
    // Polishing applies the style sheet; sizes measured before it could be those of the plain
    // style.
    list->ensurePolished();
    QScrollBar* bar = list->verticalScrollBar();
    bar->ensurePolished();
    const int names = list->count() > 0 ? list->sizeHintForColumn(0) : 0;
    // Takes the larger of the bar's own width and the style's extent, so the space suffices
    // whichever one is used.
    const int barWidth =
        std::max(bar->sizeHint().width(),
                 list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar));
    // With names 300 wide, a frame of 1 and a bar of 40 the sum is 342, which is used; with names
    // of 150 it is 192, and the form's 280 applies.
    const int needed = names + 2 * list->frameWidth() + barWidth;
    m_ui->widget->setFixedWidth(std::max(ListColumnWidth, needed));
}

// Can move the selection: making row 0 current emits the row signal, which rebuilds the panel.
ManagedDevice* DeviceSettingsListWidget::currentDevice()
{
    QListWidget* list = m_ui->listDevices;
    if (!list->currentItem() && list->count() > 0)
        list->setCurrentRow(0);
    return deviceOf(list->currentItem());
}

// The widgets are deleted explicitly because deleting a layout leaves its widgets alive. The
// layout has to go too, since a widget that still has one doesn't accept a new one.
void DeviceSettingsListWidget::clearDeviceWidget()
{
    QWidget* container = m_ui->deviceWidget;
    // Direct children only: deeper widgets are destroyed with their parents, and listing them here
    // would delete them twice.
    const QList<QWidget*> children =
        container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        delete child;
    delete container->layout();
}

// Clears the panel before looking for a device, so nothing of the former device remains when there
// is none.
void DeviceSettingsListWidget::onCurrentDeviceChanged()
{
    clearDeviceWidget();
    ManagedDevice* device = currentDevice();
    if (!device)
        return;
    auto* layout = new QVBoxLayout(m_ui->deviceWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DeviceSettingsInfoWidget(m_manager, device, m_ui->deviceWidget));
    // Not every device offers a configuration widget; without one the strip stands alone.
    if (device->hasWidget(ConfigurationWidget))
        device->createWidget(ConfigurationWidget, layout);
    // Selecting a device again would otherwise add a second connection and save each change twice.
    // Connections to devices selected earlier stay, so their changes are saved as well.
    connect(device, &ManagedDevice::parameterChanged, this,
            &DeviceSettingsListWidget::onDeviceParameterChanged, Qt::UniqueConnection);
}

// Goes by the reported uuid and not by the selection, and saves the device's whole settings
// whichever parameters changed.
void DeviceSettingsListWidget::onDeviceParameterChanged(const QList<int>&,
                                                        const ManagedDeviceUuid& uuid)
{
    if (!m_manager)
        return;
    if (const ManagedDevice* device = m_manager->managedDevice(uuid))
        m_manager->saveDeviceSettings(uuid, device->settings());
}

void DeviceSettingsListWidget::onDeviceDoubleClicked(QListWidgetItem* item)
{
    ManagedDevice* device = deviceOf(item);
    // The active window becomes the dialog's parent; without one no dialog is opened.
    QWidget* window = QApplication::activeWindow();
    if (!device || !device->hasWidget(DebugWidget) || !window)
        return;
    // Each double click opens a further dialog; it stays, hidden once closed, with the window.
    auto* dialog = new DeviceDebugDialog(device, window);
    dialog->show();
}

// An unknown uuid leaves the selection as it is.
void DeviceSettingsListWidget::selectDevice(const ManagedDeviceUuid& uuid)
{
    QListWidget* list = m_ui->listDevices;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(Qt::UserRole).value<ManagedDeviceUuid>() == uuid) {
            list->setCurrentRow(row);
            return;
        }
    }
}

// Walks the rows of the list, so it must be loaded with the current devices first.
void DeviceSettingsListWidget::linkDevice(const ManagedDeviceUuid& uuid)
{
    if (!m_manager)
        return;
    const ManagedDevice* added = m_manager->managedDevice(uuid);
    if (!added)
        return;
    QListWidget* list = m_ui->listDevices;
    for (int row = 0; row < list->count(); ++row) {
        const ManagedDevice* other = deviceOf(list->item(row));
        // The new device is in the list itself by now and must not be paired with itself.
        if (!other || other->uuid() == uuid)
            continue;
        if (added->deviceSemantic() == HvSource && other->deviceSemantic() == PdDevice) {
            // The PD device comes first in a route and the HV source second. Adding an HV source
            // beside two PD devices thus asks for two routes, both ending at the new source.
            if (!m_manager->hasPhaseRoute(other->uuid(), uuid, 0))
                m_manager->addPhaseRoute(other->uuid(), uuid, 0, 0);
        } else if (added->deviceSemantic() == PdDevice && other->deviceSemantic() == HvSource) {
            m_manager->addPhaseRoute(uuid, other->uuid(), 0, 0);
        }
    }
}

void DeviceSettingsListWidget::onAddClicked()
{
    if (!m_manager)
        return;
    AddDeviceDialog dialog(m_manager, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Reloaded before linking and selecting, because both work on the rows. This also runs when
    // the manager refused the device; the null uuid then ends the slot.
    reloadDevices();
    const ManagedDeviceUuid created = dialog.createdDeviceUuid();
    if (created.isNull())
        return;
    linkDevice(created);
    selectDevice(created);
}

void DeviceSettingsListWidget::onEditClicked()
{
    const ManagedDevice* device = currentDevice();
    if (!device || !m_manager)
        return;
    // Copied before the dialog runs its own event loop; afterwards only the uuid is used, not the
    // device pointer.
    const ManagedDeviceUuid uuid = device->uuid();
    AddDeviceDialog dialog(uuid, m_manager);
    if (dialog.exec() != QDialog::Accepted)
        return;
    reloadDevices();
    // A new name can move the device to another row, so it is found again by uuid.
    selectDevice(uuid);
}

void DeviceSettingsListWidget::onRemoveClicked()
{
    const QSharedPointer<QMessageBox> box = makeRemoveDeviceBox(this);
    if (box->exec() != QMessageBox::Yes)
        return;
    // Looked up only after the question is answered, so no device pointer is held while the box
    // runs its event loop.
    const ManagedDevice* device = currentDevice();
    if (!device || !m_manager)
        return;
    m_manager->removeManagedDevice(device->uuid());
    reloadDevices();
}

// Renews the form's own texts only; the device names in the rows are data and stay.
void DeviceSettingsListWidget::retranslateUi()
{
    m_ui->retranslateUi(this);
}

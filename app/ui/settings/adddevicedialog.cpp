/*
 * Serves adding and editing a device with one form, where a null device uuid means adding. The
 * constructor fills the plugin list, selects a plugin and calls the selection handler, which loads
 * the icon, description, name and note; the completeness check then decides whether OK is enabled.
 * On accept the values go to the settings file first, and after that the running device is renamed
 * or a new one is created through the manager. The manager is held by a guarded pointer and may be
 * null.
 */
#include "ui/settings/adddevicedialog.h"

#include "ui_adddevicedialog.h"

#include "core/globalconfiguration.h"
#include "data/uuidtext.h"
#include "devices/devicemanager.h"
#include "devices/devicesettings.h"
#include "devices/manageddevice.h"

#include <qxtlogger.h>

#include <QPushButton>

namespace {

// Prefix of this dialog's log entries.
const char Tag[] = "[AddDeviceDialog]:";

} // namespace

// The delegated constructor runs to its end first and leaves the texts for editing, so the title
// and the OK text are replaced here afterwards.
AddDeviceDialog::AddDeviceDialog(DeviceManager* manager, QWidget* parent)
    : AddDeviceDialog(ManagedDeviceUuid(), manager, parent)
{
    setWindowTitle(tr("Add Device"));
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Add"));
}

AddDeviceDialog::AddDeviceDialog(const ManagedDeviceUuid& uuid, DeviceManager* manager,
                                 QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::AddDeviceDialog>())
    , m_uuid(uuid)
    , m_manager(manager)
{
    m_ui->setupUi(this);
    // Without a manager the list stays empty, so no plugin is current and OK stays disabled.
    if (m_manager) {
        const QList<QUuid> plugins = m_manager->pluginUuids(false);
        // The uuid travels with its entry as item data, so sorting by name below can't separate
        // the two.
        for (const QUuid& plugin : plugins)
            m_ui->pluginComboBox->addItem(m_manager->pluginName(plugin), plugin);
        m_ui->pluginComboBox->model()->sort(0, Qt::AscendingOrder);
    }
    // Connected only after filling, because the first entry added to an empty combo box becomes
    // current and would already run the handler.
    connect(m_ui->pluginComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AddDeviceDialog::onPluginSelectionChanged);
    connect(m_ui->nameEdit, &QLineEdit::textChanged, this, &AddDeviceDialog::onCompleteChanged);

    const ManagedDevice* device =
        m_manager && !isAdding() ? m_manager->managedDevice(m_uuid) : nullptr;
    // Row 0 is the default when adding and also the fallback when the device's plugin isn't
    // listed. It has to be set explicitly: if C, A and B are added in that order, C is current and
    // moves to row 2 with the sort.
    int index = 0;
    if (device) {
        const int found = m_ui->pluginComboBox->findText(
            m_manager->pluginName(m_manager->pluginUuid(m_uuid)), Qt::MatchExactly);
        if (found >= 0)
            index = found;
    }
    {
        // The handler is called once by hand below. A signal can't be relied on for that, since
        // setting an index that is already current emits none.
        const QSignalBlocker blocker(m_ui->pluginComboBox);
        m_ui->pluginComboBox->setCurrentIndex(index);
    }
    onPluginSelectionChanged();
    m_ui->symbol->setPixmapTinted(false);
    setWindowTitle(device ? tr("Edit Device - %1").arg(device->name()) : tr("Edit Device"));
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Save Changes"));
    m_ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
}

AddDeviceDialog::~AddDeviceDialog() = default;

QUuid AddDeviceDialog::currentPluginUuid() const
{
    // An empty list gives an invalid variant, which ends up as the null uuid that the completeness
    // check tests for.
    const QVariant data = m_ui->pluginComboBox->currentData();
    return data.canConvert<QUuid>() ? data.toUuid() : QUuid();
}

// Loads everything that depends on the plugin or the device. When adding, each change of plugin
// puts that plugin's name into the name field and empties the note; when editing, the name comes
// from the device and the note from the settings file.
void AddDeviceDialog::onPluginSelectionChanged()
{
    const QUuid plugin = currentPluginUuid();
    const QPixmap icon = m_manager ? m_manager->pluginIcon(plugin) : QPixmap();
    m_ui->descriptionLabel->setText(m_manager ? m_manager->pluginDescription(plugin) : QString());
    m_ui->symbol->setPixmap(icon);
    m_ui->symbol->setVisible(!icon.isNull());

    const ManagedDevice* device =
        m_manager && !isAdding() ? m_manager->managedDevice(m_uuid) : nullptr;
    if (device)
        m_ui->nameEdit->setText(device->name());
    else if (isAdding())
        m_ui->nameEdit->setText(m_manager ? m_manager->pluginName(plugin) : QString());
    const QString settingsPath = GlobalConfiguration::instance()->devicesConfigPath();
    m_ui->notePlainTextEdit->setPlainText(
        isAdding() ? QString() : DeviceSettings::readNote(settingsPath, uuidToText(m_uuid)));
    // An existing device keeps its plugin, so the choice is open only when adding.
    m_ui->pluginComboBox->setEnabled(isAdding());
    // Needed although a changed name triggers the check as well: the plugin can change while the
    // name text stays the same, and then the line edit emits nothing.
    onCompleteChanged();
}

void AddDeviceDialog::onCompleteChanged()
{
    m_ui->buttonBox->button(QDialogButtonBox::Ok)
        ->setEnabled(!m_ui->nameEdit->text().isEmpty() && !currentPluginUuid().isNull());
}

// Without a manager the dialog stays open and nothing is written.
void AddDeviceDialog::accept()
{
    if (!m_manager)
        return;
    // The group's name is the device's uuid as text. Adding creates a fresh group and takes its
    // name as the new device's identity.
    const QString settingsPath = GlobalConfiguration::instance()->devicesConfigPath();
    const QString group =
        isAdding() ? DeviceSettings::createDeviceEntry(settingsPath) : uuidToText(m_uuid);
    // When editing, the manager is asked for the plugin because the combo box may stand on its
    // fallback row 0.
    const QUuid plugin = isAdding() ? currentPluginUuid() : m_manager->pluginUuid(m_uuid);
    const QString name = m_ui->nameEdit->text();
    DeviceSettings::writeName(settingsPath, group, name);
    DeviceSettings::writeNote(settingsPath, group, m_ui->notePlainTextEdit->toPlainText());
    DeviceSettings::writePluginUuid(settingsPath, group, uuidToText(plugin));

    // The file already holds the new name; the live device is renamed too so that both agree.
    if (!isAdding()) {
        if (ManagedDevice* device = m_manager->managedDevice(m_uuid))
            device->setName(name);
    } else {
        // Success is judged by looking the device up afterwards. If it isn't found, the created
        // uuid stays null, and the dialog still closes as accepted, so callers have to test that
        // uuid.
        const ManagedDeviceUuid created{QUuid(group)};
        m_manager->createManagedDevice(plugin, created, name);
        if (m_manager->managedDevice(created)) {
            m_createdUuid = created;
        } else {
            // Refused (its serial number is registered already): the group must not stay
            // behind as a device nobody can see.
            DeviceSettings::removeDeviceGroup(settingsPath, group);
            qxtLog->warning(Tag, "Device", name, "of plugin", m_manager->pluginName(plugin),
                            "was not created; its settings were removed again");
        }
    }
    QDialog::accept();
}

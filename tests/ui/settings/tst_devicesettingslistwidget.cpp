// The device page driven through its widgets on the fake device plugins, started on a device
// settings file with two PD devices, an HV source, a route numbered with a gap and a group
// whose serial number another device holds: listing, the add and edit dialogs, linking a new
// device without disturbing any route, a refused device leaving no trace, removing, the
// configuration widget and the debug dialogs.

#include "../../devices/fakeplugins/fakedevicecontrol.h"
#include "guitestenvironment.h"
#include "programidentity.h"
#include "uitestsupport.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/messenger.h"
#include "data/uuidtext.h"
#include "devices/devicemanager.h"
#include "devices/interface/abstractdevice.h"
#include "devices/manageddevice.h"
#include "ui/kit/combobox.h"
#include "ui/kit/pushbutton.h"
#include "ui/settings/adddevicedialog.h"
#include "ui/settings/devicedebugdialog.h"
#include "ui/settings/devicesettingsinfowidget.h"
#include "ui/settings/devicesettingslistwidget.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPluginLoader>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Works the device page with mouse and keys and checks the outcome in three places: the list, the
// device manager and the device settings file. The UUID texts double as group names in that file.
// Page wraps the widget, DialogAction serves the add and edit dialogs from a timer while the
// button press is still running, and controlOf() reaches the fake device behind a managed one. The
// core is started once in main and shared by the tests, which run in the order they are declared.
// They therefore undo changes that later ones would trip over, such as added devices and a changed
// name.
const QString North = QStringLiteral("1A2B3C4D-0000-4000-8000-000000000001");
const QString South = QStringLiteral("1A2B3C4D-0000-4000-8000-000000000002");
const QString West = QStringLiteral("1A2B3C4D-0000-4000-8000-0000000000A1");
const QString Twin = QStringLiteral("1A2B3C4D-0000-4000-8000-000000000003");

DeviceManager* manager()
{
    return CoreContext::instance()->deviceManager();
}

QString devicesFile()
{
    return GlobalConfiguration::instance()->devicesConfigPath();
}

// Every key of the device settings file with its value.
QMap<QString, QString> fileContents()
{
    // Opened anew for each call. QSettings objects of one process on the same file share their
    // data, so a value set through another one is seen here even before it is written to disk.
    QSettings settings(devicesFile(), QSettings::IniFormat);
    QMap<QString, QString> contents;
    for (const QString& key : settings.allKeys())
        contents.insert(key, settings.value(key).toString());
    return contents;
}

// The phase routes of a group, by key.
QMap<QString, QString> routesOf(const QString& group)
{
    QMap<QString, QString> routes;
    const QMap<QString, QString> all = fileContents();
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        // The slash and the key's beginning keep out the group's other entries. The cut removes
        // the group and the slash: a UUID text has 36 characters, so "<North>/PhaseRoute_1" loses
        // 37 and becomes "PhaseRoute_1".
        if (it.key().startsWith(group + QStringLiteral("/PhaseRoute_")))
            routes.insert(it.key().mid(group.size() + 1), it.value());
    }
    return routes;
}

// Goes through the plugin folder for the first library whose file name contains the given text and
// returns its root object as the control interface. The result is null when no file fits, when the
// library does not load or when its root object lacks that interface.
FakePluginControl* fakePlugin(const QString& name)
{
    const QDir folder(GlobalConfiguration::devicePluginPath());
    for (const QString& entry : folder.entryList(QDir::Files)) {
        if (entry.contains(name) && QLibrary::isLibrary(entry)) {
            // A plugin has one root object per process, so a library that is already loaded yields
            // the object in use and not a second one. The loader's end does not unload the
            // library, which keeps the returned pointer valid.
            QPluginLoader loader(folder.absoluteFilePath(entry));
            return qobject_cast<FakePluginControl*>(loader.instance());
        }
    }
    return nullptr;
}

// Leads from a device's UUID to the fake object behind it. The plugins know nothing of the UUID
// here, so the match runs over the serial number, first among the live PD devices and then among
// the HV sources. This needs serial numbers that are unique among the live devices. Null means an
// unknown UUID or no live device with that number.
FakeDeviceControl* controlOf(const QString& uuidText)
{
    ManagedDevice* device = manager()->managedDevice(ManagedDeviceUuid(QUuid(uuidText)));
    if (!device)
        return nullptr;
    for (const char* plugin : {"fakepd", "fakehv"}) {
        FakePluginControl* control = fakePlugin(QLatin1String(plugin));
        if (!control)
            continue;
        for (QObject* object : control->liveDevices()) {
            // Two casts on one object: AbstractDevice gives the serial number to compare,
            // FakeDeviceControl the interface that the tests steer the device with.
            auto* fake = qobject_cast<AbstractDevice*>(object);
            if (fake && fake->serialNumber() == device->serialNumber())
                return qobject_cast<FakeDeviceControl*>(object);
        }
    }
    return nullptr;
}

// Runs the action on the next add or edit dialog that opens, within the bound.
class DialogAction : public QObject
{
public:
    explicit DialogAction(std::function<void(AddDeviceDialog*)> action)
        : m_action(std::move(action))
    {
        // The button press that opens the dialog does not return until the dialog is closed, so
        // the work has to come from a timer that fires inside the dialog's own event loop. Create
        // the object before pressing the button.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<AddDeviceDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                // Gives up on the 501st poll without a dialog, about ten seconds at 20 ms each.
                // Another modal window counts as no dialog, because the cast yields null.
                if (++m_polls > 500)
                    m_timer.stop();
                return;
            }
            // Stopped before the action runs, since simulated input can process events and a
            // further timeout would start the action a second time on the same dialog.
            m_timer.stop();
            m_seen = true;
            m_action(dialog);
            // Closes a dialog that the action left open, be it on purpose, after a failed check
            // that returned early or because the input was refused. Otherwise the button press
            // would never return.
            if (dialog->isVisible())
                dialog->reject();
        });
        m_timer.start(20);
    }
    bool seen() const { return m_seen; }

private:
    std::function<void(AddDeviceDialog*)> m_action;
    QTimer m_timer;
    int m_polls = 0;
    bool m_seen = false;
};

template <typename T> T* part(QWidget* parent, const char* name)
{
    return named<T>(parent, name);
}

void typeName(AddDeviceDialog* dialog, const QString& name)
{
    auto* edit = part<QLineEdit>(dialog, "nameEdit");
    edit->selectAll();
    QTest::keyClicks(edit, name);
}

QPushButton* okButton(AddDeviceDialog* dialog)
{
    // Fetched by its standard role because its text depends on the use: "Add" for a new device,
    // "Save Changes" for an existing one.
    return part<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok);
}

// Moves through the closed combo box with the arrow keys, as an operator would, instead of setting
// the index. The name has to be one that the box lists, because the loops run until its index is
// reached.
void choosePlugin(AddDeviceDialog* dialog, const QString& pluginName)
{
    auto* plugins = part<ComboBox>(dialog, "pluginComboBox");
    plugins->setFocus();
    const int index = plugins->findText(pluginName);
    while (plugins->currentIndex() < index)
        QTest::keyClick(plugins, Qt::Key_Down);
    while (plugins->currentIndex() > index)
        QTest::keyClick(plugins, Qt::Key_Up);
}

struct Page
{
    Page()
    {
        // The manager comes first and reloadDevices() last, so the list is filled from it once the
        // window is up. Activating the window matters for the tests that type, since Qt gives
        // keyboard focus to widgets of the active window.
        page.setDeviceManager(manager());
        page.resize(1000, 600);
        page.show();
        QApplication::setActiveWindow(&page);
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.reloadDevices();
    }
    QListWidget* list() const
    {
        // part() takes a non-const widget; the cast lets list(), and with it names(), stay const.
        return part<QListWidget>(const_cast<DeviceSettingsListWidget*>(&page), "listDevices");
    }
    QStringList names() const
    {
        QStringList texts;
        for (int row = 0; row < list()->count(); ++row)
            texts << list()->item(row)->text();
        return texts;
    }
    void select(const QString& name)
    {
        const QList<QListWidgetItem*> items = list()->findItems(name, Qt::MatchExactly);
        QVERIFY2(!items.isEmpty(), qPrintable(name));
        // Item rectangles are in viewport coordinates, and the viewport is what receives the
        // mouse, so the click goes there and not to the list itself. The row has to be in view.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualItemRect(items.first()).center());
        QCOMPARE(list()->currentItem(), items.first());
    }
    void press(const char* button)
    {
        QTest::mouseClick(part<PushButton>(&page, button), Qt::LeftButton);
    }
    // Removes the named device, answering the question with "Yes".
    void remove(const QString& name)
    {
        select(name);
        // Set up before the press, since the question is answered while press() is still running.
        ModalAnswer yes(QStringLiteral("Yes"));
        press("removeButton");
        QVERIFY2(yes.answered(), qPrintable(name));
    }
    // Adds a device of the plugin through the dialog; the new group's name, empty when none.
    QString add(const QString& pluginName, const QString& name)
    {
        // The program chooses the UUID of a new device, so the new group is found by comparing the
        // file's groups before and after. A refused device adds no group and gives the empty
        // result, just like a dialog that never appeared.
        const QStringList before = QSettings(devicesFile(), QSettings::IniFormat).childGroups();
        DialogAction action([&](AddDeviceDialog* dialog) {
            // The plugin before the name: choosing a plugin puts its own name into the field and
            // would overwrite one typed earlier.
            choosePlugin(dialog, pluginName);
            typeName(dialog, name);
            QTest::mouseClick(okButton(dialog), Qt::LeftButton);
        });
        press("addButton");
        if (!action.seen())
            return QString();
        for (const QString& group : QSettings(devicesFile(), QSettings::IniFormat).childGroups()) {
            if (!before.contains(group))
                return group;
        }
        return QString();
    }
    DeviceSettingsListWidget page;
};

} // namespace

class TestDeviceSettingsListWidget : public QObject
{
    Q_OBJECT

private slots:
    void listsTheNamedDevicesOnce()
    {
        Page host;
        // The group whose serial number "PD North" holds was not registered at start.
        QCOMPARE(host.names(), (QStringList{"HV West", "PD North", "PD South"}));
        QListWidget* list = host.list();
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            QVERIFY(!item->icon().isNull());
            QVERIFY(!(item->flags() & Qt::ItemIsEditable));
            // The tool tip names the plugin and not the device: "HV West" shows "Fake HV source".
            QCOMPARE(item->toolTip(), item->text().startsWith(QLatin1String("HV"))
                                          ? QStringLiteral("Fake HV source")
                                          : QStringLiteral("Fake PD device"));
        }
        // The first row is current after loading, so selecting "PD North" next is a real change of
        // selection.
        QCOMPARE(list->currentRow(), 0);
        host.select(QStringLiteral("PD North"));
        auto* strip = host.page.findChild<DeviceSettingsInfoWidget*>();
        QVERIFY(strip);
        QTRY_VERIFY(strip->isVisible());
        QCOMPARE(part<QLabel>(strip, "customDeviceName")->text(), QStringLiteral("PD North"));
        QCOMPARE(part<QLabel>(strip, "pluginDeviceName")->text(), QStringLiteral("Fake PD device"));
    }

    void addDialogNamesAfterThePlugin()
    {
        Page host;
        QStringList titles;
        DialogAction action([&](AddDeviceDialog* dialog) {
            titles << dialog->windowTitle();
            QCOMPARE(okButton(dialog)->text(), QStringLiteral("Add"));
            QVERIFY(part<ComboBox>(dialog, "pluginComboBox")->isEnabled());
            choosePlugin(dialog, QStringLiteral("Fake PD device"));
            typeName(dialog, QStringLiteral("Typed"));
            // Changing the plugin replaces even a name typed by hand: "Typed" gives way to "Fake
            // HV source".
            choosePlugin(dialog, QStringLiteral("Fake HV source"));
            QCOMPARE(part<QLineEdit>(dialog, "nameEdit")->text(), QStringLiteral("Fake HV source"));
            QCOMPARE(part<QLabel>(dialog, "descriptionLabel")->text(),
                     manager()->pluginDescription(QUuid(FakePlugins::fakeHvUuid)));
            // An empty name disables the button, and a single character is enough to enable it
            // again.
            part<QLineEdit>(dialog, "nameEdit")->clear();
            QVERIFY(!okButton(dialog)->isEnabled());
            typeName(dialog, QStringLiteral("x"));
            QVERIFY(okButton(dialog)->isEnabled());
        });
        // The action above never presses the button, so DialogAction rejects the dialog. The
        // comparison at the end shows that cancelling writes nothing, not even for the names
        // tried.
        const QMap<QString, QString> before = fileContents();
        host.press("addButton");
        QVERIFY(action.seen());
        QCOMPARE(titles, QStringList{QStringLiteral("Add Device")});
        QCOMPARE(fileContents(), before);
    }

    void aLongNameIsReadWholeWithoutScrollingSideways()
    {
        Page host;
        const QString name = QStringLiteral("Damped AC source North substation");
        const QString group = host.add(QStringLiteral("Fake HV source"), name);
        QVERIFY(!group.isEmpty());
        QListWidget* list = host.list();
        QCOMPARE(list->currentItem()->text(), name);
        // Delivers the pending layout requests now, so that the sizes read below already take the
        // long name into account.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Every row, icon and name, lies inside the list's viewport, also beside the list's
        // vertical scroll bar (the style's touch-wide one) when the rows outgrow the page.
        QTRY_COMPARE(list->horizontalScrollBar()->maximum(), 0);
        // The three listed devices and the new one make four rows. With room for about two of them
        // the vertical scroll bar has to appear and take its share of the width.
        list->setMaximumHeight(2 * list->visualItemRect(list->currentItem()).height());
        QTRY_VERIFY(list->verticalScrollBar()->isVisible());
        QTRY_COMPARE(list->horizontalScrollBar()->maximum(), 0);
        // Lifts the height limit again, so the row is measured in the normal layout.
        list->setMaximumHeight(QWIDGETSIZE_MAX);
        const int textWidth = list->fontMetrics().horizontalAdvance(name);
        const QRect row = list->visualItemRect(list->currentItem());
        // The row also holds the icon, so it has to be wider than the text alone, and it has to
        // lie wholly inside the viewport to be read without scrolling.
        QVERIFY2(row.width() > textWidth && list->viewport()->rect().contains(row),
                 qPrintable(QStringLiteral("row %1 px, name %2 px, viewport %3 px")
                                .arg(row.width())
                                .arg(textWidth)
                                .arg(list->viewport()->width())));
        host.remove(name);
        // Without the long name the list is back at the form's width.
        QTRY_COMPARE(part<QWidget>(&host.page, "widget")->width(), 280);
    }

    void newHvSourceIsRoutedWithoutDisturbingAnyRoute()
    {
        Page host;
        const QMap<QString, QString> northBefore = routesOf(North);
        // North starts with a single route numbered 1 and none numbered 0. This is the gap that
        // the numbering of new routes has to cope with.
        QCOMPARE(northBefore.keys(), QStringList{QStringLiteral("PhaseRoute_1")});
        const QString east = host.add(QStringLiteral("Fake HV source"), QStringLiteral("HV East"));
        QVERIFY(!east.isEmpty());
        QCOMPARE(QSettings(devicesFile(), QSettings::IniFormat)
                     .value(east + QStringLiteral("/PluginUuid"))
                     .toString(),
                 uuidToText(QUuid(FakePlugins::fakeHvUuid)));
        QCOMPARE(host.list()->currentItem()->text(), QStringLiteral("HV East"));

        const QString route = QStringLiteral("0:%1:0").arg(east);
        // The route after the gap stays; the new one takes a number no route uses.
        const QMap<QString, QString> north = routesOf(North);
        // One old route and one new one. The number of the new route is left open; what counts is
        // that PhaseRoute_1 keeps its value. A number taken from the count of routes, here 1,
        // would have overwritten it.
        QCOMPARE(north.size(), 2);
        QCOMPARE(north.value(QStringLiteral("PhaseRoute_1")), northBefore.value("PhaseRoute_1"));
        QCOMPARE(north.values().count(route), 1);
        QCOMPARE(routesOf(South).values(), QStringList{route});
        // Routes are stored with the PD devices and name the source, so a source's own group holds
        // none.
        QVERIFY(routesOf(West).isEmpty());

        // Linked again, a PD device that has the route gets no second one.
        host.page.linkDevice(ManagedDeviceUuid(QUuid(east)));
        QCOMPARE(routesOf(North).values().count(route), 1);
        QCOMPARE(routesOf(South).values().count(route), 1);

        // Removing a source takes its routes and leaves a gap in South's numbering; a source
        // added after that overwrites no route of another source.
        const QString far = host.add(QStringLiteral("Fake HV source"), QStringLiteral("HV Far"));
        QVERIFY(!far.isEmpty());
        const QString farRoute = QStringLiteral("0:%1:0").arg(far);
        host.remove(QStringLiteral("HV East"));
        QVERIFY(!host.names().contains(QStringLiteral("HV East")));
        // Removing "HV East" deletes its route but does not renumber the one that is left, which
        // the next check confirms by the missing PhaseRoute_0.
        QCOMPARE(routesOf(South).values(), QStringList{farRoute});
        QVERIFY(!routesOf(South).contains(QStringLiteral("PhaseRoute_0")));
        // South now holds one route, and its number is not 0. Counting the routes would give 1 for
        // the new one and could hit the route of "HV Far"; both have to be there afterwards, once
        // each.
        const QString near = host.add(QStringLiteral("Fake HV source"), QStringLiteral("HV Near"));
        QVERIFY(!near.isEmpty());
        const QString nearRoute = QStringLiteral("0:%1:0").arg(near);
        for (const QString& group : {North, South}) {
            const QStringList routes = routesOf(group).values();
            QCOMPARE(routes.count(farRoute), 1);
            QCOMPARE(routes.count(nearRoute), 1);
        }
        // North has its original route and those of "HV Far" and "HV Near".
        QCOMPARE(routesOf(North).size(), 3);
        QCOMPARE(routesOf(North).value(QStringLiteral("PhaseRoute_1")),
                 northBefore.value("PhaseRoute_1"));
        QCOMPARE(routesOf(South).size(), 2);

        // Removed again, with their routes.
        host.remove(QStringLiteral("HV Far"));
        host.remove(QStringLiteral("HV Near"));
        // Compares keys as well as values, so the original route must still carry its number 1
        // after all the adding and removing.
        QCOMPARE(routesOf(North), northBefore);
        QVERIFY(routesOf(South).isEmpty());
    }

    void newPdDeviceIsRoutedToTheSource()
    {
        Page host;
        const QString added =
            host.add(QStringLiteral("Fake PD device"), QStringLiteral("PD Added"));
        QVERIFY(!added.isEmpty());
        // The other direction of linking: a new PD device gets a route to the source that is
        // already there. The values are compared as text, so West has to be spelled, upper case
        // included, as the program writes it.
        QCOMPARE(routesOf(added).values(), QStringList{QStringLiteral("0:%1:0").arg(West)});
        host.remove(QStringLiteral("PD Added"));
        // The whole group goes with the device, not just its name or its routes.
        QVERIFY(!QSettings(devicesFile(), QSettings::IniFormat).childGroups().contains(added));
    }

    void refusedDeviceLeavesNoTrace()
    {
        Page host;
        FakePluginControl* plugin = fakePlugin(QStringLiteral("fakepd"));
        QVERIFY(plugin);
        // The new device reports the serial number of "PD South".
        plugin->setSerialNumberOfNewDevices(QStringLiteral("PD-S-200"));
        // Groups, names and the message count are noted before the attempt, so the checks below
        // can demand that nothing at all was added.
        const QStringList groups = QSettings(devicesFile(), QSettings::IniFormat).childGroups();
        const QStringList names = host.names();
        const int messages = Messenger::instance()->messageCount();
        RecordingEngine* recorder = GuiTest::Environment::current()->recorder();
        recorder->clear();
        const QString added = host.add(QStringLiteral("Fake PD device"), QStringLiteral("PD Copy"));
        // Taken back before the first check: a failed check returns from the test at once and
        // would leave the setting on for the tests that follow.
        plugin->setSerialNumberOfNewDevices(QString());
        QVERIFY(added.isEmpty());
        QCOMPARE(QSettings(devicesFile(), QSettings::IniFormat).childGroups(), groups);
        QCOMPARE(host.names(), names);
        QCOMPARE(Messenger::instance()->messageCount(), messages);
        // Narrowed to the dialog's own warnings, so that entries from other parts do not disturb
        // the count. The unchanged message count above means that the refusal shows up in the log
        // and not in the messenger.
        const QStringList warnings =
            recorder->texts(QxtLogger::WarningLevel).filter(QStringLiteral("[AddDeviceDialog]:"));
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains(QStringLiteral("PD Copy")),
                 qPrintable(warnings.first()));
        QVERIFY(routesOf(West).isEmpty());
    }

    void editKeepsThePlugin()
    {
        Page host;
        host.select(QStringLiteral("PD North"));
        QString title;
        DialogAction action([&](AddDeviceDialog* dialog) {
            title = dialog->windowTitle();
            // The plugin is fixed once a device exists, so the box is shown but locked. The note
            // comes from the stored device.
            QVERIFY(!part<ComboBox>(dialog, "pluginComboBox")->isEnabled());
            QCOMPARE(part<QPlainTextEdit>(dialog, "notePlainTextEdit")->toPlainText(),
                     QStringLiteral("Rack 1"));
            QCOMPARE(okButton(dialog)->text(), QStringLiteral("Save Changes"));
            typeName(dialog, QStringLiteral("PD North 2"));
            QTest::mouseClick(okButton(dialog), Qt::LeftButton);
        });
        host.press("editButton");
        QVERIFY(action.seen());
        // The title was read before the new name was typed, so it carries the old one.
        QCOMPARE(title, QStringLiteral("Edit Device - PD North"));
        QCOMPARE(host.list()->currentItem()->text(), QStringLiteral("PD North 2"));
        QCOMPARE(QSettings(devicesFile(), QSettings::IniFormat)
                     .value(North + QStringLiteral("/Name"))
                     .toString(),
                 QStringLiteral("PD North 2"));
        // The later tests look for "PD North", so the old name goes back into both the running
        // device and the file. The temporary QSettings writes its change when it is destroyed at
        // the end of the statement.
        manager()
            ->managedDevice(ManagedDeviceUuid(QUuid(North)))
            ->setName(QStringLiteral("PD North"));
        QSettings(devicesFile(), QSettings::IniFormat)
            .setValue(North + QStringLiteral("/Name"), QStringLiteral("PD North"));
    }

    void removeAnsweredNoChangesNothing()
    {
        Page host;
        host.select(QStringLiteral("PD South"));
        // The whole file is compared afterwards, so a lost route or setting would be noticed as
        // well as a lost device.
        const QMap<QString, QString> before = fileContents();
        ModalAnswer no(QStringLiteral("No"));
        host.press("removeButton");
        QVERIFY(no.answered());
        QCOMPARE(no.dialogTitle(), QStringLiteral("Remove Device?"));
        QCOMPARE(no.dialogText(),
                 QStringLiteral("Do you really want to remove the selected device?"));
        QCOMPARE(fileContents(), before);
        QCOMPARE(host.names(), (QStringList{"HV West", "PD North", "PD South"}));
    }

    void configurationWidgetAndSettingsOfTheRightDevice()
    {
        FakeDeviceControl* north = controlOf(North);
        FakeDeviceControl* west = controlOf(West);
        QVERIFY(north && west);
        // Set before the device is selected, because the page has to find the widget kind when it
        // builds the panel for the selection.
        north->setWidgetKinds({DeviceSettingsListWidget::ConfigurationWidget});
        Page host;
        host.select(QStringLiteral("PD North"));
        QVERIFY(host.page.findChild<QLabel*>(QStringLiteral("fakePanel1")));
        host.select(QStringLiteral("HV West"));
        // Checked without waiting: the panel of the device left behind must be gone as soon as the
        // selection has changed.
        QVERIFY(!host.page.findChild<QLabel*>(QStringLiteral("fakePanel1")));
        // A parameter of North changes while West is shown: North's settings go to North.
        ManagedDevice* device = manager()->managedDevice(ManagedDeviceUuid(QUuid(North)));
        // Read, extended and set back as a whole, so the device keeps its other settings. The
        // marker is a key of its own, which makes it easy to tell in whose group it ends up.
        QVariantHash settings = device->settings();
        settings.insert(QStringLiteral("Marker"), QStringLiteral("north"));
        device->setSettings(settings);
        // The change comes from the device and not from the page. The marker has to be in North's
        // group right after this call, and not in that of West, which is the selected device.
        north->changeParameter(27, 5);
        QCOMPARE(QSettings(devicesFile(), QSettings::IniFormat)
                     .value(North + QStringLiteral("/Marker"))
                     .toString(),
                 QStringLiteral("north"));
        QVERIFY(!QSettings(devicesFile(), QSettings::IniFormat)
                     .contains(West + QStringLiteral("/Marker")));
        // The fake devices live as long as the core, so the widget kind is taken back for the
        // tests that follow.
        north->setWidgetKinds({});
    }

    void everyDoubleClickOpensADebugDialog()
    {
        FakeDeviceControl* west = controlOf(West);
        QVERIFY(west);
        Page host;
        QListWidgetItem* item =
            host.list()->findItems(QStringLiteral("HV West"), Qt::MatchExactly).first();
        const QPoint centre = host.list()->visualItemRect(item).center();
        // Without a debug widget nothing opens.
        QTest::mouseDClick(host.list()->viewport(), Qt::LeftButton, {}, centre);
        QVERIFY(host.page.findChildren<DeviceDebugDialog*>().isEmpty());
        west->setWidgetKinds({DeviceSettingsListWidget::DebugWidget});
        // The second double click reaches the list while the first dialog is open, so the dialogs
        // must not be modal. Each one opens a new dialog instead of raising the old.
        QTest::mouseDClick(host.list()->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(host.list()->viewport(), Qt::LeftButton, {}, centre);
        // Found as children of the page, which therefore owns the dialogs and deletes them with
        // itself.
        const QList<DeviceDebugDialog*> dialogs = host.page.findChildren<DeviceDebugDialog*>();
        QCOMPARE(dialogs.size(), 2);
        for (DeviceDebugDialog* dialog : dialogs) {
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->windowTitle(), QStringLiteral("HV West - Debug Dialog"));
            QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("fakePanel4")));
        }
        // Closed, a dialog stays with its window.
        dialogs.first()->close();
        // Still two: closing hides the dialog but does not delete it.
        QCOMPARE(host.page.findChildren<DeviceDebugDialog*>().size(), 2);
        west->setWidgetKinds({});
    }
};

// Written out by hand because the device settings file has to be in place before the core starts.
int main(int argc, char* argv[])
{
    setUpProgramIdentity();
    // Created before the application, which takes its arguments from here. QApplication keeps
    // referring to them, so the environment has to outlive it, and the order of declaration sees
    // to that.
    GuiTest::Environment environment(argc, argv);
    QApplication app(environment.argc(), environment.argv());
    // The device settings file the core starts on.
    QFile::copy(QStringLiteral(CORVANE_TEST_SOURCE_DIR "/fixtures/devices.cfg"),
                environment.dataFolder() + QStringLiteral("/devices.cfg"));
    // A copy takes over the permissions of its source, which may be read-only. The tests need a
    // file that the program can write routes and names to.
    QFile::setPermissions(environment.dataFolder() + QStringLiteral("/devices.cfg"),
                          QFile::ReadOwner | QFile::WriteOwner);
    if (!environment.start({GuiTest::fakePluginFile(QStringLiteral("fakepd")),
                            GuiTest::fakePluginFile(QStringLiteral("fakehv"))}))
        return 1;
    int result = 0;
    {
        // Lives in a block of its own, so the test object is gone before the environment stops.
        TestDeviceSettingsListWidget test;
        result = QTest::qExec(&test, argc, argv);
    }
    // The environment is stopped whatever the result. A failed stop turns even a passing run,
    // result 0, into exit code 1.
    return environment.stop() ? result : 1;
}

#include "tst_devicesettingslistwidget.moc"

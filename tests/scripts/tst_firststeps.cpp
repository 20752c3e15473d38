// The README's first steps, run as written and then done as a new user does them: the device
// peer command enters the peer in the device list the program reads; in the program the user
// closes the first-start tutorial, adds the manual HV source under Settings -> Devices -> Add
// Device, makes a cable under Cables, starts a task for it with both devices and opens its
// first step, the calibration, where the PD device connects to the peer.

#include "guitestenvironment.h"
#include "uitestsupport.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "devices/devicemanager.h"
#include "devices/devicesemantic.h"
#include "devices/manageddevice.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/cables/cablesegmentadddialog.h"
#include "ui/kit/baseform.h"
#include "ui/kit/combobox.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/startmenuitem.h"
#include "ui/kit/tableview.h"
#include "ui/mainwindow.h"
#include "ui/settings/adddevicedialog.h"
#include "ui/settings/devicesettingslistwidget.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

constexpr int BoundMs = 30000;
const QString PeerName = QStringLiteral("PD device peer");
const QString HvName = QStringLiteral("Manual HV");
const QString CableNumber = QStringLiteral("K-1001");

// The main window holds Qt Quick parts; offscreen they need the software renderer.
const bool SoftwareQuick = qputenv("QT_QUICK_BACKEND", "software");

// Runs the action once on the next modal dialog of the type that opens within the bound; the
// dialog is closed after it if the action left it open.
template <typename Dialog> class OnNextDialog
{
public:
    explicit OnNextDialog(std::function<void(Dialog*)> action)
        : m_action(std::move(action))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                if (m_clock.hasExpired(BoundMs))
                    m_timer.stop();
                return;
            }
            m_timer.stop();
            m_action(dialog);
            m_done = true;
            if (dialog->isVisible())
                dialog->reject();
        });
        m_clock.start();
        m_timer.start(20);
    }
    bool done() const { return m_done; }

private:
    std::function<void(Dialog*)> m_action;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_done = false;
};

template <typename T> T* part(const QObject* parent, const char* name)
{
    return parent ? parent->findChild<T*>(QLatin1String(name)) : nullptr;
}

void click(QAbstractButton* button)
{
    QVERIFY2(button, "a button is missing");
    QTRY_VERIFY2_WITH_TIMEOUT(button->isVisible() && button->isEnabled(),
                              qPrintable(button->objectName() + QStringLiteral(" \"") +
                                         button->text() + QStringLiteral("\" is not offered")),
                              BoundMs);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Types into a field as a user does: all of it replaced, and confirmed with Return where the
// field takes its text only then (in a dialog Return would accept the dialog).
void type(QWidget* field, const QString& text, bool confirm = true)
{
    QVERIFY2(field, "a field is missing");
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    if (confirm)
        QTest::keyClick(field, Qt::Key_Return);
}

// The start screen's entry of the index.
void openFromStartScreen(MainWindow* window, StartMenuItem::Index index)
{
    StartMenuItem* entry = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (StartMenuItem* item : window->findChildren<StartMenuItem*>()) {
                if (item->index() == index && item->isVisible() && item->isEnabled())
                    entry = item;
            }
            return entry != nullptr;
        }(),
        BoundMs);
    QTest::mouseClick(entry, Qt::LeftButton);
}

// Clicks the row of the list whose text is the one given.
void clickRow(QAbstractItemView* view, int column, const QString& text)
{
    QVERIFY2(view, "a list is missing");
    QModelIndex found;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QAbstractItemModel* model = view->model();
            for (int row = 0; model && row < model->rowCount() && !found.isValid(); ++row) {
                if (model->index(row, column).data().toString() == text)
                    found = model->index(row, column);
            }
            return found.isValid();
        }(),
        BoundMs);
    view->scrollTo(found);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(found).center());
}

// The shell commands of the README's "First steps" section, one per line of its code blocks.
QStringList firstStepCommands()
{
    QFile file(QStringLiteral(CORVANE_SOURCE_DIR "/README.md"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const int begin = text.indexOf(QStringLiteral("\n## First steps\n"));
    const int end = text.indexOf(QStringLiteral("\n## "), begin + 1);
    if (begin < 0)
        return {};
    const QString section = text.mid(begin, end < 0 ? -1 : end - begin);
    static const QRegularExpression block(QStringLiteral("```sh\\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    QStringList commands;
    auto it = block.globalMatch(section);
    while (it.hasNext()) {
        for (const QString& line : it.next().captured(1).split(QLatin1Char('\n'))) {
            const QString command = line.section(QLatin1Char('#'), 0, 0).trimmed();
            if (!command.isEmpty())
                commands.append(command);
        }
    }
    return commands;
}

} // namespace

class TestFirstSteps : public QObject
{
    Q_OBJECT
private slots:
    void devicePeerConnectsAsPdDevice();
    void cleanupTestCase();

private:
    QProcess m_devicePeer;
};

void TestFirstSteps::devicePeerConnectsAsPdDevice()
{
    GuiTest::Environment* environment = GuiTest::Environment::current();
    const QStringList commands = firstStepCommands();
    QVERIFY2(!commands.isEmpty(), "the README has no first steps");
    bool programStarted = false;
    for (const QString& command : commands) {
        QStringList words = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString program = words.takeFirst();
        if (program == QLatin1String("scripts/device-peer.py")) {
            // As written, pointed at this test's data folder and ended with the test.
            m_devicePeer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_devicePeer.start(
                QStringLiteral(CORVANE_SOURCE_DIR "/") + program,
                words + QStringList{QStringLiteral("--data-dir"), environment->dataFolder(),
                                    QStringLiteral("--lifetime"), QStringLiteral("120")});
            QVERIFY2(m_devicePeer.waitForStarted(BoundMs), qPrintable(m_devicePeer.errorString()));
            QString said;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    said += QString::fromUtf8(m_devicePeer.readAllStandardOutput());
                    return said.contains(QLatin1Char('\n')) ||
                           m_devicePeer.state() == QProcess::NotRunning;
                },
                BoundMs));
            const QString deviceList = environment->dataFolder() + QStringLiteral("/devices.cfg");
            QVERIFY2(said.contains(QStringLiteral("listening on 127.0.0.1:")) &&
                         said.contains(deviceList),
                     qPrintable(said));
        } else if (program == QLatin1String("./run.sh")) {
            // The program on this test's folders, with the plugins run.sh builds.
            QVERIFY2(words.isEmpty(), qPrintable(command));
            QVERIFY(environment->start({GuiTest::programPluginFile(QStringLiteral("corvane2")),
                                        GuiTest::programPluginFile(QStringLiteral("hvmock"))}));
            programStarted = true;
        } else {
            QFAIL(qPrintable(QStringLiteral("no test runs the README command: ") + command));
        }
    }
    QVERIFY2(programStarted, "the first steps never start the program");

    DeviceManager* devices = CoreContext::instance()->deviceManager();
    const auto deviceNamed = [devices](const QString& name) -> ManagedDevice* {
        for (const ManagedDeviceUuid& uuid : devices->managedDeviceUuids()) {
            if (ManagedDevice* device = devices->managedDevice(uuid); device->name() == name)
                return device;
        }
        return nullptr;
    };
    ManagedDevice* peer = deviceNamed(PeerName);
    QVERIFY2(peer, "the device list holds no PD device peer");
    QCOMPARE(peer->deviceSemantic(), int(DeviceSemanticPdDevice));

    // The program's window as ./run.sh shows it.
    MainWindow window;
    window.resize(1280, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The tutorial of the first start.
    auto* gotIt = part<QAbstractButton>(&window, "continueButton");
    click(gotIt);
    QTRY_VERIFY_WITH_TIMEOUT(!part<QAbstractButton>(&window, "continueButton") ||
                                 !part<QAbstractButton>(&window, "continueButton")->isVisible(),
                             BoundMs);

    // Settings -> Devices -> Add Device: the manual HV source.
    openFromStartScreen(&window, StartMenuItem::IndexSettings);
    QListWidget* sections = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((sections = part<QListWidget>(&window, "sectionsListWidget")) &&
                                 sections->isVisible(),
                             BoundMs);
    clickRow(sections, 0, QStringLiteral("Devices"));
    OnNextDialog<AddDeviceDialog> addSource([](AddDeviceDialog* dialog) {
        auto* plugins = part<QComboBox>(dialog, "pluginComboBox");
        QVERIFY(clickComboEntry(plugins, QStringLiteral("Manual controlled HV source")));
        type(part<QLineEdit>(dialog, "nameEdit"), HvName, false);
        click(part<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok));
    });
    // The device page's own button: the Printout page has an "addButton" of its own.
    click(part<PushButton>(part<DeviceSettingsListWidget>(window.currentScreen(), nullptr),
                           "addButton"));
    QTRY_VERIFY_WITH_TIMEOUT(addSource.done(), BoundMs);
    QVERIFY2(deviceNamed(HvName), "the HV source was not added");
    click(part<PushButton>(&window, "exitButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!part<QListWidget>(&window, "sectionsListWidget"), BoundMs);

    // Cables -> New: a cable with its stations, Uo and one section of a catalogue type.
    openFromStartScreen(&window, StartMenuItem::IndexCableDb);
    click(part<PushButton>(&window, "newButton"));
    QWidget* editor = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((editor = part<QWidget>(&window, "CableEditorWidget")), BoundMs);
    type(part<LineEdit>(editor, "cableNumberLineEdit"), CableNumber);
    type(part<QAbstractSpinBox>(editor, "operationVoltageSpinBox"), QStringLiteral("12"));
    type(part<LineEdit>(part<QWidget>(editor, "stationAWidget"), "nameLineEdit"),
         QStringLiteral("North Yard"));
    type(part<LineEdit>(part<QWidget>(editor, "stationBWidget"), "nameLineEdit"),
         QStringLiteral("Quay Street"));
    auto* tabs = part<QTabWidget>(editor, "cableTabWidget");
    tabs->setCurrentWidget(part<QWidget>(editor, "segmentTab"));
    OnNextDialog<CableSegmentAddDialog> addSection([](CableSegmentAddDialog* dialog) {
        auto* types = part<TableView>(dialog, "cableTypeView");
        auto* favourites = part<QAbstractButton>(dialog, "favoriteFilterPushButton");
        // A new database marks no type as a favourite: the user lists them all.
        if (types->model()->rowCount() == 0 && favourites->isChecked())
            click(favourites);
        QTRY_VERIFY(types->model()->rowCount() > 0);
        QTest::mouseClick(types->viewport(), Qt::LeftButton, {},
                          types->visualRect(types->model()->index(0, 1)).center());
        type(part<QAbstractSpinBox>(dialog, "segmentLengthSpinBox"), QStringLiteral("1000"), false);
        auto* keepOpen = part<QCheckBox>(dialog, "keepOpenCheckBox");
        if (keepOpen->isChecked())
            click(keepOpen);
        click(part<PushButton>(dialog, "addButton"));
    });
    click(part<PushButton>(editor, "addSegmentButton"));
    QTRY_VERIFY_WITH_TIMEOUT(addSection.done(), BoundMs);
    click(part<PushButton>(&window, "applyButton"));
    Cable* cable = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (Cable* made : CoreContext::instance()->cableManager()->cables()) {
                if (made->cableNumber() == CableNumber && !made->isNew())
                    cable = made;
            }
            return cable != nullptr;
        }(),
        BoundMs);
    QVERIFY2(cable->isValid(), "the cable made in the editor is not fit for a task");
    click(part<PushButton>(&window, "exitButton"));

    // A task for it with both devices.
    openFromStartScreen(&window, StartMenuItem::IndexMeasurementTask);
    auto* list = part<CableListWidget>(&window, "cableWidget");
    QVERIFY(list);
    clickRow(list->cableView(), 1, CableNumber);
    type(part<LineEdit>(&window, "testerEdit"), QStringLiteral("New User"));
    QVERIFY(clickComboEntry(part<ComboBox>(&window, "hvSourceComboBox"), HvName));
    auto* pd = part<ComboBox>(&window, "corvaneComboBox");
    if (pd->currentText() != PeerName)
        QVERIFY(clickComboEntry(pd, PeerName));
    TaskController* controller = CoreContext::instance()->taskController();
    click(part<PushButton>(&window, "applyButton"));
    QTRY_VERIFY_WITH_TIMEOUT(
        controller->currentTask() && controller->currentTask()->cableId() == cable->id(), BoundMs);
    const auto taskDevices = controller->currentTask()->deviceUuidList();
    QVERIFY(taskDevices.contains(peer->uuid()));
    QVERIFY(taskDevices.contains(deviceNamed(HvName)->uuid()));

    // The task's first step, the calibration: the PD device connects to the peer.
    openFromStartScreen(&window, StartMenuItem::IndexCalibration);
    QPointer<BaseForm> measuring;
    QTRY_VERIFY_WITH_TIMEOUT((measuring = window.currentScreen()), BoundMs);
    const QString connected = PeerName + QStringLiteral(" : Connected.");
    QTRY_VERIFY_WITH_TIMEOUT(
        !environment->recorder()->texts(QxtLogger::InfoLevel).filter(connected).isEmpty(), BoundMs);
    // Leaving, the screen asks to disconnect the calibrator.
    ModalAnswer disconnected(QStringLiteral("OK"), BoundMs);
    click(part<PushButton>(&window, "exitButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!measuring, BoundMs);
}

void TestFirstSteps::cleanupTestCase()
{
    if (m_devicePeer.state() != QProcess::NotRunning) {
        m_devicePeer.terminate();
        if (!m_devicePeer.waitForFinished(BoundMs))
            m_devicePeer.kill();
    }
}

int main(int argc, char* argv[])
{
    setUpProgramIdentity();
    GuiTest::Environment environment(argc, argv);
    QApplication app(environment.argc(), environment.argv());
    int result = 0;
    {
        TestFirstSteps test;
        result = QTest::qExec(&test, argc, argv);
    }
    if (environment.isStarted() && !environment.stop())
        return 1;
    return result;
}

#include "tst_firststeps.moc"

// The control page of the first-generation PD device (the corvane1 plugin) where the program
// shows it: in the measuring screen's side bar, with the real device made through the device
// manager, not connected (no device at its address) and connected to the first-generation
// device peer, plain and in expert mode on its pages of device settings.

#include "scenes.h"

#include "filedialogpick.h"

#include "guifixtures.h"
#include "guitestenvironment.h"
#include "peerprocess.h"
#include "uitestsupport.h"

#include "cables/cable.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/programmodes.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/kit/combobox.h"
#include "ui/mainwindow.h"
#include "ui/measurement/measuring.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTcpServer>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTabWidget>
#include <QTreeWidget>
#include <QMouseEvent>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Shows the pages of one device plugin against a peer process and checks widgets and pixels alike.
// Three prepare functions share a pattern: start the peer, save the device's address, create the
// device, build its page, open it and wait until the page shows the peer's values. The measuring
// scenes go through the main window, while the configuration and debug pages stand on a bare
// stage. Program modes are global, so an object handed to the context resets them when the scene
// ends. The checks receive only the picture and the context, and find their widgets again by
// object name.
const QUuid Corvane1Plugin(QStringLiteral("14254A6A-2B4D-4B6C-9452-319B15ADE959"));
constexpr int Timeout = 20000;
// Multiplied before it is divided, so the integer division loses less than one pixel: a width of
// 1600 would give 4800 / 10 = 480.
constexpr int MaxSidebarWidth = SceneContext::Width * 3 / 10;

// The peer of a scene and the program's expert mode, kept until the next scene.
struct Corvane1Scene
{
    std::unique_ptr<PeerProcess> peer;
    // Runs before the peer member is destroyed, so the device's peer is still alive while the
    // controller changes its mode. Expert mode belongs to the whole program and would otherwise
    // carry over into the next scene.
    ~Corvane1Scene()
    {
        ProgramModes::instance()->setExpertMode(false);
        // Back to the main mode, as the live measurements leave it: a screen left in the
        // measuring mode would keep the next scene's measurement from opening its devices.
        if (TaskController* controller = CoreContext::instance()->taskController())
            controller->setMode(TaskController::Main);
    }
};

// Finds a widget by type and object name at any depth below the page. The result is null when the
// page is null, when the name does not occur, or when the widget of that name has another type.
template <typename T> T* child(QWidget* page, const char* name)
{
    return page ? page->findChild<T*>(QLatin1String(name)) : nullptr;
}

// Returns null until the measuring screen has built the page, so it can serve as a wait condition
// as well as a lookup.
QWidget* sidebarPage(SceneContext& context)
{
    MainWindow* window = context.mainWindow();
    return window ? window->findChild<QWidget*>(QStringLiteral("CorvaneControlWidget")) : nullptr;
}

// A free local port that nothing listens on: the device finds no one there.
QString deadAddress()
{
    // Listening without a port number lets the system choose a free one. The server closes when
    // the function returns, after its port has been read, and from then on a connection to that
    // port is refused.
    QTcpServer server;
    // If even listening fails, port 1 is used as an address where no service is expected.
    if (!server.listen(QHostAddress::LocalHost))
        return QStringLiteral("127.0.0.1:1");
    return QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
}

// The measuring screen of a task with the first-generation device at the peer (or at an address
// where nothing answers), its control page in the side bar.
bool prepareMeasuringScreen(SceneContext& context, QString* error, bool connected, bool expert)
{
    // Tested first, so that a plugin that was not built is reported as such and not as a device
    // that could not be created.
    if (GuiTest::programPluginFile(QStringLiteral("corvane1")).isEmpty()) {
        *error = QStringLiteral("the corvane1 plugin is not built");
        return false;
    }
    auto scene = std::make_shared<Corvane1Scene>();
    // Both cases begin with the dead address. Only a peer that has started replaces it.
    QString address = deadAddress();
    if (connected) {
        // An idle device.
        scene->peer = std::make_unique<PeerProcess>(
            QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/corvane1/corvane1_peer.py"),
            QJsonObject{{"measurement_state", 1}}, 120);
        if (!scene->peer->start()) {
            *error = QStringLiteral("the first-generation device peer did not start");
            return false;
        }
        address = scene->peer->address();
    }
    // From here on the context keeps the peer running after this function has returned. On the
    // earlier returns the scene object is destroyed at once and resets the modes itself.
    context.keep(scene);

    CoreContext* core = CoreContext::instance();
    DeviceManager* devices = core->deviceManager();
    // A fresh id for each run keeps this device apart from those of earlier scenes and from their
    // saved settings.
    const ManagedDeviceUuid uuid(QUuid::createUuid());
    // The program hands its expert mode to its devices with their settings.
    ProgramModes::instance()->setExpertMode(expert);
    // The address is stored under the id before a device with that id is created, so that the
    // device can find it when it starts.
    devices->saveDeviceSettings(uuid, {{QStringLiteral("NetworkAddress"), address}});
    devices->createManagedDevice(Corvane1Plugin, uuid, QStringLiteral("PD"));
    ManagedDevice* pd = devices->managedDevice(uuid);
    if (!pd) {
        *error = QStringLiteral("no managed device of the corvane1 plugin");
        return false;
    }
    Task* task = GuiTest::buildTask({context.cable()->id(), {uuid}, true});
    if (!task) {
        *error = QStringLiteral("no task with the first-generation device");
        return false;
    }
    // A saved calibration opens the task for measuring.
    GuiTest::MeasurementSpec calibration;
    calibration.semantic = 2;
    calibration.device = uuid;
    calibration.charge = {{0.0, {1e-12f, 2e-12f, 1e-12f}}};
    calibration.pdCalibrationFactor = 1e-9;
    // The calibration is stored for the same device that the task uses, and the scene stops here
    // if it was not saved, as the measuring screen would have nothing to work with.
    if (!GuiTest::buildMeasurement(task, calibration).saved) {
        *error = QStringLiteral("the calibration of the task was not saved");
        return false;
    }

    GlobalConfiguration::instance()->setShowTutorial(false);
    MainWindow* window = context.newMainWindow();
    window->changeForm(4);
    // Both the screen and the device's page must exist. The lambda may capture by reference
    // because the wait ends before this function does.
    if (!SceneContext::waitFor(
            [&] { return window->findChild<Measuring*>() && sidebarPage(context); }, Timeout)) {
        *error = QStringLiteral("the measuring screen shows no control page of the device");
        return false;
    }
    QWidget* page = sidebarPage(context);
    // The stack holds one page for the connected and one for the unconnected device. The name of
    // its current page is what the waits here and the checks later go by.
    auto* stack = child<QStackedWidget>(page, "stackedWidget");
    if (!connected) {
        // The device tried its address and gave up for now.
        if (!SceneContext::waitFor([pd] { return pd->testState(ManagedDevice::Opened); }, 3000) &&
            stack->currentWidget()->objectName() == QLatin1String("pageNotConnected"))
            return true;
        *error = QStringLiteral("the device is connected although nothing answers");
        return false;
    }
    // The screen opens the task's devices; one made after the first screen of the program waits
    // for the operator, as the measuring screen's own connect does.
    if (!SceneContext::waitFor([pd] { return pd->testState(ManagedDevice::Opened); }, 3000))
        pd->open();
    if (!SceneContext::waitFor([pd] { return pd->testState(ManagedDevice::Opened); }, Timeout)) {
        *error = QStringLiteral("the first-generation device did not open");
        return false;
    }
    auto* info = child<QTextBrowser>(page, "textDeviceInfo");
    auto* bar = child<QProgressBar>(page, "progressState");
    // The page, the device information and the state are filled separately, so all three are
    // awaited. Stopping at the first could give a picture of a connected page without its values.
    if (!SceneContext::waitFor(
            [&] {
                return stack->currentWidget()->objectName() == QLatin1String("pageConnected") &&
                       info->toPlainText().startsWith(QLatin1String("hw ")) &&
                       bar->text() == QLatin1String("Idle");
            },
            Timeout)) {
        *error = QStringLiteral("the control page does not show the connected device (\"%1\")")
                     .arg(bar->text());
        return false;
    }
    return true;
}

// Shows the expert page of the caption, chosen in the page's selector as the operator does.
bool chooseExpertPage(SceneContext& context, QString* error, const QString& caption)
{
    // Needs the measuring screen prepared in expert mode before it. expertScene joins the two
    // calls with && to keep that order.
    QWidget* page = sidebarPage(context);
    auto* selector = child<ComboBox>(page, "comboParameters");
    auto* area = child<QScrollArea>(page, "expertModeScrollArea");
    if (!selector || !area->isVisible()) {
        *error = QStringLiteral("the control page shows no expert settings");
        return false;
    }
    // The entry is chosen through the box itself, so its signals switch the page as they would for
    // an operator.
    if (!clickComboEntry(selector, caption)) {
        *error = QStringLiteral("\"%1\" could not be chosen").arg(caption);
        return false;
    }
    if (caption == QLatin1String("Trigger")) {
        auto* source = child<QComboBox>(page, "comboTriggerSource");
        // The list of sources can still be empty when the page comes up, so this page alone waits
        // for a value of its own.
        if (!SceneContext::waitFor([source] { return !source->currentText().isEmpty(); },
                                   Timeout)) {
            *error = QStringLiteral("the trigger page shows no source");
            return false;
        }
    }
    // Lets the newly chosen page take its final size, since the scrolling below works with the
    // geometry as it is at that moment.
    SceneContext::settle();
    // The side bar, scrolled as the operator does, shows the expert settings whole.
    QWidget* up = page->parentWidget();
    // Climbs from the page's parent to the nearest scroll area, which is the side bar's. The
    // search must not start at the expert settings, because they are a scroll area themselves.
    while (up && !qobject_cast<QScrollArea*>(up))
        up = up->parentWidget();
    if (auto* sidebar = qobject_cast<QScrollArea*>(up))
        sidebar->ensureWidgetVisible(area, 0, 0);
    SceneContext::settle();
    return true;
}

// What every scene of the page shows: the page in the side bar, which stays within 3/10 of the
// window and scrolls nowhere sideways, and every text of the page whole.
QString checkFrame(SceneContext& context, QWidget* page)
{
    // The first fault found is the one returned. Visibility comes first, because sizes and
    // positions of a page that is not shown mean nothing.
    if (!page || !page->isVisible())
        return QStringLiteral("the device's control page is not shown");
    QWidget* sidebar = context.mainWindow()->findChild<QWidget*>(QStringLiteral("sidebarWidget"));
    if (!sidebar || !sidebar->isAncestorOf(page))
        return QStringLiteral("the control page is not in the side bar");
    if (sidebar->width() > MaxSidebarWidth)
        return QStringLiteral("the side bar is %1 px wide, above 3/10 of the window")
            .arg(sidebar->width());
    auto* screen = context.mainWindow()->findChild<Measuring*>();
    // Goes through the scroll areas of the whole measuring screen, those inside the page included,
    // and ignores hidden ones.
    for (QScrollArea* area : screen->findChildren<QScrollArea*>()) {
        if (area->isVisible() && area->horizontalScrollBar()->isVisible())
            return QStringLiteral("%1 scrolls sideways").arg(area->objectName());
    }
    const QRect window = context.mainWindow()->rect();
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        const QRect place(widget->mapTo(context.mainWindow(), QPoint()), widget->size());
        // Only the right edge is tested, because the side bar may scroll up and down. Both values
        // are last pixels, not widths: in a window 1600 wide, a widget of 10 px at x = 1590 ends
        // at 1599 and still fits.
        if (place.right() > window.right())
            return QStringLiteral("%1 reaches beyond the window").arg(widget->objectName());
    }
    for (QLabel* label : page->findChildren<QLabel*>()) {
        // A label narrower than its smallest hint cannot show its text whole. Labels with a
        // picture are left out, as their hint comes from the picture.
        if (label->isVisible() && !label->text().isEmpty() && label->pixmap(Qt::ReturnByValue).isNull() &&
            label->width() < label->minimumSizeHint().width())
            return QStringLiteral("\"%1\" is cut off").arg(label->text());
    }
    return checkTextsWhole(page);
}

QString checkNotConnected(const QImage& picture, SceneContext& context)
{
    QWidget* page = sidebarPage(context);
    const QString frame = checkFrame(context, page);
    if (!frame.isEmpty())
        return frame;
    auto* stack = child<QStackedWidget>(page, "stackedWidget");
    if (stack->currentWidget()->objectName() != QLatin1String("pageNotConnected"))
        return QStringLiteral("the page does not show the device not connected");
    // The label with the picture is mapped to the shown window, whose coordinates are those of the
    // grabbed picture.
    auto* icon = child<QLabel>(page, "disconnected");
    const QRect area(icon->mapTo(context.shown(), QPoint()), icon->size());
    // The picture of the placeholder is drawn: more than the background's colour in its place.
    const QColor background = picture.pixelColor(area.topLeft());
    // The background is sampled in the label's own corner, so it holds for any colour theme. For a
    // label of 100 by 100 at most 9500 pixels may match it; a bare background would match with all
    // 10000.
    if (countPixels(picture, area, background, 10) > area.width() * area.height() * 95 / 100)
        return QStringLiteral("the disconnected picture is not drawn");
    auto* text = child<QLabel>(page, "label_3");
    if (!text->isVisible() || text->text() != QLatin1String("Not Connected"))
        return QStringLiteral("the page does not say \"Not Connected\"");
    return QString();
}

QString checkConnected(const QImage& picture, SceneContext& context)
{
    QWidget* page = sidebarPage(context);
    const QString frame = checkFrame(context, page);
    if (!frame.isEmpty())
        return frame;
    auto* stack = child<QStackedWidget>(page, "stackedWidget");
    if (stack->currentWidget()->objectName() != QLatin1String("pageConnected"))
        return QStringLiteral("the page shows the device not connected");
    auto* range = child<QComboBox>(page, "comboQRange");
    // The order matters: a text that ends in "C" is not empty, so front() is reached only when
    // there is a first character. "10 nC" passes, while a lone "C" fails at the digit test.
    if (!range->isVisible() || !range->currentText().endsWith(QLatin1String("C")) ||
        !range->currentText().front().isDigit())
        return QStringLiteral("the Q range reads \"%1\"").arg(range->currentText());
    // The counterpart of checkExpert, which demands the gain and refuses the Q range. Together
    // they show that the mode reached the page.
    if (child<QWidget>(page, "expertModeScrollArea")->isVisible() ||
        child<QWidget>(page, "widgetGain")->isVisible())
        return QStringLiteral("the plain page shows expert settings");
    // The idle device: the bar says so and stays empty.
    auto* bar = child<QProgressBar>(page, "progressState");
    if (bar->text() != QLatin1String("Idle") || bar->value() != 0)
        return QStringLiteral("the state reads \"%1\" at %2").arg(bar->text()).arg(bar->value());
    const QRect area(bar->mapTo(context.shown(), QPoint()), bar->size());
    const QColor fill = bar->palette().color(QPalette::Highlight);
    // The area read is 3 px smaller on each side to leave out the border. A tenth of the bar may
    // still match the fill colour: a bar of 200 by 20 may have 400 such pixels.
    if (countPixels(picture, area.adjusted(3, 3, -3, -3), fill, 30) > area.width() * area.height() / 10)
        return QStringLiteral("the state bar of an idle device is filled");
    const QColor text = bar->palette().color(QPalette::Text);
    // The text property alone does not prove that the text was painted, so at least 10 pixels near
    // the text colour must be found in the picture.
    if (countPixels(picture, area, text, 60) < 10)
        return QStringLiteral("the state bar's text is not drawn");
    return QString();
}

// Judges the widgets alone and leaves the picture unnamed. The first part holds for each expert
// page, and the caption then selects the tests for the page chosen.
QString checkExpert(const QImage&, SceneContext& context, const QString& caption)
{
    QWidget* page = sidebarPage(context);
    const QString frame = checkFrame(context, page);
    if (!frame.isEmpty())
        return frame;
    // The selector must still show the chosen entry, otherwise the tests below would be applied to
    // the wrong page.
    if (child<QComboBox>(page, "comboParameters")->currentText() != caption)
        return QStringLiteral("the selector does not show \"%1\"").arg(caption);
    for (const char* name : {"widgetGain", "widgetBandwidth", "widgetPeriods"}) {
        if (!child<QWidget>(page, name)->isVisible())
            return QStringLiteral("expert mode does not show %1").arg(QLatin1String(name));
    }
    if (child<QWidget>(page, "widgetQRange")->isVisible())
        return QStringLiteral("expert mode shows the Q range");
    auto* gain = child<QLabel>(page, "lblGainValue");
    // As with the Q range, the unit is tested first, so front() never meets an empty text.
    if (!gain->text().endsWith(QLatin1String("dB")) || !gain->text().front().isDigit())
        return QStringLiteral("the gain reads \"%1\"").arg(gain->text());
    // The common base class gives access to the text whether the box holds whole or decimal
    // numbers.
    auto* periods = child<QAbstractSpinBox>(page, "spinboxPeriods");
    if (periods->text().isEmpty())
        return QStringLiteral("the periods box is empty");
    // A widget that does not exist counts as not shown, so a missing name leads to a message here
    // and not to a null pointer.
    const auto shown = [page](const char* name) {
        QWidget* widget = child<QWidget>(page, name);
        return widget && widget->isVisible();
    };
    if (caption == QLatin1String("Gain")) {
        if (!shown("radioLowVolatageGain") || !shown("sliderSystemGatingGain") ||
            !shown("chkboxPowerExtGain"))
            return QStringLiteral("the gain page is not shown whole");
        for (const char* name : {"lblSystemGatingGainValue", "lblUserGatingGainValue"}) {
            bool number = false;
            // Only the flag matters, the converted value is dropped. The text must be a bare whole
            // number: "12" passes, while an empty text or "12 dB" fails.
            child<QLabel>(page, name)->text().toInt(&number);
            if (!number)
                return QStringLiteral("%1 shows no gain").arg(QLatin1String(name));
        }
    } else if (caption == QLatin1String("System Gating")) {
        if (!shown("checkSystemGatingActive") || !shown("spinboxSystemGatingHoldtime"))
            return QStringLiteral("the system gating page is not shown whole");
        if (child<QAbstractSpinBox>(page, "spinboxSystemGatingHoldtime")->text().isEmpty())
            return QStringLiteral("the hold time is empty");
    } else if (caption == QLatin1String("Trigger")) {
        auto* source = child<QComboBox>(page, "comboTriggerSource");
        // Two entries or more show that the box was filled with a list of sources and does not
        // merely hold a single text.
        if (!source->isVisible() || source->currentText().isEmpty() || source->count() < 2)
            return QStringLiteral("the trigger page shows no source");
        auto* level = child<QAbstractSpinBox>(page, "spinboxTriggerLevel");
        if (!level->isVisible() || level->text().isEmpty())
            return QStringLiteral("the trigger level is not shown");
    } else if (caption == QLatin1String("Timings")) {
        for (const char* name : {"comboAquPdTime", "comboAquQTime", "comboAquPdPretriggerTime",
                                 "comboAquQPretriggerTime", "comboAquTimeOut"}) {
            auto* combo = child<QComboBox>(page, name);
            const QString text = combo->currentText();
            // Times are recognised by their unit, so "20 ms" and "1 s" both pass. The text "no
            // timeout" ends in another letter and needs its own comparison.
            if (!combo->isVisible() ||
                !(text.endsWith(QLatin1String("s")) || text == QLatin1String("no timeout")))
                return QStringLiteral("%1 reads \"%2\"").arg(QLatin1String(name), text);
        }
    } else if (caption == QLatin1String("Muxer")) {
        for (const char* name : {"comboMutexChannel0", "comboMutexChannel1"}) {
            auto* combo = child<QComboBox>(page, name);
            if (!combo->isVisible() || combo->currentText().isEmpty())
                return QStringLiteral("%1 shows no channel").arg(QLatin1String(name));
        }
        if (!shown("chkboxMutexDualMode"))
            return QStringLiteral("the muxer modes are not shown");
    } else if (caption == QLatin1String("Device Info")) {
        auto* info = child<QTextBrowser>(page, "textDeviceInfo");
        // Two marks are looked for, not the whole text, so other version numbers pass too. "hw 1;
        // fw 12; sw 8" contains both.
        if (!info->isVisible() || !info->toPlainText().startsWith(QLatin1String("hw ")) ||
            !info->toPlainText().contains(QLatin1String("; fw ")))
            return QStringLiteral("the device info reads \"%1\"").arg(info->toPlainText());
    }
    return QString();
}


// --- configuration page on a stage ---

// The page's firmware image, and the peer's progress answers with pauses of 5 s: the write is
// at half when the picture is taken, and stays there while the picture is checked.
constexpr int FirmwareSize = 64 * 1024;

// Adds the folder of the firmware image and the reset of service mode. On destruction this class's
// body runs first, then the folder is removed, and then the base resets expert mode and the
// controller's mode before the peer goes. make_shared remembers the real type, so the whole
// sequence runs even if the holder knows the object only under another type.
struct ServiceScene : Corvane1Scene
{
    // The folder gets a unique name in place of the X characters and is deleted with the object.
    // It therefore outlives the update that reads from it.
    QTemporaryDir dir{QStringLiteral("/tmp/fw1-XXXXXX")};
    ~ServiceScene() { ProgramModes::instance()->setServiceMode(false); }
};

// Starts at the page itself and climbs until it meets a scroll area. Null means that the page
// stands in none.
QScrollArea* viewOf(QWidget* page)
{
    QWidget* up = page;
    while (up && !qobject_cast<QScrollArea*>(up))
        up = up->parentWidget();
    return qobject_cast<QScrollArea*>(up);
}

// The view begins where a box begins: the first from which the rest of the page fits, at the
// latest the firmware box, so that no box stands cut at the view's top.
void scrollToFirmware(QWidget* page)
{
    SceneContext::settle();
    QScrollArea* view = viewOf(page);
    if (!view)
        return;
    // room is the height that can be seen at once and end the height of the whole page. A box
    // starting at y can head the view with everything below it visible when end - y is no more
    // than room.
    const int room = view->viewport()->height();
    const int end = view->widget()->height();
    int top = child<QWidget>(page, "firmwareFrame")->y() - 2;
    // The boxes are tried from the top of the page down, and the first that fits wins. With room
    // 900 and end 1500, a network box at 0 leaves too much, while a settings box whose y comes out
    // as 618 leaves 882, so top becomes 618. If neither fits, the firmware box stays the start.
    for (const char* name : {"networkSettingsFrame", "settingsFrame"}) {
        const int y = child<QWidget>(page, name)->mapTo(view->widget(), QPoint()).y() - 2;
        if (end - y <= room) {
            top = y;
            break;
        }
    }
    // A view that would show the end of the page below a part of the box above ends with the
    // page instead.
    if (end - top < room) {
        // Without this, the scroll bar would end at end - room. In the example that is 600, so the
        // value 618 would be cut back and 18 px of the box above would show. A view of 882 moves
        // the limit to 618. The frame is added twice because the viewport lies inside it.
        view->setFixedHeight(end - top + 2 * view->frameWidth());
        SceneContext::settle();
    }
    view->verticalScrollBar()->setValue(top);
    SceneContext::settle();
}

// Both configuration scenes share the way to a connected page in service mode. Without firmware
// the function returns there; with it, an update is started through the page's own buttons and
// left running.
bool prepareConfiguration(SceneContext& context, QString* error, bool firmware)
{
    if (GuiTest::programPluginFile(QStringLiteral("corvane1")).isEmpty()) {
        *error = QStringLiteral("the corvane1 plugin is not built");
        return false;
    }
    auto scene = std::make_shared<ServiceScene>();
    QJsonObject scenario;
    if (firmware) {
        // The peer reports 16384, 32768 and 49152 of 65536 bytes, which are 25, 50 and 75 %. Even
        // if the third answer arrives before the check, the bar stays within the 50 to 99 % that
        // checkConfiguration accepts.
        scenario.insert(QStringLiteral("firmware"),
                        QJsonObject{{"progress", QJsonArray{FirmwareSize / 4, FirmwareSize / 2,
                                                            FirmwareSize * 3 / 4}},
                                    {"interval_ms", 5000}});
    }
    scene->peer = std::make_unique<PeerProcess>(
        QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/corvane1/corvane1_peer.py"), scenario, 120);
    if (!scene->peer->start()) {
        *error = QStringLiteral("the first-generation device peer did not start");
        return false;
    }
    context.keep(scene);
    // The program hands the service mode to its devices with their settings.
    ProgramModes::instance()->setServiceMode(true);
    // No task and no main window are needed here, since the device manager alone creates the
    // device and the device builds its page directly.
    DeviceManager* devices = CoreContext::instance()->deviceManager();
    const ManagedDeviceUuid uuid(QUuid::createUuid());
    devices->saveDeviceSettings(uuid, {{QStringLiteral("NetworkAddress"), scene->peer->address()}});
    devices->createManagedDevice(Corvane1Plugin, uuid, QStringLiteral("PD"));
    devices->refreshManagedDeviceSettings();
    ManagedDevice* device = devices->managedDevice(uuid);
    if (!device) {
        *error = QStringLiteral("no managed device of the corvane1 plugin");
        return false;
    }
    // The page is one column taller than the screen, as the hosts that scroll it show it: one
    // view over the whole width, from the top when idle, from the firmware on during an update.
    QWidget* stage = context.newStage();
    auto* row = new QHBoxLayout(stage);
    row->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(stage);
    area->setObjectName(QStringLiteral("configurationView"));
    // The content follows the width of the view, so the page needs to scroll only up and down.
    // checkConfiguration insists on that.
    area->setWidgetResizable(true);
    auto* content = new QWidget(area);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    // The device puts its page into the layout it is given, and nothing is returned. The page is
    // therefore read back from the layout below.
    device->createWidget(1, layout);
    layout->addStretch(1);
    area->setWidget(content);
    // Aligned to the top, the view stays at the upper edge of the stage when scrollToFirmware
    // makes it shorter.
    row->addWidget(area, 1, Qt::AlignTop);
    // The stretch is a layout item too. A device that built nothing leaves a count of 1, and
    // itemAt(0) would then be the stretch, so more than one item is required.
    QWidget* built = layout->count() > 1 ? layout->itemAt(0)->widget() : nullptr;
    stage->show();
    if (!built || !QTest::qWaitForWindowExposed(stage)) {
        *error = QStringLiteral("the device built no configuration page");
        return false;
    }
    const QList<QWidget*> pages{built, built};
    QWidget* page = pages[1];
    // Opened only once the page is built and on screen, so the page sees the connection come up.
    device->open();
    auto* serial = child<QLineEdit>(page, "edtSerialNumber");
    auto* version = child<QLabel>(page, "lblFirmwareVersion");
    auto* state = child<QLabel>(page, "lblConnectState");
    if (!SceneContext::waitFor(
            [&] {
                // The three texts need not change together. "undefined" stands in the serial
                // number until a value has arrived, and the version must match the one the peer
                // reports.
                return state->text() == QLatin1String("Connected") &&
                       serial->text() != QLatin1String("undefined") &&
                       version->text() == QLatin1String("hw 1; fw 12; sw 8");
            },
            Timeout)) {
        *error = QStringLiteral("the configuration page does not show the device's values (%1)")
                     .arg(version->text());
        return false;
    }
    if (!firmware)
        return true;

    const QString path = scene->dir.filePath(QStringLiteral("corvane-1.12.kelfw"));
    QFile file(path);
    QByteArray image(FirmwareSize, '\0');
    // Fills the image with a repeatable pattern that is not constant: 0, 31, 62 and so on, with
    // the tenth byte at 279 & 255 = 23. As 31 is odd, the pattern repeats after 256 bytes.
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 31) & 0xFF);
    // Comparing the number of bytes written also catches a short write, for which write() reports
    // no error by itself.
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size()) {
        *error = QStringLiteral("the firmware file could not be written");
        return false;
    }
    // Closing writes out what the file object still buffers. Otherwise the page could read an
    // incomplete image.
    file.close();
    // Made before the click, so that it is ready to answer the file dialog when the click opens
    // it.
    FileDialogPick pick(path, Timeout);
    QTest::mouseClick(child<QAbstractButton>(page, "btnFileDialogue"), Qt::LeftButton);
    if (!pick.picked()) {
        *error = QStringLiteral("the firmware file could not be picked: %1").arg(pick.fault());
        return false;
    }
    QTest::mouseClick(child<QAbstractButton>(page, "btnUpdateFirmware"), Qt::LeftButton);
    auto* progress = child<QLineEdit>(page, "lblFirmwareUpdateState");
    auto* bar = child<QProgressBar>(page, "pbFirmwareUpdate");
    // Waits up to 40 s, twice the usual limit, because the peer pauses 5 s between its answers and
    // the page must get as far as the second of them.
    if (!SceneContext::waitFor(
            [&] {
                return progress->text() == QLatin1String("Writing ...") && bar->isVisible() &&
                       bar->value() >= 50;
            },
            2 * Timeout)) {
        *error = QStringLiteral("the update did not reach half (\"%1\", %2 %)")
                     .arg(progress->text())
                     .arg(bar->value());
        return false;
    }
    // Scrolled only now, because the progress bar appears with the update and changes the layout
    // of the page.
    scrollToFirmware(pages[1]);
    return true;
}

QString checkConfiguration(const QImage& picture, SceneContext& context, bool firmware)
{
    QWidget* page =
        context.shown()->findChild<QWidget*>(QStringLiteral("CorvaneConfigurationWidget"));
    if (!page || !page->isVisible())
        return QStringLiteral("the configuration page is not shown");
    // The page was built inside a scroll area, so viewOf finds one here.
    if (viewOf(page)->horizontalScrollBar()->isVisible())
        return QStringLiteral("the configuration page scrolls sideways");
    // The boxes in view whole: network and settings from the top, firmware and service during
    // the update.
    const QList<const char*> boxes =
        firmware ? QList<const char*>{"firmwareFrame", "serviceFrame"}
                 : QList<const char*>{"networkSettingsFrame", "settingsFrame"};
    for (const char* name : boxes) {
        QWidget* frame = child<QWidget>(page, name);
        if (!frame || !frame->isVisible())
            return QStringLiteral("%1 is not shown in service mode").arg(QLatin1String(name));
        QWidget* viewport = viewOf(page)->viewport();
        // The box is mapped into the viewport, so its position already includes the scrolling. It
        // has to lie inside completely, which is stricter than being visible.
        const QRect place(frame->mapTo(viewport, QPoint()), frame->size());
        if (!viewport->rect().contains(place))
            return QStringLiteral("%1 is not whole in view").arg(QLatin1String(name));
    }
    if (child<QLabel>(page, "lblConnectState")->text() != QLatin1String("Connected"))
        return QStringLiteral("the page does not show the device connected");
    bool number = false;
    // The text must be a whole number without a sign. The word "undefined", shown before the
    // device has answered, fails.
    child<QLineEdit>(page, "edtSerialNumber")->text().toULongLong(&number);
    if (!number)
        return QStringLiteral("the serial number is not shown");
    if (!child<QWidget>(page, "networkSettingsFrame")->isEnabled())
        return QStringLiteral("the network section is disabled");
    auto* bar = child<QProgressBar>(page, "pbFirmwareUpdate");
    if (firmware) {
        const QString text = child<QLineEdit>(page, "lblFirmwareUpdateState")->text();
        // A bar at 100 would mean that the update has run past the state the picture is meant to
        // show, so the upper limit matters as much as the lower one.
        if (text != QLatin1String("Writing ...") || bar->value() < 50 || bar->value() >= 100)
            return QStringLiteral("the update reads \"%1\" at %2 %").arg(text).arg(bar->value());
        // The bar is drawn filled to its value.
        const QRect area(bar->mapTo(context.shown(), QPoint()), bar->size());
        const QColor fill = bar->palette().color(QPalette::Highlight);
        const int filledWidth = area.width() * bar->value() / 100;
        // The inset keeps clear of the border and of the edge of the fill. A bar 400 wide at 50 %
        // is filled to 200; the rectangle starts 3 px in, is 192 wide and so ends 5 px before that
        // edge.
        const QRect filled(area.left() + 3, area.top() + 4, std::max(0, filledWidth - 8),
                           area.height() - 8);
        // Half the pixels are enough, as a percentage text may be drawn over the fill. A rectangle
        // without width fails at once; otherwise the comparison would be 0 < 0 and pass.
        if (filled.width() <= 0 ||
            countPixels(picture, filled, fill, 40) * 2 < filled.width() * filled.height())
            return QStringLiteral("the firmware bar is not drawn filled to %1 %").arg(bar->value());
    } else if (bar->isVisible()) {
        return QStringLiteral("the firmware bar shows with no update");
    }
    return checkTextsWhole(page);
}


// --- debug page on a stage ---

QTreeWidgetItem* treeRow(QTreeWidget* tree, int id)
{
    // Matches the number exactly in column 0 and at any depth, so 108 does not find 1083. value(0)
    // gives null for an empty result, which the callers use to see that a row is not there.
    return tree->findItems(QString::number(id), Qt::MatchExactly | Qt::MatchRecursive, 0).value(0);
}

// The debug page built before the connection (its log holds all of it), at a peer that holds
// back its multiplexer answers and refuses the inversion of ADC 1; in parametrizing mode the
// operator writes both in the tree and sends them.
bool prepareDebugPage(SceneContext& context, QString* error)
{
    if (GuiTest::programPluginFile(QStringLiteral("corvane1")).isEmpty()) {
        *error = QStringLiteral("the corvane1 plugin is not built");
        return false;
    }
    auto scene = std::make_shared<Corvane1Scene>();
    scene->peer = std::make_unique<PeerProcess>(
        QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/corvane1/corvane1_peer.py"),
        QJsonObject{{"ack_by_index", QJsonObject{{"0f2b:1", 3}}}}, 120);
    if (!scene->peer->start()) {
        *error = QStringLiteral("the first-generation device peer did not start");
        return false;
    }
    context.keep(scene);
    DeviceManager* devices = CoreContext::instance()->deviceManager();
    const ManagedDeviceUuid uuid(QUuid::createUuid());
    devices->saveDeviceSettings(uuid, {{QStringLiteral("NetworkAddress"), scene->peer->address()}});
    devices->createManagedDevice(Corvane1Plugin, uuid, QStringLiteral("PD"));
    ManagedDevice* device = devices->managedDevice(uuid);
    if (!device) {
        *error = QStringLiteral("no managed device of the corvane1 plugin");
        return false;
    }
    // Two pages, so that the tree and the log show at once.
    QWidget* stage = context.newStage();
    auto* layout = new QHBoxLayout(stage);
    layout->setContentsMargins(0, 0, 0, 0);
    // Each call adds a page of its own to the layout. No stretch is appended here, so a count
    // above 1 means that both pages exist.
    device->createWidget(4, layout);
    device->createWidget(4, layout);
    stage->show();
    QWidget* page = layout->count() > 1 ? layout->itemAt(0)->widget() : nullptr;
    QWidget* logPage = layout->count() > 1 ? layout->itemAt(1)->widget() : nullptr;
    if (!page || !logPage || !QTest::qWaitForWindowExposed(stage)) {
        *error = QStringLiteral("the device built no debug page");
        return false;
    }
    layout->setStretch(0, 1);
    layout->setStretch(1, 1);
    // The left page is set to the tree and the right one to the log. checkDebugPage counts on this
    // order.
    child<QTabWidget>(page, "tabWidget")->setCurrentIndex(0);
    child<QTabWidget>(logPage, "tabWidget")->setCurrentIndex(1);
    // Opened after both pages exist, because the check looks for the line of the connecting state,
    // which is logged at the very start.
    device->open();
    auto* tree = child<QTreeWidget>(page, "treeParameters");
    if (!SceneContext::waitFor(
            [&] {
                // The row is looked up before its text is read, as it may not be there yet.
                // Version 12 in column 2 shows that values from the peer have arrived, beyond the
                // bare connection.
                return treeRow(tree, 1008) && treeRow(tree, 1008)->text(2) == QLatin1String("12") &&
                       child<QLabel>(page, "lblConnectionState")->text() ==
                           QLatin1String("Connected") &&
                       device->testState(ManagedDevice::Opened);
            },
            Timeout)) {
        *error = QStringLiteral("the tree does not show the firmware version");
        return false;
    }
    // Answers are held back only after the connection is complete, so that the hold affects the
    // write below and not the values read while connecting.
    if (!scene->peer->control(QStringLiteral("hold 0f2a"))) {
        *error = QStringLiteral("the peer did not hold the multiplexer answers");
        return false;
    }
    auto* parametrizing = child<QAbstractButton>(page, "btnParametrizing");
    QTest::mouseClick(parametrizing, Qt::LeftButton);
    // The button names what the next click would do, so "Disable Parametrizing" means that the
    // mode is on.
    if (parametrizing->text() != QLatin1String("Disable Parametrizing")) {
        *error = QStringLiteral("parametrizing did not begin");
        return false;
    }
    // Each value typed into its cell as the operator does: a double click on the value makes
    // it editable.
    const auto write = [tree](int id, const QString& text) {
        QTreeWidgetItem* row = treeRow(tree, id);
        if (!row)
            return false;
        // A row in a collapsed group has no rectangle on screen, so the groups above it are opened
        // before the row is scrolled to and clicked.
        for (QTreeWidgetItem* up = row->parent(); up; up = up->parent())
            up->setExpanded(true);
        tree->scrollToItem(row);
        SceneContext::settle();
        tree->setCurrentItem(row, 2);
        QRect cell = tree->visualItemRect(row);
        // The rectangle covers the whole row. Cutting it down to column 2 puts its centre into the
        // value cell, where the double click has to land.
        cell.setLeft(tree->header()->sectionViewportPosition(2));
        cell.setWidth(tree->header()->sectionSize(2));
        // As a mouse sends it: press, release, double click, release.
        const QPoint at = cell.center();
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, tree->viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &twice);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
        QLineEdit* editor = nullptr;
        // The editor is a temporary child of the viewport. Only a visible one is taken, since the
        // closed editor of the previous cell may still be waiting for its deletion.
        for (QLineEdit* candidate : tree->viewport()->findChildren<QLineEdit*>()) {
            if (candidate->isVisible())
                editor = candidate;
        }
        if (!editor)
            return false;
        // Selects the old text, so that the typed one replaces it and is not added to it. The
        // return key then commits the cell.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        return true;
    };
    // The button is read once more, because the values are sent by leaving the mode, and that
    // works only if typing has not ended it already.
    if (!write(1086, QStringLiteral("1")) || !write(1107, QStringLiteral("true")) ||
        parametrizing->text() != QLatin1String("Disable Parametrizing")) {
        *error = QStringLiteral("the tree has no row of 1086 or 1107, or parametrizing ended (%1)")
                     .arg(parametrizing->text());
        return false;
    }
    // The second click leaves the mode and sends both values. Only the refusal of 1107 can be
    // awaited, as the answer for 1086 is being held back.
    QTest::mouseClick(parametrizing, Qt::LeftButton);
    if (!SceneContext::waitFor(
            [&] { return treeRow(tree, 1107)->background(2).color() == QColor(Qt::red); },
            Timeout)) {
        *error = QStringLiteral("the refused inversion is not marked (\"%1\" on %2)")
                     .arg(treeRow(tree, 1107)->text(2),
                          treeRow(tree, 1107)->background(2).color().name());
        return false;
    }
    // Nothing selected, so that every row shows its colour.
    tree->setCurrentItem(nullptr);
    // The colour of a selection would cover the backgrounds that checkDebugPage measures.
    tree->clearSelection();
    tree->collapseAll();
    // Everything else stays collapsed, so that the rows the check reads are close enough to be
    // seen together.
    for (int id : {1083, 1105}) {
        if (QTreeWidgetItem* group = treeRow(tree, id))
            group->setExpanded(true);
    }
    if (QTreeWidgetItem* first = treeRow(tree, 1083))
        tree->scrollToItem(first, QAbstractItemView::PositionAtTop);
    SceneContext::settle();
    return true;
}

QString checkDebugPage(const QImage& picture, SceneContext& context)
{
    // The pages come in the order in which they joined the stage, so the first is the one with the
    // tree and the second the one with the log.
    const QList<QWidget*> pages =
        context.shown()->findChildren<QWidget*>(QStringLiteral("CorvaneDebugWidget"));
    if (pages.size() != 2 || !pages[0]->isVisible() || !pages[1]->isVisible())
        return QStringLiteral("the two debug pages are not shown");
    QWidget* page = pages[0];
    auto* tree = child<QTreeWidget>(page, "treeParameters");
    // The written multiplexer mode yellow while its answer is held, the refused inversion red
    // with the value the device kept, its neighbour white.
    const struct
    {
        int id;
        const char* value;
        QColor colour;
    } rows[] = {{1086, "1", Qt::yellow}, {1106, "false", Qt::white}, {1107, "false", Qt::red}};
    // The three rows cover three states side by side: pending, untouched and refused. Row 1107
    // must read "false" although "true" was typed, which shows that the refused text did not stay.
    for (const auto& row : rows) {
        QTreeWidgetItem* item = treeRow(tree, row.id);
        if (!item)
            return QStringLiteral("no row of %1").arg(row.id);
        if (item->text(2) != QLatin1String(row.value))
            return QStringLiteral("%1 reads \"%2\", not \"%3\"")
                .arg(row.id)
                .arg(item->text(2), QLatin1String(row.value));
        QRect cell = tree->visualItemRect(item);
        // The rectangle is invalid for a row in a collapsed group. For a row scrolled away it is
        // valid but lies outside the viewport, so both are tested.
        if (!cell.isValid() || !tree->viewport()->rect().contains(cell.center()))
            return QStringLiteral("the row of %1 is not in view").arg(row.id);
        cell.setLeft(tree->header()->sectionViewportPosition(2));
        cell.setWidth(tree->header()->sectionSize(2));
        // The 2 px taken off each side leave out the grid and the edges of neighbouring cells: a
        // cell of 100 by 20 becomes 96 by 16.
        const QRect inside(tree->viewport()->mapTo(context.shown(), cell.topLeft()) + QPoint(2, 2),
                           cell.size() - QSize(4, 4));
        // At least half the pixels must have the colour, which leaves room for the text drawn on
        // it. For 96 by 16, which is 1536 pixels, 768 are needed.
        if (countPixels(picture, inside, row.colour, 20) * 2 < inside.width() * inside.height())
            return QStringLiteral("the value of %1 is not shown in %2")
                .arg(row.id)
                .arg(row.colour.name());
    }
    auto* log = child<QPlainTextEdit>(pages[1], "textLog");
    const QString text = log->toPlainText();
    // Each text begins with the bracket that closes the entry's prefix, so the changing part
    // before it does not matter, but the message must follow directly.
    for (const char* line : {"]: connection state (connecting)", "]: connection state (connected)",
                             "]: signal opened"}) {
        if (!text.contains(QLatin1String(line)))
            return QStringLiteral("the log holds no line \"%1\"").arg(QLatin1String(line));
    }
    if (!log->isVisible())
        return QStringLiteral("the log is not shown");
    for (QWidget* shown : pages) {
        const QString whole = checkTextsWhole(shown);
        if (!whole.isEmpty())
            return whole;
    }
    return QString();
}

// Builds one entry for each expert page, so that the scenes differ only in their texts and in the
// caption, which both chooses the page and selects the tests for it.
Scene expertScene(const char* name, const char* description, const char* caption)
{
    // The lambdas hold this string by value, since they are called long after this function has
    // returned.
    const QString page = QString::fromUtf8(caption);
    return {QLatin1String(name), QLatin1String(description),
            [page](SceneContext& context, QString* error) {
                // The page is chosen only if the screen was prepared, so the error of the first
                // step is never overwritten by the second.
                return prepareMeasuringScreen(context, error, true, true) &&
                       chooseExpertPage(context, error, page);
            },
            [page](const QImage& picture, SceneContext& context) {
                return checkExpert(picture, context, page);
            },
            {}};
}

// Evaluated while the program starts, in the order written, and an add that returns false keeps
// those after it from running. The small lambdas bind the flags for connection, expert mode and
// firmware, as the prepare and check functions take more parameters than a scene passes.
const bool registered =
    SceneRegistry::add({QStringLiteral("pd1-control-not-connected"),
                        QStringLiteral("The first-generation PD device's control page in the "
                                       "measuring screen's side bar, no device at its address"),
                        [](SceneContext& context, QString* error) {
                            return prepareMeasuringScreen(context, error, false, false);
                        },
                        checkNotConnected,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("pd1-control-connected"),
                        QStringLiteral("The first-generation PD device's control page in the "
                                       "side bar, connected to an idle device"),
                        [](SceneContext& context, QString* error) {
                            return prepareMeasuringScreen(context, error, true, false);
                        },
                        checkConnected,
                        {}}) &&
    SceneRegistry::add(expertScene("pd1-control-expert-gain",
                                   "The control page in expert mode: test voltage gain, external "
                                   "power and the gating gains",
                                   "Gain")) &&
    SceneRegistry::add(expertScene("pd1-control-expert-gating",
                                   "The control page in expert mode: the system gating",
                                   "System Gating")) &&
    SceneRegistry::add(expertScene("pd1-control-expert-trigger",
                                   "The control page in expert mode: the Q/TV trigger with the "
                                   "device's sources",
                                   "Trigger")) &&
    SceneRegistry::add(expertScene("pd1-control-expert-timings",
                                   "The control page in expert mode: acquisition, pretrigger and "
                                   "time-out of both channels",
                                   "Timings")) &&
    SceneRegistry::add(expertScene("pd1-control-expert-muxer",
                                   "The control page in expert mode: the multiplexer channels",
                                   "Muxer")) &&
    SceneRegistry::add(expertScene("pd1-control-expert-info",
                                   "The control page in expert mode: the device information",
                                   "Device Info")) &&
    SceneRegistry::add(
        {QStringLiteral("pd1-configuration-service"),
         QStringLiteral("The first-generation PD device's configuration page in service mode, "
                        "connected"),
         [](SceneContext& context, QString* error) {
             return prepareConfiguration(context, error, false);
         },
         [](const QImage& picture, SceneContext& context) {
             return checkConfiguration(picture, context, false);
         },
         {}}) &&
    SceneRegistry::add(
        {QStringLiteral("pd1-configuration-firmware"),
         QStringLiteral("The first-generation PD device's configuration page during a firmware "
                        "update"),
         [](SceneContext& context, QString* error) {
             return prepareConfiguration(context, error, true);
         },
         [](const QImage& picture, SceneContext& context) {
             return checkConfiguration(picture, context, true);
         },
         {}}) &&
    SceneRegistry::add({QStringLiteral("pd1-debug-page"),
                        QStringLiteral("The first-generation PD device's debug page: the tree with "
                                       "a pending and a refused value, and the connection log"),
                        prepareDebugPage,
                        checkDebugPage,
                        {}});

} // namespace

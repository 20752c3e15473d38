// The pages of the second-generation PD device, with the real device of the corvane2 plugin at
// the PD device peer: its control page in the measuring screen's side bar during a live
// measurement, and, on a stage as no screen hosts them yet, its configuration page in service
// mode (idle and during a firmware update) and its debug page (the parameter tree beside the
// log). The device is made through the program's device manager and its pages by createWidget.

#include "scenes.h"

#include "filedialogpick.h"

#include "../../plugins/corvane2/devicepeer.h"
#include "guitestenvironment.h"
#include "uitestsupport.h"

#include "core/corecontext.h"
#include "core/programmodes.h"
#include "devices/devicemanager.h"
#include "devices/interface/abstractdevice.h"
#include "devices/manageddevice.h"
#include "ui/kit/basesidebarwidget.h"
#include "ui/kit/combobox.h"
#include "ui/kit/pushbutton.h"
#include "ui/measurement/measuring.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// The plugin's identifier, handed to createManagedDevice to choose which plugin makes the device.
// It is no device's own id: serviceDevice makes a new one of those for its scene.
const QUuid Corvane2Plugin(QStringLiteral("462018FC-392C-4619-B9CE-D63DA9DC1625"));
// The limit of the waitFor calls in this file. A wait that runs out is turned into the scene's
// error text, which names the step that did not come about.
constexpr int Timeout = 20000;
// The multiplication comes first on purpose: in integers 3 / 10 would be 0. A window 1280 px wide,
// for example, would allow 3840 / 10 = 384 px.
constexpr int MaxSidebarWidth = SceneContext::Width * 3 / 10;
// The firmware image of the update scene and what the peer reports as written, with pauses:
// the write is at half when the picture is taken.
constexpr int FirmwareSize = 64 * 1024;

// What a device-page scene keeps until the next scene: the peer, the service mode (switched
// off again) and the firmware file.
struct PageScene
{
    // Members go in reverse order of declaration: the destructor body ends the service mode first,
    // then the folder is removed with the firmware file, and the peer goes last.
    std::unique_ptr<DevicePeer> peer;
    // A short folder, as an operator's download folder would be: the chosen path is shown whole.
    QTemporaryDir dir{QStringLiteral("/tmp/fw-XXXXXX")};
    // Runs when the last shared pointer to the scene is dropped. The context holds one from keep()
    // on, so the service mode outlasts the prepare function and is still on while the picture is
    // taken and checked.
    ~PageScene() { ProgramModes::instance()->setServiceMode(false); }
};

// Opening counts as done only when the device reports the state Opened, which is polled here. On a
// timeout the reason goes to error and the device is left as it is, without being closed.
bool openDevice(ManagedDevice* device, QString* error)
{
    device->open();
    if (!SceneContext::waitFor([device] { return device->testState(ManagedDevice::Opened); },
                               Timeout)) {
        *error = QStringLiteral("the PD device did not open");
        return false;
    }
    return true;
}

// The device of the corvane2 plugin at a new peer, made through the device manager in service
// mode; opened when asked. Null with the reason when a step failed.
ManagedDevice* serviceDevice(SceneContext& context, const QJsonObject& scenario, bool open,
                             std::shared_ptr<PageScene>* kept, QString* error)
{
    // Asked first, so that an unbuilt plugin is reported by name and not as a device that could
    // not be made further down.
    if (GuiTest::programPluginFile(QStringLiteral("corvane2")).isEmpty()) {
        *error = QStringLiteral("the corvane2 plugin is not built");
        return nullptr;
    }
    // Shared, because both the context and the calling prepare function hold it: the context for
    // its lifetime, the caller to reach the peer and the folder.
    auto scene = std::make_shared<PageScene>();
    // The scenario is const, so the identity goes into a copy. An "identify" entry the caller had
    // set would be replaced, which means that every scene made here meets the same identity.
    QJsonObject withIdentity = scenario;
    withIdentity.insert(QStringLiteral("identify"), supportedIdentity());
    scene->peer = std::make_unique<DevicePeer>(withIdentity);
    // The peer has to run before its address is read for the device settings below.
    if (!scene->peer->start()) {
        *error = QStringLiteral("the PD device peer did not start");
        return nullptr;
    }
    // Handed over before the remaining steps, so that a later failure still leaves the scene with
    // the context, whose release switches the service mode off. Without it the peer would be gone
    // as soon as the prepare function returned, under a device still connected to it.
    context.keep(scene);
    *kept = scene;
    // The program hands the service mode to its devices with their settings.
    ProgramModes::instance()->setServiceMode(true);
    // The order matters: the address is stored under the new id first, then the device with that
    // id is made, and then the settings are refreshed. The device so finds the peer's address
    // under its own id.
    DeviceManager* devices = CoreContext::instance()->deviceManager();
    // A new id for each call keeps a scene from picking up the settings of a device that an
    // earlier scene made.
    const ManagedDeviceUuid uuid(QUuid::createUuid());
    devices->saveDeviceSettings(uuid, {{QStringLiteral("NetworkAddress"), scene->peer->address()}});
    devices->createManagedDevice(Corvane2Plugin, uuid, QStringLiteral("PD"));
    devices->refreshManagedDeviceSettings();
    // createManagedDevice's outcome is judged by this lookup: a device that could not be made
    // shows up as null.
    ManagedDevice* device = devices->managedDevice(uuid);
    if (!device) {
        *error = QStringLiteral("no managed device of the corvane2 plugin");
        return nullptr;
    }
    // The debug scene passes false and opens the device itself, once its pages stand.
    if (open && !openDevice(device, error))
        return nullptr;
    return device;
}

// A stage with the device's pages of the type side by side, as createWidget builds them.
QList<QWidget*> pagesOnStage(SceneContext& context, ManagedDevice* device, int type, int count)
{
    // The pages are collected from the layout that createWidget was given, not from the call
    // itself. A device that builds nothing therefore gives an empty list, as does a stage that is
    // not exposed, and the callers turn either into their own error.
    QWidget* stage = context.newStage();
    auto* layout = new QHBoxLayout(stage);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < count; ++i)
        device->createWidget(type, layout);
    stage->show();
    QList<QWidget*> pages;
    // Visibility and positions are read from the pages later, so the stage has to be on the screen
    // first.
    if (!QTest::qWaitForWindowExposed(stage))
        return pages;
    for (int i = 0; i < layout->count(); ++i)
        pages << layout->itemAt(i)->widget();
    return pages;
}

// Looks through the whole tree below the page for an object of type T or derived from it with this
// name. A null page gives null, so lookups can be chained before the page itself has been tested;
// what comes back has to be tested where the widget may be absent.
template <typename T> T* child(QWidget* page, const char* name)
{
    return page ? page->findChild<T*>(QLatin1String(name)) : nullptr;
}

// Declared ahead because configurationViews calls it once its pages are shown, while the
// definition follows below.
void fitConfigurationViews(const QList<QWidget*>& pages);

// The configuration page is one column, taller than the window, as the hosts that scroll it
// show it. The stage shows it twice, as two views that scroll it: the left one from the top
// to the firmware, the right one from the firmware to the system thresholds; each ends where
// a box ends, so that no text stands cut at a view's edge.
QList<QWidget*> configurationViews(SceneContext& context, ManagedDevice* device)
{
    // The result is either two pages, left before right, or an empty list. Two separate pages are
    // built on the same device, so both show its values, but a click or a choice made in one is an
    // action in that page alone.
    QWidget* stage = context.newStage();
    auto* row = new QHBoxLayout(stage);
    row->setContentsMargins(0, 0, 0, 0);
    QList<QScrollArea*> areas;
    QList<QWidget*> pages;
    for (int i = 0; i < 2; ++i) {
        auto* area = new QScrollArea(stage);
        // checkConfiguration names the area by this in its message about sideways scrolling.
        area->setObjectName(QStringLiteral("configurationView%1").arg(i));
        // The content takes the width of the viewport, so a vertical scroll bar that appears makes
        // the page narrower. This is why fitConfigurationViews makes two passes.
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget(area);
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        // The first argument chooses the page: 1 gives the configuration page here, 4 the debug
        // page and 8 the expert page in the scenes below.
        device->createWidget(1, layout);
        area->setWidget(content);
        // Aligned to the top because the views get different fixed heights later; the shorter one
        // would otherwise be centred in the row.
        row->addWidget(area, 1, Qt::AlignTop);
        areas << area;
        // A page that was not built is entered as null, so that the index in the list still tells
        // the left view from the right one.
        pages << (layout->count() > 0 ? layout->itemAt(0)->widget() : nullptr);
    }
    stage->show();
    // On an empty result the caller's pages.value(1) is null, and it reports the page as missing.
    if (!QTest::qWaitForWindowExposed(stage) || !pages[0] || !pages[1])
        return {};
    fitConfigurationViews(pages);
    return pages;
}

// Ends each view of the configuration page where a box ends (again after the page changed).
void fitConfigurationViews(const QList<QWidget*>& pages)
{
    // Finds the scroll area around each page by climbing its parents, so that callers need to keep
    // only the pages. The areas stand in the order of the pages. With an empty list, or a page
    // outside a scroll area, nothing is changed.
    QList<QScrollArea*> areas;
    for (QWidget* page : pages) {
        QWidget* up = page;
        while (up && !qobject_cast<QScrollArea*>(up))
            up = up->parentWidget();
        areas << qobject_cast<QScrollArea*>(up);
    }
    if (areas.size() != 2 || !areas[0] || !areas[1])
        return;
    // The boxes of the page, in order, with where each begins and ends.
    const auto bounds = [](QWidget* page) {
        // Each pair is the top and the bottom of a box in page coordinates, widened by 2 px so
        // that its border is not cut. Hidden boxes are left out, so an index into the list counts
        // shown boxes only.
        QList<QPair<int, int>> boxes;
        for (const char* name : {"frameNetworkSettings", "frameSettings", "frameFirmware",
                                 "frameService", "frameSystemThresholds"}) {
            QWidget* box = child<QWidget>(page, name);
            if (box && box->isVisibleTo(page)) {
                const int top = box->mapTo(page, QPoint()).y();
                boxes.append({top - 2, top + box->height() + 2});
            }
        }
        return boxes;
    };
    // A view from the box at `first` on, as far as whole boxes fit into the window's height.
    const auto fit = [&bounds](QScrollArea* area, QWidget* page, int first) {
        // Measured anew at each call, since the boxes move when the page's width or content
        // changes.
        const QList<QPair<int, int>> boxes = bounds(page);
        if (first >= boxes.size())
            return;
        // The frame of the area takes its width twice, above and below, from what the window's
        // height offers; it is added again where the height is set.
        const int room = SceneContext::Height - 2 * area->frameWidth();
        const int from = boxes[first].first;
        int to = boxes[first].second;
        // Takes in boxes while they end within the room. For example, with boxes at 0 to 200, 210
        // to 500 and 510 to 900 and a room of 600, the second is taken, the third is not, and the
        // view becomes 500 px high plus its frame.
        for (int i = first + 1; i < boxes.size() && boxes[i].second - from <= room; ++i)
            to = boxes[i].second;
        // The first box is taken without a test of its height; one taller than the room is capped
        // here and ends at the window's edge.
        area->setFixedHeight(std::min(room, to - from) + 2 * area->frameWidth());
        // The new height must reach the layout and the scroll bar's range before the value is set:
        // setValue clamps to the range, and one from before the change could stop short of the
        // first box.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // The box's position in the page serves directly as the scroll value, because the page
        // begins at the very top of the scrolled content, whose layout has no margins.
        area->verticalScrollBar()->setValue(from);
    };
    // Twice: a view's height decides whether it shows a scroll bar, which narrows its page.
    for (int pass = 0; pass < 2; ++pass) {
        // Index 0 is the first shown box, so the left view begins at the top of the boxes.
        fit(areas[0], pages[0], 0);
        // The right view begins with the firmware, the third box.
        fit(areas[1], pages[1], 2);
    }
}

} // namespace

// Returns the first text found cut off, or an empty string when none is. Hidden widgets are
// skipped, since they may never have been given a proper size. It stands outside the unnamed
// namespaces and so, unlike its neighbours, has external linkage.
QString checkTextsWhole(QWidget* page)
{
    for (QLineEdit* edit : page->findChildren<QLineEdit*>()) {
        // The line edit inside a spin box is left to the spin box loop below, which judges the box
        // as a whole with its buttons.
        if (!edit->isVisible() || qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
            continue;
        // displayText is what is painted, which matters for an echo mode that masks the text. The
        // 8 px allow for the space around it: a text 95 px wide needs 103 px, so an edit of 100 px
        // is reported.
        const int needed = edit->fontMetrics().horizontalAdvance(edit->displayText()) + 8;
        if (needed > edit->width())
            return QStringLiteral("\"%1\" needs %2 px, has %3 px")
                .arg(edit->displayText())
                .arg(needed)
                .arg(edit->width());
    }
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
        // The size hint covers the text together with the padding the style puts around it, so no
        // allowance is added as for line edits.
        if (button->isVisible() && button->width() < button->sizeHint().width())
            return QStringLiteral("\"%1\" is %2 px wide, its text needs %3 px")
                .arg(button->text())
                .arg(button->width())
                .arg(button->sizeHint().width());
    }
    // Held against the minimum size hint, a milder measure than the size hint used for buttons and
    // lists: a box may be narrower than it would like, as long as it keeps its minimum.
    for (QAbstractSpinBox* box : page->findChildren<QAbstractSpinBox*>()) {
        if (box->isVisible() && box->width() < box->minimumSizeHint().width())
            return QStringLiteral("the box showing \"%1\" is cut off").arg(box->text());
    }
    for (QComboBox* combo : page->findChildren<QComboBox*>()) {
        // The hint can be governed by the longest entry, so a list may be reported although the
        // entry now shown would fit.
        if (combo->isVisible() && combo->width() < combo->sizeHint().width())
            return QStringLiteral("the list showing \"%1\" is cut off").arg(combo->currentText());
    }
    // Catches what the loops cannot: a page squeezed in height, where rows overlap or lose their
    // lower edge though each text has its width.
    if (page->height() < page->minimumSizeHint().height())
        return QStringLiteral("the page needs %1 px of height, has %2 px")
            .arg(page->minimumSizeHint().height())
            .arg(page->height());
    return QString();
}

namespace {

// The share of the bar's groove left of its value that is painted in the bar's highlight colour.
double filledShare(QProgressBar* bar, const QImage& picture, QWidget* shown)
{
    // The bar's place is converted to the coordinates of the shown widget, in which the picture is
    // sampled.
    const QRect area(bar->mapTo(shown, QPoint()), bar->size());
    const QColor fill = bar->palette().color(QPalette::Highlight);
    // The width the value stands for. A bar 206 px wide with a range of 0 to 5 at value 2 gives
    // 206 * 2 / 5 = 82 px. The lower bound of 1 keeps a bar without a range from dividing by zero.
    const int filledWidth = area.width() * (bar->value() - bar->minimum()) /
                            std::max(1, bar->maximum() - bar->minimum());
    // Drawn in from the edges so that border and rounding do not count. In the example 82 px
    // become 76, beginning 2 px in and ending 4 px before the fill does.
    const QRect filled(area.left() + 2, area.top() + 3, std::max(0, filledWidth - 6),
                       area.height() - 6);
    // A value too small to leave a strip to sample counts as not filled, which the callers' limit
    // of one half then rejects.
    if (filled.width() <= 0)
        return 0.0;
    // A share from 0 to 1. The callers ask for half only, which leaves room for a text painted
    // over the fill.
    return double(countPixels(picture, filled, fill, 40)) / (filled.width() * filled.height());
}

// --- control page ---

QWidget* sidebarControlPage(SceneContext& context)
{
    // Null both without a main window and without the page in it, so callers can poll it while the
    // page is still to come.
    MainWindow* window = context.mainWindow();
    return window ? window->findChild<QWidget*>(QStringLiteral("CorvaneControlWidget_v2"))
                  : nullptr;
}

// Starts the live measurement with the shared helper, then waits until the device's own page has
// caught up with it. prepareCrownExpertPage builds on this same state.
bool prepareControlPage(SceneContext& context, QString* error)
{
    if (!prepareLiveMeasurement(context, error))
        return false;
    if (!SceneContext::waitFor(
            [&] {
                // Looked up again at each poll, since the page need not exist at the first one.
                // The tests on page and bar come before the value is read for the same reason.
                QWidget* page = sidebarControlPage(context);
                auto* bar = child<QProgressBar>(page, "progressState");
                return page && page->isVisible() && bar && bar->value() == 2;
            },
            Timeout)) {
        *error = QStringLiteral("the control page does not show the running measurement");
        return false;
    }
    return true;
}

// Goes from the outside in: the page's place, the side bar's width, then the connection, the
// values, the painted bar and the texts. The first fault ends it.
QString checkControlPage(const QImage& picture, SceneContext& context)
{
    QWidget* page = sidebarControlPage(context);
    if (!page || !page->isVisible())
        return QStringLiteral("the device's control page is not shown");
    // The main window can be used without a test from here on: the page was found through it.
    QWidget* sidebar = context.mainWindow()->findChild<QWidget*>(QStringLiteral("sidebarWidget"));
    if (!sidebar || !sidebar->isAncestorOf(page))
        return QStringLiteral("the control page is not in the side bar");
    if (sidebar->width() > MaxSidebarWidth)
        return QStringLiteral("the side bar is %1 px wide, above 3/10 of the window")
            .arg(sidebar->width());
    auto* screen = context.mainWindow()->findChild<Measuring*>();
    // Hidden areas are passed over, as they may belong to parts of the screen that are not in the
    // picture.
    for (QScrollArea* area : screen->findChildren<QScrollArea*>()) {
        if (area->isVisible() && area->horizontalScrollBar()->isVisible())
            return QStringLiteral("%1 scrolls sideways").arg(area->objectName());
    }
    auto* stack = child<QStackedWidget>(page, "stackedWidget");
    if (stack->currentWidget()->objectName() != QLatin1String("pageConnected"))
        return QStringLiteral("the control page shows the device not connected");
    auto* range = child<ComboBox>(page, "comboQRange");
    if (!range->isVisible() || range->currentText() != QLatin1String("1 nC"))
        return QStringLiteral("the Q range reads \"%1\", not \"1 nC\"").arg(range->currentText());
    auto* bar = child<QProgressBar>(page, "progressState");
    if (bar->text() != QLatin1String("Running ...") || bar->value() != 2)
        return QStringLiteral("the state reads \"%1\" at %2 of 5, not \"Running ...\" at 2")
            .arg(bar->text())
            .arg(bar->value());
    const double filled = filledShare(bar, picture, context.shown());
    // The value was tested above; this tests the picture, as a bar can hold its value and yet be
    // painted in the wrong colour or not at all.
    if (filled < 0.5)
        return QStringLiteral("the state bar is not filled to its value (%1 of the part)")
            .arg(filled, 0, 'f', 2);
    // The measured values are looked at only when the page's texts are whole, so a cut text is
    // reported first.
    const QString whole = checkTextsWhole(page);
    return whole.isEmpty() ? checkLiveValues(context.mainWindow()) : whole;
}

// --- configuration page ---

bool prepareConfiguration(SceneContext& context, QString* error, bool firmware)
{
    // Both configuration scenes come through here. They share the way up to the connected page
    // with its values; the firmware scene then goes on to pick a file, choose the mode and start
    // the update on the right page.
    std::shared_ptr<PageScene> scene;
    QJsonObject scenario;
    if (firmware) {
        // The three reports are 16384, 32768 and 49152 of 65536 bytes, which is 25, 50 and 75
        // percent. The wait below ends at 50, and the pauses give the time to take the picture
        // before the write moves on to its end.
        scenario.insert(QStringLiteral("firmware"),
                        QJsonObject{{"progress", QJsonArray{FirmwareSize / 4, FirmwareSize / 2,
                                                            FirmwareSize * 3 / 4}},
                                    {"interval_ms", 1500}});
    }
    ManagedDevice* device = serviceDevice(context, scenario, true, &scene, error);
    if (!device)
        return false;
    const QList<QWidget*> pages = configurationViews(context, device);
    // The right view is the one worked on, since it shows the firmware box. On an empty list
    // value(1) gives null, then so do both lookups, and the condition below stops at the page
    // before its lambda could use them.
    QWidget* page = pages.value(1);
    auto* serial = child<QLineEdit>(page, "edtSerialNumber");
    auto* version = child<QLabel>(page, "lblFirmwareVersion");
    // The two texts are filled from what the peer reports, so the wait also shows that the answers
    // have reached the page.
    if (!page || !SceneContext::waitFor(
                     [&] {
                         return serial->text() == QLatin1String("123456") &&
                                version->text() == QLatin1String("hw 4; fw 23; sw 11");
                     },
                     Timeout)) {
        *error = QStringLiteral("the configuration page does not show the device's values");
        return false;
    }
    if (!firmware)
        return true;

    const QString path = scene->dir.filePath(QStringLiteral("corvane-2.4.kelfw"));
    QFile file(path);
    // Filled with a pattern that repeats after 256 bytes, so the content is the same in each run:
    // byte 1 is 31, byte 8 is 248, and byte 9 is 279 & 0xFF = 23.
    QByteArray image(FirmwareSize, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 31) & 0xFF);
    // A short write counts as a failure too, as the reports above are fractions of the full size.
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size()) {
        *error = QStringLiteral("the firmware file could not be written");
        return false;
    }
    // Closing writes out what is still buffered, so the page finds the file at its full length.
    file.close();
    // The operator picks the file in the open-file dialog.
    FileDialogPick pick(path);
    // The pick is set up before this click, so that it is already there when the dialog comes up.
    QTest::mouseClick(child<PushButton>(page, "btnFileDialogue"), Qt::LeftButton);
    if (!pick.picked()) {
        *error = QStringLiteral("the firmware file could not be picked: %1").arg(pick.fault());
        return false;
    }
    if (!clickComboEntry(child<ComboBox>(page, "comboUpdateMode"),
                         QStringLiteral("Partition 0 application"))) {
        *error = QStringLiteral("\"Partition 0 application\" could not be chosen");
        return false;
    }
    // File and mode have been chosen by now, so the click starts the update with both.
    QTest::mouseClick(child<PushButton>(page, "btnUpdateFirmware"), Qt::LeftButton);
    auto* state = child<QLineEdit>(page, "lblFirmwareUpdateState");
    auto* bar = child<QProgressBar>(page, "pbFirmwareUpdate");
    // Needs the text and the bar together: the bar alone would not tell writing from another step
    // of the update.
    if (!SceneContext::waitFor(
            [&] { return state->text() == QLatin1String("Writing ...") && bar->value() >= 50; },
            Timeout)) {
        *error = QStringLiteral("the update did not reach half of its write (\"%1\", %2 %)")
                     .arg(state->text())
                     .arg(bar->value());
        return false;
    }
    // The progress lines made the firmware box taller.
    fitConfigurationViews(pages);
    return true;
}

// Whether the widget lies wholly inside the viewport of the scroll area around it.
bool inView(QWidget* widget)
{
    // Only the nearest scroll area counts. A null widget finds none and gives false, so the result
    // of child can be passed in untested.
    QScrollArea* area = nullptr;
    for (QWidget* up = widget; up && !area; up = up->parentWidget())
        area = qobject_cast<QScrollArea*>(up);
    if (!area || !widget->isVisible())
        return false;
    // In viewport coordinates a widget scrolled partly off the top has a negative y. One at y =
    // -10 is therefore rejected, even if the rest of it can be seen.
    const QRect rect(widget->mapTo(area->viewport(), QPoint()), widget->size());
    return area->viewport()->rect().contains(rect);
}

QString checkConfiguration(const QImage& picture, SceneContext& context, bool firmware)
{
    // The views were made left before right, and the pages are found in that order: pages[0] is
    // the left one, pages[1] the one that the update is run on.
    const QList<QWidget*> pages =
        context.shown()->findChildren<QWidget*>(QStringLiteral("CorvaneConfigurationWidget_v2"));
    if (pages.size() != 2)
        return QStringLiteral("the configuration page is not shown twice");
    QWidget* page = pages[1];
    // Between them, the two views show the boxes of the page from the top.
    for (const char* box : {"frameNetworkSettings", "frameSettings"}) {
        if (!inView(child<QWidget>(pages[0], box)))
            return QStringLiteral("the left view does not show %1").arg(QLatin1String(box));
    }
    // During an update the firmware box is taller and leaves no room for the service box.
    for (const char* box : {"frameFirmware", firmware ? "frameFirmware" : "frameService"}) {
        if (!inView(child<QWidget>(page, box)))
            return QStringLiteral("the right view does not show %1").arg(QLatin1String(box));
    }
    for (QScrollArea* area : context.shown()->findChildren<QScrollArea*>()) {
        // The two views have their horizontal bar switched off, so a bar alone could not show that
        // a page is too wide. Comparing the content's width with the viewport's finds it.
        if (area->horizontalScrollBar()->isVisible() ||
            area->widget()->width() > area->viewport()->width())
            return QStringLiteral("%1 scrolls sideways").arg(area->objectName());
    }
    // Service mode: the device's own settings are offered, and hold what the peer reported.
    for (const char* name : {"frameService", "frameSettings", "comboUpdateMode"}) {
        // A widget that is merely scrolled out of the viewport still counts as visible, so the
        // settings box can be asked for on the right page, which begins below it.
        QWidget* widget = child<QWidget>(page, name);
        if (!widget || !widget->isVisible())
            return QStringLiteral("%1 is not shown in service mode").arg(QLatin1String(name));
    }
    // Pairs the object name of a line edit with the text it has to show.
    const struct
    {
        const char* name;
        const char* text;
    } fields[] = {{"edtIpAddress", "192.168.220.100"},    {"edtNetmask", "255.255.0.0"},
                  {"edtGateway", "192.168.220.254"},      {"edtPortAddress", "52922"},
                  {"edtSerialNumber", "123456"},          {"edtMacAddress", "00:1A:2B:3C:4D:5E"},
                  {"edtConnectionIpAddress", "127.0.0.1"}};
    for (const auto& field : fields) {
        auto* edit = child<QLineEdit>(page, field.name);
        // The connection address is read from the left page, like the connection state and the
        // calibration factor below; the other fields are read from the right one.
        if (QString::fromLatin1(field.name).startsWith(QLatin1String("edtConnection")))
            edit = child<QLineEdit>(pages[0], field.name);
        // A missing field is reported like a wrong one, with an empty text as its reading.
        if (!edit || edit->text() != QLatin1String(field.text))
            return QStringLiteral("%1 reads \"%2\", not \"%3\"")
                .arg(QLatin1String(field.name), edit ? edit->text() : QString(),
                     QLatin1String(field.text));
    }
    if (child<QLabel>(pages[0], "lblConnectState")->text() != QLatin1String("Connected"))
        return QStringLiteral("the page does not show the device connected");
    if (child<QLabel>(pages[0], "lblFactor")->text() != QLatin1String("20000"))
        return QStringLiteral("the calibration factor reads \"%1\", not the device's 20000")
            .arg(child<QLabel>(pages[0], "lblFactor")->text());
    auto* bar = child<QProgressBar>(page, "pbFirmwareUpdate");
    auto* state = child<QLineEdit>(page, "lblFirmwareUpdateState");
    if (firmware) {
        if (!bar->isVisible() || !state->isVisible())
            return QStringLiteral("the update's progress is not shown");
        // The upper limit matters as much as the lower: at 100 the picture would have come after
        // the write and no longer show an update in progress.
        if (!state->text().startsWith(QLatin1String("Writing")) || bar->value() < 50 ||
            bar->value() >= 100)
            return QStringLiteral("the update reads \"%1\" at %2 %, not writing past half")
                .arg(state->text())
                .arg(bar->value());
        // Only the end of the path is compared, because the name of the temporary folder differs
        // from run to run.
        if (!child<QLineEdit>(page, "lblFirmwareFilename")->text().endsWith("corvane-2.4.kelfw"))
            return QStringLiteral("the chosen firmware file is not shown");
        const double filled = filledShare(bar, picture, context.shown());
        if (filled < 0.5)
            return QStringLiteral("the update bar is not filled to its value (%1 of the part)")
                .arg(filled, 0, 'f', 2);
    } else if (bar->isVisible() || state->isVisible()) {
        return QStringLiteral("an idle page shows an update's progress");
    }
    // The pages are judged one by one, since each is laid out in its own view and could lose a
    // text by itself.
    for (QWidget* view : pages) {
        const QString whole = checkTextsWhole(view);
        if (!whole.isEmpty())
            return whole;
    }
    return QString();
}

// --- debug page ---

bool prepareDebugPage(SceneContext& context, QString* error)
{
    std::shared_ptr<PageScene> scene;
    // The device refuses the inversion of ADC 1, and the PD gain's answer is held back.
    const QJsonObject scenario{{"ack_by_index", QJsonObject{{"0f2b:1", 3}}}};
    // Not opened here: the pages have to be built before the device connects.
    ManagedDevice* device = serviceDevice(context, scenario, false, &scene, error);
    if (!device)
        return false;
    // Two pages, so that the tree and the log show at once; built before the connection, so
    // that the log holds all of it.
    const QList<QWidget*> pages = pagesOnStage(context, device, 4, 2);
    if (pages.size() != 2) {
        *error = QStringLiteral("the device built no debug page");
        return false;
    }
    // The tree, with its names and values side by side, takes the larger share.
    auto* row = static_cast<QHBoxLayout*>(context.shown()->layout());
    // With the factors 1 and 0 the tree's page takes the width that is left over, while the log's
    // page stays at about its preferred width.
    row->setStretch(0, 1);
    row->setStretch(1, 0);
    if (!openDevice(device, error))
        return false;
    auto* tree = child<QTreeWidget>(pages[0], "treeParameters");
    // Column 0 holds the id and column 2 the value. The search goes into the groups as well, and
    // anything but exactly one match gives an empty text, so the wait goes on until the row is
    // there.
    const auto valueOf = [tree](int id) {
        const QList<QTreeWidgetItem*> rows =
            tree->findItems(QString::number(id), Qt::MatchExactly | Qt::MatchRecursive, 0);
        return rows.size() == 1 ? rows.first()->text(2) : QString();
    };
    // The same firmware version that the configuration page shows as "fw 23". Waiting for it makes
    // sure that the opened device's values have reached the tree before any of them is written.
    if (!SceneContext::waitFor([&] { return valueOf(1008) == QLatin1String("23"); }, Timeout)) {
        *error = QStringLiteral("the tree does not show the firmware version");
        return false;
    }
    // Outside expert mode the device sets its PD gain by itself from the charge range that the
    // program hands it with the measurement's environment: a gain written by hand stays only in
    // expert mode, where a service engineer writes it.
    device->deviceObject()->setParameterValue(2010, true);
    // The gain must not be written before this reads back as true, or the device could still
    // replace it with its own choice.
    if (!SceneContext::waitFor([device] { return device->parameterValue(2010).toBool(); },
                               Timeout)) {
        *error = QStringLiteral("the device did not take expert mode");
        return false;
    }
    // Held only from here on: answers given while connecting went through, and just the gain
    // written below stays without one, which keeps its cell pending for the picture.
    if (!scene->peer->hold(0x0F27)) {
        *error = QStringLiteral("the peer did not hold the gain answers");
        return false;
    }
    // Values written through the page's own write path of a value cell.
    const auto write = [tree](int id, const QString& text) {
        // The first row with this id, or null if the tree has none.
        QTreeWidgetItem* row =
            tree->findItems(QString::number(id), Qt::MatchExactly | Qt::MatchRecursive, 0).value(0);
        if (!row)
            return false;
        {
            // setText would itself emit itemChanged. With the signals blocked the text changes
            // silently, and the one signal below starts the write; otherwise the write would run
            // twice.
            const QSignalBlocker blocker(tree);
            row->setText(2, text);
        }
        // Outside the block above, because the blocker has to be gone by now: an emission from a
        // blocked tree would reach no one.
        emit tree->itemChanged(row, 2);
        return true;
    };
    // 1127 is the value that the peer refuses, 1081 the gain whose answer is held.
    if (!write(1127, QStringLiteral("true")) || !write(1081, QStringLiteral("7.5"))) {
        *error = QStringLiteral("the tree has no row of 1127 or 1081");
        return false;
    }
    // Only the refusal is waited for, as it brings an answer that turns the cell red. The held
    // gain gets none; its yellow cell is checked with the picture.
    if (!SceneContext::waitFor(
            [&] {
                return tree->findItems(QStringLiteral("1127"),
                                       Qt::MatchExactly | Qt::MatchRecursive, 0)
                           .value(0)
                           ->background(2)
                           .color() == QColor(Qt::red);
            },
            Timeout)) {
        *error = QStringLiteral("the refused inversion is not marked");
        return false;
    }

    // The same two tabs exist on both pages: the first page is turned to the tree, the second to
    // the log.
    child<QTabWidget>(pages[0], "tabWidget")->setCurrentIndex(0);
    child<QTabWidget>(pages[1], "tabWidget")->setCurrentIndex(1);
    // Everything is closed first and then just two groups are opened, so that the rows
    // checkDebugPage looks for, 1080 and 1081, 1126 and 1127, fit into the view together.
    tree->collapseAll();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = tree->topLevelItem(i);
        const int id = group->text(0).toInt();
        group->setExpanded(id == 1079 || id == 1125);
        if (id == 1079)
            tree->scrollToItem(group, QAbstractItemView::PositionAtTop);
    }
    return true;
}

QString checkDebugPage(const QImage& picture, SceneContext& context)
{
    // Found in the order in which they were built, so the tree is on pages[0] and the log on
    // pages[1], as set when the scene was prepared.
    const QList<QWidget*> pages =
        context.shown()->findChildren<QWidget*>(QStringLiteral("CorvaneDebugWidget_v2"));
    if (pages.size() != 2 || !pages[0]->isVisible() || !pages[1]->isVisible())
        return QStringLiteral("the two debug pages are not shown");
    auto* tree = child<QTreeWidget>(pages[0], "treeParameters");
    if (!tree->isVisible())
        return QStringLiteral("the parameter tree is not shown");
    const auto rowOf = [tree](int id) {
        return tree->findItems(QString::number(id), Qt::MatchExactly | Qt::MatchRecursive, 0)
            .value(0);
    };
    // The identification as the peer reported it, white; the held gain yellow with the written
    // value; the refused inversion red with the value the device kept.
    const struct
    {
        int id;
        const char* value;
        QColor colour;
    } rows[] = {{1080, "0, 2.5, 5, 7.5, 10", Qt::white},
                {1081, "7.5", Qt::yellow},
                {1126, "false", Qt::white},
                {1127, "false", Qt::red}};
    for (const auto& row : rows) {
        QTreeWidgetItem* item = rowOf(row.id);
        if (!item)
            return QStringLiteral("no row of %1").arg(row.id);
        // The text is compared before the colour, so a wrong value is reported as such and not as
        // a painting fault.
        if (item->text(2) != QLatin1String(row.value))
            return QStringLiteral("%1 reads \"%2\", not \"%3\"")
                .arg(row.id)
                .arg(item->text(2), QLatin1String(row.value));
        // A row in a closed group has no valid rectangle, and one scrolled away has its centre
        // outside the viewport; both count as not in view.
        QRect cell = tree->visualItemRect(item);
        if (!cell.isValid() || !tree->viewport()->rect().contains(cell.center()))
            return QStringLiteral("the row of %1 is not in view").arg(row.id);
        // Narrows the row to its value column. setLeft keeps the right edge and so changes the
        // width, which is why setWidth follows it.
        cell.setLeft(tree->header()->sectionViewportPosition(2));
        cell.setWidth(tree->header()->sectionSize(2));
        const QRect inPicture(tree->viewport()->mapTo(context.shown(), cell.topLeft()),
                              cell.size());
        // Leaves out 2 px on each side, where grid lines or a neighbouring cell's colour could be.
        const QRect inside = inPicture.adjusted(2, 2, -2, -2);
        const int painted = countPixels(picture, inside, row.colour, 20);
        // At least half the cell must have the colour, the rest being left to the text. A cell of
        // 100 by 20 px is sampled at 96 by 16, so 768 of 1536 pixels are enough.
        if (painted * 2 < inside.width() * inside.height())
            return QStringLiteral("the value of %1 is not shown in %2")
                .arg(row.id)
                .arg(row.colour.name());
    }
    auto* log = child<QPlainTextEdit>(pages[1], "textLog");
    const QString text = log->toPlainText();
    // The texts begin at the closing bracket, so what a log line carries before it is not
    // compared. The order of the lines is not tested either.
    for (const char* line : {"]: connection state (connecting)", "]: connection state (connected)",
                             "]: signal opened"}) {
        if (!text.contains(QLatin1String(line)))
            return QStringLiteral("the log holds no line \"%1\"").arg(QLatin1String(line));
    }
    if (!log->isVisible() || log->blockCount() < 3)
        return QStringLiteral("the log is not shown");
    if (child<QLabel>(pages[0], "lblConnectionState")->text() != QLatin1String("Connected"))
        return QStringLiteral("the page does not show the device connected");
    for (QWidget* page : pages) {
        const QString whole = checkTextsWhole(page);
        if (!whole.isEmpty())
            return whole;
    }
    return QString();
}

// --- expert page ---

// The expert page on a stage, at the peer, with expert mode switched on by its box and the list
// on the row of the page to show.
bool prepareExpertPage(SceneContext& context, QString* error, int row)
{
    // The empty scenario still gets its identity from serviceDevice. The device is opened at once
    // here, before the page is built, unlike in the debug scene.
    std::shared_ptr<PageScene> scene;
    ManagedDevice* device = serviceDevice(context, {}, true, &scene, error);
    if (!device)
        return false;
    // A stage that was not exposed and a page that was not built both end as null here, and so
    // share the error below.
    QWidget* page = pagesOnStage(context, device, 8, 1).value(0);
    if (!page) {
        *error = QStringLiteral("the device built no expert page");
        return false;
    }
    auto* info = child<QTextEdit>(page, "textDeviceInfo");
    auto* source = child<QComboBox>(page, "comboTrigger0Source");
    // The info text and the trigger sources may arrive at different times, so both are waited for;
    // a source list without entries counts as not yet filled.
    if (!SceneContext::waitFor(
            [&] { return info->toPlainText().startsWith(QLatin1String("hw ")) && source->count(); },
            Timeout)) {
        *error = QStringLiteral("the page shows no device info or trigger sources");
        return false;
    }
    auto* expert = child<QAbstractButton>(page, "checkBoxExpertMode");
    // A click toggles the box, so it is made only when the box is off; otherwise it would switch
    // expert mode off.
    if (!expert->isChecked())
        QTest::mouseClick(expert, Qt::LeftButton);
    auto* stack = child<QStackedWidget>(page, "stackedParameters");
    // The page unlocks its parameters only in expert mode, so the enabled stack is the sign that
    // the click took effect.
    if (!SceneContext::waitFor([&] { return stack->isEnabled(); }, Timeout)) {
        *error = QStringLiteral("expert mode did not unlock the parameters");
        return false;
    }
    auto* list = child<QListWidget>(page, "listWidget");
    // Clicked as an operator would. visualItemRect is given in viewport coordinates, so the
    // viewport is the widget that takes the click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
    // The list's rows and the stack's pages share their numbering, so one number serves for both.
    // There is no wait: the stack has to have changed by the time the click returns.
    if (stack->currentIndex() != row) {
        *error = QStringLiteral("the list did not open page %1").arg(row);
        return false;
    }
    if (row == 5) {
        // The timings of charge channel 0, as the channel list chooses them.
        auto* channel = child<ComboBox>(page, "comboTimingsChannel");
        if (!clickComboEntry(channel, QStringLiteral("Charge 0"))) {
            *error = QStringLiteral("\"Charge 0\" could not be chosen");
            return false;
        }
    }
    // The filters are shown for one channel at a time, and checkExpertPage looks for the boxes of
    // ADC 1.
    if (row == 8 && !clickComboEntry(child<ComboBox>(page, "comboAdcFilterChannel"),
                                     QStringLiteral("ADC 1"))) {
        *error = QStringLiteral("\"ADC 1\" could not be chosen");
        return false;
    }
    return true;
}

QWidget* shownExpertPage(SceneContext& context)
{
    return context.shown()->findChild<QWidget*>(QStringLiteral("CorvaneExpertWidget_v2"));
}

// What every expert scene shows: the five channel captions above the list, expert mode on and
// the parameters usable, every text whole.
QString checkExpertFrame(QWidget* page)
{
    // Also takes the null of a failed lookup, so the callers pass the page on untested and stop at
    // a returned fault before they use it.
    if (!page || !page->isVisible())
        return QStringLiteral("the expert page is not shown");
    QStringList captions;
    // The captions are compared as a list, so their order counts as well as their wording; hidden
    // ones are left out.
    for (QLabel* caption : child<QWidget>(page, "widgetChannelStates")->findChildren<QLabel*>()) {
        if (caption->isVisible())
            captions << caption->text();
    }
    if (captions != QStringList({"Muxer", "Test voltage", "Charge 0", "Charge 1", "Charge 2"}))
        return QStringLiteral("the channel lamps are captioned \"%1\"").arg(captions.join(", "));
    if (!child<QAbstractButton>(page, "checkBoxExpertMode")->isChecked() ||
        !child<QWidget>(page, "stackedParameters")->isEnabled())
        return QStringLiteral("expert mode is not shown on");
    return checkTextsWhole(page);
}

QString checkExpertPage(const QImage&, SceneContext& context, int row)
{
    QWidget* page = shownExpertPage(context);
    const QString frame = checkExpertFrame(page);
    if (!frame.isEmpty())
        return frame;
    // Unlike the other checks this one collects its faults and joins them, so one run names
    // several. Without any, the join gives the empty string that stands for success.
    QStringList faults;
    const auto add = [&faults](const QString& fault) {
        if (!fault.isEmpty())
            faults << fault;
    };
    // The numbers are the rows that prepareExpertPage opened. A row without a case here is judged
    // by the frame alone.
    switch (row) {
    case 0: {
        // The localisation level in nC, as the device reported it.
        auto* level = child<QDoubleSpinBox>(page, "spinboxTriggerCharge");
        // The text of a spin box includes its suffix, so its end shows the unit; a value above 0
        // shows that a level was filled in.
        if (!level || !level->isVisible() || !level->text().endsWith(QLatin1String(" nC")) ||
            level->value() <= 0.0)
            add(QStringLiteral("the localisation level is not shown in nC"));
        break;
    }
    case 1: {
        // The PD gain slider on the reported levels, its value in dB.
        auto* slider = child<QSlider>(page, "sliderPdGain");
        auto* value = child<QLabel>(page, "lblPdGainValue");
        // A maximum below 1 would leave the slider nothing to choose between.
        if (!slider->isVisible() || slider->maximum() < 1)
            add(QStringLiteral("the PD gain slider has no levels"));
        // At least three characters, so that something stands before the unit: "0dB" passes and a
        // bare "dB" does not.
        if (!value->text().endsWith(QLatin1String("dB")) || value->text().size() < 3)
            add(QStringLiteral("the PD gain reads \"%1\"").arg(value->text()));
        if (!child<QWidget>(page, "radioLowVoltageGain")->isVisible())
            add(QStringLiteral("the test voltage gain is not shown"));
        break;
    }
    case 4: {
        auto* source = child<QComboBox>(page, "comboTrigger0Source");
        if (!source->isVisible() || source->currentText().isEmpty())
            add(QStringLiteral("trigger 0 shows no source"));
        auto* holdtime = child<QAbstractSpinBox>(page, "spinTrigger0Holdtime");
        // The unit comes first in this box, so the start of its text is compared, not the end.
        if (!holdtime->text().startsWith(QLatin1String("ns")))
            add(QStringLiteral("the trigger 0 holdtime reads \"%1\"").arg(holdtime->text()));
        break;
    }
    case 5: {
        auto* column = child<QWidget>(page, "widgetQ0Timings");
        if (!column || !column->isVisible()) {
            add(QStringLiteral("the timings of charge 0 are not shown"));
            // Leaves the switch, not just the condition: without its column there are no controls
            // to compare.
            break;
        }
        // Periods, then acquisition, chunk, pretrigger and timeout, each with a time in it and
        // level with its caption.
        const char* const captions[] = {"label_7", "lbl_Aqutime", "label_5", "lblPdPreTrigger",
                                        "lblTimeout"};
        // The captions above are in the order of the column's layout items, and the two are
        // matched by index, so a control added to the column has to be entered there at its place.
        for (int i = 0; i < 5; ++i) {
            QWidget* control = column->layout()->itemAt(i)->widget();
            auto* selector = qobject_cast<QComboBox*>(control);
            // Item 0 holds the periods and need not be a list. The others must be lists whose
            // entry ends in "s", which fits units such as ns and ms alike.
            if (i > 0 && (!selector || !selector->currentText().endsWith(QLatin1Char('s'))))
                add(QStringLiteral("timing selector %1 shows no time").arg(i));
            auto* caption = child<QLabel>(page, captions[i]);
            const int middle = caption->mapTo(page, caption->rect().center()).y();
            const QRect span(control->mapTo(page, QPoint()), control->size());
            // Level means that the caption's middle lies within the control's height. A control at
            // y = 100 and 24 px high spans 100 to 123: a middle of 112 passes, one of 124 does
            // not.
            if (middle < span.top() || middle > span.bottom())
                add(QStringLiteral("\"%1\" is not level with its control").arg(caption->text()));
        }
        break;
    }
    case 8:
        for (const char* name : {"spinboxAdc1Lowpass0Upper", "spinboxAdc1Highpass0Lower",
                                 "spinboxAdc1BandpassLower", "spinboxAdc1BandpassUpper"}) {
            // A filter edge reads either "off" or a frequency in kHz; a missing or hidden box is a
            // fault too.
            auto* box = child<QAbstractSpinBox>(page, name);
            if (!box || !box->isVisible() ||
                !(box->text() == QLatin1String("off") || box->text().endsWith(QLatin1String("kHz"))))
                add(QStringLiteral("%1 reads \"%2\"").arg(QLatin1String(name), box ? box->text() : QString()));
        }
        break;
    default:
        break;
    }
    return faults.join(QStringLiteral("; "));
}

// Makes a scene from one row of the expert page's list, so preparing and checking cannot disagree
// about the row.
Scene expertScene(const char* name, const char* description, int row)
{
    // The row is captured by value because the functions are called long after this one has
    // returned. The empty last member means no grab function of its own; the crown scene passes
    // one there.
    return {QLatin1String(name), QLatin1String(description),
            [row](SceneContext& context, QString* error) {
                return prepareExpertPage(context, error, row);
            },
            [row](const QImage& picture, SceneContext& context) {
                return checkExpertPage(picture, context, row);
            },
            {}};
}

// --- the expert page where the program shows it ---

BaseSidebarWidget* pdPanel(SceneContext& context)
{
    // The climb begins at the control page, so it finds the panel that holds this device and not
    // some other panel of the side bar. Without a page the loop does not run and the result is
    // null.
    QWidget* page = sidebarControlPage(context);
    for (QWidget* up = page; up; up = up->parentWidget()) {
        if (auto* panel = qobject_cast<BaseSidebarWidget*>(up))
            return panel;
    }
    return nullptr;
}

QWidget* crownExpertPage(SceneContext& context)
{
    // Searched through the panel's dialog, because the page is not on the scene's stage here. It
    // is null until the dialog exists, so it can be polled.
    BaseSidebarWidget* panel = pdPanel(context);
    QDialog* dialog = panel ? panel->expertDialog() : nullptr;
    return dialog ? dialog->findChild<QWidget*>(QStringLiteral("CorvaneExpertWidget_v2"))
                  : nullptr;
}

// During the live measurement the operator opens the PD device's expert page by the crown of
// its side-bar panel and switches expert mode on with the page's box.
bool prepareCrownExpertPage(SceneContext& context, QString* error)
{
    if (!prepareControlPage(context, error))
        return false;
    BaseSidebarWidget* panel = pdPanel(context);
    // Searched inside the panel only, so that the crown clicked is the PD device's.
    auto* crown = panel ? panel->findChild<PushButton*>(QStringLiteral("expertModeButton")) : nullptr;
    if (!crown || !crown->isVisible()) {
        *error = QStringLiteral("the PD device's panel offers no expert page");
        return false;
    }
    QTest::mouseClick(crown, Qt::LeftButton);
    // The page is looked up in each poll, as the dialog may come into being only after the click.
    if (!SceneContext::waitFor(
            [&] { return crownExpertPage(context) && crownExpertPage(context)->isVisible(); },
            Timeout)) {
        *error = QStringLiteral("the crown did not open the expert page");
        return false;
    }
    QWidget* page = crownExpertPage(context);
    auto* box = child<QAbstractButton>(page, "checkBoxExpertMode");
    auto* stack = child<QWidget>(page, "stackedParameters");
    // The box shows the mode the device is in: off, as the task started it.
    if (box->isChecked() || stack->isEnabled()) {
        *error = QStringLiteral("the expert page opened in expert mode");
        return false;
    }
    QTest::mouseClick(box, Qt::LeftButton);
    // Waits for both, as the box's tick alone would not show that the parameters have been
    // unlocked.
    if (!SceneContext::waitFor([&] { return stack->isEnabled() && box->isChecked(); }, Timeout)) {
        *error = QStringLiteral("the box did not switch expert mode on");
        return false;
    }
    // Put at a fixed offset from the main window, 40 px to the right and 100 px down, so that
    // their relation in the picture does not depend on where the dialog first opened.
    QDialog* dialog = panel->expertDialog();
    dialog->move(context.mainWindow()->geometry().topLeft() + QPoint(40, 100));
    return true;
}

QImage grabWithCrownDialog(SceneContext& context)
{
    // The dialog is a window of its own, so the picture is taken by the helper that is given the
    // panel along with the context.
    return grabWithPanelDialog(context, pdPanel(context));
}

// Checks the frame and the device info only; the single rows of the list are left to the scenes
// made by expertScene.
QString checkCrownExpertPage(const QImage&, SceneContext& context)
{
    QWidget* page = crownExpertPage(context);
    const QString frame = checkExpertFrame(page);
    if (!frame.isEmpty())
        return frame;
    auto* info = child<QTextEdit>(page, "textDeviceInfo");
    if (!info->toPlainText().startsWith(QLatin1String("hw ")))
        return QStringLiteral("the page shows no device info");
    return QString();
}

// The initialiser does the work: the scenes are added when the program's static objects are set
// up, with no call from elsewhere. The chain stops at the first add that returns false, and the
// scenes after it are then not added.
const bool registered =
    SceneRegistry::add({QStringLiteral("pd-control-page"),
                        QStringLiteral("The PD device's control page in the measuring screen's "
                                       "side bar during a live measurement"),
                        prepareControlPage,
                        checkControlPage,
                        {}}) &&
    SceneRegistry::add(
        {QStringLiteral("pd-configuration-service"),
         QStringLiteral("The PD device's configuration page in service mode, connected"),
         [](SceneContext& context, QString* error) {
             return prepareConfiguration(context, error, false);
         },
         [](const QImage& picture, SceneContext& context) {
             return checkConfiguration(picture, context, false);
         },
         {}}) &&
    SceneRegistry::add(
        {QStringLiteral("pd-configuration-firmware"),
         QStringLiteral("The PD device's configuration page during a firmware update"),
         [](SceneContext& context, QString* error) {
             return prepareConfiguration(context, error, true);
         },
         [](const QImage& picture, SceneContext& context) {
             return checkConfiguration(picture, context, true);
         },
         {}}) &&
    SceneRegistry::add({QStringLiteral("pd-debug-page"),
                        QStringLiteral("The PD device's debug page: the parameter tree with a "
                                       "pending and a refused value beside the connection log"),
                        prepareDebugPage,
                        checkDebugPage,
                        {}}) &&
    SceneRegistry::add(expertScene("pd-expert-general",
                                   "The PD device's expert page in expert mode: channel lamps "
                                   "and the localisation level",
                                   0)) &&
    SceneRegistry::add(expertScene("pd-expert-gain",
                                   "The PD device's expert page: remote amplifier, test voltage "
                                   "gain and the three gain sliders",
                                   1)) &&
    SceneRegistry::add(expertScene("pd-expert-trigger",
                                   "The PD device's expert page: the two triggers with the "
                                   "device's sources",
                                   4)) &&
    SceneRegistry::add(expertScene("pd-expert-timings",
                                   "The PD device's expert page: the timings of charge channel 0",
                                   5)) &&
    SceneRegistry::add({QStringLiteral("pd-expert-crown"),
                        QStringLiteral("The PD device's expert page in the crown dialog of its "
                                       "side-bar panel during a live measurement, expert mode "
                                       "switched on by its box"),
                        prepareCrownExpertPage,
                        checkCrownExpertPage,
                        grabWithCrownDialog}) &&
    SceneRegistry::add(expertScene("pd-expert-filter",
                                   "The PD device's expert page: the filters of ADC 1",
                                   8));

} // namespace

// The measuring screen with the manually operated HV source (plugin hvmock) as the task's HV
// source: its control panel in the side bar and its expert panel in the panel's expert dialog,
// once in continuous operation and once with "Ground Noise" chosen, which greys the control
// panel out. The screen fits the window: no sideways scrolling, the side bar within 3/10.

#include "scenes.h"

#include "guifixtures.h"
#include "guitestenvironment.h"

#include "cables/cable.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/programmodes.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/taskcontroller.h"
#include "ui/kit/basesidebarwidget.h"
#include "ui/kit/combobox.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/radiobutton.h"
#include "ui/kit/righttoolbutton.h"
#include "ui/measurement/measurementcontrolwidget.h"
#include "ui/measurement/measuring.h"
#include "uitestsupport.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

constexpr int Timeout = 20000;
const QUuid hvmockUuid(QStringLiteral("721b3ae0-7f4e-11e2-9e96-0800200c9a66"));
const QString SourceName = QStringLiteral("Manual HV");
// The dark text pixels of the control panel before the noise mode was chosen.
int textPixelsEnabled = 0;

BaseSidebarWidget* sourcePanel(SceneContext& context)
{
    return sidebarPanel(context, SourceName);
}

QWidget* controlPanel(SceneContext& context)
{
    BaseSidebarWidget* panel = sourcePanel(context);
    return panel ? panel->findChild<QWidget*>(QStringLiteral("HvSystemDummyControlWidget"))
                 : nullptr;
}

QWidget* expertPanel(SceneContext& context)
{
    BaseSidebarWidget* panel = sourcePanel(context);
    return panel && panel->expertDialog() ? panel->expertDialog()->findChild<QWidget*>(
                                                QStringLiteral("HvSystemDummyExpertWidget"))
                                          : nullptr;
}

// The panel's dark text pixels: those far darker than its background (its corner pixel), as the
// text of an enabled control is and greyed text is not.
int darkTextPixels(QWidget* widget)
{
    const QImage image = grabImage(widget);
    const int background = qGray(image.pixel(1, 1));
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (background - qGray(image.pixel(x, y)) > 150)
                ++count;
        }
    }
    return count;
}

bool prepareHvMock(SceneContext& context, QString* error, bool noise)
{
    if (GuiTest::programPluginFile(QStringLiteral("hvmock")).isEmpty()) {
        *error = QStringLiteral("the hvmock plugin is not built");
        return false;
    }
    CoreContext* core = CoreContext::instance();
    DeviceManager* devices = core->deviceManager();
    // The screen opens the devices of its task when it enters the measurement mode: from the
    // main mode, also after a scene that left it measuring, and back to it when the next comes.
    core->taskController()->setMode(TaskController::Main);
    // Develop mode offers every operation mode, the noise mode among them; the program hands it
    // to the devices with their settings.
    ProgramModes::instance()->setDevelopMode(true);
    context.keep(std::shared_ptr<void>(nullptr, [](void*) {
        CoreContext::instance()->taskController()->setMode(TaskController::Main);
        ProgramModes::instance()->setDevelopMode(false);
    }));
    const GuiTest::FakeDevice pd =
        GuiTest::addFakeDevice(QStringLiteral("fakepd"), QStringLiteral("PD"),
                               QStringLiteral("PD-") + QUuid::createUuid().toString());
    if (!pd.managed) {
        *error = QStringLiteral("no fake PD device");
        return false;
    }
    const ManagedDeviceUuid hvUuid(QUuid::createUuid());
    devices->saveDeviceSettings(hvUuid, {{QStringLiteral("SerialNumber"),
                                          QStringLiteral("HV-") + QUuid::createUuid().toString()}});
    devices->createManagedDevice(hvmockUuid, hvUuid, SourceName);
    devices->refreshManagedDeviceSettings();
    ManagedDevice* hv = devices->managedDevice(hvUuid);
    if (!hv) {
        *error = QStringLiteral("the hvmock plugin made no device");
        return false;
    }
    Task* task = GuiTest::buildTask({context.cable()->id(), {pd.uuid, hvUuid}, true});
    if (!task) {
        *error = QStringLiteral("no task with the two devices");
        return false;
    }
    GuiTest::MeasurementSpec calibration;
    calibration.semantic = 2;
    calibration.device = pd.uuid;
    calibration.charge = {{0.0, {1e-12f, 2e-12f, 1e-12f}}};
    if (!GuiTest::buildMeasurement(task, calibration).saved) {
        *error = QStringLiteral("the calibration of the task was not saved");
        return false;
    }

    GlobalConfiguration::instance()->setShowTutorial(false);
    MainWindow* window = context.newMainWindow();
    TaskController* controller = core->taskController();
    window->changeForm(4);
    if (!SceneContext::waitFor(
            [&] {
                return window->findChild<Measuring*>() &&
                       controller->mode() == TaskController::Measurement && controlPanel(context);
            },
            Timeout)) {
        *error = QStringLiteral("the measuring screen did not show the source's panel");
        return false;
    }
    if (!SceneContext::waitFor([hv] { return hv->testState(ManagedDevice::Opened); }, Timeout)) {
        *error = QStringLiteral("the source did not open");
        return false;
    }
    // The screen opens on the disturbance level, the noise measurement, which greys the
    // source's panel out; the operator turns to the measurement.
    const MeasurementControlWidget::Ui& buttons =
        window->findChild<Measuring*>()->controlWidget()->ui();
    // The control panel takes input once the screen has made all its parts.
    if (!SceneContext::waitFor([&] { return buttons.measurementButton->isEnabled(); }, Timeout)) {
        *error = QStringLiteral("the measurement page's button stayed greyed out");
        return false;
    }
    QTest::mouseClick(buttons.measurementButton, Qt::LeftButton);
    if (!SceneContext::waitFor([&] { return controlPanel(context)->isEnabled(); }, Timeout)) {
        *error = QStringLiteral("the source's panel stayed greyed out on the measurement page");
        return false;
    }
    // The expert panel, as the operator opens it: the crown of the source's panel.
    auto* crown = sourcePanel(context)->findChild<PushButton*>(QStringLiteral("expertModeButton"));
    if (!crown || !crown->isVisible()) {
        *error = QStringLiteral("the source's panel offers no expert panel");
        return false;
    }
    QTest::mouseClick(crown, Qt::LeftButton);
    if (!SceneContext::waitFor(
            [&] { return expertPanel(context) && expertPanel(context)->isVisible(); }, Timeout)) {
        *error = QStringLiteral("the expert panel did not open");
        return false;
    }
    // Beside the side bar, over the plots, where it hides no control of the source.
    QDialog* dialog = sourcePanel(context)->expertDialog();
    dialog->move(window->geometry().topLeft() + QPoint(80, 160));

    if (noise) {
        auto* combo =
            controlPanel(context)->findChild<ComboBox*>(QStringLiteral("operationModeCombo"));
        textPixelsEnabled = darkTextPixels(controlPanel(context));
        if (!clickComboEntry(combo, QStringLiteral("Ground Noise"))) {
            *error = QStringLiteral("\"Ground Noise\" could not be chosen (%1 entries, %2, "
                                    "current %3)")
                         .arg(combo->count())
                         .arg(combo->isEnabled() ? "enabled" : "disabled")
                         .arg(combo->currentText());
            return false;
        }
    }
    SceneContext::runEventsFor(300);
    return true;
}

QImage grabWithExpertDialog(SceneContext& context)
{
    return grabWithPanelDialog(context, sourcePanel(context));
}

QString checkHvMock(const QImage& picture, SceneContext& context, bool noise)
{
    QString fault = commonPictureCheck(picture);
    if (!fault.isEmpty())
        return fault;
    auto* screen = context.mainWindow()->findChild<Measuring*>();
    auto* scrollArea =
        screen ? screen->findChild<QScrollArea*>(QStringLiteral("scrollArea")) : nullptr;
    if (!scrollArea || scrollArea->horizontalScrollBar()->isVisible())
        return QStringLiteral("the measuring screen scrolls sideways");
    QWidget* sidebar = context.mainWindow()->findChild<QWidget*>(QStringLiteral("sidebarWidget"));
    if (!sidebar || sidebar->width() > SceneContext::Width * 3 / 10)
        return QStringLiteral("the side bar is wider than 3/10 of the window");
    QWidget* control = controlPanel(context);
    if (!control || !control->isVisible())
        return QStringLiteral("the source's control panel is not in the side bar");
    if (!sidebar->isAncestorOf(control))
        return QStringLiteral("the control panel is not in the side bar");
    auto* combo = control->findChild<ComboBox*>(QStringLiteral("operationModeCombo"));
    const QString wanted = noise ? QStringLiteral("Ground Noise") : QStringLiteral("Wavora");
    if (combo->currentText() != wanted)
        return QStringLiteral("the control panel shows \"%1\", not \"%2\"")
            .arg(combo->currentText(), wanted);
    if (combo->width() < combo->sizeHint().width())
        return QStringLiteral("the operation mode \"%1\" is cut off").arg(wanted);
    QWidget* expert = expertPanel(context);
    if (!expert || !expert->isVisible())
        return QStringLiteral("the expert panel is not shown");
    if (!expert->findChild<RadioButton*>(QStringLiteral("continousRadioButton"))->isChecked())
        return QStringLiteral("the expert panel is not in continuous operation");
    if (!expert->findChild<PushButton*>(QStringLiteral("stopContinousModeButton"))->isVisible())
        return QStringLiteral("the expert panel shows no stop");
    if (control->isEnabled() == noise)
        return noise ? QStringLiteral("the control panel is usable in the noise mode")
                     : QStringLiteral("the control panel is greyed out");
    if (noise) {
        // Greyed out: the dark text of the enabled panel is gone.
        const int before = textPixelsEnabled;
        const int after = darkTextPixels(control);
        if (before < 50 || after * 4 > before)
            return QStringLiteral("the control panel is not greyed: %1 dark text pixels, %2 "
                                  "before")
                .arg(after)
                .arg(before);
    }
    return QString();
}

const bool registered =
    SceneRegistry::add(
        {QStringLiteral("hvmock-continuous"),
         QStringLiteral("The measuring screen with the manually operated HV "
                        "source: its control panel and expert panel"),
         [](SceneContext& context, QString* error) { return prepareHvMock(context, error, false); },
         [](const QImage& picture, SceneContext& context) {
             return checkHvMock(picture, context, false);
         },
         grabWithExpertDialog}) &&
    SceneRegistry::add(
        {QStringLiteral("hvmock-noise"),
         QStringLiteral("The manually operated HV source with \"Ground Noise\" "
                        "chosen: its control panel greyed out"),
         [](SceneContext& context, QString* error) { return prepareHvMock(context, error, true); },
         [](const QImage& picture, SceneContext& context) {
             return checkHvMock(picture, context, true);
         },
         grabWithExpertDialog});

} // namespace

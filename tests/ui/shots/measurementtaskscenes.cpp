// The measurement task screen opened through the main window with the fixture cables, and a
// device's phase selection panel.

#include "scenes.h"

#include "guifixtures.h"

#include "cables/cable.h"
#include "cables/viewmodels/cablelistfilterviewmodel.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/devicemanager.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/radiobutton.h"
#include "ui/kit/tableview.h"
#include "ui/mainwindow.h"
#include "ui/measurement/measurementtask.h"
#include "ui/measurement/phaseselectionwidget.h"

#include <QTest>
#include <QVBoxLayout>

namespace {

// Registers two screenshot scenes, each a prepare function that builds the screen and a check
// function that judges it. Prepare returns false with a reason in `error`; check returns an empty
// string when the screen is right, otherwise the fault. The task scene goes through the real main
// window: devices and a valid cable first, then the form, then a mouse click on the cable's row.
// The phase scene puts a bare widget on a stage. Both share state through the SceneContext, so a
// check relies on what its prepare left there.
constexpr int Timeout = 20000;

// The task screen needs a PD device and an HV source, as the main window checks.
bool ensureDevices(QString* error)
{
    DeviceManager* devices = CoreContext::instance()->deviceManager();
    // Semantic 1 is the PD device and 0 the HV source. A fake is added only for a missing one, so
    // a device that is already there is not doubled.
    if (!devices->hasDeviceWithSemantic(1))
        GuiTest::addFakeDevice(QStringLiteral("fakepd"), QStringLiteral("PD 1"),
                               QStringLiteral("S-PD-1"));
    if (!devices->hasDeviceWithSemantic(0))
        GuiTest::addFakeDevice(QStringLiteral("fakehv"), QStringLiteral("HV source"),
                               QStringLiteral("S-HV-1"));
    // Asks the manager again, so a fake that failed to register is reported here and not as a
    // later timeout.
    if (devices->hasDeviceWithSemantic(0) && devices->hasDeviceWithSemantic(1))
        return true;
    *error = QStringLiteral("no PD device or HV source could be added");
    return false;
}

// Looks the screen up afresh on each call and gives null while there is no window or no such
// screen, which lets it serve as a wait condition.
MeasurementTask* taskScreen(SceneContext& context)
{
    return context.mainWindow() ? context.mainWindow()->findChild<MeasurementTask*>() : nullptr;
}

bool prepareTaskScreen(SceneContext& context, QString* error)
{
    if (!ensureDevices(error))
        return false;
    Cable* cable = context.cable();
    // A cable fit for PD work carries its type.
    if (!cable->isValid()) {
        // Only an invalid cable is changed. It must then both save and pass isValid() again, or
        // the scene stops here.
        cable->setCableType(3);
        if (!cable->save() || !cable->isValid()) {
            *error = QStringLiteral("the fixture cable is not fit for a task");
            return false;
        }
    }
    // Both settings are made before the main window is created, so it already starts with them.
    GlobalConfiguration::instance()->setShowTutorial(false);
    GlobalConfiguration::instance()->setTester(QStringLiteral("R. Field"));
    MainWindow* window = context.newMainWindow();
    window->changeForm(1);
    if (!SceneContext::waitFor([&] { return taskScreen(context) != nullptr; }, Timeout)) {
        *error = QStringLiteral("the measurement task screen did not open");
        return false;
    }
    MeasurementTask* screen = taskScreen(context);
    // The list opens on its first row, whose cable the screen takes at once; Apply follows
    // that cable.
    auto* list = screen->findChild<CableListWidget*>(QStringLiteral("cableWidget"));
    // Apply may already be enabled by the first row's cable; it is an error only while the list
    // has no current cable.
    if (screen->applyButton()->isEnabled() && list->currentCableId().isNull()) {
        *error = QStringLiteral("Apply is enabled before a cable is picked");
        return false;
    }
    // The operator picks the fixture cable's row.
    CableListFilterViewModel* model = list->filterModel();
    TableView* view = list->cableView();
    for (int row = 0; row < model->rowCount(); ++row) {
        // The id is read from column 1 under Qt::UserRole, and the click lands in that same cell.
        const QModelIndex index = model->index(row, 1);
        if (index.data(Qt::UserRole).toUuid() == cable->id()) {
            // visualRect() is in viewport coordinates, so the click goes to the viewport and not
            // to the view itself.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(index).center());
            break;
        }
    }
    // If no row matched, nothing was clicked, yet Apply can be enabled through the first row. This
    // wait alone does not prove the pick; checkTaskScreen compares the ids.
    if (!SceneContext::waitFor([screen] { return screen->applyButton()->isEnabled(); }, Timeout)) {
        *error = QStringLiteral("Apply stays disabled after the cable was picked");
        return false;
    }
    return true;
}

QString checkTaskScreen(const QImage& picture, SceneContext& context)
{
    Q_UNUSED(picture);
    MeasurementTask* screen = taskScreen(context);
    if (!screen || !screen->isVisible())
        return QStringLiteral("the measurement task screen is not shown");
    if (screen->cableId() != context.cable()->id())
        return QStringLiteral("the fixture cable is not the picked one");
    auto* a = screen->findChild<RadioButton*>(QStringLiteral("stationARadioButton"));
    if (!a || !a->isChecked())
        return QStringLiteral("station A is not the measuring end");
    if (!screen->applyButton()->isVisible() || !screen->applyButton()->isEnabled())
        return QStringLiteral("Apply is not offered");
    return QString();
}

bool preparePhaseSelection(SceneContext& context, QString* error)
{
    QWidget* stage = context.newStage();
    auto* layout = new QVBoxLayout(stage);
    // The stage is the parent and so owns the widget.
    auto* widget = new PhaseSelectionWidget(
        ManagedDeviceUuid(QUuid(QStringLiteral("{8a1c0000-0000-4000-8000-00000000e5e5}"))), stage);
    widget->populate({{0, QStringLiteral("Input 1")},
                      {1, QStringLiteral("Input 2")},
                      {2, QStringLiteral("Input 3")}},
                     true, false);
    // Puts input 2, the third as counting starts at 0, on 1000, the value that stands for all
    // phases. The mapping read back below must hold 2 -> 1000.
    widget->selectPhase(2, 1000);
    widget->setFixedWidth(320);
    layout->addWidget(widget, 0, Qt::AlignLeft | Qt::AlignTop);
    stage->show();
    if (widget->phaseMapping().value(2) != 1000) {
        *error = QStringLiteral("the third input is not on all phases");
        return false;
    }
    return true;
}

QString checkPhaseSelection(const QImage& picture, SceneContext& context)
{
    auto* widget = context.shown()->findChild<PhaseSelectionWidget*>();
    if (!widget)
        return QStringLiteral("no phase selection widget");
    // The rows are drawn: the widget's area is not of one colour.
    const QImage area =
        picture.copy(QRect(widget->mapTo(context.shown(), QPoint()), widget->size()));
    // One pixel that differs from the top left one is enough to pass. A uniform area, or an empty
    // one where the loops never run, falls through to the error.
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            if (area.pixel(x, y) != area.pixel(0, 0))
                return QString();
        }
    }
    return QStringLiteral("the phase selection rows are not drawn");
}

// Initialising this constant performs the registration at program start. The && chain adds the
// second scene only if the first add returned true.
const bool registered =
    SceneRegistry::add({QStringLiteral("measurement-task"),
                        QStringLiteral("The measurement task screen with the fixture cable picked"),
                        prepareTaskScreen,
                        checkTaskScreen,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("phase-selection"),
                        QStringLiteral("A device's three inputs mapped to cable phases"),
                        preparePhaseSelection,
                        checkPhaseSelection,
                        {}});

} // namespace

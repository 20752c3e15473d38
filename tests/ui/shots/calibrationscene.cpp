// The calibration screen after a calibration recorded on the PD device peer's calibrator: the
// TDR plot with the pulse and its reflection, the charge plot with the charge cursor at the
// calibrator's charge.

#include "scenes.h"

#include "../measurement/calibratorpeer.h"
#include "guifixtures.h"
#include "guitestenvironment.h"

#include "cables/cable.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "plots/qwtplotcursor.h"
#include "plots/qwtplotex.h"
#include "plots/scopeplotwidget.h"
#include "ui/mainwindow.h"
#include "ui/measurement/calibrating.h"

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>

#include <cmath>

namespace {

// Drives the real calibration screen against a peer process and compares the charge cursor with
// the charge the calibrator encodes. prepareCalibration works in a fixed order: peer, device,
// task, main window, screen, nominal charge, recording, cursor. Each step needs the one before it
// and ends the scene with its own message on failure. checkCalibration finds the screen again
// through the main window, compares the cursor's value first and then looks for its line in the
// picture.
constexpr int Timeout = 30000;
// The scenes' fixture cable: 250 m and a jointed 310 m section on every phase.
constexpr double CableLength = 560.0;
// With the 560 m cable, a pulse needs 2 * 560 / 1.6e8 s = 7 microseconds to the far end and back.
constexpr double Velocity = 1.6e8;

// The peer and the recorded calibration stay until the next scene; the task controller then
// leaves the calibration.
struct RecordedCalibration
{
    std::unique_ptr<DevicePeer> peer;
    // The body runs before the members are destroyed, so the controller leaves the calibration
    // while the peer is still there.
    ~RecordedCalibration()
    {
        if (TaskController* controller = CoreContext::instance()->taskController())
            controller->setMode(TaskController::Main);
    }
};

// Null also when the main window shows some other screen, since qobject_cast fails then.
Calibrating* calibrationScreen(SceneContext& context)
{
    return context.mainWindow() ? qobject_cast<Calibrating*>(context.mainWindow()->currentScreen())
                                : nullptr;
}

bool prepareCalibration(SceneContext& context, QString* error)
{
    if (GuiTest::programPluginFile(QStringLiteral("corvane2")).isEmpty()) {
        *error = QStringLiteral("the corvane2 plugin is not built");
        return false;
    }
    auto kept = std::make_shared<RecordedCalibration>();
    kept->peer = std::make_unique<DevicePeer>(CalibratorPeer::scenario(CableLength, Velocity),
                                              120.0);
    if (!kept->peer->start()) {
        *error = QStringLiteral("the PD device peer did not start");
        return false;
    }
    // Up to here an early return drops the only reference and ends the peer at once. From here on
    // the context holds it beyond this function, as the check still needs the screen with its
    // device.
    context.keep(kept);
    const CalibratorPeer::PeerDevice device =
        CalibratorPeer::addDevice(kept->peer->address(), QStringLiteral("PD calibration"));
    if (!device.managed) {
        *error = QStringLiteral("no managed device of the corvane2 plugin");
        return false;
    }
    if (!GuiTest::buildTask({context.cable()->id(), {device.uuid}, true})) {
        *error = QStringLiteral("no task with the PD device");
        return false;
    }
    // Set before the main window is made, so that the tutorial does not come up with it.
    GlobalConfiguration::instance()->setShowTutorial(false);
    MainWindow* window = context.newMainWindow();
    window->showCalibration();
    Calibrating* screen = calibrationScreen(context);
    if (!screen) {
        *error = QStringLiteral("the calibration screen did not open");
        return false;
    }
    // The screen makes its plots and panels in the passes after it shows.
    if (!SceneContext::waitFor([screen] { return screen->isBuilt(); }, Timeout)) {
        *error = QStringLiteral("the calibration screen was not built");
        return false;
    }
    if (!CalibratorPeer::chooseNominalCharge(screen)) {
        *error = QStringLiteral("the calibrator's nominal charge is not offered");
        return false;
    }
    // An empty text means success; otherwise the text is the fault, passed on unchanged.
    const QString failed = CalibratorPeer::recordCalibration(screen, device, 5, Timeout);
    if (!failed.isEmpty()) {
        *error = failed;
        return false;
    }
    // The cursor may follow the recording with a delay. A position of zero or below counts as not
    // yet placed.
    if (!SceneContext::waitFor(
            [screen] { return CalibratorPeer::chargeCursorPosition(screen) > 0.0; }, Timeout)) {
        *error = QStringLiteral("the charge cursor was not placed");
        return false;
    }
    return true;
}

QString checkCalibration(const QImage& picture, SceneContext& context)
{
    Calibrating* screen = calibrationScreen(context);
    if (!screen || !screen->isVisible())
        return QStringLiteral("the calibration screen is not shown");
    const double expected = CalibratorPeer::encodedCharge();
    const double position = CalibratorPeer::chargeCursorPosition(screen);
    // The tolerance is 5 % of the expected charge: for 100 pC, anything from 95 to 105 pC passes.
    if (std::abs(position - expected) > 0.05 * expected)
        return QStringLiteral("the charge cursor stands at %1 C, the calibrator injects %2 C")
            .arg(position)
            .arg(expected);
    // The cursor is drawn where it stands: a horizontal line of its colour across the canvas.
    ChargeVoltageDetailsPlot* details = screen->ui().chargePlot->ui().scopeDetailsPlot;
    ScopePlotWidget* plotWidget = details->scopeDetailsPlot();
    QwtPlotCursor* item = plotWidget->cursorItem(details->chargeCursor()->id());
    if (!item || !item->isVisible())
        return QStringLiteral("the charge cursor is not on the plot");
    QwtPlot* plot = plotWidget->plot();
    QWidget* canvas = plot->canvas();
    // The value is converted on the cursor's own y axis, as a plot can have two with different
    // scales. The result is a row within the canvas, which origin then moves into the picture.
    const int y = int(std::lround(plot->transform(item->yAxis(), position)));
    const QPoint origin = canvas->mapTo(context.shown(), QPoint(0, 0));
    const QColor colour = item->color();
    int matching = 0;
    // One row on either side is read too, since rounding and the pen can move the line by a pixel.
    for (int dy = -1; dy <= 1; ++dy) {
        const int row = origin.y() + y + dy;
        if (row < 0 || row >= picture.height())
            continue;
        for (int x = 0; x < canvas->width(); ++x) {
            const QColor pixel = picture.pixelColor(origin.x() + x, row);
            // The margin of 24 per channel admits pixels slightly blended with what lies behind
            // the line.
            if (std::abs(pixel.red() - colour.red()) <= 24 &&
                std::abs(pixel.green() - colour.green()) <= 24 &&
                std::abs(pixel.blue() - colour.blue()) <= 24)
                ++matching;
        }
    }
    // Half the width is enough, so curves crossing the line or gaps in it do no harm: a canvas of
    // 600 pixels needs 300 matches, counted over the three rows together.
    if (matching < canvas->width() / 2)
        return QStringLiteral("the charge cursor's line is not drawn at its place (%1 of %2 "
                              "pixels)")
            .arg(matching)
            .arg(canvas->width());
    return QString();
}

const bool registered =
    SceneRegistry::add({QStringLiteral("calibration-recorded"),
                        QStringLiteral("The calibration screen after a calibration recorded on "
                                       "the PD device peer's calibrator"),
                        prepareCalibration,
                        checkCalibration,
                        {}});

} // namespace

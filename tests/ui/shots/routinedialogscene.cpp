// The question before a test routine, over the main window, while its countdown runs: "Yes"
// still shows the seconds left, the plot shows the routine's steps and the step lines mark the
// step the HV source cannot reach.

#include "scenes.h"

#include "../../devices/fakeplugins/fakedevicecontrol.h"
#include "guifixtures.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/devicemanager.h"
#include "devices/testroutine.h"
#include "ui/measurement/routinesettingsselectdialog.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {

// Milliseconds the modal question may stay open before the watcher gives up on it.
constexpr int Timeout = 30000;
// The second the picture is taken at: three ticks into the countdown.
const QString PictureSecond = QStringLiteral("7");

// What checkRoutineDialog needs to know, copied at the moment of the picture, because the dialog
// is deleted before the check runs. yesEnabled starts as true, so a shot that was not filled
// cannot pass as a disabled button.
struct RoutineDialogShot
{
    QImage picture;
    QString yesText;
    bool yesEnabled = true;
    QString steps;
    QRect dialogRect;
};

// Carries the shot from the preparation to the check and picture functions, and is replaced by
// each preparation that gets as far as the dialog. The check dereferences it without a test, so it
// must follow a successful preparation.
std::shared_ptr<RoutineDialogShot> lastShot;

bool prepareRoutineDialog(SceneContext& context, QString* error)
{
    TestRoutine routine(QStringLiteral("Cable test 1.0 - 2.0 U0"),
                        {TestRoutineStep(1.0, 5, 3, 3), TestRoutineStep(1.5, 5, 3, 3),
                         TestRoutineStep(2.0, 5, 3, 3), TestRoutineStep(1.0, 5, 3, 3)});
    if (!routine.save()) {
        *error = QStringLiteral("the routine file could not be written");
        return false;
    }
    GlobalConfiguration::instance()->setTestRoutine(routine);
    const GuiTest::FakeDevice source = GuiTest::addFakeDevice(
        QStringLiteral("fakehv"), QStringLiteral("HV source"), QStringLiteral("SCENE-HV-ROUTINE"));
    if (!source.managed || !source.control) {
        *error = QStringLiteral("no fake HV source");
        return false;
    }
    // Together with the 20000.0 given to exec this decides which step is clamped: factor 1.5 asks
    // for 30000 and just fits, factor 2.0 asks for 40000 and is brought down to 30000.
    source.control->setTestVoltageRange(0.0, 30000.0);

    MainWindow* window = context.newMainWindow();
    auto* dialog = new RoutineSettingsSelectDialog(window);
    auto shot = std::make_shared<RoutineDialogShot>();
    lastShot = shot;
    context.keep(shot);

    // The question is modal: the picture is taken from inside it, then it is answered "No".
    QTimer watcher;
    // Short against one second, so several ticks fall into the second the picture is wanted for.
    watcher.setInterval(50);
    QElapsedTimer clock;
    clock.start();
    // The lambda holds references to local variables. That works because exec does not return
    // before the dialog closes, and the watcher is stopped right after it.
    QObject::connect(&watcher, &QTimer::timeout, dialog, [&] {
        QPushButton* yes = dialog->ui().yesButton;
        if (dialog->isVisible() && yes->text() == PictureSecond) {
            // The dialog is a window of its own and is missing from the grab of the main window,
            // so both are grabbed and the dialog is painted over the centre.
            QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QImage dialogPicture = dialog->grab().toImage();
            const QPoint topLeft((picture.width() - dialogPicture.width()) / 2,
                                 (picture.height() - dialogPicture.height()) / 2);
            QPainter painter(&picture);
            painter.drawImage(topLeft, dialogPicture);
            painter.end();
            shot->picture = picture;
            shot->yesText = yes->text();
            shot->yesEnabled = yes->isEnabled();
            shot->steps = dialog->ui().stepsLabel->text();
            shot->dialogRect = QRect(topLeft, dialogPicture.size());
        }
        // Either outcome rejects the dialog. Without the time limit, a countdown that skips the
        // wanted text would not be ended from here.
        if (!shot->picture.isNull() || clock.elapsed() > Timeout)
            dialog->reject();
    });
    watcher.start();
    // Blocks in the dialog's own event loop, in which the watcher fires; the watcher therefore has
    // to be started before.
    dialog->exec({source.managed}, 20000.0, OperationModeDacPos, 10);
    watcher.stop();
    delete dialog;
    // The scenes after this one see the program as it was.
    CoreContext::instance()->deviceManager()->removeManagedDevice(source.uuid);
    routine.remove();
    GlobalConfiguration::instance()->setTestRoutine(TestRoutine());
    // Tested after the clean-up, so a missed picture leaves no device or routine behind either.
    if (shot->picture.isNull()) {
        *error = QStringLiteral("the countdown did not reach %1").arg(PictureSecond);
        return false;
    }
    return true;
}

QString checkRoutineDialog(const QImage& picture, SceneContext&)
{
    const RoutineDialogShot& shot = *lastShot;
    if (shot.yesText != PictureSecond || shot.yesEnabled)
        return QStringLiteral("\"Yes\" reads \"%1\" and is %2 during the countdown")
            .arg(shot.yesText, shot.yesEnabled ? "enabled" : "disabled");
    // The texts are effective values: 20000 / √2 is about 14142, shown as 14.1 kV, and the limit
    // of 30000 / √2 is about 21213, shown as 21.2 kV. The warning sign must follow the latter, as
    // the step with factor 1.5 reaches the same voltage without being clamped.
    if (!shot.steps.contains(QStringLiteral("14.1 kV rms")) ||
        !shot.steps.contains(QStringLiteral("21.2 kV rms \u26A0")) ||
        !shot.steps.contains(QStringLiteral("automatically adapted")))
        return QStringLiteral("the step lines do not mark the clamped step: %1").arg(shot.steps);
    // The dialog is drawn over the window: its area holds more than one colour.
    const QRect area = shot.dialogRect.intersected(picture.rect());
    // Besides catching a dialog that is too small, this makes sure the area is not empty before
    // its first pixel is read.
    if (area.width() < 400 || area.height() < 300)
        return QStringLiteral("the dialog covers only %1 x %2")
            .arg(area.width())
            .arg(area.height());
    const QRgb first = picture.pixel(area.topLeft());
    // Sampling every third pixel is enough here, and the first one that differs ends the check as
    // passed.
    for (int y = area.top(); y <= area.bottom(); y += 3) {
        for (int x = area.left(); x <= area.right(); x += 3) {
            if (picture.pixel(x, y) != first)
                return QString();
        }
    }
    return QStringLiteral("the dialog area is of one colour");
}

// The last function hands out the picture taken during the countdown, since the dialog no longer
// exists once the preparation is over. Before any preparation it returns a null image.
const bool registered = SceneRegistry::add(
    {QStringLiteral("routine-dialog-countdown"),
     QStringLiteral("The test routine question during its countdown, a step clamped to the "
                    "HV source's range"),
     prepareRoutineDialog, checkRoutineDialog,
     [](SceneContext&) { return lastShot ? lastShot->picture : QImage(); }});

} // namespace

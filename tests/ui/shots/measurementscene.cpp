// The main window during a live measurement of the current task: the PD device peer streams
// measurement data to a managed device of the corvane2 plugin, and the task controller runs the
// measurement.

#include "scenes.h"

#include "../../plugins/corvane2/devicepeer.h"
#include "guifixtures.h"
#include "guitestenvironment.h"
#include "uitestsupport.h"

#include "cables/cable.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/measurementmanager.h"
#include "devices/operationmode.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/kit/qprogressindicator.h"
#include "ui/mainwindow.h"
#include "ui/measurement/measuredvaluedisplay.h"
#include "ui/measurement/measurementparameterdialog.h"
#include "ui/measurement/measurementvalues.h"
#include "ui/measurement/measuring.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QStandardItemModel>

namespace {

const QUuid Corvane2Plugin(QStringLiteral("462018FC-392C-4619-B9CE-D63DA9DC1625"));
constexpr int Timeout = 20000;
// The pinpointing screen's entry in the main window's screen table.
constexpr int PinpointingScreenIndex = 6;
// Blocks of each kind keep coming for about as long as the peer lives.
constexpr int Blocks = 400;
constexpr int BlockIntervalMs = 100;
constexpr double PeerLifetime = 60.0;

// Per trigger a PD, a test-voltage and a charge record, repeated at a steady rate. With pulse
// pairs the PD record is long enough to outlast the 0.5 ms the plugin cuts off after each
// trigger and holds the pairs after that, and the charge record holds their charges.
QJsonObject streamingScenario(const QJsonObject& pulsePairs = QJsonObject())
{
    QJsonObject pd{{"triggers", 1},
                   {"repeat", Blocks},
                   {"packets", 2},
                   {"samples", 4000},
                   {"signal", QJsonArray{0, 120, -80, 0, 0, 0, 0, 0}}};
    if (!pulsePairs.isEmpty()) {
        pd = QJsonObject{{"triggers", 1},
                         {"repeat", Blocks},
                         {"packets", 5},
                         {"samples", 16000},
                         {"pulse_pairs", pulsePairs}};
    }
    const QJsonObject voltage{{"triggers", 1},
                              {"repeat", Blocks},
                              {"packets", 3},
                              {"samples", 4096},
                              {"signal", dampedSineWords(200.0, 12288)}};
    QJsonObject charge{{"triggers", 1},
                       {"repeat", Blocks},
                       {"packets", 3},
                       {"samples", 4096},
                       {"signal", QJsonArray{1 << 20, -(1 << 21)}}};
    if (!pulsePairs.isEmpty()) {
        charge.remove(QStringLiteral("signal"));
        charge.insert(QStringLiteral("pulse_pairs"), pulsePairs);
    }
    return QJsonObject{
        {"identify", supportedIdentity()},
        {"blocks", QJsonObject{{"0f4a", "00000400"}}},
        {"measurement",
         QJsonObject{{"blocks", QJsonObject{{"0", pd}, {"1", voltage}, {"2", charge}}},
                     {"interval_ms", BlockIntervalMs}}}};
}

// What the scene keeps running until the next scene: the peer and the measurement, stopped in
// this order when released.
struct LiveMeasurement
{
    std::unique_ptr<DevicePeer> peer;
    int delivered = 0;
    ~LiveMeasurement()
    {
        if (TaskController* controller = CoreContext::instance()->taskController())
            controller->setMode(TaskController::Main);
    }
};

// The tile of the charge amplitude: the first tile, as the charge has position 0.
MeasuredValueDisplay* chargeTile(MeasurementValues* values)
{
    const QList<MeasuredValueDisplay*> tiles = values->displays();
    return tiles.isEmpty() ? nullptr : tiles.first();
}

QList<QProgressIndicator*> spinningIndicators(QWidget* window)
{
    QList<QProgressIndicator*> spinning;
    for (QProgressIndicator* indicator : window->findChildren<QProgressIndicator*>()) {
        if (indicator->isVisible() && indicator->isAnimated())
            spinning.append(indicator);
    }
    return spinning;
}

} // namespace

bool prepareLiveMeasurement(SceneContext& context, QString* error)
{
    LiveOptions plain;
    return prepareLiveMeasurementWith(context, error, plain);
}

bool prepareLiveMeasurementWith(SceneContext& context, QString* error, const LiveOptions& options)
{
    const QJsonObject& pulsePairs = options.pulsePairs;
    if (GuiTest::programPluginFile(QStringLiteral("corvane2")).isEmpty()) {
        *error = QStringLiteral("the corvane2 plugin is not built");
        return false;
    }
    auto live = std::make_shared<LiveMeasurement>();
    live->peer = std::make_unique<DevicePeer>(streamingScenario(pulsePairs), PeerLifetime);
    if (!live->peer->start()) {
        *error = QStringLiteral("the PD device peer did not start");
        return false;
    }
    context.keep(live);

    CoreContext* core = CoreContext::instance();
    DeviceManager* devices = core->deviceManager();
    const ManagedDeviceUuid pdUuid(QUuid::createUuid());
    devices->saveDeviceSettings(pdUuid,
                                {{QStringLiteral("NetworkAddress"), live->peer->address()}});
    devices->createManagedDevice(Corvane2Plugin, pdUuid, QStringLiteral("PD"));
    ManagedDevice* pd = devices->managedDevice(pdUuid);
    if (!pd) {
        *error = QStringLiteral("no managed device of the corvane2 plugin");
        return false;
    }
    QObject::connect(
        pd, &ManagedDevice::channelDataAvailable, pd,
        [weak = std::weak_ptr<LiveMeasurement>(live)](int, int, const ManagedDeviceUuid&) {
            if (auto held = weak.lock())
                ++held->delivered;
        });
    QSet<ManagedDeviceUuid> taskDevices{pdUuid};
    ManagedDevice* hv = nullptr;
    if (options.withHvSource) {
        const GuiTest::FakeDevice fake =
            GuiTest::addFakeDevice(QStringLiteral("fakehv"), QStringLiteral("HV"),
                                   QStringLiteral("HV-") + QUuid::createUuid().toString());
        if (!fake.managed) {
            *error = QStringLiteral("no fake HV source");
            return false;
        }
        hv = fake.managed;
        taskDevices.insert(fake.uuid);
    }
    Task* task = GuiTest::buildTask({context.cable()->id(), taskDevices, true});
    if (!task) {
        *error = QStringLiteral("no task with the PD device");
        return false;
    }
    // A saved calibration opens the task for measuring.
    GuiTest::MeasurementSpec calibration;
    calibration.semantic = 2;
    calibration.device = pdUuid;
    calibration.charge = {{0.0, {1e-12f, 2e-12f, 1e-12f}}};
    // A calibrator of 1 nC that drove the PD input to full scale: the peer's pulses of 12000
    // counts then read some hundred pC, as a PD site on a real cable does.
    calibration.pdCalibrationFactor = 1e-9;
    if (!GuiTest::buildMeasurement(task, calibration).saved) {
        *error = QStringLiteral("the calibration of the task was not saved");
        return false;
    }

    GlobalConfiguration::instance()->setShowTutorial(false);
    MainWindow* window = context.newMainWindow();
    TaskController* controller = core->taskController();
    // The measuring or pinpointing screen, opened as the start menu opens it.
    window->changeForm(options.screenIndex);
    const int controllerMode = options.screenIndex == PinpointingScreenIndex
                                   ? TaskController::PinPointing
                                   : TaskController::Measurement;
    if (!SceneContext::waitFor(
            [window, controller, controllerMode] {
                return window->findChild<Measuring*>() && controller->mode() == controllerMode;
            },
            Timeout)) {
        *error = QStringLiteral("the measuring screen did not open");
        return false;
    }
    core->measurementManager()->setOperationMode(options.operationMode);
    if (!SceneContext::waitFor([pd] { return pd->testState(ManagedDevice::Opened); }, Timeout)) {
        *error = QStringLiteral("the PD device did not open");
        return false;
    }
    if (hv &&
        !SceneContext::waitFor([hv] { return hv->testState(ManagedDevice::Opened); }, Timeout)) {
        *error = QStringLiteral("the HV source did not open");
        return false;
    }
    controller->startCurrentMeasurement(0);
    if (!SceneContext::waitFor([core] { return core->measurementManager()->state().isRunning(); },
                               Timeout)) {
        *error = QStringLiteral("the measurement did not start");
        return false;
    }
    // A real HV source reports ready once its voltage is up; the fake does not on its own, and
    // until every device is ready the PD device discards its data.
    if (hv)
        emit hv->readyChanged(true, hv->uuid());
    // Data have reached the measurement and keep coming while the window is grabbed.
    if (!SceneContext::waitFor([live] { return live->delivered >= 9; }, Timeout)) {
        *error = QStringLiteral("no measurement data arrived (%1 deliveries)").arg(live->delivered);
        return false;
    }
    if (!SceneContext::waitFor([window] { return !spinningIndicators(window).isEmpty(); },
                               Timeout)) {
        *error = QStringLiteral("no progress indicator spins while the data arrive");
        return false;
    }
    return true;
}

namespace {

QString checkLiveMeasurement(const QImage& picture, SceneContext& context)
{
    MainWindow* window = context.mainWindow();
    const QList<QProgressIndicator*> spinning = spinningIndicators(window);
    if (spinning.isEmpty())
        return QStringLiteral("no progress indicator spins");
    // The spinning indicator is drawn: its area holds more than one colour, and it has turned
    // between two pictures while the data still arrive.
    QProgressIndicator* indicator = spinning.first();
    const QRect area(indicator->mapTo(window, QPoint(0, 0)), indicator->size());
    const QImage first = picture.copy(area);
    bool drawn = false;
    for (int y = 0; y < first.height() && !drawn; ++y) {
        for (int x = 0; x < first.width() && !drawn; ++x)
            drawn = first.pixel(x, y) != first.pixel(0, 0);
    }
    if (!drawn)
        return QStringLiteral("the progress indicator is not drawn");
    const bool turned =
        SceneContext::waitFor([&] { return window->grab().toImage().copy(area) != first; }, 5000);
    if (!turned)
        return QStringLiteral("the progress indicator does not turn");
    if (!CoreContext::instance()->measurementManager()->state().isRunning())
        return QStringLiteral("the measurement stopped");
    if (!window->findChild<Measuring*>() || !window->findChild<Measuring*>()->isVisible())
        return QStringLiteral("the measuring screen is not shown");
    return QString();
}

// The top bar's tiles and the parameter viewer follow the same live measurement.
bool prepareLiveTopBar(SceneContext& context, QString* error)
{
    if (!prepareLiveMeasurement(context, error))
        return false;
    auto* viewer = new MeasurementParameterDialog(context.mainWindow());
    viewer->onMeasurementChanged();
    MainWindow* window = context.mainWindow();
    if (!SceneContext::waitFor(
            [window] {
                auto* values = window->findChild<MeasurementValues*>();
                return values && chargeTile(values) &&
                       chargeTile(values)->valueText() != QStringLiteral("Value");
            },
            Timeout)) {
        *error = QStringLiteral("the top bar shows no charge amplitude");
        return false;
    }
    if (!SceneContext::waitFor([viewer] { return viewer->parameterModel()->rowCount() > 0; },
                               Timeout)) {
        *error = QStringLiteral("the parameter viewer lists no parameter");
        return false;
    }
    return true;
}

QString checkLiveTopBar(const QImage& picture, SceneContext& context)
{
    Q_UNUSED(picture);
    auto* values = context.mainWindow()->findChild<MeasurementValues*>();
    MeasuredValueDisplay* tile = values ? chargeTile(values) : nullptr;
    if (!tile || !tile->isVisible())
        return QStringLiteral("no charge amplitude tile is shown");
    bool ok = false;
    QLocale().toDouble(tile->valueText(), &ok);
    if (!ok && tile->valueText() != QStringLiteral("-OVFL-"))
        return QStringLiteral("the charge tile reads \"%1\"").arg(tile->valueText());
    return QString();
}

const bool registered =
    SceneRegistry::add(
        {QStringLiteral("live-measurement"),
         QStringLiteral("The main window during a live measurement against the PD device peer"),
         prepareLiveMeasurement,
         checkLiveMeasurement,
         {}}) &&
    SceneRegistry::add({QStringLiteral("live-top-bar"),
                        QStringLiteral("The top bar's live tiles and the parameter viewer during "
                                       "a live measurement against the PD device peer"),
                        prepareLiveTopBar,
                        checkLiveTopBar,
                        {}});

} // namespace

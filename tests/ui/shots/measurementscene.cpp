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
#include "data/displaytexts.h"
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

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QStandardItemModel>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_item.h>

#include <algorithm>
#include <cmath>

namespace {

const QUuid Corvane2Plugin(QStringLiteral("462018FC-392C-4619-B9CE-D63DA9DC1625"));
constexpr int Timeout = 20000;
// The pinpointing screen's entry in the main window's screen table.
constexpr int PinpointingScreenIndex = 6;
// Blocks of each kind keep coming for as long as the peer lives, which is longer than a scene
// takes on a busy machine: a scene ends its peer when the next one begins.
constexpr double PeerLifetime = PeerProcess::DefaultLifetime;
constexpr int BlockIntervalMs = 100;
constexpr int Blocks = int(PeerLifetime * 1000) / BlockIntervalMs;

// A charge record as a real one reads: quiet, with a few discharges of some ten to some
// hundred pC at the task's charge calibration. At the record's 200 kHz the first three come
// 1.6 to 2.2 ms after the trigger, during a polarity reversal of a VLF CR wave, inside the part
// of the record every cutting mode keeps. Charge words carry their value above the eight
// binary-channel bits, which stay clear.
QJsonArray sparseChargeWords()
{
    QJsonArray words;
    const QList<QPair<int, int>> pulses{{320, 3000}, {380, 12000}, {440, 6000}, {1900, 24000}};
    for (int i = 0; i < 4096; ++i) {
        int height = 0;
        for (const auto& pulse : pulses) {
            if (pulse.first == i)
                height = pulse.second;
        }
        words.append(height * 256);
    }
    return words;
}

// A test-voltage record of the VLF cosine-rectangular modes, as the device triggers on it: the
// plateau, a polarity reversal 1.1 ms after the trigger shaped as a half cosine of the
// scenario's frequency, so that its zero crossing lies inside the part of the record the
// plugin keeps, then the opposite plateau; half the input's full scale, at the record's 100 kHz.
QJsonArray cosineRectangularWords(double frequency, int samples)
{
    QJsonArray words;
    const double amplitude = 1073741824.0;
    const int reversal = 110;
    const double duration = 1e5 / (2.0 * frequency);
    for (int i = 0; i < samples; ++i) {
        const double t = std::clamp((i - reversal) / duration, 0.0, 1.0);
        const double value = amplitude * std::cos(M_PI * t);
        words.append(qint64(std::lround(value / 256.0)) * 256);
    }
    return words;
}

// The test-voltage words of a record in the operation mode: a cosine-rectangular wave in the
// VLF CR modes, else a damped oscillation.
QJsonArray testVoltageWords(int operationMode)
{
    const int samples = 12288;
    if (operationMode == OperationModeCosRect || operationMode == OperationModeCosRectTest)
        return cosineRectangularWords(LiveFrequency, samples);
    return dampedSineWords(LiveFrequency, samples);
}

// Per trigger a PD, a test-voltage and a charge record, repeated at a steady rate. With pulse
// pairs the PD record is long enough to outlast the 0.5 ms the plugin cuts off after each
// trigger and holds the pairs after that.
QJsonObject streamingScenario(const QJsonObject& pulsePairs, int operationMode)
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
                              {"signal", testVoltageWords(operationMode)}};
    // The discharges of the charge record lie inside the part of the record that the cutting
    // modes keep, so that they reach the charge plots and the PRPD pattern in every mode.
    const QJsonObject charge{{"triggers", 1},
                             {"repeat", Blocks},
                             {"packets", 3},
                             {"samples", 4096},
                             {"signal", sparseChargeWords()}};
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

// The value of a tile in its base unit, from its text and its prefixed unit; NaN when the text
// is no number or the unit not the base unit with an SI prefix.
double tileValue(const MeasuredValueDisplay* tile, const QString& baseUnit)
{
    bool ok = false;
    const double number = QLocale().toDouble(tile->valueText(), &ok);
    const QString unit = tile->unit();
    if (!ok || !unit.endsWith(baseUnit))
        return std::nan("");
    static const QHash<QString, double> prefixes{{QString(), 1.0},
                                                 {QStringLiteral("p"), 1e-12},
                                                 {QStringLiteral("n"), 1e-9},
                                                 {QStringLiteral("µ"), 1e-6},
                                                 {QStringLiteral("u"), 1e-6},
                                                 {QStringLiteral("m"), 1e-3},
                                                 {QStringLiteral("k"), 1e3},
                                                 {QStringLiteral("M"), 1e6}};
    const QString prefix = unit.left(unit.size() - baseUnit.size());
    return prefixes.contains(prefix) ? number * prefixes.value(prefix) : std::nan("");
}

MeasuredValueDisplay* tileNamed(MeasurementValues* values, const QString& name)
{
    for (MeasuredValueDisplay* tile : values->displays()) {
        if (tile->name() == name)
            return tile;
    }
    return nullptr;
}

} // namespace

const QList<double>& livePdSites()
{
    static const QList<double> sites{150.0, 400.0};
    return sites;
}

LiveOptions pulsePairOptions(SceneContext& context)
{
    LiveOptions options;
    options.pulsePairs = QJsonObject{{"length_m", context.cable()->phaseLength(0)},
                                     {"velocity_m_s", context.cable()->velocity(0)},
                                     {"sample_rate_hz", 1.25e8},
                                     {"sites_m", QJsonArray{livePdSites()[0], livePdSites()[1]}},
                                     {"amplitude", 12000},
                                     {"reflection", 0.8},
                                     {"width", 3.0},
                                     {"noise", 40},
                                     // After the 0.5 ms the plugin cuts off behind each trigger.
                                     {"first_sample", 66000},
                                     {"spacing", 4000}};
    return options;
}

QString checkLiveValues(MainWindow* window, double testVoltage)
{
    auto* values = window ? window->findChild<MeasurementValues*>() : nullptr;
    if (!values || !values->isVisible())
        return QStringLiteral("the top bar shows no measured values");
    struct Expected
    {
        QString name;
        QString unit;
        double low;
        double high;
    };
    QList<Expected> expected{{QStringLiteral("Max. Charge"), QStringLiteral("C"), 1e-12, 1e-6}};
    QStringList notMeasured;
    // Pinpointing estimates no test voltage from the device's records: the tiles of the voltage
    // and its frequency say that nothing is measured, not "0 V".
    if (CoreContext::instance()->measurementManager()->operationMode() ==
        OperationModePinpointing) {
        notMeasured << QStringLiteral("Test Voltage") << QStringLiteral("Frequency");
    } else {
        expected << Expected{QStringLiteral("Test Voltage"), QStringLiteral("V"), testVoltage * 0.8,
                             testVoltage * 1.2}
                 << Expected{QStringLiteral("Frequency"), QStringLiteral("Hz"),
                             LiveFrequency * 0.95, LiveFrequency * 1.05};
    }
    for (const Expected& want : expected) {
        MeasuredValueDisplay* tile = tileNamed(values, want.name);
        if (!tile || !tile->isVisible())
            return QStringLiteral("the top bar shows no \"%1\" tile").arg(want.name);
        const QString shown = QStringLiteral("\"%1\" reads \"%2 %3\"")
                                  .arg(want.name, tile->valueText(), tile->unit());
        const double value = tileValue(tile, want.unit);
        if (std::isnan(value))
            return shown + QStringLiteral(", no number in %1").arg(want.unit);
        if (value < want.low || value > want.high)
            return shown + QStringLiteral(", outside %1 to %2 %3")
                               .arg(want.low)
                               .arg(want.high)
                               .arg(want.unit);
    }
    for (const QString& name : qAsConst(notMeasured)) {
        MeasuredValueDisplay* tile = tileNamed(values, name);
        if (!tile || !tile->isVisible())
            return QStringLiteral("the top bar shows no \"%1\" tile").arg(name);
        if (tile->valueText() != noValueText() || !tile->unit().isEmpty())
            return QStringLiteral("\"%1\" reads \"%2 %3\" where nothing is measured")
                .arg(name, tile->valueText(), tile->unit());
    }
    return QString();
}

QString checkCurvesInsideAxes(QWidget* widget, bool requireData)
{
    for (QwtPlot* plot : widget->findChildren<QwtPlot*>()) {
        if (!plot->isVisible() || !plot->canvas() || !plot->canvas()->isVisible())
            continue;
        const QString name = plot->objectName().isEmpty()
                                 ? QString::fromLatin1(plot->metaObject()->className())
                                 : plot->objectName();
        bool spread = false;
        for (QwtPlotItem* item : plot->itemList(QwtPlotItem::Rtti_PlotCurve)) {
            auto* curve = static_cast<QwtPlotCurve*>(item);
            if (!curve->isVisible() || curve->dataSize() == 0)
                continue;
            const QRectF extent = curve->boundingRect();
            const QwtInterval x = plot->axisInterval(curve->xAxis()).normalized();
            const QwtInterval y = plot->axisInterval(curve->yAxis()).normalized();
            // A curve that reaches beyond its value axis is cut off there: the operator sees a
            // ceiling, not the data.
            const double slack = 1e-6 * y.width();
            if (extent.top() < y.minValue() - slack || extent.bottom() > y.maxValue() + slack)
                return QStringLiteral("a curve of %1 spans %2 to %3 beyond its axis %4 to %5")
                    .arg(name)
                    .arg(extent.top())
                    .arg(extent.bottom())
                    .arg(y.minValue())
                    .arg(y.maxValue());
            if (extent.width() > 0.0 && extent.right() >= x.minValue() &&
                extent.left() <= x.maxValue())
                spread = true;
        }
        if (requireData && !spread)
            return QStringLiteral("%1 shows no curve spread over its x axis").arg(name);
    }
    return QString();
}

QString checkLocatedSites(const QList<double>& positions, double cableLength)
{
    if (positions.isEmpty())
        return QStringLiteral("no located event");
    const double tolerance = LiveSiteTolerance * cableLength;
    const auto near = [tolerance](double position, double site) {
        return std::abs(position - site) <= tolerance;
    };
    QStringList found;
    for (double position : positions)
        found << QString::number(position, 'f', 1);
    for (double site : livePdSites()) {
        if (std::none_of(positions.cbegin(), positions.cend(),
                         [&](double position) { return near(position, site); }))
            return QStringLiteral("no event at %1 m (events at %2 m)")
                .arg(site)
                .arg(found.mid(0, 20).join(QStringLiteral(", ")));
    }
    for (double position : positions) {
        if (std::none_of(livePdSites().cbegin(), livePdSites().cend(),
                         [&](double site) { return near(position, site); }))
            return QStringLiteral("an event at %1 m matches no site").arg(position);
    }
    return QString();
}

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
    live->peer = std::make_unique<DevicePeer>(streamingScenario(pulsePairs, options.operationMode),
                                              PeerLifetime);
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
    if (options.makeHvSource) {
        hv = options.makeHvSource(context, error);
        if (!hv)
            return false;
        taskDevices.insert(hv->uuid());
    } else if (options.withHvSource) {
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
    calibration.chargeCalibrationFactor = LiveChargeCalibrationFactor;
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
        // Whether the program reached the peer at all, and how far the opening came.
        QStringList received;
        for (const PeerFrame& frame : live->peer->frames())
            received << QString::number(frame.command, 16);
        *error = QStringLiteral("the PD device did not open; the peer received: %1")
                     .arg(received.isEmpty() ? QStringLiteral("nothing")
                                             : received.join(QLatin1Char(' ')));
        return false;
    }
    if (hv &&
        !SceneContext::waitFor([hv] { return hv->testState(ManagedDevice::Opened); }, Timeout)) {
        *error = QStringLiteral("the HV source did not open");
        return false;
    }
    if (hv && options.prepareHvSource && !options.prepareHvSource(hv, error))
        return false;
    controller->startCurrentMeasurement(0);
    if (!SceneContext::waitFor([core] { return core->measurementManager()->state().isRunning(); },
                               Timeout)) {
        *error = QStringLiteral("the measurement did not start");
        return false;
    }
    // A real HV source reports ready once its voltage is up; the fake does not on its own, and
    // until every device is ready the PD device discards its data.
    if (hv && !options.makeHvSource)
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
    // The top bar's values follow the data: the peer's charges, voltage and frequency.
    const double voltage = options.testVoltage > 0.0 ? options.testVoltage : LiveTestVoltage;
    if (!SceneContext::waitFor(
            [window, voltage] { return checkLiveValues(window, voltage).isEmpty(); }, Timeout)) {
        *error = checkLiveValues(window, voltage);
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
    return checkLiveValues(window);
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
    return checkLiveValues(context.mainWindow());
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

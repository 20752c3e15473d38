// The composite plots of the measurement data, each alone in a 1280 x 800 window, fed by the
// live measurement of the current task against the PD device peer: the TDR plot, the
// charge-voltage plot and the developer plot.

#include "scenes.h"

#include "cables/cable.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channelinfo.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/chunk.h"
#include "data/data.h"
#include "data/jobs/abstractjob.h"
#include "data/parameters/parameterhelper.h"
#include "devices/interface/channeldata.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "guifixtures.h"
#include "plots/mappingevent.h"
#include "plots/plotspectrocurve.h"
#include "plots/prpdplotwidget.h"
#include "plots/scopeoverviewplotwidget.h"
#include "plots/scopeplotwidget.h"
#include "ui/kit/splitter.h"
#include "ui/plotscreens/chargevoltagedetailsplot.h"
#include "ui/plotscreens/chargevoltageoverviewplot.h"
#include "ui/plotscreens/chargevoltageplot.h"
#include "ui/plotscreens/developerplot.h"
#include "ui/plotscreens/prpdplot.h"
#include "ui/plotscreens/prpdtabwidget.h"
#include "ui/plotscreens/tdrplot.h"
#include "viewmodels/plots/prpdplotviewmodel.h"

#include "viewmodels/plots/chargeplotviewmodel.h"
#include "viewmodels/plots/tdrplotviewmodel.h"
#include <QListWidget>

#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>

#include "plots/qwtplotex.h"

namespace {

constexpr int Timeout = 20000;

QPointer<ChargeVoltagePlot> shownChargeVoltagePlot;
bool canvasHolds(const QImage& picture, QWidget* top, QWidget* canvas, const QColor& colour);

// The phase whose charge curve has points in the detail plot; -1 while none has.
int drawnChargePhase(ChargeVoltagePlot* plot)
{
    ChargeVoltageDetailsPlot* detail = plot->ui().scopeDetailsPlot;
    for (int key : detail->keys()) {
        ChargePlotViewModel* model = detail->viewModel(key);
        for (int dataKey : model->keys()) {
            QwtPlotCurve* curve = detail->widget()->dataset(dataKey);
            if (curve && curve->dataSize() > 0)
                return detail->phaseOfKey(key);
        }
    }
    return -1;
}

bool prepareChargeVoltage(SceneContext& context, QString* error)
{
    if (!prepareLiveMeasurement(context, error))
        return false;
    auto* plot = new ChargeVoltagePlot;
    plot->setObjectName(QStringLiteral("chargeVoltagePlot"));
    plot->setOverviewVisible(true);
    context.hostAlone(plot);
    shownChargeVoltagePlot = plot;
    plot->setTask(CoreContext::instance()->taskController()->currentTask(), 0, true);
    if (!SceneContext::waitFor([plot] { return drawnChargePhase(plot) >= 0; }, Timeout)) {
        *error = QStringLiteral("no charge curve was drawn");
        return false;
    }
    return true;
}

QString checkChargeVoltage(const QImage& picture, SceneContext&)
{
    ChargeVoltagePlot* plot = shownChargeVoltagePlot;
    if (!plot)
        return QStringLiteral("the plot is gone");
    const int phase = drawnChargePhase(plot);
    if (phase < 0)
        return QStringLiteral("no charge curve");
    const QColor colour =
        GlobalConfiguration::instance()->phaseColor(phase, GlobalConfiguration::CurrentStyle);
    QWidget* canvas = plot->ui().scopeDetailsPlot->widget()->plot()->canvas();
    if (canvasHolds(picture, plot, canvas, colour))
        return QString();
    return QStringLiteral("the charge colour %1 is not in the detail canvas").arg(colour.name());
}

// Whether the canvas area of the picture holds a pixel of the colour.
bool canvasHolds(const QImage& picture, QWidget* top, QWidget* canvas, const QColor& colour)
{
    const QRect area(canvas->mapTo(top, QPoint(0, 0)), canvas->size());
    const QImage part = picture.copy(area);
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            if (QColor(part.pixel(x, y)).rgb() == colour.rgb())
                return true;
        }
    }
    return false;
}

// The TDR plot: the peer's PD records hold the pulse pairs of two PD sites on the fixture cable,
// which the program locates while the measurement runs.
const QList<double> TdrSites{150.0, 400.0};
// Metres; one sample at 125 MHz is 0.64 m at 1.6e8 m/s.
constexpr double TdrTolerance = 1.0;

QPointer<TdrPlot> shownTdrPlot;

struct EventPair
{
    int id = 0; // of the pulse; the reflection has -id
    double pulse = 0.0;
    double echo = 0.0;
};

// The event cursor pairs the overview of the plot shows, with their times.
QList<EventPair> overviewPairs(TdrPlot* plot, int* phaseOut = nullptr)
{
    ScopeOverviewPlotWidget* overview = plot->ui().scopeOverviewPlot;
    for (int phase = 0; phase < 3; ++phase) {
        TdrPlotViewModel* model = plot->overviewModel(phase);
        if (!model)
            continue;
        QList<EventPair> pairs;
        for (int key : model->keys()) {
            for (const auto& entry : model->cursorsByKey(key)) {
                PlotCursor* cursor = entry.first;
                if (!cursor || cursor->id() <= 0)
                    continue;
                bool ok = false;
                bool echoOk = false;
                const double pulse = overview->cursorPosition(cursor->id(), &ok);
                const double echo = overview->cursorPosition(-cursor->id(), &echoOk);
                if (ok && echoOk)
                    pairs.append({cursor->id(), pulse, echo});
            }
        }
        if (!pairs.isEmpty()) {
            if (phaseOut)
                *phaseOut = phase;
            return pairs;
        }
    }
    return {};
}

// The site a pair points at: its reflection comes 2 (L - x) / v after the pulse.
double pairSite(const EventPair& pair, double length, double velocity)
{
    return length - std::abs(pair.echo - pair.pulse) * velocity / 2.0;
}

// Whether every site has a pair in the overview and no pair points elsewhere.
QString checkTdrPairs(TdrPlot* plot, double length, double velocity)
{
    const QList<EventPair> pairs = overviewPairs(plot);
    if (pairs.isEmpty())
        return QStringLiteral("the overview shows no event cursor pair");
    QStringList found;
    for (const EventPair& pair : pairs)
        found << QString::number(pairSite(pair, length, velocity), 'f', 2);
    for (double site : TdrSites) {
        const bool present = std::any_of(pairs.cbegin(), pairs.cend(), [&](const EventPair& pair) {
            return std::abs(pairSite(pair, length, velocity) - site) <= TdrTolerance;
        });
        if (!present)
            return QStringLiteral("no pair at %1 m (pairs at %2 m)")
                .arg(site)
                .arg(found.join(QStringLiteral(", ")));
    }
    for (const EventPair& pair : pairs) {
        const double x = pairSite(pair, length, velocity);
        if (std::none_of(TdrSites.cbegin(), TdrSites.cend(),
                         [x](double site) { return std::abs(x - site) <= TdrTolerance; }))
            return QStringLiteral("a pair at %1 m matches no site").arg(x);
    }
    return QString();
}

double tdrCableLength(SceneContext& context)
{
    return context.cable()->phaseLength(0);
}

double tdrCableVelocity(SceneContext& context)
{
    return context.cable()->velocity(0);
}

bool prepareTdr(SceneContext& context, QString* error)
{
    const double length = tdrCableLength(context);
    const double velocity = tdrCableVelocity(context);
    const QJsonObject pairs{{"length_m", length},
                            {"velocity_m_s", velocity},
                            {"sample_rate_hz", 1.25e8},
                            {"sites_m", QJsonArray{TdrSites[0], TdrSites[1]}},
                            {"amplitude", 12000},
                            {"reflection", 0.8},
                            {"width", 3.0},
                            {"noise", 40},
                            // After the 0.5 ms the plugin cuts off behind each trigger.
                            {"first_sample", 66000},
                            {"spacing", 4000}};
    LiveOptions options;
    options.pulsePairs = pairs;
    if (!prepareLiveMeasurementWith(context, error, options))
        return false;
    auto* plot = context.hostAlone(new TdrPlot);
    plot->setObjectName(QStringLiteral("tdrPlot"));
    plot->setOverviewVisible(true);
    plot->setInteractionEnabled(true);
    shownTdrPlot = plot;
    plot->setTask(CoreContext::instance()->taskController()->currentTask(), 0, true);
    if (!SceneContext::waitFor([&] { return checkTdrPairs(plot, length, velocity).isEmpty(); },
                               Timeout)) {
        *error = checkTdrPairs(plot, length, velocity);
        return false;
    }
    return true;
}

// The canvas columns of the overview's pair cursors when the picture was taken.
QList<QPair<int, int>> grabbedTdrColumns;

// The overview draws a chunk's curve and its located pairs. Between two chunks of the live
// measurement it can briefly hold the cursors of the new chunk before its curve arrives.
bool tdrShowsPairs(TdrPlot* plot, SceneContext& context)
{
    if (!checkTdrPairs(plot, tdrCableLength(context), tdrCableVelocity(context)).isEmpty())
        return false;
    QwtPlot* overview = plot->ui().scopeOverviewPlot->plot();
    const QwtPlotItemList curves = overview->itemList(QwtPlotItem::Rtti_PlotCurve);
    const bool drawn = std::any_of(curves.cbegin(), curves.cend(), [](QwtPlotItem* item) {
        return static_cast<QwtPlotCurve*>(item)->dataSize() > 0;
    });
    const QwtInterval shown = overview->axisInterval(QwtPlot::xBottom);
    const QList<EventPair> pairs = overviewPairs(plot);
    return drawn && std::all_of(pairs.cbegin(), pairs.cend(), [&](const EventPair& pair) {
               return shown.contains(pair.pulse) && shown.contains(pair.echo);
           });
}

QImage grabTdr(SceneContext& context)
{
    grabbedTdrColumns.clear();
    QPointer<TdrPlot> plot = shownTdrPlot;
    if (!plot)
        return QImage();
    // Nothing is processed between this wait and the picture, so both show the same chunk.
    SceneContext::waitFor([&] { return plot && tdrShowsPairs(plot, context); }, Timeout);
    if (!plot)
        return QImage();
    // Taken in one step with the picture, before a new chunk can move the cursors; the canvas
    // paints from the image of its last replot, so that is brought up to date first.
    ScopeOverviewPlotWidget* overview = plot->ui().scopeOverviewPlot;
    overview->plot()->replot();
    for (const EventPair& pair : overviewPairs(plot)) {
        for (int id : {pair.id, -pair.id}) {
            const double x =
                overview->plot()->transform(QwtPlot::xBottom, overview->cursorPosition(id));
            grabbedTdrColumns.append(qMakePair(id, qRound(x)));
        }
    }
    return plot->grab().toImage();
}

QString checkTdr(const QImage& picture, SceneContext& context)
{
    TdrPlot* plot = shownTdrPlot;
    if (!plot)
        return QStringLiteral("the plot is gone");
    const QString pairs = checkTdrPairs(plot, tdrCableLength(context), tdrCableVelocity(context));
    if (!pairs.isEmpty())
        return pairs;
    // Each cursor of the pairs is drawn at its time: a dark vertical line (solid or dashed)
    // down the canvas column of its position, where the curve alone darkens a few pixels. The
    // columns are those of the moment of the grab: the live measurement moves on afterwards.
    QWidget* canvas = plot->ui().scopeOverviewPlot->plot()->canvas();
    const QPoint origin = canvas->mapTo(plot, QPoint(0, 0));
    if (grabbedTdrColumns.isEmpty())
        return QStringLiteral("no cursor columns were taken with the picture");
    for (const auto& cursorColumn : qAsConst(grabbedTdrColumns)) {
        const int id = cursorColumn.first;
        const int column = cursorColumn.second;
        int dark = 0;
        for (int y = origin.y(); y < origin.y() + canvas->height(); ++y) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = origin.x() + column + dx;
                if (x >= 0 && x < picture.width() && y < picture.height() &&
                    qGray(picture.pixel(x, y)) < 80) {
                    ++dark;
                    break;
                }
            }
        }
        if (dark < canvas->height() / 4)
            return QStringLiteral("cursor %1 is not drawn at column %2").arg(id).arg(column);
    }
    return QString();
}

const bool tdrRegistered = SceneRegistry::add(
    {QStringLiteral("tdr-plot"),
     QStringLiteral("The TDR plot alone during a live measurement of pulse pairs of two PD sites"),
     prepareTdr, checkTdr, grabTdr});

// The PRPD plot of the phase the live measurement records.
QPointer<PrPdPlot> shownPrPdPlot;

PlotSpectroCurve* drawnPattern(PrPdPlot* plot)
{
    PlotSpectroCurve* curve = plot->ui().prpd->dataCurve(plot->ui().prpd->phase());
    return curve && curve->series() && curve->series()->size() > 0 ? curve : nullptr;
}

bool preparePrPd(SceneContext& context, QString* error)
{
    // The charges of the plain live scenario lie far above the pattern's charge axis (1 pC to
    // 100 nC at the fixture calibration); small pulse-pair charges of some nC fall on it.
    const QJsonObject pairs{{"length_m", tdrCableLength(context)},
                            {"velocity_m_s", tdrCableVelocity(context)},
                            {"sites_m", QJsonArray{TdrSites[0], TdrSites[1]}},
                            {"amplitude", 5},
                            {"first_sample", 66000},
                            {"spacing", 4000}};
    LiveOptions options;
    options.pulsePairs = pairs;
    if (!prepareLiveMeasurementWith(context, error, options))
        return false;
    TaskController* controller = CoreContext::instance()->taskController();
    Measurement* measurement = controller->currentMeasurement();
    if (!measurement || !measurement->data() || measurement->data()->phaseIds().isEmpty()) {
        *error = QStringLiteral("the live measurement records no phase");
        return false;
    }
    QList<int> phases = measurement->data()->phaseIds().values();
    std::sort(phases.begin(), phases.end());
    auto* plot = context.hostAlone(new PrPdPlot);
    plot->setObjectName(QStringLiteral("prpdPlot"));
    shownPrPdPlot = plot;
    plot->setMeasurement(controller->currentTask(), measurement, phases.first());
    if (!SceneContext::waitFor([plot] { return drawnPattern(plot) != nullptr; }, Timeout)) {
        *error = QStringLiteral("no pattern was drawn for phase %1").arg(phases.first());
        return false;
    }
    return true;
}

// Where the pattern's cells lie in the plot when the picture is taken: the live measurement
// keeps adding cells afterwards.
QList<QPoint> grabbedPrPdCells;

QImage grabPrPd(SceneContext&)
{
    grabbedPrPdCells.clear();
    PrPdPlot* plot = shownPrPdPlot;
    if (!plot)
        return QImage();
    if (PlotSpectroCurve* curve = drawnPattern(plot)) {
        QwtPlot* qwt = curve->plot();
        QWidget* canvas = qwt->canvas();
        const QPoint origin = canvas->mapTo(plot, QPoint(0, 0));
        for (size_t i = 0; i < curve->series()->size(); ++i) {
            const QwtPoint3D cell = curve->series()->sample(i);
            const QPoint at = origin + QPoint(qRound(qwt->transform(curve->xAxis(), cell.x())),
                                              qRound(qwt->transform(curve->yAxis(), cell.y())));
            if (QRect(origin, canvas->size()).contains(at))
                grabbedPrPdCells.append(at);
        }
    }
    return plot->grab().toImage();
}

// Every cell of the pattern is drawn at its place in colour.
QString checkPrPd(const QImage& picture, SceneContext&)
{
    if (!shownPrPdPlot)
        return QStringLiteral("the plot is gone");
    if (grabbedPrPdCells.isEmpty())
        return QStringLiteral("no cell of the pattern lies in the canvas");
    for (const QPoint& at : qAsConst(grabbedPrPdCells)) {
        // The small dots are drawn smoothly over the grey canvas: a cell shows as a coloured
        // pixel at its place, where the canvas, its grid and the axis texts are grey.
        bool coloured = false;
        for (int dy = -2; dy <= 2 && !coloured; ++dy) {
            for (int dx = -2; dx <= 2 && !coloured; ++dx) {
                const QColor pixel(picture.pixel(at + QPoint(dx, dy)));
                coloured = pixel.hsvSaturation() >= 80 && pixel.value() >= 80;
            }
        }
        if (!coloured)
            return QStringLiteral("the cell at (%1, %2) is not drawn").arg(at.x()).arg(at.y());
    }
    return QString();
}

const bool prpdRegistered = SceneRegistry::add(
    {QStringLiteral("prpd-plot"),
     QStringLiteral("The PRPD plot alone during a live measurement, the recorded phase"),
     preparePrPd, checkPrPd, grabPrPd});

// The PRPD page of a stored task: one measurement per phase, recorded from the raw charge and
// the raw test voltage that the PD device delivers, saved and loaded again from its files; events
// of L2 selected.
constexpr int SelectedPhase = 1;
QPointer<PrpdTabWidget> shownPrpdTabs;
std::vector<std::unique_ptr<MappingEvent>> selectedPrpdEvents;

// Discharges of the phase in every period: a group around 80 degrees and a smaller one around
// 260 degrees, charges spread over a decade.
QList<GuiTest::RecordedPulse> recordedPulses(int phase)
{
    using namespace GuiTest;
    QList<RecordedPulse> pulses;
    const int periods = int(RecordedChunks * RecordedChunkSeconds * RecordedFrequency);
    for (int k = 0; k < periods; ++k) {
        for (int j = 0; j < 4; ++j) {
            const double positive = 60.0 + (k * 11 + j * 17 + phase * 7) % 40;
            const double negative = 240.0 + (k * 13 + j * 7 + phase * 5) % 40;
            pulses.append({(k + positive / 360.0) / RecordedFrequency,
                           float((2 + (k * 5 + j * 3 + phase) % 18) * 2.5e-11)});
            pulses.append({(k + negative / 360.0) / RecordedFrequency,
                           float((1 + (k * 7 + j * 5 + phase) % 12) * 2e-11)});
        }
    }
    return pulses;
}

// A measurement of the phase as a PD device records it during a sine test; saved.
Measurement* recordPhase(Task* task, const ManagedDeviceUuid& device, int phase)
{
    Measurement* measurement = GuiTest::recordRawPhase(task, device, phase, recordedPulses(phase));
    if (!measurement || !CoreContext::instance()->backgroundWorker()->waitForIdle(Timeout) ||
        !measurement->save())
        return nullptr;
    return measurement;
}

bool preparePrpdTabs(SceneContext& context, QString* error)
{
    Task* task = GuiTest::buildTask({context.cable()->id(), {}, true});
    if (!task) {
        *error = QStringLiteral("no task");
        return false;
    }
    const ManagedDeviceUuid device(QUuid(QStringLiteral("{5e0c0000-0000-4000-8000-00000000a001}")));
    QList<QPointer<Measurement>> recorded;
    for (int phase = 0; phase < 3; ++phase) {
        recorded << recordPhase(task, device, phase);
        if (!recorded.last()) {
            *error = QStringLiteral("L%1 was not recorded").arg(phase + 1);
            return false;
        }
    }
    if (!SceneContext::waitFor(
            [&recorded] {
                return std::all_of(
                    recorded.cbegin(), recorded.cend(),
                    [](const QPointer<Measurement>& m) { return m && m->isSaved(); });
            },
            Timeout)) {
        *error = QStringLiteral("the measurements were not saved");
        return false;
    }
    // Loaded again from the files, as a stored task is.
    task->freeMeasurements();
    task->loadMeasurements();
    if (!SceneContext::waitFor(
            [task] { return task->isLoaded() && task->measurementIds().size() == 3; }, Timeout)) {
        *error = QStringLiteral("the measurements were not loaded again");
        return false;
    }

    auto* tabs = context.hostAlone(new PrpdTabWidget);
    shownPrpdTabs = tabs;
    tabs->setTask(task);
    // Five discharges of L2 from the fourth period on, where the phase of the test voltage is
    // known.
    selectedPrpdEvents.clear();
    QList<UiMappingEvent> selection;
    const QList<GuiTest::RecordedPulse> pulses = recordedPulses(SelectedPhase);
    for (int i = 0; i < 5; ++i) {
        const GuiTest::RecordedPulse& pulse = pulses.at(24 + 7 * i);
        selectedPrpdEvents.push_back(
            std::make_unique<MappingEvent>(i + 1, 100.0 + 50 * i, pulse.charge, true, pulse.time,
                                           0.0, 0.0, 0x04, 0, SelectedPhase));
        selection << UiMappingEvent(SelectedPhase, selectedPrpdEvents.back().get());
    }
    tabs->setFilterEvents(selection);
    PrPdPlotViewModel* model = tabs->frame(SelectedPhase)->plot()->viewModel();
    const auto counted = [model] {
        float sum = 0.0f;
        for (const QVector3D& cell : model->prPdData())
            sum += cell.z();
        return sum;
    };
    if (!SceneContext::waitFor([&] { return counted() == float(selection.size()); }, Timeout)) {
        *error = QStringLiteral("the frame of L%1 counts %2 discharges instead of the %3 selected")
                     .arg(SelectedPhase + 1)
                     .arg(double(counted()))
                     .arg(selection.size());
        return false;
    }
    for (int phase : {0, 2}) {
        PrPdPlot* other = tabs->frame(phase)->plot();
        if (!SceneContext::waitFor([other] { return drawnPattern(other) != nullptr; }, Timeout)) {
            *error = QStringLiteral("no pattern was drawn in the frame of L%1").arg(phase + 1);
            return false;
        }
    }
    return true;
}

QImage grabPrpdTabs(SceneContext& context)
{
    PrpdTabWidget* tabs = shownPrpdTabs;
    if (!tabs)
        return QImage();
    shownPrPdPlot = tabs->frame(SelectedPhase)->plot();
    grabPrPd(context);
    // The cells lie in the plot's coordinates; the check reads them in the page's picture.
    const QPoint offset = shownPrPdPlot->mapTo(tabs, QPoint(0, 0));
    for (QPoint& at : grabbedPrPdCells)
        at += offset;
    return tabs->grab().toImage();
}

QString checkPrpdTabs(const QImage& picture, SceneContext& context)
{
    PrpdTabWidget* tabs = shownPrpdTabs;
    if (!tabs)
        return QStringLiteral("the page is gone");
    const QList<PrPdFilterEvent>& filter = tabs->frame(SelectedPhase)->plot()->filterEvents();
    if (filter.size() != int(selectedPrpdEvents.size()))
        return QStringLiteral("the frame of L2 is restricted to %1 events").arg(filter.size());
    for (int phase : {0, 2}) {
        if (!tabs->frame(phase)->plot()->filterEvents().isEmpty())
            return QStringLiteral("the frame of L%1 is restricted too").arg(phase + 1);
    }
    return checkPrPd(picture, context);
}

const bool prpdTabsRegistered = SceneRegistry::add(
    {QStringLiteral("prpd-tabs"),
     QStringLiteral("The PRPD page of a stored task, events of L2 selected"), preparePrpdTabs,
     checkPrpdTabs, grabPrpdTabs});

QPointer<DeveloperPlot> shownDeveloperPlot;

// The list index of a channel drawn in the overview; -1 while none is.
int drawnChannel(DeveloperPlot* plot)
{
    for (int index = 0; index < plot->ui().channelList->count(); ++index) {
        QwtPlotCurve* curve = plot->ui().overviewPlot->dataset(index);
        if (curve && curve->dataSize() > 0)
            return index;
    }
    return -1;
}

bool prepareDeveloper(SceneContext& context, QString* error)
{
    if (!prepareLiveMeasurement(context, error))
        return false;
    auto* plot = context.hostAlone(new DeveloperPlot);
    plot->setObjectName(QStringLiteral("developerPlot"));
    plot->ui().plotWidgetSplitter->setSizes({300, 400});
    shownDeveloperPlot = plot;
    QListWidget* list = plot->ui().channelList;
    if (list->count() == 0) {
        *error = QStringLiteral("the task's device lists no channel");
        return false;
    }
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setCheckState(Qt::Checked);
    if (!SceneContext::waitFor([plot] { return drawnChannel(plot) >= 0; }, Timeout)) {
        QStringList names;
        for (int row = 0; row < list->count(); ++row)
            names << list->item(row)->text();
        *error = QStringLiteral("none of the ticked channels was drawn (%1)")
                     .arg(names.join(QStringLiteral(", ")));
        return false;
    }
    return true;
}

QString checkDeveloper(const QImage& picture, SceneContext&)
{
    DeveloperPlot* plot = shownDeveloperPlot;
    if (!plot)
        return QStringLiteral("the plot is gone");
    const int index = drawnChannel(plot);
    if (index < 0)
        return QStringLiteral("no channel drawn");
    const QColor colour = GlobalConfiguration::instance()->curveColor(index);
    if (!canvasHolds(picture, plot, plot->ui().overviewPlot->plot()->canvas(), colour))
        return QStringLiteral("the channel colour %1 is not in the overview").arg(colour.name());
    return QString();
}

const bool developerRegistered = SceneRegistry::add(
    {QStringLiteral("developer-plot"),
     QStringLiteral("The developer plot alone during a live measurement, one channel ticked"),
     prepareDeveloper, checkDeveloper, [](SceneContext&) {
         return shownDeveloperPlot ? shownDeveloperPlot->grab().toImage() : QImage();
     }});

const bool registered = SceneRegistry::add(
    {QStringLiteral("charge-voltage-plot"),
     QStringLiteral("The charge-voltage plot alone during a live measurement"),
     prepareChargeVoltage, checkChargeVoltage, [](SceneContext&) {
         return shownChargeVoltagePlot ? shownChargeVoltagePlot->grab().toImage() : QImage();
     }});

} // namespace

// The PD mapping view and the screens around it, each alone in a 1280 x 800 window: the mapping
// plot during a live measurement of pulse pairs of two PD sites, the mapping plot of a stored
// task in manual analysis, the position-marker list and the rating view of a stored task.

#include "scenes.h"

#include "guifixtures.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/segment.h"
#include "cables/segmentisolation.h"
#include "cables/terminator.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/data.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "plots/cableplanwidget.h"
#include "plots/mappingevent.h"
#include "plots/mappingplotwidget.h"
#include "plots/phaseviewmodel.h"
#include "plots/plotcursor.h"
#include "plots/qwtplotex.h"
#include "plots/segmentviewmodel.h"
#include "ui/cables/cableplan.h"
#include "ui/kit/tableview.h"
#include "ui/plotscreens/adviceplot.h"
#include "ui/plotscreens/importantpositionsselectiondialog.h"
#include "ui/plotscreens/mappingplot.h"
#include "viewmodels/plots/mappingplotviewmodel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <qwt_plot_canvas.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Timeout = 20000;

double cableLength(SceneContext& context)
{
    return context.cable()->phaseLength(0);
}

// The phases of the running measurement, in order.
QList<int> livePhases()
{
    Measurement* measurement = CoreContext::instance()->taskController()->currentMeasurement();
    if (!measurement || !measurement->data())
        return {};
    QList<int> phases = measurement->data()->phaseIds().values();
    std::sort(phases.begin(), phases.end());
    return phases;
}

// Whether every site has a located event of the phase and no event lies elsewhere; the reason
// when not.
QString checkSites(MappingPlotViewModel* model, double length)
{
    if (!model)
        return QStringLiteral("no view model for the phase");
    QList<double> positions;
    for (const MappingEvent* event : model->events())
        positions << event->position();
    return checkLocatedSites(positions, length);
}

// Whether the picture holds, near the place of each point (widget coordinates of the grabbed
// top widget), a pixel of the colour.
QString colourNear(const QImage& picture, const QList<QPoint>& points, const QColor& colour,
                   int reach)
{
    for (const QPoint& at : points) {
        bool hit = false;
        for (int dy = -reach; dy <= reach && !hit; ++dy) {
            for (int dx = -reach; dx <= reach && !hit; ++dx) {
                const QPoint p = at + QPoint(dx, dy);
                hit = picture.rect().contains(p) && QColor(picture.pixel(p)).rgb() == colour.rgb();
            }
        }
        if (!hit)
            return QStringLiteral("no %1 pixel near (%2, %3)")
                .arg(colour.name())
                .arg(at.x())
                .arg(at.y());
    }
    return QString();
}

// Where the events of the phase lie in the plot's top widget, those inside the canvas.
QList<QPoint> eventPlaces(MappingPlot* plot, int phase)
{
    QList<QPoint> places;
    MappingPlotViewModel* model = plot->viewModel(phase);
    if (!model)
        return places;
    QwtPlot* qwt = plot->plotWidget()->plot();
    QWidget* canvas = qwt->canvas();
    const QPoint origin = canvas->mapTo(plot, QPoint(0, 0));
    const QSet<int> selected = plot->plotWidget()->selectedEvents();
    for (const MappingEvent* event : model->events()) {
        if (event->phaseIndex() != phase || selected.contains(event->id()))
            continue;
        const QPoint at(qRound(qwt->transform(QwtPlot::xBottom, event->position())),
                        qRound(qwt->transform(QwtPlot::yLeft, std::abs(event->charge()))));
        if (QRect(QPoint(0, 0), canvas->size()).contains(at))
            places.append(origin + at);
    }
    return places;
}

// Whether every shown button of the top toolbar has the width its text needs, lies inside the
// toolbar and clear of the selected event's values, and, when asked, every value is shown in
// full; the reason when not.
QString checkTopToolbar(MappingPlot* plot, bool valuesInFull)
{
    auto* toolbar = plot->findChild<QWidget*>(QStringLiteral("topToolbarWidget"));
    if (!toolbar || !toolbar->isVisible())
        return QStringLiteral("the top toolbar is not shown");
    if (toolbar->sizeHint().width() > toolbar->width())
        return QStringLiteral("the top toolbar asks for %1 of %2 pixels")
            .arg(toolbar->sizeHint().width())
            .arg(toolbar->width());
    auto* info = plot->findChild<QWidget*>(QStringLiteral("selectedEventInfoWidget"));
    const QRect infoArea = info && info->isVisible()
                               ? QRect(info->mapTo(toolbar, QPoint(0, 0)), info->size())
                               : QRect();
    for (QAbstractButton* button : toolbar->findChildren<QAbstractButton*>()) {
        if (!button->isVisible())
            continue;
        const QRect area(button->mapTo(toolbar, QPoint(0, 0)), button->size());
        if (button->width() < button->sizeHint().width())
            return QStringLiteral("%1 is %2 pixels wide, its text needs %3")
                .arg(button->objectName())
                .arg(button->width())
                .arg(button->sizeHint().width());
        if (!toolbar->rect().contains(area))
            return QStringLiteral("%1 reaches out of the toolbar").arg(button->objectName());
        if (area.intersects(infoArea))
            return QStringLiteral("%1 overlaps the event values").arg(button->objectName());
    }
    if (valuesInFull && infoArea.isValid()) {
        for (const char* name : {"pdLevelLabel", "voltageLabel", "pidLabel", "positionLabel",
                                 "operationModeLabel", "classLabel"}) {
            auto* label = info->findChild<QLabel*>(QLatin1String(name));
            if (!label || label->width() < label->sizeHint().width())
                return QStringLiteral("%1 \"%2\" is shortened")
                    .arg(QLatin1String(name), label ? label->text() : QString());
        }
    }
    return QString();
}

// --- The mapping plot live ----------------------------------------------------------------

QPointer<MappingPlot> shownLivePlot;
int livePhase = -1;
QList<QPoint> grabbedLivePlaces;

bool prepareMappingLive(SceneContext& context, QString* error)
{
    if (!prepareLiveMeasurementWith(context, error, pulsePairOptions(context)))
        return false;
    const QList<int> phases = livePhases();
    if (phases.isEmpty()) {
        *error = QStringLiteral("the live measurement records no phase");
        return false;
    }
    livePhase = phases.first();
    auto* plot = context.hostAlone(new MappingPlot);
    plot->setObjectName(QStringLiteral("mappingPlot"));
    shownLivePlot = plot;
    plot->setLiveMode(true);
    plot->setTask(CoreContext::instance()->taskController()->currentTask());
    const double length = cableLength(context);
    if (!SceneContext::waitFor(
            [plot, length] { return checkSites(plot->viewModel(livePhase), length).isEmpty(); },
            Timeout)) {
        *error = checkSites(plot->viewModel(livePhase), length);
        return false;
    }
    return true;
}

QImage grabMappingLive(SceneContext&)
{
    grabbedLivePlaces.clear();
    MappingPlot* plot = shownLivePlot;
    if (!plot)
        return QImage();
    // The places are taken in one step with the picture: the live measurement adds events.
    plot->plotWidget()->plot()->replot();
    grabbedLivePlaces = eventPlaces(plot, livePhase);
    return plot->grab().toImage();
}

QString checkMappingLive(const QImage& picture, SceneContext& context)
{
    MappingPlot* plot = shownLivePlot;
    if (!plot)
        return QStringLiteral("the plot is gone");
    const QString sites = checkSites(plot->viewModel(livePhase), cableLength(context));
    if (!sites.isEmpty())
        return sites;
    if (grabbedLivePlaces.isEmpty())
        return QStringLiteral("no event of phase %1 lies in the canvas").arg(livePhase);
    // The task's calibration turns the peer's pulses into charges of a real PD site: some ten
    // pC to some nC, not the raw pulse heights.
    for (const MappingEvent* event : plot->viewModel(livePhase)->events()) {
        const double charge = std::abs(event->charge());
        if (charge < 10e-12 || charge > 10e-9)
            return QStringLiteral("an event at %1 m has %2 C, no charge of a PD site")
                .arg(event->position())
                .arg(charge);
    }
    const QString toolbar = checkTopToolbar(plot, true);
    if (!toolbar.isEmpty())
        return toolbar;
    // Each event is drawn as a symbol in its phase's colour at its place.
    const QColor colour =
        GlobalConfiguration::instance()->phaseColor(livePhase, GlobalConfiguration::CurrentStyle);
    return colourNear(picture, grabbedLivePlaces, colour, 4);
}

// --- Stored tasks ------------------------------------------------------------------------

// A located event of a measurement at 12 kV that the operator classified (valid by default):
// the locator's statistics rate the system class of stored events anew, the operator's stays.
PdLocEvent storedEvent(double time, double position, double charge, int classFlags = 0x20)
{
    PdLocEvent event = GuiTest::pdEvent(time, position, charge, classFlags);
    event.setTestVoltage(12000.0);
    return event;
}

// A task on the fixture cable with one stored measurement per phase named, holding the events.
Task* storedTask(SceneContext& context, const QHash<int, QList<PdLocEvent>>& eventsByPhase,
                 QString* error)
{
    Task* task = GuiTest::buildTask({context.cable()->id(), {}, true});
    if (!task) {
        *error = QStringLiteral("no task");
        return nullptr;
    }
    QList<int> phases = eventsByPhase.keys();
    std::sort(phases.begin(), phases.end());
    for (int phase : phases) {
        GuiTest::MeasurementSpec spec;
        spec.semantic = 7;
        spec.phase = phase;
        spec.cableLength = cableLength(context);
        spec.velocity = context.cable()->velocity(0);
        spec.charge = {{0.0, QVector<float>(1000, 1e-12f)}};
        spec.events = eventsByPhase.value(phase);
        if (!GuiTest::buildMeasurement(task, spec).saved) {
            *error = QStringLiteral("the measurement of phase %1 was not saved").arg(phase);
            return nullptr;
        }
    }
    return task;
}

// Events spread over the cable with charges of some ten to some hundred pC; every fifth is one
// the operator left unknown.
QList<PdLocEvent> spreadEvents(double length, int count, int seed)
{
    QList<PdLocEvent> events;
    for (int i = 0; i < count; ++i) {
        const double position = length * (0.05 + 0.9 * ((i * 37 + seed * 11) % 100) / 100.0);
        const double charge = (20.0 + ((i * 53 + seed * 7) % 400)) * 1e-12;
        events << storedEvent(0.001 * (i + 1), position, charge, i % 5 == 4 ? 0x10 : 0x20);
    }
    return events;
}

QPointer<MappingPlot> shownStoredPlot;
int storedSelectedId = 0;

bool prepareMappingStored(SceneContext& context, QString* error)
{
    const int phase = 1;
    Task* task = storedTask(context, {{phase, spreadEvents(cableLength(context), 40, 1)}}, error);
    if (!task)
        return false;
    auto* plot = context.hostAlone(new MappingPlot);
    plot->setObjectName(QStringLiteral("mappingPlot"));
    shownStoredPlot = plot;
    plot->setLiveMode(false);
    plot->setTask(task);
    if (!SceneContext::waitFor(
            [plot, phase] {
                return plot->viewModel(phase) && plot->viewModel(phase)->events().size() >= 30;
            },
            Timeout)) {
        *error = QStringLiteral("the stored events did not arrive");
        return false;
    }
    plot->findChild<QAbstractButton*>(QStringLiteral("filterButton"))->click();
    plot->findChild<QAbstractButton*>(QStringLiteral("manualAnalysisButton"))->click();
    // The event of the highest charge, which lies inside the shown area.
    const QVector<MappingEvent*> events = plot->viewModel(phase)->events();
    const MappingEvent* highest = *std::max_element(
        events.cbegin(), events.cend(), [](const MappingEvent* a, const MappingEvent* b) {
            return std::abs(a->charge()) < std::abs(b->charge());
        });
    storedSelectedId = highest->id();
    plot->selectEvent(storedSelectedId);
    if (!SceneContext::waitFor(
            [plot] {
                auto* pid = plot->findChild<QLabel*>(QStringLiteral("pidLabel"));
                return pid && pid->isVisible() && pid->text() == QString::number(storedSelectedId);
            },
            Timeout)) {
        *error = QStringLiteral("the selected event's values are not shown");
        return false;
    }
    return true;
}

QString checkMappingStored(const QImage& picture, SceneContext&)
{
    MappingPlot* plot = shownStoredPlot;
    if (!plot)
        return QStringLiteral("the plot is gone");
    for (const char* name : {"pdRangeWidget", "voltageRangeWidget", "selectedEventInfoWidget"}) {
        QWidget* widget = plot->findChild<QWidget*>(QLatin1String(name));
        if (!widget || !widget->isVisible())
            return QStringLiteral("%1 is not shown").arg(QLatin1String(name));
    }
    if (plot->eventSelection().selectedIds() != QSet<int>{storedSelectedId})
        return QStringLiteral("the selection is not the one event");
    // The value labels are drawn: their area holds dark text pixels.
    for (const char* name : {"pidLabel", "pdLevelLabel", "positionLabel"}) {
        auto* label = plot->findChild<QLabel*>(QLatin1String(name));
        if (!label || label->text().isEmpty())
            return QStringLiteral("%1 is empty").arg(QLatin1String(name));
        const QImage part = picture.copy(QRect(label->mapTo(plot, QPoint(0, 0)), label->size()));
        bool text = false;
        for (int y = 0; y < part.height() && !text; ++y) {
            for (int x = 0; x < part.width() && !text; ++x)
                text = part.pixel(x, y) != part.pixel(0, 0);
        }
        if (!text)
            return QStringLiteral("%1 is not drawn").arg(QLatin1String(name));
    }
    // Both ends of the PD-level range are written: the upper text at the right of the slider.
    auto* upper = plot->findChild<QWidget*>(QStringLiteral("pdRangeSlider"))
                      ->findChild<QLabel*>(QStringLiteral("maxLabel"));
    if (!upper || upper->text().isEmpty())
        return QStringLiteral("the upper PD level has no text");
    const QRect upperArea(upper->mapTo(plot, QPoint(upper->width() / 2, 0)),
                          QSize(upper->width() / 2, upper->height()));
    const QImage upperPart = picture.copy(upperArea);
    bool upperDrawn = false;
    for (int y = 0; y < upperPart.height() && !upperDrawn; ++y) {
        for (int x = 0; x < upperPart.width() && !upperDrawn; ++x)
            upperDrawn = qGray(upperPart.pixel(x, y)) < 100;
    }
    if (!upperDrawn)
        return QStringLiteral("the upper PD level \"%1\" is not drawn").arg(upper->text());
    // The voltage carries its unit, not just the number and "peak".
    auto* voltage = plot->findChild<QLabel*>(QStringLiteral("voltageLabel"));
    if (!voltage || voltage->text() != QStringLiteral("12 kV peak"))
        return QStringLiteral("the voltage \"%1\" has no unit")
            .arg(voltage ? voltage->text() : QString());
    // The filter panel scrolls vertically only and shows its contents in full width.
    auto* panel = plot->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    if (!panel || panel->horizontalScrollBar()->isVisible())
        return QStringLiteral("the filter panel scrolls sideways");
    if (panel->widget()->width() > panel->viewport()->width() ||
        panel->widget()->minimumSizeHint().width() > panel->viewport()->width())
        return QStringLiteral("the filter panel is cut at the right");
    // With manual analysis on, the buttons keep their texts beside the event's values.
    const QString toolbar = checkTopToolbar(plot, true);
    if (!toolbar.isEmpty())
        return toolbar;
    const QList<QPoint> places = eventPlaces(plot, 1);
    if (places.isEmpty())
        return QStringLiteral("no event lies in the canvas");
    return colourNear(picture, places.mid(0, 5), GlobalConfiguration::instance()->phaseColor(1), 4);
}

// --- The position-marker list -------------------------------------------------------------

QPointer<MappingPlot> shownMarkerPlot;
int markerRows = 0;
QString markerTitle;

int markerOf(MappingPlot* plot, int phase)
{
    MappingPlotViewModel* model = plot->viewModel(phase);
    if (!model)
        return 0;
    const auto cursors = model->importantPositionCursors();
    return cursors.isEmpty() ? 0 : cursors.first()->id();
}

bool prepareMarkers(SceneContext& context, QString* error)
{
    // Twenty events at one spot per phase give each phase an important position, a metre apart.
    QHash<int, QList<PdLocEvent>> events;
    for (int phase : {0, 1, 2}) {
        for (int i = 0; i < 20; ++i)
            events[phase] << storedEvent(0.001 * (i + 1), 200.0 + phase, 150e-12);
    }
    Task* task = storedTask(context, events, error);
    if (!task)
        return false;
    auto* plot = context.hostAlone(new MappingPlot);
    plot->setObjectName(QStringLiteral("mappingPlot"));
    shownMarkerPlot = plot;
    plot->setLiveMode(false);
    plot->setTask(task);
    if (!SceneContext::waitFor(
            [plot] { return markerOf(plot, 0) && markerOf(plot, 1) && markerOf(plot, 2); },
            Timeout)) {
        *error = QStringLiteral("not every phase shows an important position");
        return false;
    }
    return true;
}

// The list opens while a click is handled and closes with it: the picture is taken from inside
// the list's own event loop, the plot with the list drawn over it where it stands.
QImage grabMarkers(SceneContext&)
{
    MappingPlot* plot = shownMarkerPlot;
    if (!plot)
        return QImage();
    plot->plotWidget()->plot()->replot();
    QImage picture;
    markerRows = 0;
    markerTitle.clear();
    auto* poll = new QTimer;
    poll->setInterval(10);
    QDeadlineTimer deadline(Timeout);
    QObject::connect(poll, &QTimer::timeout, [&, poll, deadline]() {
        auto* dialog =
            qobject_cast<ImportantPositionsSelectionDialog*>(QApplication::activePopupWidget());
        if (!dialog)
            dialog =
                qobject_cast<ImportantPositionsSelectionDialog*>(QApplication::activeModalWidget());
        if (!dialog && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        if (!dialog)
            return;
        for (int pass = 0; pass < 5; ++pass)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        markerRows = dialog->view()->model() ? dialog->view()->model()->rowCount() : 0;
        markerTitle = dialog->windowTitle();
        picture = plot->grab().toImage();
        QPainter painter(&picture);
        const QPoint at = dialog->mapToGlobal(QPoint(0, 0)) - plot->mapToGlobal(QPoint(0, 0));
        painter.drawImage(at, dialog->grab().toImage());
        painter.end();
        dialog->reject();
    });
    poll->start();
    plot->onMultipleCursorsClicked({markerOf(plot, 2), markerOf(plot, 0), markerOf(plot, 1)},
                                   Qt::LeftButton);
    return picture;
}

QString checkMarkers(const QImage&, SceneContext&)
{
    if (!shownMarkerPlot)
        return QStringLiteral("the plot is gone");
    if (markerTitle != QStringLiteral("Position Marker Selection"))
        return QStringLiteral("the list did not open (title \"%1\")").arg(markerTitle);
    if (markerRows != 3)
        return QStringLiteral("the list has %1 rows, not 3").arg(markerRows);
    if (!shownMarkerPlot->findChildren<ImportantPositionsSelectionDialog*>().isEmpty())
        return QStringLiteral("a list is left behind");
    return QString();
}

// --- The rating view ----------------------------------------------------------------------

QPointer<AdvicePlot> shownAdvicePlot;
Task* adviceTask = nullptr;
Cable* adviceCable = nullptr;

// The colour the plan paints a rating in.
QColor ratingColour(double rating)
{
    static const char* const names[] = {"white", "green", "yellow", "orange", "red"};
    const int index = std::max(0, std::min(4, int(std::floor(5 * rating))));
    return GlobalConfiguration::instance()->styleAdjustedColor(QColor(QLatin1String(names[index])));
}

// The ratings of every segment of the cable's phases that the task holds.
QList<double> segmentRatings(Cable* cable, Task* task)
{
    QList<double> ratings;
    for (int phase : {0, 1, 2}) {
        for (Segment* segment : cable->segments(phase))
            ratings << task->segmentEvaluation(phase, segment->id());
    }
    return ratings;
}

bool prepareAdvice(SceneContext& context, QString* error)
{
    const double length = cableLength(context);
    // L1 quiet near the ends, L2 with strong events on its second section, L3 mild.
    QHash<int, QList<PdLocEvent>> events;
    for (int i = 0; i < 10; ++i) {
        events[0] << storedEvent(0.001 * (i + 1), 100.0 + i, 30e-12);
        events[1] << storedEvent(0.001 * (i + 1), length - 120.0 + i, 2500e-12);
        events[2] << storedEvent(0.001 * (i + 1), 60.0 + 3 * i, 400e-12);
    }
    // The sections' insulation rates by these thresholds of steps 0 to 3.
    if (SegmentIsolation* isolation =
            CoreContext::instance()->cableManager()->defaultSegmentIsolation()) {
        const QList<QPointF> thresholds{{0, 20e-12}, {1, 80e-12}, {2, 300e-12}, {3, 900e-12}};
        for (bool aged : {false, true})
            GlobalConfiguration::instance()->setEvaluationClasses(isolation->id(), thresholds,
                                                                  aged);
    }
    // A cable of one section per phase.
    GuiTest::CableSpec spec;
    spec.number = QStringLiteral("K-2042");
    spec.sectionLengths = {560.0, 560.0, 560.0};
    adviceCable = GuiTest::buildCable(spec);
    if (!adviceCable) {
        *error = QStringLiteral("no cable");
        return false;
    }
    Task* task = GuiTest::buildTask({adviceCable->id(), {}, true});
    if (!task) {
        *error = QStringLiteral("no task");
        return false;
    }
    for (int phase : {0, 1, 2}) {
        GuiTest::MeasurementSpec measurement;
        measurement.phase = phase;
        measurement.cableLength = 560.0;
        measurement.charge = {{0.0, QVector<float>(1000, 1e-12f)}};
        measurement.events = events.value(phase);
        if (!GuiTest::buildMeasurement(task, measurement).saved) {
            *error = QStringLiteral("not saved");
            return false;
        }
    }
    adviceTask = task;
    // Each element rated by its highest charge.
    GlobalConfiguration::instance()->setEventSelectionModel(0);
    auto* plot = context.hostAlone(new AdvicePlot);
    plot->setObjectName(QStringLiteral("advicePlot"));
    shownAdvicePlot = plot;
    plot->setTask(task);
    Cable* cable = adviceCable;
    if (!SceneContext::waitFor(
            [cable, task] {
                const QList<double> ratings = segmentRatings(cable, task);
                return std::count_if(ratings.cbegin(), ratings.cend(),
                                     [](double r) { return r >= 0.4; }) >= 2;
            },
            Timeout)) {
        QStringList state;
        for (int phase : {0, 1, 2}) {
            QStringList c;
            for (int e = 0; e < 5; ++e)
                c << QString::number(plot->charges(phase, e).size());
            state << QStringLiteral("p%1 ev %2 charges %3")
                         .arg(phase)
                         .arg(plot->viewModel(phase) ? plot->viewModel(phase)->events().size() : -1)
                         .arg(c.join(QLatin1Char('/')));
        }
        QStringList r;
        if (auto* widget = plot->findChild<CablePlanWidget*>()) {
            for (int phase : {0, 1, 2}) {
                if (auto* p = widget->phase(phase))
                    for (auto* e : p->elements())
                        r << QStringLiteral("plan%1:%2").arg(phase).arg(e->evaluation());
            }
        }
        for (double x : segmentRatings(cable, task))
            r << QString::number(x);
        *error = QStringLiteral("the events gave no ratings on the plan (%1; ratings %2; auto %3)")
                     .arg(state.join(QStringLiteral(", ")), r.join(QLatin1Char(' ')))
                     .arg(int(task->autoEvaluation()));
        return false;
    }
    // The plan is a Qt Quick scene that draws the ratings in its next frames.
    SceneContext::runEventsFor(500);
    return true;
}

QString checkAdvice(const QImage& picture, SceneContext&)
{
    AdvicePlot* plot = shownAdvicePlot;
    if (!plot)
        return QStringLiteral("the view is gone");
    CablePlan* plan = plot->cablePlan();
    const QImage part = picture.copy(QRect(plan->mapTo(plot, QPoint(0, 0)), plan->size()));
    QSet<QRgb> wanted;
    for (double rating : segmentRatings(adviceCable, adviceTask)) {
        if (rating >= 0.2)
            wanted.insert(ratingColour(rating).rgb());
    }
    if (wanted.isEmpty())
        return QStringLiteral("no segment is rated");
    QHash<QRgb, int> counts;
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            const QRgb pixel = QColor(part.pixel(x, y)).rgb();
            if (wanted.contains(pixel))
                ++counts[pixel];
        }
    }
    // Each rating colour paints a segment band, not a stray pixel.
    for (QRgb colour : wanted) {
        if (counts.value(colour) < 50)
            return QStringLiteral("the rating colour %1 is not on the plan")
                .arg(QColor(colour).name());
    }
    return QString();
}

const bool registered =
    SceneRegistry::add({QStringLiteral("mapping-live"),
                        QStringLiteral("The mapping plot during a live measurement of pulse "
                                       "pairs of two PD sites"),
                        prepareMappingLive, checkMappingLive, grabMappingLive}) &&
    SceneRegistry::add({QStringLiteral("mapping-stored"),
                        QStringLiteral("The mapping plot of a stored task in manual analysis, "
                                       "the filter panel open and one event selected"),
                        prepareMappingStored, checkMappingStored,
                        [](SceneContext&) {
                            if (!shownStoredPlot)
                                return QImage();
                            shownStoredPlot->plotWidget()->plot()->replot();
                            return shownStoredPlot->grab().toImage();
                        }}) &&
    SceneRegistry::add({QStringLiteral("position-markers"),
                        QStringLiteral("The list of position markers hit by one click on the "
                                       "mapping plot"),
                        prepareMarkers, checkMarkers, grabMarkers}) &&
    SceneRegistry::add({QStringLiteral("advice-plot"),
                        QStringLiteral("The rating view of a stored task"), prepareAdvice,
                        checkAdvice, [](SceneContext&) {
                            return shownAdvicePlot ? shownAdvicePlot->grab().toImage() : QImage();
                        }});

} // namespace

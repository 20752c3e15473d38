/*
 * Draws pulse recordings in a zoomable detail plot below an optional overview strip. The phases,
 * and the id for all phases, have their own overview, detail and mapping models; setTask or
 * setMeasurement feeds them, and their signals run the slots that draw. Overview models supply the
 * chunks and event times, goToEvent moves the overview window, and a moved window sets the
 * timespan of the detail models. setEvent instead ties the detail to one selected event. Cursor
 * sets carry a generation, by which a change is applied in place or the set is drawn anew.
 */
#include "ui/plotscreens/tdrplot.h"

#include "core/globalconfiguration.h"
#include "data/parameters/model/parameterhelper.h"
#include "data/parameters/parameterhelper.h"
#include "devices/idcounter.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "plots/axissettings.h"
#include "plots/datasettings.h"
#include "plots/gridsettings.h"
#include "plots/legendsettings.h"
#include "plots/mappingevent.h"
#include "plots/qwtplotcursor.h"
#include "plots/qwtplotex.h"
#include "plots/scopeoverviewplotwidget.h"
#include "plots/scopeplotwidget.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/splitter.h"
#include "ui/plotscreens/plotcursoridcounter.h"
#include "ui/plotscreens/plotlegend.h"
#include "viewmodels/measurementfilter.h"
#include "viewmodels/plots/mappingplotviewmodel.h"
#include "viewmodels/plots/tdrplotviewmodel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr int AllPhases = 1000;
constexpr int SensitivityPhase = 5;
constexpr int CurrentStyle = 4;
constexpr int LeftAxis = QwtPlot::yLeft;
constexpr int RightAxis = QwtPlot::yRight;
constexpr int BottomAxis = QwtPlot::xBottom;
// The part of the model's width that is shown before an event, as a factor. It runs from 0.1 to
// 1.1 in wheel steps of 0.1.
constexpr double MinimumPreTriggerFactor = 0.1;
constexpr double MaximumPreTriggerFactor = 1.1;
constexpr int SelectedEventKind = 10;

// Removes and appends the all-phases id so that it is there exactly once, and last, whether or not
// the configured list already holds it. The model maps are filled from this list.
QList<int> plotPhases()
{
    QList<int> phases = GlobalConfiguration::phaseList(true, false);
    phases.removeAll(AllPhases);
    phases.append(AllPhases);
    return phases;
}

// The calibration measurements whose events the mapping models carry; one set for the process.
const QSet<MeasurementFilter>& calibrationFilters()
{
    static const QSet<MeasurementFilter> filters{MeasurementFilter(2, true),
                                                 MeasurementFilter(3, true)};
    return filters;
}

QString reportingText(const char* text)
{
    return QCoreApplication::translate("Reporting", text);
}

double largestMagnitude(const QRectF& rect)
{
    // Both edges count, whichever is the larger: a rectangle from -3 to 2 gives 3.
    return std::max(std::abs(rect.top()), std::abs(rect.bottom()));
}

// An event's pulse cursor: labelled, movable as the plot allows, the second pulse of a pair
// dashed.
void styleEventCursor(QwtPlotCursor* item, bool secondPulse, bool movable)
{
    // An id without an item in the plot gives a null pointer, so callers may pass the result of
    // cursorItem straight on.
    if (!item)
        return;
    item->setFlag(QwtPlotCursor::Movable, movable);
    item->setAttribute(QwtPlotCursor::LabelVisibleAttribute, true);
    // The dash is more than looks: the kept-pair checks read it to tell which cursor of a pair was
    // the later one. A first pulse loses it because its item may have been the second one before
    // the pair turned round.
    if (secondPulse)
        item->setAttribute(QwtPlotCursor::PenStyleAttribute, int(Qt::DashLine));
    else
        item->removeAttribute(QwtPlotCursor::PenStyleAttribute);
}

} // namespace

TdrPlot::TdrPlot(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui)
{
    m_distanceCursor = new PlotCursor(int(plotCursorIdCounter().next()), this);
    buildForm();

    Ui& ui = *m_ui;
    connect(ui.scopeDetailsPlot, &ScopePlotWidget::zoomChanged, this, &TdrPlot::onZoomChanged);
    connect(ui.nextEventButton, &QPushButton::clicked, this, &TdrPlot::onNextEvent);
    connect(ui.prevEventButton, &QPushButton::clicked, this, &TdrPlot::onPreviousEvent);
    connect(ui.horizontalScrollBar, &QScrollBar::valueChanged, this, &TdrPlot::selectChunk);

    // The three models of a phase have separate jobs: the overview model feeds the strip and the
    // navigation, the detail model the large plot, and the mapping model only reports calibration
    // events.
    for (int phase : plotPhases()) {
        auto* overview = new TdrPlotViewModel(this);
        auto* detail = new TdrPlotViewModel(this);
        auto* mapping = new MappingPlotViewModel(this);
        connect(overview, &TdrPlotViewModel::pdChunkTimeSpansChanged, this,
                &TdrPlot::onChunkTimespansChanged);
        connect(overview, &TdrPlotViewModel::pdChanged, this, &TdrPlot::onShowOverview);
        connect(overview, &TdrPlotViewModel::sensitivityChanged, this, &TdrPlot::onShowOverview);
        connect(overview, &TdrPlotViewModel::pdRemoved, this, &TdrPlot::onRemoveOverview);
        connect(overview, &TdrPlotViewModel::cursorsRemoving, this,
                &TdrPlot::onRemoveCursorsOverview);
        connect(overview, &TdrPlotViewModel::cursorsChanged, this, &TdrPlot::onShowCursorsOverview);
        connect(detail, &TdrPlotViewModel::pdChanged, this, &TdrPlot::onShowPdDetails);
        connect(detail, &TdrPlotViewModel::sensitivityChanged, this,
                &TdrPlot::onShowSensitivityDetails);
        connect(detail, &TdrPlotViewModel::pdRemoved, this, &TdrPlot::onRemovePdDetails);
        connect(detail, &TdrPlotViewModel::sensitivityRemoved, this,
                &TdrPlot::onRemoveSensitivityDetails);
        connect(detail, &TdrPlotViewModel::cursorsRemoving, this, &TdrPlot::onRemoveCursorsDetails);
        connect(detail, &TdrPlotViewModel::cursorsChanged, this, &TdrPlot::onShowCursorsDetails);
        connect(detail, &TdrPlotViewModel::widthChanged, this, &TdrPlot::onWidthChanged);
        connect(mapping, &MappingPlotViewModel::eventsChanged, this,
                &TdrPlot::onCalibrationEventChanged);
        m_overviewModels.insert(phase, overview);
        m_detailModels.insert(phase, detail);
        m_mappingModels.insert(phase, mapping);
        // Starts at the widest of the overview models, so a window width exists before a cable or
        // an event sets one.
        m_windowWidth = std::max(m_windowWidth, overview->width());
    }
    connect(&m_calibrationCurveModel, &CalibrationCurveViewModel::addCurve, this,
            &TdrPlot::onShowCalibrationCurve);
    connect(&m_calibrationCurveModel, &CalibrationCurveViewModel::removeCurve, this,
            &TdrPlot::onRemoveCalibrationCurve);
    connect(&m_calibrationCurveModel, &CalibrationCurveViewModel::calibrationEventChanged, this,
            &TdrPlot::onCalibrationEventChanged);
    connect(&m_calibrationCurveModel, &CalibrationCurveViewModel::calibrationCursorDataChanged,
            this, &TdrPlot::onCalibrationCursorDataChanged);
    connect(ui.scopeDetailsPlot, &ScopePlotWidget::cursorMoved, this, &TdrPlot::onCursorMoved);

    setUpAxes();
    // Nothing to step through yet; updateNavigation enables the buttons once chunks or events are
    // known.
    ui.prevEventButton->setEnabled(false);
    ui.nextEventButton->setEnabled(false);
}

TdrPlot::~TdrPlot()
{
    // Has to run while m_ui still exists, because the splitter is reached through it.
    GlobalConfiguration::instance()->setSplitterState(splitterKey(),
                                                      m_ui->overviewDetailsSplitter->saveState());
    // Only the struct of pointers is freed here, as the widgets are children of this one. The null
    // tells eventFilter that the form is gone.
    delete m_ui;
    m_ui = nullptr;
    qDeleteAll(m_detailModels);
    m_detailModels.clear();
    qDeleteAll(m_overviewModels);
    m_overviewModels.clear();
}

void TdrPlot::buildForm()
{
    Ui& ui = *m_ui;
    // A name given earlier is kept, because it is part of the key the splitter state is stored
    // under.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TdrPlot"));
    resize(1055, 598);
    setWindowTitle(QStringLiteral("Form"));
    ui.verticalLayout = new QVBoxLayout(this);
    ui.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui.verticalLayout->setSpacing(4);
    ui.verticalLayout->setContentsMargins(0, 0, 0, 0);
    ui.overviewDetailsSplitter = new Splitter(this);
    ui.overviewDetailsSplitter->setObjectName(QStringLiteral("overviewDetailsSplitter"));
    ui.overviewDetailsSplitter->setOrientation(Qt::Vertical);

    ui.overview = new QWidget(ui.overviewDetailsSplitter);
    ui.overview->setObjectName(QStringLiteral("overview"));
    ui.horizontalLayout = new QHBoxLayout(ui.overview);
    ui.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui.horizontalLayout->setSpacing(4);
    ui.horizontalLayout->setContentsMargins(4, 0, 4, 4);

    const QSizePolicy buttonPolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    ui.prevEventButton = new PushButton(ui.overview);
    ui.prevEventButton->setObjectName(QStringLiteral("prevEventButton"));
    ui.prevEventButton->setSizePolicy(buttonPolicy);
    ui.prevEventButton->setIcon(QIcon(QStringLiteral(":/icons/default/arrows/left.png")));
    ui.horizontalLayout->addWidget(ui.prevEventButton);

    ui.overviewPlotLayout = new QVBoxLayout;
    ui.overviewPlotLayout->setObjectName(QStringLiteral("overviewPlotLayout"));
    ui.overviewPlotLayout->setSpacing(0);
    ui.horizontalScrollBar = new QScrollBar(Qt::Horizontal, ui.overview);
    ui.horizontalScrollBar->setObjectName(QStringLiteral("horizontalScrollBar"));
    // The bar counts chunks, so a click beside its handle moves by one chunk.
    ui.horizontalScrollBar->setPageStep(1);
    ui.overviewPlotLayout->addWidget(ui.horizontalScrollBar);
    ui.horizontalLayout->addLayout(ui.overviewPlotLayout);

    ui.nextEventButton = new PushButton(ui.overview);
    ui.nextEventButton->setObjectName(QStringLiteral("nextEventButton"));
    ui.nextEventButton->setSizePolicy(buttonPolicy);
    ui.nextEventButton->setIcon(QIcon(QStringLiteral(":/icons/default/arrows/right.png")));
    ui.horizontalLayout->addWidget(ui.nextEventButton);

    ui.scopeDetailsPlot = new ScopePlotWidget(ui.overviewDetailsSplitter);
    ui.scopeDetailsPlot->setObjectName(QStringLiteral("scopeDetailsPlot"));
    ui.overviewDetailsSplitter->addWidget(ui.overview);
    ui.overviewDetailsSplitter->addWidget(ui.scopeDetailsPlot);
    ui.verticalLayout->addWidget(ui.overviewDetailsSplitter);

    // The operator's wheel turns and right clicks land on the detail canvas, which the plot
    // widget would swallow before this widget sees them.
    ui.scopeDetailsPlot->plot()->canvas()->installEventFilter(this);

    ui.overview->setVisible(m_overviewVisible);
}

// Makes the strip when it is first needed and brings it up to date with what came before: the
// window, the curves in their order of arrival and, with withCursors, the latest cursor set.
// setOverviewVisible passes false because it shows the cursors itself right afterwards; showEvent
// passes true.
void TdrPlot::makeOverviewPlot(bool withCursors)
{
    Ui& ui = *m_ui;
    if (ui.scopeOverviewPlot)
        return;
    m_overviewPlotWanted = false;
    auto* overview = new ScopeOverviewPlotWidget(ui.overview);
    overview->setObjectName(QStringLiteral("scopeOverviewPlot"));
    overview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    overview->setMinimumSize(0, 50);
    ui.overviewPlotLayout->insertWidget(0, overview);
    // Between the buttons, as the strip's place in the form says.
    QWidget::setTabOrder(ui.prevEventButton, overview);
    QWidget::setTabOrder(overview, ui.horizontalScrollBar);
    // The window the plot kept is no move of the strip's.
    WindowSettings window = overview->windowSettings();
    window.setStart(m_overviewWindow.start(), false);
    window.setWidth(m_overviewWindow.width());
    window.setMajorTick(m_overviewWindow.majorTick());
    window.setMinorTick(m_overviewWindow.minorTick());
    overview->applyWindowSettings(window);
    // From here on the strip holds the window. The getters and setters for the overview window use
    // it and no longer touch m_overviewWindow.
    ui.scopeOverviewPlot = overview;
    connect(overview, &ScopeOverviewPlotWidget::doubleClick, this,
            &TdrPlot::onOverviewDoubleClicked);
    connect(overview, &ScopeOverviewPlotWidget::windowAreaMoved, this,
            &TdrPlot::onOverviewWindowAreaMoved);
    const QList<int> keys = m_overviewCurveKeys;
    for (int key : keys) {
        // A key without a recorded phase gives -1, finds no model and is skipped.
        const int phase = m_overviewCurvePhases.value(key, -1);
        TdrPlotViewModel* model = m_overviewModels.value(phase);
        if (!model)
            continue;
        const QVector<QPointF> points = model->pdByKey(key);
        if (points.isEmpty())
            continue;
        // A sensitivity curve that clearSensitivityCurves took away stays away: the empty curve
        // passed here makes showOverviewCurves leave it out.
        showOverviewCurves(key, phase, points,
                           m_overviewSensitivityCleared.contains(key)
                               ? QVector<QPointF>()
                               : model->sensitivityByKey(key));
    }
    // The strip shows the cursor set that came last, as it would have had it been there.
    TdrPlotViewModel* cursorModel = m_overviewModels.value(m_cursorPhase);
    if (withCursors && cursorModel && m_cursorKey >= 0 && m_overviewCursorMask != 0) {
        const PlotCursorPairList cursors = cursorModel->cursorsByKey(m_cursorKey);
        if (!cursors.isEmpty()) {
            showOverviewCursors(cursors);
            // Records which generation is on show. changeOverviewCursors applies a later change
            // only on top of the generation it started from.
            m_overviewShown = {cursorModel, m_cursorKey,
                               cursorModel->cursorChanges(m_cursorKey).generation};
        }
    }
    // A strip made into a shown form shows at once, not with the next pass of the event loop.
    if (ui.overview->isVisible())
        overview->show();
}

void TdrPlot::setUpAxes()
{
    ScopePlotWidget* detail = m_ui->scopeDetailsPlot;
    const AbstractPlotWidget::ReplotBatch batch(detail);
    AxisSettings left = detail->axisSettings(LeftAxis);
    left.setTitle(tr("Level"));
    // Equal prefix limits fix the axis to one prefix.
    left.setBaseUnit(QStringLiteral("C"), 2, 2);
    detail->setAxisSettings(LeftAxis, left);

    AxisSettings bottom = detail->axisSettings(BottomAxis);
    bottom.setTitle(tr("Time"));
    // Time labels mean something only relative to an event. They stay off until onWidthChanged or
    // goToEvent gives the axis its offset and turns them on.
    bottom.setLabelsVisible(false);
    bottom.setScaleType(AxisSettings::Microseconds);
    detail->setAxisSettings(BottomAxis, bottom);

    left = detail->axisSettings(LeftAxis);
    const double padding = GlobalConfiguration::instance()->pdPlotPadding();
    left.setPaddingLowerBound(padding);
    left.setPaddingUpperBound(padding);
    // Single-precision limits, as the charge scales store them.
    left.setOptionValue(AxisSettings::MinimalUpperBound, double(1e-10f));
    left.setOption(AxisSettings::MinimalUpperBound, true);
    left.setOptionValue(AxisSettings::MinimalLowerBound, -double(1e-10f));
    left.setOption(AxisSettings::MinimalLowerBound, true);
    detail->setAxisSettings(LeftAxis, left);

    DataSettings data = detail->dataSettings();
    data.setAntialiased(false);
    detail->setDataSettings(data);
    GridSettings grid = detail->gridSettings();
    grid.setVisible(true);
    detail->setGridSettings(grid);
}

QString TdrPlot::splitterKey() const
{
    // The object name keeps the splitter positions of differently named plots apart. A renamed
    // plot starts without its stored position.
    return QStringLiteral("TdrPlotSplitter") + objectName();
}

void TdrPlot::showEvent(QShowEvent* event)
{
    // Hosts name the plot after building it, so the state is looked up at the first show.
    if (!m_splitterRestored) {
        m_splitterRestored = true;
        const QByteArray state = GlobalConfiguration::instance()->splitterState(splitterKey());
        if (!state.isEmpty())
            m_ui->overviewDetailsSplitter->restoreState(state);
    }
    // A strip asked for while the form was hidden is made now, unless the overview was turned off
    // again in the meantime.
    if (m_overviewPlotWanted && m_overviewVisible)
        makeOverviewPlot(true);
    QWidget::showEvent(event);
}

// ---- data sources ----

void TdrPlot::setTask(Task* task, int semantic, bool latestOnly)
{
    // A null task blanks the detail by giving its models an empty timespan. The models keep their
    // former task, and the overview is left as it is.
    if (!task) {
        for (TdrPlotViewModel* model : qAsConst(m_detailModels))
            model->setViewTimespan(Timespan());
        return;
    }
    m_calibrationCurveModel.setTask(task);
    const MeasurementFilter filter(semantic, latestOnly);
    for (int phase : plotPhases()) {
        // The lookups are not tested for null: they rely on the constructor having made models for
        // the same list of phases.
        m_overviewModels.value(phase)->setTask(task, phase, filter);
        m_detailModels.value(phase)->setTask(task, phase, filter);
        // The mapping models do not follow the semantic asked for. They are set to the calibration
        // measurements, whose events onCalibrationEventChanged takes the polarity from.
        m_mappingModels.value(phase)->setTask(task, phase, calibrationFilters());
    }
}

void TdrPlot::setMeasurement(Task* task, Measurement* measurement)
{
    if (!task) {
        for (TdrPlotViewModel* model : qAsConst(m_detailModels))
            model->setViewTimespan(Timespan());
        return;
    }
    m_calibrationCurveModel.setTask(task);
    // The set limits the curve models to this one measurement, while the mapping models below
    // still look at the calibration measurements of the whole task.
    const QSet<Measurement*> only{measurement};
    for (int phase : plotPhases()) {
        m_overviewModels.value(phase)->setTask(task, only, phase);
        m_detailModels.value(phase)->setTask(task, only, phase);
        m_mappingModels.value(phase)->setTask(task, phase, calibrationFilters());
    }
}

void TdrPlot::setPreMeasuringCableIncluded(bool included)
{
    m_preMeasuringCableIncluded = included;
    for (int phase : plotPhases()) {
        m_overviewModels.value(phase)->setPreMeasuringCableIncluded(included);
        m_detailModels.value(phase)->setPreMeasuringCableIncluded(included);
        m_mappingModels.value(phase)->setPreMeasuringCableIncluded(included);
    }
}

void TdrPlot::setUseCalibratedCableData(bool enable)
{
    for (int phase : plotPhases()) {
        m_overviewModels.value(phase)->setUseCalibratedCableData(enable);
        m_detailModels.value(phase)->setUseCalibratedCableData(enable);
    }
}

void TdrPlot::setMeasuredCableData(double length, double velocity)
{
    for (int phase : plotPhases()) {
        m_overviewModels.value(phase)->setMeasuredCableData(length, velocity);
        m_detailModels.value(phase)->setMeasuredCableData(length, velocity);
    }
    // The labels read the model's figures when they are drawn.
    refreshAllPairLabels();
    // The distance cursor has an item only while it is shown. A hidden one gets its label when
    // setDistanceCursorVisibility adds it again.
    if (m_ui->scopeDetailsPlot->cursorItem(m_distanceCursor->id()))
        updateDistanceCursorLabel(m_distanceCursor->position());
}

// ---- simple set-up ----

void TdrPlot::setOverviewVisible(bool visible)
{
    m_overviewVisible = visible;
    // A form that is not shown yet makes the strip when it shows: the form and its strip are
    // then made in two passes of the event loop, each within a frame.
    if (visible && isVisible())
        makeOverviewPlot(false);
    else if (visible)
        m_overviewPlotWanted = true;
    m_ui->overview->setVisible(visible);
    // Brings the strip up to the latest curve and cursor set, which may have changed while it was
    // hidden. Before data has arrived the keys are negative and both calls return at once.
    if (visible) {
        onShowOverview(m_overviewKey, m_overviewPhase);
        onShowCursorsOverview(m_cursorKey, m_cursorPhase);
    }
}

void TdrPlot::setCalibrationCurveVisible(bool visible)
{
    m_calibrationCurveModel.setCurveVisible(visible);
}

bool TdrPlot::isCalibrationCurveVisible() const
{
    return m_calibrationCurveModel.isCurveVisible();
}

void TdrPlot::setLegendVisibility(bool visible)
{
    // Code 0 stands for no position, so placeLegend returns false and the legend is hidden. A
    // configured code outside 1 to 4 has the same effect.
    const uint position = visible ? GlobalConfiguration::instance()->showPlotLegend() : 0;
    LegendSettings legend = m_ui->scopeDetailsPlot->legendSettings();
    const bool placed = placeLegend(legend, position);
    legend.setVisible(placed);
    m_ui->scopeDetailsPlot->setLegendSettings(legend);
}

void TdrPlot::setChargeAxisLabelVisible(bool visible)
{
    AxisSettings left = m_ui->scopeDetailsPlot->axisSettings(LeftAxis);
    left.setLabelsVisible(visible);
    m_ui->scopeDetailsPlot->setAxisSettings(LeftAxis, left);
}

void TdrPlot::setEventCursorsMovable(bool movable)
{
    if (movable == m_eventCursorsMovable)
        return;
    m_eventCursorsMovable = movable;
    // Changes the cursors now in the plot. Those added later get the flag from styleEventCursor,
    // which reads the member set above.
    for (int id : qAsConst(m_detailEventCursorIds))
        m_ui->scopeDetailsPlot->setCursorMovable(id, movable);
}

void TdrPlot::setOverviewCursorMask(int mask)
{
    if (mask == m_overviewCursorMask)
        return;
    m_overviewCursorMask = mask;
    // Shows the same cursor set again under the new mask. With the overview hidden this is left to
    // setOverviewVisible, which makes the same call when it turns it on.
    if (m_overviewVisible)
        onShowCursorsOverview(m_cursorKey, m_cursorPhase);
}

void TdrPlot::setEventButtonsVisible(bool visible)
{
    m_ui->prevEventButton->setVisible(visible);
    m_ui->nextEventButton->setVisible(visible);
}

void TdrPlot::setChargeAxis(const QString& title, const QString& unit)
{
    AxisSettings left = m_ui->scopeDetailsPlot->axisSettings(LeftAxis);
    left.setTitle(title);
    left.setBaseUnit(unit, 2, 2);
    m_ui->scopeDetailsPlot->setAxisSettings(LeftAxis, left);
}

void TdrPlot::setInteractionEnabled(bool enabled)
{
    // The zoom is reset before it is disabled, or the operator would be left in a view that can no
    // longer be zoomed out.
    if (!enabled)
        m_ui->scopeDetailsPlot->resetZoom();
    m_ui->scopeDetailsPlot->setZoomEnabled(enabled);
    m_ui->scopeDetailsPlot->setPickerActive(enabled);
}

void TdrPlot::clearSensitivityCurves()
{
    // A sensitivity curve is stored under its pulse curve's key plus one: the pulse at key 6 has
    // its sensitivity at 7. The note in m_overviewSensitivityCleared lets a strip made later leave
    // the curve out, until onShowOverview brings new data for the key.
    if (m_overviewCurveKeys.contains(m_overviewKey))
        m_overviewSensitivityCleared.insert(m_overviewKey);
    if (m_ui->scopeOverviewPlot)
        m_ui->scopeOverviewPlot->removeDataset(m_overviewKey + 1);
    m_ui->scopeDetailsPlot->removeDataset(m_detailKey + 1);
}

void TdrPlot::setDistanceCursorColor(const QColor& color)
{
    if (color == m_distanceCursorColor)
        return;
    m_distanceCursorColor = color;
    m_ui->scopeDetailsPlot->setCursorColor(m_distanceCursor->id(), color);
    emit distanceCursorColorChanged();
}

// ---- detail window and zoom ----

Timespan TdrPlot::detailWindow(double a, double b, double width)
{
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    // Besides returning the window, this stores the pre-trigger width that the calibration curve
    // is aligned with afterwards. Example with width 5 and factor 0.1: an event from 10 to 12 gets
    // a pre-trigger of 0.5 and the window 9.5 to 15.5, since 10 + 5 lies beyond 12. If the event
    // ends at 20, the window ends at 20.5.
    m_preTriggerWidth = width * m_preTriggerFactor;
    return Timespan(lo - m_preTriggerWidth, std::max(hi, lo + width) + 0.1 * width);
}

// Also the common way to recompute the detail view: the zoom steps and setEvent call it with the
// model's present width after they changed the pre-trigger factor or the event.
void TdrPlot::onWidthChanged(double width)
{
    if (m_overviewVisible) {
        // The overview window spans 3.3 widths, so a width of 10 gives 33. Without a selected
        // event this is all that happens.
        m_windowWidth = width * 1.1 * 3;
        setOverviewWindowWidth(m_windowWidth);
    }
    if (m_selectedEvent.isEmpty())
        return;
    const MappingEvent* event = m_selectedEvent.event;
    const Timespan window = detailWindow(event->time(), event->time2(), width);
    TdrPlotViewModel* model = m_detailModels.value(m_selectedEvent.phaseId);
    if (!model)
        return;
    // m_eventViewActive says that the detail is tied to the selected event. While it is set, new
    // chunks do not move the view and calibration curves may be shown; an invalid window drops
    // back to an empty view.
    if (window.isValid()) {
        model->setViewTimespan(window);
        m_eventViewActive = true;
    } else {
        model->setViewTimespan(Timespan());
        m_eventViewActive = false;
    }
    AxisSettings bottom = m_ui->scopeDetailsPlot->axisSettings(BottomAxis);
    // The offset puts zero of the time axis at the event. Times before it are labelled only once
    // the pre-trigger has been widened beyond its smallest value.
    bottom.setOffset(event->time());
    bottom.setLabelsVisible(true);
    bottom.setNegativeLabelsVisible(m_preTriggerFactor > MinimumPreTriggerFactor);
    m_ui->scopeDetailsPlot->setAxisSettings(BottomAxis, bottom);
    // The overlay follows the event while the cable's width changes.
    m_ui->scopeDetailsPlot->setHighlightedRange(event->time(), event->time() + model->runtime());
}

void TdrPlot::afterZoomStep()
{
    if (TdrPlotViewModel* model = m_detailModels.value(m_selectedEvent.phaseId))
        onWidthChanged(model->width());
    // A wheel turn or right click ends the zoomed-out state. The flag makes the next
    // onZoomOutStateChanged call return without effect, so a control that answers zoomOutReset by
    // changing its state does not overwrite the factor just chosen.
    if (m_zoomedOut) {
        m_zoomedOut = false;
        m_ignoreZoomOutState = true;
        emit zoomOutReset();
    }
}

void TdrPlot::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (!m_ui->scopeDetailsPlot->isZoomEnabled())
        return;
    // One event changes the factor by 0.1 whatever the size of its delta, and a vertical delta of
    // 0 counts as down. Two turns up from 0.1 give 0.3; the clamp ends the range at 0.1 and 1.1.
    m_preTriggerFactor += event->angleDelta().y() > 0 ? 0.1 : -0.1;
    m_preTriggerFactor =
        std::clamp(m_preTriggerFactor, MinimumPreTriggerFactor, MaximumPreTriggerFactor);
    afterZoomStep();
}

void TdrPlot::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) {
        event->ignore();
        return;
    }
    event->accept();
    // A right click goes straight back to the smallest pre-trigger instead of one step.
    m_preTriggerFactor = MinimumPreTriggerFactor;
    afterZoomStep();
}

bool TdrPlot::eventFilter(QObject* watched, QEvent* event)
{
    if (m_ui && watched == m_ui->scopeDetailsPlot->plot()->canvas()) {
        if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // The handlers accept or ignore what they get. Working on a copy keeps that off the
            // original event, which still goes on to the canvas because the base class filter
            // returns false.
            QWheelEvent copy(*wheel);
            wheelEvent(&copy);
        } else if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                QMouseEvent copy(*mouse);
                mousePressEvent(&copy);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TdrPlot::onZoomOutStateChanged(int zoomState)
{
    // Swallows the one call that follows a reset made by afterZoomStep, then reacts normally
    // again.
    if (m_ignoreZoomOutState) {
        m_ignoreZoomOutState = false;
        return;
    }
    m_zoomedOut = zoomState == Qt::Checked;
    m_preTriggerFactor = m_zoomedOut ? MaximumPreTriggerFactor : MinimumPreTriggerFactor;
    if (!m_selectedEvent.isEmpty()) {
        if (TdrPlotViewModel* model = m_detailModels.value(m_selectedEvent.phaseId))
            onWidthChanged(model->width());
    }
}

void TdrPlot::onZoomChanged(int axisId)
{
    // Only a zoom of the left axis matters, as the right one is derived from it. Without a pulse
    // curve there is nothing to derive.
    if (axisId != LeftAxis || m_pdBoundingRect.isNull())
        return;
    const QRectF calibration =
        m_calibrationCurveModel.boundingRect(m_calibrationCurveModel.firstKey());
    if (calibration.isNull())
        return;
    const double mp = largestMagnitude(m_pdBoundingRect);
    const double mc = largestMagnitude(calibration);
    AxisSettings right = m_ui->scopeDetailsPlot->axisSettings(RightAxis);
    // A flat pulse or calibration curve has no size to keep the other in step with.
    if (mp == 0.0 || mc == 0.0 || !std::isfinite(mp) || !std::isfinite(mc)) {
        right.setAutoScaling(true);
    } else {
        const QwtInterval left = m_ui->scopeDetailsPlot->axisInterval(LeftAxis);
        // The constant factors cancel, so r is the calibration maximum divided by the pulse
        // maximum. With a pulse of 2 and a calibration curve of 6, r is 3, and a left axis zoomed
        // to -1 to 1 puts the right one at -3 to 3. Both curves thus keep the same height at any
        // zoom.
        const double r = (2 * 1.1 * mc) / (2 * 1.1 * mp);
        right.setAutoScaling(false);
        right.setInterval(left.minValue() * r, left.maxValue() * r, 0.0);
    }
    m_ui->scopeDetailsPlot->setAxisSettings(RightAxis, right);
}

void TdrPlot::applyDetailAxisRange(int axisId, const QRectF& rect)
{
    AxisSettings axis = m_ui->scopeDetailsPlot->axisSettings(axisId);
    // The range is symmetric with a tenth to spare, so zero stays in the middle: a curve from -2
    // to 5 gives an axis from -5.5 to 5.5.
    const double m = 1.1 * largestMagnitude(rect);
    // A flat curve would give the empty interval [0, 0]; the axis scales itself then.
    if (rect.isNull() || m == 0.0 || !std::isfinite(m)) {
        axis.setAutoScaling(true);
    } else {
        axis.setAutoScaling(false);
        axis.setInterval(-m, m, 0.0);
    }
    m_ui->scopeDetailsPlot->setAxisSettings(axisId, axis);
}

// ---- chunks ----

void TdrPlot::sortChunks()
{
    // Sorting is put off until the order is needed. Code that picks a chunk by index calls this
    // first.
    if (!m_chunkTimespansDirty)
        return;
    std::sort(m_chunkTimespans.begin(), m_chunkTimespans.end(), Timespan::beginLessThan);
    m_chunkTimespansDirty = false;
}

void TdrPlot::onChunkTimespansChanged(int key, int phaseId)
{
    // New chunks would move the view away from the selected event.
    if (m_eventViewActive)
        return;
    TdrPlotViewModel* model = m_overviewModels.value(phaseId);
    if (!model)
        return;
    m_chunkTimespans = model->pdChunkTimeSpansByKey(key);
    m_chunkTimespansDirty = true;
    m_eventTimesByPhase.clear();
    m_eventSpans.clear();
    m_eventTimesDirty = true;
    if (m_chunkTimespans.isEmpty()) {
        // Without chunks the model gets the widest timespan there is instead of an empty one.
        model->setViewTimespan(Timespan(-DBL_MAX, DBL_MAX));
        m_currentChunk = 0;
        m_currentEvent = 0;
    } else {
        sortChunks();
        // The last chunk in time is shown first. The timespan is set here as well because
        // selectChunk returns at once when the index does not change: with a single chunk and
        // m_currentChunk at 0 it would do nothing.
        model->setViewTimespan(m_chunkTimespans.last());
        selectChunk(m_chunkTimespans.size() - 1);
    }
    updateNavigation(m_chunkTimespans.size());
}

void TdrPlot::selectChunk(int chunkIndex)
{
    // Also ends the loop between the scroll bar and this slot: updateNavigation sets the bar to
    // the current chunk, and the signal this may cause comes back here with the same index.
    if (chunkIndex == m_currentChunk)
        return;
    sortChunks();
    // Indices outside the list are ignored, so the stepping code may pass the current chunk plus
    // or minus one without a check of its own.
    if (chunkIndex < 0 || chunkIndex >= m_chunkTimespans.size())
        return;
    const Timespan span = m_chunkTimespans.at(chunkIndex);
    if (!span.isValid())
        return;
    // All overview models move together, which keeps the phases on the same stretch of time.
    for (TdrPlotViewModel* model : qAsConst(m_overviewModels))
        model->setViewTimespan(span);
    m_currentChunk = chunkIndex;
    m_eventTimesByPhase.clear();
    m_eventSpans.clear();
    m_eventTimesDirty = true;
    m_currentEvent = 0;
}

void TdrPlot::onNextChunk()
{
    selectChunk(m_currentChunk + 1);
    updateNavigation(m_chunkTimespans.size());
}

void TdrPlot::onPreviousChunk()
{
    selectChunk(m_currentChunk - 1);
    updateNavigation(m_chunkTimespans.size());
}

// ---- event list and navigation ----

void TdrPlot::rebuildEventTimes()
{
    if (!m_eventTimesDirty)
        return;
    m_eventTimes.clear();
    // The times of all phases go into one sorted list, so stepping follows time across the phases
    // rather than one phase after another.
    for (int phase : plotPhases())
        m_eventTimes += m_eventTimesByPhase.value(phase);
    std::sort(m_eventTimes.begin(), m_eventTimes.end());
    m_eventTimesDirty = false;
}

int TdrPlot::currentEventIndex()
{
    // While neither list has changed, the stored index still holds and the selected event is not
    // looked up.
    if (!m_chunkTimespansDirty && !m_eventTimesDirty)
        return m_currentEvent;
    sortChunks();
    rebuildEventTimes();
    if (!m_selectedEvent.isEmpty() && m_selectedEvent.event->time() >= 0.0) {
        // The comparison is exact, so an event whose time is not in the list gives -1. goToEvent
        // takes a negative index as a step to the previous chunk, unless it is asked for the last
        // event.
        const int index = m_eventTimes.indexOf(m_selectedEvent.event->time());
        m_currentEvent = index;
    }
    return m_currentEvent;
}

void TdrPlot::onShowCursorsOverview(int key, int phaseId)
{
    // Replots what was held since the old set went, when all below is done.
    const std::unique_ptr<AbstractPlotWidget::ReplotBatch> renewal = std::move(m_overviewRenewal);
    if (key < 0 || phaseId < 0)
        return;
    // Kept before the returns below: the mask setter, a strip made later and the labels of the
    // detail plot all start from this key and phase.
    m_cursorKey = key;
    m_cursorPhase = phaseId;
    TdrPlotViewModel* model = m_overviewModels.value(phaseId);
    if (!model)
        return;
    if (m_overviewCursorMask == 0) {
        // The strip shows none: it lets go of the set it showed, whose cursors the model frees
        // on a later change that no longer takes the strip's set off first.
        ScopeOverviewPlotWidget* overview = m_ui->scopeOverviewPlot;
        if (overview && m_overviewShown.model) {
            overview->removeAllCursors();
            m_overviewShown = ShownSet();
        }
        return;
    }
    const PlotCursorPairList cursors = model->cursorsByKey(key);
    if (cursors.isEmpty())
        return;
    m_unclassifiedEvent = false;
    QList<double> times;
    for (const auto& pair : cursors) {
        PlotCursor* cursor = pair.first;
        // The two cursors of an event have the ids -n and n. The negative one marks the start, and
        // only its position enters the times that the navigation steps through; the positive one
        // marks the end. The span is stored under n, and only from cursors the mask shows.
        const int n = cursor->id();
        const double p = cursor->position();
        Timespan span = m_eventSpans.value(std::abs(n), Timespan(p, p));
        if (!span.isValid())
            span = Timespan(p, p);
        if (model->classificationOfCursor(n) == 0)
            m_unclassifiedEvent = true;
        bool show = false;
        if (n < 0) {
            times.append(p);
            span.setBegin(p, true);
            show = m_overviewCursorMask & 2;
        } else {
            span.setEnd(p, true);
            show = m_overviewCursorMask & 1;
        }
        if (show)
            m_eventSpans.insert(std::abs(n), span);
    }
    // The strip, once made, shows them; the navigation needs their times either way.
    if (ScopeOverviewPlotWidget* overview = m_ui->scopeOverviewPlot) {
        // The generation decides how the strip catches up. If it is on show already, the set is
        // drawn again under the present mask; a change set is applied in place if it builds on
        // what is shown; a renewed set, or a change that cannot be applied, is drawn whole.
        const TdrPlotViewModel::CursorChanges& changes = model->cursorChanges(key);
        if (m_overviewShown.shows(model, key, changes.generation)) {
            // Shown already: what changed is the mask.
            showOverviewCursors(cursors);
            ++m_overviewPaths.whole;
        } else if (changes.renewed || !changeOverviewCursors(model, key)) {
            // A change of a set it does not show: no one took the old set off.
            if (!changes.renewed && m_overviewShown.model)
                overview->removeAllCursors();
            showOverviewCursors(cursors);
            ++m_overviewPaths.whole;
        } else {
            ++m_overviewPaths.changed;
        }
        m_overviewShown = {model, key, changes.generation};
    }
    std::sort(times.begin(), times.end());
    m_eventTimesByPhase.insert(phaseId, times);
    m_eventTimesDirty = true;
    // The list was marked dirty just above, so currentEventIndex looks the selected event up again
    // before the jump. m_selectLastEvent is still set when the operator stepped back into this
    // chunk, which then opens at its last event.
    goToEvent(currentEventIndex(), m_selectLastEvent);
}

void TdrPlot::showOverviewCursors(const PlotCursorPairList& cursors)
{
    ScopeOverviewPlotWidget* overview = m_ui->scopeOverviewPlot;
    QSet<int> hidden;
    QList<int> shown;
    QList<int> positive;
    for (const auto& pair : cursors) {
        const int n = pair.first->id();
        if (n >= 0)
            positive.append(n);
        // Bit 2 of the mask shows the negative ids, bit 1 the others. A mask of 2 therefore shows
        // event starts only, and 3 shows both.
        if (m_overviewCursorMask & (n < 0 ? 2 : 1))
            shown.append(n);
        else
            hidden.insert(n);
    }
    // Flags and styles go straight to the new items, and all cursors are restyled once: each
    // call of the plot's own would restyle thousands of event cursors again.
    overview->addCursor(cursors, true, hidden, false);
    bool selected = false;
    // Cursors on the strip cannot be selected. A selection that one of them still holds is noted
    // here and cleared once after the loop.
    for (int id : qAsConst(shown)) {
        if (QwtPlotCursor* item = overview->cursorItem(id)) {
            selected = selected || overview->isCursorSelected(id);
            item->setFlag(QwtPlotCursor::Selectable, false);
        }
    }
    if (m_overviewCursorMask & 1) {
        // The end cursor of an event is dashed, to tell it from the start.
        for (int id : qAsConst(positive)) {
            if (QwtPlotCursor* item = overview->cursorItem(id))
                item->setAttribute(QwtPlotCursor::PenStyleAttribute, int(Qt::DashLine));
        }
    }
    if (selected)
        overview->clearCursorSelection();
    overview->refreshCursors();
}

void TdrPlot::onRemoveCursorsOverview(int, int phaseId)
{
    ScopeOverviewPlotWidget* overview = m_ui->scopeOverviewPlot;
    if (!overview)
        return;
    TdrPlotViewModel* model = m_overviewModels.value(phaseId);
    // The strip is drawn once, with the new set: drawn without any cursor in between, it would
    // only be drawn again.
    if (model && model->isRenewingCursors() && !m_overviewRenewal)
        m_overviewRenewal = std::make_unique<AbstractPlotWidget::ReplotBatch>(overview);
    overview->removeAllCursors();
    // The cursors are gone, so the record is emptied as well; a later change must not be applied
    // on top of a set that is no longer there.
    m_overviewShown = ShownSet();
}

bool TdrPlot::changeOverviewCursors(TdrPlotViewModel* model, int key)
{
    ScopeOverviewPlotWidget* overview = m_ui->scopeOverviewPlot;
    const TdrPlotViewModel::CursorChanges& changes = model->cursorChanges(key);
    // A change set describes the step from one generation to the next. With generation 5 on show,
    // a change from 5 to 6 can be applied, one from 6 to 7 cannot. This is the only way to return
    // false, and nothing has been altered by then, so the caller can still draw the whole set.
    if (!m_overviewShown.shows(model, key, changes.previous) || overview->hasCursorSelection())
        return false;
    QList<int> gone;
    for (int id : changes.removed) {
        // Cursors that the mask left out have no item and need no removal.
        if (overview->cursorItem(id))
            gone.append(id);
    }
    if (!gone.isEmpty())
        overview->removeCursors(gone, false);
    overview->moveCursors(changes.moved);
    PlotCursorPairList added;
    QList<int> addedIds;
    for (int id : changes.added) {
        if (!(m_overviewCursorMask & (id < 0 ? 2 : 1)))
            continue;
        const QPair<PlotCursor*, CursorType>& cursor = model->cursor(key, id);
        if (!cursor.first)
            continue;
        added.append(cursor);
        addedIds.append(id);
    }
    // The removed and moved cursors are dealt with by now, so without new ones the change is
    // complete.
    if (added.isEmpty())
        return true;
    // As showOverviewCursors sets up the items of a whole set.
    overview->addCursor(added, true, QSet<int>(), false);
    for (int id : qAsConst(addedIds)) {
        if (QwtPlotCursor* item = overview->cursorItem(id)) {
            item->setFlag(QwtPlotCursor::Selectable, false);
            if ((m_overviewCursorMask & 1) && id >= 0)
                item->setAttribute(QwtPlotCursor::PenStyleAttribute, int(Qt::DashLine));
        }
    }
    // Restyles the new cursors only, in contrast to showOverviewCursors, which refreshes them all.
    overview->refreshCursors(addedIds);
    return true;
}

double TdrPlot::overviewWindowStart() const
{
    const ScopeOverviewPlotWidget* overview = m_ui->scopeOverviewPlot;
    // Until the strip is made, m_overviewWindow holds the window, so navigation works with the
    // overview hidden as well.
    return overview ? overview->windowSettings().start() : m_overviewWindow.start();
}

double TdrPlot::overviewWindowWidth() const
{
    const ScopeOverviewPlotWidget* overview = m_ui->scopeOverviewPlot;
    return overview ? overview->windowSettings().width() : m_overviewWindow.width();
}

void TdrPlot::setOverviewWindowStart(double start)
{
    if (ScopeOverviewPlotWidget* overview = m_ui->scopeOverviewPlot) {
        overview->setWindowStart(start);
        return;
    }
    const double before = m_overviewWindow.start();
    m_overviewWindow.setStart(start, false);
    // With no strip there is no windowAreaMoved signal, so the slot is called directly. The value
    // is read back after setting it, so only a start that really took effect moves the detail.
    if (m_overviewWindow.start() != before)
        onOverviewWindowAreaMoved(m_overviewWindow.start(),
                                  m_overviewWindow.start() + m_overviewWindow.width());
}

void TdrPlot::setOverviewWindowWidth(double width)
{
    if (ScopeOverviewPlotWidget* overview = m_ui->scopeOverviewPlot) {
        overview->setWindowWidth(width);
        return;
    }
    const double before = m_overviewWindow.width();
    m_overviewWindow.setWidth(width);
    // As with the start: no strip reports the new width, so an actual change is passed on by hand.
    if (m_overviewWindow.width() != before)
        onOverviewWindowAreaMoved(m_overviewWindow.start(),
                                  m_overviewWindow.start() + m_overviewWindow.width());
}

// Index -1 leads to the previous chunk and an index past the end to the next one, so the callers
// add or subtract one without checking. With last set, a negative index means the last event of
// the present chunk.
void TdrPlot::goToEvent(int index, bool last)
{
    sortChunks();
    rebuildEventTimes();
    const int n = m_eventTimes.size();
    if (index < 0 && !last) {
        // Remembered until the cursors of the earlier chunk arrive: onShowCursorsOverview then
        // passes it on, and stepping back lands on the last event there, not the first.
        m_selectLastEvent = true;
        selectChunk(m_currentChunk - 1);
        updateNavigation(m_chunkTimespans.size());
        return;
    }
    if (n == 0) {
        updateNavigation(m_chunkTimespans.size());
        const Timespan chunk = m_chunkTimespans.value(m_currentChunk, Timespan());
        // A chunk without events is shown from its beginning.
        setOverviewWindowStart(chunk.begin());
        m_currentEvent = 0;
        return;
    }
    if (index >= n) {
        selectChunk(m_currentChunk + 1);
        updateNavigation(m_chunkTimespans.size());
        return;
    }
    if (last || index < 0)
        index = n - 1;
    const double t = m_eventTimes.at(index);
    Timespan window;
    if (TdrPlotViewModel* model = m_overviewModels.value(m_cursorPhase)) {
        double e = t;
        for (const Timespan& span : qAsConst(m_eventSpans)) {
            // The exact comparison works because the span's begin and the listed time are the same
            // cursor position. If no span starts at t, for example because the mask leaves the
            // start cursors out, the event counts as a single point.
            if (span.begin() == t) {
                e = span.end();
                break;
            }
        }
        AxisSettings bottom = m_ui->scopeDetailsPlot->axisSettings(BottomAxis);
        bottom.setOffset(t);
        bottom.setLabelsVisible(true);
        m_ui->scopeDetailsPlot->setAxisSettings(BottomAxis, bottom);
        // Has to run before alignToEvent below, as it also sets the pre-trigger width that is
        // passed there.
        window = detailWindow(t, e, model->width());
    }
    setOverviewWindowStart(window.begin());
    m_windowWidth = window.length();
    setOverviewWindowWidth(m_windowWidth);
    m_currentEvent = index;
    m_calibrationCurveModel.alignToEvent(t, m_calibrationCurveModel.firstKey(), m_preTriggerWidth,
                                         window.length());
    updateNavigation(m_chunkTimespans.size());
    // The request is used up only once an event was actually chosen. The returns above leave it
    // standing for the chunk that comes next.
    if (last)
        m_selectLastEvent = false;
    emit eventSelected();
}

bool TdrPlot::isEventInWindow()
{
    TdrPlotViewModel* model = m_overviewModels.value(m_cursorPhase);
    if (!model)
        return false;
    const double t = m_eventTimes.value(m_currentEvent, 0.0);
    // The event is treated as a point, so its own length does not count. An index outside the list
    // gives time 0.
    const Timespan window = detailWindow(t, t, model->width());
    const double start = overviewWindowStart();
    const Timespan overviewWindow(start, start + overviewWindowWidth());
    return window.intersects(overviewWindow);
}

void TdrPlot::onNextEvent()
{
    sortChunks();
    rebuildEventTimes();
    // Counting on from the current event makes sense only while it is in view. After the operator
    // has moved the window, the step starts at the window instead.
    if (isEventInWindow()) {
        goToEvent(m_currentEvent + 1, false);
        return;
    }
    // With events at 10, 20 and 30 and a window starting at 15, this finds index 1, the event at
    // 20.
    const auto it =
        std::upper_bound(m_eventTimes.cbegin(), m_eventTimes.cend(), overviewWindowStart());
    goToEvent(m_eventTimes.isEmpty() ? -1 : int(it - m_eventTimes.cbegin()), false);
}

void TdrPlot::onPreviousEvent()
{
    sortChunks();
    rebuildEventTimes();
    if (isEventInWindow()) {
        goToEvent(m_currentEvent - 1, false);
        return;
    }
    // With events at 10, 20 and 30 and a window starting at 15, lower_bound finds index 1 and the
    // step goes to 0, the event at 10. If the window starts before the first event, the result is
    // -1 and goToEvent changes to the previous chunk.
    const auto it =
        std::lower_bound(m_eventTimes.cbegin(), m_eventTimes.cend(), overviewWindowStart());
    goToEvent(m_eventTimes.isEmpty() ? -1 : int(it - m_eventTimes.cbegin()) - 1, false);
}

void TdrPlot::updateNavigation(int chunkCount)
{
    if (m_chunkTimespansDirty) {
        sortChunks();
        chunkCount = m_chunkTimespans.size();
    }
    rebuildEventTimes();
    QScrollBar* scrollBar = m_ui->horizontalScrollBar;
    scrollBar->setVisible(chunkCount > 1);
    {
        // A smaller range can shift the bar's value, and the signal would make selectChunk leave
        // the current chunk.
        const QSignalBlocker blocker(scrollBar);
        scrollBar->setRange(0, std::max(chunkCount - 1, 0));
    }
    const double s = overviewWindowStart();
    // These two compare the window, not the event index, because the window can be dragged away
    // from the current event. An empty list counts as both before and after.
    const bool before = m_eventTimes.isEmpty() || s < m_eventTimes.first();
    const bool after = m_eventTimes.isEmpty() || s > m_eventTimes.last();
    // Back is disabled only in the first chunk, at its first event and with the window starting
    // before it. Forward needs a later chunk, or a later event in this one while the window has
    // not passed the last.
    m_ui->prevEventButton->setEnabled(!(m_currentChunk < 1 && m_currentEvent < 1 && before));
    m_ui->nextEventButton->setEnabled(m_currentChunk < scrollBar->maximum() ||
                                      (m_currentEvent < m_eventTimes.size() - 1 && !after));
    // Outside the blocker, so a changed value is signalled; selectChunk ignores it because it is
    // the chunk already current.
    scrollBar->setValue(m_currentChunk);
}

// ---- overview ----

void TdrPlot::onOverviewWindowAreaMoved(double start, double end)
{
    // The one place where the overview window drives the detail: the strip's signal, the setters
    // used without a strip and onShowOverview all end up here, and the detail models of every
    // phase get the same timespan.
    for (TdrPlotViewModel* model : qAsConst(m_detailModels))
        model->setViewTimespan(Timespan(start, end));
    updateNavigation(m_chunkTimespans.size());
}

void TdrPlot::onOverviewDoubleClicked(QPointF point, Qt::MouseButton button)
{
    if (button != Qt::LeftButton || m_windowWidth <= 0.0)
        return;
    ScopeOverviewPlotWidget* overview = m_ui->scopeOverviewPlot;
    const double x = overview->invTransform(point, BottomAxis, LeftAxis).x();
    const QRectF r = overview->dataBoundingRect();
    // The window is centred on the click and then moved back inside the data. With a width of 4
    // and data from 0 to 20, a click at 19 gives 17 and then 16, and a click at 1 gives -1 and
    // then 0. The left edge is applied last, so it wins when the window is wider than the data.
    double start = x - m_windowWidth / 2;
    if (start + m_windowWidth > r.right())
        start = r.right() - m_windowWidth;
    start = std::max(start, r.left());
    overview->setWindowStart(start);
    m_currentEvent = 0;
    updateNavigation(m_chunkTimespans.size());
}

void TdrPlot::onShowOverview(int key, int phaseId)
{
    if (key < 0 || phaseId < 0)
        return;
    m_overviewKey = key;
    m_overviewPhase = phaseId;
    TdrPlotViewModel* model = m_overviewModels.value(phaseId);
    if (!model)
        return;
    const QVector<QPointF> points = model->pdByKey(key);
    if (points.isEmpty())
        return;
    // First and last point stand for the whole range, which needs the points in order of time.
    const Timespan data(points.first().x(), points.last().x());
    const double start = overviewWindowStart();
    const Timespan window(start, start + m_windowWidth);
    // A window that fits the new data is kept and only passed to the detail again. Otherwise the
    // view jumps to an event, the last one if the operator came from a later chunk.
    if (window.isEmpty() || !data.contains(window)) {
        goToEvent(0, m_selectLastEvent);
        updateNavigation(m_chunkTimespans.size());
    } else {
        onOverviewWindowAreaMoved(window.begin(), window.end());
    }
    // Removing and appending moves the key to the end. A strip made later adds its curves in this
    // order, with the newest data last.
    m_overviewCurveKeys.removeOne(key);
    m_overviewCurveKeys.append(key);
    m_overviewCurvePhases.insert(key, phaseId);
    m_overviewSensitivityCleared.remove(key);
    if (m_ui->scopeOverviewPlot)
        showOverviewCurves(key, phaseId, points, model->sensitivityByKey(key));
}

void TdrPlot::showOverviewCurves(int key, int phaseId, const QVector<QPointF>& points,
                                 const QVector<QPointF>& sensitivity)
{
    ScopeOverviewPlotWidget* overview = m_ui->scopeOverviewPlot;
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    const auto style = GlobalConfiguration::Stylesheets(CurrentStyle);
    overview->addDataset(points, key, configuration->phaseColor(phaseId, style),
                         configuration->phaseName(phaseId), true, LinesStyle);
    // An empty curve would widen the data's bounding rectangle, which the double click keeps
    // the window inside.
    if (sensitivity.isEmpty())
        overview->removeDataset(key + 1);
    else
        overview->addDataset(sensitivity, key + 1,
                             configuration->phaseColor(SensitivityPhase, style),
                             configuration->phaseName(SensitivityPhase), true, LinesStyle);
}

void TdrPlot::onRemoveOverview(int key, int phaseId)
{
    if (!m_overviewModels.contains(phaseId))
        return;
    // The books are kept even without a strip, or one made later would bring back a curve that was
    // removed.
    m_overviewCurveKeys.removeOne(key);
    m_overviewCurvePhases.remove(key);
    m_overviewSensitivityCleared.remove(key);
    if (!m_ui->scopeOverviewPlot)
        return;
    m_ui->scopeOverviewPlot->removeDataset(key);
    m_ui->scopeOverviewPlot->removeDataset(key + 1);
}

// ---- detail curves ----

void TdrPlot::onShowPdDetails(int key, int phaseId)
{
    if (key < 0 || phaseId < 0)
        return;
    m_detailKey = key;
    TdrPlotViewModel* model = m_detailModels.value(phaseId);
    if (!model)
        return;
    const QVector<QPointF> points = model->pdByKey(key);
    if (!points.isEmpty()) {
        m_ui->scopeDetailsPlot->addDataset(
            points, key,
            GlobalConfiguration::instance()->phaseColor(
                phaseId, GlobalConfiguration::Stylesheets(CurrentStyle)),
            reportingText("Measurement Curve"), true, LinesStyle, QColor());
    }
    // The calibration curve, the stored rectangle and the axis follow the model even when it has
    // no points. The rectangle is kept because onZoomChanged needs the pulse height to scale the
    // right axis.
    m_calibrationCurveModel.setPhase(phaseId);
    m_pdBoundingRect = model->pdBoundingRectByKey(key);
    applyDetailAxisRange(LeftAxis, m_pdBoundingRect);
}

void TdrPlot::onShowSensitivityDetails(int key, int phaseId)
{
    if (key < 0 || phaseId < 0)
        return;
    m_detailKey = key;
    TdrPlotViewModel* model = m_detailModels.value(phaseId);
    if (!model)
        return;
    const QVector<QPointF> points = model->sensitivityByKey(key);
    if (!points.isEmpty()) {
        m_ui->scopeDetailsPlot->addDataset(
            points, key + 1,
            GlobalConfiguration::instance()->phaseColor(
                SensitivityPhase, GlobalConfiguration::Stylesheets(CurrentStyle)),
            reportingText("Filtered Measurement Curve"), true, LinesStyle, QColor());
    }
    m_calibrationCurveModel.setPhase(phaseId);
    // The range comes from the pulse curve here too, not from the filtered one, so the two can be
    // compared on one scale.
    m_pdBoundingRect = model->pdBoundingRectByKey(key);
    applyDetailAxisRange(LeftAxis, m_pdBoundingRect);
}

void TdrPlot::onRemovePdDetails(int key, int phaseId)
{
    if (key >= 0 && phaseId >= 0)
        m_ui->scopeDetailsPlot->removeDataset(key);
}

void TdrPlot::onRemoveSensitivityDetails(int key, int phaseId)
{
    if (key >= 0 && phaseId >= 0)
        m_ui->scopeDetailsPlot->removeDataset(key + 1);
}

// ---- calibration curve ----

void TdrPlot::onShowCalibrationCurve(int key)
{
    // Calibration curves are shown only next to a selected event, whose view gives them their
    // place.
    if (!m_eventViewActive)
        return;
    if (!m_calibrationCurveModel.hasCurve(key)) {
        qWarning() << "[TdrPlot]: "
                   << "Key not registered as calibration curve!";
        return;
    }
    ScopePlotWidget* detail = m_ui->scopeDetailsPlot;
    detail->addDataset(m_calibrationCurveModel.curvePoints(key), key,
                       GlobalConfiguration::instance()->complementaryPhaseColor(AllPhases),
                       reportingText("Calibration Curve"), false, LinesStyle, QColor());
    detail->moveToForeground({key});
    // The right axis is scaled to 1.1 times the curve's own maximum, as the left one is for the
    // pulse. The two curves reach the same height although their charges differ.
    applyDetailAxisRange(RightAxis,
                         m_calibrationCurveModel.boundingRect(m_calibrationCurveModel.firstKey()));
}

void TdrPlot::onRemoveCalibrationCurve(int key)
{
    if (!m_calibrationCurveModel.hasCurve(key)) {
        qWarning() << "[TdrPlot]: "
                   << "Key not registered as calibration curve!";
        return;
    }
    m_ui->scopeDetailsPlot->removeDataset(key);
}

void TdrPlot::onCalibrationCursorDataChanged(int key, int)
{
    // The alignment needs a selected event and its window, so without either the new data is left
    // alone.
    if (!m_eventViewActive || m_selectedEvent.isEmpty())
        return;
    TdrPlotViewModel* model = m_detailModels.value(m_selectedEvent.phaseId);
    if (!model)
        return;
    // The detail shows the selected event, so the curve goes there. The overview's navigation
    // may still stand on another event: its data can come after the selection.
    m_calibrationCurveModel.alignToSelectedEvent(m_selectedEvent.event, key, m_preTriggerWidth,
                                                 model->viewTimespan().length());
}

void TdrPlot::onCalibrationEventChanged(int phaseId)
{
    MappingPlotViewModel* mapping = m_mappingModels.value(phaseId);
    if (!mapping)
        return;
    AxisSettings bottom = m_ui->scopeDetailsPlot->axisSettings(BottomAxis);
    if (!bottom.isAutoScaling()) {
        bottom.setAutoScaling(true);
        m_ui->scopeDetailsPlot->setAxisSettings(BottomAxis, bottom);
    }
    mapping->processEventContainer();
    const auto events = mapping->phaseEvents();
    // The first event alone decides the polarity handed to the calibration curve.
    if (!events.isEmpty() && events.cbegin().value())
        m_calibrationCurveModel.setCalibrationEventFlag(events.cbegin().value()->polarity());
    refreshAllPairLabels();
}

// ---- selected event ----

bool TdrPlot::setEvent(UiMappingEvent uiMappingEvent)
{
    // Choosing the event already on show changes nothing and counts as success; the operator's
    // zoom is kept. Events are compared by phase and id, not by pointer.
    if (!m_selectedEvent.isEmpty() && !uiMappingEvent.isEmpty() &&
        m_selectedEvent.phaseId == uiMappingEvent.phaseId &&
        m_selectedEvent.event->id() == uiMappingEvent.event->id())
        return true;
    if (m_selectedEvent.isEmpty() && uiMappingEvent.isEmpty())
        return true;

    m_preTriggerWidth = 0.0;
    m_selectedEvent = uiMappingEvent;
    m_ui->scopeDetailsPlot->resetZoom();
    if (uiMappingEvent.isEmpty()) {
        m_selectedEventId = 0;
        // Clearing the selection undoes all that an event set: curve, detail views, highlight and
        // pre-trigger factor. A change from one event to another keeps the factor, so the chosen
        // zoom stays.
        m_calibrationCurveModel.setPhase(-1);
        for (TdrPlotViewModel* model : qAsConst(m_detailModels))
            model->setViewTimespan(Timespan());
        m_eventViewActive = false;
        m_ui->scopeDetailsPlot->clearHighlightedRange();
        m_preTriggerFactor = MinimumPreTriggerFactor;
        return false;
    }
    const MappingEvent* event = uiMappingEvent.event;
    const int phase = uiMappingEvent.phaseId;
    m_selectedEventId = event->id();
    m_calibrationCurveModel.setSelectedEventFlag(event->polarity());
    TdrPlotViewModel* model = m_detailModels.value(phase);
    if (!model)
        return false;
    // Does the actual move to the event: timespan, axis offset and highlight. It reads
    // m_selectedEvent and m_preTriggerFactor, so both must be up to date.
    onWidthChanged(model->width());
    // The detail shows the phase of the event only; the other models get an empty timespan.
    for (auto it = m_detailModels.cbegin(); it != m_detailModels.cend(); ++it) {
        if (it.key() != phase)
            it.value()->setViewTimespan(Timespan());
    }
    m_ui->scopeDetailsPlot->setHighlightedRange(event->time(), event->time() + model->runtime());
    // For events of this mode the overview of the phase opens to its whole range instead of a
    // single chunk.
    if (event->mode() == SelectedEventKind) {
        if (TdrPlotViewModel* overview = m_overviewModels.value(phase))
            overview->setViewTimespan(Timespan(-DBL_MAX, DBL_MAX));
    }
    return model->viewTimespan().isValid();
}

// ---- cursors of the detail plot ----

QString TdrPlot::formatDistance(double meters) const
{
    QString unit;
    const QString number = ParameterHelper::formatValueRounded(
        meters, Common::Base::Model::ParameterHelper::cableLengthInfo(), unit, 1.0, 0.0);
    return number + QLatin1Char(' ') + unit;
}

QString TdrPlot::distanceLabel(double x) const
{
    TdrPlotViewModel* model = m_detailModels.value(m_cursorPhase);
    if (!model)
        return QString();
    const double offset = m_ui->scopeDetailsPlot->axisSettings(BottomAxis).offset();
    // The pulse travels there and back, hence the half. A time of 4 after the event at a velocity
    // of 100 gives 200. The distance is rounded to a whole number before formatDistance puts it
    // into the display unit.
    return formatDistance(qRound((x - offset) * model->cableVelocity() * 0.5));
}

void TdrPlot::updateDistanceCursorLabel(double x)
{
    m_distanceCursor->setLabel(distanceLabel(x));
    m_ui->scopeDetailsPlot->setCursorLabel(m_distanceCursor->id(), m_distanceCursor->label());
}

void TdrPlot::setDistanceCursorVisibility(bool enabled)
{
    ScopePlotWidget* detail = m_ui->scopeDetailsPlot;
    if (!enabled) {
        detail->removeCursor(m_distanceCursor->id());
        return;
    }
    const QRect rect = detail->rect();
    const double left = detail->invTransform(rect.topLeft(), BottomAxis, LeftAxis).x();
    const double centre = detail->invTransform(rect.center(), BottomAxis, LeftAxis).x();
    const double right = detail->invTransform(rect.topRight(), BottomAxis, LeftAxis).x();
    // The cursor comes back where it was left, unless that place is out of view; then it starts in
    // the middle.
    if (m_distanceCursor->position() < left || m_distanceCursor->position() > right)
        m_distanceCursor->setPosition(centre);
    detail->addCursor(m_distanceCursor, CursorType(3), true);
    detail->setCursorStyle(m_distanceCursor->id(), Qt::SolidLine);
    detail->setCursorColor(m_distanceCursor->id(), m_distanceCursorColor);
    updateDistanceCursorLabel(m_distanceCursor->position());
}

void TdrPlot::onCursorMoved(int id, QPointF point)
{
    // sender() is set only in a call made through a signal, so a direct call has no effect.
    if (sender() != m_ui->scopeDetailsPlot)
        return;
    if (id == m_distanceCursor->id())
        updateDistanceCursorLabel(point.x());
    else if (m_detailEventCursorIds.contains(id))
        updatePairLabels(id);
}

void TdrPlot::setDetailCursorLabel(int id, const QString& label, bool refresh)
{
    // Without refresh only the item's text is changed and nothing is redrawn. The caller then has
    // to refresh or replot once at the end.
    if (refresh) {
        m_ui->scopeDetailsPlot->setCursorLabel(id, label);
        return;
    }
    if (QwtPlotCursor* item = m_ui->scopeDetailsPlot->cursorItem(id)) {
        QwtText text = item->labelTemplate();
        text.setText(label);
        item->setLabelTemplate(text);
    }
}

void TdrPlot::refreshAllPairLabels()
{
    // Each label set alone restyles every cursor and replots: with a pair per event that is
    // the square of the events.
    if (m_detailEventCursorIds.isEmpty())
        return;
    for (int id : qAsConst(m_detailEventCursorIds))
        updatePairLabels(id, false);
    m_ui->scopeDetailsPlot->refreshCursors();
}

void TdrPlot::updatePairLabels(int cursorId, bool refresh)
{
    ScopePlotWidget* detail = m_ui->scopeDetailsPlot;
    const int partner = detail->partnerOf(cursorId);
    // partnerOf gives the id itself back for a cursor without a partner, which has no distance to
    // show.
    if (partner == cursorId)
        return;
    int a = cursorId;
    int b = partner;
    // Either cursor of the pair may have been passed in; from here on a is the earlier one.
    if (detail->cursorPosition(b) < detail->cursorPosition(a))
        std::swap(a, b);
    TdrPlotViewModel* model = m_detailModels.value(m_cursorPhase);
    if (!model) {
        setDetailCursorLabel(a, QString(), refresh);
        setDetailCursorLabel(b, QString(), refresh);
        return;
    }
    const double length = model->cableLength();
    const double v = model->cableVelocity();
    // The later pulse has come back from the far end, so the gap tells how far the event lies from
    // there. With a cable of 1000, a velocity of 160 and cursors at 2 and 7, the result is 1000 -
    // 5 * 160 / 2 = 600. The earlier cursor reads 0.
    const double distance =
        qRound(length - (detail->cursorPosition(b) - detail->cursorPosition(a)) * v / 2);
    setDetailCursorLabel(a, formatDistance(0.0), refresh);
    setDetailCursorLabel(b, formatDistance(distance), refresh);
}

void TdrPlot::onShowCursorsDetails(int key, int phaseId)
{
    // A negative key or phase leaves the model null instead of returning at once, because a
    // renewal still open has to be finished first.
    TdrPlotViewModel* model = key < 0 || phaseId < 0 ? nullptr : m_detailModels.value(phaseId);
    QList<int> before;
    // Swapping the ids out leaves the list empty, so finishDetailRenewal removes none of their
    // items and they can be used again. If the open renewal belongs to another model or key, the
    // list stays and those items go.
    if (model && m_renewingDetailModel == model && m_renewingDetailKey == key)
        before.swap(m_renewingDetailIds);
    finishDetailRenewal();
    if (!model)
        return;
    const TdrPlotViewModel::CursorChanges& changes = model->cursorChanges(key);
    if (!changes.renewed && before.isEmpty()) {
        if (changeDetailCursors(model, key)) {
            m_detailShown.generation = changes.generation;
            ++m_detailPaths.changed;
            return;
        }
        // As a renewal of the set the change started from: its kept and its removed cursors.
        const QSet<int> added(changes.added.cbegin(), changes.added.cend());
        for (const auto& pair : model->cursorsByKey(key)) {
            if (!added.contains(pair.first->id()))
                before.append(pair.first->id());
        }
        before += changes.removed;
    }
    m_detailShown = {model, key, changes.generation};
    ++m_detailPaths.whole;
    // Notes whether this set was limited to the selected event, and to which one.
    // changeDetailCursors works in place only while both are unchanged.
    m_detailShownFiltered = m_eventViewActive && !m_selectedEvent.isEmpty();
    m_detailShownEventId = m_selectedEventId;
    ScopePlotWidget* detail = m_ui->scopeDetailsPlot;
    // Each step below would replot the canvas with all its cursors: once is enough.
    const AbstractPlotWidget::ReplotBatch batch(detail);
    m_detailEventCursorIds.clear();
    const PlotCursorPairList cursors = model->cursorsByKey(key);
    QList<QPair<int, int>> pairs;
    QSet<int> hidden;
    QSet<int> paired;
    paired.reserve(cursors.size());
    for (const auto& pair : cursors) {
        PlotCursor* cursor = pair.first;
        const int n = cursor->id();
        PlotCursor* partner = model->cursor(key, -n).first;
        if (!partner)
            continue;
        // d is the id of the earlier cursor, whichever of the two the loop meets. With -7 at 10
        // and 7 at 12, both passes give -7: the first records the pair (-7, 7) and the second is
        // skipped.
        const int d = cursor->position() <= partner->position() ? n : -n;
        if (paired.contains(std::abs(d)) || hidden.contains(d))
            continue;
        // With an event selected in the detail, only its own pair is shown; otherwise the pairs of
        // all events are.
        const bool show =
            !m_eventViewActive || m_selectedEvent.isEmpty() || std::abs(n) == m_selectedEventId;
        if (show) {
            pairs.append(qMakePair(d, -d));
            m_detailEventCursorIds << d << -d;
            paired.insert(std::abs(d));
        } else {
            hidden << d << -d;
        }
    }
    const QSet<int> kept = keptDetailCursors(model, key, before, cursors, hidden, paired);
    QList<int> gone;
    for (int id : qAsConst(before)) {
        if (!kept.contains(id) && detail->cursorItem(id))
            gone.append(id);
    }
    // The old items go before new ones come, because a new cursor may carry the id of one that is
    // removed.
    if (!gone.isEmpty())
        detail->removeCursors(gone);
    PlotCursorPairList added;
    added.reserve(cursors.size() - kept.size());
    bool itemsAdded = false;
    for (const auto& pair : cursors) {
        const int id = pair.first->id();
        if (!kept.contains(id)) {
            added.append(pair);
            itemsAdded = itemsAdded || !hidden.contains(id);
        }
    }
    // Hidden cursors are passed along too, with their ids in the hidden set.
    detail->addCursor(added, true, hidden, false);
    // A kept cursor took its event's place without a word to its item.
    QSet<int> moved;
    for (int id : kept) {
        QwtPlotCursor* item = detail->cursorItem(id);
        if (item->cursorValue() != item->plotCursor()->position())
            moved.insert(id);
        item->syncFromPlotCursor();
    }
    // The labels read the cable of the model and the unit the program shows lengths in.
    TdrPlotViewModel* labelModel = m_detailModels.value(m_cursorPhase);
    const LabelInputs inputs{labelModel != nullptr, labelModel ? labelModel->cableLength() : 0.0,
                             labelModel ? labelModel->cableVelocity() : 0.0,
                             int(GlobalConfiguration::instance()->unitSystem())};
    const bool labelsStale = !(inputs == m_labelInputs);
    m_labelInputs = inputs;
    // A pair kept as it was, neither moved nor turned round, keeps its flags, style and label:
    // the work goes to the pairs that changed.
    QList<QPair<int, int>> restyled;
    QList<QPair<int, int>> relabelled;
    for (const auto& pair : qAsConst(pairs)) {
        bool same = kept.contains(pair.first) && kept.contains(pair.second);
        if (same) {
            const QwtPlotCursor* later = detail->cursorItem(pair.second);
            // The later cursor of a pair is the dashed one. If it is not dashed, the pair has
            // turned round since it was styled and has to be done again.
            same = later->attribute(QwtPlotCursor::PenStyleAttribute).toInt() == int(Qt::DashLine);
        }
        if (!same)
            restyled.append(pair);
        // Labels depend on more than the pair itself: a move of either cursor or a new cable
        // length, velocity or unit system makes them out of date, even where the style can stay.
        if (!same || labelsStale || moved.contains(pair.first) || moved.contains(pair.second))
            relabelled.append(pair);
    }
    // Flags, styles and labels go straight to the items, and the pairing restyles all cursors
    // once, where a call per cursor would restyle every cursor for each of thousands of events.
    for (const auto& pair : qAsConst(restyled)) {
        for (int id : {pair.first, pair.second})
            styleEventCursor(detail->cursorItem(id), id == pair.second, m_eventCursorsMovable);
    }
    if (itemsAdded || !restyled.isEmpty())
        detail->pairCursors(restyled);
    for (const auto& pair : qAsConst(relabelled))
        updatePairLabels(pair.first, false);
    // The labels above were written to the items without a redraw, and moved items were only
    // synchronised, so the plot has to be asked once.
    if (!moved.isEmpty() || !relabelled.isEmpty())
        detail->replot();
}

bool TdrPlot::changeDetailCursors(TdrPlotViewModel* model, int key)
{
    // Beyond a few events a change costs about what a renewal of the set costs.
    constexpr int FewEvents = 32;
    const TdrPlotViewModel::CursorChanges& changes = model->cursorChanges(key);
    ScopePlotWidget* detail = m_ui->scopeDetailsPlot;
    const bool filtered = m_eventViewActive && !m_selectedEvent.isEmpty();
    // The change must build on the set now shown, under the same event filter, and touch at most
    // 64 cursors, two for each of 32 events. No cursor may be selected, and the count must match
    // the event cursors, so with the distance cursor in the plot the whole set is drawn.
    if (!m_detailShown.shows(model, key, changes.previous) || filtered != m_detailShownFiltered ||
        (filtered && m_selectedEventId != m_detailShownEventId) ||
        changes.removed.size() + changes.added.size() + changes.moved.size() > 2 * FewEvents ||
        detail->hasCursorSelection() || detail->cursorCount() != m_detailEventCursorIds.size())
        return false;
    TdrPlotViewModel* labelModel = m_detailModels.value(m_cursorPhase);
    const LabelInputs inputs{labelModel != nullptr, labelModel ? labelModel->cableLength() : 0.0,
                             labelModel ? labelModel->cableVelocity() : 0.0,
                             int(GlobalConfiguration::instance()->unitSystem())};
    // Another cable or unit system affects every label, not just those of the changed cursors.
    if (!(inputs == m_labelInputs))
        return false;
    const auto isShown = [&](int n) { return !filtered || n == m_selectedEventId; };
    // The earlier cursor of an event's pair, as a fresh set pairs them (the later one dashed).
    const auto earlier = [&](int id) {
        PlotCursor* cursor = model->cursor(key, id).first;
        PlotCursor* partner = model->cursor(key, -id).first;
        if (!cursor || !partner)
            return 0;
        // With -7 at 12 and 7 at 10, the result is 7 for either id. 0 stands for a missing cursor
        // or partner.
        return cursor->position() <= partner->position() ? id : -id;
    };
    // A moved pair stays a pair in the same direction, or the set is shown anew.
    QList<int> movedPairs;
    for (int id : changes.moved) {
        const int n = std::abs(id);
        // A pair is entered once, under its negative id, even when both of its cursors have moved.
        if (!isShown(n) || movedPairs.contains(-n))
            continue;
        const int d = earlier(-n);
        const QwtPlotCursor* first = detail->cursorItem(d);
        const QwtPlotCursor* second = detail->cursorItem(-d);
        if (d == 0 || !first || !second || detail->partnerOf(d) != -d ||
            second->attribute(QwtPlotCursor::PenStyleAttribute).toInt() != int(Qt::DashLine) ||
            first->hasAttribute(QwtPlotCursor::PenStyleAttribute))
            return false;
        movedPairs.append(-n);
    }
    const QSet<int> addedIds(changes.added.cbegin(), changes.added.cend());
    QList<QPair<int, int>> pairs;
    QSet<int> hidden;
    PlotCursorPairList added;
    for (int id : changes.added) {
        const QPair<PlotCursor*, CursorType>& cursor = model->cursor(key, id);
        // An event has to arrive with both cursors in the same change, or it could not be paired
        // here.
        if (!cursor.first || !addedIds.contains(-id))
            return false;
        added.append(cursor);
        // The pair is handled when the loop meets its negative id.
        if (id >= 0)
            continue;
        const int d = earlier(id);
        if (d == 0)
            return false;
        if (isShown(-id))
            pairs.append(qMakePair(d, -d));
        else
            hidden << d << -d;
    }

    // The checks are over: nothing in the plot was altered up to here, and no step from here on
    // returns false. A new check has to go above this line, or the caller would draw a whole set
    // over a half-made change.
    if (!changes.removed.isEmpty()) {
        const QSet<int> removed(changes.removed.cbegin(), changes.removed.cend());
        QList<int> gone;
        for (int id : changes.removed) {
            if (detail->cursorItem(id))
                gone.append(id);
        }
        if (!gone.isEmpty())
            detail->removeCursors(gone, false);
        // The list must stay equal to the event cursors in the plot, since its size is compared
        // with the cursor count at the next change.
        QList<int> ids;
        ids.reserve(m_detailEventCursorIds.size());
        for (int id : qAsConst(m_detailEventCursorIds)) {
            if (!removed.contains(id))
                ids.append(id);
        }
        m_detailEventCursorIds.swap(ids);
    }
    if (!movedPairs.isEmpty()) {
        QList<int> moved;
        for (int n : qAsConst(movedPairs))
            moved << n << -n;
        detail->moveCursors(moved);
        // The distance a pair's labels read follows its cursors.
        QList<int> relabelled;
        for (int n : qAsConst(movedPairs)) {
            // Distances are rounded to whole numbers, so a small move often leaves the text as it
            // was. Only pairs whose text changed are refreshed.
            const QString first = cursorLabel(n);
            const QString second = cursorLabel(-n);
            updatePairLabels(n, false);
            if (cursorLabel(n) != first || cursorLabel(-n) != second)
                relabelled << n << -n;
        }
        if (!relabelled.isEmpty())
            detail->refreshCursors(relabelled);
    }
    if (added.isEmpty())
        return true;
    detail->addCursor(added, true, hidden, false);
    QList<int> restyled;
    for (const auto& pair : qAsConst(pairs)) {
        for (int id : {pair.first, pair.second}) {
            styleEventCursor(detail->cursorItem(id), id == pair.second, m_eventCursorsMovable);
            restyled.append(id);
        }
        m_detailEventCursorIds << pair.first << pair.second;
    }
    // Pairing comes before the labels, because updatePairLabels finds the other cursor through
    // partnerOf.
    detail->pairCursors(pairs, false);
    for (const auto& pair : qAsConst(pairs))
        updatePairLabels(pair.first, false);
    detail->refreshCursors(restyled);
    return true;
}

QString TdrPlot::cursorLabel(int id) const
{
    const QwtPlotCursor* item = m_ui->scopeDetailsPlot->cursorItem(id);
    return item ? item->labelTemplate().text() : QString();
}

QSet<int> TdrPlot::keptDetailCursors(TdrPlotViewModel* model, int key, const QList<int>& before,
                                     const PlotCursorPairList& cursors, const QSet<int>& hidden,
                                     const QSet<int>& paired) const
{
    // An item stays when its cursor is shown again in a pair (an unpaired one keeps no label)
    // and nothing is selected (making the items anew drops a selection). The plot draws its
    // cursors in the order they came: the kept ones must lie in it as a fresh set would, after
    // every other cursor and before every new one, or the set is made anew.
    ScopePlotWidget* detail = m_ui->scopeDetailsPlot;
    QSet<int> kept;
    if (before.isEmpty())
        return kept;
    kept.reserve(before.size());
    for (int id : before) {
        QwtPlotCursor* item = detail->cursorItem(id);
        if (!item)
            continue;
        if (detail->isCursorSelected(id))
            return QSet<int>();
        // The id alone is not enough: the item must still point at the cursor the model holds now,
        // or it would go on using one that has been replaced.
        if (paired.contains(std::abs(id)) && !hidden.contains(id) &&
            item->plotCursor() == model->cursor(key, id).first)
            kept.insert(id);
    }
    if (kept.isEmpty())
        return kept;
    const QSet<int> old(before.cbegin(), before.cend());
    // Items of another depth (a selected cursor lies above) are drawn apart from them anyway.
    const double z = detail->cursorItem(*kept.cbegin())->z();
    QHash<int, int> rank;
    rank.reserve(kept.size());
    bool keptSeen = false;
    // Ranks the kept items in the order the plot draws them. An item of the same depth that
    // follows a kept one is allowed if it belongs to the old set; a foreign one in between means
    // that the order cannot be kept.
    for (QwtPlotItem* plotItem : detail->plot()->itemList(QwtPlotCursor::Rtti)) {
        auto* item = static_cast<QwtPlotCursor*>(plotItem);
        if (item->isParked() || item->z() != z)
            continue;
        PlotCursor* cursor = item->plotCursor();
        const int id = cursor ? cursor->id() : 0;
        if (cursor && kept.contains(id) && detail->cursorItem(id) == item) {
            rank.insert(id, rank.size());
            keptSeen = true;
        } else if (keptSeen && !(cursor && old.contains(id))) {
            return QSet<int>();
        }
    }
    int last = -1;
    bool newSeen = false;
    QSet<int> placed;
    placed.reserve(kept.size());
    for (const auto& pair : cursors) {
        const int id = pair.first->id();
        if (hidden.contains(id))
            continue;
        if (!kept.contains(id)) {
            newSeen = true;
            continue;
        }
        if (placed.contains(id))
            continue;
        // The kept cursors must come in the new set with rising rank and before any new one. With
        // -3 and 3 kept, the order -3, 3, -5, 5 passes; -5, 5, -3, 3 does not, as new items are
        // added behind the kept ones.
        const int r = rank.value(id, -1);
        if (newSeen || r <= last)
            return QSet<int>();
        last = r;
        placed.insert(id);
    }
    return kept;
}

void TdrPlot::finishDetailRenewal()
{
    // A renewal whose new set never came leaves no item of a cursor that is gone.
    if (!m_renewingDetailIds.isEmpty())
        m_ui->scopeDetailsPlot->removeCursors(m_renewingDetailIds);
    m_renewingDetailIds.clear();
    m_renewingDetailModel = nullptr;
    m_renewingDetailKey = -1;
}

void TdrPlot::onRemoveCursorsDetails(int key, int phaseId)
{
    TdrPlotViewModel* model = m_detailModels.value(phaseId);
    if (!model || key < 0)
        return;
    // Closes a renewal still open before its ids are overwritten below; otherwise their items
    // would stay in the plot.
    finishDetailRenewal();
    QList<int> ids;
    for (const auto& pair : model->cursorsByKey(key))
        ids.append(pair.first->id());
    if (model->isRenewingCursors()) {
        // The new set follows at once and holds the same cursors for the events that stay:
        // their items are kept for it.
        m_renewingDetailModel = model;
        m_renewingDetailKey = key;
        m_renewingDetailIds = ids;
        m_detailShown = ShownSet();
        return;
    }
    // No new set is announced, so the items go at once, and the empty record below keeps later
    // changes from building on them.
    m_ui->scopeDetailsPlot->removeCursors(ids);
    m_detailShown = ShownSet();
}

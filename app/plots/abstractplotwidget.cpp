/*
 * Wraps a Qwt plot in a widget whose look is driven by settings objects for axes, cursors, data,
 * grid, legend and picker. Assigning settings makes a wrapper emit its change signal, and the
 * matching handler carries the changed parts over to the plot and asks for a replot. Replots pass
 * through one gate that batches can hold back and offscreen widgets ignore. Set-up can be put off
 * while a SetUpLater lives, and must then be completed before use. A widget can also record its
 * fresh state and be brought back to it for another picture.
 */
#include "plots/abstractplotwidget.h"

#include "plots/cursoreditor.h"
#include "plots/plotsymbol.h"
#include "plots/qwtlinearscaleengineex.h"
#include "plots/qwtplotcursor.h"
#include "plots/qwtplotex.h"
#include "plots/qwtsiscaledraw.h"
#include "plots/settingscompare.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>
#include <QtDebug>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_layout.h>
#include <qwt_plot_legenditem.h>
#include <qwt_plot_renderer.h>
#include <qwt_plot_seriesitem.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_widget.h>

#include <mutex>

namespace {

// Rtti of the multi-symbol chart of the mapping plot.
constexpr int MultiSymbolChartRtti = 1001;

// Scales the alpha the colour already has and cuts off the fraction: an opaque colour (255)
// becomes 127 with factor 0.5 and 63 with 0.25.
QColor withAlphaFactor(QColor color, double factor)
{
    color.setAlpha(int(color.alpha() * factor));
    return color;
}

// SetUpLater alive on the GUI thread.
int setUpLater = 0;

// The static cast is sound because the rtti is tested first. Other items are judged by their
// rectangle; one of zero width and height still counts, so a single point is a sample.
bool hasSamples(const QwtPlotItem* item)
{
    if (item->rtti() == QwtPlotItem::Rtti_PlotCurve)
        return static_cast<const QwtPlotCurve*>(item)->dataSize() > 0;
    // An empty series reports a bounding rectangle of negative size.
    const QRectF rect = item->boundingRect();
    return rect.width() >= 0.0 && rect.height() >= 0.0;
}

} // namespace

// What saveFreshState records and the two restore steps read back: restoreCommonState takes the
// settings, restoreFreshLayout the places and scales. The settings are held as plain values, so
// later changes to the wrappers do not reach them.
struct AbstractPlotWidget::FreshState
{
    // Where a widget of the plot lies: the plot library lays scales out from the geometry the
    // last layout pass left, so a picture depends on it.
    struct Place
    {
        // Becomes null when the widget is deleted, so the comparison in restoreFreshLayout fails
        // instead of meeting a dangling pointer.
        QPointer<QWidget> widget;
        QRect geometry;
        bool hidden = false;
    };
    // A scale's own layout: its backbone and the border distances it was laid out with; the
    // next pass takes its label hints from them.
    struct ScaleLayout
    {
        QwtScaleDiv division;
        QPointF position;
        double length = 0.0;
        int borderStart = 0;
        int borderEnd = 0;
        int minBorderStart = 0;
        int minBorderEnd = 0;
        // The labels' prefix it had; a scale draw without one keeps none.
        bool hasPrefix = false;
        QwtSiScaleDraw::PrefixState prefix;
    };

    // The plot widget itself comes first, then its descendants in the order findChildren gives
    // them; restoring compares position by position.
    QList<Place> places;
    // One entry for each Qwt axis, with the axis id as index.
    QVector<ScaleLayout> scales;
    QList<AxisSettings> axes;
    CursorSettings cursor;
    DataSettings data;
    GridSettings grid;
    LegendSettings legend;
    PickerSettings picker;
};

// Needed before these types can travel through queued connections or be looked up by name. The
// constructor calls it for every widget; the once flag lets the first call do the work and makes
// the others wait until it is done, whatever thread they come from.
void AbstractPlotWidget::registerMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<AxisSettings>("AxisSettings");
        qRegisterMetaType<CursorSettings>("CursorSettings");
        qRegisterMetaType<DataSettings>("DataSettings");
        qRegisterMetaType<GridSettings>("GridSettings");
        qRegisterMetaType<LegendSettings>("LegendSettings");
        qRegisterMetaType<PickerSettings>("PickerSettings");
        qRegisterMetaType<AxisSettings::Changes>("AxisSettings::Changes");
        qRegisterMetaType<CursorSettings::Changes>("CursorSettings::Changes");
        qRegisterMetaType<DataSettings::Changes>("DataSettings::Changes");
        qRegisterMetaType<GridSettings::Changes>("GridSettings::Changes");
        qRegisterMetaType<LegendSettings::Changes>("LegendSettings::Changes");
        qRegisterMetaType<PickerSettings::Changes>("PickerSettings::Changes");
        qRegisterMetaType<PlotCursorPairList>("PlotCursorPairList");
        qRegisterMetaType<PlotCursor*>("PlotCursor*");
        qRegisterMetaType<CursorType>("CursorType");
        qRegisterMetaType<QList<int>>("QList<int>");
        qRegisterMetaType<QSet<int>>("QSet<int>");
        qRegisterMetaType<Qt::MouseButton>("Qt::MouseButton");
    });
}

// Sets the base up at once, even while a SetUpLater is alive, because the postponement also asks
// for BaseSetUp::WithKind.
AbstractPlotWidget::AbstractPlotWidget(QWidget* parent, Qt::WindowFlags flags)
    : AbstractPlotWidget(parent, flags, BaseSetUp::Now)
{}

AbstractPlotWidget::AbstractPlotWidget(QWidget* parent, Qt::WindowFlags flags, BaseSetUp baseSetUp)
    : QWidget(parent, flags)
{
    registerMetaTypes();
    // Widgets are undefined outside the GUI thread; report code marshals its calls there.
    if (QCoreApplication::instance() && QThread::currentThread() != qApp->thread()) {
        qWarning() << "[AbstractPlotWidget]:" << Q_FUNC_INFO
                   << "Plot widget created outside the GUI thread!";
        Q_ASSERT_X(false, "AbstractPlotWidget", "plot widgets belong to the GUI thread");
    }

    // Made before the batch below, whose end may replot it.
    m_plot = new QwtPlotEx(this);
    // The first set-up of every axis and setting asks for a replot each.
    const ReplotBatch batch(this);
    m_grid = new QwtPlotGrid;
    m_legendItem = new QwtPlotLegendItem;
    m_cursorRelay = new QObject(this);

    m_cursorSettings = new CursorSettingsWrapper(this);
    m_dataSettings = new DataSettingsWrapper(this);
    m_gridSettings = new GridSettingsWrapper(this);
    m_legendSettings = new LegendSettingsWrapper(this);
    m_pickerSettings = new PickerSettingsWrapper(this);
    const QColor text = palette().color(QPalette::Text);
    // The wrapper's change signal is not connected yet, so these colours only go into the
    // settings; setUpBase applies them to the grid together with the rest.
    m_gridSettings->setColor(withAlphaFactor(text, 0.5));
    m_gridSettings->setMinorColor(withAlphaFactor(text, 0.25));

    // With Qwt's own replotting on, each change would redraw at once and bypass the holds and the
    // offscreen flag that replot() respects.
    m_plot->setAutoReplot(false);

    m_cursorEditor = new CursorEditor(m_plot);
    m_cursorEditor->setSelectionTolerance(m_cursorSettings->selectionTolerance());
    connect(m_cursorEditor, &CursorEditor::doubleClick, this,
            &AbstractPlotWidget::cursorsDoubleClicked);
    connect(m_cursorEditor, &CursorEditor::click, this, &AbstractPlotWidget::onCursorClicked);
    connect(m_cursorEditor, &CursorEditor::cursorMoved, this, &AbstractPlotWidget::onCursorMoved);
    connect(m_cursorEditor, &CursorEditor::cursorMovementFinished, this,
            &AbstractPlotWidget::onCursorMovementFinished);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot);
    m_grid->attach(m_plot);
    m_legendItem->attach(m_plot);
    m_legendItem->setMaxColumns(1);

    const char* axisNames[] = {"yLeft", "yRight", "xBottom", "xTop"};
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis) {
        auto* wrapper = new AxisSettingsWrapper(axis, this);
        wrapper->setObjectName(QLatin1String(axisNames[axis]));
        // The wrapper is a widget as well as a settings object. The qualified call sets the axis's
        // visible setting and not the visibility of the wrapper widget. Left and bottom axes start
        // visible, the other two hidden.
        wrapper->AxisSettings::setVisible(axis == QwtPlot::yLeft || axis == QwtPlot::xBottom);
        wrapper->setTicksAligned(axis == QwtPlot::yLeft || axis == QwtPlot::yRight);
        // The position in the list is the axis id from here on; every lookup in m_axisSettings
        // relies on it, so wrappers must be appended in axis order.
        m_axisSettings.append(wrapper);
        connect(wrapper, qOverload<int, AxisSettings::Changes>(&AxisSettingsWrapper::changed), this,
                [this](int axisId, AxisSettings::Changes changes) {
                    onAxisSettingsChanged(axisId, changes, true);
                });
    }
    // Making the plot and applying the settings cost about the same: a widget made for a print
    // takes them in two steps.
    m_baseSetUpLeft = baseSetUp == BaseSetUp::WithKind && setUpLater > 0;
    // When the set-up is left, the settings exist but have not reached the plot, and the canvas
    // has no event filter yet. completeBaseSetUp makes up for it.
    if (!m_baseSetUpLeft)
        setUpBase();
}

// Connects the settings' change signals and applies each group whole once. It must run a single
// time per widget: a second run would connect the handlers again, and every later change would
// then be applied twice.
void AbstractPlotWidget::setUpBase()
{
    // Within the constructor this hold nests in the one already there, so the plot is redrawn once
    // at the outer end; called later, it is the hold that gathers the requests.
    const ReplotBatch batch(this);
    // The base's own handlers, as in its constructor: a kind's handlers may need what its own
    // set-up has not made yet.
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis)
        AbstractPlotWidget::onAxisSettingsChanged(axis, AxisSettings::AllChanges, true);

    m_cursorSettings->setObjectName(QStringLiteral("Cursor"));
    connect(m_cursorSettings, &CursorSettingsWrapper::changed, this,
            [this](CursorSettings::Changes changes) { onCursorSettingsChanged(changes, true); });
    AbstractPlotWidget::onCursorSettingsChanged(CursorSettings::AllChanges, true);
    m_dataSettings->setObjectName(QStringLiteral("Data"));
    connect(m_dataSettings, &DataSettingsWrapper::changed, this,
            [this](DataSettings::Changes changes) { onDataSettingsChanged(changes, true); });
    AbstractPlotWidget::onDataSettingsChanged(DataSettings::AllChanges, true);
    m_gridSettings->setObjectName(QStringLiteral("Grid"));
    connect(m_gridSettings, &GridSettingsWrapper::changed, this,
            [this](GridSettings::Changes changes) { onGridSettingsChanged(changes, true); });
    AbstractPlotWidget::onGridSettingsChanged(GridSettings::AllChanges, true);
    m_legendSettings->setObjectName(QStringLiteral("Legend"));
    connect(m_legendSettings, &LegendSettingsWrapper::changed, this,
            [this](LegendSettings::Changes changes) { onLegendSettingsChanged(changes, true); });
    AbstractPlotWidget::onLegendSettingsChanged(LegendSettings::AllChanges, true);
    m_pickerSettings->setObjectName(QStringLiteral("Picker"));
    // No first application follows here as it does for the other groups, since the base's picker
    // handler does nothing.
    connect(m_pickerSettings, &PickerSettingsWrapper::changed, this,
            [this](PickerSettings::Changes changes) { onPickerSettingsChanged(changes, true); });

    QWidget* canvas = m_plot->canvas();
    // From here the canvas's mouse events pass through eventFilter, which turns them into clicks.
    canvas->installEventFilter(this);
    canvas->setFocusPolicy(Qt::StrongFocus);
    canvas->setCursor(Qt::ArrowCursor);
    canvas->setFocus(Qt::OtherFocusReason);
}

// Records the state that a later restore goes back to; a second call replaces the first record.
// Call it when the set-up is complete and before data or cursors come in, because whatever the
// widget holds at that moment is taken for fresh.
void AbstractPlotWidget::saveFreshState()
{
    // The polish a new widget and its settings get with their first event, done now: style
    // sheets reach the settings then, and the state recorded is the one it draws with.
    ensurePolished();
    for (QWidget* wrapper : settingsWrappers())
        wrapper->ensurePolished();
    auto fresh = std::make_unique<FreshState>();
    // Copies only the settings part of the wrapper, not the widget around it.
    for (const AxisSettingsWrapper* axis : qAsConst(m_axisSettings))
        fresh->axes.append(*axis);
    fresh->cursor = *m_cursorSettings;
    fresh->data = *m_dataSettings;
    fresh->grid = *m_gridSettings;
    fresh->legend = *m_legendSettings;
    fresh->picker = *m_pickerSettings;
    // Searches all levels below this widget, so the canvas and the scale widgets inside the plot
    // are included.
    QList<QWidget*> widgets = findChildren<QWidget*>();
    widgets.prepend(this);
    for (QWidget* widget : qAsConst(widgets))
        fresh->places.append({widget, widget->geometry(), widget->isHidden()});
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis) {
        const QwtScaleWidget* scale = m_plot->axisWidget(axis);
        FreshState::ScaleLayout layout;
        layout.division = m_plot->axisScaleDiv(axis);
        layout.position = scale->scaleDraw()->pos();
        layout.length = scale->scaleDraw()->length();
        layout.borderStart = scale->startBorderDist();
        layout.borderEnd = scale->endBorderDist();
        scale->getMinBorderDist(layout.minBorderStart, layout.minBorderEnd);
        // Qwt's own scale draws have no prefix, so hasPrefix stays false for them and restoring
        // leaves them alone.
        if (const auto* draw = dynamic_cast<const QwtSiScaleDraw*>(scale->scaleDraw())) {
            layout.hasPrefix = true;
            layout.prefix = draw->prefixState();
        }
        fresh->scales.append(layout);
    }
    m_fresh = std::move(fresh);
}

// Puts widgets and scales back where the record has them and tells whether that was possible. It
// uses m_fresh without a test and compares scale divisions that come back with the settings, so
// restoreCommonState must have succeeded before.
bool AbstractPlotWidget::restoreFreshLayout()
{
    // The same widgets as when made, or the layout cannot be the one a new widget has.
    QList<QWidget*> widgets = findChildren<QWidget*>();
    widgets.prepend(this);
    // Counted first, so that the loop below can index both lists alike. A child widget added or
    // removed since the record makes the layout unusable.
    if (widgets.size() != m_fresh->places.size())
        return false;
    for (int i = 0; i < widgets.size(); ++i) {
        if (widgets.at(i) != m_fresh->places.at(i).widget)
            return false;
    }
    // From here on the widget is changed: if the scale test below fails, geometry and visibility
    // have already been put back although the result is false.
    for (const FreshState::Place& place : qAsConst(m_fresh->places)) {
        place.widget->setGeometry(place.geometry);
        place.widget->setHidden(place.hidden);
    }
    // The scales themselves come back with the settings; a kind that left data behind is not
    // where it was made.
    if (m_fresh->scales.size() != QwtPlot::axisCnt)
        return false;
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis) {
        if (!(m_plot->axisScaleDiv(axis) == m_fresh->scales.at(axis).division))
            return false;
    }
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis) {
        const FreshState::ScaleLayout& layout = m_fresh->scales.at(axis);
        QwtScaleWidget* scale = m_plot->axisWidget(axis);
        scale->setMinBorderDist(layout.minBorderStart, layout.minBorderEnd);
        scale->setBorderDist(layout.borderStart, layout.borderEnd);
        // The scale draw is a new one since the settings came back, with no prefix chosen; the
        // new widget's had chosen one, and the next layout measures the labels with it.
        if (auto* draw = dynamic_cast<QwtSiScaleDraw*>(scale->scaleDraw());
            draw && layout.hasPrefix)
            draw->setPrefixState(layout.prefix);
        // Lays the scale out now, with its recorded division and prefix: the offset of its
        // title comes from the last layout, which may have been one of the picture before.
        scale->setLabelRotation(scale->scaleDraw()->labelRotation());
        // Last: the steps above lay the scale out again from what they find.
        scale->scaleDraw()->move(layout.position);
        scale->scaleDraw()->setLength(layout.length);
    }
    return true;
}

// False tells the caller that nothing was restored. The base offers restoreCommonState and
// restoreFreshLayout as steps but does not run them here, as it cannot know what else a kind would
// have to reset.
bool AbstractPlotWidget::restoreFreshState()
{
    return false;
}

// A count and not a flag, so that scopes may nest: the set-up is put off until the last of them
// has gone.
AbstractPlotWidget::SetUpLater::SetUpLater()
{
    ++setUpLater;
}

AbstractPlotWidget::SetUpLater::~SetUpLater()
{
    --setUpLater;
}

// Tells a kind whether to skip its own set-up, and remembers the answer so that completeSetUp
// knows to call setUpKind. The scope's state at this call decides; ending the scope later does not
// start the set-up.
bool AbstractPlotWidget::leaveSetUpForLater()
{
    m_setUpLeft = setUpLater > 0;
    return m_setUpLeft;
}

void AbstractPlotWidget::completeBaseSetUp()
{
    if (!m_baseSetUpLeft)
        return;
    // Cleared first, so that a call coming back in during the set-up does not start it a second
    // time.
    m_baseSetUpLeft = false;
    setUpBase();
}

// May be called at any time and as often as wanted: each half runs only if it was left. The base
// goes first, so that a kind's set-up finds the axes and settings applied.
void AbstractPlotWidget::completeSetUp()
{
    completeBaseSetUp();
    if (!m_setUpLeft)
        return;
    m_setUpLeft = false;
    setUpKind();
}

// Returns false and touches nothing when no fresh state was recorded. Otherwise cursors go first,
// then the axes return to Qwt's defaults, and the recorded settings are applied on top. Curves and
// other items of a kind are not removed here.
bool AbstractPlotWidget::restoreCommonState()
{
    if (!m_fresh)
        return false;
    removeAllCursors();
    // The cursors' models go with the picture that showed them: nothing is kept for them.
    purgeParkedCursors();
    m_selectedCursors.clear();
    // The plot's axes as the plot library makes them, before the settings are applied.
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis) {
        // Setting a fixed scale switches autoscaling off, which is why it is switched on again
        // right after. An axis that finds no data to scale to is then divided over 0 to 1000.
        m_plot->setAxisScale(axis, 0.0, 1000.0, 0.0);
        m_plot->setAxisAutoScale(axis, true);
    }
    m_plot->updateAxes();
    // Assigned quietly, then applied whole in the order the constructor applies them.
    for (int axis = 0; axis < m_axisSettings.size() && axis < m_fresh->axes.size(); ++axis) {
        // Unblocked, the assignment would run the handler while the other axes and groups still
        // hold the settings of the picture before.
        const QSignalBlocker quiet(m_axisSettings.at(axis));
        m_axisSettings.at(axis)->assign(m_fresh->axes.at(axis));
    }
    {
        const QSignalBlocker cursor(m_cursorSettings);
        const QSignalBlocker data(m_dataSettings);
        const QSignalBlocker grid(m_gridSettings);
        const QSignalBlocker legend(m_legendSettings);
        const QSignalBlocker picker(m_pickerSettings);
        m_cursorSettings->assign(m_fresh->cursor);
        m_dataSettings->assign(m_fresh->data);
        m_gridSettings->assign(m_fresh->grid);
        m_legendSettings->assign(m_fresh->legend);
        m_pickerSettings->assign(m_fresh->picker);
    }
    // Called without the class name, unlike in setUpBase: the widget is complete by now, so a
    // kind's own handlers are meant to run.
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis)
        onAxisSettingsChanged(axis, AxisSettings::AllChanges, true);
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
    onDataSettingsChanged(DataSettings::AllChanges, true);
    onGridSettingsChanged(GridSettings::AllChanges, true);
    onLegendSettingsChanged(LegendSettings::AllChanges, true);
    onPickerSettingsChanged(PickerSettings::AllChanges, true);
    return true;
}

AbstractPlotWidget::~AbstractPlotWidget()
{
    // The cursor items refer to caller-owned models and the editor; take them off first so the
    // plot's own clean-up finds nothing of ours.
    delete m_cursorRelay;
    m_cursorRelay = nullptr;
    // The items are gathered in a list of their own and both containers emptied before the first
    // delete, so that nothing looking into them meanwhile finds a deleted item.
    const QList<QwtPlotCursor*> items = inPlotOrder(m_cursors.values() + m_parkedCursors.values());
    m_cursors.clear();
    m_parkedCursors.clear();
    for (QwtPlotCursor* item : items) {
        // Detached while it is still a whole cursor item; the detach in Qwt's base destructor
        // would run after the derived part is gone.
        item->detach();
        delete item;
    }
}

// Meant for widgets that are only rendered to images or documents. The canvas then keeps no pixmap
// of its contents, and replot() does nothing. Switching back does not redraw by itself; the next
// replot() does.
void AbstractPlotWidget::setOffscreen(bool offscreen)
{
    m_offscreen = offscreen;
    if (auto* canvas = qobject_cast<QwtPlotCanvas*>(m_plot->canvas()))
        canvas->setPaintAttribute(QwtPlotCanvas::BackingStore, !offscreen);
}

// Axis wrappers by axis id first, then the five single groups. saveFreshState uses the list to
// polish them all.
QList<QWidget*> AbstractPlotWidget::settingsWrappers() const
{
    QList<QWidget*> wrappers;
    for (AxisSettingsWrapper* wrapper : m_axisSettings)
        wrappers.append(wrapper);
    wrappers << m_cursorSettings << m_dataSettings << m_gridSettings << m_legendSettings
             << m_pickerSettings;
    return wrappers;
}

// An id outside the list is ignored here, whereas axisSettings() brings it into range. The
// wrapper's change signal carries the new values to the plot once the base is set up.
void AbstractPlotWidget::setAxisSettings(int axisId, const AxisSettings& settings)
{
    if (axisId >= 0 && axisId < m_axisSettings.size())
        m_axisSettings.at(axisId)->assign(settings);
}

void AbstractPlotWidget::setCursorSettings(const CursorSettings& settings)
{
    m_cursorSettings->assign(settings);
}

void AbstractPlotWidget::setDataSettings(const DataSettings& settings)
{
    m_dataSettings->assign(settings);
}

void AbstractPlotWidget::setGridSettings(const GridSettings& settings)
{
    m_gridSettings->assign(settings);
}

void AbstractPlotWidget::setLegendSettings(const LegendSettings& settings)
{
    m_legendSettings->assign(settings);
}

void AbstractPlotWidget::setPickerSettings(const PickerSettings& settings)
{
    m_pickerSettings->assign(settings);
}

const AxisSettings& AbstractPlotWidget::axisSettings(int axisId) const
{
    // Clamped so that there is a reference to return for any id: -1 gives the left axis (0), 7 the
    // top axis (3).
    return *m_axisSettings.at(qBound(0, axisId, int(QwtPlot::axisCnt) - 1));
}

const CursorSettings& AbstractPlotWidget::cursorSettings() const
{
    return *m_cursorSettings;
}

const DataSettings& AbstractPlotWidget::dataSettings() const
{
    return *m_dataSettings;
}

const GridSettings& AbstractPlotWidget::gridSettings() const
{
    return *m_gridSettings;
}

const LegendSettings& AbstractPlotWidget::legendSettings() const
{
    return *m_legendSettings;
}

const PickerSettings& AbstractPlotWidget::pickerSettings() const
{
    return *m_pickerSettings;
}

// The gate for redraws. While a batch holds it, any number of requests shrink to one remembered
// flag; for an offscreen widget the request is dropped, and the render methods update the scales
// themselves.
void AbstractPlotWidget::replot()
{
    if (m_replotHolds > 0) {
        m_replotPending = true;
        return;
    }
    if (!m_offscreen)
        m_plot->replot();
}

AbstractPlotWidget::ReplotBatch::ReplotBatch(AbstractPlotWidget* widget)
    : m_widget(widget)
{
    ++m_widget->m_replotHolds;
}

// Only the outermost batch redraws, and only if someone asked. With two nested batches the count
// goes from 2 to 1, which returns, then to 0, which replots once. The flag is cleared so that the
// next batch starts without an old request.
AbstractPlotWidget::ReplotBatch::~ReplotBatch()
{
    if (--m_widget->m_replotHolds > 0 || !m_widget->m_replotPending)
        return;
    m_widget->m_replotPending = false;
    m_widget->replot();
}

QwtInterval AbstractPlotWidget::axisInterval(int axisId) const
{
    return m_plot->axisInterval(axisId);
}

// Finds the interval Qwt would choose for the current items by switching autoscaling on for a
// moment. The interval is read before the axis goes back to its former mode; the last updateAxes
// makes that mode effective again.
QwtInterval AbstractPlotWidget::autoscaledInterval(int axisId)
{
    const bool wasAutoScaled = m_plot->axisAutoScale(axisId);
    // Qwt keeps the autoscaled division when autoscaling goes off again; a fixed scale must come
    // back as it was.
    const QwtScaleDiv fixedDiv = m_plot->axisScaleDiv(axisId);
    m_plot->setAxisAutoScale(axisId, true);
    m_plot->updateAxes();
    const QwtInterval interval = m_plot->axisInterval(axisId);
    if (wasAutoScaled)
        m_plot->setAxisAutoScale(axisId, true);
    else
        m_plot->setAxisScaleDiv(axisId, fixedDiv);
    m_plot->updateAxes();
    return interval;
}

// Uses the minimal bounds as the fixed scale. A step size of 0 leaves the choice of the major step
// to Qwt.
void AbstractPlotWidget::scaleByMinimalBounds(const AxisSettings& settings, int axisId)
{
    m_plot->setAxisScale(axisId, settings.optionValue(AxisSettings::MinimalLowerBound),
                         settings.optionValue(AxisSettings::MinimalUpperBound),
                         settings.stepSize());
}

// Has to follow a change of the data. handleAxisScaleChange may have put a fixed scale on such an
// axis, to widen or limit the interval, and Qwt does not adapt a fixed scale to new samples.
// OptionsChange is enough to work it out again without making a new scale draw.
void AbstractPlotWidget::updateAutoScaledAxes()
{
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis) {
        const AxisSettings& s = *m_axisSettings.at(axis);
        if (s.isAutoScaling() &&
            s.testOption(AxisSettings::MinimalLowerBound | AxisSettings::MinimalUpperBound))
            onAxisSettingsChanged(axis, AxisSettings::OptionsChange, true);
    }
}

// Shows the minimal bounds even where there is data. The settings stay on autoscaling, so the next
// updateAutoScaledAxes takes the data into account again. No replot is requested here; that is
// left to the caller.
void AbstractPlotWidget::resetToMinimalBounds()
{
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis) {
        const AxisSettings& s = *m_axisSettings.at(axis);
        if (s.isAutoScaling() &&
            s.testOption(AxisSettings::MinimalLowerBound | AxisSettings::MinimalUpperBound)) {
            m_plot->setAxisAutoScale(axis, false);
            scaleByMinimalBounds(s, axis);
            m_plot->updateAxes();
        }
    }
}

QRectF AbstractPlotWidget::dataBoundingRect() const
{
    QRectF rect;
    // The null rectangle at the start has no part in the union, so the first item with an extent
    // sets the result; without items it stays null.
    for (const QwtPlotItem* item : plotItems(QSet<int>()))
        rect = rect.united(item->boundingRect());
    return rect;
}

// The pixels between the widget's edge and the canvas as far as contents margins and axes account
// for them. Vertical axes count with their width, horizontal ones with their height, and a
// disabled or hidden axis with 0.
QMargins AbstractPlotWidget::plotMargins() const
{
    QMargins margins = contentsMargins();
    auto extent = [this](int axis, bool width) {
        const QwtScaleWidget* widget = m_plot->axisWidget(axis);
        if (!widget || !m_plot->axisEnabled(axis) || widget->isHidden())
            return 0;
        return width ? widget->width() : widget->height();
    };
    margins.setLeft(margins.left() + extent(QwtPlot::yLeft, true));
    margins.setRight(margins.right() + extent(QwtPlot::yRight, true));
    margins.setTop(margins.top() + extent(QwtPlot::xTop, false));
    margins.setBottom(margins.bottom() + extent(QwtPlot::xBottom, false));
    return margins;
}

// Takes pixels relative to the canvas, as the click signals deliver them, and uses the maps of the
// current layout; the two ids choose the axes whose values are returned.
QPointF AbstractPlotWidget::invTransform(const QPointF& pixel, int xAxis, int yAxis) const
{
    return QPointF(m_plot->canvasMap(xAxis).invTransform(pixel.x()),
                   m_plot->canvasMap(yAxis).invTransform(pixel.y()));
}

void AbstractPlotWidget::moveToBackground(const QList<int>& dataIds)
{
    const QSet<int> ids(dataIds.begin(), dataIds.end());
    // 20 is Qwt's usual height for curves, and 21, given by moveToForeground, draws above it. The
    // handler below reads the height to choose the pen width, so the heights must be set before it
    // runs.
    for (QwtPlotItem* item : plotItems(ids))
        item->setZ(20);
    onDataSettingsChanged(DataSettings::AllChanges, true);
}

void AbstractPlotWidget::moveToForeground(const QList<int>& dataIds)
{
    const QSet<int> ids(dataIds.begin(), dataIds.end());
    // Exactly 21, because onDataSettingsChanged recognises a foreground curve by this value and
    // gives it the foreground pen width. Curves raised earlier stay up until moveToBackground
    // lowers them.
    for (QwtPlotItem* item : plotItems(ids))
        item->setZ(21);
    onDataSettingsChanged(DataSettings::AllChanges, true);
}

void AbstractPlotWidget::disableCursorEditing()
{
    m_cursorEditor->setEnabled(false);
}

// Writes the plot to a file in the format that Qwt derives from the name's suffix. The size is
// that of the page in millimetres, the resolution is in dots per inch.
void AbstractPlotWidget::renderDocument(const QString& fileName, const QSizeF& sizeMm,
                                        int resolution)
{
    if (!m_plot)
        return;
    if (fileName.isEmpty()) {
        qWarning() << "[AbstractPlotWidget]:" << Q_FUNC_INFO << "Filename is empty!";
        return;
    }
    // A widget kept for rendering never replots; bring its scales up to date first.
    m_plot->updateAxes();
    m_plot->updatePrefixes();
    QwtPlotRenderer renderer;
    renderer.renderDocument(m_plot, fileName, sizeMm, resolution);
}

// Returns a null image for a size without area or a resolution that is not positive. Unlike
// renderImage, which takes pixels, this works from a page size and records the resolution in the
// image.
QImage AbstractPlotWidget::renderDocumentImage(const QSizeF& sizeMm, int resolution)
{
    if (!m_plot || sizeMm.isEmpty() || resolution <= 0)
        return QImage();
    m_plot->updateAxes();
    m_plot->updatePrefixes();
    // What the plot library's document renderer does for a raster format, up to the file.
    constexpr double MmToInch = 1.0 / 25.4;
    // Millimetres to inches to dots: 254 mm at 100 dpi are 10 inches, or 1000 pixels. The same
    // resolution gives 100 / 25.4 * 1000, rounded to 3937 dots per metre.
    const QSizeF size = sizeMm * MmToInch * resolution;
    const QRect imageRect = QRectF(0.0, 0.0, size.width(), size.height()).toRect();
    const int dotsPerMeter = qRound(resolution * MmToInch * 1000.0);
    // Drawn premultiplied, the raster engine's own format (blending straight alpha converts
    // every span there and back); on the opaque white page both hold the same pixels, and the
    // picture is handed on in the format the library's renderer writes.
    QImage image(imageRect.size(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter begins, because fonts given in points are sized by the resolution of
    // the device they are painted on.
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(QColor(Qt::white).rgb());
    QPainter painter(&image);
    QwtPlotRenderer renderer;
    renderer.render(m_plot, &painter, imageRect);
    // Ended explicitly, so that the drawing is finished and the image released before it is
    // converted.
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage AbstractPlotWidget::renderImage(const QSize& size)
{
    if (!m_plot)
        return QImage();
    m_plot->updateAxes();
    m_plot->updatePrefixes();
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QwtPlotRenderer renderer;
    renderer.render(m_plot, &painter, QRectF(image.rect()));
    return image;
}

// The base takes no notice of the ids and returns all curves, so moving some to the front moves
// all of them unless a kind selects by id. The handlers pass an empty set where they mean all
// items.
QList<QwtPlotItem*> AbstractPlotWidget::plotItems(const QSet<int>&) const
{
    return m_plot->itemList(QwtPlotItem::Rtti_PlotCurve);
}

void AbstractPlotWidget::onCanvasClick(const QPointF& point, Qt::MouseButton button)
{
    emit click(point, button);
}

void AbstractPlotWidget::onCanvasDoubleClick(const QPointF& point, Qt::MouseButton button)
{
    emit doubleClick(point, button);
}

// Applies the changed parts of one axis. The scale comes before the scale draw, and the font
// before the border distance that is measured with it. Callers that set up or restore pass
// AllChanges and so go through every step.
void AbstractPlotWidget::onAxisSettingsChanged(int axisId, AxisSettings::Changes changes,
                                               bool replot)
{
    if (axisId < 0 || axisId >= m_axisSettings.size())
        return;
    const AxisSettings& s = *m_axisSettings.at(axisId);
    const QColor textColor = palette().color(QPalette::Text);

    // Offset and integer ticks appear in this group and in the next: the scale engine places the
    // ticks by them, and the scale draw has to be made anew for the labels.
    if (changes & (AxisSettings::ScaleChange | AxisSettings::IntervalChange |
                   AxisSettings::OptionsChange | AxisSettings::StepSizeChange |
                   AxisSettings::OffsetChange | AxisSettings::IntegerTicksChange))
        handleAxisScaleChange(axisId, s);

    if (changes &
        (AxisSettings::BaseUnitChange | AxisSettings::LabelsVisibleChange |
         AxisSettings::TimeScaleChange | AxisSettings::BackboneChange | AxisSettings::TicksChange |
         AxisSettings::PrefixRangeChange | AxisSettings::OffsetChange |
         AxisSettings::IntegerTicksChange | AxisSettings::NegativeLabelsChange)) {
        // A new draw each time instead of changes to the old one; setAxisScaleDraw takes it over
        // and deletes its predecessor, so pointers to the old draw must not be kept across this
        // call.
        auto* draw = new QwtSiScaleDraw;
        draw->enableComponent(QwtAbstractScaleDraw::Backbone, s.isBackboneVisible());
        draw->enableComponent(QwtAbstractScaleDraw::Ticks, s.isTicksVisible());
        draw->enableComponent(QwtAbstractScaleDraw::Labels, s.isLabelsVisible());
        draw->setNegativeLabelsVisible(s.isNegativeLabelsVisible());
        draw->setBaseUnit(s.baseUnit(), s.prefixRangeBegin(), s.prefixRangeEnd());
        draw->setOffset(s.offset());
        draw->setTimeScale(s.isTimeScale());
        draw->setLabelColor(textColor);
        m_plot->setAxisScaleDraw(axisId, draw);
    }

    if (changes & AxisSettings::FontChange)
        m_plot->setAxisFont(axisId, s.font());
    if (axisId == QwtPlot::yLeft || axisId == QwtPlot::yRight) {
        // Qwt leaves room below a vertical axis's lowest label for digits only; the descender of
        // its unit (the p of pC, the µ of µA) would be cut off at the edge of the axis.
        QwtScaleWidget* scale = m_plot->axisWidget(axisId);
        const QFontMetrics metrics(scale->font());
        // Half the font height, rounded up, plus the descent: height 15 and descent 3 give 8 + 3 =
        // 11 pixels. It is set on every call, as the font may have changed just above.
        scale->setMinBorderDist(0, (metrics.height() + 1) / 2 + metrics.descent());
    }
    if (changes & (AxisSettings::TitleChange | AxisSettings::TitleFontChange)) {
        // Starts from the present title, so that text attributes not set here survive.
        QwtText title = m_plot->axisTitle(axisId);
        title.setFont(s.titleFont());
        title.setText(s.title());
        title.setColor(textColor);
        m_plot->setAxisTitle(axisId, title);
    }
    if (changes & AxisSettings::VisibleChange)
        m_plot->enableAxis(axisId, s.isVisible());

    // Other labels, fonts or titles change the room the axes need, so the canvas margins are
    // worked out anew before drawing.
    if (replot) {
        m_plot->plotLayout()->setCanvasMargin(-1);
        m_plot->updateCanvasMargins();
        // The parameter hides the method of the same name; without this-> the call would not
        // compile.
        this->replot();
    }
}

// Chooses between Qwt's autoscaling and a fixed scale, then gives the axis a new scale engine. It
// does not replot; onAxisSettingsChanged does so if asked.
void AbstractPlotWidget::handleAxisScaleChange(int axisId, const AxisSettings& s)
{
    using PlotSettingsDetail::fuzzyEqual;
    const QwtInterval before = m_plot->axisInterval(axisId);

    if (s.isAutoScaling()) {
        // Looks for one visible item on this axis that takes part in autoscaling. Curves and the
        // multi-symbol chart must have samples to count; items of other types count as they are.
        bool hasData = false;
        for (const QwtPlotItem* item : plotItems(QSet<int>())) {
            if (!item->isVisible() || !item->testItemAttribute(QwtPlotItem::AutoScale))
                continue;
            if (item->xAxis() != axisId && item->yAxis() != axisId)
                continue;
            const bool series =
                item->rtti() == QwtPlotItem::Rtti_PlotCurve || item->rtti() == MultiSymbolChartRtti;
            if (!series || hasSamples(item)) {
                hasData = true;
                break;
            }
        }
        const bool bothMinimal =
            s.testOption(AxisSettings::MinimalLowerBound | AxisSettings::MinimalUpperBound);
        // With nothing to show, the minimal bounds alone make the scale in the other branch. In
        // all other cases the autoscaled interval is the starting point, even if there is no data.
        if (hasData || !bothMinimal) {
            const QwtInterval autoscaled = autoscaledInterval(axisId);
            const double a = autoscaled.minValue();
            const double b = autoscaled.maxValue();
            double lower = a;
            double upper = b;
            // Minimal bounds widen and limits cut, and the limits come last, so they win. If
            // autoscaling gives 2 to 8 and the minimal bounds are 0 and 10, the axis becomes a
            // fixed 0 to 10; from -5 to 20 with an upper limit of 15 it becomes -5 to 15.
            if (s.testOption(AxisSettings::MinimalLowerBound))
                lower = qMin(lower, s.optionValue(AxisSettings::MinimalLowerBound));
            if (s.testOption(AxisSettings::MinimalUpperBound))
                upper = qMax(upper, s.optionValue(AxisSettings::MinimalUpperBound));
            if (s.testOption(AxisSettings::LowerLimit))
                lower = qMax(lower, s.optionValue(AxisSettings::LowerLimit));
            if (s.testOption(AxisSettings::UpperLimit))
                upper = qMin(upper, s.optionValue(AxisSettings::UpperLimit));
            // If no option moved either end, Qwt keeps following the data itself. It has to be
            // switched on here, since autoscaledInterval has put back whatever mode the axis had
            // before.
            if (fuzzyEqual(a, lower) && fuzzyEqual(b, upper))
                m_plot->setAxisAutoScale(axisId, true);
            else
                m_plot->setAxisScale(axisId, lower, upper, s.stepSize());
        } else {
            scaleByMinimalBounds(s, axisId);
        }
    } else if (s.upperBound() > s.lowerBound()) {
        // Equal or reversed bounds do not get here; the axis then keeps the scale it had.
        m_plot->setAxisScale(axisId, s.lowerBound(), s.upperBound(), s.stepSize());
    }

    m_plot->updateAxes();
    // Compared after updateAxes, when the new scale has taken effect, so that settings which leave
    // the interval as it was raise no signal.
    if (m_plot->axisInterval(axisId) != before)
        emit zoomChanged(axisId);

    QwtScaleEngine* engine = nullptr;
    if (s.isLogarithmic()) {
        engine = new QwtLogScaleEngine(10);
    } else {
        auto* linear = new QwtLinearScaleEngineEx(10);
        // The engine gets the options too, because it alone decides the interval while Qwt's
        // autoscaling stays on. The logarithmic engine above takes none of these, nor padding,
        // offset or integer ticks.
        for (AxisSettings::ScaleOption option :
             {AxisSettings::MinimalLowerBound, AxisSettings::MinimalUpperBound,
              AxisSettings::LowerLimit, AxisSettings::UpperLimit}) {
            linear->setOptionValue(option, s.optionValue(option));
            linear->setOption(option, s.testOption(option));
        }
        linear->setPadding(s.paddingLowerBound(), s.paddingUpperBound());
        linear->setOffset(s.offset());
        linear->setIntegerTicks(s.isIntegerTicks());
        linear->setTimeScale(s.isTimeScale());
        engine = linear;
    }
    engine->setAttribute(QwtScaleEngine::IncludeReference, s.isReferenceEnabled());
    engine->setReference(s.reference());
    // Floating is the reverse of aligned ticks: a floating scale ends where its interval ends and
    // is not stretched to the next full step.
    engine->setAttribute(QwtScaleEngine::Floating, !s.isTicksAligned());
    m_plot->setAxisScaleEngine(axisId, engine);
    // setAxisScaleEngine takes over the engine and discards the scale division; as automatic
    // replotting is off, the axis has to be divided again here.
    m_plot->updateAxes();
}

// Brings the curves in line with the data settings. It does not remember items, so it must be run
// again for curves added or moved to another height later.
void AbstractPlotWidget::onDataSettingsChanged(DataSettings::Changes changes, bool replot)
{
    const DataSettings& s = *m_dataSettings;
    if (changes & (DataSettings::AntialiasedChange | DataSettings::ForegroundSizeChange |
                   DataSettings::SizeChange | DataSettings::SymbolSizeChange)) {
        for (QwtPlotItem* item : plotItems(QSet<int>())) {
            item->setRenderHint(QwtPlotItem::RenderAntialiased, s.isAntialiased());
            if (item->rtti() != QwtPlotItem::Rtti_PlotCurve)
                continue;
            auto* curve = static_cast<QwtPlotCurve*>(item);
            QPen pen = curve->pen();
            // The height marks the foreground: 21 is what moveToForeground sets, and any other
            // value gets the normal width.
            pen.setWidth(curve->z() == 21.0 ? s.foregroundSize() : s.size());
            curve->setPen(pen);
            if ((changes & DataSettings::SymbolSizeChange) && curve->symbol()) {
                // Shape, brush and pen are copied out before setSymbol, which deletes the old
                // symbol. Curves without a symbol stay without one.
                const QwtSymbol* old = curve->symbol();
                auto* symbol = new PlotSymbol(old->path(), old->brush(), old->pen());
                symbol->setSize(s.symbolSize());
                curve->setSymbol(symbol);
            }
        }
    }
    if (replot)
        this->replot();
}

void AbstractPlotWidget::onGridSettingsChanged(GridSettings::Changes changes, bool replot)
{
    const GridSettings& s = *m_gridSettings;
    if (changes & GridSettings::AxesChange)
        m_grid->setAxes(s.xAxis(), s.yAxis());
    if (changes &
        (GridSettings::ColorChange | GridSettings::SizeChange | GridSettings::StyleChange)) {
        QPen pen = m_grid->majorPen();
        pen.setColor(s.color());
        pen.setStyle(s.style());
        pen.setWidth(s.size());
        m_grid->setMajorPen(pen);
    }
    if (changes & (GridSettings::MinorColorChange | GridSettings::MinorSizeChange |
                   GridSettings::MinorStyleChange)) {
        QPen pen = m_grid->minorPen();
        // An invalid minor colour means that none was chosen, and the minor lines then take the
        // colour of the major ones.
        pen.setColor(s.minorColor().isValid() ? s.minorColor() : s.color());
        pen.setStyle(s.minorStyle());
        pen.setWidth(s.minorSize());
        m_grid->setMinorPen(pen);
    }
    if (changes & GridSettings::MinorVisibleChange) {
        m_grid->enableXMin(s.isMinorVisible());
        m_grid->enableYMin(s.isMinorVisible());
    }
    if (changes & GridSettings::VisibleChange)
        m_grid->setVisible(s.isVisible());
    if (replot)
        this->replot();
}

void AbstractPlotWidget::onLegendSettingsChanged(LegendSettings::Changes changes, bool replot)
{
    const LegendSettings& s = *m_legendSettings;
    if (changes & LegendSettings::AntialiasedChange)
        m_legendItem->setRenderHint(QwtPlotItem::RenderAntialiased, s.isAntialiased());
    if (changes & LegendSettings::BackgroundColorChange)
        m_legendItem->setBackgroundBrush(QBrush(s.backgroundColor(), Qt::SolidPattern));
    if (changes & (LegendSettings::BorderColorChange | LegendSettings::BorderSizeChange)) {
        // A pen of width 0 would still draw a line one pixel wide in Qt, so no border needs a pen
        // without a style.
        if (s.borderSize() != 0)
            m_legendItem->setBorderPen(QPen(s.borderColor(), s.borderSize()));
        else
            m_legendItem->setBorderPen(QPen(Qt::NoPen));
    }
    if (changes & (LegendSettings::BorderRadiusChange | LegendSettings::BorderSizeChange)) {
        m_legendItem->setBorderRadius(s.borderRadius());
        // Keeps the entries clear of rounded corners and half the border line, with at least 3
        // pixels. Radius 10 and border 2 give 3.3 + 1 = 4.3, cut to 4; radius 0 and border 1 give
        // 0.5, raised to 3.
        const double margin = s.borderRadius() * 0.33 + s.borderSize() * 0.5;
        m_legendItem->setMargin(int(qMax(margin, 3.0)));
    }
    if (changes & LegendSettings::FontChange)
        m_legendItem->setFont(s.font());
    if (changes & LegendSettings::PositionChange)
        m_legendItem->setAlignment(s.position());
    if (changes & LegendSettings::VisibleChange)
        m_legendItem->setVisible(s.isVisible());
    if (changes & LegendSettings::TextColorChange)
        m_legendItem->setTextPen(QPen(s.textColor()));
    if (replot)
        this->replot();
}

// Picker settings have no effect in the base; the handler exists so that its callers can treat all
// groups alike.
void AbstractPlotWidget::onPickerSettingsChanged(PickerSettings::Changes, bool) {}

// Makes clicks out of the canvas's raw mouse events. It only watches: the event goes on to the
// canvas in each case.
bool AbstractPlotWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_plot->canvas()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_pressedButtons |= static_cast<QMouseEvent*>(event)->button();
            break;
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A release is a click only if the press of the same button was seen on the canvas.
            // Buttons are tracked one by one, so a right click during a held left button counts
            // for itself.
            if (m_pressedButtons & mouse->button()) {
                m_pressedButtons &= ~Qt::MouseButtons(mouse->button());
                onCanvasClick(mouse->localPos(), mouse->button());
            }
            break;
        }
        // Qt sends this in place of the second press. It is not entered in m_pressedButtons, so
        // the release that follows does not report another click.
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            onCanvasDoubleClick(mouse->localPos(), mouse->button());
            break;
        }
        case QEvent::Leave:
            // A press is forgotten once the pointer has left, so a release after coming back is no
            // click.
            m_pressedButtons = Qt::NoButton;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Follows a change of palette or style with the colours derived from the text colour. Things are
// compared before they are set, so an event that alters no colour causes no replot.
void AbstractPlotWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange && event->type() != QEvent::StyleChange)
        return;
    const QColor text = palette().color(QPalette::Text);
    bool anyChange = false;
    for (int axis : {int(QwtPlot::xBottom), int(QwtPlot::yLeft), int(QwtPlot::yRight)}) {
        auto* draw = dynamic_cast<QwtSiScaleDraw*>(m_plot->axisScaleDraw(axis));
        if (draw && draw->labelColor() != text) {
            draw->setLabelColor(text);
            m_plot->axisWidget(axis)->update();
            anyChange = true;
        }
        QwtText title = m_plot->axisTitle(axis);
        if (title.color() != text) {
            title.setColor(text);
            m_plot->setAxisTitle(axis, title);
            anyChange = true;
        }
    }
    const QColor major = withAlphaFactor(text, 0.5);
    // Any colour other than the one derived from the palette is replaced here, including one that
    // was set through the grid settings.
    if (m_gridSettings->color() != major) {
        // Silently: the explicit application below is the one report.
        m_gridSettings->blockSignals(true);
        m_gridSettings->setColor(major);
        m_gridSettings->blockSignals(false);
        onGridSettingsChanged(GridSettings::ColorChange, true);
        anyChange = true;
    }
    const QColor minor = withAlphaFactor(text, 0.25);
    if (m_gridSettings->minorColor() != minor) {
        // Blocked for the same reason as the major colour, so that the handler runs once and not a
        // second time through the signal.
        m_gridSettings->blockSignals(true);
        m_gridSettings->setMinorColor(minor);
        m_gridSettings->blockSignals(false);
        onGridSettingsChanged(GridSettings::MinorColorChange, true);
        anyChange = true;
    }
    if (anyChange && m_plot) {
        for (int axis : {int(QwtPlot::xBottom), int(QwtPlot::yLeft), int(QwtPlot::yRight)}) {
            // Scale draws cache their label texts, so labels made before the change are dropped
            // and built again at the next drawing.
            if (auto* draw = dynamic_cast<QwtSiScaleDraw*>(m_plot->axisScaleDraw(axis)))
                draw->invalidateLabels();
        }
        replot();
    }
}

/*
 * Draws located events as one multi-symbol chart for each channel and keeps their look, selection
 * and visibility in step. Incoming events pass through collectEvents(), which turns
 * classification, selection, view mask and visible classes into the flags that pick a symbol;
 * finishAdding() then scales the axes, drops hidden events from the selection and replots. The
 * charts hold copies with the classification as tag, so flags can be worked out again without the
 * MappingEvent objects. Clicks and picker rectangles become hits in pixels and lead to
 * selectEvents() or to the zoom. A channel has to be added before it can take events.
 */
#include "plots/mappingplotwidget.h"

#include "plots/plotsymbol.h"
#include "plots/qwtplotex.h"
#include "plots/qwtplotmultisymbolchart.h"
#include "plots/qwtplotpickerex.h"

#include <QEvent>
#include <QSignalBlocker>
#include <QtDebug>
#include <algorithm>

namespace {

constexpr int SelectedBit = MappingEventClass::Selected;
// Combined one with another when no visible combinations are given: 4 system parts times 5 user
// parts make 20 classes, such as 0x4 | 0x20 = 0x24, each entered with and without the Selected
// bit.
const int systemClasses[] = {0x1, 0x2, 0x4, 0x40};
const int userClasses[] = {0x0, 0x8, 0x10, 0x20, 0x100};

// Flag combinations of each look; every one also exists with the Selected bit.
const int rejectedFlags[] = {0x1, 0x8, 0x9, 0xa, 0xc, 0x48, 0x108};
// The user part decides over the system part: 0x4 alone has the valid look, but 0x14 (0x4 | 0x10)
// is drawn as unknown and 0xc (0x4 | 0x8) as rejected.
const int unknownFlags[] = {0x2, 0x10, 0x11, 0x12, 0x14, 0x50, 0x110};
const int validFlags[] = {0x4, 0x20, 0x21, 0x22, 0x24, 0x60, 0x120};
// Only the bare values have this look; with a user part added, 0x40 | 0x8 = 0x48 is drawn as
// rejected.
const int unlocatedFlags[] = {0x40, 0x100};

// In list elements. Too short a distance fetches an event hardly before it is read, too long a one
// risks that it has left the cache again by then.
constexpr int PrefetchDistance = 12;

// The plot's cursor lines lie at 19, selected ones at 22.
constexpr double EventsZ = 23.0;

// An event need not start at a cache line and may reach into the next one, so both its first and
// its last byte are fetched. It is a hint to the processor and changes no result.
void prefetch(const MappingEvent* event)
{
#if defined(__GNUC__)
    if (event) {
        __builtin_prefetch(event);
        __builtin_prefetch(reinterpret_cast<const char*>(event) + sizeof(MappingEvent) - 1);
    }
#else
    Q_UNUSED(event);
#endif
}

// A QSet has no dependable order; sorting gives the receivers of the selection signals the ids in
// ascending order.
QList<int> sortedList(const QSet<int>& set)
{
    QList<int> list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

// One symbol object serves all flag combinations of a look. The extra bits are 0 for the plain
// look and the Selected bit for the selected one.
template <size_t N>
void registerLook(QwtPlotMultiSymbolChart* chart, const int (&flags)[N], int extra,
                  QwtSymbol* symbol)
{
    // The chart owns the symbol through its use count; its first entry takes it over.
    for (int f : flags)
        chart->setClassSymbol(f | extra, symbol);
}

PlotSymbol* makeSymbol(QwtSymbol::Style style, const QBrush& brush, const QPen& pen,
                       const QSize& size)
{
    return new PlotSymbol(style, brush, pen, size, QByteArray());
}

} // namespace

#define MAPPING_WARNING qWarning() << "[MappingPlot]:" << Q_FUNC_INFO

MappingPlotWidget::MappingPlotWidget(QWidget* parent, Qt::WindowFlags flags)
    : AbstractPlotWidget(parent, flags)
    , m_zoom(this)
{
    m_mappingSettings = new MappingSettingsWrapper(this);
    qRegisterMetaType<MappingSettings::Changes>("MappingSettings::Changes");

    m_picker = new QwtPlotPickerEx(plot()->canvas());
    connect(m_picker, qOverload<const QRectF&>(&QwtPlotPicker::selected), this,
            &MappingPlotWidget::onPickerSelected);

    // The getters fill local copies, so a change takes effect only once the copy is handed back to
    // the setter.
    GridSettings grid = gridSettings();
    grid.setVisible(true);
    setGridSettings(grid);
    PickerSettings picker = pickerSettings();
    picker.setEnabled(true);
    setPickerSettings(picker);

    m_mappingSettings->setObjectName(QStringLiteral("Mapping"));
    connect(m_mappingSettings, &MappingSettingsWrapper::changed, this,
            qOverload<MappingSettings::Changes>(&MappingPlotWidget::onMappingSettingsChanged));
    // Applied by hand, because the initial settings were in place before the connection above and
    // no signal tells of them.
    onMappingSettingsChanged(MappingSettings::AllChanges, true);

    DataSettings data = dataSettings();
    data.setSymbolSize(QSize(5, 5));
    setDataSettings(data);
}

// The charts are taken off the plot and deleted while the base class, and with it the plot, still
// exists. Unlike clearChannels() this emits nothing and draws nothing.
MappingPlotWidget::~MappingPlotWidget()
{
    const QList<QwtPlotMultiSymbolChart*> charts = m_channels.values();
    m_channels.clear();
    for (QwtPlotMultiSymbolChart* chart : charts) {
        chart->detach();
        delete chart;
    }
}

QList<QWidget*> MappingPlotWidget::settingsWrappers() const
{
    return AbstractPlotWidget::settingsWrappers() << m_mappingSettings;
}

void MappingPlotWidget::saveFreshState()
{
    AbstractPlotWidget::saveFreshState();
    // Copies only the settings part of the wrapper widget. restoreFreshState() goes back to this
    // copy and refuses to work without one.
    m_freshMapping = std::make_unique<MappingSettings>(*m_mappingSettings);
}

bool MappingPlotWidget::restoreFreshState()
{
    // A print's widget is never zoomed nor told otherwise; one that was is not reused.
    if (!m_freshMapping || !m_zoom.isEnabled() || m_zoom.isZoomed())
        return false;
    m_zoom = PlotZoom(this);
    // The charts go first, so the later steps find no symbols to rebuild and no flags to refresh.
    clearChannels();
    m_visibleClasses.clear();
    m_visibleClassBits.reset();
    m_eventsSelectable = true;
    m_selectLatestEvent = false;
    m_actionMode = m_defaultActionMode;
    m_actionModePersistent = false;
    m_suppressNextClick = false;
    {
        // The signal is held back, as all mapping settings are applied in one go below, after the
        // common state is restored.
        const QSignalBlocker quiet(m_mappingSettings);
        m_mappingSettings->assign(*m_freshMapping);
    }
    if (!restoreCommonState())
        return false;
    onMappingSettingsChanged(MappingSettings::AllChanges, true);
    return restoreFreshLayout();
}

void MappingPlotWidget::setAxisSettings(int axisId, const AxisSettings& settings)
{
    // While zoomed, storing would replace the settings remembered from before the zoom, to which a
    // reset has to return.
    if (!m_zoom.isZoomed())
        m_zoom.storeAxisSettings(settings, axisId);
    AbstractPlotWidget::setAxisSettings(axisId, m_zoom.zoomedAxisSettings(settings, axisId));
}

void MappingPlotWidget::showLegend()
{
    LegendSettings legend = legendSettings();
    // The legend shows exactly while there is a channel, so m_channels has to be up to date before
    // this is called.
    legend.setVisible(!m_channels.isEmpty());
    setLegendSettings(legend);
}

// Adding an id that exists keeps its chart together with the events and gives it a new title and
// symbol.
void MappingPlotWidget::addChannel(int id, const QString& label, const QColor& color, int symbol)
{
    QwtPlotMultiSymbolChart* chart = m_channels.value(id);
    if (chart) {
        chart->detach();
    } else {
        // Channel 7 gets z 23.007. Ids below 0 count as 0 and those above 999 as 999, so z stays
        // below 24 and such channels share one value.
        chart = new QwtPlotMultiSymbolChart(QString());
        chart->setLegendAttribute(QwtPlotMultiSymbolChart::LegendShowSymbol, true);
        // Above every marker line, selected ones included, so an event at a marker stays
        // visible; among themselves the channels keep the order of their ids.
        chart->setZ(EventsZ + qBound(0, id, 999) / 1000.0);
        m_channels.insert(id, chart);
    }
    chart->setTitle(label);
    // Carries the channel's shape and colour: rebuildSymbols() reads both back from the chart's
    // symbol whenever it builds the looks, first through the AllChanges call below.
    chart->setSymbol(makeSymbol(QwtSymbol::Style(symbol), QBrush(color, Qt::SolidPattern),
                                QPen(Qt::black), dataSettings().symbolSize()));
    chart->attach(plot());
    showLegend();
    onDataSettingsChanged(DataSettings::AllChanges, true);
    onMappingSettingsChanged(MappingSettings::AllChanges, true);
}

// Fills m_scratch with the rows to draw and leaves adding them to the caller. Null events are
// skipped with a warning but do not count as failure; an event that belongs to another channel is
// left out and makes the result false, while the rest can still be added.
bool MappingPlotWidget::collectEvents(QwtPlotMultiSymbolChart* chart,
                                      const QVector<MappingEvent*>& events)
{
    bool result = true;
    const int viewMask = m_mappingSettings->viewMask();
    // Settled once for the whole list: when no other chart holds an event and none is kept, the
    // search for another holder can be left out for each event.
    const bool othersEmpty =
        m_keptEvents.isEmpty() && std::all_of(m_channels.cbegin(), m_channels.cend(),
                                              [chart](QwtPlotMultiSymbolChart* other) {
                                                  return other == chart || !other ||
                                                         other->eventData()->count() == 0;
                                              });
    m_scratch.clear();
    m_scratch.reserve(events.size());
    const QwtEventSeriesData* series = chart->eventData();
    // Lists usually repeat the chart's own order, so the row after the last one found is suggested
    // next: after a find in row 4 the hint is 5.
    int hint = 0;
    for (int i = 0; i < events.size(); ++i) {
        const MappingEvent* event = events.at(i);
        // The events lie scattered on the heap; reading them is what a refresh mostly waits
        // for, so the ones a few steps ahead are fetched early.
        if (i + PrefetchDistance < events.size())
            prefetch(events.at(i + PrefetchDistance));
        if (!event) {
            MAPPING_WARNING << "Event at index" << i << "is 0!";
            continue;
        }
        const int id = event->id();
        // Events the chart holds already need no look in the other charts.
        const int row = series->rowOf(id, hint);
        if (row >= 0)
            hint = row + 1;
        if (row < 0 && !othersEmpty) {
            QwtPlotMultiSymbolChart* holder = holderOf(id);
            if (holder && holder != chart) {
                MAPPING_WARNING << "Event" << id
                                << "already added to another channel! Remove before insert into "
                                   "another channel!";
                result = false;
                continue;
            }
            // An event kept by this same chart comes back and is about to have a row again, so its
            // kept entry is dropped.
            m_keptEvents.remove(id);
        }
        const int classification = event->classification();
        const bool selected = !m_selectedEvents.isEmpty() && m_selectedEvents.contains(id);
        // The tag holds the classification as it came, neither masked nor hidden, so that flags
        // can be derived anew when the view mask, the visible classes or the selection change.
        m_scratch.append({id, flagsFor(classification, selected, viewMask),
                          QPointF(event->position(), event->charge()), classification});
    }
    return result;
}

// Common end of the adding methods. The rows must already be in the chart, because both the
// scaling and deselectHidden() read them; events is the list whose last entry counts as the
// latest.
void MappingPlotWidget::finishAdding(QwtPlotMultiSymbolChart* chart,
                                     const QVector<MappingEvent*>& events, bool boundsChanged)
{
    // Scaling measures every axis label anew; with the same data bounds it gives the same axes.
    if (boundsChanged && hasEvents())
        updateAutoScaledAxes();
    // Only this chart's events changed: the other charts keep their flags.
    deselectHidden(chart);
    replot();
    // Runs after hidden events were dropped, and replaces the whole former selection.
    // selectEvents() does nothing while events are not selectable.
    if (m_selectLatestEvent && !events.isEmpty()) {
        const MappingEvent* last = events.last();
        if (last &&
            m_visibleClasses.contains(last->classification() & MappingEventClass::AllClassesMask))
            selectEvents({last->id()});
    }
}

bool MappingPlotWidget::addEvent(int channelId, const QVector<MappingEvent*>& events)
{
    QwtPlotMultiSymbolChart* chart = m_channels.value(channelId);
    if (!chart)
        return false;
    const bool result = collectEvents(chart, events);
    // Added with the flags they are drawn with, so nothing has to move afterwards.
    QwtEventSeriesData* series = chart->eventData();
    for (const QwtEventSeriesData::Event& event : qAsConst(m_scratch))
        series->setEvent(event.id, event.flags, event.point, event.tag);
    chart->itemChanged();
    // Bounds are not compared here as in setChannelEvents(), so the axes are scaled on every call.
    finishAdding(chart, events, true);
    return result;
}

bool MappingPlotWidget::setChannelEvents(int channelId, const QVector<MappingEvent*>& events)
{
    if (!m_channels.contains(channelId)) {
        MAPPING_WARNING << "Channel" << channelId << "does not exist!";
        return false;
    }
    QwtPlotMultiSymbolChart* chart = m_channels.value(channelId);
    if (!chart) {
        MAPPING_WARNING << "Channel" << channelId << "is 0!";
        return false;
    }
    // As clearing the channel: its selected events are deselected first.
    QSet<int> deselected;
    // Matches are gathered first and subtracted after the loop, since the set must not change
    // while it is iterated.
    for (int id : qAsConst(m_selectedEvents)) {
        if (chart->eventData()->contains(id))
            deselected.insert(id);
    }
    if (!deselected.isEmpty()) {
        m_selectedEvents -= deselected;
        emit eventDeselected(sortedList(deselected));
    }
    // Comes after the deselection, so the new rows get no Selected bit, and before setEvents(),
    // while the chart still holds the former rows that rowOf() looks up.
    const bool result = collectEvents(chart, events);
    const QRectF bounds = chart->eventData()->boundingRect();
    chart->setEvents(m_scratch);
    finishAdding(chart, events, chart->eventData()->boundingRect() != bounds);
    return result;
}

bool MappingPlotWidget::addChannelEvents(int channelId, const QVector<MappingEvent*>& added,
                                         const QVector<MappingEvent*>& events)
{
    return changeChannelEvents(channelId, {}, added, events);
}

// Applies only the difference, where setChannelEvents() replaces all rows. False comes back for an
// unknown channel, for counts that do not add up, or when an added event belongs to another
// channel; in that last case the other events have been added all the same.
bool MappingPlotWidget::changeChannelEvents(int channelId, const QVector<int>& removedIds,
                                            const QVector<MappingEvent*>& added,
                                            const QVector<MappingEvent*>& events)
{
    QwtPlotMultiSymbolChart* chart = m_channels.value(channelId);
    if (!chart)
        return false;
    QwtEventSeriesData* series = chart->eventData();
    // events is the channel's full list after the change and serves as a check: 100 rows held and
    // 5 added must make 105. Nothing has been touched yet at this point, so the caller can still
    // hand over the full list.
    if (removedIds.isEmpty() && series->count() + added.size() != events.size())
        return false;
    // As setChannelEvents: the channel's selected events are deselected first, and are drawn so.
    QSet<int> deselected;
    for (int id : qAsConst(m_selectedEvents)) {
        if (series->contains(id))
            deselected.insert(id);
    }
    if (!deselected.isEmpty()) {
        m_selectedEvents -= deselected;
        emit eventDeselected(sortedList(deselected));
        // The rows stay in the chart here, so their Selected bit has to be taken out;
        // setChannelEvents() replaces them and needs no such step.
        refreshEventFlags(deselected);
    }
    const QRectF bounds = series->boundingRect();
    if (!removedIds.isEmpty()) {
        series->removeEvents(removedIds);
        // As setChannelEvents() would measure them, so that the axes come out the same.
        series->regrowBounds();
        // Where the channel did not hold what that needs, setChannelEvents() gives it all, with
        // its selected events deselected already.
        if (series->count() + added.size() != events.size()) {
            // The rows removed above stay removed, so the chart is told even though the caller is
            // expected to follow with the full list.
            chart->itemChanged();
            return false;
        }
    }
    const bool result = collectEvents(chart, added);
    // Added at the end of the table, so that the next frame paints them into its picture.
    for (const QwtEventSeriesData::Event& event : qAsConst(m_scratch))
        series->setEvent(event.id, event.flags, event.point, event.tag);
    // With no row added or removed the chart has nothing new to draw here.
    if (!m_scratch.isEmpty() || !removedIds.isEmpty())
        chart->itemChanged();
    finishAdding(chart, events, series->boundingRect() != bounds);
    return result;
}

bool MappingPlotWidget::setChannelVisible(int channelId, bool visible)
{
    if (!m_channels.contains(channelId)) {
        MAPPING_WARNING << "Channel" << channelId << "doesn't exist!";
        return false;
    }
    QwtPlotMultiSymbolChart* chart = m_channels.value(channelId);
    if (!chart) {
        MAPPING_WARNING << "Channel" << channelId << "is 0!";
        return false;
    }
    // The events and their selection stay. eventsAt() passes over invisible charts, so a hidden
    // channel cannot be hit by clicks or rectangles.
    chart->setVisible(visible);
    onDataSettingsChanged(DataSettings::AllChanges, true);
    return true;
}

// Turns each switch into (system, user) pairs. A system part counts by itself only without a user
// part: (0x4, 0) belongs to the first switch, but (0x4, 0x8) to the rejected one. 0x40 with a user
// part is listed under that user switch and under systemDefault, and the set built later removes
// the duplicates. With all five switches off the list is empty, which
// setVisibleClassCombinations() takes as every combination, not as none.
void MappingPlotWidget::setVisibleEventClasses(bool systemHighUserValid,
                                               bool systemMediumUserUnknown,
                                               bool systemLowUserRejected, bool systemDefault,
                                               bool sensitivity)
{
    QList<QPair<int, int>> pairs;
    if (systemHighUserValid)
        pairs << qMakePair(0, 0x20) << qMakePair(0x4, 0) << qMakePair(0x40, 0x20)
              << qMakePair(0x1, 0x20) << qMakePair(0x2, 0x20) << qMakePair(0x4, 0x20);
    if (systemMediumUserUnknown)
        pairs << qMakePair(0, 0x10) << qMakePair(0x2, 0) << qMakePair(0x40, 0x10)
              << qMakePair(0x1, 0x10) << qMakePair(0x2, 0x10) << qMakePair(0x4, 0x10);
    if (systemLowUserRejected)
        pairs << qMakePair(0, 0x8) << qMakePair(0x1, 0) << qMakePair(0x40, 0x8)
              << qMakePair(0x1, 0x8) << qMakePair(0x2, 0x8) << qMakePair(0x4, 0x8);
    if (systemDefault)
        pairs << qMakePair(0x40, 0) << qMakePair(0x40, 0x20) << qMakePair(0x40, 0x10)
              << qMakePair(0x40, 0x8);
    if (sensitivity)
        pairs << qMakePair(0x100, 0);
    setVisibleClassCombinations(pairs);
}

void MappingPlotWidget::setVisibleClassCombinations(const QList<QPair<int, int>>& combinations)
{
    QSet<int> visible;
    if (combinations.isEmpty()) {
        for (int s : systemClasses) {
            for (int u : userClasses)
                visible << (s | u) << (s | u | SelectedBit);
        }
    }
    for (const QPair<int, int>& pair : combinations) {
        // (0x4, 0x20) becomes 0x24. The variant with the Selected bit is needed because the flags
        // stored in the rows, which deselectHidden() tests, carry that bit for selected events.
        const int flags = pair.first | pair.second;
        visible << flags << (flags | SelectedBit);
    }
    if (visible == m_visibleClasses)
        return;
    m_visibleClasses = visible;
    // The bits mirror the set for a quick test in isVisibleClass(), which is asked for every event
    // of a refresh. Flags too large for them are found in the set only, so both must change
    // together.
    m_visibleClassBits.reset();
    for (int flags : qAsConst(m_visibleClasses)) {
        if (flags >= 0 && size_t(flags) < m_visibleClassBits.size())
            m_visibleClassBits.set(size_t(flags));
    }
    // Stands for the change of classes too: this flag makes the handler derive the flags of every
    // channel's events anew.
    onMappingSettingsChanged(MappingSettings::ViewMaskChange, true);
}

void MappingPlotWidget::selectEvents(const QSet<int>& ids)
{
    if (!m_eventsSelectable || ids == m_selectedEvents)
        return;
    const QSet<int> deselected = m_selectedEvents - ids;
    // Only the events whose selection changed are drawn otherwise.
    const QSet<int> changed = deselected + (ids - m_selectedEvents);
    // As every other deselection: the selection is the new one when it is told.
    m_selectedEvents = ids;
    if (!deselected.isEmpty())
        emit eventDeselected(sortedList(deselected));
    refreshEventFlags(changed);
    replot();
    // refreshEventFlags() may have dropped hidden events from the selection, so the member is
    // reported and not the requested ids, and nothing is reported when none is left.
    if (!m_selectedEvents.isEmpty())
        emit eventSelected(sortedList(m_selectedEvents));
}

QList<int> MappingPlotWidget::eventsAt(const QRectF& pixelRect) const
{
    QList<int> ids;
    // The empty id set asks for every channel. The cast holds because plotItems() returns nothing
    // but these charts.
    for (QwtPlotItem* item : plotItems(QSet<int>())) {
        if (item->isVisible())
            ids += static_cast<QwtPlotMultiSymbolChart*>(item)->eventsIn(pixelRect);
    }
    return ids;
}

// A square in canvas pixels centred on the point: (100, 50) with side 8 covers x from 96 to 104
// and y from 46 to 54.
QList<int> MappingPlotWidget::hitsAround(const QPointF& point, double side) const
{
    return eventsAt(QRectF(point.x() - side / 2.0, point.y() - side / 2.0, side, side));
}

void MappingPlotWidget::resetZoom()
{
    m_zoom.resetZoom();
}

void MappingPlotWidget::setZoomable(bool on)
{
    if (m_zoom.isEnabled() == on)
        return;
    m_zoom.setEnabled(on);
    // The picker also draws the selection rectangles, so these are switched together with the
    // zoom.
    setPickerEnabled(m_picker, on);
}

void MappingPlotWidget::setMappingSettings(const MappingSettings& settings)
{
    m_mappingSettings->assign(settings);
}

MappingSettings MappingPlotWidget::mappingSettings() const
{
    return *m_mappingSettings;
}

void MappingPlotWidget::setActionMode(int mode, bool persistent)
{
    // Stored even when the mode stays the same, so a temporary mode can be made lasting and the
    // other way round. A mode that is not persistent ends with the next rectangle in
    // onPickerSelected().
    m_actionModePersistent = persistent;
    if (mode == m_actionMode)
        return;
    m_actionMode = mode;
    emit actionModeChanged(mode);
}

void MappingPlotWidget::changeActionMode(int mode)
{
    setActionMode(mode, true);
}

bool MappingPlotWidget::isVisibleClass(int flags) const
{
    if (flags >= 0 && size_t(flags) < m_visibleClassBits.size())
        return m_visibleClassBits.test(size_t(flags));
    return m_visibleClasses.contains(flags);
}

// The class is tested for visibility before the view mask is applied. A hidden class becomes 0,
// which is in none of the look lists, and only the Selected bit can remain; 0x24 with a mask of
// 0x4 gives 0x4. An empty set of visible classes hides nothing.
int MappingPlotWidget::flagsFor(int classification, bool selected, int viewMask) const
{
    int c = classification;
    if (!m_visibleClasses.isEmpty() && !isVisibleClass(c))
        c = 0;
    return (c & viewMask) | (selected ? SelectedBit : 0);
}

// Finds only events that have a row; those kept by clearChannelEvents() are found through
// holderOf().
QwtPlotMultiSymbolChart* MappingPlotWidget::chartOf(int eventId) const
{
    for (QwtPlotMultiSymbolChart* chart : m_channels) {
        if (chart && chart->eventData()->contains(eventId))
            return chart;
    }
    return nullptr;
}

QwtPlotMultiSymbolChart* MappingPlotWidget::holderOf(int eventId) const
{
    if (QwtPlotMultiSymbolChart* chart = chartOf(eventId))
        return chart;
    // An unknown id yields a default pair, whose chart pointer is null.
    return m_keptEvents.value(eventId).first;
}

bool MappingPlotWidget::hasEvents() const
{
    // Kept events count although no chart draws them, so removeEvent() does not reset the bounds
    // while one is left.
    if (!m_keptEvents.isEmpty())
        return true;
    return std::any_of(m_channels.cbegin(), m_channels.cend(), [](QwtPlotMultiSymbolChart* chart) {
        return chart && chart->eventData()->count() > 0;
    });
}

// Works for drawn and for kept events; an id that nobody holds is treated as classification 0.
int MappingPlotWidget::plotFlags(int eventId) const
{
    int classification = 0;
    if (QwtPlotMultiSymbolChart* chart = chartOf(eventId))
        classification = chart->eventData()->tagOf(eventId);
    else
        classification = m_keptEvents.value(eventId).second;
    return flagsFor(classification, m_selectedEvents.contains(eventId),
                    m_mappingSettings->viewMask());
}

// An empty set of ids means all channels, not none.
QList<QwtPlotItem*> MappingPlotWidget::plotItems(const QSet<int>& dataIds) const
{
    QList<QwtPlotItem*> items;
    for (auto it = m_channels.cbegin(); it != m_channels.cend(); ++it) {
        if (it.value() && (dataIds.isEmpty() || dataIds.contains(it.key())))
            items.append(it.value());
    }
    return items;
}

void MappingPlotWidget::clearChannels()
{
    const QList<QwtPlotMultiSymbolChart*> charts = m_channels.values();
    // Emptied before the charts are deleted, so that nothing reached from detach() finds a dying
    // chart in the map.
    m_channels.clear();
    for (QwtPlotMultiSymbolChart* chart : charts) {
        if (!chart)
            continue;
        chart->detach();
        delete chart;
    }
    // These entries point at the charts deleted above and must not outlive them.
    m_keptEvents.clear();
    // The selection is empty before the signal goes out, so a slot that asks for it sees the new
    // state.
    const QSet<int> former = m_selectedEvents;
    m_selectedEvents.clear();
    showLegend();
    if (!former.isEmpty())
        emit eventDeselected(sortedList(former));
    resetToMinimalBounds();
    replot();
}

// Empties the channel but remembers the excluded events: they lose their row, yet stay selected if
// they were and still belong to this channel, so another channel cannot take them. The axes keep
// their range, unlike in clearEvents().
void MappingPlotWidget::clearChannelEvents(int channelId, const QSet<int>& excludeEventIds)
{
    if (!m_channels.contains(channelId)) {
        MAPPING_WARNING << "Channel" << channelId << "does not exist!";
        return;
    }
    QwtPlotMultiSymbolChart* chart = m_channels.value(channelId);
    if (!chart) {
        MAPPING_WARNING << "Channel" << channelId << "is 0!";
        return;
    }
    const QwtEventSeriesData* series = chart->eventData();
    QSet<int> deselected;
    for (const QwtEventSeriesData::Event& event : series->events()) {
        if (excludeEventIds.contains(event.id)) {
            // Keeps the classification from the tag, because the row that holds it is dropped
            // below.
            m_keptEvents.insert(event.id, qMakePair(chart, event.tag));
            continue;
        }
        if (m_selectedEvents.remove(event.id))
            deselected.insert(event.id);
    }
    // Only after the loop, which reads the rows that go away here.
    chart->clearEvents();
    if (!deselected.isEmpty())
        emit eventDeselected(sortedList(deselected));
    replot();
}

void MappingPlotWidget::clearChannelEvents(int channelId)
{
    clearChannelEvents(channelId, QSet<int>());
}

// Channels, their symbols and the legend remain, and only the events go; clearChannels() deletes
// the charts as well.
void MappingPlotWidget::clearEvents()
{
    for (QwtPlotMultiSymbolChart* chart : qAsConst(m_channels)) {
        if (chart)
            chart->clearEvents();
    }
    m_keptEvents.clear();
    const QSet<int> former = m_selectedEvents;
    m_selectedEvents.clear();
    if (!former.isEmpty())
        emit eventDeselected(sortedList(former));
    resetToMinimalBounds();
    replot();
}

bool MappingPlotWidget::removeChannel(int channelId)
{
    if (!m_channels.contains(channelId))
        return false;
    QwtPlotMultiSymbolChart* chart = m_channels.value(channelId);
    if (!chart) {
        MAPPING_WARNING << "Channel" << channelId << "is 0!";
        return false;
    }
    QSet<int> deselected;
    for (int id : chart->eventIds()) {
        if (m_selectedEvents.remove(id))
            deselected.insert(id);
    }
    // Kept entries point at the chart, so they have to go before it is deleted; holderOf() would
    // otherwise return a dangling pointer.
    for (auto it = m_keptEvents.begin(); it != m_keptEvents.end();) {
        if (it.value().first == chart)
            it = m_keptEvents.erase(it);
        else
            ++it;
    }
    chart->detach();
    delete chart;
    m_channels.remove(channelId);
    showLegend();
    // Sent once the channel is out of the map, so a slot that calls back does not meet the deleted
    // chart.
    if (!deselected.isEmpty())
        emit eventDeselected(sortedList(deselected));
    replot();
    return true;
}

bool MappingPlotWidget::removeEvent(int eventId)
{
    QwtPlotMultiSymbolChart* chart = holderOf(eventId);
    if (!chart) {
        MAPPING_WARNING << "Event" << eventId << "doesn't exist!";
        return false;
    }
    chart->removeEvents({eventId});
    // A kept event has no row in the chart any more; this entry is what makes it known.
    m_keptEvents.remove(eventId);
    if (m_selectedEvents.remove(eventId))
        emit eventDeselected({eventId});
    // Back to the minimal range only when the last event is gone; otherwise the axes stay as they
    // are, so the view does not jump with each removal.
    if (!hasEvents())
        resetToMinimalBounds();
    replot();
    return true;
}

void MappingPlotWidget::onCanvasClick(const QPointF& point, Qt::MouseButton button)
{
    if (!isEnabled())
        return;
    AbstractPlotWidget::onCanvasClick(point, button);
    const MappingSettings& s = *m_mappingSettings;
    // The hit square is as wide as a symbol plus the border of a selected one: size 8 and border 2
    // give 10 pixels. Of several hits only the first is reported and selected.
    const QList<int> hits = hitsAround(point, s.eventSize() + s.eventBorderSizeSelected());
    if (!hits.isEmpty())
        emit eventClicked({hits.first()}, button);
    if (button == Qt::LeftButton) {
        // Both flags are set by onPickerSelected(); a click that follows a rectangle must not
        // replace the selection just made. Otherwise a click on an empty place clears the
        // selection.
        if (!m_suppressNextClick && !m_picker->rectangleSelected())
            selectEvents(hits.isEmpty() ? QSet<int>() : QSet<int>{hits.first()});
    } else if (button == Qt::RightButton) {
        if (m_actionMode == ZoomMode)
            m_zoom.resetZoom();
        if (m_actionMode == SelectionMode)
            selectEvents(QSet<int>());
    }
    // The flags hold for one click, whichever button it came from.
    m_suppressNextClick = false;
    m_picker->setRectangleSelected(false);
}

void MappingPlotWidget::onCanvasDoubleClick(const QPointF& point, Qt::MouseButton button)
{
    AbstractPlotWidget::onCanvasDoubleClick(point, button);
    // Uses the symbol size alone, without the border width that a single click adds.
    const QList<int> hits = hitsAround(point, m_mappingSettings->eventSize());
    if (!hits.isEmpty())
        emit eventDoubleClicked({hits.first()}, button);
}

void MappingPlotWidget::onPickerSelected(const QRectF& rect)
{
    // The picker reports axis values, whereas the minimum size and the hit test are in pixels. The
    // y axis grows upwards and pixels downwards, so the converted rectangle is normalized to keep
    // its height positive. zoomTo() gets the original rectangle in axis values.
    const QRectF pixels = pickerRectToPixels(m_picker, rect, plot()).normalized();
    const QRectF minimum = minimumPickerRect();
    // A smaller rectangle neither zooms nor selects and sets no flag, so a click with a slight
    // movement still counts as a click.
    if (pixels.width() >= minimum.width() && pixels.height() >= minimum.height()) {
        if (m_actionMode == ZoomMode) {
            m_zoom.zoomTo(rect, {QwtPlot::xBottom, QwtPlot::yLeft});
        } else if (m_actionMode == SelectionMode) {
            const QList<int> ids = eventsAt(pixels);
            selectEvents(QSet<int>(ids.begin(), ids.end()));
            emit rectangleSelected(pixels);
            m_suppressNextClick = true;
        }
        m_picker->setRectangleSelected(true);
    }
    // Reached for rectangles that were too small as well, so a temporary mode ends with any
    // attempt.
    if (!m_actionModePersistent)
        setActionMode(m_defaultActionMode, false);
}

void MappingPlotWidget::onPickerSettingsChanged(PickerSettings::Changes changes, bool replot)
{
    // With the zoom off the picker has to stay off, so settings that enable it must not reach it;
    // setZoomable() controls it then.
    if (!m_zoom.isEnabled())
        return;
    if (changes & (PickerSettings::ColorChange | PickerSettings::SizeChange |
                   PickerSettings::StyleChange | PickerSettings::EnabledChange)) {
        m_picker->setRubberBandPen(pickerPen(pickerSettings()));
        setPickerEnabled(m_picker, pickerSettings().isEnabled());
    }
    if (replot)
        this->replot();
}

void MappingPlotWidget::onMappingSettingsChanged(MappingSettings::Changes changes)
{
    onMappingSettingsChanged(changes, true);
}

void MappingPlotWidget::onMappingSettingsChanged(MappingSettings::Changes changes, bool replot)
{
    // A change in one of these low seven bits needs new symbols, while a changed view mask needs
    // new flags for the events; one call can ask for both.
    const int lookBits = 0x7f;
    if (changes & lookBits) {
        for (QwtPlotMultiSymbolChart* chart : qAsConst(m_channels)) {
            // rebuildSymbols() takes shape and colour from the present symbol, so a chart without
            // one is left out.
            if (chart && chart->symbol())
                rebuildSymbols(chart);
        }
    }
    if (changes & MappingSettings::ViewMaskChange)
        refreshEventFlags(m_channels.values());
    if (replot)
        this->replot();
}

void MappingPlotWidget::refreshEventFlags(const QList<QwtPlotMultiSymbolChart*>& charts)
{
    const int viewMask = m_mappingSettings->viewMask();
    QSet<int> hiddenSelected;
    for (QwtPlotMultiSymbolChart* chart : charts) {
        if (!chart)
            continue;
        QwtEventSeriesData* series = chart->eventData();
        // The chart is told once after all its rows, and not at all when every flag came out as
        // before.
        bool changed = false;
        for (int row = 0; row < series->count(); ++row) {
            const QwtEventSeriesData::Event& event = series->events().at(row);
            const bool selected =
                !m_selectedEvents.isEmpty() && m_selectedEvents.contains(event.id);
            const int flags = flagsFor(event.tag, selected, viewMask);
            if (flags != event.flags) {
                series->setFlags(event.id, flags);
                changed = true;
            }
            // Tests the flags after the view mask. For a hidden class flagsFor() leaves the
            // Selected bit alone, and if that value is not among the visible ones the event leaves
            // the selection.
            if (selected && !isVisibleClass(flags))
                hiddenSelected.insert(event.id);
        }
        if (changed)
            chart->itemChanged();
    }
    if (!hiddenSelected.isEmpty()) {
        m_selectedEvents -= hiddenSelected;
        emit eventDeselected(sortedList(hiddenSelected));
    }
}

// The cheaper variant for a change of selection: it touches only the given ids instead of going
// through whole charts. Kept events have no row to update and are passed over.
void MappingPlotWidget::refreshEventFlags(const QSet<int>& ids)
{
    const int viewMask = m_mappingSettings->viewMask();
    QSet<int> hiddenSelected;
    for (int id : ids) {
        QwtPlotMultiSymbolChart* chart = chartOf(id);
        if (!chart)
            continue;
        QwtEventSeriesData* series = chart->eventData();
        const bool selected = m_selectedEvents.contains(id);
        const int flags = flagsFor(series->tagOf(id), selected, viewMask);
        if (flags != series->flagsOf(id)) {
            series->setFlags(id, flags);
            chart->itemChanged();
        }
        if (selected && !isVisibleClass(flags))
            hiddenSelected.insert(id);
    }
    if (!hiddenSelected.isEmpty()) {
        m_selectedEvents -= hiddenSelected;
        emit eventDeselected(sortedList(hiddenSelected));
    }
}

// Relies on the flags stored in the rows, so these must be current when it is called. Selected
// events of other charts are not looked at.
void MappingPlotWidget::deselectHidden(QwtPlotMultiSymbolChart* chart)
{
    QSet<int> hiddenSelected;
    const QwtEventSeriesData* series = chart->eventData();
    for (int id : qAsConst(m_selectedEvents)) {
        if (series->contains(id) && !isVisibleClass(series->flagsOf(id)))
            hiddenSelected.insert(id);
    }
    if (!hiddenSelected.isEmpty()) {
        m_selectedEvents -= hiddenSelected;
        emit eventDeselected(sortedList(hiddenSelected));
    }
}

void MappingPlotWidget::rebuildSymbols(QwtPlotMultiSymbolChart* chart)
{
    const MappingSettings& s = *m_mappingSettings;
    const QwtSymbol* old = chart->symbol();
    // Shape and brush are copied out first, because setSymbol() below replaces the symbol the
    // chart owns and the old pointer must not be used after that.
    const QwtSymbol::Style style = old->style();
    const QBrush brush = old->brush();

    // Qt draws a pen of width 0 as a line one pixel wide, so a border size of 0 needs NoPen to
    // give no border.
    QPen pen(QBrush(s.eventBorderColor(), Qt::SolidPattern), s.eventBorderSize(),
             s.eventBorderSize() > 0 ? Qt::SolidLine : Qt::NoPen, Qt::SquareCap, Qt::BevelJoin);
    const QSize size(s.eventSize(), s.eventSize());
    chart->setSymbol(makeSymbol(style, brush, pen, size));

    const QColor channelColor = brush.color();
    // Selected events are drawn at twice the size: 5 by 5 pixels become 10 by 10.
    const QSize selectedSize = size * 2;
    QPen selectedPen = pen;
    selectedPen.setStyle(s.eventBorderSizeSelected() > 0 ? Qt::SolidLine : Qt::NoPen);
    selectedPen.setColor(s.eventBorderColorSelected());
    selectedPen.setWidth(s.eventBorderSizeSelected());
    QBrush rejected = brush;
    rejected.setColor(s.rejectedColor());
    QBrush unknown = brush;
    // A percentage for QColor::lighter(): 100 keeps the channel's colour, 150 makes it half as
    // bright again, and values below 100 darken it.
    unknown.setColor(channelColor.lighter(s.unknownBrightness()));
    QPen unlocated = pen;
    // These events are filled with the rejected colour, so the outline in the channel's colour is
    // what tells their channel.
    unlocated.setColor(channelColor);
    unlocated.setWidth(2);
    QPen unlocatedSelected = unlocated;
    unlocatedSelected.setWidth(s.eventBorderSizeSelected());

    // Four looks, plain and selected, make eight symbols. Each is an object of its own because the
    // chart takes ownership; the lists share no flags, so the order of these calls does not
    // matter.
    registerLook(chart, rejectedFlags, 0, makeSymbol(style, rejected, pen, size));
    registerLook(chart, rejectedFlags, SelectedBit,
                 makeSymbol(style, rejected, selectedPen, selectedSize));
    registerLook(chart, unknownFlags, 0, makeSymbol(style, unknown, pen, size));
    registerLook(chart, unknownFlags, SelectedBit,
                 makeSymbol(style, unknown, selectedPen, selectedSize));
    registerLook(chart, validFlags, 0, makeSymbol(style, brush, pen, size));
    registerLook(chart, validFlags, SelectedBit,
                 makeSymbol(style, brush, selectedPen, selectedSize));
    registerLook(chart, unlocatedFlags, 0, makeSymbol(style, rejected, unlocated, size));
    registerLook(chart, unlocatedFlags, SelectedBit,
                 makeSymbol(style, rejected, unlocatedSelected, selectedSize));
}

bool MappingPlotWidget::event(QEvent* event)
{
    const bool result = AbstractPlotWidget::event(event);
    // The picker follows the widget's enabled state, as onCanvasClick() does, so that a disabled
    // plot takes no rectangles either.
    if (event->type() == QEvent::EnabledChange && m_picker)
        m_picker->setEnabled(isEnabled());
    return result;
}

void MappingPlotWidget::resizeEvent(QResizeEvent* event)
{
    AbstractPlotWidget::resizeEvent(event);
    // Sent after the base class has handled the new size.
    emit resized();
}

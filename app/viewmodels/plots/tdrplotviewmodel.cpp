/*
 * Holds the PD curve, the sensitivity curve and the event cursors of each followed measurement and
 * tells the plots when they change. channelAdded() opens a view for a channel, gives it the
 * current time window, connects it and reads it once; later deliveries come in through the
 * connected slots. Each PD event becomes two cursors, with the ids -n and n. A delivery of events
 * is first tried as a change to the present cursors, and the set is rebuilt where that does not
 * fit. A cursor moved afterwards writes its position back to the measurement.
 */
#include "viewmodels/plots/tdrplotviewmodel.h"

#include "data/channels/abstractchannel.h"
#include "data/datacontainer.h"
#include "data/datacontainerobserver.h"
#include "devices/measurement.h"
#include "processing/mapping/pdeventdata.h"
#include "viewmodels/channelview.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/pdeventchannelview.h"

#include <QDebug>
#include <QSet>
#include <QSignalBlocker>

#include <cmath>

namespace {

constexpr int PdEventSemantic = 10001;
constexpr int PdSemantic = 10002;
constexpr int SensitivitySemantic = 10011;
constexpr int DeviceScope = 2;
// Keeps the low seven bits of an event's classification; 0x85, for example, is stored as 0x05.
constexpr int ClassificationMask = 0x7f;
const CursorType EventCursorType = CursorType(3);

// Each property set costs the cursor an event; a kept cursor mostly keeps what it had.
template <typename T> void updateProperty(QObject* object, const char* name, const T& value)
{
    // The type is compared as well as the value. A property that was never set reads as an invalid
    // QVariant, so even a value equal to the default, such as false, is written the first time.
    const QVariant current = object->property(name);
    if (current.userType() == qMetaTypeId<T>() && current.value<T>() == value)
        return;
    object->setProperty(name, QVariant::fromValue(value));
}

} // namespace

// Orders the ends of the span, widens it at the end to the minimum width and then adds the
// margins. A NaN trailing margin means that the leading one is used on both sides. The span 10 to
// 12 with minimum width 5 and margin 1 gives 9 to 16, or 9 to 18 with a trailing margin of 3; 12
// to 10 gives the same.
Timespan tdrWindow(const Timespan& span, double minimumWidth, double margin, double trailingMargin)
{
    const double begin = qMin(span.begin(), span.end());
    const double end = qMax(span.begin(), span.end());
    const double trailing = std::isnan(trailingMargin) ? margin : trailingMargin;
    return Timespan(begin - margin, qMax(end, begin + minimumWidth) + trailing);
}

// Adds a quarter to the ratio and rounds to one decimal: 13 over 8 is 1.625, becomes 1.875 and
// returns 1.9. A zero value or reference returns 0.0, which also keeps the division from having a
// zero divisor.
double voltageRatioRounded(double value, double reference)
{
    if (value == 0.0 || reference == 0.0)
        return 0.0;
    return std::floor((value / reference + 0.25) * 10.0 + 0.5) / 10.0;
}

TdrPlotViewModel::MeasurementContext::~MeasurementContext()
{
    deleteCursors();
}

void TdrPlotViewModel::MeasurementContext::deleteCursors()
{
    // The context owns its cursors. The containers are emptied together because they describe the
    // same set: cursors and states share their index, and cursorIndex points into both.
    // forgetCursors() has to run before this, as it takes the ids from classifications.
    for (const QPair<PlotCursor*, CursorType>& pair : qAsConst(cursors))
        delete pair.first;
    cursors.clear();
    cursorIndex.clear();
    classifications.clear();
    states.clear();
    repeatedIds = false;
}

TdrPlotViewModel::TdrPlotViewModel(QObject* parent)
    : AbstractPlotViewModel(parent)
{}

TdrPlotViewModel::~TdrPlotViewModel()
{
    // This map holds plain pointers to the contexts and owns none of them, so it is emptied before
    // they are deleted.
    m_contextsByCursor.clear();
    qDeleteAll(m_contexts);
    m_contexts.clear();
}

double TdrPlotViewModel::timeOffset() const
{
    return m_timeOffset;
}

const Timespan& TdrPlotViewModel::viewTimespan() const
{
    return m_viewTimespan;
}

TdrPlotViewModel::MeasurementContext* TdrPlotViewModel::knownContext(int key,
                                                                     const char* caller) const
{
    // Warns about an unknown key and returns null, so callers still have to test the result.
    // cursor(), cursorChanges() and nameByKey() look the key up themselves and stay silent.
    MeasurementContext* context = m_contexts.value(key, nullptr);
    if (!context)
        qWarning() << caller << "Key" << key << "does not exist!";
    return context;
}

const QList<QPair<PlotCursor*, CursorType>>& TdrPlotViewModel::cursorsByKey(int key) const
{
    // A static empty list gives the returned reference something to refer to when the key is
    // unknown.
    static const QList<QPair<PlotCursor*, CursorType>> none;
    const MeasurementContext* context = knownContext(key, Q_FUNC_INFO);
    return context ? context->cursors : none;
}

const QPair<PlotCursor*, CursorType>& TdrPlotViewModel::cursor(int key, int cursorId) const
{
    static const QPair<PlotCursor*, CursorType> none(nullptr, EventCursorType);
    const MeasurementContext* context = m_contexts.value(key, nullptr);
    if (!context)
        return none;
    const int index = context->cursorIndex.value(cursorId, -1);
    return index < 0 ? none : context->cursors.at(index);
}

const TdrPlotViewModel::CursorChanges& TdrPlotViewModel::cursorChanges(int key) const
{
    static const CursorChanges none;
    const MeasurementContext* context = m_contexts.value(key, nullptr);
    return context ? context->changes : none;
}

int TdrPlotViewModel::classificationOfCursor(int cursorId) const
{
    // Looks the id up across all measurements without needing a key. An unknown id returns 0, the
    // same value as an event with none of the masked bits set.
    const MeasurementContext* context = m_contextsByCursor.value(cursorId, nullptr);
    if (!context) {
        qWarning() << "[TdrPlotViewModel]:"
                   << "MeasurementContext is 0!";
        return 0;
    }
    return context->classifications.value(cursorId, 0);
}

const QVector<QPointF>& TdrPlotViewModel::pdByKey(int key) const
{
    const MeasurementContext* context = knownContext(key, Q_FUNC_INFO);
    // One member serves all keys, so the returned reference shows this key's points only until the
    // next call. A caller that needs the points of two keys at once must copy them.
    m_pdCopy = context && context->pdView ? context->pdView->points() : QVector<QPointF>();
    return m_pdCopy;
}

QRectF TdrPlotViewModel::pdBoundingRectByKey(int key) const
{
    const MeasurementContext* context = knownContext(key, Q_FUNC_INFO);
    return context && context->pdView ? context->pdView->statistics().bounds : QRectF();
}

const QList<Timespan>& TdrPlotViewModel::pdChunkTimeSpansByKey(int key) const
{
    const MeasurementContext* context = knownContext(key, Q_FUNC_INFO);
    // As with the points, the next call overwrites this list, whatever key it is for.
    m_spansCopy =
        context && context->pdView ? context->pdView->chunkTimeSpans() : QList<Timespan>();
    return m_spansCopy;
}

const QVector<QPointF>& TdrPlotViewModel::sensitivityByKey(int key) const
{
    const MeasurementContext* context = knownContext(key, Q_FUNC_INFO);
    m_sensitivityCopy = context && context->sensitivityView ? context->sensitivityView->points()
                                                            : QVector<QPointF>();
    return m_sensitivityCopy;
}

QList<int> TdrPlotViewModel::keys() const
{
    return m_contexts.keys();
}

QString TdrPlotViewModel::nameByKey(int key) const
{
    const MeasurementContext* context = m_contexts.value(key, nullptr);
    return context ? context->name : QString();
}

void TdrPlotViewModel::setPdInverted(bool inverted)
{
    for (MeasurementContext* context : qAsConst(m_contexts)) {
        if (context->pdView)
            context->pdView->setInverted(inverted);
    }
}

bool TdrPlotViewModel::addMeasurement(DataContainerObserver& observer)
{
    for (const int semantic : {PdSemantic, PdEventSemantic, SensitivitySemantic})
        observer.addChannelFilter(semantic, phase(), DeviceScope);
    delete m_contexts.take(observer.observerKey());
    // The context starts without views or cursors. It has to exist before the channels are
    // announced, because channelAdded() ignores an observer key it cannot find.
    m_contexts.insert(observer.observerKey(), new MeasurementContext);
    return true;
}

void TdrPlotViewModel::forgetCursors(MeasurementContext* context)
{
    // The keys of classifications serve as the list of this context's cursor ids, so this must be
    // called before that hash is cleared or the context is deleted.
    for (auto it = context->classifications.cbegin(); it != context->classifications.cend(); ++it)
        m_contextsByCursor.remove(it.key());
}

void TdrPlotViewModel::removeMeasurement(DataContainerObserver& observer)
{
    MeasurementContext* context = m_contexts.take(observer.observerKey());
    if (!context)
        return;
    // Otherwise m_contextsByCursor would keep pointers to the deleted context, and
    // classificationOfCursor() would follow them.
    forgetCursors(context);
    delete context;
}

void TdrPlotViewModel::channelAdded(DataContainer& container, int observerKey,
                                    QSharedPointer<const AbstractChannel> channel, bool)
{
    MeasurementContext* context = m_contexts.value(observerKey, nullptr);
    ChannelViewRepository* views = channelViewRepository();
    if (!context || !views)
        return;
    switch (channel->semantic()) {
    case PdEventSemantic: {
        // A context has room for one view of each kind; a second channel of the same semantic is
        // reported and ignored until channelRemoving() has reset the view.
        if (context->pdEventView) {
            qWarning() << Q_FUNC_INFO << "PdEventView already created!";
            return;
        }
        context->pdEventView = views->pdEventChannelView(&container, channel->key(), observerKey);
        if (!context->pdEventView)
            return;
        // The window is set before the connection is made, so a change the view signals while
        // taking it does not reach the slot. The direct call below then reads the view once.
        context->pdEventView->setViewTimespan(m_viewTimespan, m_timeOffset);
        connect(context->pdEventView.data(), &AbstractChannelView::dataChanged, this,
                &TdrPlotViewModel::onPdEventCursorViewChanged, Qt::UniqueConnection);
        onPdEventCursorViewChanged(observerKey);
        break;
    }
    case PdSemantic: {
        if (context->pdView) {
            qWarning() << Q_FUNC_INFO << "PdView already created!";
            return;
        }
        // The PD and the sensitivity channel write the same name field, so the one added last
        // provides the name.
        context->name = channel->channelInfo().name;
        context->pdView = views->channelView(&container, channel->key(), observerKey);
        if (!context->pdView)
            return;
        context->pdView->setViewTimespan(m_viewTimespan, m_timeOffset);
        connect(context->pdView.data(), &AbstractChannelView::dataChanged, this,
                &TdrPlotViewModel::onPdViewChanged, Qt::UniqueConnection);
        connect(context->pdView.data(), &ChannelView::chunkTimeSpansChanged, this,
                &TdrPlotViewModel::onPdViewChunkTimeSpansChanged, Qt::UniqueConnection);
        onPdViewChanged(observerKey);
        emit nameChanged(observerKey, phase());
        break;
    }
    case SensitivitySemantic: {
        if (context->sensitivityView) {
            qWarning() << Q_FUNC_INFO << "sensitivityView already created!";
            return;
        }
        context->name = channel->channelInfo().name;
        context->sensitivityView = views->channelView(&container, channel->key(), observerKey);
        if (!context->sensitivityView)
            return;
        context->sensitivityView->setViewTimespan(m_viewTimespan, m_timeOffset);
        connect(context->sensitivityView.data(), &AbstractChannelView::dataChanged, this,
                &TdrPlotViewModel::onSensitivityViewChanged, Qt::UniqueConnection);
        connect(context->sensitivityView.data(), &ChannelView::chunkTimeSpansChanged, this,
                &TdrPlotViewModel::onSensitivityChunkTimeSpansChanged, Qt::UniqueConnection);
        onSensitivityViewChanged(observerKey);
        emit nameChanged(observerKey, phase());
        break;
    }
    default:
        break;
    }
}

void TdrPlotViewModel::channelRemoving(int observerKey,
                                       QSharedPointer<const AbstractChannel> channel, bool)
{
    MeasurementContext* context = m_contexts.value(observerKey, nullptr);
    if (!context)
        return;
    switch (channel->semantic()) {
    case PdEventSemantic:
        // Announced while the cursors still exist, so that receivers can look them up and let go
        // of them. Then the ids are forgotten, which needs classifications, and only then are the
        // cursors deleted.
        emit cursorsRemoving(observerKey, phase());
        forgetCursors(context);
        context->deleteCursors();
        context->pdEventView.reset();
        break;
    case PdSemantic:
        // Here the view goes first, so that a receiver asking pdByKey() during the signal already
        // gets an empty list.
        context->pdView.reset();
        emit pdRemoved(observerKey, phase());
        break;
    case SensitivitySemantic:
        context->sensitivityView.reset();
        emit sensitivityRemoved(observerKey, phase());
        break;
    default:
        break;
    }
}

void TdrPlotViewModel::setViewTimespan(const Timespan& timespan, double timeOffset)
{
    // An unchanged window is not passed on, which spares the views the call. The window is kept
    // even when there are no views yet, and channelAdded() hands it to those created later.
    if (timespan == m_viewTimespan && timeOffset == m_timeOffset)
        return;
    m_viewTimespan = timespan;
    m_timeOffset = timeOffset;
    for (MeasurementContext* context : qAsConst(m_contexts)) {
        if (context->pdEventView)
            context->pdEventView->setViewTimespan(m_viewTimespan, m_timeOffset);
        if (context->pdView)
            context->pdView->setViewTimespan(m_viewTimespan, m_timeOffset);
        if (context->sensitivityView)
            context->sensitivityView->setViewTimespan(m_viewTimespan, m_timeOffset);
    }
}

void TdrPlotViewModel::onPdViewChanged(int token)
{
    // The curve is replaced as a whole: receivers are told to drop the old one and then to take
    // the new one. The pair is sent for the first delivery too, when there is nothing to drop.
    emit pdRemoved(token, phase());
    emit pdChanged(token, phase());
}

void TdrPlotViewModel::onSensitivityViewChanged(int token)
{
    emit sensitivityRemoved(token, phase());
    emit sensitivityChanged(token, phase());
}

void TdrPlotViewModel::onPdViewChunkTimeSpansChanged(int token)
{
    emit pdChunkTimeSpansChanged(token, phase());
}

void TdrPlotViewModel::onSensitivityChunkTimeSpansChanged(int token)
{
    emit sensitivityChunkTimeSpansChanged(token, phase());
}

void TdrPlotViewModel::appendCursor(MeasurementContext* context, QHash<int, PlotCursor*>& reusable,
                                    int id, double position, const PdEventData& event)
{
    // Taking the cursor out of the hash means that it is used once: an id that comes a second time
    // gets a cursor of its own, and what is left in the hash at the end belongs to no event.
    PlotCursor* cursor = reusable.take(id);
    if (cursor) {
        // Its pulse is where the event says already: a move reported now would be written back
        // to the measurement. The plots took their items off and read the position anew.
        const QSignalBlocker blocker(cursor);
        cursor->setPosition(position);
    } else {
        // The position is set before the cursor is connected: a rebuild must not move any pulse.
        cursor = new PlotCursor(id);
        cursor->setPosition(position);
        connect(cursor, &PlotCursor::positionChanged, this,
                &TdrPlotViewModel::onCursorPositionChanged, Qt::UniqueConnection);
    }
    // onCursorPositionChanged() reads this property to find the measurement that owns the event.
    updateProperty(cursor, "channelKey", event.channelKey());
    updateProperty(cursor, "cableVelocity", double(cableVelocity()));
    updateProperty(cursor, "cableLength", double(cableLength()));
    updateProperty(cursor, "isNearEnd", bool(event.isNearEnd()));
    context->classifications.insert(id, event.classification() & ClassificationMask);
    m_contextsByCursor.insert(id, context);
    // An id given twice is found as its first cursor.
    if (!context->cursorIndex.contains(id))
        context->cursorIndex.insert(id, context->cursors.size());
    else
        context->repeatedIds = true;
    // Appended after the index was stored, because the size before the append is the new cursor's
    // place. states gets its entry in the same step to stay parallel to cursors.
    context->cursors.append(qMakePair(cursor, EventCursorType));
    context->states.push_back(
        MeasurementContext::CursorState{event.channelKey(), event.isNearEnd()});
}

bool TdrPlotViewModel::changeCursors(MeasurementContext* context, const QList<PdEventData>& events,
                                     QList<PlotCursor*>& removed)
{
    // The change is tried only on a set that can be matched by id: not empty, without repeated ids
    // and with one state per cursor. Otherwise the caller rebuilds the set.
    const int before = context->cursors.size();
    if (before == 0 || events.isEmpty() || context->repeatedIds ||
        context->states.size() != size_t(before))
        return false;
    // Where each new cursor was in the set before (-1: a new one), changing nothing yet.
    QVector<int> places;
    // Holds two entries per event, in the order -n, n. With the cursors -1, 1, -2, 2, -3, 3 and
    // the events 1, 3, 4 it becomes 0, 1, 4, 5, -1, -1.
    places.reserve(2 * events.size());
    QVector<bool> kept(before, false);
    QSet<int> added;
    int last = -1;
    int keptCount = 0;
    for (const PdEventData& event : events) {
        const int n = event.id().id();
        for (const int id : {-n, n}) {
            const int place = context->cursorIndex.value(id, -1);
            if (place < 0) {
                // A new id that comes twice cannot be told apart by id, so it is left to the
                // rebuild.
                if (added.contains(id))
                    return false;
                added.insert(id);
                places.append(-1);
                continue;
            }
            // Kept cursors must come in their old order and before all new ones, so that cursors
            // leave anywhere but join only at the end. The events 3, 1 fail because place 0
            // follows place 5; an event given twice fails in the same way.
            if (!added.isEmpty() || place <= last)
                return false;
            last = place;
            kept[place] = true;
            ++keptCount;
            places.append(place);
        }
    }
    // A set with none of the events before is a new one.
    if (keptCount == 0)
        return false;

    // From here on the context is changed and the method can no longer return false, since the
    // caller's rebuild relies on an untouched set.
    CursorChanges& changes = context->changes;
    changes.renewed = false;
    // Records which state the lists below start from. The counter is shared by all measurements,
    // so the generation before this one need not be one less.
    changes.previous = changes.generation;
    changes.generation = ++m_generation;
    changes.removed.clear();
    changes.added.clear();
    changes.moved.clear();
    const double velocity = cableVelocity();
    const double length = cableLength();
    // Compared once for the whole set, so that unchanged cable values do not cost a property
    // lookup on each kept cursor.
    const bool cableChanged = velocity != context->stateVelocity || length != context->stateLength;
    context->stateVelocity = velocity;
    context->stateLength = length;
    // With several measurements an id may be another's too: the set delivered last owns it.
    const bool sharedIds = m_contexts.size() > 1;

    int firstShifted = before;
    if (keptCount < before) {
        for (int i = 0; i < before; ++i) {
            if (kept.at(i))
                continue;
            firstShifted = qMin(firstShifted, i);
            // The cursor is handed to the caller instead of being deleted here, because the plots
            // have not yet been told that it leaves.
            PlotCursor* cursor = context->cursors.at(i).first;
            const int id = cursor->id();
            changes.removed.append(id);
            removed.append(cursor);
            context->cursorIndex.remove(id);
            context->classifications.remove(id);
            // The entry is left alone when another measurement with the same id has taken it over.
            if (m_contextsByCursor.value(id, nullptr) == context)
                m_contextsByCursor.remove(id);
        }
    }
    // When the same cursors stay, the lists are updated in place. Otherwise new ones are built
    // beside the old, because places refers to positions in the old lists until the loop ends.
    const bool relisted = keptCount < before || !added.isEmpty();
    QList<QPair<PlotCursor*, CursorType>> cursors;
    std::vector<MeasurementContext::CursorState> states;
    if (relisted) {
        cursors.reserve(places.size());
        states.reserve(size_t(places.size()));
    }
    int k = 0;
    // Walks the events in the same order as the first pass, so k picks the place found there for
    // each side of an event.
    for (const PdEventData& event : events) {
        const int n = event.id().id();
        const int classification = event.classification() & ClassificationMask;
        const MeasurementContext::CursorState state{event.channelKey(), event.isNearEnd()};
        for (int side = 0; side < 2; ++side, ++k) {
            const int id = side == 0 ? -n : n;
            const double position = side == 0 ? event.time() : event.secondTime();
            const int place = places.at(k);
            PlotCursor* cursor = nullptr;
            if (place >= 0) {
                cursor = context->cursors.at(place).first;
                const double was = cursor->position();
                if (was != position) {
                    // As in a renewal: no move of a pulse to write back.
                    const QSignalBlocker blocker(cursor);
                    cursor->setPosition(position);
                    // Asked again after the call, so that only a cursor whose reported position
                    // really differs is listed as moved.
                    if (cursor->position() != was)
                        changes.moved.append(id);
                }
                // The recorded state is compared instead of the cursor's properties, so an
                // unchanged cursor needs no property lookup by name.
                const MeasurementContext::CursorState& had = context->states[size_t(place)];
                if (!(had.channelKey == state.channelKey))
                    updateProperty(cursor, "channelKey", state.channelKey);
                if (had.nearEnd != state.nearEnd)
                    updateProperty(cursor, "isNearEnd", state.nearEnd);
                if (cableChanged) {
                    updateProperty(cursor, "cableVelocity", velocity);
                    updateProperty(cursor, "cableLength", length);
                }
                const auto it = context->classifications.find(id);
                if (it == context->classifications.end())
                    context->classifications.insert(id, classification);
                else if (it.value() != classification)
                    it.value() = classification;
                if (sharedIds)
                    m_contextsByCursor.insert(id, context);
                if (!relisted)
                    context->states[size_t(place)] = state;
            } else {
                // The position is set before the cursor is connected: adding it moves no pulse.
                cursor = new PlotCursor(id);
                cursor->setPosition(position);
                connect(cursor, &PlotCursor::positionChanged, this,
                        &TdrPlotViewModel::onCursorPositionChanged, Qt::UniqueConnection);
                cursor->setProperty("channelKey", QVariant::fromValue(state.channelKey));
                cursor->setProperty("cableVelocity", QVariant::fromValue(velocity));
                cursor->setProperty("cableLength", QVariant::fromValue(length));
                cursor->setProperty("isNearEnd", QVariant::fromValue(state.nearEnd));
                context->classifications.insert(id, classification);
                m_contextsByCursor.insert(id, context);
                changes.added.append(id);
            }
            if (relisted) {
                cursors.append(qMakePair(cursor, EventCursorType));
                states.push_back(state);
            }
        }
    }
    if (relisted) {
        // Only now are the old lists replaced. If places 2 and 3 of six cursors were removed, the
        // index is rewritten from 2 on: the cursors at 4 and 5 move to 2 and 3, and new ones
        // follow. When cursors were only added, the rewrite starts at the first of them.
        context->cursors = cursors;
        context->states = std::move(states);
        // The kept cursors before the first removed one keep their places.
        for (int i = firstShifted; i < context->cursors.size(); ++i)
            context->cursorIndex.insert(context->cursors.at(i).first->id(), i);
    }
    return true;
}

void TdrPlotViewModel::onPdEventCursorViewChanged(int token)
{
    MeasurementContext* context = knownContext(token, Q_FUNC_INFO);
    if (!context)
        return;
    if (context->pdEventView) {
        // Mostly a delivery holds the same events, a few moved, come or gone: the plots follow
        // the cursors it names instead of taking the set off and showing it anew.
        QList<PlotCursor*> removed;
        if (changeCursors(context, context->pdEventView->events(), removed)) {
            // The removed cursors are deleted after the signal, so that receivers can still take
            // their items off while the pointers are valid.
            emit cursorsChanged(token, phase());
            qDeleteAll(removed);
            return;
        }
    }
    // A rebuild starts with fresh change data under a new generation, so no list of the last
    // delivery is mistaken for this one.
    context->changes = CursorChanges();
    context->changes.generation = ++m_generation;
    // The cursors built below get these cable values; the next changeCursors() compares against
    // them to see whether the properties need an update.
    context->stateVelocity = cableVelocity();
    context->stateLength = cableLength();
    forgetCursors(context);
    // Set only while cursorsRemoving is being sent, and only when a new set follows, which tells a
    // renewal from a removal for good.
    m_renewingCursors = !context->pdEventView.isNull();
    emit cursorsRemoving(token, phase());
    m_renewingCursors = false;
    // The cursors of events that stay are kept, in the order of the new events: mostly the new
    // set holds the same events, and the plots keep the items of the cursors they showed.
    QHash<int, PlotCursor*> reusable;
    reusable.reserve(context->cursors.size());
    for (const QPair<PlotCursor*, CursorType>& pair : qAsConst(context->cursors)) {
        if (pair.first)
            reusable.insert(pair.first->id(), pair.first);
    }
    // The lists are emptied without deleting anything: the cursors are now held by reusable until
    // appendCursor() takes them back.
    context->cursors.clear();
    context->cursorIndex.clear();
    context->classifications.clear();
    context->states.clear();
    context->repeatedIds = false;
    if (context->pdEventView) {
        const QList<PdEventData> events = context->pdEventView->events();
        context->cursors.reserve(2 * events.size());
        context->cursorIndex.reserve(2 * events.size());
        context->classifications.reserve(2 * events.size());
        context->states.reserve(size_t(2 * events.size()));
        // The cursor -n stands at the event's time() and the cursor n at its secondTime().
        // changeCursors() expects the same order of the two.
        for (const PdEventData& event : events) {
            const int n = event.id().id();
            appendCursor(context, reusable, -n, event.time(), event);
            appendCursor(context, reusable, n, event.secondTime(), event);
        }
    }
    // What was not taken back belongs to events that are gone. The plots were told by
    // cursorsRemoving, so these cursors can be deleted before the new set is announced.
    qDeleteAll(reusable);
    if (context->pdEventView)
        emit cursorsChanged(token, phase());
}

void TdrPlotViewModel::onCursorPositionChanged()
{
    // Relies on being called through the signal; a direct call has no sender and does nothing.
    auto* moved = qobject_cast<PlotCursor*>(sender());
    if (!moved)
        return;
    const int id = moved->id();
    const double position = moved->position();
    // A cursor without a channel key cannot be traced to a measurement, so its move is ignored.
    const QVariant property = moved->property("channelKey");
    if (!property.isValid())
        return;
    const ChannelKey channelKey =
        property.canConvert<ChannelKey>() ? property.value<ChannelKey>() : ChannelKey();
    auto* measurement = qobject_cast<Measurement*>(dataContainerOfChannel(channelKey));
    if (!measurement)
        return;
    // The sign of the cursor id tells which of the event's two positions was moved: cursor -7
    // writes position 1 of event 7, and cursor 7 writes position 0 of the same event.
    measurement->setEventPosition(channelKey, PdEventId(qAbs(id)), position, id < 0 ? 1 : 0);
}

/*
 * Gathers the events of the followed measurements' channel views in one container, has it process
 * them and publishes the results for the plot. A view change updates the container and starts a
 * short timer; the timer, like the setters for ranges and visible classes, runs
 * processEventContainer and then emits eventsChanged. User edits go the other way: event ids are
 * grouped by channel and handed to the measurement that owns the channel. Each entry remembers the
 * ids it put in, so that they can be taken out again. The list model at the end shows positions
 * with their phase.
 */
#include "viewmodels/plots/mappingplotviewmodel.h"

#include "core/globalconfiguration.h"
#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/datacontainerobserver.h"
#include "devices/idcounter.h"
#include "devices/measurement.h"
#include "plots/mappingevent.h"
#include "plots/plotcursor.h"
#include "processing/mapping/pdeventdata.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/pdeventchannelview.h"

#include <QDebug>

namespace {

constexpr int PdEventSemantic = 10001;
constexpr int DeviceScope = 2;
// View changes that arrive within this time are processed together.
constexpr int ProcessIntervalMs = 10;
// Events filed under this number are added to the results for a single phase, as in events() and
// takeChanges().
constexpr int AllPhases = 1000;
// The two masks share no bit, so a bit the user may set is never also one named as kept.
constexpr int UserBits = 0x138;
constexpr int KeptBits = 0x47;

} // namespace

MappingPlotViewModel::MappingPlotViewModel(QObject* parent)
    : AbstractPlotViewModel(parent)
{
    m_processTimer.setSingleShot(true);
    m_processTimer.setInterval(ProcessIntervalMs);
    connect(&m_processTimer, &QTimer::timeout, this, &MappingPlotViewModel::onProcessTimerTimeout);
}

MappingPlotViewModel::~MappingPlotViewModel()
{
    qDeleteAll(m_entries);
    m_entries.clear();
    // The cursors are also children of this object. Deleting them here takes them off the child
    // list, so the base destructor does not delete them again.
    qDeleteAll(m_importantPositionCursors);
    m_importantPositionCursors.clear();
}

double MappingPlotViewModel::timeOffset() const
{
    return 0.0;
}

const Timespan& MappingPlotViewModel::viewTimespan() const
{
    return m_nullTimespan;
}

void MappingPlotViewModel::setViewTimespan(const Timespan&, double) {}

void MappingPlotViewModel::setVisibleEventClasses(int flags)
{
    // An unchanged mask returns early, which spares a full processing run and a redraw.
    if (flags == m_visibleEventClasses)
        return;
    m_visibleEventClasses = flags;
    processEventContainer();
    emit eventsChanged(phase());
}

void MappingPlotViewModel::setFiltersBypassed(bool bypassed)
{
    // The flag is only stored here and reaches the container with the next processEventContainer
    // run.
    m_filtersBypassed = bypassed;
}

void MappingPlotViewModel::setAmplitudeRange(double min, double max)
{
    // The range goes straight into the container, unlike the class mask, which is kept here and
    // passed on with each run. Processing has to follow before the signal, or receivers would read
    // results for the old range.
    m_container.setAmplitudeRange(min, max);
    processEventContainer();
    emit eventsChanged(phase());
}

void MappingPlotViewModel::setTestVoltageRange(double min, double max, double tolerance,
                                               double peakOpVoltage)
{
    m_container.setTestVoltageRange(min, max, tolerance, peakOpVoltage);
    processEventContainer();
    emit eventsChanged(phase());
}

void MappingPlotViewModel::setTestVoltageRange(double min, double max, double tolerance)
{
    // The shorter overloads end up in the four-argument one, with 0.0 for whatever is left out.
    setTestVoltageRange(min, max, tolerance, 0.0);
}

void MappingPlotViewModel::setTestVoltageRange(double min, double max)
{
    setTestVoltageRange(min, max, 0.0, 0.0);
}

QHash<PdEventId, MappingEvent*> MappingPlotViewModel::phaseEvents() const
{
    return m_container.eventsOfPhase(phase());
}

QVector<MappingEvent*> MappingPlotViewModel::events() const
{
    // A model for phase 1 returns the events of phase 1 followed by those under 1000. A model for
    // 1000 skips the second step, which would list its events twice.
    QVector<MappingEvent*> result = m_container.mappingEventsOfPhase(phase());
    if (phase() != AllPhases) {
        // Appending nothing would still copy the shared list.
        const QVector<MappingEvent*> common = m_container.mappingEventsOfPhase(AllPhases);
        if (!common.isEmpty())
            result += common;
    }
    return result;
}

bool MappingPlotViewModel::takeChanges(QVector<MappingEvent*>& added, QVector<int>& removedIds)
{
    // Both lists are emptied first, so a caller never sees old contents, even when the result is
    // false.
    added.clear();
    removedIds.clear();
    QHash<int, QVector<MappingEvent*>> addedByPhase;
    QHash<int, QVector<int>> removedByPhase;
    if (!m_container.takeChanges(addedByPhase, removedByPhase))
        return false;
    // A phase without changes is absent from the hash and gives an empty list. Changes filed under
    // phases other than this one and AllPhases are not passed on.
    added = addedByPhase.value(phase());
    removedIds = removedByPhase.value(phase());
    if (phase() != AllPhases) {
        added += addedByPhase.value(AllPhases);
        removedIds += removedByPhase.value(AllPhases);
    }
    return true;
}

QVector<QPointF> MappingPlotViewModel::histogram() const
{
    return m_container.histogramOfPhase(phase());
}

QSet<int> MappingPlotViewModel::eventIds() const
{
    return m_container.eventIdsOfPhase(phase());
}

MappingEvent* MappingPlotViewModel::event(const PdEventId& id) const
{
    return m_container.event(id);
}

QVector<QPointF> MappingPlotViewModel::eventPoints() const
{
    return m_container.eventPoints(phase());
}

QVector<double> MappingPlotViewModel::eventValues() const
{
    QVector<double> values;
    // For all phases the values of 0, 1 and 2 are joined, then those under 1000; for phase 1 it is
    // 1, then 1000.
    if (phase() == AllPhases) {
        for (int p : {0, 1, 2})
            values += m_container.eventValues(p);
    } else {
        values = m_container.eventValues(phase());
    }
    values += m_container.eventValues(AllPhases);
    return values;
}

QSharedPointer<AbstractChannel> MappingPlotViewModel::eventChannel(const PdEventId& id) const
{
    PdEventData data;
    // Gives up only when the lookup yields neither a mapping event nor event data. Data alone is
    // enough, because only its channel key is needed from here on.
    if (!m_container.event(id, &data) && data.isNull())
        return nullptr;
    // The container and its data may each be missing; either case ends in a null channel.
    DataContainer* container = dataContainerOfChannel(data.channelKey());
    const QSharedPointer<Data> containerData = container ? container->data() : nullptr;
    return containerData ? containerData->channel(data.channelKey()) : nullptr;
}

bool MappingPlotViewModel::isNearEndEvent(const PdEventId& id) const
{
    PdEventData data;
    // The lookup result is not checked: if nothing is filled in, the answer is that of a
    // default-constructed PdEventData.
    m_container.event(id, &data);
    return data.isNearEnd();
}

Measurement* MappingPlotViewModel::measurementOfEvent(const PdEventId& id) const
{
    // Searches the views one by one and stops at the first that holds the event. The map key is
    // the observer key, which leads back to the data container; one that is not a Measurement
    // gives null.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        const PdEventViewEntry* entry = it.value();
        if (entry->view && entry->view->containsEvent(id))
            return qobject_cast<Measurement*>(dataContainer(it.key()));
    }
    return nullptr;
}

QList<QPair<ChannelKey, QList<PdEventId>>>
MappingPlotViewModel::eventsByChannel(const QList<PdEventId>& ids) const
{
    QList<QPair<ChannelKey, QList<PdEventId>>> groups;
    // Ids leave this list as soon as a view claims them, so each lands in one group at most and
    // the search ends early once none are left. With ids a, b, c and a first view holding a and c,
    // the first group is [a, c] and only b is looked up in the next view. Ids that no view holds
    // are left out.
    QList<PdEventId> ungrouped = ids;
    for (auto it = m_entries.cbegin(); it != m_entries.cend() && !ungrouped.isEmpty(); ++it) {
        const PdEventViewEntry* entry = it.value();
        if (!entry->view)
            continue;
        QList<PdEventId> held;
        for (auto id = ungrouped.begin(); id != ungrouped.end();) {
            if (entry->view->containsEvent(*id)) {
                held.append(*id);
                // erase returns the iterator to the next id, so only the other branch advances by
                // itself.
                id = ungrouped.erase(id);
            } else {
                ++id;
            }
        }
        // A group needs the channel's key, so ids held by a view without a channel form no group.
        const QSharedPointer<AbstractChannel> channel = entry->view->channel();
        if (!held.isEmpty() && channel)
            groups.append(qMakePair(channel->key(), held));
    }
    return groups;
}

void MappingPlotViewModel::moveEventsTo(const QList<PdEventId>& ids, bool nearEnd)
{
    // Each channel gets one call with all its ids. Groups whose container is missing or is not a
    // Measurement are skipped.
    for (const auto& group : eventsByChannel(ids)) {
        if (auto* measurement = qobject_cast<Measurement*>(dataContainerOfChannel(group.first)))
            measurement->moveEventsTo(group.first, group.second, nearEnd);
    }
}

void MappingPlotViewModel::removeEvents(const QList<PdEventId>& ids)
{
    for (const auto& group : eventsByChannel(ids)) {
        if (auto* measurement = qobject_cast<Measurement*>(dataContainerOfChannel(group.first)))
            measurement->removeEvents(group.first, group.second);
    }
}

void MappingPlotViewModel::setEventClassification(const QList<PdEventId>& ids,
                                                  MappingEventClass::Flag userFlag)
{
    for (const auto& group : eventsByChannel(ids)) {
        // Masking drops every bit outside UserBits before the call: 0x148 would become 0x108,
        // losing 0x40. KeptBits goes along as a separate argument.
        if (auto* measurement = qobject_cast<Measurement*>(dataContainerOfChannel(group.first)))
            measurement->setEventClassification(group.first, group.second, int(userFlag) & UserBits,
                                                KeptBits);
    }
}

bool MappingPlotViewModel::addMeasurement(DataContainerObserver& observer)
{
    // The filter limits the observer to event channels of this phase; channelAdded still checks
    // the semantic itself.
    observer.addChannelFilter(PdEventSemantic, phase(), DeviceScope);
    // Frees the entry of a key that is added again, which insert would otherwise overwrite and
    // leak.
    delete m_entries.take(observer.observerKey());
    m_entries.insert(observer.observerKey(), new PdEventViewEntry);
    return true;
}

void MappingPlotViewModel::removeMeasurement(DataContainerObserver& observer)
{
    delete m_entries.take(observer.observerKey());
}

void MappingPlotViewModel::channelAdded(DataContainer& container, int observerKey,
                                        QSharedPointer<const AbstractChannel> channel, bool)
{
    if (channel->semantic() != PdEventSemantic)
        return;
    PdEventViewEntry* entry = m_entries.value(observerKey, nullptr);
    if (!entry)
        return;
    // An entry follows one event channel at a time; another is refused until channelRemoving has
    // reset the view.
    if (entry->view) {
        qWarning() << "[MappingPlotViewModel]:"
                   << "PdEvent view already created!";
        return;
    }
    entry->label = GlobalConfiguration::instance()->phaseName(phase());
    ChannelViewRepository* views = channelViewRepository();
    entry->view =
        views ? views->pdEventChannelView(&container, channel->key(), observerKey) : nullptr;
    if (!entry->view)
        return;
    // Qt refuses a second identical connection, so a view handed out again would not call the slot
    // twice per change.
    connect(entry->view.data(), &AbstractChannelView::dataChanged, this,
            &MappingPlotViewModel::onEventViewChanged, Qt::UniqueConnection);
    // Loads the events the view already holds, since the connection only brings later changes.
    onEventViewChanged(observerKey);
}

void MappingPlotViewModel::channelRemoving(int observerKey,
                                           QSharedPointer<const AbstractChannel> channel, bool)
{
    if (channel->semantic() != PdEventSemantic)
        return;
    PdEventViewEntry* entry = m_entries.value(observerKey, nullptr);
    if (!entry)
        return;
    if (entry->view) {
        // Also what the entry put in before a change of the view that has not arrived yet.
        m_container.removeEvents(entry->view->eventIds() | entry->eventIds);
        // Runs at once and not through the timer, so the events are gone from the results before
        // eventsChanged is emitted below.
        processEventContainer();
    }
    // The ids and the view may go only now, because the removal above reads both.
    entry->eventIds.clear();
    entry->view.reset();
    emit eventsChanged(phase());
}

void MappingPlotViewModel::onEventViewChanged(int token)
{
    // The token is the observer key. A notice for a key whose entry is already deleted ends here
    // with a warning.
    PdEventViewEntry* entry = m_entries.value(token, nullptr);
    if (!entry) {
        qWarning() << "[MappingPlotViewModel]:"
                   << "Key" << token << "does not exist!";
        return;
    }
    if (!entry->view)
        return;
    // One copy serves both the container and the id set, so both see the same events.
    const QList<PdEventData> events = entry->view->events();
    QSet<PdEventId> ids;
    ids.reserve(events.size());
    for (const PdEventData& event : events)
        ids.insert(event.id());
    // Only the events the view no longer holds leave the container; the others are given again
    // in place, which spares taking out and putting back every event of a growing measurement.
    QSet<PdEventId> gone;
    // If the entry had put in 1, 2 and 3 and the view now holds 2, 3 and 4, only 1 is taken out,
    // while 2, 3 and 4 are handed over below. qAsConst keeps the loop from detaching the set.
    for (const PdEventId& id : qAsConst(entry->eventIds)) {
        if (!ids.contains(id))
            gone.insert(id);
    }
    if (!gone.isEmpty())
        m_container.removeEvents(gone);
    m_container.addEvents(events);
    // The new ids become the record that the next change, or the channel's removal, is compared
    // with.
    entry->eventIds.swap(ids);
    // A running timer is not restarted, so a steady stream of changes cannot put off processing.
    // Changes at 0, 4 and 8 ms lead to one run at about 10 ms.
    if (!m_processTimer.isActive())
        m_processTimer.start();
}

void MappingPlotViewModel::onProcessTimerTimeout()
{
    processEventContainer();
    emit eventsChanged(phase());
}

void MappingPlotViewModel::computeCableParams()
{
    // The base class goes first, because processing reads the total cable length afterwards.
    AbstractPlotViewModel::computeCableParams();
    processEventContainer();
    emit eventsChanged(phase());
}

void MappingPlotViewModel::processEventContainer()
{
    // Cable range and class mask have to be in the container before process runs, or the results
    // would rest on the previous settings.
    m_container.setCableRange(0.0, totalCableLength());
    m_container.setClassMask(m_visibleEventClasses);
    m_container.process(phase(), m_filtersBypassed, true);

    const QPair<double, double> extent = m_container.extent();
    // The extent is stored before the signal, so a handler that reads it back gets the new one; an
    // equal extent stays silent.
    if (extent.first != m_measurementExtent.first || extent.second != m_measurementExtent.second) {
        m_measurementExtent = extent;
        emit measurementExtentChanged();
    }

    // The cursors are rebuilt on every run, even for unchanged positions, so pointers and cursor
    // ids from an earlier run must not be kept. The signal follows once the new list is complete.
    qDeleteAll(m_importantPositionCursors);
    m_importantPositionCursors.clear();
    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    for (const double position : m_container.importantPositionsOfPhase(phase())) {
        // The container gives positions in metres, while the cursor takes the configured display
        // length.
        m_importantPositionCursors.append(
            new PlotCursor(int(IdCounter::instance().next()),
                           configuration->metersToDisplayLength(position), QString(), this));
    }
    emit importantPositionCursorsChanged();

    // Stores the value and emits its signal only if it differs from the held one. Storing first
    // lets a handler read the new value through the model.
    const auto announce = [this](double value, double& held,
                                 void (MappingPlotViewModel::*changed)(double)) {
        if (value == held)
            return;
        held = value;
        emit(this->*changed)(value);
    };
    announce(m_container.maxAmplitude(), m_maxAmplitude,
             &MappingPlotViewModel::maxAmplitudeChanged);
    announce(m_container.maxAmplitudeShown(), m_maxAmplitudeFiltered,
             &MappingPlotViewModel::maxAmplitudeFilteredChanged);
    announce(m_container.maxTestVoltage(), m_maxTestVoltage,
             &MappingPlotViewModel::maxTestVoltageChanged);
    announce(m_container.maxTestVoltageShown(), m_maxTestVoltageFiltered,
             &MappingPlotViewModel::maxTestVoltageFilteredChanged);
}

ImportantPositionsListViewModel::ImportantPositionsListViewModel(QObject* parent)
    : AbstractListViewModel(parent)
{
    setColumnCount(2);
    setColumn(0, 0);
    setColumn(1, 1);
    setHeaderData(0, Qt::Horizontal, tr("Phase"));
    // The unit text is read once, when the model is created.
    setHeaderData(1, Qt::Horizontal,
                  tr("Position") + QStringLiteral(" [") +
                      GlobalConfiguration::instance()->lengthUnitText() + QStringLiteral("]"));
}

void ImportantPositionsListViewModel::addPosition(int cursorId, int phase, unsigned position)
{
    // Both numbers make up the row id: one number folded from the two would let different
    // positions of different phases share a row and hide one from the operator.
    const QUuid id(position, ushort(phase), 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    ItemRoleData phaseName{0, configuration->phaseName(phase), Qt::DisplayRole, QVariant()};
    // Name and colour share column 0 under different roles, so one cell shows both.
    ItemRoleData phaseColor{0, configuration->phaseColorShade(phase), Qt::DecorationRole,
                            QVariant()};
    ItemRoleData positionText{1, position, Qt::DisplayRole, QVariant()};
    // The cursor id travels with the position cell under the user role, so a row can be traced
    // back to its cursor.
    ItemRoleData cursor{1, cursorId, Qt::UserRole, QVariant()};
    // The same phase and position give the same row id: position 120 of phase 1 added again
    // addresses its existing row, while 120 of phase 2 has a row of its own.
    updateRow(id, {phaseName, phaseColor, positionText, cursor});
}

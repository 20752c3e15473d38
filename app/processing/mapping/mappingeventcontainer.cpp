#include "processing/mapping/mappingeventcontainer.h"

#include "core/globalconfiguration.h"
#include "plots/mappingevent.h"
#include "processing/mapping/mappingeventstatisticsprocessor.h"
#include "processing/mapping/pdeventconverter.h"
#include "processing/pdanalysis/pdlocstatistics.h"
#include "viewmodels/pdeventchannelview.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int SensitivityCheckMode = 10;

QPair<double, double> widestRange()
{
    return qMakePair(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
}

// Equal to the bit, so that a kept mapping event carries exactly what a new one would.
bool same(double a, double b)
{
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

// Every value of the two records is the same, so that a pass over either gives the same results.
bool sameRecord(const PdEventData& a, const PdEventData& b)
{
    const PdLocEvent& x = *a.eventRecord();
    const PdLocEvent& y = *b.eventRecord();
    return a.id() == b.id() && a.index() == b.index() && a.channelKey() == b.channelKey() &&
           a.phaseId() == b.phaseId() && a.isNull() == b.isNull() &&
           same(a.testVoltage(), b.testVoltage()) &&
           a.firstAmplitudePositive() == b.firstAmplitudePositive() &&
           a.secondAmplitudePositive() == b.secondAmplitudePositive() &&
           x.isRemoved() == y.isRemoved() && x.fromFarEnd() == y.fromFarEnd() &&
           same(x.amplitude(), y.amplitude()) && same(x.secondAmplitude(), y.secondAmplitude()) &&
           same(x.time(), y.time()) && same(x.secondTime(), y.secondTime()) &&
           same(x.timeDifference(), y.timeDifference()) && same(x.position(), y.position()) &&
           same(x.distanceFromFarEnd(), y.distanceFromFarEnd()) &&
           same(x.testVoltage(), y.testVoltage()) && same(x.reserved(), y.reserved()) &&
           x.classFlags() == y.classFlags() && x.operationMode() == y.operationMode();
}

} // namespace

MappingEventContainer::MappingEventContainer()
    : m_builtAmplitudeRange(widestRange())
    , m_builtVoltageWindow(0.0, std::numeric_limits<double>::max())
    , m_amplitudeRange(widestRange())
    , m_cableRange(0.0, 0.0)
    , m_testVoltageRange(widestRange())
    , m_extent(0.0, 0.0)
{}

MappingEventContainer::~MappingEventContainer()
{
    deleteMappingEvents();
}

void MappingEventContainer::addEvents(const PdEventChannelView& view)
{
    addEvents(view.events());
}

void MappingEventContainer::addEvents(const QList<PdEventData>& events)
{
    bool changed = false;
    bool joined = false;
    for (const PdEventData& event : events) {
        const auto it = m_events.find(event.id());
        if (it != m_events.end()) {
            // Given again in place: its slot stays, and the next pass checks it against it. One
            // given again as it is changes nothing, so that a growing measurement costs the next
            // pass its new events only.
            if (!sameRecord(it.value(), event)) {
                it.value() = event;
                changed = true;
            }
        } else {
            m_events.insert(event.id(), event);
            m_joinedIds.append(event.id());
            joined = true;
        }
    }
    if (changed || joined)
        m_dirty = true;
    if (changed)
        m_recordsChanged = true;
}

void MappingEventContainer::removeEvents(const QSet<PdEventId>& ids)
{
    resetResults();
    for (const PdEventId& id : ids)
        m_events.remove(id);
    m_dirty = true;
    m_slotsStale = true;
}

void MappingEventContainer::clearEvents()
{
    resetResults();
    deleteMappingEvents();
    m_events.clear();
}

void MappingEventContainer::setAmplitudeRange(double min, double max)
{
    const QPair<double, double> range(min, max);
    if (range != m_amplitudeRange) {
        m_amplitudeRange = range;
        m_dirty = true;
    }
}

void MappingEventContainer::setCableRange(double min, double max)
{
    const QPair<double, double> range(min, max);
    if (range != m_cableRange) {
        m_cableRange = range;
        m_dirty = true;
        m_filtersChanged = true;
    }
}

void MappingEventContainer::setTestVoltageRange(double min, double max, double tolerance,
                                                double peakOperatingVoltage)
{
    const QPair<double, double> range(min, max);
    if (range != m_testVoltageRange || tolerance != m_testVoltageTolerance ||
        peakOperatingVoltage != m_peakOperatingVoltage) {
        m_testVoltageRange = range;
        m_testVoltageTolerance = tolerance;
        m_peakOperatingVoltage = peakOperatingVoltage;
        m_dirty = true;
    }
}

void MappingEventContainer::setClassMask(int mask)
{
    if (mask != m_classMask) {
        m_classMask = mask;
        m_dirty = true;
    }
}

void MappingEventContainer::process(int phase, bool acceptAllEvents, bool withStatistics)
{
    // Accepting all, or no longer, shows other events as much as a filter change does.
    if (!m_dirty && acceptAllEvents == m_acceptedAll)
        return;
    if (m_slotsStale)
        rebuildSlots();
    else if (!m_joinedIds.isEmpty())
        appendSlots();

    const int statisticsMask = m_classMask & MappingEventClass::AllClassesMask;

    // The acceptance kept per slot is that of the windows alone, so that accepting all and
    // back costs the events the windows hide.
    PdEventConverter converter;
    converter.setAmplitudeRange(m_amplitudeRange.first, m_amplitudeRange.second);
    converter.setTestVoltageWindow(m_testVoltageRange, m_testVoltageTolerance,
                                   m_peakOperatingVoltage);
    const QPair<double, double> voltageWindow(converter.testVoltageMin(),
                                              converter.testVoltageMax());
    const bool cableRangeSet = m_cableRange != qMakePair(0.0, 0.0);
    const bool statisticsWanted = withStatistics && cableRangeSet;
    const bool imperial = GlobalConfiguration::instance()->unitSystem() != 0;
    const QList<int> statisticsPhases = !statisticsWanted ? QList<int>()
                                        : phase == AllPhases
                                            ? GlobalConfiguration::phaseList(true, false)
                                            : QList<int>{phase};
    const bool windowsMoved =
        m_amplitudeRange != m_builtAmplitudeRange || voltageWindow != m_builtVoltageWindow;
    const bool selectionChanged =
        windowsMoved || m_classMask != m_builtClassMask || acceptAllEvents != m_acceptedAll;
    // The statistics of the last pass serve this one where they were made for the same cable
    // and phase.
    const bool statisticsKept =
        m_statisticsKept && m_cableRange == m_statisticsRange && phase == m_statisticsPhase;
    // A step of the windows, of the shown classes or of accepting all, with nothing else
    // changed, costs the events it hides or shows, with the statistics too.
    const bool stepped = !m_recordsChanged && !m_filtersChanged && imperial == m_builtImperial &&
                         selectionChanged && m_builtSlots == m_slots.size() &&
                         (!statisticsWanted || statisticsKept) &&
                         stepFilters(converter, acceptAllEvents, statisticsWanted);
    // Unless the records changed or the statistics need the accepted records, a filter change
    // only re-selects: the extremes of all events stay, and the filters read the flat keys.
    const bool fullPass = !stepped && (m_recordsChanged || statisticsWanted);
    // Where nothing but events joining changed, the pass costs the joined events only: the
    // slots before them keep their keys, their acceptance and their place in the lists.
    const bool selectAll = fullPass || m_filtersChanged || selectionChanged ||
                           imperial != m_builtImperial || m_builtSlots > m_slots.size();
    const int firstNew = selectAll ? 0 : m_builtSlots;
    if (fullPass || m_builtSlots != m_slots.size())
        invalidateOrders();
    if (stepped) {
        // The lists, the acceptance and the shown extremes are as the pass would give them.
        ++m_stepsTaken;
    } else if (fullPass) {
        converter.convert(m_records, m_accepted, false);
        m_positionRangeSet = converter.positionRangeSet();
        m_positionMin = converter.positionMin();
        m_positionMax = converter.positionMax();
        m_measuredMaxAmplitude = converter.maxAmplitude();
        m_measuredMaxTestVoltage = converter.maxTestVoltage();
    } else {
        // The records of the slots before the joined ones are as they were measured.
        m_keys.resize(size_t(m_slots.size()));
        m_accepted.resize(m_keys.size());
        for (int i = m_builtSlots; i < m_slots.size(); ++i) {
            const PdEventData& data = *m_slots.at(i).data;
            readKey(data, m_keys[size_t(i)]);
            m_measuredMaxAmplitude = std::max(m_measuredMaxAmplitude, qAbs(data.amplitude()));
            m_measuredMaxTestVoltage = std::max(m_measuredMaxTestVoltage, qAbs(data.testVoltage()));
            const double lo = std::min(data.position(), data.distanceFromFarEnd());
            const double hi = std::max(data.position(), data.distanceFromFarEnd());
            m_positionMin = m_positionRangeSet ? std::min(m_positionMin, lo) : lo;
            m_positionMax = m_positionRangeSet ? std::max(m_positionMax, hi) : hi;
            m_positionRangeSet = true;
        }
        for (size_t i = size_t(firstNew); i < m_keys.size(); ++i) {
            const FilterKey& key = m_keys[i];
            m_accepted[i] = converter.accepts(key.amplitude, key.testVoltage, key.operationMode);
        }
    }

    m_maxAmplitude = m_measuredMaxAmplitude;
    m_maxTestVoltage = m_measuredMaxTestVoltage;

    if (cableRangeSet) {
        const double span = qAbs(m_positionMax - m_positionMin);
        m_extent.first = std::min(m_cableRange.first, m_positionMin) - 0.01 * span;
        m_extent.second = std::max(m_cableRange.second, m_positionMax) + 0.01 * span;
    }

    // The positions the step's statistics moved count from the next pass on, as the full pass
    // measures them before the statistics move them.
    for (const std::array<double, 4>& moved : m_movedPositions) {
        if (moved[0] == m_positionMin || moved[1] == m_positionMax) {
            measurePositions();
            break;
        }
        m_positionMin = std::min(m_positionMin, moved[2]);
        m_positionMax = std::max(m_positionMax, moved[3]);
    }
    m_movedPositions.clear();

    if (statisticsWanted && !stepped) {
        QHash<int, QList<PdLocEvent*>> accepted;
        for (int i = 0; i < m_records.size(); ++i) {
            if (acceptAllEvents || m_accepted[size_t(i)]) {
                PdEventData& data = *m_records.at(i);
                accepted[data.phaseId()].append(data.eventRecord());
            }
        }
        MappingEventStatisticsProcessor statistics;
        statistics.setClassMask(statisticsMask);
        statistics.setRange(m_cableRange.first, m_cableRange.second);
        statistics.setHistogramAtEdges(true);
        statistics.setUseMedians(true);
        for (int statisticsPhase : statisticsPhases)
            statistics.classify(accepted.value(statisticsPhase), statisticsPhase);
        m_histograms = statistics.histograms();
        m_importantPositions = statistics.importantPositions();
    }

    m_acceptedAll = acceptAllEvents;
    if (!stepped)
        buildMappingEvents(fullPass, firstNew);
    if (statisticsWanted && !stepped) {
        // The statistics moved positions after they were measured: the next pass takes them as
        // they are now, and the keys and mapping events were made from them.
        measurePositions();
        keepStatistics(statisticsPhases);
        m_statisticsPhase = phase;
    } else if (!statisticsWanted) {
        m_statisticsKept = false;
    }
    m_recordsChanged = false;
    m_filtersChanged = false;
    m_builtAmplitudeRange = m_amplitudeRange;
    m_builtVoltageWindow = voltageWindow;
    m_builtClassMask = m_classMask;
    m_builtImperial = imperial;
    m_builtSlots = m_slots.size();
    m_dirty = false;
}

void MappingEventContainer::rebuildSlots()
{
    // The slots keep the order in which their events first came, which is the order of every
    // result: the slots of events still stored in their order, then the events that joined
    // since, so that appendSlots() gives the same table at the cost of the joined events.
    // Mapping events of events still stored move over to their new slot; the rest are deleted.
    QVector<Slot> fresh;
    fresh.reserve(m_events.size());
    QHash<PdEventId, int> slotById;
    slotById.reserve(m_events.size());
    m_records.clear();
    m_records.reserve(m_events.size());
    std::vector<int> newIndex(size_t(m_slots.size()), -1);
    for (int i = 0; i < m_slots.size(); ++i) {
        Slot& old = m_slots[i];
        const PdEventId id = old.id;
        const auto it = m_events.find(id);
        if (it == m_events.end() || slotById.contains(id))
            continue;
        newIndex[size_t(i)] = fresh.size();
        Slot slot = old;
        slot.data = &it.value();
        old.event = nullptr;
        old.listed = false;
        old.taken = false;
        slotById.insert(id, fresh.size());
        fresh.append(slot);
        m_records.append(slot.data);
    }
    appendJoined(fresh, slotById);
    for (const Slot& old : qAsConst(m_slots)) {
        // A listed event that is no longer stored leaves its list, and so does one that was
        // listed when the changes were last taken.
        if (old.listed || old.taken)
            rewriteLists();
        delete old.event;
    }
    // The noted slots that stay move with their events; one that went was neither listed nor
    // taken, so nothing is to be told of it.
    std::vector<int> changed;
    changed.reserve(m_changedSlots.size());
    for (int i : m_changedSlots) {
        if (newIndex[size_t(i)] >= 0)
            changed.push_back(newIndex[size_t(i)]);
    }
    m_changedSlots.swap(changed);
    invalidateOrders();
    m_slots.swap(fresh);
    m_slotById.swap(slotById);
    m_slotsStale = false;
    m_recordsChanged = true;
}

void MappingEventContainer::appendSlots()
{
    // Nothing left since the slots were built: every stored event but the joined ones has its
    // slot, and the hash's values stay where they are while others join.
    m_slots.reserve(m_events.size());
    m_records.reserve(m_events.size());
    m_slotById.reserve(m_events.size());
    appendJoined(m_slots, m_slotById);
}

void MappingEventContainer::appendJoined(QVector<Slot>& table, QHash<PdEventId, int>& slotById)
{
    for (const PdEventId& id : qAsConst(m_joinedIds)) {
        const auto it = m_events.find(id);
        if (it == m_events.end() || slotById.contains(id))
            continue;
        Slot slot;
        slot.id = id;
        slot.data = &it.value();
        slotById.insert(id, table.size());
        table.append(slot);
        m_records.append(slot.data);
    }
    m_joinedIds.clear();
}

void MappingEventContainer::readKey(const PdEventData& data, FilterKey& key)
{
    key.amplitude = data.amplitude();
    key.testVoltage = data.testVoltage();
    key.operationMode = data.operationMode();
    key.classification = key.operationMode == SensitivityCheckMode
                             ? int(MappingEventClass::Sensitivity)
                             : data.classification();
    key.phase = data.phaseId();
}

void MappingEventContainer::buildMappingEvents(bool verify, int from)
{
    using namespace MappingEventClass;
    if (from == 0) {
        m_mappingEventsByPhase.clear();
        m_eventIdsByPhase.clear();
        m_maxAmplitudeShown = 0.0;
        m_maxTestVoltageShown = 0.0;
        m_maxAmplitudeShownCount = 0;
        m_maxTestVoltageShownCount = 0;
    }
    // Read once here; a new mapping event reads it again itself.
    const bool imperial = GlobalConfiguration::instance()->unitSystem() != 0;
    if (verify)
        m_keys.resize(size_t(m_slots.size()));
    int listPhase = 0;
    QVector<MappingEvent*>* list = nullptr;
    for (int i = from; i < m_slots.size(); ++i) {
        Slot& slot = m_slots[i];
        FilterKey& key = m_keys[size_t(i)];
        slot.shown = false;
        const bool wasListed = slot.listed;
        slot.listed = false;
        bool made = false;
        if (verify) {
            const PdEventData& data = *slot.data;
            readKey(data, key);
            if (slot.event && !matches(slot, data, key.classification, imperial)) {
                delete slot.event;
                slot.event = nullptr;
            }
        }
        const int cls = key.classification;
        const bool filtered =
            !classShown(cls, m_classMask) || !(m_acceptedAll || m_accepted[size_t(i)]);
        if (filtered) {
            if (wasListed)
                noteChange(i);
            continue;
        }
        const double charge = qAbs(key.amplitude);
        if (slot.event && slot.imperial != imperial) {
            delete slot.event;
            slot.event = nullptr;
        }
        if (!slot.event) {
            const PdEventData& data = *slot.data;
            made = true;
            slot.event = new MappingEvent(
                data.id().id(), data.position(), charge, data.firstAmplitudePositive(), data.time(),
                data.secondTime(), key.testVoltage, cls, key.operationMode, key.phase);
            slot.positionMeters = data.position();
            slot.imperial = imperial;
        }
        slot.shown = true;
        slot.listed = true;
        if (!list || listPhase != key.phase) {
            listPhase = key.phase;
            list = &m_mappingEventsByPhase[listPhase];
            if (from > 0)
                m_eventIdsByPhase.remove(listPhase);
        }
        list->append(slot.event);
        // A listed event that was made anew changed, and so did one that the reader holds
        // from the last take; one that was not listed joined its list.
        if (made && (wasListed || slot.taken))
            rewriteLists();
        else if (!wasListed)
            noteChange(i);
        countShown(key);
    }
}

// Inline, so that a pass over all events calls it without going through the library's symbols.
inline void MappingEventContainer::countShown(const FilterKey& key)
{
    // As std::max from 0 over the shown events, which a number that is not one never moves.
    const double charge = qAbs(key.amplitude);
    if (charge > m_maxAmplitudeShown) {
        m_maxAmplitudeShown = charge;
        m_maxAmplitudeShownCount = 1;
    } else if (charge == m_maxAmplitudeShown && charge > 0.0) {
        ++m_maxAmplitudeShownCount;
    }
    const double voltage = key.testVoltage;
    if (voltage > m_maxTestVoltageShown) {
        m_maxTestVoltageShown = voltage;
        m_maxTestVoltageShownCount = 1;
    } else if (voltage == m_maxTestVoltageShown && voltage > 0.0) {
        ++m_maxTestVoltageShownCount;
    }
}

void MappingEventContainer::measureShown()
{
    m_maxAmplitudeShown = 0.0;
    m_maxTestVoltageShown = 0.0;
    m_maxAmplitudeShownCount = 0;
    m_maxTestVoltageShownCount = 0;
    for (int i = 0; i < m_slots.size(); ++i) {
        if (m_slots.at(i).listed)
            countShown(m_keys[size_t(i)]);
    }
}

void MappingEventContainer::invalidateOrders()
{
    m_amplitudeOrderValid = false;
    m_voltageOrderValid = false;
    m_classSlotsValid = false;
}

void MappingEventContainer::ensureOrder(std::vector<int>& order, bool& valid, bool byVoltage)
{
    if (valid)
        return;
    const auto valueOf = [this, byVoltage](int slot) {
        const FilterKey& key = m_keys[size_t(slot)];
        return qAbs(byVoltage ? key.testVoltage : key.amplitude);
    };
    order.clear();
    order.reserve(m_keys.size());
    for (size_t i = 0; i < m_keys.size(); ++i) {
        // A value that is not a number passes every window.
        if (!std::isnan(valueOf(int(i))))
            order.push_back(int(i));
    }
    std::sort(order.begin(), order.end(), [&valueOf](int a, int b) {
        const double x = valueOf(a);
        const double y = valueOf(b);
        return x < y || (!(y < x) && a < b);
    });
    valid = true;
}

void MappingEventContainer::ensureClassSlots()
{
    if (m_classSlotsValid)
        return;
    m_classSlots.clear();
    for (size_t i = 0; i < m_keys.size(); ++i)
        m_classSlots[m_keys[i].classification].push_back(int(i));
    m_classSlotsValid = true;
}

// Inline, so that a pass over all events calls it without going through the library's symbols.
inline bool MappingEventContainer::classShown(int cls, int mask)
{
    using namespace MappingEventClass;
    const int hidden = cls & ~mask;
    // The operator's class decides over the system's; the system class only counts for
    // events the operator has not classified.
    return !((hidden & UserMask) || (!(cls & UserMask) && (hidden & SystemMask)));
}

bool MappingEventContainer::stepFilters(const PdEventConverter& converter, bool acceptAll,
                                        bool withStatistics)
{
    if (m_keys.size() != size_t(m_slots.size()) || m_accepted.size() != m_keys.size())
        return false;
    const QPair<double, double> voltageWindow(converter.testVoltageMin(),
                                              converter.testVoltageMax());
    // Ranges of the value orders whose acceptance a window move can change: only values
    // between the old and the new lower bound, or between the old and the new upper bound,
    // pass one window and not the other; near an upper bound the acceptance treats a value
    // within a relative 1e-12 as on it, which the margin covers.
    using Range = std::pair<std::vector<int>::const_iterator, std::vector<int>::const_iterator>;
    std::vector<Range> ranges;
    const auto addBands = [&](const QPair<double, double>& before,
                              const QPair<double, double>& after, std::vector<int>& order,
                              bool& valid, bool byVoltage) {
        if (before == after)
            return true;
        for (double bound : {before.first, before.second, after.first, after.second}) {
            if (!std::isfinite(bound))
                return false;
        }
        ensureOrder(order, valid, byVoltage);
        const auto valueOf = [this, byVoltage](int slot) {
            const FilterKey& key = m_keys[size_t(slot)];
            return qAbs(byVoltage ? key.testVoltage : key.amplitude);
        };
        const double margin = std::max(qAbs(before.second), qAbs(after.second)) * 1e-9;
        const double bands[2][2] = {
            {std::min(before.first, after.first), std::max(before.first, after.first)},
            {std::min(before.second, after.second) - margin,
             std::max(before.second, after.second) + margin}};
        for (const auto& band : bands) {
            const auto first =
                std::lower_bound(order.cbegin(), order.cend(), band[0],
                                 [&](int slot, double x) { return valueOf(slot) < x; });
            const auto last =
                std::upper_bound(order.cbegin(), order.cend(), band[1],
                                 [&](double x, int slot) { return x < valueOf(slot); });
            if (first < last)
                ranges.emplace_back(first, last);
        }
        return true;
    };
    if (!addBands(m_builtAmplitudeRange, m_amplitudeRange, m_amplitudeOrder, m_amplitudeOrderValid,
                  false) ||
        !addBands(m_builtVoltageWindow, voltageWindow, m_voltageOrder, m_voltageOrderValid, true))
        return false;
    // The classes whose events the new mask shows or hides where the old one did not.
    std::vector<const std::vector<int>*> classes;
    if (m_classMask != m_builtClassMask) {
        ensureClassSlots();
        for (auto it = m_classSlots.cbegin(); it != m_classSlots.cend(); ++it) {
            if (classShown(it.key(), m_classMask) != classShown(it.key(), m_builtClassMask))
                classes.push_back(&it.value());
        }
    }
    // The events of the candidates lie scattered over the table: where they are many, a pass
    // over all in the table's order costs less. With the statistics the pass costs several times
    // a candidate's share (it classifies all events anew), so that a step pays up to as many
    // candidates as there are events, as when a dragged handle wraps and shows half of them.
    size_t candidates = 0;
    for (const Range& range : ranges)
        candidates += size_t(range.second - range.first);
    for (const std::vector<int>* members : classes)
        candidates += members->size();
    // Accepting all, or no longer, changes the events the windows hide.
    const bool acceptAllChanged = acceptAll != m_acceptedAll;
    if (acceptAllChanged)
        candidates += size_t(std::count(m_accepted.cbegin(), m_accepted.cend(), 0));
    if ((withStatistics ? candidates : candidates * 4) > m_keys.size())
        return false;

    const bool imperial = GlobalConfiguration::instance()->unitSystem() != 0;
    QSet<int> changedPhases;
    bool remeasure = false;
    // Carries the slot's acceptance and class into its list; recordChanged: the statistics
    // moved or classified it anew, so that its mapping event may show what went. A slot seen
    // twice changes nothing the second time.
    const auto visit = [&](int i, bool recordChanged) {
        const FilterKey& key = m_keys[size_t(i)];
        Slot& slot = m_slots[i];
        const PdEventData& data = *slot.data;
        if (recordChanged && slot.event && !matches(slot, data, key.classification, imperial)) {
            // The list and the reader hold the one that goes.
            delete slot.event;
            slot.event = nullptr;
            if (slot.taken) {
                slot.replaced = true;
                noteChange(i);
            }
            if (slot.listed)
                changedPhases.insert(key.phase);
        }
        const bool shown =
            (acceptAll || m_accepted[size_t(i)]) && classShown(key.classification, m_classMask);
        if (!shown) {
            if (!slot.listed)
                return;
            changedPhases.insert(key.phase);
            noteChange(i);
            slot.shown = false;
            slot.listed = false;
            const double charge = qAbs(key.amplitude);
            if (charge == m_maxAmplitudeShown && charge > 0.0 && --m_maxAmplitudeShownCount == 0)
                remeasure = true;
            if (key.testVoltage == m_maxTestVoltageShown && key.testVoltage > 0.0 &&
                --m_maxTestVoltageShownCount == 0)
                remeasure = true;
            return;
        }
        if (!slot.event) {
            slot.event =
                new MappingEvent(data.id().id(), data.position(), qAbs(key.amplitude),
                                 data.firstAmplitudePositive(), data.time(), data.secondTime(),
                                 key.testVoltage, key.classification, key.operationMode, key.phase);
            slot.positionMeters = data.position();
            slot.imperial = imperial;
        }
        if (slot.listed)
            return;
        changedPhases.insert(key.phase);
        noteChange(i);
        slot.shown = true;
        slot.listed = true;
        countShown(key);
    };
    // With the statistics, first the acceptance of every candidate, with the events the
    // statistics gain and lose; then the statistics; then the lists, for the events whose
    // records the statistics changed and for the candidates.
    std::vector<int> candidateSlots;
    std::vector<int> joined;
    std::vector<int> left;
    const auto accept = [&](int i) {
        const FilterKey& key = m_keys[size_t(i)];
        const char accepted =
            converter.accepts(key.amplitude, key.testVoltage, key.operationMode) ? 1 : 0;
        if (!withStatistics) {
            m_accepted[size_t(i)] = accepted;
            visit(i, false);
            return;
        }
        // In the statistics as the last pass or step left them; a slot seen twice is taken once
        // below.
        const bool before = m_slots.at(i).statisticsBin >= 0;
        const bool after = acceptAll || accepted;
        m_accepted[size_t(i)] = accepted;
        candidateSlots.push_back(i);
        if (before != after && m_statistics.contains(key.phase))
            (after ? joined : left).push_back(i);
    };
    for (const Range& range : ranges) {
        for (auto it = range.first; it < range.second; ++it)
            accept(*it);
    }
    for (const std::vector<int>* members : classes) {
        for (int i : *members)
            accept(i);
    }
    if (acceptAllChanged) {
        for (size_t i = 0; i < m_accepted.size(); ++i) {
            if (!m_accepted[i])
                accept(int(i));
        }
    }
    if (withStatistics) {
        for (std::vector<int>* taken : {&joined, &left}) {
            std::sort(taken->begin(), taken->end());
            taken->erase(std::unique(taken->begin(), taken->end()), taken->end());
        }
        std::vector<int> changedRecords;
        stepStatistics(joined, left, changedRecords);
        for (int i : changedRecords)
            visit(i, true);
        for (int i : candidateSlots)
            visit(i, false);
    }
    if (remeasure)
        measureShown();
    if (changedPhases.isEmpty())
        return true;
    // The lists keep the order of the slots.
    QHash<int, QVector<MappingEvent*>> lists;
    for (int phase : qAsConst(changedPhases)) {
        lists[phase].reserve(m_mappingEventsByPhase.value(phase).size() + 64);
        m_eventIdsByPhase.remove(phase);
    }
    int listPhase = 0;
    QVector<MappingEvent*>* list = nullptr;
    for (int i = 0; i < m_slots.size(); ++i) {
        const Slot& slot = m_slots.at(i);
        if (!slot.listed)
            continue;
        const int phase = m_keys[size_t(i)].phase;
        if (!list || listPhase != phase) {
            listPhase = phase;
            const auto it = lists.find(phase);
            list = it == lists.end() ? nullptr : &it.value();
            if (!list)
                continue;
        }
        list->append(slot.event);
    }
    for (auto it = lists.begin(); it != lists.end(); ++it) {
        if (it.value().isEmpty())
            m_mappingEventsByPhase.remove(it.key());
        else
            m_mappingEventsByPhase[it.key()].swap(it.value());
    }
    return true;
}

void MappingEventContainer::measurePositions()
{
    m_positionRangeSet = false;
    m_positionMin = 0.0;
    m_positionMax = 0.0;
    for (const PdEventData* data : qAsConst(m_records)) {
        const double lo = std::min(data->position(), data->distanceFromFarEnd());
        const double hi = std::max(data->position(), data->distanceFromFarEnd());
        m_positionMin = m_positionRangeSet ? std::min(m_positionMin, lo) : lo;
        m_positionMax = m_positionRangeSet ? std::max(m_positionMax, hi) : hi;
        m_positionRangeSet = true;
    }
}

void MappingEventContainer::keepStatistics(const QList<int>& phases)
{
    m_statistics.clear();
    m_statisticsKept = false;
    for (Slot& slot : m_slots)
        slot.statisticsBin = -1;
    MappingEventStatisticsProcessor statistics;
    statistics.setRange(m_cableRange.first, m_cableRange.second);
    const QList<double> edges = statistics.binEdges();
    // A range the statistics refuse gives no bins; every pass then makes them anew.
    if (edges.isEmpty())
        return;
    for (int phase : phases) {
        PhaseStatistics& kept = m_statistics[phase];
        kept.edges = edges;
        kept.counts.assign(size_t(edges.size()), 0);
        kept.members.assign(size_t(edges.size()) + 1, {});
        kept.levels.assign(size_t(edges.size()) + 1, -1);
    }
    for (int i = 0; i < m_slots.size(); ++i) {
        if ((m_acceptedAll || m_accepted[size_t(i)]) &&
            m_statistics.contains(m_keys[size_t(i)].phase))
            addToStatistics(i);
    }
    // The pass classified every event it counts by the counts of its bin.
    for (PhaseStatistics& kept : m_statistics) {
        if (kept.classifiedCount == 0)
            continue;
        statistics.thresholds(kept.binned, &kept.high, &kept.low);
        for (size_t k = 0; k < kept.levels.size(); ++k) {
            kept.levels[k] =
                PdLocStatistics::systemClassOf(k > 0 ? kept.counts[k - 1] : 0, kept.high, kept.low);
        }
    }
    m_statisticsKept = true;
    m_statisticsRange = m_cableRange;
}

void MappingEventContainer::addToStatistics(int i)
{
    Slot& slot = m_slots[i];
    PhaseStatistics& kept = m_statistics[m_keys[size_t(i)].phase];
    const PdLocEvent& record = *slot.data->eventRecord();
    const int k = PdLocStatistics::binOf(kept.edges, record.position());
    const int cls = record.effectiveClass();
    slot.statisticsBin = k;
    slot.statisticsClass = cls;
    std::vector<int32_t>& byClass = kept.classCounts[cls];
    if (byClass.empty())
        byClass.assign(kept.members.size(), 0);
    ++byClass[size_t(k)];
    slot.classified = PdLocStatistics::keepsClass(cls, PdLocStatistics::ClassifyMask);
    if (!slot.classified)
        return;
    std::vector<int>& members = kept.members[size_t(k)];
    slot.statisticsIndex = int(members.size());
    members.push_back(i);
    ++kept.classifiedCount;
    if (k > 0) {
        ++kept.counts[size_t(k - 1)];
        ++kept.binned;
    }
}

void MappingEventContainer::removeFromStatistics(int i)
{
    Slot& slot = m_slots[i];
    const int k = slot.statisticsBin;
    if (k < 0)
        return;
    PhaseStatistics& kept = m_statistics[m_keys[size_t(i)].phase];
    --kept.classCounts[slot.statisticsClass][size_t(k)];
    slot.statisticsBin = -1;
    if (!slot.classified)
        return;
    std::vector<int>& members = kept.members[size_t(k)];
    const int last = members.back();
    members[size_t(slot.statisticsIndex)] = last;
    m_slots[last].statisticsIndex = slot.statisticsIndex;
    members.pop_back();
    --kept.classifiedCount;
    if (k > 0) {
        --kept.counts[size_t(k - 1)];
        --kept.binned;
    }
}

void MappingEventContainer::classifyKept(int i, int32_t systemClass, std::vector<int>& changed)
{
    Slot& slot = m_slots[i];
    PdLocEvent& record = *slot.data->eventRecord();
    PdLocStatistics::setSystemClass(record, systemClass);
    const int cls = record.effectiveClass();
    if (cls == slot.statisticsClass)
        return;
    PhaseStatistics& kept = m_statistics[m_keys[size_t(i)].phase];
    --kept.classCounts[slot.statisticsClass][size_t(slot.statisticsBin)];
    std::vector<int32_t>& byClass = kept.classCounts[cls];
    if (byClass.empty())
        byClass.assign(kept.members.size(), 0);
    ++byClass[size_t(slot.statisticsBin)];
    slot.statisticsClass = cls;
    readKey(*slot.data, m_keys[size_t(i)]);
    m_classSlotsValid = false;
    changed.push_back(i);
}

void MappingEventContainer::stepStatistics(const std::vector<int>& joined,
                                           const std::vector<int>& left, std::vector<int>& changed)
{
    // As the full pass sets it up: histograms at the bin edges, medians of the clusters.
    MappingEventStatisticsProcessor statistics;
    statistics.setRange(m_cableRange.first, m_cableRange.second);
    statistics.setHistogramAtEdges(true);
    statistics.setUseMedians(true);
    // The bins whose events changed, by phase: the clusters change only where one of them is
    // crowded before or after.
    QHash<int, QSet<int>> changedBins;
    for (int i : left) {
        changedBins[m_keys[size_t(i)].phase].insert(m_slots.at(i).statisticsBin);
        removeFromStatistics(i);
    }
    QList<PdLocEvent*> records;
    std::vector<std::array<double, 2>> before;
    for (int i : joined) {
        const PdEventData& data = *m_slots.at(i).data;
        records.append(m_slots[i].data->eventRecord());
        before.push_back({std::min(data.position(), data.distanceFromFarEnd()),
                          std::max(data.position(), data.distanceFromFarEnd())});
    }
    statistics.pullOntoEnds(records);
    for (size_t j = 0; j < joined.size(); ++j) {
        const int i = joined[j];
        const PdEventData& data = *m_slots.at(i).data;
        const double lo = std::min(data.position(), data.distanceFromFarEnd());
        const double hi = std::max(data.position(), data.distanceFromFarEnd());
        if (!same(lo, before[j][0]) || !same(hi, before[j][1])) {
            m_movedPositions.push_back({before[j][0], before[j][1], lo, hi});
            changed.push_back(i);
        }
        addToStatistics(i);
        changedBins[m_keys[size_t(i)].phase].insert(m_slots.at(i).statisticsBin);
    }
    // The thresholds and bin classes before, by phase.
    QHash<int, std::pair<std::array<int64_t, 2>, std::vector<int32_t>>> old;
    for (auto it = m_statistics.begin(); it != m_statistics.end(); ++it) {
        PhaseStatistics& kept = it.value();
        old.insert(it.key(), {{kept.high, kept.low}, kept.levels});
        if (kept.classifiedCount == 0) {
            // Nothing to classify: no class is given, and none is known for the next one.
            kept.levels.assign(kept.levels.size(), -1);
            kept.high = -1;
            kept.low = -1;
        } else {
            statistics.thresholds(kept.binned, &kept.high, &kept.low);
            for (size_t k = 0; k < kept.levels.size(); ++k) {
                const int32_t level = PdLocStatistics::systemClassOf(k > 0 ? kept.counts[k - 1] : 0,
                                                                     kept.high, kept.low);
                if (level == kept.levels[k])
                    continue;
                kept.levels[k] = level;
                for (int i : kept.members[k])
                    classifyKept(i, level, changed);
            }
        }
    }
    // Joined events take the class of their bin, whether or not the bin's class changed.
    for (int i : joined) {
        const Slot& slot = m_slots.at(i);
        if (!slot.classified)
            continue;
        const PhaseStatistics& kept = m_statistics[m_keys[size_t(i)].phase];
        classifyKept(i, kept.levels[size_t(slot.statisticsBin)], changed);
    }
    const int statisticsMask = m_classMask & MappingEventClass::AllClassesMask;
    for (auto it = m_statistics.begin(); it != m_statistics.end(); ++it) {
        const int phase = it.key();
        PhaseStatistics& kept = it.value();
        const int64_t oldHigh = old.value(phase).first[0];
        const int64_t oldLow = old.value(phase).first[1];
        const std::vector<int32_t>& oldLevels = old[phase].second;
        const QList<double>& edges = kept.edges;
        // The histogram of the accepted events of the shown classes, as the pass counts it.
        QVector<int32_t> counts(edges.size(), 0);
        bool any = false;
        for (auto c = kept.classCounts.cbegin(); c != kept.classCounts.cend(); ++c) {
            if (!PdLocStatistics::keepsClass(c.key(), statisticsMask))
                continue;
            const std::vector<int32_t>& byBin = c.value();
            for (size_t k = 0; k < byBin.size(); ++k) {
                any = any || byBin[k] > 0;
                if (k > 0)
                    counts[int(k - 1)] += byBin[k];
            }
        }
        statistics.setHistogram(phase, any ? edges : QList<double>(),
                                any ? counts : QVector<int32_t>());
        m_histograms[phase] = statistics.histograms().value(phase);

        bool clustersChanged = kept.high != oldHigh || kept.low != oldLow;
        for (int k : changedBins.value(phase)) {
            if (k > 0 && (oldLevels[size_t(k)] == MappingEventClass::SystemHigh ||
                          kept.levels[size_t(k)] == MappingEventClass::SystemHigh))
                clustersChanged = true;
        }
        if (!clustersChanged)
            continue;
        // In the order of the slots, as the pass takes them.
        std::vector<int> crowdedSlots;
        for (size_t k = 1; k < kept.members.size() && kept.classifiedCount > 0; ++k) {
            if (kept.levels[k] == MappingEventClass::SystemHigh)
                crowdedSlots.insert(crowdedSlots.end(), kept.members[k].cbegin(),
                                    kept.members[k].cend());
        }
        std::sort(crowdedSlots.begin(), crowdedSlots.end());
        QList<PdLocEvent*> crowded;
        crowded.reserve(int(crowdedSlots.size()));
        for (int i : crowdedSlots)
            crowded.append(m_slots[i].data->eventRecord());
        m_importantPositions[phase] =
            crowded.isEmpty() ? QList<double>()
                              : statistics.importantPositionsOf(crowded, kept.high, kept.low);
    }
}

// Inline, so that a pass over all events calls it without going through the library's symbols.
inline void MappingEventContainer::noteChange(int slot)
{
    if (m_listsRewritten)
        return;
    Slot& noted = m_slots[slot];
    if (!noted.noted) {
        noted.noted = true;
        m_changedSlots.push_back(slot);
    }
}

bool MappingEventContainer::matches(const Slot& slot, const PdEventData& data, int cls,
                                    bool imperial)
{
    const MappingEvent* event = slot.event;
    return same(slot.positionMeters, data.position()) && slot.imperial == imperial &&
           event->id() == data.id().id() && same(event->charge(), qAbs(data.amplitude())) &&
           event->polarity() == data.firstAmplitudePositive() && same(event->time(), data.time()) &&
           same(event->time2(), data.secondTime()) && same(event->voltage(), data.testVoltage()) &&
           event->classification() == cls && event->mode() == data.operationMode() &&
           event->phaseIndex() == data.phaseId();
}

void MappingEventContainer::rewriteLists()
{
    m_listsRewritten = true;
    m_changedSlots.clear();
}

bool MappingEventContainer::takeChanges(QHash<int, QVector<MappingEvent*>>& added,
                                        QHash<int, QVector<int>>& removedIds)
{
    warnWhenDirty();
    added.clear();
    removedIds.clear();
    const bool known = !m_listsRewritten;
    if (known) {
        // In the order of the lists: where many changed, by a pass over the table.
        const bool many = m_changedSlots.size() * 8 > size_t(m_slots.size());
        if (many) {
            m_changedSlots.clear();
            for (int i = 0; i < m_slots.size(); ++i) {
                if (m_slots.at(i).noted)
                    m_changedSlots.push_back(i);
            }
        } else {
            std::sort(m_changedSlots.begin(), m_changedSlots.end());
        }
        for (int i : m_changedSlots) {
            Slot& slot = m_slots[i];
            slot.noted = false;
            if (slot.replaced) {
                // Out by its id, and in again as made anew where it is listed.
                slot.replaced = false;
                if (slot.taken)
                    removedIds[slot.takenPhase].append(slot.id.id());
                slot.taken = false;
            }
            if (slot.listed == slot.taken)
                continue;
            if (slot.listed) {
                slot.takenPhase = m_keys[size_t(i)].phase;
                added[slot.takenPhase].append(slot.event);
            } else {
                removedIds[slot.takenPhase].append(slot.id.id());
            }
            slot.taken = slot.listed;
        }
    } else {
        for (int i = 0; i < m_slots.size(); ++i) {
            Slot& slot = m_slots[i];
            slot.noted = false;
            slot.replaced = false;
            slot.taken = slot.listed;
            if (slot.listed)
                slot.takenPhase = m_keys[size_t(i)].phase;
        }
    }
    m_changedSlots.clear();
    m_listsRewritten = false;
    return known;
}

void MappingEventContainer::deleteMappingEvents()
{
    rewriteLists();
    for (const Slot& slot : qAsConst(m_slots))
        delete slot.event;
    m_slots.clear();
    m_slotById.clear();
    m_joinedIds.clear();
    m_records.clear();
    m_accepted.clear();
    m_keys.clear();
    m_amplitudeOrder.clear();
    m_voltageOrder.clear();
    m_classSlots.clear();
    invalidateOrders();
    m_mappingEventsByPhase.clear();
    m_eventIdsByPhase.clear();
    m_slotsStale = true;
    m_builtSlots = 0;
}

void MappingEventContainer::resetResults()
{
    m_maxAmplitude = 0.0;
    m_maxAmplitudeShown = 0.0;
    m_maxTestVoltage = 0.0;
    m_maxTestVoltageShown = 0.0;
    m_extent = qMakePair(0.0, 0.0);
    // The mapping events stay for the next process(); none of them is shown until then.
    for (Slot& slot : m_slots)
        slot.shown = false;
    m_mappingEventsByPhase.clear();
    m_eventIdsByPhase.clear();
    m_histograms.clear();
    m_importantPositions.clear();
    m_dirty = true;
}

const MappingEventContainer::Slot* MappingEventContainer::shownSlot(const PdEventId& id) const
{
    const auto it = m_slotById.constFind(id);
    if (it == m_slotById.constEnd())
        return nullptr;
    const Slot& slot = m_slots.at(it.value());
    return slot.shown ? &slot : nullptr;
}

void MappingEventContainer::warnWhenDirty() const
{
    if (m_dirty)
        qWarning() << "[MappingEventContainer]:"
                   << "process() must be called before returning data!";
}

QSet<int> MappingEventContainer::eventIdsOfPhase(int phase) const
{
    warnWhenDirty();
    auto it = m_eventIdsByPhase.find(phase);
    if (it == m_eventIdsByPhase.end()) {
        QSet<int> ids;
        const QVector<MappingEvent*> events = m_mappingEventsByPhase.value(phase);
        ids.reserve(events.size());
        for (const MappingEvent* event : events)
            ids.insert(event->id());
        it = m_eventIdsByPhase.insert(phase, ids);
    }
    return it.value();
}

QVector<MappingEvent*> MappingEventContainer::mappingEventsOfPhase(int phase) const
{
    warnWhenDirty();
    return m_mappingEventsByPhase.value(phase);
}

QVector<QPointF> MappingEventContainer::histogramOfPhase(int phase) const
{
    warnWhenDirty();
    return m_histograms.value(phase);
}

QList<double> MappingEventContainer::importantPositionsOfPhase(int phase) const
{
    warnWhenDirty();
    return m_importantPositions.value(phase);
}

QHash<PdEventId, MappingEvent*> MappingEventContainer::eventsOfPhase(int phase) const
{
    warnWhenDirty();
    QHash<PdEventId, MappingEvent*> result;
    const QVector<MappingEvent*> events = m_mappingEventsByPhase.value(phase);
    result.reserve(events.size());
    for (MappingEvent* event : events)
        result.insert(PdEventId(event->id()), event);
    return result;
}

QVector<QPointF> MappingEventContainer::eventPoints(int phase) const
{
    warnWhenDirty();
    const QVector<MappingEvent*> events = m_mappingEventsByPhase.value(phase);
    QVector<QPointF> result;
    result.reserve(events.size());
    for (const MappingEvent* event : events)
        result.append(QPointF(event->position(), event->charge()));
    return result;
}

QVector<double> MappingEventContainer::eventValues(int phase) const
{
    warnWhenDirty();
    const QVector<MappingEvent*> events = m_mappingEventsByPhase.value(phase);
    QVector<double> result;
    result.reserve(events.size());
    for (const MappingEvent* event : events)
        result.append(event->charge());
    return result;
}

double MappingEventContainer::maxAmplitude() const
{
    warnWhenDirty();
    return m_maxAmplitude;
}

double MappingEventContainer::maxAmplitudeShown() const
{
    warnWhenDirty();
    return m_maxAmplitudeShown;
}

double MappingEventContainer::maxTestVoltage() const
{
    warnWhenDirty();
    return m_maxTestVoltage;
}

double MappingEventContainer::maxTestVoltageShown() const
{
    warnWhenDirty();
    return m_maxTestVoltageShown;
}

QPair<double, double> MappingEventContainer::extent() const
{
    warnWhenDirty();
    return m_extent;
}

MappingEvent* MappingEventContainer::event(const PdEventId& id, PdEventData* out) const
{
    warnWhenDirty();
    if (out)
        *out = m_events.value(id);
    const Slot* slot = shownSlot(id);
    return slot ? slot->event : nullptr;
}

QList<int> MappingEventContainer::phases() const
{
    warnWhenDirty();
    QList<int> result = m_mappingEventsByPhase.keys();
    std::sort(result.begin(), result.end());
    return result;
}

#pragma once

#include "data/pdeventid.h"
#include "processing/mapping/pdeventdata.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QSet>
#include <QVector>

#include <array>
#include <vector>

class MappingEvent;
class PdEventChannelView;
class PdEventConverter;

// The model behind a mapping view: collects the PD events of PD event channels and, on
// process(), filters them by amplitude, test voltage and class, builds the mapping events per
// phase, the extremes for sliders and axes and, on request, position histograms and important
// positions. Used from one thread at a time; it holds no lock.
//
// A mapping event object stays the same across process() calls while its event is stored and
// its values are unchanged, also while a filter hides it; it is deleted when the event is removed
// or changes, or with the container. Pointers from mappingEventsOfPhase() and event() are valid
// until the next process(), clearEvents() or destruction, as before; a filter change only
// re-selects the shown events.
class MappingEventContainer
{
public:
    // process() phase that stands for every phase of the statistics.
    static constexpr int AllPhases = 1000;

    MappingEventContainer();
    MappingEventContainer(const MappingEventContainer&) = delete;
    MappingEventContainer& operator=(const MappingEventContainer&) = delete;
    virtual ~MappingEventContainer();

    void addEvents(const PdEventChannelView& view);
    void addEvents(const QList<PdEventData>& events);
    void removeEvents(const QSet<PdEventId>& ids);
    void clearEvents();

    void setAmplitudeRange(double min, double max);
    void setCableRange(double min, double max);
    void setTestVoltageRange(double min, double max, double tolerance, double peakOperatingVoltage);
    void setClassMask(int mask);

    bool isDirty() const { return m_dirty; }
    void process(int phase, bool acceptAllEvents, bool withStatistics);

    QSet<int> eventIdsOfPhase(int phase) const;
    QVector<MappingEvent*> mappingEventsOfPhase(int phase) const;
    QVector<QPointF> histogramOfPhase(int phase) const;
    QList<double> importantPositionsOfPhase(int phase) const;
    // The shown events of the phase by id, and as points (position in metres, charge) and values
    // (charge) in the order of mappingEventsOfPhase; empty for an unknown phase.
    QHash<PdEventId, MappingEvent*> eventsOfPhase(int phase) const;
    QVector<QPointF> eventPoints(int phase) const;
    QVector<double> eventValues(int phase) const;
    double maxAmplitude() const;
    double maxAmplitudeShown() const;
    double maxTestVoltage() const;
    double maxTestVoltageShown() const;
    QPair<double, double> extent() const;
    MappingEvent* event(const PdEventId& id, PdEventData* out = nullptr) const;
    QList<int> phases() const;
    // The mapping events that joined the phases' lists in the process() calls since the last
    // call, by phase in list order, and the ids of the events that left them (a filter hid
    // them), by phase: a reader that holds the lists it took last holds the current ones by
    // taking out these ids and adding those events. Ids, as a mapping event that left may be
    // deleted and its address given to another. False, with both empty, where the lists changed
    // otherwise (an event changed or went, the first call, or after clearEvents()).
    bool takeChanges(QHash<int, QVector<MappingEvent*>>& added,
                     QHash<int, QVector<int>>& removedIds);
    // How many process() calls took a filter step: they carried the events the step hid or
    // showed into the lists, and with a cable length into the position statistics, instead of
    // passing over all events.
    int stepsTaken() const { return m_stepsTaken; }

private:
    // One stored event in the order of m_events, with its mapping event once it was shown.
    struct Slot
    {
        PdEventId id;
        PdEventData* data = nullptr;
        MappingEvent* event = nullptr;
        // What the mapping event was built from that it does not keep as given.
        double positionMeters = 0.0;
        bool imperial = false;
        bool shown = false;
        // In its phase's list after the last process().
        bool listed = false;
        // In its phase's list when the changes were last taken, and that phase.
        bool taken = false;
        int takenPhase = 0;
        // In m_changedSlots.
        bool noted = false;
        // Its mapping event was made anew since the changes were last taken, so that the
        // reader holds one that went.
        bool replaced = false;
        // In the kept statistics of its phase: its bin (-1 while not), the class it is
        // counted under, whether the statistics classify it, and its place among those of
        // its bin.
        int statisticsBin = -1;
        int statisticsClass = 0;
        bool classified = false;
        int statisticsIndex = -1;
    };

    // The statistics of one phase's accepted events, kept from one pass to the next.
    struct PhaseStatistics
    {
        QList<double> edges;
        // Classified events per bin (bin k at k - 1, for k >= 1), and how many in all.
        std::vector<int32_t> counts;
        int64_t binned = 0;
        int classifiedCount = 0;
        // The classified slots per bin k, 0 for those beyond the edges.
        std::vector<std::vector<int>> members;
        // Accepted events per class they carry, per bin k.
        QHash<int, std::vector<int32_t>> classCounts;
        // The system class of each bin k at the last classification, -1 where none was given.
        std::vector<int32_t> levels;
        int64_t high = -1;
        int64_t low = -1;
    };

    // What the filters read of a stored event, kept in one flat table.
    struct FilterKey
    {
        double amplitude = 0.0;
        double testVoltage = 0.0;
        int operationMode = 0;
        int classification = 0;
        int phase = 0;
    };

    void resetResults();
    // A list changed otherwise than by events joining it.
    void rewriteLists();
    void deleteMappingEvents();
    void rebuildSlots();
    // Gives the events that joined since the slots were built slots at the end of the table.
    void appendSlots();
    // Gives each event joined since the last pass, still stored and without a slot, a slot at
    // the end of table, and its record.
    void appendJoined(QVector<Slot>& table, QHash<PdEventId, int>& slotById);
    // verify: the records may have changed since the last build, so every kept mapping event and
    // filter key is checked against its record. from: the first slot to look at; the lists hold
    // what the slots before it give.
    void buildMappingEvents(bool verify, int from);
    // Where only the windows, the shown classes or accepting all changed: looks at the events
    // whose acceptance or class that can change (by their place in the value orders, their
    // class, or as hidden by the windows), and carries the changes into the lists and the
    // shown extremes. False, with nothing changed, where that cannot be done or costs more than
    // a pass over all.
    bool stepFilters(const PdEventConverter& converter, bool acceptAll, bool withStatistics);
    // The slots with a key of a number as |amplitude| or |test voltage|, rising.
    void ensureOrder(std::vector<int>& order, bool& valid, bool byVoltage);
    void ensureClassSlots();
    void invalidateOrders();
    static bool classShown(int cls, int mask);
    // Takes the statistics of the accepted events of the phases as the last pass left them.
    void keepStatistics(const QList<int>& phases);
    void addToStatistics(int slot);
    void removeFromStatistics(int slot);
    // Carries events that the windows showed or hid into the kept statistics: pulls the shown
    // ones near the ends onto them, classifies anew what the counts change and yields the
    // histograms and important positions; changed gains the slots whose records it changed.
    void stepStatistics(const std::vector<int>& joined, const std::vector<int>& left,
                        std::vector<int>& changed);
    void classifyKept(int slot, int32_t systemClass, std::vector<int>& changed);
    void measurePositions();
    // The slot joined or left its list since the changes were last taken.
    void noteChange(int slot);
    void countShown(const FilterKey& key);
    void measureShown();
    void warnWhenDirty() const;
    // The slot's mapping event shows exactly what one built from data now would show.
    static bool matches(const Slot& slot, const PdEventData& data, int cls, bool imperial);
    static void readKey(const PdEventData& data, FilterKey& key);
    const Slot* shownSlot(const PdEventId& id) const;

    bool m_dirty = false;
    // Events left m_events since the slots were built; their data pointers are not to be read.
    bool m_slotsStale = false;
    // Events that came into m_events since the slots were built, in the order they came.
    QVector<PdEventId> m_joinedIds;
    QVector<Slot> m_slots;
    QHash<PdEventId, int> m_slotById;
    QVector<PdEventData*> m_records;
    // Accepted by the windows (accepting all aside).
    std::vector<char> m_accepted;
    std::vector<FilterKey> m_keys;
    // Records of slots changed (the slots were built anew, a record was given with other values,
    // or the statistics moved positions and set classes) since the extremes below were measured
    // and the keys were read. Slots that joined since are measured on their own.
    bool m_recordsChanged = true;
    // The cable range changed since the last pass.
    bool m_filtersChanged = true;
    // The statistics of the last pass, with the range and the phase they were made for; valid
    // while m_statisticsKept.
    QHash<int, PhaseStatistics> m_statistics;
    bool m_statisticsKept = false;
    QPair<double, double> m_statisticsRange;
    int m_statisticsPhase = 0;
    int m_stepsTaken = 0;
    // Positions the statistics moved in a step, as (lowest, highest) of the record before and
    // after, for the extremes of the next pass.
    std::vector<std::array<double, 4>> m_movedPositions;
    // What the last pass selected with: the windows (the test-voltage one as applied), the
    // shown classes, whether it accepted all, the unit system and the slots it looked at.
    QPair<double, double> m_builtAmplitudeRange;
    QPair<double, double> m_builtVoltageWindow;
    int m_builtClassMask = 0;
    // Slots with a key of a number as amplitude, by rising |amplitude|, the same by test
    // voltage, and the slots by class; valid while the keys stay as they were read.
    std::vector<int> m_amplitudeOrder;
    bool m_amplitudeOrderValid = false;
    std::vector<int> m_voltageOrder;
    bool m_voltageOrderValid = false;
    QHash<int, std::vector<int>> m_classSlots;
    bool m_classSlotsValid = false;
    // How many shown events carry the largest shown charge and test voltage, while those are
    // above 0, so that an event that leaves a list costs a look at all only when it took the
    // last of them.
    int m_maxAmplitudeShownCount = 0;
    int m_maxTestVoltageShownCount = 0;
    std::vector<int> m_changedSlots;
    bool m_acceptedAll = false;
    bool m_builtImperial = false;
    int m_builtSlots = 0;
    bool m_positionRangeSet = false;
    double m_positionMin = 0.0;
    double m_positionMax = 0.0;
    double m_measuredMaxAmplitude = 0.0;
    double m_measuredMaxTestVoltage = 0.0;
    QHash<int, QVector<MappingEvent*>> m_mappingEventsByPhase;
    // What takeChanges() hands over are the slots noted in m_changedSlots; nothing is noted
    // while a list changed otherwise since the last take, so the record stays bounded by the
    // slots.
    bool m_listsRewritten = true;
    // Filled on request per phase from m_mappingEventsByPhase.
    mutable QHash<int, QSet<int>> m_eventIdsByPhase;
    QHash<PdEventId, PdEventData> m_events;
    QHash<int, QVector<QPointF>> m_histograms;
    QHash<int, QList<double>> m_importantPositions;
    QPair<double, double> m_amplitudeRange;
    QPair<double, double> m_cableRange;
    QPair<double, double> m_testVoltageRange;
    QPair<double, double> m_extent;
    int m_classMask = 0;
    double m_maxAmplitude = 0.0;
    double m_maxAmplitudeShown = 0.0;
    double m_maxTestVoltage = 0.0;
    double m_maxTestVoltageShown = 0.0;
    double m_testVoltageTolerance = 0.0;
    double m_peakOperatingVoltage = 0.0;
};

#include "processing/mapping/mappingeventcontainer.h"

#include "core/globalconfiguration.h"
#include "plots/mappingevent.h"
#include "processing/mapping/mappingeventstatisticsprocessor.h"
#include "processing/mapping/pdeventconverter.h"
#include "viewmodels/pdeventchannelview.h"

#include <QDebug>

#include <algorithm>
#include <limits>

namespace {

constexpr int SensitivityCheckMode = 10;

QPair<double, double> widestRange()
{
    return qMakePair(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
}

} // namespace

MappingEventContainer::MappingEventContainer()
    : m_amplitudeRange(widestRange())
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
    for (const PdEventData& event : events)
        m_events.insert(event.id(), event);
    if (!events.isEmpty())
        m_dirty = true;
}

void MappingEventContainer::removeEvents(const QSet<PdEventId>& ids)
{
    resetResults();
    for (const PdEventId& id : ids)
        m_events.remove(id);
    m_dirty = true;
}

void MappingEventContainer::clearEvents()
{
    resetResults();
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
    if (!m_dirty)
        return;

    const int statisticsMask = m_classMask & MappingEventClass::AllClassesMask;

    PdEventConverter converter;
    converter.setAmplitudeRange(m_amplitudeRange.first, m_amplitudeRange.second);
    converter.setTestVoltageWindow(m_testVoltageRange, m_testVoltageTolerance,
                                   m_peakOperatingVoltage);
    converter.setAcceptAllEvents(acceptAllEvents);
    converter.convert(m_events);

    m_maxAmplitude = converter.maxAmplitude();
    m_maxTestVoltage = converter.maxTestVoltage();

    const bool cableRangeSet = m_cableRange != qMakePair(0.0, 0.0);
    if (cableRangeSet) {
        const double span = qAbs(converter.positionMax() - converter.positionMin());
        m_extent.first = std::min(m_cableRange.first, converter.positionMin()) - 0.01 * span;
        m_extent.second = std::max(m_cableRange.second, converter.positionMax()) + 0.01 * span;
    }

    if (withStatistics && cableRangeSet) {
        const QList<int> statisticsPhases =
            phase == AllPhases ? GlobalConfiguration::phaseList(true, false) : QList<int>{phase};
        MappingEventStatisticsProcessor statistics;
        statistics.setClassMask(statisticsMask);
        statistics.setRange(m_cableRange.first, m_cableRange.second);
        statistics.setHistogramAtEdges(true);
        statistics.setUseMedians(true);
        const QHash<int, QList<PdLocEvent*>>& accepted = converter.acceptedByPhase();
        for (int statisticsPhase : statisticsPhases)
            statistics.classify(accepted.value(statisticsPhase), statisticsPhase);
        m_histograms = statistics.histograms();
        m_importantPositions = statistics.importantPositions();
    }

    buildMappingEvents(converter.rejectedIds());
    m_dirty = false;
}

void MappingEventContainer::buildMappingEvents(const QSet<PdEventId>& rejectedIds)
{
    using namespace MappingEventClass;
    deleteMappingEvents();
    m_maxAmplitudeShown = 0.0;
    m_maxTestVoltageShown = 0.0;
    for (auto it = m_events.cbegin(); it != m_events.cend(); ++it) {
        const PdEventData& data = it.value();
        const int cls =
            data.operationMode() == SensitivityCheckMode ? int(Sensitivity) : data.classification();
        const int hidden = cls & ~m_classMask;
        // The operator's class decides over the system's; the system class only counts for
        // events the operator has not classified.
        if (hidden & UserMask)
            continue;
        if (!(cls & UserMask) && (hidden & SystemMask))
            continue;
        if (rejectedIds.contains(it.key()))
            continue;
        auto* mappingEvent =
            new MappingEvent(data.id().id(), data.position(), qAbs(data.amplitude()),
                             data.firstAmplitudePositive(), data.time(), data.secondTime(),
                             data.testVoltage(), cls, data.operationMode(), data.phaseId());
        m_mappingEvents.insert(it.key(), mappingEvent);
        m_mappingEventsByPhase[data.phaseId()].append(mappingEvent);
        m_eventIdsByPhase[data.phaseId()].insert(data.id().id());
        m_maxAmplitudeShown = std::max(m_maxAmplitudeShown, qAbs(data.amplitude()));
        m_maxTestVoltageShown = std::max(m_maxTestVoltageShown, data.testVoltage());
    }
}

void MappingEventContainer::deleteMappingEvents()
{
    qDeleteAll(m_mappingEvents);
    m_mappingEvents.clear();
    m_mappingEventsByPhase.clear();
    m_eventIdsByPhase.clear();
}

void MappingEventContainer::resetResults()
{
    m_maxAmplitude = 0.0;
    m_maxAmplitudeShown = 0.0;
    m_maxTestVoltage = 0.0;
    m_maxTestVoltageShown = 0.0;
    m_extent = qMakePair(0.0, 0.0);
    deleteMappingEvents();
    m_histograms.clear();
    m_importantPositions.clear();
    m_dirty = true;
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
    return m_eventIdsByPhase.value(phase);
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
    return m_mappingEvents.value(id, nullptr);
}

QList<int> MappingEventContainer::phases() const
{
    warnWhenDirty();
    QList<int> result = m_mappingEventsByPhase.keys();
    std::sort(result.begin(), result.end());
    return result;
}

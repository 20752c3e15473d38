/*
 * Holds one channel view for mean voltage and one for mean current per followed measurement, and
 * turns their change notices into redraw signals. addMeasurement sets the channel filters and an
 * empty entry, channelAdded fills the entry's views, and voltagePoints and currentPoints then read
 * from them. The entry map, keyed by observer key, ties these steps together, so a channel whose
 * key has no entry is ignored. The extractor at the end stands apart: a job that loads a channel,
 * converts its samples and emits them.
 */
#include "viewmodels/plots/leakcurrentplotviewmodel.h"

#include "data/channels/abstractchannel.h"
#include "data/channels/typedchannel.h"
#include "data/datacontainer.h"
#include "data/datacontainerobserver.h"
#include "viewmodels/channelview.h"
#include "viewmodels/channelviewrepository.h"

#include <QMetaType>

#include <limits>

namespace {

constexpr int VoltageMeanSemantic = 10014;
constexpr int CurrentMeanSemantic = 10015;
constexpr int DeviceScope = 2;

} // namespace

LeakCurrentPlotViewModel::LeakCurrentPlotViewModel(QObject* parent)
    : AbstractPlotViewModel(parent)
{}

LeakCurrentPlotViewModel::~LeakCurrentPlotViewModel()
{
    // The map owns its entries through raw pointers, so clearing it alone would leak them.
    qDeleteAll(m_entries);
    m_entries.clear();
}

double LeakCurrentPlotViewModel::timeOffset() const
{
    return 0.0;
}

const Timespan& LeakCurrentPlotViewModel::viewTimespan() const
{
    // The result is a reference, so it has to come from a member and not from a temporary.
    return m_nullTimespan;
}

void LeakCurrentPlotViewModel::setViewTimespan(const Timespan&) {}

void LeakCurrentPlotViewModel::setViewTimespan(const Timespan&, double) {}

QVector<QPointF> LeakCurrentPlotViewModel::voltagePoints(int key) const
{
    // An unknown key and a view not yet created both give an empty vector.
    const LeakCurrentEntry* entry = m_entries.value(key, nullptr);
    return entry && entry->voltageView ? entry->voltageView->points() : QVector<QPointF>();
}

QVector<QPointF> LeakCurrentPlotViewModel::currentPoints(int key) const
{
    const LeakCurrentEntry* entry = m_entries.value(key, nullptr);
    return entry && entry->currentView ? entry->currentView->points() : QVector<QPointF>();
}

bool LeakCurrentPlotViewModel::addMeasurement(DataContainerObserver& observer)
{
    observer.addChannelFilter(VoltageMeanSemantic, phase(), DeviceScope);
    observer.addChannelFilter(CurrentMeanSemantic, phase(), DeviceScope);
    // A key added twice would otherwise leak the entry that insert overwrites; for a new key take
    // returns null and the delete does nothing.
    delete m_entries.take(observer.observerKey());
    m_entries.insert(observer.observerKey(), new LeakCurrentEntry);
    return true;
}

void LeakCurrentPlotViewModel::removeMeasurement(DataContainerObserver& observer)
{
    delete m_entries.take(observer.observerKey());
}

void LeakCurrentPlotViewModel::channelAdded(DataContainer& container, int observerKey,
                                            QSharedPointer<const AbstractChannel> channel, bool)
{
    LeakCurrentEntry* entry = m_entries.value(observerKey, nullptr);
    if (!entry)
        return;
    const int semantic = channel->semantic();
    QSharedPointer<ChannelView>* slot = nullptr;
    void (LeakCurrentPlotViewModel::*changed)(int) = nullptr;
    // The first channel of each kind wins: a second one with semantic 10014 finds voltageView set,
    // fails both tests and is ignored.
    if (semantic == VoltageMeanSemantic && !entry->voltageView) {
        slot = &entry->voltageView;
        changed = &LeakCurrentPlotViewModel::onVoltageViewChanged;
    } else if (semantic == CurrentMeanSemantic && !entry->currentView) {
        slot = &entry->currentView;
        changed = &LeakCurrentPlotViewModel::onCurrentViewChanged;
    } else {
        return;
    }
    ChannelViewRepository* views = channelViewRepository();
    *slot = views ? views->channelView(&container, channel->key(), observerKey) : nullptr;
    if (!*slot)
        return;
    (*slot)->setViewTimespan(Timespan(0.0, std::numeric_limits<double>::max()), 0.0);
    // The connection reports only later changes, so the slot is also called once directly for the
    // data already there.
    connect(slot->data(), &AbstractChannelView::dataChanged, this, changed, Qt::UniqueConnection);
    (this->*changed)(observerKey);
}

void LeakCurrentPlotViewModel::channelRemoving(int observerKey,
                                               QSharedPointer<const AbstractChannel> channel, bool)
{
    LeakCurrentEntry* entry = m_entries.value(observerKey, nullptr);
    if (!entry)
        return;
    // channelAdded accepts a channel only into an empty slot, so the reset makes room for a later
    // one.
    if (channel->semantic() == VoltageMeanSemantic)
        entry->voltageView.reset();
    else if (channel->semantic() == CurrentMeanSemantic)
        entry->currentView.reset();
}

void LeakCurrentPlotViewModel::onVoltageViewChanged(int token)
{
    // Removal goes first, so that a receiver drops the old curve before it takes the new one.
    emit voltageRemoved(token, phase());
    emit voltageChanged(token, phase());
}

void LeakCurrentPlotViewModel::onCurrentViewChanged(int token)
{
    emit currentRemoved(token, phase());
    emit currentChanged(token, phase());
}

FloatDataExtractor::FloatDataExtractor(const QSharedPointer<AbstractChannel>& channel,
                                       const Timespan& timespan, int phaseId)
    : m_channel(channel)
    , m_timespan(timespan)
    , m_phaseId(phaseId)
{
    // A queued connection can carry the vector to another thread only if its type is registered by
    // name.
    if (!QMetaType::isRegistered(QMetaType::type("QVector<QPointF>")))
        qRegisterMetaType<QVector<QPointF>>("QVector<QPointF>");
}

bool FloatDataExtractor::checkPrecondition() const
{
    return AbstractJob::checkPrecondition() && !m_channel.toStrongRef().isNull();
}

bool FloatDataExtractor::execute()
{
    // The strong reference keeps the channel alive from read to free, even if its other owners let
    // go meanwhile.
    const QSharedPointer<AbstractChannel> channel = m_channel.toStrongRef();
    if (!channel)
        return false;
    // The samples have to be loaded before the kernel runs, and free names the same span. A
    // channel that is not a float channel still succeeds, with an empty vector.
    channel->read(m_timespan);
    QVector<QPointF> points;
    if (const auto* floats = dynamic_cast<const FloatChannel*>(channel.data()))
        points = m_kernel.extract(*floats, m_timespan);
    emit dataExtracted(points, m_phaseId);
    channel->free(m_timespan);
    return true;
}

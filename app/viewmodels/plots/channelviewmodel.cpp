/*
 * Keeps one hash of channel views per followed measurement and hands their points out as curves.
 * Subscribing a channel passes its key to the observers; the views themselves come and go with
 * channelAdded() and channelRemoving(). The observer key serves as the views' token, so a
 * dataChanged from a view leads straight to curvesChanged for its measurement. setViewTimespan()
 * only stores the span and starts the timer, and onViewTimespanTimer() passes the span to the
 * views.
 */
#include "viewmodels/plots/channelviewmodel.h"

#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/datacontainerobserver.h"
#include "viewmodels/channelview.h"
#include "viewmodels/channelviewrepository.h"

#include <QDebug>
#include <QTimer>

namespace {

constexpr int ViewTimespanDelayMs = 300;

} // namespace

ChannelViewModel::ChannelViewModel(QObject* parent)
    : AbstractPlotViewModel(parent)
    , m_viewTimespanTimer(new QTimer(this))
{
    m_viewTimespanTimer->setSingleShot(true);
    m_viewTimespanTimer->setInterval(ViewTimespanDelayMs);
    connect(m_viewTimespanTimer, &QTimer::timeout, this, &ChannelViewModel::onViewTimespanTimer);
}

ChannelViewModel::~ChannelViewModel()
{
    // The outer hash holds raw pointers that this model owns; the views inside are shared and only
    // released here.
    qDeleteAll(m_views);
    m_views.clear();
}

double ChannelViewModel::timeOffset() const
{
    return m_timeOffset;
}

const Timespan& ChannelViewModel::viewTimespan() const
{
    return m_viewTimespan;
}

QList<QPair<ChannelKey, QVector<QPointF>>> ChannelViewModel::curvesByKey(int observerKey) const
{
    QList<QPair<ChannelKey, QVector<QPointF>>> curves;
    const ViewHash* views = m_views.value(observerKey, nullptr);
    if (!views) {
        qWarning() << Q_FUNC_INFO << "Key" << observerKey << "does not exist!";
        return curves;
    }
    DataContainer* container = dataContainer(observerKey);
    const QSharedPointer<Data> data = container ? container->data() : nullptr;
    for (auto it = views->cbegin(); it != views->cend(); ++it) {
        if (!data || !data->channel(it.key()))
            continue;
        curves.append(qMakePair(it.key(), it.value()->points()));
    }
    return curves;
}

CurveStatistics ChannelViewModel::curveStatistics(int observerKey,
                                                  const ChannelKey& channelKey) const
{
    const ViewHash* views = m_views.value(observerKey, nullptr);
    const QSharedPointer<ChannelView> view = views ? views->value(channelKey) : nullptr;
    // An unknown measurement or channel gives default-constructed statistics.
    return view ? view->statistics() : CurveStatistics();
}

bool ChannelViewModel::addMeasurement(DataContainerObserver& observer)
{
    const int key = observer.observerKey();
    if (m_views.contains(key)) {
        qDebug() << "[ChannelViewModel]:" << Q_FUNC_INFO << "Observer key" << key
                 << "already registered!";
        return false;
    }
    // The entry goes in before the keys are added, because channelAdded() ignores a measurement
    // without one; a channel reported during the loop thus gets its view.
    m_views.insert(key, new ViewHash);
    for (const ChannelKey& channelKey : qAsConst(m_subscribedChannels))
        observer.addChannelKey(channelKey);
    return true;
}

void ChannelViewModel::removeMeasurement(DataContainerObserver& observer)
{
    // take() gives null for an unknown key, and deleting null does nothing.
    delete m_views.take(observer.observerKey());
}

void ChannelViewModel::channelAdded(DataContainer& container, int observerKey,
                                    QSharedPointer<const AbstractChannel> channel, bool)
{
    ViewHash* views = m_views.value(observerKey, nullptr);
    if (!views)
        return;
    const ChannelKey channelKey = channel->key();
    if (views->contains(channelKey)) {
        qWarning() << Q_FUNC_INFO << "FloatChannelView already created for channel key"
                   << channelKey;
        return;
    }
    ChannelViewRepository* repository = channelViewRepository();
    const QSharedPointer<ChannelView> view =
        repository ? repository->channelView(&container, channelKey, observerKey) : nullptr;
    if (!view)
        return;
    views->insert(channelKey, view);
    // A new view gets the latest stored span at once, even while the timer is still holding it
    // back from the existing views.
    view->setViewTimespan(m_viewTimespan, m_timeOffset);
    // UniqueConnection keeps a single connection even if the repository hands out the same view
    // again, so one change gives one curvesChanged.
    connect(view.data(), &AbstractChannelView::dataChanged, this,
            &ChannelViewModel::onChannelViewChanged, Qt::UniqueConnection);
    emit curvesChanged(observerKey);
}

void ChannelViewModel::channelRemoving(int observerKey,
                                       QSharedPointer<const AbstractChannel> channel, bool)
{
    ViewHash* views = m_views.value(observerKey, nullptr);
    if (views && views->remove(channel->key()) > 0)
        emit curvesChanged(observerKey);
}

void ChannelViewModel::onChannelViewChanged(int token)
{
    emit curvesChanged(token);
}

void ChannelViewModel::subscribeChannel(const ChannelKey& channelKey)
{
    if (m_subscribedChannels.contains(channelKey))
        return;
    // Stored first, since addMeasurement() reads this set to give measurements added later the
    // same channels.
    m_subscribedChannels.insert(channelKey);
    emit subscribedChannelsChanged();
    // keys() returns a copy, so the loop stays valid even if a reaction to the new key changes
    // m_views.
    for (const int key : m_views.keys()) {
        if (DataContainerObserver* followed = observer(key))
            followed->addChannelKey(channelKey);
    }
}

void ChannelViewModel::unsubscribeChannel(const ChannelKey& channelKey)
{
    if (!m_subscribedChannels.remove(channelKey))
        return;
    emit subscribedChannelsChanged();
    for (const int key : m_views.keys()) {
        if (DataContainerObserver* followed = observer(key))
            followed->removeChannelKey(channelKey);
    }
}

void ChannelViewModel::clearChannelSubscriptions()
{
    if (m_subscribedChannels.isEmpty())
        return;
    m_subscribedChannels.clear();
    emit subscribedChannelsChanged();
    for (const int key : m_views.keys()) {
        if (DataContainerObserver* followed = observer(key))
            followed->clearChannelFilters();
    }
}

void ChannelViewModel::setViewTimespan(const Timespan& timespan, double timeOffset)
{
    if (timespan == m_viewTimespan && timeOffset == m_timeOffset)
        return;
    m_viewTimespan = timespan;
    m_timeOffset = timeOffset;
    // Calling start() on a running timer begins the wait anew. With changes at 0, 100 and 250 ms
    // the views are updated once, at about 550 ms, with the last span.
    m_viewTimespanTimer->start(ViewTimespanDelayMs);
}

void ChannelViewModel::onViewTimespanTimer()
{
    for (const ViewHash* views : qAsConst(m_views)) {
        for (const QSharedPointer<ChannelView>& view : *views)
            view->setViewTimespan(m_viewTimespan, m_timeOffset);
    }
}

#include "viewmodels/channelviewrepository.h"

#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "viewmodels/abstractchannelview.h"

#include <QDebug>

#include <algorithm>

namespace {
const char Tag[] = "[ChannelViewRepository]:";
constexpr int CleanupDelayMs = 500;
} // namespace

ChannelViewRepository::ChannelViewRepository(QObject* parent)
    : QObject(parent)
    , m_cleanupTimer(new QTimer(this))
{
    m_cleanupTimer->setSingleShot(true);
    connect(m_cleanupTimer, &QTimer::timeout, this, &ChannelViewRepository::cleanup);
}

QSharedPointer<ChannelView> ChannelViewRepository::channelView(DataContainer* container,
                                                               const ChannelKey& key, int token)
{
    const AbstractChannelPtr channel = container ? container->data()->channel(key) : nullptr;
    if (!channel) {
        qWarning() << Tag << "Channel not found" << key;
        return {};
    }
    QSharedPointer<ChannelView> view(new ChannelView(channel, token));
    addView(container, view);
    return view;
}

void ChannelViewRepository::addView(DataContainer* container,
                                    const QSharedPointer<AbstractChannelView>& view)
{
    {
        QWriteLocker locker(&m_lock);
        if (!view) {
            qWarning() << Tag << "channelView is 0";
            return;
        }
        connect(view.data(), &QObject::destroyed, this, &ChannelViewRepository::onViewDestroyed);
        m_entries[view->channel().data()].append(ViewEntry{container, view});
    }
    connect(view.data(), &AbstractChannelView::viewConfigChanged, this,
            &ChannelViewRepository::onViewConfigChanged);
    if (container)
        container->refreshChannelView(view);
}

QList<QSharedPointer<AbstractChannelView>>
ChannelViewRepository::views(AbstractChannel* channel) const
{
    QList<QSharedPointer<AbstractChannelView>> result;
    QReadLocker locker(&m_lock);
    const auto it = m_entries.constFind(channel);
    if (it == m_entries.constEnd())
        return result;
    for (const ViewEntry& entry : *it) {
        if (QSharedPointer<AbstractChannelView> view = entry.view.toStrongRef())
            result.append(view);
    }
    return result;
}

QList<Timespan> ChannelViewRepository::viewTimespans(AbstractChannel* channel) const
{
    QList<Timespan> spans;
    {
        QReadLocker locker(&m_lock);
        const auto it = m_entries.constFind(channel);
        if (it == m_entries.constEnd())
            return spans;
        for (const ViewEntry& entry : *it) {
            const QSharedPointer<AbstractChannelView> view = entry.view.toStrongRef();
            if (!view)
                continue;
            const Timespan span = view->viewTimespan();
            if (span.isValid())
                spans.append(span);
        }
    }
    std::stable_sort(spans.begin(), spans.end(), &Timespan::beginLessThan);

    QList<Timespan> merged;
    for (const Timespan& span : qAsConst(spans)) {
        if (!merged.isEmpty() && merged.last().intersects(span))
            merged.last().unite(span);
        else
            merged.append(span);
    }
    return merged;
}

void ChannelViewRepository::onViewConfigChanged()
{
    auto* sender = qobject_cast<AbstractChannelView*>(this->sender());
    if (!sender)
        return;
    QSharedPointer<AbstractChannelView> view;
    QPointer<DataContainer> container;
    {
        QReadLocker locker(&m_lock);
        const auto it = m_entries.constFind(sender->channel().data());
        if (it == m_entries.constEnd())
            return;
        for (const ViewEntry& entry : *it) {
            QSharedPointer<AbstractChannelView> candidate = entry.view.toStrongRef();
            if (candidate && candidate.data() == sender) {
                view = candidate;
                container = entry.container;
                break;
            }
        }
    }
    if (view && container)
        container->refreshChannelView(view);
}

void ChannelViewRepository::onViewDestroyed()
{
    QWriteLocker locker(&m_lock);
    m_cleanupTimer->start(CleanupDelayMs);
}

void ChannelViewRepository::cleanup()
{
    QList<QPointer<DataContainer>> containers;
    {
        QWriteLocker locker(&m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            QList<ViewEntry>& list = it.value();
            for (int i = 0; i < list.size();) {
                if (list.at(i).view.isNull() && list.at(i).container) {
                    containers.append(list.at(i).container);
                    list.removeAt(i);
                } else {
                    ++i;
                }
            }
            if (list.isEmpty())
                it = m_entries.erase(it);
            else
                ++it;
        }
    }
    for (const QPointer<DataContainer>& container : qAsConst(containers)) {
        if (container)
            container->freeChannelData();
    }
}

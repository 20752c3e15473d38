/*
 * Creates plot views and files weak references to them by container UUID, so the caller's shared
 * pointer keeps a view alive, not its entry. A destroyed view starts a timer in the repository's
 * thread, whose timeout sweeps out expired entries. Until then look-ups skip them.
 */
#include "viewmodels/channelplotviewrepository.h"

#include "data/datacontainer.h"
#include "viewmodels/channelplotview.h"

#include <QDebug>

namespace {
// Each destroyed view restarts the delay: views going at 0 and 300 ms cause one sweep, at about
// 800 ms.
constexpr int CleanupDelayMs = 500;
} // namespace

ChannelPlotViewRepository::ChannelPlotViewRepository(QObject* parent)
    : QObject(parent)
    , m_cleanupTimer(new QTimer(this))
{
    m_cleanupTimer->setSingleShot(true);
    connect(m_cleanupTimer, &QTimer::timeout, this, &ChannelPlotViewRepository::cleanup);
}

QSharedPointer<ChannelPlotView> ChannelPlotViewRepository::channelPlotView(DataContainer* container,
                                                                           const QSize& imageSize,
                                                                           bool axesHidden, int tag)
{
    QSharedPointer<ChannelPlotView> view(new ChannelPlotView(imageSize, axesHidden, tag));
    addView(container, view);
    return view;
}

void ChannelPlotViewRepository::addView(DataContainer* container,
                                        const QSharedPointer<ChannelPlotView>& view)
{
    {
        QWriteLocker locker(&m_lock);
        if (!view) {
            qWarning() << "[ChannelPlotViewRepository]:"
                       << "View is 0";
            return;
        }
        connect(view.data(), &QObject::destroyed, this,
                &ChannelPlotViewRepository::onViewDestroyed);
        // Views without a container share the null UUID and are not asked to be drawn below.
        const QUuid uuid = container ? QUuid(container->dataContainerUuid()) : QUuid();
        m_entries[uuid].append(PlotViewEntry{container, view});
    }
    // Called after the lock is released, so that the container may call back into the repository,
    // for example views().
    if (container)
        container->refreshChannelPlotView(view);
}

QList<QSharedPointer<ChannelPlotView>>
ChannelPlotViewRepository::views(const QUuid& containerUuid) const
{
    QList<QSharedPointer<ChannelPlotView>> result;
    QReadLocker locker(&m_lock);
    for (const PlotViewEntry& entry : m_entries.value(containerUuid)) {
        if (QSharedPointer<ChannelPlotView> view = entry.view.toStrongRef())
            result.append(view);
    }
    return result;
}

// Counts expired entries too: with three views and one just dropped it gives 3 until the sweep,
// then 2.
int ChannelPlotViewRepository::entryCount() const
{
    QReadLocker locker(&m_lock);
    int count = 0;
    for (const QList<PlotViewEntry>& list : m_entries)
        count += list.size();
    return count;
}

void ChannelPlotViewRepository::onViewDestroyed()
{
    // A view goes wherever its last reference is dropped: in any thread, and also while this
    // repository's own lock is held for a look-up that promoted the view. So the lock is not
    // taken here, and the debounce timer is restarted in the repository's own thread.
    QMetaObject::invokeMethod(
        this, [this] { m_cleanupTimer->start(CleanupDelayMs); }, Qt::QueuedConnection);
}

void ChannelPlotViewRepository::cleanup()
{
    QWriteLocker locker(&m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        QList<PlotViewEntry>& list = it.value();
        for (int i = 0; i < list.size();) {
            // After a removal the next entry moves into index i, so i advances only when an entry
            // stays.
            if (list.at(i).view.isNull())
                list.removeAt(i);
            else
                ++i;
        }
        if (list.isEmpty())
            it = m_entries.erase(it);
        else
            ++it;
    }
}

/*
 * Turns a container and a channel key into a registered view: the channel is looked up, its data
 * type checked, the view created and entered under the channel's address, and the container asked
 * to fill it. Later configuration changes find their way back to that container through the same
 * entries. A destroyed view leaves a dead weak entry behind, which a delayed cleanup removes
 * before it asks the container to free channel data. One read-write lock guards the entries.
 */
#include "viewmodels/channelviewrepository.h"

#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "viewmodels/channelview.h"
#include "viewmodels/pdeventchannelview.h"
#include "viewmodels/prpdchannelview.h"

#include <QDebug>

#include <algorithm>

namespace {

const char Tag[] = "[ChannelViewRepository]:";
// The delay restarts with each destroyed view, so a burst leads to one cleanup: views gone at 0,
// 200 and 400 ms are cleaned up at about 900 ms.
constexpr int CleanupDelayMs = 500;

// Channel data types.
constexpr int FloatType = 2;
constexpr int PdEventType = 3;
constexpr int BoolType = 4;
constexpr int DoubleType = 5;
constexpr int Int8Type = 6;
constexpr int Int16Type = 7;
constexpr int Int32Type = 8;
constexpr int PrPdType = 10;

} // namespace

ChannelViewRepository::ChannelViewRepository(QObject* parent)
    : QObject(parent)
    , m_cleanupTimer(new QTimer(this))
{
    m_cleanupTimer->setSingleShot(true);
    connect(m_cleanupTimer, &QTimer::timeout, this, &ChannelViewRepository::cleanup);
}

// A null container, a container without data and an unknown key all end in the same warning and a
// null result.
QSharedPointer<AbstractChannel> ChannelViewRepository::findChannel(DataContainer* container,
                                                                   const ChannelKey& key)
{
    const QSharedPointer<Data> data = container ? container->data() : nullptr;
    QSharedPointer<AbstractChannel> channel = data ? data->channel(key) : nullptr;
    if (!channel)
        qWarning() << Tag << "Channel not found" << key;
    return channel;
}

// Registers through the base type but hands back the concrete one. A null view from a create
// method passes through: addView warns and registers nothing, and the caller gets the null.
template <typename View>
QSharedPointer<View> ChannelViewRepository::registered(DataContainer* container,
                                                       const QSharedPointer<View>& view)
{
    addView(container, view);
    return view;
}

QSharedPointer<ChannelView> ChannelViewRepository::channelView(DataContainer* container,
                                                               const ChannelKey& key, int token)
{
    const QSharedPointer<AbstractChannel> channel = findChannel(container, key);
    if (!channel)
        return {};
    return registered(container, createChannelView(channel, token));
}

QSharedPointer<PdEventChannelView>
ChannelViewRepository::pdEventChannelView(DataContainer* container, const ChannelKey& key,
                                          int token)
{
    const QSharedPointer<AbstractChannel> channel = findChannel(container, key);
    if (!channel)
        return {};
    return registered(container, createPdEventChannelView(channel, token));
}

QSharedPointer<PrPdChannelView>
ChannelViewRepository::prPdChannelView(DataContainer* container, const ChannelKey& key, int token)
{
    const QSharedPointer<AbstractChannel> channel = findChannel(container, key);
    if (!channel)
        return {};
    return registered(container, createPrPdChannelView(channel, token));
}

// Accepts only the six sample types. The types 3 and 10 have view classes and create methods of
// their own and end in the warning here.
QSharedPointer<ChannelView>
ChannelViewRepository::createChannelView(QSharedPointer<AbstractChannel> channel, int token)
{
    if (!channel) {
        qWarning() << Tag << "channelPtr is 0!";
        return {};
    }
    switch (channel->channelInfo().type) {
    case FloatType:
    case BoolType:
    case DoubleType:
    case Int8Type:
    case Int16Type:
    case Int32Type:
        return QSharedPointer<ChannelView>(new ChannelView(channel, token));
    default:
        qWarning() << Tag << "Input channel has invalid type" << channel->channelInfo().type;
        return {};
    }
}

// Shared by the create methods whose view class fits exactly one data type; the caller returns a
// null view when this is false.
bool ChannelViewRepository::checkChannel(const QSharedPointer<AbstractChannel>& channel,
                                         int expectedType)
{
    if (!channel) {
        qWarning() << Tag << "channelPtr is 0!";
        return false;
    }
    const int type = channel->channelInfo().type;
    if (type != expectedType) {
        qWarning() << Tag << "Channel datatype" << type << "differs from expected data type"
                   << expectedType;
        return false;
    }
    return true;
}

QSharedPointer<PdEventChannelView>
ChannelViewRepository::createPdEventChannelView(QSharedPointer<AbstractChannel> channel, int token)
{
    if (!checkChannel(channel, PdEventType))
        return {};
    return QSharedPointer<PdEventChannelView>(new PdEventChannelView(channel, token));
}

QSharedPointer<PrPdChannelView>
ChannelViewRepository::createPrPdChannelView(QSharedPointer<AbstractChannel> channel, int token)
{
    if (!checkChannel(channel, PrPdType))
        return {};
    return QSharedPointer<PrPdChannelView>(new PrPdChannelView(channel, token));
}

void ChannelViewRepository::addView(DataContainer* container,
                                    QSharedPointer<AbstractChannelView> view)
{
    {
        QWriteLocker locker(&m_lock);
        if (!view) {
            qWarning() << Tag << "channelView is 0";
            return;
        }
        // The last strong reference is already gone when destroyed is emitted, so the entry's weak
        // pointer is null by the time the cleanup looks at it.
        connect(view.data(), &QObject::destroyed, this, &ChannelViewRepository::onViewDestroyed);
        // The channel's address is only the key for look-ups. Appending keeps the registration
        // order that views() returns.
        m_entries[view->channel().data()].append(ViewEntry{container, view});
    }
    connect(view.data(), &AbstractChannelView::viewConfigChanged, this,
            &ChannelViewRepository::onViewConfigChanged);
    // Called after the lock is released, since the container may come back to this repository.
    // Without a container the view is registered but gets no first content from here.
    if (container)
        container->refreshChannelView(view);
}

// The result holds strong references, so the views stay alive while the caller works with them,
// even when their owners let go meanwhile.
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

// Collects the spans under the lock, then sorts and merges its own copies without it. Views at [0,
// 2], [5, 6] and [1, 3] give [0, 3] and [5, 6].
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
            // A fresh view stands at [0, 0] until it has a span: it shows nothing, and kept
            // among the others it would split spans that overlap.
            const Timespan span = view->viewTimespan();
            if (!span.isEmpty())
                spans.append(span);
        }
    }
    // The merge compares a span only with the last merged one, which is enough only in begin
    // order. Unsorted, [0, 1], [4, 5], [0.5, 4.5] would join the last two and leave the result
    // overlapping [0, 1].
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
    // The signal may arrive queued from the worker after its view was destroyed: the sender is
    // only compared with views that are still alive, never dereferenced.
    const QObject* sender = this->sender();
    // There is no sender when the slot is called directly instead of through a signal.
    if (!sender)
        return;
    QSharedPointer<AbstractChannelView> view;
    QPointer<DataContainer> container;
    {
        // Searches the entries of all channels, because the channel cannot be read from a sender
        // that may be gone. The outer loop ends as soon as a view is found.
        QReadLocker locker(&m_lock);
        for (auto it = m_entries.cbegin(); it != m_entries.cend() && !view; ++it) {
            for (const ViewEntry& entry : it.value()) {
                QSharedPointer<AbstractChannelView> candidate = entry.view.toStrongRef();
                if (candidate && static_cast<QObject*>(candidate.data()) == sender) {
                    view = candidate;
                    container = entry.container;
                    break;
                }
            }
        }
    }
    // The strong reference taken during the search keeps the view alive through this call, and the
    // lock is already released. A container destroyed in the meantime has turned its pointer null.
    if (view && container)
        container->refreshChannelView(view);
}

int ChannelViewRepository::entryCount() const
{
    QReadLocker locker(&m_lock);
    int count = 0;
    for (const QList<ViewEntry>& list : m_entries)
        count += list.size();
    return count;
}

void ChannelViewRepository::onViewDestroyed()
{
    // A view goes wherever its last reference is dropped: in any thread, and also while this
    // repository's own lock is held for a look-up that promoted the view. So the lock is not
    // taken here, and the debounce timer is restarted in the repository's own thread.
    QMetaObject::invokeMethod(
        this, [this] { m_cleanupTimer->start(CleanupDelayMs); }, Qt::QueuedConnection);
}

// Works in two passes: dead entries are removed under the lock, then the containers are called
// without it. At that point views() and viewTimespans() already work on the reduced entries.
void ChannelViewRepository::cleanup()
{
    // A container appears once for each of its dead views, so it can be called several times in
    // one cleanup.
    QList<QPointer<DataContainer>> containers;
    {
        QWriteLocker locker(&m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            QList<ViewEntry>& list = it.value();
            // The index moves on only past live entries, since removal shifts the next one into
            // its place: dead, live, dead is handled at the indices 0, 0 and 1 and leaves the live
            // one.
            for (int i = 0; i < list.size();) {
                const ViewEntry& entry = list.at(i);
                if (!entry.view.isNull()) {
                    ++i;
                    continue;
                }
                // A container that went with its views has nothing left to free.
                if (entry.container)
                    containers.append(entry.container);
                list.removeAt(i);
            }
            // The last entry takes the channel's key with it. The erase already returns the next
            // position, so only the other branch advances.
            if (list.isEmpty())
                it = m_entries.erase(it);
            else
                ++it;
        }
    }
    // Each pointer is tested again at its turn, as a container may have been destroyed since it
    // was collected.
    for (const QPointer<DataContainer>& container : qAsConst(containers)) {
        if (container)
            container->freeChannelData();
    }
}

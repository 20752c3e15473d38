#pragma once

#include "data/channelkey.h"
#include "data/timespan.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QTimer>
#include <QWeakPointer>

class AbstractChannel;
class AbstractChannelView;
class ChannelView;
class DataContainer;
class PdEventChannelView;
class PrPdChannelView;

// Hands out the channel views of data containers and remembers which live views show which
// channel and which container each belongs to, so that jobs on the worker find the views of a
// channel and a view's configuration change reaches the container that recomputes it. It holds
// the views weakly; whoever asked for one owns it.
//
// Its lock is taken before a view's lock, never after, and is released before a container is
// called.
class ChannelViewRepository : public QObject
{
    Q_OBJECT
public:
    explicit ChannelViewRepository(QObject* parent = nullptr);

    // A new view of the container's channel, registered and queued for its first content; null
    // when the channel is missing or of another kind.
    QSharedPointer<ChannelView> channelView(DataContainer* container, const ChannelKey& key,
                                            int token);
    QSharedPointer<PdEventChannelView> pdEventChannelView(DataContainer* container,
                                                          const ChannelKey& key, int token);
    QSharedPointer<PrPdChannelView> prPdChannelView(DataContainer* container, const ChannelKey& key,
                                                    int token);
    // Unregistered views, for the worker's own temporary use; null for a null channel or a
    // channel of another kind.
    QSharedPointer<ChannelView> createChannelView(QSharedPointer<AbstractChannel> channel,
                                                  int token);
    QSharedPointer<PdEventChannelView>
    createPdEventChannelView(QSharedPointer<AbstractChannel> channel, int token);
    QSharedPointer<PrPdChannelView> createPrPdChannelView(QSharedPointer<AbstractChannel> channel,
                                                          int token);
    // Registers the view and asks the container for its first content.
    void addView(DataContainer* container, QSharedPointer<AbstractChannelView> view);
    // The live views of the channel, in registration order.
    QList<QSharedPointer<AbstractChannelView>> views(AbstractChannel* channel) const;
    // The disjoint, begin-ordered spans that together cover what the channel's live views show.
    QList<Timespan> viewTimespans(AbstractChannel* channel) const;
    // Registered views, live or not yet cleaned up; for diagnostics and tests.
    int entryCount() const;

public slots:
    void onViewConfigChanged();
    void cleanup();
    void onViewDestroyed();

private:
    struct ViewEntry
    {
        QPointer<DataContainer> container;
        QWeakPointer<AbstractChannelView> view;
    };

    // The container's channel, or null after the "Channel not found" warning.
    static QSharedPointer<AbstractChannel> findChannel(DataContainer* container,
                                                       const ChannelKey& key);
    static bool checkChannel(const QSharedPointer<AbstractChannel>& channel, int expectedType);
    template <typename View>
    QSharedPointer<View> registered(DataContainer* container, const QSharedPointer<View>& view);

    mutable QReadWriteLock m_lock;
    QHash<AbstractChannel*, QList<ViewEntry>> m_entries;
    QTimer* m_cleanupTimer;
};

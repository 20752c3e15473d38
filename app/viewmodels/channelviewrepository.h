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

// Keeps the channel views of the data containers: which live views show which channel, and
// which container each belongs to. It holds the views weakly; whoever asked for one owns it.
class ChannelViewRepository : public QObject
{
    Q_OBJECT
public:
    explicit ChannelViewRepository(QObject* parent = nullptr);

    // A new view of the container's channel, registered; null when the channel is missing.
    QSharedPointer<ChannelView> channelView(DataContainer* container, const ChannelKey& key,
                                            int token);
    // Registers the view and asks the container for its first content.
    void addView(DataContainer* container, const QSharedPointer<AbstractChannelView>& view);
    // The live views of the channel, in registration order.
    QList<QSharedPointer<AbstractChannelView>> views(AbstractChannel* channel) const;
    // The disjoint, begin-ordered spans that together cover what the channel's live views show.
    QList<Timespan> viewTimespans(AbstractChannel* channel) const;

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

    mutable QReadWriteLock m_lock;
    QHash<AbstractChannel*, QList<ViewEntry>> m_entries;
    QTimer* m_cleanupTimer;
};

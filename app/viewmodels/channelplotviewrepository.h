#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QSize>
#include <QTimer>
#include <QUuid>
#include <QWeakPointer>

class ChannelPlotView;
class DataContainer;

// Keeps the channel plot views of the data containers by container uuid, weakly.
class ChannelPlotViewRepository : public QObject
{
    Q_OBJECT
public:
    explicit ChannelPlotViewRepository(QObject* parent = nullptr);

    QSharedPointer<ChannelPlotView>
    channelPlotView(DataContainer* container, const QSize& imageSize, bool axesHidden, int tag);
    // Registers the view and asks the container to draw it.
    void addView(DataContainer* container, const QSharedPointer<ChannelPlotView>& view);
    // The live views of the container, in registration order.
    QList<QSharedPointer<ChannelPlotView>> views(const QUuid& containerUuid) const;
    // Registered views, live or not yet cleaned up; for diagnostics and tests.
    int entryCount() const;

public slots:
    void cleanup();
    void onViewDestroyed();

private:
    struct PlotViewEntry
    {
        QPointer<DataContainer> container;
        QWeakPointer<ChannelPlotView> view;
    };

    mutable QReadWriteLock m_lock;
    QHash<QUuid, QList<PlotViewEntry>> m_entries;
    QTimer* m_cleanupTimer;
};

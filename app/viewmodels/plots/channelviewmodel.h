#pragma once

#include "data/channelkey.h"
#include "data/timespan.h"
#include "viewmodels/abstractplotviewmodel.h"
#include "viewmodels/curvestatistics.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QSet>
#include <QSharedPointer>
#include <QVector>

class ChannelView;
class QTimer;

// Shows any subscribed sample channels of the followed measurements as curves, all on one time
// span and offset that follows the plot's zoom 300 ms after its last change.
class ChannelViewModel : public AbstractPlotViewModel
{
    Q_OBJECT
public:
    explicit ChannelViewModel(QObject* parent = nullptr);
    ~ChannelViewModel() override;

    // The curves of the measurement's views in hash order, skipping channels that are gone.
    QList<QPair<ChannelKey, QVector<QPointF>>> curvesByKey(int observerKey) const;
    CurveStatistics curveStatistics(int observerKey, const ChannelKey& channelKey) const;
    QSet<ChannelKey> subscribedChannels() const { return m_subscribedChannels; }

    double timeOffset() const override;
    const Timespan& viewTimespan() const override;

    bool addMeasurement(DataContainerObserver& observer) override;
    void removeMeasurement(DataContainerObserver& observer) override;
    void channelAdded(DataContainer& container, int observerKey,
                      QSharedPointer<const AbstractChannel> channel, bool isTask) override;
    void channelRemoving(int observerKey, QSharedPointer<const AbstractChannel> channel,
                         bool isTask) override;

signals:
    void curvesChanged(int observerKey);
    void subscribedChannelsChanged();

public:
    using AbstractPlotViewModel::setViewTimespan;

public slots:
    void setViewTimespan(const Timespan& timespan, double timeOffset) override;
    void clearChannelSubscriptions();
    void subscribeChannel(const ChannelKey& channelKey);
    void unsubscribeChannel(const ChannelKey& channelKey);
    void onChannelViewChanged(int token);
    void onViewTimespanTimer();

private:
    using ViewHash = QHash<ChannelKey, QSharedPointer<ChannelView>>;

    QHash<int, ViewHash*> m_views;
    Timespan m_viewTimespan{0.0, 0.0};
    double m_timeOffset = 0.0;
    QTimer* m_viewTimespanTimer;
    QSet<ChannelKey> m_subscribedChannels;
};

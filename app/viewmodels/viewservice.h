#pragma once

#include "data/timespan.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>

class AbstractChannel;
class AbstractChannelView;
class ChannelPlotView;
class ChannelViewRepository;
class Data;
class Parameter;
class ParameterView;

// Fills the views of data containers from channel data and parameters, on the background
// worker. Filling channel and channel-plot views comes with the screen view models; until then
// those refreshes are recorded, so the jobs that ask for them can be followed.
class ViewService : public QObject
{
    Q_OBJECT
public:
    struct ChannelViewRefresh
    {
        AbstractChannel* channel = nullptr;
        Timespan timespan;
        AbstractChannelView* view = nullptr;
    };

    explicit ViewService(QObject* parent = nullptr);

    void refreshChannelView(AbstractChannel* channel, const Timespan& timespan,
                            const QSharedPointer<AbstractChannelView>& view);
    void refreshChannelPlotView(const QSharedPointer<Data>& data,
                                const QSharedPointer<ChannelPlotView>& view,
                                ChannelViewRepository* repository);
    // Copies the parameter's value into the view.
    void refreshParameterView(Parameter* parameter, ParameterView* view);

    QList<ChannelViewRefresh> channelViewRefreshes() const;
    QList<ChannelPlotView*> channelPlotViewRefreshes() const;
    void clearRecordedRefreshes();

private:
    mutable QMutex m_mutex;
    QList<ChannelViewRefresh> m_channelViewRefreshes;
    QList<ChannelPlotView*> m_channelPlotViewRefreshes;
};

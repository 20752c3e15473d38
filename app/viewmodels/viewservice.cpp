#include "viewmodels/viewservice.h"

#include "data/channels/parameter.h"
#include "data/parameters/parameterview.h"

ViewService::ViewService(QObject* parent)
    : QObject(parent)
{}

void ViewService::refreshChannelView(AbstractChannel* channel, const Timespan& timespan,
                                     const QSharedPointer<AbstractChannelView>& view)
{
    QMutexLocker locker(&m_mutex);
    m_channelViewRefreshes.append(ChannelViewRefresh{channel, timespan, view.data()});
}

void ViewService::refreshChannelPlotView(const QSharedPointer<Data>&,
                                         const QSharedPointer<ChannelPlotView>& view,
                                         ChannelViewRepository*)
{
    QMutexLocker locker(&m_mutex);
    m_channelPlotViewRefreshes.append(view.data());
}

void ViewService::refreshParameterView(Parameter* parameter, ParameterView* view)
{
    if (!parameter || !view)
        return;
    view->setData(parameter->value());
}

QList<ViewService::ChannelViewRefresh> ViewService::channelViewRefreshes() const
{
    QMutexLocker locker(&m_mutex);
    return m_channelViewRefreshes;
}

QList<ChannelPlotView*> ViewService::channelPlotViewRefreshes() const
{
    QMutexLocker locker(&m_mutex);
    return m_channelPlotViewRefreshes;
}

void ViewService::clearRecordedRefreshes()
{
    QMutexLocker locker(&m_mutex);
    m_channelViewRefreshes.clear();
    m_channelPlotViewRefreshes.clear();
}

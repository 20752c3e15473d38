/*
 * Keeps the state of a channel view behind one read-write lock and announces changes after
 * unlocking. Both setViewTimespan forms end in setViewConfig, where a configuration is compared,
 * stored and signalled. The constructor writes without the lock, since no other thread can know
 * the object yet.
 */
#include "viewmodels/abstractchannelview.h"

#include "data/channels/abstractchannel.h"

AbstractChannelView::AbstractChannelView(ViewType viewType,
                                         const QSharedPointer<AbstractChannel>& channel,
                                         const ViewConfig& config, int token, QObject* parent)
    : QObject(parent)
    , m_config(config)
    , m_viewType(viewType)
    , m_token(token)
    , m_channel(channel)
{}

AbstractChannelView::~AbstractChannelView()
{
    // Waits for a reader or writer on another thread before the members go.
    QWriteLocker locker(&m_lock);
    m_channel.reset();
}

QSharedPointer<AbstractChannel> AbstractChannelView::channel() const
{
    QReadLocker locker(&m_lock);
    // The copied shared pointer keeps the channel alive for the caller, even after the view is
    // gone.
    return m_channel;
}

ViewConfig AbstractChannelView::viewConfig() const
{
    QReadLocker locker(&m_lock);
    return m_config;
}

Timespan AbstractChannelView::viewTimespan() const
{
    QReadLocker locker(&m_lock);
    return m_config.timespan;
}

void AbstractChannelView::setViewConfig(const ViewConfig& config)
{
    {
        // Comparing and storing happen under one write lock, so no other thread can change the
        // configuration in between.
        QWriteLocker locker(&m_lock);
        if (config == m_config)
            return;
        m_config = config;
    }
    emit viewConfigChanged();
}

void AbstractChannelView::setViewTimespan(const Timespan& timespan)
{
    setViewTimespan(timespan, 0.0);
}

void AbstractChannelView::setViewTimespan(const Timespan& timespan, double timeOffset)
{
    if (!timespan.isValid())
        return;
    setViewConfig(ViewConfig{timespan, timeOffset});
}

void AbstractChannelView::clearAndNotify()
{
    if (clear())
        emit dataChanged(m_token);
}

#include "viewmodels/abstractchannelview.h"

#include "data/channels/abstractchannel.h"

AbstractChannelView::AbstractChannelView(ViewType viewType,
                                         const QSharedPointer<AbstractChannel>& channel,
                                         const ViewConfig& config, int token, QObject* parent)
    : QObject(parent)
    , m_viewType(viewType)
    , m_token(token)
    , m_channel(channel)
    , m_config(config)
{}

AbstractChannelView::~AbstractChannelView()
{
    // Waits for a reader or writer on another thread before the members go.
    QWriteLocker locker(&m_lock);
}

QSharedPointer<AbstractChannel> AbstractChannelView::channel() const
{
    QReadLocker locker(&m_lock);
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
    ViewConfig config;
    config.timespan = timespan;
    config.timeOffset = timeOffset;
    setViewConfig(config);
}

void AbstractChannelView::clearAndNotify()
{
    bool changed;
    {
        QWriteLocker locker(&m_lock);
        changed = clear();
    }
    if (changed)
        emit dataChanged(m_token);
}

ChannelView::ChannelView(const QSharedPointer<AbstractChannel>& channel, int token, QObject* parent)
    : AbstractChannelView(Channel, channel, ViewConfig{Timespan(0.0, 0.0), 0.0}, token, parent)
{}

bool ChannelView::isEmpty() const
{
    QReadLocker locker(&m_lock);
    return m_points.isEmpty();
}

bool ChannelView::clear()
{
    // Called with the lock held by clearAndNotify.
    if (m_points.isEmpty())
        return false;
    m_points.clear();
    return true;
}

QList<QPointF> ChannelView::points() const
{
    QReadLocker locker(&m_lock);
    return m_points;
}

void ChannelView::setPoints(const QList<QPointF>& points)
{
    {
        QWriteLocker locker(&m_lock);
        m_points = points;
    }
    emit dataChanged(token());
}

int ChannelView::phaseId() const
{
    const QSharedPointer<AbstractChannel> viewed = channel();
    return viewed ? viewed->channelInfo().phaseId : -1;
}

QList<Timespan> ChannelView::chunkTimespans() const
{
    QReadLocker locker(&m_lock);
    return m_chunkTimespans;
}

void ChannelView::setChunkTimespans(const QList<Timespan>& spans)
{
    QWriteLocker locker(&m_lock);
    m_chunkTimespans = spans;
}

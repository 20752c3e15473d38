/*
 * Holds the reduced curve of one sample channel between the worker that computes it and the
 * consumers that draw it. One lock guards points, statistics, chunk spans and configuration, and
 * the getters return copies taken under it. Points and statistics are replaced together within one
 * lock, but a reader that calls both getters may still see a replacement happen in between. The
 * setters emit their signals after the lock is released, so a directly connected slot can read the
 * view.
 */
#include "viewmodels/channelview.h"

ChannelView::ChannelView(const QSharedPointer<AbstractChannel>& channel, int token, QObject* parent)
    : AbstractChannelView(Channel, channel, ViewConfig{Timespan(0.0, 0.0), 0.0}, token, parent)
{}

ChannelView::~ChannelView()
{
    // A writer on the worker finishes before the lists go.
    QWriteLocker locker(&m_lock);
}

bool ChannelView::isEmpty() const
{
    QReadLocker locker(&m_lock);
    return m_points.isEmpty();
}

// Emits nothing itself and leaves the configuration and the chunk spans as they are.
bool ChannelView::clear()
{
    QWriteLocker locker(&m_lock);
    m_statistics = CurveStatistics();
    m_points.clear();
    return true;
}

ChannelViewConfig ChannelView::viewConfig() const
{
    QReadLocker locker(&m_lock);
    ChannelViewConfig config;
    config.timespan = m_config.timespan;
    config.timeOffset = m_config.timeOffset;
    config.absolute = m_absolute;
    config.inverted = m_inverted;
    return config;
}

void ChannelView::setViewConfig(const ChannelViewConfig& config)
{
    {
        QWriteLocker locker(&m_lock);
        if (config.timespan == m_config.timespan && config.timeOffset == m_config.timeOffset &&
            config.absolute == m_absolute && config.inverted == m_inverted)
            return;
        // The two flags are kept beside m_config and have to be stored separately.
        m_config = config;
        m_absolute = config.absolute;
        m_inverted = config.inverted;
    }
    emit viewConfigChanged();
}

// Goes through setViewConfig, so an unchanged flag emits nothing.
void ChannelView::setInverted(bool inverted)
{
    ChannelViewConfig config = viewConfig();
    config.inverted = inverted;
    setViewConfig(config);
}

QVector<QPointF> ChannelView::points() const
{
    QReadLocker locker(&m_lock);
    return m_points;
}

CurveStatistics ChannelView::statistics() const
{
    QReadLocker locker(&m_lock);
    return m_statistics;
}

QList<Timespan> ChannelView::chunkTimeSpans() const
{
    QReadLocker locker(&m_lock);
    return m_chunkTimeSpans;
}

void ChannelView::setData(const QVector<QPointF>& points, const CurveStatistics& statistics)
{
    {
        QWriteLocker locker(&m_lock);
        m_points = points;
        m_statistics = statistics;
    }
    emit dataChanged(token());
}

void ChannelView::setChunkTimeSpans(const QList<Timespan>& spans)
{
    {
        QWriteLocker locker(&m_lock);
        // QList's own comparison is the fuzzy one of Timespan, element by element.
        if (spans.isSharedWith(m_chunkTimeSpans) || spans == m_chunkTimeSpans)
            return;
        m_chunkTimeSpans = spans;
    }
    emit chunkTimeSpansChanged(token());
}

#pragma once

#include "viewmodels/abstractchannelview.h"
#include "viewmodels/curvestatistics.h"

#include <QList>
#include <QPointF>
#include <QVector>

// The configuration of a sample channel's view: the view window and how the values are
// transformed before they are reduced.
struct ChannelViewConfig : ViewConfig
{
    // Draw absolute values.
    bool absolute = false;
    // Draw negated values.
    bool inverted = false;

    bool operator==(const ChannelViewConfig& other) const
    {
        return ViewConfig::operator==(other) && absolute == other.absolute &&
               inverted == other.inverted;
    }
    bool operator!=(const ChannelViewConfig& other) const { return !(*this == other); }
};

// The view of a sample channel (float, double, bool or integer samples): the reduced curve of
// the wanted span (x the time in seconds with the offset added, y the value), its statistics and
// the spans of all chunks of the channel, so consumers know where data exist.
class ChannelView : public AbstractChannelView
{
    Q_OBJECT
public:
    ChannelView(const QSharedPointer<AbstractChannel>& channel, int token,
                QObject* parent = nullptr);
    ~ChannelView() override;

    bool isEmpty() const override;
    // Drops the points and the statistics; a curve view always reports a change, so that an
    // emptied span is redrawn even when it was empty before.
    bool clear() override;

    using AbstractChannelView::setViewConfig;
    ChannelViewConfig viewConfig() const;
    void setViewConfig(const ChannelViewConfig& config);
    void setInverted(bool inverted);

    QVector<QPointF> points() const;
    CurveStatistics statistics() const;
    QList<Timespan> chunkTimeSpans() const;
    // Replaces points and statistics and emits dataChanged, also when nothing changed.
    void setData(const QVector<QPointF>& points, const CurveStatistics& statistics);
    // Emits chunkTimeSpansChanged only when the list differs (spans compared fuzzily).
    void setChunkTimeSpans(const QList<Timespan>& spans);

signals:
    void chunkTimeSpansChanged(int token);

private:
    bool m_absolute = false;
    bool m_inverted = false;
    QVector<QPointF> m_points;
    CurveStatistics m_statistics;
    QList<Timespan> m_chunkTimeSpans;
};

#pragma once

#include "data/timespan.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QReadWriteLock>
#include <QSharedPointer>

class AbstractChannel;

// What part of a channel a view wants: the time span in seconds and an offset added to every
// time the view produces.
struct ViewConfig
{
    Timespan timespan;
    double timeOffset = 0.0;

    bool operator==(const ViewConfig& other) const
    {
        return timespan == other.timespan && timeOffset == other.timeOffset;
    }
    bool operator!=(const ViewConfig& other) const { return !(*this == other); }
};

// The display-side copy of one channel. The background worker fills it, the GUI thread reads
// it; its lock guards the configuration, the channel and the content of the subclasses.
class AbstractChannelView : public QObject
{
    Q_OBJECT
public:
    enum ViewType
    {
        Channel = 0,
        PdEvent = 1,
        PrPd = 2,
    };

    AbstractChannelView(ViewType viewType, const QSharedPointer<AbstractChannel>& channel,
                        const ViewConfig& config, int token, QObject* parent = nullptr);
    ~AbstractChannelView() override;

    virtual bool isEmpty() const = 0;
    // Drops the data without a signal; true when the content changed.
    virtual bool clear() = 0;

    QSharedPointer<AbstractChannel> channel() const;
    int token() const { return m_token; }
    ViewType viewType() const { return m_viewType; }
    ViewConfig viewConfig() const;
    Timespan viewTimespan() const;
    void setViewConfig(const ViewConfig& config);
    // An invalid span is ignored; the offset becomes 0 in the first form.
    void setViewTimespan(const Timespan& timespan);
    void setViewTimespan(const Timespan& timespan, double timeOffset);
    void clearAndNotify();

signals:
    void dataChanged(int token);
    void viewConfigChanged();

protected:
    mutable QReadWriteLock m_lock;

private:
    const ViewType m_viewType;
    const int m_token;
    QSharedPointer<AbstractChannel> m_channel;
    ViewConfig m_config;
};

// The view of a sample channel: its samples inside the view window as points (x the time in
// seconds, y the value). Its statistics come with the view service that fills it.
class ChannelView : public AbstractChannelView
{
    Q_OBJECT
public:
    ChannelView(const QSharedPointer<AbstractChannel>& channel, int token,
                QObject* parent = nullptr);

    bool isEmpty() const override;
    bool clear() override;

    // A copy taken under the view's lock, so a writer on another thread never tears it.
    QList<QPointF> points() const;
    // Replaces the points and emits dataChanged with the view's token.
    void setPoints(const QList<QPointF>& points);
    // The phase of the channel behind the view; -1 without channel.
    int phaseId() const;
    // The spans of the channel's chunks that the view's content comes from, begin-ordered.
    QList<Timespan> chunkTimespans() const;
    void setChunkTimespans(const QList<Timespan>& spans);

private:
    QList<QPointF> m_points;
    QList<Timespan> m_chunkTimespans;
};

#pragma once

#include "data/timespan.h"

#include <QObject>
#include <QReadWriteLock>
#include <QSharedPointer>

class AbstractChannel;

// What part of a channel a view wants: the time span in seconds and an offset added to every
// time the view produces. Spans compare fuzzily, offsets exactly.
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
// it; its lock guards the configuration, the channel and the content of the subclasses. Getters
// return copies, and signals are emitted only after the lock was released, so a receiver may
// read the view again at once.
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

    // True when the view holds no data.
    virtual bool isEmpty() const = 0;
    // Drops the data without a signal; true when the view's content changed. Each view guards
    // its own content, so it may be called from any thread.
    virtual bool clear() = 0;

    QSharedPointer<AbstractChannel> channel() const;
    // Handed back unchanged with every dataChanged; plot view models pass their observer key.
    int token() const { return m_token; }
    ViewType viewType() const { return m_viewType; }
    ViewConfig viewConfig() const;
    Timespan viewTimespan() const;
    void setViewConfig(const ViewConfig& config);
    // An invalid span is ignored; the first form resets the offset to 0.
    void setViewTimespan(const Timespan& timespan);
    void setViewTimespan(const Timespan& timespan, double timeOffset);
    // Clears the view and emits dataChanged when that changed its content.
    void clearAndNotify();

signals:
    void dataChanged(int token);
    void viewConfigChanged();

protected:
    // Guarded by m_lock; subclasses keep their content under the same lock.
    mutable QReadWriteLock m_lock;
    ViewConfig m_config;

private:
    const ViewType m_viewType;
    const int m_token;
    QSharedPointer<AbstractChannel> m_channel;
};

#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QReadWriteLock>
#include <QSet>
#include <QTimer>

#include <atomic>

class AbstractChannel;
class QThread;

// Registry of every live channel, whose only task is the release pass: about once a second it
// lets the backend of each channel drop chunk data that was freed and has stayed unused longer
// than that backend's cache time-out.
//
// Backends have no lock, so the pass must run in the thread in which the channels are used: the
// background worker's thread, whichever thread first reaches a backend. Without a background
// worker (unit tests, tools) it runs in the access thread of the first channel that reaches its
// backend, or in the calling thread when that channel has none. A pass touches only the
// channels whose access thread is the thread it runs in.
class ChannelRepository : public QObject
{
    Q_OBJECT
public:
    static constexpr int PassIntervalMs = 1000;

    ChannelRepository();
    ~ChannelRepository() override;

    // Both ignore a null channel and do nothing once a repository has been destroyed (at exit).
    void registerChannel(AbstractChannel* channel);
    void unregisterChannel(AbstractChannel* channel);
    // Starts the release pass unless it runs already; the channel is the one reaching its
    // backend. Cheap after the first call.
    void ensureTimer(const AbstractChannel* channel);

    int channelCount() const;
    bool isRegistered(const AbstractChannel* channel) const;

public slots:
    void onTimeout();

private:
    static QThread* passThread(const AbstractChannel* channel);

    // Set by the destructor of any repository; only ever set at process exit outside tests.
    static std::atomic<bool> s_destroyed;

    std::atomic<bool> m_timerStarted{false};
    QMutex m_timerMutex;
    // Lives in the pass thread, hence without parent.
    QPointer<QTimer> m_timer;
    mutable QReadWriteLock m_lock;
    QSet<AbstractChannel*> m_channels;
};

// The process-wide repository; it exists before main runs and goes at exit.
extern ChannelRepository channelRepository;

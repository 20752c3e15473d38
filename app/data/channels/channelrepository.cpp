#include "data/channels/channelrepository.h"

#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "data/channels/abstractchannel.h"

#include <QThread>

std::atomic<bool> ChannelRepository::s_destroyed{false};

ChannelRepository channelRepository;

ChannelRepository::ChannelRepository() = default;

ChannelRepository::~ChannelRepository()
{
    s_destroyed.store(true);
    // Waits for a pass that is running now.
    QWriteLocker locker(&m_lock);
    // The timer is left alone: at exit its thread and the event dispatcher may already be gone,
    // and a pass it still triggers returns at once.
}

void ChannelRepository::registerChannel(AbstractChannel* channel)
{
    if (s_destroyed.load() || !channel)
        return;
    QWriteLocker locker(&m_lock);
    m_channels.insert(channel);
}

void ChannelRepository::unregisterChannel(AbstractChannel* channel)
{
    if (s_destroyed.load() || !channel)
        return;
    QWriteLocker locker(&m_lock);
    m_channels.remove(channel);
}

int ChannelRepository::channelCount() const
{
    QReadLocker locker(&m_lock);
    return int(m_channels.size());
}

bool ChannelRepository::isRegistered(const AbstractChannel* channel) const
{
    QReadLocker locker(&m_lock);
    return m_channels.contains(const_cast<AbstractChannel*>(channel));
}

QThread* ChannelRepository::passThread(const AbstractChannel* channel)
{
    if (CoreContext* core = CoreContext::existingInstance()) {
        if (BackgroundWorker* worker = core->backgroundWorker()) {
            if (QThread* thread = worker->workerThread())
                return thread;
        }
    }
    if (channel && channel->accessThread())
        return channel->accessThread();
    return QThread::currentThread();
}

void ChannelRepository::ensureTimer(const AbstractChannel* channel)
{
    if (m_timerStarted.load(std::memory_order_acquire) || s_destroyed.load())
        return;
    QMutexLocker locker(&m_timerMutex);
    if (m_timerStarted.load(std::memory_order_relaxed))
        return;
    QThread* const thread = passThread(channel);
    if (!thread)
        return;
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setInterval(PassIntervalMs);
    connect(timer, &QTimer::timeout, this, &ChannelRepository::onTimeout, Qt::DirectConnection);
    // Once its thread has ended the timer can never fire again.
    connect(thread, &QThread::finished, timer, &QObject::deleteLater);
    m_timer = timer;
    if (thread == QThread::currentThread()) {
        timer->start();
    } else {
        // A timer is started in its own thread; a thread that does not run yet starts it once
        // its event loop does.
        timer->moveToThread(thread);
        QMetaObject::invokeMethod(timer, "start", Qt::QueuedConnection);
    }
    m_timerStarted.store(true, std::memory_order_release);
}

void ChannelRepository::onTimeout()
{
    if (s_destroyed.load())
        return;
    {
        QReadLocker locker(&m_lock);
        const QSet<AbstractChannel*> channels = m_channels;
        QThread* const current = QThread::currentThread();
        for (AbstractChannel* channel : channels) {
            if (channel->accessThread() == current)
                channel->freeCache(false);
        }
    }
    if (m_timer)
        m_timer->start(PassIntervalMs);
}

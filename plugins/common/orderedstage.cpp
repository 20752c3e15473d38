/*
 * Passes pieces between two threads: submit() queues them, the stage's thread runs their work with
 * the mutex released, and deliver() runs their completions in the context's thread, called from a
 * queued event or from drain(). One thread moves pieces between two first-in, first-out queues,
 * which keeps the order of submission.
 */
#include "common/orderedstage.h"

#include <QMetaObject>

#include <chrono>

// Starting the thread needs m_thread to stay the last member: run() uses the mutex, queues and
// flags at once.
OrderedStage::OrderedStage(QObject* context)
    : m_context(context)
    , m_thread([this] { run(); })
{}

OrderedStage::~OrderedStage()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void OrderedStage::submit(std::function<void()> work, std::function<void()> done)
{
    ++m_pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(Piece{std::move(work), std::move(done)});
    }
    m_wake.notify_one();
}

bool OrderedStage::drain(int milliseconds)
{
    bool idle = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        idle = m_finished.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                   [this] { return m_queue.empty() && !m_running; });
    }
    deliver();
    return idle;
}

void OrderedStage::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        Piece piece = std::move(m_queue.front());
        m_queue.pop_front();
        m_running = true;
        lock.unlock();
        if (piece.work)
            piece.work();
        lock.lock();
        m_running = false;
        m_completed.push_back(std::move(piece.done));
        // One delivery event carries every completion that is there when it runs.
        if (!m_deliveryPosted) {
            m_deliveryPosted = true;
            QMetaObject::invokeMethod(
                m_context, [this] { deliver(); }, Qt::QueuedConnection);
        }
        m_finished.notify_all();
    }
}

void OrderedStage::deliver()
{
    for (;;) {
        std::function<void()> done;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_deliveryPosted = false;
            if (m_completed.empty())
                return;
            done = std::move(m_completed.front());
            m_completed.pop_front();
        }
        // m_pending is touched only in the context's thread, so it needs no lock. The mutex is
        // free again here, so a completion may call submit().
        --m_pending;
        if (done)
            done();
    }
}

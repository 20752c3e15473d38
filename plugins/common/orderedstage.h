#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A thread of its own that runs pieces of work one after another, and hands each piece's
// completion back to the thread of a context object in the order the pieces were submitted.
// Work that is only a completion (no work) keeps its place in that order too, so a signal that
// must follow the results submitted before it can be sent from there.
class OrderedStage
{
public:
    // The context must outlive the stage.
    explicit OrderedStage(QObject* context);
    // Stops the thread after the piece it runs; what is still queued is dropped uncompleted.
    ~OrderedStage();

    OrderedStage(const OrderedStage&) = delete;
    OrderedStage& operator=(const OrderedStage&) = delete;

    // Called in the context's thread. `work` runs on the stage's thread (none: nothing runs
    // there), `done` afterwards in the context's thread.
    void submit(std::function<void()> work, std::function<void()> done);
    // Submitted pieces whose completion has not run yet.
    int pending() const { return m_pending; }
    // Called in the context's thread: waits at most `milliseconds` for the queued work, then
    // runs the completions of every piece that finished; false when work was still left.
    bool drain(int milliseconds);

private:
    struct Piece
    {
        std::function<void()> work;
        std::function<void()> done;
    };

    void run();
    void deliver();

    QObject* m_context;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::deque<Piece> m_queue;
    std::deque<std::function<void()>> m_completed;
    bool m_running = false;
    bool m_stopping = false;
    bool m_deliveryPosted = false;
    int m_pending = 0;
    std::thread m_thread;
};

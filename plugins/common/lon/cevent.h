#pragma once

// The wake-up the LON stack's threads wait on. A bare condition variable loses a signal that
// arrives between a waiter's check of its condition and its wait, so every signal moves a
// counter: a waiter takes the counter before it checks its condition and then waits only until
// the counter has moved. Each wait is bounded by a slice, so that a waiter also sees a stop
// request of its own worker in time.

#include <QMutex>
#include <QWaitCondition>

class CEvent
{
public:
    static constexpr int waitSliceMs = 100;

    // Moves the counter and wakes every waiter.
    void signal();

    // The counter as it stands; take it before checking the condition waited for.
    quint64 ticket() const;

    // Waits until the counter differs from the ticket or the slice has passed; true when the
    // counter has moved (at once when it already had).
    bool wait(quint64 ticket, int sliceMs = waitSliceMs);

    // Waits for the next signal, at most one slice.
    void wait();

private:
    mutable QMutex m_mutex;
    QWaitCondition m_condition;
    quint64 m_counter = 0;
};

#pragma once

#include <QtGlobal>

#include <atomic>

// Hands out ids 1, 2, 3, ... to any number of threads; no two callers ever get the same id.
class IdCounter
{
public:
    IdCounter() = default;
    IdCounter(const IdCounter&) = delete;
    IdCounter& operator=(const IdCounter&) = delete;

    // The one counter of the process that event indices and plot keys are drawn from; created
    // on first use and never destroyed.
    static IdCounter& instance();

    // The current value, raised by one in the same atomic step.
    qint64 next() { return m_next.fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<qint64> m_next{1};
};

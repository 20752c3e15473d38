#pragma once

// One job that keeps the program's background worker busy, as a worker still storing a long
// recording does, until it is released, destroyed or its bound has passed: jobs queued behind it
// stay queued meanwhile.

#include "core/corecontext.h"
#include "data/jobs/abstractjob.h"

#include <QSemaphore>

#include <atomic>
#include <memory>

class WorkerHold
{
public:
    explicit WorkerHold(int boundMs)
        : m_started(std::make_shared<QSemaphore>())
        , m_release(std::make_shared<QSemaphore>())
    {
        CoreContext::instance()->addJob(new Job(m_started, m_release, boundMs));
    }
    ~WorkerHold() { release(); }

    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;

    // True once the job runs on the worker.
    bool started(int timeoutMs = 10000) { return m_started->tryAcquire(1, timeoutMs); }
    void release()
    {
        if (!m_released.exchange(true))
            m_release->release();
    }

private:
    class Job : public AbstractJob
    {
    public:
        Job(std::shared_ptr<QSemaphore> started, std::shared_ptr<QSemaphore> release, int boundMs)
            : m_started(std::move(started))
            , m_release(std::move(release))
            , m_boundMs(boundMs)
        {}
        bool execute() override
        {
            m_started->release();
            m_release->tryAcquire(1, m_boundMs);
            return true;
        }

    private:
        std::shared_ptr<QSemaphore> m_started;
        std::shared_ptr<QSemaphore> m_release;
        int m_boundMs;
    };

    std::shared_ptr<QSemaphore> m_started;
    std::shared_ptr<QSemaphore> m_release;
    std::atomic<bool> m_released{false};
};

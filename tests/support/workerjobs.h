#pragma once

// Jobs that tests put on the program's background worker: one that holds it, and one that runs
// a piece of the test there, where the data of measurements lives.

#include "core/corecontext.h"
#include "data/jobs/abstractjob.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>

#include <atomic>
#include <functional>
#include <memory>

namespace GuiTest {

// Runs body as a job of the worker, behind what is queued, and waits for it while the GUI
// thread's events go on; false when the job did not end in time.
inline bool runOnWorker(const std::function<void()>& body, int timeoutMs = 60000)
{
    class BodyJob : public AbstractJob
    {
    public:
        BodyJob(std::function<void()> body, std::shared_ptr<std::atomic<bool>> done)
            : m_body(std::move(body))
            , m_done(std::move(done))
        {}
        bool execute() override
        {
            m_body();
            m_done->store(true);
            return true;
        }

    private:
        std::function<void()> m_body;
        std::shared_ptr<std::atomic<bool>> m_done;
    };
    // Shared with the job, which may outlive a wait that gave up.
    auto done = std::make_shared<std::atomic<bool>>(false);
    CoreContext::instance()->addJob(new BodyJob(body, done));
    QElapsedTimer timer;
    timer.start();
    while (!done->load() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done->load();
}

// One job that keeps the worker busy, as a worker still storing a long recording does, until it
// is released, destroyed or its bound has passed: jobs queued behind it stay queued meanwhile.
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

} // namespace GuiTest

#pragma once

// Runs a piece of benchmark code as a job on the program's background worker, where channels
// and reports live during a print, and serves the GUI thread's events until it has run.

#include "core/corecontext.h"
#include "data/jobs/abstractjob.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <functional>
#include <memory>

inline void onWorker(const std::function<void()>& body)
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
    auto done = std::make_shared<std::atomic<bool>>(false);
    CoreContext::instance()->addJob(new BodyJob(body, done));
    while (!done->load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

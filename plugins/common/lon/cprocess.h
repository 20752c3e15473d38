#pragma once

// The base of every long-lived worker of the LON stack. Workers are stopped cooperatively: a
// thread cancelled inside a wait would leave that wait's mutex locked and hang the next thread
// that signals it. stop() sets a request, wakes whatever the worker may wait on and joins it
// within a bound; every worker loop tests the request at least once per wait slice.

#include "common/lon/lonresult.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class CProcess : public QThread
{
    Q_OBJECT

public:
    // Longer than any wait slice of a worker.
    static constexpr int stopBoundMs = 2000;

    CProcess();
    // Derived workers call stop() in their own destructor, while their members still exist.
    ~CProcess() override;

    void run() override {}

    // Requests the stop, wakes the worker and waits for it, at most stopBoundMs; true when the
    // thread has ended (or never ran). A worker that overruns the bound is logged as an error.
    bool stop();

    Result getResult() const { return result.load(); }
    bool isStopRequested() const { return m_stopRequested.load(); }

protected:
    // The first verdict wins.
    void okResult();
    void failedResult();

    // Wakes the waits of the worker other than pause(); called by stop() after the request is
    // set.
    virtual void wakeForStop() {}

    // Sleeps up to ms, woken at once by a stop request; false when the stop was requested.
    bool pause(int ms);

    std::atomic<Result> result{ResultPending};

private:
    std::atomic<bool> m_stopRequested{false};
    QMutex m_pauseMutex;
    QWaitCondition m_pauseCondition;
};

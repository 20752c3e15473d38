#pragma once

#include <QMutex>
#include <QSharedPointer>

#include <atomic>
#include <functional>

// Runs calls of an object that lives on another thread in the GUI thread, where widgets may be
// touched. Called from the GUI thread a call runs at once; from another thread it is queued to
// the GUI thread and the caller waits for it, at most timeout() ms, without running an event loop
// of its own (so a worker job never starts the jobs queued behind it). Past that bound the call is
// given up with a warning, and so is every later call, at once: a stalled GUI never blocks the
// worker for good, nor once per call. A call given up that runs later, after close(), does
// nothing; close() waits for a call that is running.
class GuiThreadCaller
{
public:
    static constexpr int TimeoutMs = 10000;

    // tag names the owner in warnings, as "[Name]:".
    explicit GuiThreadCaller(const char* tag);
    ~GuiThreadCaller();

    // Lets tests wait less than TimeoutMs; 0 or less restores it.
    static void setTimeoutForTests(int ms);
    static int timeout();
    static bool inGuiThread();

    // False when the call was given up (or never made); what names it in the warning.
    bool call(const std::function<void()>& function, const char* what);
    bool hasFailed() const { return m_unanswered.load(); }
    // Later calls, queued ones included, do nothing.
    void close();

private:
    struct Life
    {
        QMutex mutex;
        bool alive = true;
    };

    const char* m_tag;
    QSharedPointer<Life> m_life;
    std::atomic<bool> m_unanswered{false};
};

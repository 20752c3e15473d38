#pragma once

#include <QPointer>
#include <QThread>

// Records the one thread from which an object (a chunk, a channel, a parameter) is meant to be
// used, so that its accessors can report a call from elsewhere. The check is advisory: it reports
// and lets the access through. A copy starts without an access thread.
class ThreadAccessGuard
{
public:
    ThreadAccessGuard() = default;
    ThreadAccessGuard(const ThreadAccessGuard&) {}
    ThreadAccessGuard& operator=(const ThreadAccessGuard&) { return *this; }

    void setAccessThread(QThread* thread) { m_accessThread = thread; }
    // Null when none was set or that thread object no longer exists.
    QThread* accessThread() const { return m_accessThread.data(); }
    // True when no (living) access thread is set or the caller runs in it; otherwise logs who
    // called from where and returns false.
    bool checkAccessThread() const;

protected:
    ~ThreadAccessGuard() = default;

private:
    QPointer<QThread> m_accessThread;
};

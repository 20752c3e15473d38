/*
 * A signal handler writes the signal number into a pipe, and a socket notifier on the read end
 * lets the event loop emit it as stopRequested. The pipe is shared by the whole process, so one
 * watcher at a time can own it.
 */
#include "core/stopsignalwatcher.h"

#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int pipeFds[2] = {-1, -1};

void handleStopSignal(int signalNumber)
{
    // write() may change errno, which the interrupted code could be about to read.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a pending stop request; losing this byte changes nothing.
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = savedErrno;
}

bool installHandler(int signalNumber)
{
    struct sigaction action = {};
    action.sa_handler = handleStopSignal;
    sigemptyset(&action.sa_mask);
    // System calls that support it resume after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    return ::sigaction(signalNumber, &action, nullptr) == 0;
}

void restoreDefault(int signalNumber)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
}
} // namespace

StopSignalWatcher::StopSignalWatcher(QObject* parent)
    : QObject(parent)
{
    // A second watcher keeps a null notifier, so its destructor leaves the first one's pipe and
    // handlers alone.
    if (pipeFds[0] >= 0) {
        qWarning() << "[StopSignalWatcher]:"
                   << "Stop signals are already watched";
        return;
    }
    // Non-blocking keeps the handler from hanging on a full pipe and lets the loop in onReadable()
    // end once the pipe is empty.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning() << "[StopSignalWatcher]:"
                   << "Can't create the stop-signal pipe";
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignalWatcher::onReadable);
    if (!installHandler(SIGINT) || !installHandler(SIGTERM))
        qWarning() << "[StopSignalWatcher]:"
                   << "Can't install the stop-signal handlers";
}

StopSignalWatcher::~StopSignalWatcher()
{
    if (!m_notifier)
        return;
    // The handlers go first, as a signal arriving after the close would write to an invalid or
    // reused descriptor.
    restoreDefault(SIGINT);
    restoreDefault(SIGTERM);
    delete m_notifier;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void StopSignalWatcher::setEnabled(bool enabled)
{
    if (m_notifier)
        m_notifier->setEnabled(enabled);
}

void StopSignalWatcher::onReadable()
{
    unsigned char byte = 0;
    while (::read(pipeFds[0], &byte, 1) == 1)
        emit stopRequested(byte);
}

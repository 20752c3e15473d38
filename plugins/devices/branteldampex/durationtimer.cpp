/*
 * The ticker only prompts checks: start() restarts the clock, each tick compares the elapsed time
 * with the duration, and either stop() or the tick that finds no time left ends the run.
 */
#include "durationtimer.h"

#include <QTimer>

DurationTimer::DurationTimer(QObject* parent)
    : QObject(parent)
    , m_ticker(new QTimer(this))
{
    m_ticker->setInterval(TickMs);
    m_ticker->setSingleShot(false);
    connect(m_ticker, &QTimer::timeout, this, &DurationTimer::onCheckTimeout);
}

void DurationTimer::start()
{
    start(m_duration);
}

void DurationTimer::start(int msec)
{
    m_duration = msec;
    m_clock.start();
    m_running = true;
    m_ticker->start();
    emit started();
}

void DurationTimer::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_ticker->stop();
    emit stopped();
}

void DurationTimer::onCheckTimeout()
{
    qint64 remaining = m_duration - m_clock.elapsed();
    if (remaining <= 0) {
        if (m_running) {
            // State and ticker are cleared before the signals, so a slot that calls start() keeps
            // its new run.
            m_running = false;
            m_ticker->stop();
            emit stopped();
        }
        emit timeout();
        remaining = 0;
    }
    emit remainingInterval(int(remaining));
}

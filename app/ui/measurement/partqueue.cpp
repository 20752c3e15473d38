#include "ui/measurement/partqueue.h"

#include <QTimer>

#include <utility>

PartQueue::PartQueue(QObject* parent)
    : QObject(parent)
{}

void PartQueue::add(std::function<void()> part)
{
    m_parts.push_back(std::move(part));
    schedule();
}

void PartQueue::finish()
{
    while (!m_running && !m_parts.empty())
        runNext();
}

void PartQueue::schedule()
{
    if (m_scheduled || m_parts.empty())
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        // A part that waits in a dialog lets the passes run: the next part follows it instead.
        if (!m_running)
            runNext();
    });
}

void PartQueue::runNext()
{
    if (m_parts.empty())
        return;
    std::function<void()> part = std::move(m_parts.front());
    m_parts.pop_front();
    m_running = true;
    part();
    m_running = false;
    if (m_parts.empty())
        emit done();
    else
        schedule();
}

/*
 * Runs a caller's work in slices: each run restarts the clock, calls the callback once and posts a
 * further run for as long as the callback reports work left.
 */
#include "ui/exchange/fillslicer.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

FillSlicer::FillSlicer(QObject* owner, std::function<bool()> slice)
    : m_owner(owner)
    , m_slice(std::move(slice))
{}

void FillSlicer::open()
{
    if (isOpen())
        return;
    m_clock.start();
    schedule();
}

void FillSlicer::schedule()
{
    if (m_scheduled || !m_owner)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(m_owner, [this] { run(); }, Qt::QueuedConnection);
}

void FillSlicer::run()
{
    // Cleared before the slice works, so that schedule() can post the next run.
    m_scheduled = false;
    m_clock.start();
    if (m_slice())
        schedule();
    else
        m_clock.invalidate();
}

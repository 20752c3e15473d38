/*
 * Delivers the move and resize events that Qt has put off for a window's child widgets, in short
 * slices so that the event loop can run in between. schedule asks for a new list and starts the
 * single-shot timer. Each timeout runs deliverSlice, which rebuilds the list if asked, works
 * through it until the time is used up and starts the timer again for the rest. m_next keeps the
 * position in m_pending between slices.
 */
#include "ui/shell/geometryeventflusher.h"

#include <QCoreApplication>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QWidget>

namespace {

bool hasPendingGeometry(const QWidget* widget)
{
    return widget->testAttribute(Qt::WA_PendingMoveEvent) ||
           widget->testAttribute(Qt::WA_PendingResizeEvent);
}

// What Qt itself sends a widget before it shows or renders it.
void deliverPendingGeometry(QWidget* widget)
{
    // A shown widget must not repaint halfway; a hidden one does not paint anyway.
    const bool holdUpdates = widget->isVisible() && widget->updatesEnabled();
    if (holdUpdates)
        widget->setUpdatesEnabled(false);
    if (widget->testAttribute(Qt::WA_PendingMoveEvent)) {
        const QPoint position = widget->geometry().topLeft();
        QMoveEvent move(position, position);
        QCoreApplication::sendEvent(widget, &move);
        widget->setAttribute(Qt::WA_PendingMoveEvent, false);
    }
    if (widget->testAttribute(Qt::WA_PendingResizeEvent)) {
        // The invalid old size tells a handler that there was no earlier size to compare with.
        QResizeEvent resize(widget->size(), QSize());
        QCoreApplication::sendEvent(widget, &resize);
        widget->setAttribute(Qt::WA_PendingResizeEvent, false);
    }
    if (holdUpdates)
        widget->setUpdatesEnabled(true);
}

} // namespace

GeometryEventFlusher::GeometryEventFlusher(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    m_slice.setSingleShot(true);
    connect(&m_slice, &QTimer::timeout, this, &GeometryEventFlusher::deliverSlice);
}

void GeometryEventFlusher::schedule()
{
    // Calling this again restarts the delay, so a burst of calls leads to one collection. An
    // unfinished list is dropped and rebuilt; widgets already served no longer carry the flags and
    // are not collected again.
    m_collect = true;
    m_slice.start(StartDelayMs);
}

void GeometryEventFlusher::collect()
{
    m_collect = false;
    m_pending.clear();
    m_next = 0;
    // Parents before children, as Qt delivers them.
    const QList<QWidget*> widgets = m_window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (hasPendingGeometry(widget))
            m_pending.append(widget);
    }
}

void GeometryEventFlusher::deliverSlice()
{
    QElapsedTimer clock;
    clock.start();
    if (m_collect)
        collect();
    // The time is checked between widgets, so one slow handler can overrun the slice. Collecting
    // counts towards it too.
    while (m_next < m_pending.size() && clock.elapsed() < SliceMs) {
        QWidget* widget = m_pending.at(m_next++);
        // Tested again because the widget may have received its events since the list was made.
        if (widget && hasPendingGeometry(widget))
            deliverPendingGeometry(widget);
    }
    if (m_next < m_pending.size()) {
        // A delay of 0 continues as soon as the event loop has handled what is waiting.
        m_slice.start(0);
        return;
    }
    m_pending.clear();
    m_next = 0;
}

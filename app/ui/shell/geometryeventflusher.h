#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

class QWidget;

// Before Qt renders any widget of a window into a picture (a disabled plot's colour effect, a
// grab), it delivers the pending move and resize events of every widget of that window: hidden
// pages, popups and dialogs never shown included. After a screen is made that is a thousand
// widgets, far more than a frame, in the first paint of a disabled screen. The flusher delivers
// them beforehand, in slices short enough for the event loop to stay responsive.
class GeometryEventFlusher : public QObject
{
    Q_OBJECT
public:
    static constexpr int SliceMs = 4;
    // A new screen's own first layout and paint come first.
    static constexpr int StartDelayMs = 250;

    explicit GeometryEventFlusher(QWidget* window);

    // After the start delay: collects the widgets with pending events then
    // and delivers them, a slice per pass.
    void schedule();
    bool isBusy() const { return m_slice.isActive(); }

private:
    void collect();
    void deliverSlice();

    QWidget* m_window;
    QVector<QPointer<QWidget>> m_pending;
    int m_next = 0;
    bool m_collect = false;
    QTimer m_slice;
};

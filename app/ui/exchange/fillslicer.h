#pragma once

#include <QElapsedTimer>
#include <QPointer>

#include <functional>

class QObject;

// Spreads the filling of a page over the passes of the event loop, so the screen keeps answering
// while hundreds of widgets are made: a slice works until its time is up, and the next one is
// posted, not timed, so the posted events of the slice before (layouts, shows) and the input
// events of the pass get their turn first.
//
// A slice is open from its start to the end of its pass. A burst of signals opens one at its
// first signal (open()), and the posted slice of the next pass goes on with what the burst left.
class FillSlicer
{
public:
    // How long one slice may work before the event loop gets its turn: well inside a frame, so
    // a widget begun just before the limit still ends its slice in time.
    static constexpr qint64 SliceMs = 6;

    // `slice` does the work of one slice, asking hasTime() between widgets, and answers whether
    // work is left. The posted slices go to the owner; none runs once it is gone.
    FillSlicer(QObject* owner, std::function<bool()> slice);

    bool isOpen() const { return m_clock.isValid(); }
    // True outside a slice and while the open one has time left.
    bool hasTime() const { return !isOpen() || m_clock.elapsed() < SliceMs; }
    // Opens a slice in this pass, unless one is open; the posted slice of the next pass closes
    // it, and works what is left by then.
    void open();
    // Posts the next slice, once however often it is asked.
    void schedule();

private:
    void run();

    QPointer<QObject> m_owner;
    std::function<bool()> m_slice;
    QElapsedTimer m_clock;
    bool m_scheduled = false;
};

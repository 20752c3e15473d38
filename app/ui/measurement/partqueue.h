#pragma once

#include <QObject>

#include <deque>
#include <functional>

// Makes a screen's parts one per pass of the event loop, so that opening the screen is no single
// event longer than a frame: the screen shows what it made at once and the parts appear in the
// passes after, in the order they were added. Whoever needs a part earlier calls finish, which
// makes every part still queued on the spot, in the same order. A part never calls finish
// itself: it runs after every part added before it, which it may rely on.
class PartQueue : public QObject
{
    Q_OBJECT
public:
    explicit PartQueue(QObject* parent);

    // Queues a part; the first one starts the passes.
    void add(std::function<void()> part);
    // Makes every part still queued now; does nothing while a part is being made.
    void finish();
    bool isDone() const { return m_parts.empty() && !m_running; }

signals:
    // The last part is made.
    void done();

private:
    void schedule();
    void runNext();

    std::deque<std::function<void()>> m_parts;
    bool m_scheduled = false;
    bool m_running = false;
};

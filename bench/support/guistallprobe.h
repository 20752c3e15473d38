#pragma once

// An application object that times every event the GUI thread delivers at the outermost level
// (wall time against the 16 ms frame) and names the longest one together with the nested events
// it delivered on the way (the signals and jobs that did the work), so a stall can be traced to
// its receiver without a profiler.
//
// An event that opens a modal dialog runs a nested event loop until the dialog is answered; the
// time that loop spends waiting for events is no stall (the screen answers meanwhile), so it is
// not counted: an outermost event's time is its wall time less the time the thread was blocked
// in a nested loop. The nested loop's own events are counted with it.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <tuple>
#include <utility>
#include <vector>

class StallProbeApplication : public QApplication
{
public:
    using Clock = std::chrono::steady_clock;
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!m_measuring || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        settleBlocked();
        // Named before delivery: the event may delete its receiver (a deferred delete).
        const Receiver name = identify(receiver, event);
        const int depth = m_depth++;
        const auto start = Clock::now();
        const qint64 cpuStart = depth == 0 ? threadCpuNs() : 0;
        const qint64 blockedBefore = m_blockedNs;
        const bool result = QApplication::notify(receiver, event);
        settleBlocked();
        const qint64 ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count() -
            (m_blockedNs - blockedBefore);
        --m_depth;
        if (depth > 0) {
            if (ns >= NestedMinimumNs)
                m_nested.emplace_back(ns, depth, name);
            return result;
        }
        ++m_events;
        const qint64 cpuNs = threadCpuNs() - cpuStart;
        m_longestCpuNs = std::max(m_longestCpuNs, cpuNs);
        if (m_reportOverNs > 0 && ns > m_reportOverNs) {
            // The monotonic clock's reading lets a profile of the run be cut to the event.
            std::fprintf(stderr,
                         "GUI event at %.0f ms (monotonic %.6f s) took %.1f ms (%.1f ms CPU): %s\n",
                         std::chrono::duration<double, std::milli>(start - m_begin).count(),
                         std::chrono::duration<double>(start.time_since_epoch()).count(), ns / 1e6,
                         cpuNs / 1e6, qPrintable(summary(name, m_nested)));
        }
        if (ns > m_longestNs) {
            m_longestNs = ns;
            m_longest = summary(name, m_nested);
        }
        m_nested.clear();
        return result;
    }

    void startMeasuring()
    {
        watchDispatcher();
        m_longestNs = 0;
        m_longestCpuNs = 0;
        m_events = 0;
        m_longest.clear();
        m_nested.clear();
        m_begin = Clock::now();
        m_measuring = true;
    }
    void stopMeasuring() { m_measuring = false; }

    // Outermost events longer than this are also written to stderr as they end (0: none).
    void setReportOver(double ms) { m_reportOverNs = qint64(ms * 1e6); }

    double longestMs() const { return m_longestNs / 1e6; }
    // The most CPU time the thread spent in one outermost event (wall time less preemption).
    double longestCpuMs() const { return m_longestCpuNs / 1e6; }
    QString longestEvent() const { return m_longest; }
    qint64 events() const { return m_events; }

private:
    static constexpr qint64 NestedMinimumNs = 1000000;

    // The dispatcher says when the thread may block waiting for events; the wait ends with the
    // next event it delivers or the next pass of a loop.
    void watchDispatcher()
    {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
        if (!dispatcher || dispatcher == m_dispatcher)
            return;
        m_dispatcher = dispatcher;
        QObject::connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
            [this] {
                settleBlocked();
                if (m_depth > 0)
                    m_blockedSince = Clock::now();
            },
            Qt::DirectConnection);
        QObject::connect(
            dispatcher, &QAbstractEventDispatcher::awake, this, [this] { settleBlocked(); },
            Qt::DirectConnection);
    }

    static qint64 threadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    void settleBlocked()
    {
        if (m_blockedSince == Clock::time_point{})
            return;
        m_blockedNs +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - m_blockedSince)
                .count();
        m_blockedSince = {};
    }

    // What names an event's receiver: taken before delivery, without building a string. Nested
    // events come by the thousand (a screen's deletion delivers one per child), and naming each
    // as text cost a tenth of such an event, counted in it; only the few written out are named.
    struct Receiver
    {
        int type = 0;
        const QMetaObject* meta = nullptr;
        QString objectName; // shares the object's own
        int timerInterval = -1;
        const QMetaObject* timerParent = nullptr;
    };

    static Receiver identify(QObject* receiver, QEvent* event)
    {
        Receiver who;
        who.type = int(event->type());
        who.meta = receiver->metaObject();
        who.objectName = receiver->objectName();
        if (const auto* timer = qobject_cast<QTimer*>(receiver)) {
            who.timerInterval = timer->interval();
            if (timer->parent())
                who.timerParent = timer->parent()->metaObject();
        }
        return who;
    }

    static QString describe(const Receiver& who)
    {
        QString name = QLatin1String(who.meta->className());
        if (!who.objectName.isEmpty())
            name += QLatin1Char('#') + who.objectName;
        if (who.timerInterval >= 0) {
            name += QStringLiteral("(%1 ms of %2)")
                        .arg(who.timerInterval)
                        .arg(QLatin1String(who.timerParent ? who.timerParent->className() : "-"));
        }
        return QStringLiteral("%1:%2").arg(who.type).arg(name);
    }

    using Nested = std::tuple<qint64, int, Receiver>;

    // The event, then its nested events of at least 1 ms, slowest first.
    static QString summary(const Receiver& outer, std::vector<Nested> nested)
    {
        std::sort(nested.begin(), nested.end(),
                  [](const Nested& a, const Nested& b) { return std::get<0>(a) > std::get<0>(b); });
        QStringList parts;
        for (size_t i = 0; i < nested.size() && i < 8; ++i) {
            parts << QStringLiteral("%1 %2 ms (depth %3)")
                         .arg(describe(std::get<2>(nested[i])))
                         .arg(std::get<0>(nested[i]) / 1e6, 0, 'f', 1)
                         .arg(std::get<1>(nested[i]));
        }
        const QString name = describe(outer);
        return parts.isEmpty()
                   ? name
                   : QStringLiteral("%1 [%2]").arg(name, parts.join(QStringLiteral(", ")));
    }

    bool m_measuring = false;
    int m_depth = 0;
    QAbstractEventDispatcher* m_dispatcher = nullptr;
    Clock::time_point m_blockedSince{};
    qint64 m_blockedNs = 0;
    qint64 m_reportOverNs = 0;
    qint64 m_longestNs = 0;
    qint64 m_longestCpuNs = 0;
    qint64 m_events = 0;
    QString m_longest;
    Clock::time_point m_begin;
    std::vector<Nested> m_nested;
};

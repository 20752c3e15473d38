#pragma once

// An application object that times every event the GUI thread delivers at the outermost level
// (wall time against the 16 ms frame) and names the longest one together with the nested events
// it delivered on the way (the signals and jobs that did the work), so a stall can be traced to
// its receiver without a profiler.

#include <QApplication>
#include <QEvent>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
        // Named before delivery: the event may delete its receiver (a deferred delete).
        const QString name = describe(receiver, event);
        const int depth = m_depth++;
        const auto start = Clock::now();
        const bool result = QApplication::notify(receiver, event);
        const qint64 ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        --m_depth;
        if (depth > 0) {
            if (ns >= NestedMinimumNs)
                m_nested.emplace_back(ns, depth, name);
            return result;
        }
        ++m_events;
        if (m_reportOverNs > 0 && ns > m_reportOverNs) {
            std::fprintf(stderr, "GUI event at %.0f ms took %.1f ms: %s\n",
                         std::chrono::duration<double, std::milli>(start - m_begin).count(),
                         ns / 1e6, qPrintable(summary(name, m_nested)));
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
        m_longestNs = 0;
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
    QString longestEvent() const { return m_longest; }
    qint64 events() const { return m_events; }

private:
    static constexpr qint64 NestedMinimumNs = 1000000;

    using Nested = std::tuple<qint64, int, QString>;

    static QString describe(QObject* receiver, QEvent* event)
    {
        QString name = QLatin1String(receiver->metaObject()->className());
        if (!receiver->objectName().isEmpty())
            name += QLatin1Char('#') + receiver->objectName();
        if (const auto* timer = qobject_cast<QTimer*>(receiver)) {
            name += QStringLiteral("(%1 ms of %2)")
                        .arg(timer->interval())
                        .arg(QLatin1String(timer->parent()
                                               ? timer->parent()->metaObject()->className()
                                               : "-"));
        }
        return QStringLiteral("%1:%2").arg(int(event->type())).arg(name);
    }

    // The event, then its nested events of at least 1 ms, slowest first.
    static QString summary(const QString& outer, std::vector<Nested> nested)
    {
        std::sort(nested.begin(), nested.end(),
                  [](const Nested& a, const Nested& b) { return std::get<0>(a) > std::get<0>(b); });
        QStringList parts;
        for (size_t i = 0; i < nested.size() && i < 8; ++i) {
            parts << QStringLiteral("%1 %2 ms (depth %3)")
                         .arg(std::get<2>(nested[i]))
                         .arg(std::get<0>(nested[i]) / 1e6, 0, 'f', 1)
                         .arg(std::get<1>(nested[i]));
        }
        return parts.isEmpty() ? outer
                               : QStringLiteral("%1 [%2]").arg(outer, parts.join(QStringLiteral(", ")));
    }

    bool m_measuring = false;
    int m_depth = 0;
    qint64 m_reportOverNs = 0;
    qint64 m_longestNs = 0;
    qint64 m_events = 0;
    QString m_longest;
    Clock::time_point m_begin;
    std::vector<Nested> m_nested;
};

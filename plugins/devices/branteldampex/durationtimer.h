#pragma once

#include <QElapsedTimer>
#include <QObject>

class QTimer;

// Counts a test time down and reports the time left every 125 ms. The end is measured against a
// monotonic clock, not by counting ticks, so a late tick or a change of the clock shifts it by
// no more than one tick.
class DurationTimer : public QObject
{
    Q_OBJECT
public:
    static constexpr int TickMs = 125;

    explicit DurationTimer(QObject* parent = nullptr);

    bool isRunning() const { return m_running; }

signals:
    void timeout();
    void started();
    void stopped();
    void remainingInterval(int msec);

public slots:
    void start();
    void start(int msec);
    void stop();
    void onCheckTimeout();

private:
    QTimer* m_ticker;
    QElapsedTimer m_clock;
    int m_duration = 0;
    bool m_running = false;
};

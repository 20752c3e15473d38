#pragma once

// Run state of the measurement manager: whether a measurement is stopped, starting, running or
// stopping, and whether the current run may end the normal, relaxed way.
class MeasurementState
{
public:
    virtual ~MeasurementState() = default;

    // Compared as unsigned so that only running (0) and starting (1) count.
    bool isActive() const { return unsigned(m_state) <= 1u; }
    bool isRunning() const { return m_state == Running; }
    bool isStarting() const { return m_state == Starting; }
    bool isStopped() const { return m_state == Stopped; }
    int state() const { return m_state; }

    bool relax() const { return m_relax; }
    void setRelax(bool relax) { m_relax = relax; }

    void setRunning() { m_state = Running; }
    void setStarting() { m_state = Starting; }
    void setStopped() { m_state = Stopped; }
    void setStopping() { m_state = Stopping; }

private:
    enum
    {
        Running = 0,
        Starting = 1,
        Stopped = 2,
        Stopping = 3
    };

    int m_state = Stopped;
    bool m_relax = false;
};

#pragma once

#include "data/jobs/abstractjob.h"
#include "reports/abstractreportgenerator.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QUuid>
#include <QVector>

#include <atomic>

class QThread;
class Task;

namespace Jobs {

// Computes the IEC summary values of one task for the reporting screen on the background
// worker. The screen reads the results in its slot of calculationFinished() and then calls
// free(); the job stores nothing.
//
// The job never processes events on the worker while it waits for free(): doing so would start
// the jobs queued behind it inside this one. Before it signals, it hands itself over to the GUI
// thread, so a queued, timed or direct free() runs there, and it only sleeps on the worker.
class ReportCalculateIEC : public AbstractJob
{
    Q_OBJECT
public:
    enum IecResultRow
    {
        DisturbanceLevelRow = 0,
        SensitivityLevelRow = 1,
        PdivRow = 2,
        PdevRow = 3,
        PdMaxAtPdivRow = 4,
        PdMaxFactor1Row = 5,
        PdLevelFactor1Row = 6,
        PdMaxFactor2Row = 7,
        PdLevelFactor2Row = 8,
        PdMaxFactor3Row = 9,
        PdLevelFactor3Row = 10,
        FrequencyRow = 11,
        OperatingModeRow = 12
    };

    ReportCalculateIEC(const QUuid& taskId, const QVector<double>& voltageFactors);
    ~ReportCalculateIEC() override;

    bool execute() override;

    double value(int row, int phase) const;
    QString text(int row, int phase) const;
    QVector<double> voltageFactors() const { return m_voltageFactors; }
    QString formatResult(int row, int phase) const;

    // How long execute waits for free() after the signal; 60 s unless a test shortens it.
    void setWaitLimit(int milliseconds) { m_waitLimitMs = milliseconds; }

signals:
    void calculationFinished();

public slots:
    void free();

private:
    ParameterValue result(int row, int phase) const;
    void handBack();

    QHash<int, QHash<int, ParameterValue>> m_results;
    QVector<double> m_voltageFactors;
    std::atomic<bool> m_used{false};
    std::atomic<bool> m_handedBack{false};
    // Held by free() until it has finished with the job.
    QMutex m_freeMutex;
    QPointer<Task> m_task;
    QThread* m_workerThread = nullptr;
    int m_waitLimitMs = 60000;
};

} // namespace Jobs

#pragma once

#include <QObject>

// A test case whose tests queue jobs on the program's background worker: the meta-types are
// registered and the worker runs for the whole case; at its end the worker is drained, with a
// bound, and stopped. After each test (and each data row) the jobs it queued finish first: what
// they log must reach the test logger while their own test is still the current one.
class WorkerTestCase : public QObject
{
    Q_OBJECT

protected:
    // For a test case with a cleanup of its own.
    static void finishQueuedJobs();

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
};

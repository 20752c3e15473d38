#pragma once

#include <QObject>

// A test case whose tests queue jobs on the program's background worker: the meta-types are
// registered and the worker runs for the whole case; at its end the worker is drained, with a
// bound, and stopped.
class WorkerTestCase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
};
